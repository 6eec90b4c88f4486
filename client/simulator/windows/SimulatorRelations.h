#pragma once
// The middle pane of the battle simulator: one small window per side (its
// letters, description, surviving mass and guns and win bars), the run
// control in the top left corner, and the relations between the sides as
// lines (an arrow where only one side fires). The user adds and removes
// sides, draws a relation by dragging from a side window's edge to another,
// cycles a relation's state by clicking it twice, starts and stops the
// simulation and saves and loads battle files. The view owns the simulation
// worker; other windows drop groups and battles into it.
//
// The sides live in the game document (under their lock, with the
// document's group id counter); the side windows and relations are the
// view's picture of them. UI thread only.
#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "client/foundation/ObjectLock.h"
#include "client/records/SimulatorsOptimizationContext.h"
#include "client/script/statements/Macro.h"
#include "client/simulator/SimulationWorker.h"
#include "client/simulator/battleviewer/BattleData.h"

class CDisplaySettings;
class QCheckBox;
class QComboBox;
class QSpinBox;

class CSimulatorRelations;
struct S_BATCHSETUP;

// The settings of a batch run: the battles of each batch, the function macro
// that takes the set-up after each, and whether it runs in the console window
// (else in the background). The macros offered are the compiled functions of
// the macros given (none without them).
class CBatchSimulationsConfig : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 334;
    CBatchSimulationsConfig(const S_CALCULATION_MODE& mode, MACRO_MAP* macros, QWidget* parent = nullptr);
    // The settings as the dialog shows them (mode 2; a count below 1 is 1).
    S_CALCULATION_MODE Mode() const;
    QComboBox* Macros() const { return m_macro; }
    QSpinBox* Count() const { return m_count; }

private:
    S_CALCULATION_MODE m_mode;
    QComboBox* m_macro;
    QSpinBox* m_count;
    QCheckBox* m_console;
};

// The run control: starts and stops the run by a click, animates while
// battles run, shows the battles run and chooses the run mode from its menu.
class CSimulatorControl : public QWidget {
    Q_OBJECT
public:
    static constexpr int kId = 7474;
    static constexpr int kWidth = 64;
    enum Command : int { CMD_UNTIL_STOPPED = 32897, CMD_FIXED_COUNT = 32898, CMD_BATCH = 33057 };

    explicit CSimulatorControl(QWidget* parent = nullptr);

    S_CALCULATION_MODE Mode() const { return m_mode; }
    void SetMode(const S_CALCULATION_MODE& mode);
    // 0: the next click starts a run; 1: it stops it.
    int Toggle() const { return m_toggle; }
    void SetToggle(int toggle) { m_toggle = toggle; }
    int AnimationFrame() const { return m_frame; }
    QString CountText() const { return m_count; }

    void Progress();
    void ResetAnimation();
    void SetBattles(int battles);
    // The program's macros the batch settings offer (they outlive the control).
    void SetMacros(MACRO_MAP* macros) { m_macros = macros; }
    // Runs one of the menu's commands; the count of a fixed run comes from ask
    // (none: cancelled), a batch's settings from askBatch.
    void RunCommand(int command, const std::function<std::optional<int>()>& ask = {},
                    const std::function<std::optional<S_CALCULATION_MODE>()>& askBatch = {});

signals:
    void startRequested();
    void stopRequested();
    // The settings changed (the statistics restart).
    void modeChanged();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    S_CALCULATION_MODE m_mode;
    MACRO_MAP* m_macros = nullptr;
    int m_frame = 0;
    int m_toggle = 0;
    QString m_count = QStringLiteral("0");
};

// One side's window: dragged by its inside, a relation drawn from its edge.
class CSimulatorSideWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 148, kHeight = 114;
    static constexpr int kEdge = 10;

    // display: the program's colours (null: the built-in ones); they outlive the window.
    CSimulatorSideWindow(int id, uint8_t side, QWidget* parent, const CDisplaySettings* display = nullptr);

    int Id() const { return m_id; }
    uint8_t Side() const { return m_side; }
    QString Description() const { return m_description; }
    void SetDescription(const QString& text);
    void SetStatistics(const S_SIMULATOR_STATISTICS& statistics);
    const S_SIMULATOR_SIDE_FIGURES& Figures() const { return m_figures; }
    int Battles() const { return m_battles; }
    // The win rate text of the lower bar ("0.0%" before any battle).
    QString WinText() const;
    // The figures' lines: surviving mass and guns (averages per battle) of those at the start.
    QString MassText() const;
    QString GunsText() const;
    // The colour of the win share bar: red at 0 %, yellow at 50 %, green at 100 %.
    static QColor WinColor(int percent);

signals:
    // A press on the edge: a relation drag begins at the anchor (view coordinates).
    void relationDragStarted(int id, QPoint anchor);
    void relationDragMoved(QPoint at);
    void relationDragEnded(QPoint at);
    void moved();
    void focused(uint8_t side);
    void descriptionChanged(uint8_t side, QString text);
    void removeRequested(uint8_t side);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool OnEdge(const QPoint& p) const;

    const CDisplaySettings* m_display;
    int m_id;
    uint8_t m_side;
    QString m_description;
    S_SIMULATOR_SIDE_FIGURES m_figures;
    int m_battles = 0;
    int m_undecided = 0;
    enum class Drag { None, Move, Relation } m_drag = Drag::None;
    QPoint m_pressOffset;
};

class CSimulatorRelations : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFirstWindowId = 7482;
    enum Command : int { CMD_NEW_SIDE = 202, CMD_SAVE = 203, CMD_LOAD = 204, CMD_REMOVE_SIDE = 205, CMD_CLEAR = 207 };

    // sides and counter: the document's simulator sides and group id counter
    // (both outlive the view). rockets: the "RocketsWeapon" setting; seed:
    // the worker's generator (none: from the clock); shutdown: the program's
    // shutdown event, handed to the worker (null: none); display: the program's colours (null: the
    // built-in ones), which outlive the view.
    CSimulatorRelations(CLockedMap<uint8_t, CSimulatorSide>* sides, int32_t* counter, bool rockets,
                        std::optional<uint32_t> seed = {}, CEvent* shutdown = nullptr, QWidget* parent = nullptr,
                        const CDisplaySettings* display = nullptr);
    ~CSimulatorRelations() override;

    CSimulatorControl& Control() { return *m_control; }
    CSimulationWorker& Worker() { return *m_worker; }
    std::vector<CSimulatorSideWindow*> SideWindows() const;
    CSimulatorSideWindow* WindowOfSide(uint8_t side) const;
    const std::vector<S_VIEWSIMULATOR_RELATION>& Relations() const { return m_relations; }
    const S_SIMULATOR_STATISTICS& Statistics() const { return m_statistics; }

    // ---- what the menus, the drops and other windows ask --------------------------------------
    // A new empty side at the point (view coordinates); null when all side numbers are taken.
    CSimulatorSideWindow* NewSide(const QPoint& at);
    // Groups into the side of the number, or into a new side at the point when the view has no such side.
    void AddGroups(int side, const std::list<DROP::S_DROPGROUP>& groups, const QPoint& at);
    void RemoveSide(uint8_t side);
    // The simulator's groups of those ids move into the side of the number (into a new
    // side at the point when the view has no such side), keeping their ids.
    void MoveGroups(int side, const std::set<int32_t>& ids, const QPoint& at);
    // The sides of a battle as new sides with "all" relations between them, from the point on.
    void AddBattle(const std::vector<S_VIEWERSIDE>& sides, std::optional<QPoint> at = {});
    // Side windows for the document's sides: gone ones removed, new ones added.
    void Synchronise();
    // Every side window and relation goes; with document, the document's sides as well.
    void Clear(bool document);
    // A relation between two windows (state "all", selected); false when one exists already.
    bool AddRelation(int fromWindow, int toWindow);
    // A click at the point: a relation within reach is selected, a selected one moves on in state.
    void ClickAt(const QPoint& point);
    void SetRelationState(size_t index, int32_t state);

    // Run control.
    void Start();
    void Stop();
    // The settings changed; restart runs again when the mode is a fixed count.
    void SettingsChanged(bool restart);

    // A batch ended: the set-up for the batch macro (a copy of the document's
    // sides, the relations and the macro's name).
    AUTO::CSmartPtr<CSimulatorsOptimizationContext> BatchContext() const;
    // The batch macro has run and the document's sides may have changed;
    // restart runs the next batch.
    void BatchDone(bool restart);

    // Battle files (the file dialogs' answer in path).
    bool SaveBattleTable(const QString& path, QString& error);
    bool LoadBattleTable(const QString& path, QString& error);
    // The file dialog of the save and open commands (a name without an
    // extension is taken as a battle table, ".btl"): the path or empty.
    QString ChooseBattleFile(bool save);
    // The dialog that chooses a file (tests answer it): the path or empty.
    using FileChooser = std::function<QString(bool save)>;
    void SetFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }
    using Question = std::function<bool(const QString& text)>;
    void SetQuestion(Question ask) { m_ask = std::move(ask); }
    void RunCommand(int command, const QPoint& at = QPoint(200, 10));

    // What the document keeps of the view between openings and in its file
    // (its batch set-up): the run settings, each side window's place and
    // description by side number, and the relations.
    void StoreState(S_BATCHSETUP& setup) const;
    // Windows of the stored sides move to their places and take their
    // descriptions (the document's sides too); the relations become the
    // stored ones, joined to the windows of their side numbers.
    void RestoreState(const S_BATCHSETUP& setup);
    // Stops the worker and hands the view's set-up to its keeper (once; the
    // destructor does it too). The window that holds the view calls it before
    // its children go, so the set-up is read from whole windows.
    void Shutdown();
    // Called with the view's set-up whenever its sides, relations, settings or
    // side windows change, and as it closes: the document's copy, saved with
    // the game and read by the next opening.
    void SetSetupKeeper(std::function<void(const S_BATCHSETUP&)> keeper) { m_keepSetup = std::move(keeper); }

signals:
    // The groups table shows this side (-1: every side).
    void sideShown(int side);
    // The groups' results or the sides changed: the groups table fills again.
    void groupsChanged();
    // The worker's figures.
    void statisticsShown(const S_SIMULATOR_STATISTICS& statistics);
    // A batch run finished its count: the batch macro takes the set-up.
    void batchComplete();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    CSimulatorSideWindow* MakeWindow(uint8_t side, const QPoint& at);
    std::optional<uint8_t> FreeNumber() const;
    void SyncSetup();
    void KeepSetup() const;
    void Reload();
    void UpdateSize();
    QPoint NextToControl() const;
    QPoint RightOfLast() const;
    void DragStarted(int id, QPoint anchor);
    void DragEnded(QPoint at);

    const CDisplaySettings* m_display;
    CLockedMap<uint8_t, CSimulatorSide>* m_sides;
    int32_t* m_counter;
    CSimulationSetup m_setup;
    std::unique_ptr<CSimulationWorker> m_worker;
    CSimulatorControl* m_control;
    std::vector<QPointer<CSimulatorSideWindow>> m_windows;
    std::vector<S_VIEWSIMULATOR_RELATION> m_relations;
    S_SIMULATOR_STATISTICS m_statistics;
    int m_nextWindowId = kFirstWindowId;
    int m_dragSource = -1;
    QPoint m_dragStart, m_dragEnd;
    FileChooser m_chooseFile;
    Question m_ask;
    std::function<void(const S_BATCHSETUP&)> m_keepSetup;
};
