#pragma once
// The incomings window of a game (view VIEWID::Incomings): on the left the table of the
// groups of other races flying towards the player's planets with their
// arrival turns (CIncomingsView, filled by the document's cycle, its mode in
// its mode panel), on the right the suggest pane that sets the heaviest of
// the groups dropped on it (or double-clicked in the table) against a ship
// design. The pane reads the turn database when the player chooses
// something. UI thread only.
#include <QWidget>

#include "client/document/windows/IncomingsCore.h"
#include "client/document/windows/IncomingsView.h"
#include "client/foundation/ViewIds.h"
#include "client/widgets/WindowInterfaces.h"

class CGameParts;
class QComboBox;
class QLabel;
class QLineEdit;
class QSplitter;

class CIncomingsSuggest : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDialogId = 327;
    CIncomingsSuggest(AUTO::CSmartPtr<CGameDBRegistry> gameData, const S_GAMEKEY& key, QWidget* parent = nullptr);

    CIncomingsSuggestCore& Core() { return m_Core; }
    // Incoming groups dropped on the pane: they join the suggestion.
    void DropIncomings(const std::vector<S_INCOMINGITEM>& groups);
    // Rows of the tables below dropped on the pane, the first of each kind taken: a group
    // becomes the candidate, a race gives its technologies, a ship type the design, a
    // planet its production (and is chosen in the planet box).
    void DropGroups(const std::vector<DROP::S_DROPGROUP>& groups);
    void DropRaces(const std::vector<DROP::S_DROPRACE>& races);
    void DropShipTypes(const std::vector<DROP::S_DROPSHIPTYPE>& types);
    void DropPlanets(const std::vector<DROP::S_DROPPLANET>& planets);
    // Shows the core's figures.
    void Refresh();
    QString FieldText(int controlId) const;

protected:
    // Rows of the incomings table dragged here join the suggestion.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void FillNames();
    void OnRace();
    void OnShipType();
    void OnPlanet();
    void OnTurnLeft();
    void OnShipsLeft();
    QLabel* Field(int controlId);

    CIncomingsSuggestCore m_Core;
    QComboBox* m_Races;
    QComboBox* m_ShipTypes;
    QComboBox* m_Planets;
    QLineEdit* m_Turn;
    QLineEdit* m_Ships;
    std::map<int, QLabel*> m_Fields;
};

class CIncomingsWindow : public QWidget, public IContextWindow {
    Q_OBJECT
public:
    static constexpr int kViewId = VIEWID::Incomings;

    explicit CIncomingsWindow(CGameParts& doc, QWidget* parent = nullptr);

    // The table (its mode is edited in its mode panel) and the suggest pane.
    CIncomingsView* Table() const { return m_Table; }
    CIncomingsSuggest* Suggest() const { return m_Suggest; }
    QSplitter* Splitter() const { return m_Split; }
    // The tables whose rows are dragged onto the pane go below the table and the pane.
    void SetTables(QWidget* tables);
    QWidget* Tables() const { return m_Tables; }

    // The table's state (its sort, filters and mode) goes with the window's context and comes back
    // when the window is made again.
    void SaveToContext() override { m_Table->SaveState(); }
    void RestoreFromContext() override { m_Table->RestoreState(); }

private:
    QSplitter* m_Main;
    QSplitter* m_Split;
    QWidget* m_Tables = nullptr;
    CIncomingsView* m_Table;
    CIncomingsSuggest* m_Suggest;
};
