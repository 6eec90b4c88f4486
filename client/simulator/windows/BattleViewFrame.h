#pragma once
// The battle viewer as one window of a game: the table of the turn's
// battles (upper left), the groups of the chosen battle (upper right) and the
// battle picture (below), with the playback bar at the bottom. Choosing a
// battle in the table shows it in the other two panes; the bar plays it back.
// The battles table also hands a battle to the simulator (its command, or a
// drag onto the simulator's relations view). UI thread only.
#include <QComboBox>
#include <QLabel>
#include <QWidget>
#include <functional>
#include <span>

#include "client/foundation/ColumnIds.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/ViewIds.h"
#include "client/objectviews/windows/GroupsInBattleView.h"
#include "client/simulator/battleviewer/BattleData.h"
#include "client/tables/ReportRecordsTable.h"
#include "client/tables/TableView.h"
#include "client/tables/TablesContainer.h"
#include "client/widgets/WindowInterfaces.h"

class CBattleView;
class CEvent;
class CGroupsInBattleView;
class CGameParts;
class CTableCatalog;
class QMenu;
class QSplitter;
class QToolButton;

// The battles table's kind: one row per battle of the turn.
struct S_BATTLESKIND {
    static constexpr int32_t kTableId = STRID::BattlesTable;
    static std::span<const S_BUILTINCOLUMN> Columns();
    static S_STORAGEITERATOR First(CTurnReader& reader);
    static bool Next(CTurnRows& rows, S_STORAGEITERATOR& it, CTableItem& row, const CTableHeader& header);
};
using CBattlesTable = TReportRecordsTable<S_BATTLESKIND>;

// Loads the battle of the request into data; false without an open database.
bool LoadBattleOf(CGameParts* document, const S_BATTLEREQUEST& request, S_BATTLEDATA& data);
// The main battle at a planet of the key's turn (page -1 when none).
S_STORAGELINK BattleAtPlanet(CGameParts* document, const S_GAMEKEY& key, const S_STORAGELINK& planet);

class CBattleViewTable : public CTableView {
    Q_OBJECT
public:
    static constexpr int kPlanetColumn = COLUMNID::Number;
    static constexpr int kCmdToSimulator = 32950;

    CBattleViewTable(CTableCatalog& catalog, CGameParts* document, int32_t tableId = CBattlesTable::kTableId,
                     QWidget* parent = nullptr);
    static CViewTablesContainer::ViewFactory Factory(CTableCatalog& catalog, CGameParts* document);

    // Marks the row of the battle (the battle shown elsewhere).
    void MarkBattle(const S_STORAGELINK& battle);
    // The first marked row's battle, or page -1.
    S_BATTLEREQUEST MarkedBattle() const;
    // Hands the first marked battle to the simulator; false when none is marked or it cannot be read.
    bool SendToSimulator();
    void BuildMenu(QMenu& menu);

    // The simulator takes a battle (command 32950 and drops).
    void SetSimulator(std::function<void(const S_BATTLEDATA&)> simulator) { m_simulator = std::move(simulator); }
    // The star map centres on a planet ("#" and its number).
    void SetMapSearch(std::function<void(const QString&)> search) { m_mapSearch = std::move(search); }
    void UpdateStatusLine() override;

signals:
    // The marked battle changed (only when it differs from the last one told).
    void battleChosen(const S_BATTLEREQUEST& request);
    // Space: the battle plays (or stops).
    void playRequested();

protected:
    void OnActivateRows(const TableRows& marked, const S_GAMEKEY& key) override;
    void OnRowsContextMenu(const TableRows& marked, const S_GAMEKEY& key, const QPoint& globalPos) override;
    bool CanDragRows() const override { return true; }
    int QueryDropTarget(QWidget* target, const QPoint& globalPos) override;
    void DropRows(QWidget* target, const S_MARKEDROWS& rows) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CGameParts* m_document;
    S_STORAGELINK m_told{-1, 0};
    bool m_toldOnce = false;
    std::function<void(const S_BATTLEDATA&)> m_simulator;
    std::function<void(const QString&)> m_mapSearch;
};

// The playback bar: play/stop, rewind quietly, single step, rewind and stop,
// to the end, the list of incredible shots and the progress text.
class CBattleViewBar : public QWidget {
    Q_OBJECT
public:
    enum Button : int { BTN_PLAY = 1394, BTN_RESTART = 1395, BTN_STEP = 1396, BTN_REWIND = 1397, BTN_END = 1398 };
    static constexpr int kCmdCopyShots = 33055;

    explicit CBattleViewBar(CBattleView* view, QWidget* parent = nullptr);
    QToolButton* ButtonOf(int id) const;
    QComboBox* Shots() const { return m_shots; }
    QLabel* ProgressLabel() const { return m_progress; }
    // The shots' lines joined, each ended by CR LF (empty when there are none).
    QString ShotsText() const;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CBattleView* m_view;
    std::map<int, QToolButton*> m_buttons;
    QComboBox* m_shots;
    QLabel* m_progress;
};

class CBattleViewFrame : public QWidget, public IBattleMarksListener, public IContextWindow {
    Q_OBJECT
public:
    static constexpr int kViewId = VIEWID::BattleViewer;
    static constexpr int kGroupsTableId = STRID::GroupsInBattleTable;

    // shutdown: the program's shutdown event, handed to the viewer's loader (null: none); display: the
    // program's fonts and colours (null: the built-in ones), which outlive the frame.
    CBattleViewFrame(CTableCatalog& catalog, CGameParts* document, CEvent* shutdown = nullptr,
                     QWidget* parent = nullptr, const CDisplaySettings* display = nullptr);

    // Shows the battle in the three panes (page -1 clears the picture).
    void ShowBattle(const S_BATTLEREQUEST& request);
    // The main battle at the planet of the key's turn; false when it saw none.
    bool ShowBattleAtPlanet(const S_GAMEKEY& key, const S_STORAGELINK& planet);

    CBattleViewTable* Battles() const { return m_battles; }
    CGroupsInBattleView* Groups() const { return m_groups; }
    CBattleView* View() const { return m_view; }
    CBattleViewBar* Bar() const { return m_bar; }

    // The groups table's marks pick the groups out in the picture.
    void OnBattleGroupsMarked(const S_BATTLEMARKS& marks) override;

    // The splitters go into the battle viewer's window context under "main_split" and
    // "vert_split" (the tables 300 high and the battles 500 wide when none were kept).
    void SaveToContext() override;
    void RestoreFromContext() override;

private:
    CGameParts* m_document;
    QSplitter* m_main;
    QSplitter* m_upper;
    CBattleViewTable* m_battles;
    CGroupsInBattleView* m_groups;
    CBattleView* m_view;
    CBattleViewBar* m_bar;
};
