#pragma once
// CPlanetProductionType: the modal dialog in which the player chooses what
// the marked planets produce, over CPlanetProductionCore: the planet names,
// the mass they build per turn, the four choices, the list of research
// entries or ship types (optionally only those built with little waste), and
// the figures of the chosen entry. OK writes the "P" lines into Orders(); a
// name that cannot stand in an order line is refused with a message. The
// filter check box and the waste percentage live in the profile section
// "Dialog\151". UI thread only.
#include <QDialog>

#include "client/objectviews/PlanetProductionCore.h"

class CGameParts;
class CProfile;
class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;

class CPlanetProductionType : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 151;

    // document: the ship types' descriptions (may be null); profile: where the
    // two settings live (null: the application's profile, none when unset).
    CPlanetProductionType(S_PRODUCTIONINPUT input, CGameParts* document, CProfile* profile = nullptr,
                          QWidget* parent = nullptr);

    // The hook CPlanetsView::SetProductionDialog takes: runs the dialog modally
    // and answers its order text (empty on Cancel).
    static std::function<std::u16string(const S_PRODUCTIONINPUT&)> Runner(CGameParts* document, QWidget* parent);

    const CPlanetProductionCore& Core() const { return m_core; }
    const std::u16string& Orders() const { return m_orders; }

    QButtonGroup* Choices() const { return m_choices; }
    QListWidget* List() const { return m_list; }
    QCheckBox* OnlySuitable() const { return m_onlySuitable; }
    QDoubleSpinBox* Waste() const { return m_waste; }

    // The handlers of the controls (public so that tests drive them directly).
    void OnChoiceChanged(int choice);
    void OnOnlySuitableChanged(bool on);
    void OnWastePercentageDone();
    void OnListSelection(int row);
    void accept() override;

    static S_PRODUCTIONSETTINGS LoadSettings(CProfile* profile);
    static void SaveSettings(CProfile* profile, const S_PRODUCTIONSETTINGS& settings);

private:
    // list: the list's entries are loaded again (not while it reports a selection).
    void Show(bool list = true);

    CPlanetProductionCore m_core;
    CProfile* m_profile;
    std::u16string m_orders;
    bool m_showing = false;
    QLabel* m_names;
    QLabel* m_mass;
    QLabel* m_yield;
    QLabel* m_first;
    QLabel* m_second;
    QButtonGroup* m_choices;
    QListWidget* m_list;
    QCheckBox* m_onlySuitable;
    QDoubleSpinBox* m_waste;
};
