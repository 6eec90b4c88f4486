#pragma once
// The dialog that puts the groups of planets of the shown turn into a side
// of the battle simulator: the groups at a planet, those on their way to it
// within a number of turns, and those the planets' production would build
// within a number of turns; into a new side or an existing one, with a
// description. The choices are kept in the profile between uses. UI thread.
#include <QDialog>
#include <list>
#include <optional>

#include "client/script/GameKey.h"
#include "client/turndata/DropRecords.h"

class CProfile;
class CGameParts;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

struct S_ADDGROUPSCHOICES {
    bool newSide = true;
    bool fromPlanet = true;
    bool fromProduction = false;
    bool openSimulator = true;
    QString comments;
    int flight = 0;
    int production = 1;
    QString side;  // the letters of the chosen existing side

    // Section "Dialog\335" of the profile.
    void Load(const CProfile& profile);
    void Save(CProfile& profile) const;
};

// The groups the choices take from the turn (under the database's lock).
std::list<DROP::S_DROPGROUP> CollectSimulatorGroups(CGameParts& document, const S_GAMEKEY& key,
                                                    const std::list<S_STORAGELINK>& planets,
                                                    const S_ADDGROUPSCHOICES& choices);

// Puts the groups into the side the choices name (a new one after the
// highest, or the chosen letters) with the comments as its description;
// answers its number, none when there is no free number.
std::optional<uint8_t> AddGroupsToSimulator(CGameParts& document, const std::list<DROP::S_DROPGROUP>& groups,
                                            const S_ADDGROUPSCHOICES& choices);

class CAddGroupsToSimulator : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 335;

    // profile: where the choices are kept (may be null).
    CAddGroupsToSimulator(CGameParts& document, const S_GAMEKEY& key, std::list<S_STORAGELINK> planets,
                          CProfile* profile = nullptr, QWidget* parent = nullptr);

    S_ADDGROUPSCHOICES Choices() const;
    void SetChoices(const S_ADDGROUPSCHOICES& choices);
    // The side the groups went to (set once OK added them).
    std::optional<uint8_t> AddedSide() const { return m_added; }
    bool OpenSimulator() const { return Choices().openSimulator; }
    // The question when no group was found (tests answer it): true keeps the dialog open.
    void SetQuestion(std::function<bool()> ask) { m_ask = std::move(ask); }

    void accept() override;
    void done(int result) override;

private:
    void UpdateEnabling();

    CGameParts& m_document;
    S_GAMEKEY m_key;
    std::list<S_STORAGELINK> m_planets;
    CProfile* m_profile;
    std::optional<uint8_t> m_added;
    std::function<bool()> m_ask;
    QCheckBox* m_newSide;
    QComboBox* m_side;
    QCheckBox* m_fromPlanet;
    QCheckBox* m_fromProduction;
    QCheckBox* m_openSimulator;
    QLineEdit* m_comments;
    QSpinBox* m_flight;
    QSpinBox* m_production;
};
