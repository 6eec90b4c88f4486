#pragma once
// The incomings window of a game (view VIEWID::Incomings): on the left the table of the
// groups of other races flying towards the player's planets with their
// arrival turns, on the right the suggest pane that sets the heaviest of the
// groups dropped on it against a ship design. The table's mode (only groups
// bound for the selected planets, no light groups) is saved as its window
// context "TypesTableIncoming". Rows are read on a worker thread and handed to
// the table on the UI thread; the pane reads the turn database when the player
// chooses something. UI thread only (apart from the worker it owns).
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <memory>
#include <thread>

#include "client/document/windows/IncomingsCore.h"
#include "client/foundation/ViewIds.h"
#include "platform/Event.h"

class CZELKDoc;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSplitter;
class QTableWidget;

class CIncomingsSuggest : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDialogId = 327;
    CIncomingsSuggest(AUTO::CSmartPtr<CGameDBRegistry> gameData, const S_GAMEKEY& key, QWidget* parent = nullptr);

    CIncomingsSuggestCore& Core() { return m_Core; }
    // Incoming groups dropped on the pane: they join the suggestion.
    void DropIncomings(const std::vector<S_INCOMINGITEM>& groups);
    // Shows the core's figures.
    void Refresh();
    QString FieldText(int controlId) const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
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

class CIncomingsWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kViewId = VIEWID::Incomings;
    static constexpr const char* kModeContext = "TypesTableIncoming";

    explicit CIncomingsWindow(CZELKDoc& doc, QWidget* parent = nullptr);
    ~CIncomingsWindow() override;

    const S_INCOMINGSVIEWMODE& Mode() const { return m_Mode; }
    // A new mode (from this window's check boxes or another incomings window of the game).
    void SetMode(const S_INCOMINGSVIEWMODE& mode);
    // Reads the rows again on the worker, so the UI thread never waits for the turn.
    void RequestRefresh();
    // Waits (handling events) until the last requested rows are shown; false on time-out.
    bool WaitForRows(int ms);
    QTableWidget* Table() const { return m_Table; }
    CIncomingsSuggest* Suggest() const { return m_Suggest; }
    // The chosen rows' groups go to the suggest pane, as a drop does.
    void SendSelectedToSuggest();
    // Window context: the mode text, and restoring from one.
    QString SaveContext() const { return m_Mode.Save(); }
    void RestoreContext(const QString& text) { SetMode(S_INCOMINGSVIEWMODE::Restore(text)); }

signals:
    // The mode changed here; the document's other incomings windows follow, so all show alike.
    void modeChanged(const S_INCOMINGSVIEWMODE& mode);
    void rowsShown();

private:
    void ShowRows(unsigned generation, std::vector<S_INCOMINGROW> rows);
    void StopWorker();

    CZELKDoc& m_Doc;
    S_INCOMINGSVIEWMODE m_Mode;
    QSplitter* m_Split;
    QTableWidget* m_Table;
    CIncomingsSuggest* m_Suggest;
    QCheckBox* m_SelectedOnly;
    QCheckBox* m_HideLight;
    std::vector<S_INCOMINGROW> m_Rows;
    std::thread m_Worker;
    CEvent m_Abort{false, true};
    std::atomic<unsigned> m_Generation{0};
    unsigned m_Shown = 0;
    std::shared_ptr<int> m_Alive = std::make_shared<int>(0);
};
