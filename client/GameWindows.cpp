/*
 * Keeps the list of open games, each a document paired with an MDI window that holds four table
 * tabs. A game is built by MakeGame, opened or newly created through its document, and handed to
 * Show, which builds the window, adds the game to m_games and asks for a full refresh. The
 * document reaches its views by window id through CGameUi, while each view holds a fill routine
 * that reads rows from the turn's database. Imports, server information and messages find their
 * document by game name. Remove takes a game off the list and ends its document before its window.
 */
#include "client/GameWindows.h"

#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "client/DocumentHost.h"
#include "client/document/ServerInfo.h"
#include "client/document/ZELKDoc.h"
#include "client/script/ScriptGlobals.h"
#include "client/shell/ImportRecords.h"
#include "client/tables/TableFill.h"
#include "client/tables/TableView.h"
#include "client/tables/TablesContainer.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/readers/TurnRows.h"

using namespace TABLE_RASTERIZATOR;

namespace {

// The id is the address itself, so it means something only while that widget lives, and a null
// widget has id 0.
WindowId IdOf(const QWidget* w) { return reinterpret_cast<WindowId>(w); }

// ---- the four tables: default columns and fill routines ----------------------------------------

// id, group, fixed width, hidden, alignment (1 right), aggregate, width
const std::map<int, std::vector<S_BUILTINCOLUMN>>& DefaultColumnSets() {
    // The order within a list becomes the column order. {40011, 0, 0, 0, 1, 0, 45} is a
    // right-aligned column 45 wide with no aggregate.
    static const std::map<int, std::vector<S_BUILTINCOLUMN>> sets = {
        {CGameWindows::kPlanetsView,
         {{40011, 0, 0, 0, 1, 0, 45},
          {40012, 0, 0, 0, 0, 0, 90},
          {40010, 0, 0, 0, 0, 0, 90},
          {40045, 0, 0, 0, 1, 0, 60},
          {40046, 0, 0, 0, 1, 0, 60},
          {40047, 0, 0, 0, 1, 1, 60},
          {40048, 0, 0, 0, 1, 1, 70},
          {40049, 0, 0, 0, 1, 1, 70},
          {40050, 0, 0, 0, 1, 0, 60}}},
        {CGameWindows::kGroupsView,
         {{40011, 0, 0, 0, 1, 0, 45},
          {40010, 0, 0, 0, 0, 0, 90},
          {40007, 0, 0, 0, 1, 1, 45},
          {40012, 0, 0, 0, 0, 0, 90},
          {40014, 0, 0, 0, 1, 0, 50},
          {40015, 0, 0, 0, 1, 0, 50},
          {40016, 0, 0, 0, 1, 0, 50},
          {40017, 0, 0, 0, 1, 0, 50},
          {40013, 0, 0, 0, 1, 1, 60},
          {40002, 0, 0, 0, 0, 0, 80},
          {40021, 0, 0, 0, 0, 0, 80}}},
        {CGameWindows::kShipTypesView,
         {{40010, 0, 0, 0, 0, 0, 90},
          {40012, 0, 0, 0, 0, 0, 90},
          {40136, 0, 0, 0, 1, 0, 55},
          {40022, 0, 0, 0, 1, 0, 45},
          {40137, 0, 0, 0, 1, 0, 55},
          {40138, 0, 0, 0, 1, 0, 55},
          {40038, 0, 0, 0, 1, 0, 55},
          {40013, 0, 0, 0, 1, 0, 60}}},
        {CGameWindows::kRacesView,
         {{40012, 0, 0, 0, 0, 0, 100},
          {40014, 0, 0, 0, 1, 0, 55},
          {40015, 0, 0, 0, 1, 0, 55},
          {40016, 0, 0, 0, 1, 0, 55},
          {40017, 0, 0, 0, 1, 0, 55},
          {40048, 0, 0, 0, 1, 1, 80},
          {40049, 0, 0, 0, 1, 1, 80},
          {40061, 0, 0, 0, 1, 1, 45},
          {40034, 0, 0, 0, 0, 0, 60},
          {40062, 0, 0, 0, 1, 1, 55}}},
    };
    return sets;
}

// The first lambda places the iterator and the second yields one row a call until it returns
// false. Both hold the iterator by reference, so they must not be used after the FillFromDatabase
// call ends. Each fill has its own iterator.
FillRoutine PlanetsFill() {
    return [](CTableFillContext& context, const S_TABLEFILLPARAMS& params, IDescriptionsAccess*) {
        S_STORAGEITERATOR it;
        FillFromDatabase(
            context, params, [&](CGameDB& db) { it = CTurnReader(db).GetFirstPlanet(); },
            [&](CGameDB&, CTurnRows& rows, const CTableHeader& header, CTableItem& row) {
                // The row reader insists on these two outputs; the fill has no use for them.
                int32_t kind = 0, marker = 0;
                return rows.GetNextPlanetRow(it, row, header, kind, marker);
            });
    };
}

FillRoutine RacesFill() {
    return [](CTableFillContext& context, const S_TABLEFILLPARAMS& params, IDescriptionsAccess*) {
        S_STORAGEITERATOR it;
        // Copied out of params because the row reader needs the turn for each race.
        const int32_t turn = params.key.turn;
        FillFromDatabase(
            context, params, [&](CGameDB& db) { it = CTurnReader(db).GetFirstRace(); },
            [&](CGameDB&, CTurnRows& rows, const CTableHeader& header, CTableItem& row) {
                int32_t relation = 0;
                return rows.GetNextRaceRow(it, row, header, relation, turn);
            });
    };
}

// The groups of the turn's own race.
FillRoutine GroupsFill() {
    return [](CTableFillContext& context, const S_TABLEFILLPARAMS& params, IDescriptionsAccess*) {
        S_STORAGEITERATOR it;
        // Stays false when the turn has no race named Your. The row lambda then ends the table at
        // once and the unset iterator is not read.
        bool any = false;
        const int32_t turn = params.key.turn;
        FillFromDatabase(
            context, params,
            [&](CGameDB& db) {
                CTurnReader reader(db);
                DROP::S_DROPRACE own;
                any = reader.GetRaceByName(u"Your", own);
                if (any) it = reader.GetFirstGroupOfRace(own);
            },
            [&](CGameDB&, CTurnRows& rows, const CTableHeader& header, CTableItem& row) {
                int32_t state = 0;
                return any && rows.GetNextGroupRow(it, row, header, state, turn, false);
            });
    };
}

// The ship types of every race, race by race.
FillRoutine ShipTypesFill() {
    // The state between calls is the list of race names, the index of the next race and whether
    // the iterator is inside a race; the row lambda resumes from it each time.
    return [](CTableFillContext& context, const S_TABLEFILLPARAMS& params, IDescriptionsAccess*) {
        std::vector<std::u16string> races;
        size_t next = 0;
        S_STORAGEITERATOR it;
        bool open = false;
        FillFromDatabase(
            context, params, [&](CGameDB& db) { CTurnReader(db).GetRaceNames(races, false); },
            [&](CGameDB& db, CTurnRows& rows, const CTableHeader& header, CTableItem& row) {
                // Loops so that a race without ship types is skipped and does not end the table.
                // With races of 2, 0 and 1 types, the calls yield three rows and then false.
                for (;;) {
                    if (!open) {
                        // After the last race, open is false and next equals the size, so further
                        // calls go on returning false.
                        if (next >= races.size()) return false;
                        it = CTurnReader(db).GetFirstShipTypeOfRace(races[next++]);
                        open = true;
                    }
                    if (rows.GetNextShipTypeRow(it, row, header)) return true;
                    open = false;
                }
            });
    };
}

// An id other than the first three, kRacesView included, gets the races routine.
FillRoutine FillOf(int viewId) {
    switch (viewId) {
        case CGameWindows::kPlanetsView:
            return PlanetsFill();
        case CGameWindows::kGroupsView:
            return GroupsFill();
        case CGameWindows::kShipTypesView:
            return ShipTypesFill();
        default:
            return RacesFill();
    }
}

// Only the last suffix is cut: Alpha.gds gives alpha, and War.2.gds gives war.2.
QString GameOfPath(const QString& path) { return QFileInfo(path).completeBaseName().toLower(); }

}  // namespace

// ---- one open game ------------------------------------------------------------------------------

// The document's window side: window ids are the widgets' addresses, and only
// widgets of the game's own window that still exist are ever used.
class CGameUi : public IDocumentUi {
public:
    // Qt owns the widgets and may delete them while the document still runs. These guarded
    // pointers turn null then, so each use has to check them.
    QPointer<QMdiSubWindow> sub;
    QPointer<CViewTablesContainer> tables;

    // The id is compared with the addresses of living widgets and never followed as a pointer, so
    // an id that matches none of them gives null. The search goes through all descendants of the
    // window.
    QWidget* Widget(WindowId id) const {
        if (!sub || id == 0) return nullptr;
        if (IdOf(sub) == id) return sub;
        for (QWidget* w : sub->findChildren<QWidget*>())
            if (IdOf(w) == id) return w;
        return nullptr;
    }
    // The cast gives null for an unknown id as well as for a widget that is no table, so callers
    // need a single check.
    CTableView* Table(WindowId id) const { return qobject_cast<CTableView*>(Widget(id)); }

    std::vector<WindowId> ViewWindows() override {
        std::vector<WindowId> out;
        if (!tables) return out;
        for (int i = 0; i < tables->Count(); ++i)
            if (QWidget* v = tables->View(i)) out.push_back(IdOf(v));
        return out;
    }
    // Returns 0 for the game's own window, so a walk up the parents ends there and does not go on
    // into the MDI area.
    WindowId ParentOf(WindowId window) override {
        QWidget* w = Widget(window);
        if (!w || w == sub) return 0;
        return IdOf(w->parentWidget());
    }
    bool IsFrame(WindowId window) override { return sub && IdOf(sub) == window; }
    std::vector<WindowId> ChildrenTopDown(WindowId window) override {
        std::vector<WindowId> out;
        QWidget* w = Widget(window);
        if (!w) return out;
        const QObjectList& children = w->children();
        // Qt keeps the topmost child last in its list, so walking it backwards gives the order
        // from the top down. The widget test makes the cast below valid, as the list also holds
        // layouts and other plain objects.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if ((*it)->isWidgetType()) out.push_back(IdOf(static_cast<QWidget*>(*it)));
        return out;
    }
    void AddTableTasks(WindowId window, TableTaskList& tasks) override {
        if (CTableView* v = Table(window)) v->AddTableTask(tasks);
    }
    // Output for a table that no longer exists is dropped, since its window may have closed while
    // the task ran.
    void TakeTaskOutput(WindowId window, const AUTO::CSmartPtr<CTableTask>& task) override {
        if (CTableView* v = Table(window)) v->TakeTaskOutput(task);
    }
    void AddReloadJob(WindowId window, ReloadJobMap& jobs) override {
        if (CTableView* v = Table(window)) v->AddReloadJob(jobs);
    }
    void TakeReloadOutput(WindowId window, const AUTO::CSmartPtr<CReloadJob>& job) override {
        if (CTableView* v = Table(window)) v->TakeReloadOutput(job);
    }
    void TurnDataChanged() override {}
    void StoreViewStates(std::map<std::u16string, S_VIEWSTATE>&) override {}
    void RestoreViewStates(const std::map<std::u16string, S_VIEWSTATE>&) override {}
    std::vector<int32_t> OpenViewIds() override {
        std::vector<int32_t> out;
        for (int id : CGameWindows::TableViewIds()) out.push_back(id);
        return out;
    }
    void OpenView(int32_t) override {}  // every table is a tab of the one window
    void RestoreContext() override {}
};

// The document is given the address of ui, so a game must not move in memory. It is therefore held
// by unique_ptr, and growth of m_games moves only the pointers.
struct CGameWindows::S_GAME {
    CGameUi ui;  // declared first: the document (and its threads) goes before its windows
    std::unique_ptr<CZELKDoc> doc;
    QString Name() const { return QString::fromStdU16String(doc->GetGameName()); }
};

// This order is also the order of the tabs, so the planets table is the one SelectView(0) brings
// up.
const std::vector<int>& CGameWindows::TableViewIds() {
    static const std::vector<int> ids = {kPlanetsView, kGroupsView, kShipTypesView, kRacesView};
    return ids;
}

void CGameWindows::InstallDefaultColumns() {
    // The lock is held over the whole loop, because the headers are shared by all games.
    CObjectLock lock(&g_TableHeaders);
    auto& headers = g_TableHeaders.Value();
    for (const auto& [id, columns] : DefaultColumnSets()) {
        CTableHeader& header = headers[id];
        // A table that already has columns is left alone, so calling this again for each new
        // window does not undo them.
        if (!header.m_columns.empty()) continue;
        int position = 0;
        for (const auto& c : columns) header.SetColumn(position++, c);
        header.Rebuild();
    }
}

// The host is not owned on this path, so the caller must keep it alive until the games here have
// closed.
CGameWindows::CGameWindows(CProgramDocumentHost& host, QObject* parent)
    : QObject(parent), m_host(host), m_dispatcher(CreateQtUiDispatcher()) {}

// m_host is bound to *m_ownHost, so the class has to declare m_ownHost before m_host; members are
// initialised in the order of declaration.
CGameWindows::CGameWindows()
    : m_ownHost(std::make_unique<CProgramDocumentHost>()), m_host(*m_ownHost), m_dispatcher(CreateQtUiDispatcher()) {}

// The games are closed while the host and the dispatcher, which their documents use, still exist.
CGameWindows::~CGameWindows() { CloseAll(); }

void CGameWindows::SetFrame(CZELKMainFrame* frame) {
    // A null frame also clears the area, so later windows are not added to one that may be gone.
    m_area = frame ? frame->MdiArea() : nullptr;
    m_host.SetParentWindow(frame);
    // The frame's log takes lines from any thread.
    m_host.SetLog([f = QPointer<CZELKMainFrame>(frame)](const QString& line) {
        // Once the frame is destroyed, or when none was set, the line is dropped.
        if (f) f->WriteLog(line);
    });
}

// The game is not in m_games yet. If opening or creating the document fails, the caller lets the
// pointer go and nothing else has to be undone. The document borrows the dispatcher, which must
// outlive it.
std::unique_ptr<CGameWindows::S_GAME> CGameWindows::MakeGame() {
    auto game = std::make_unique<S_GAME>();
    game->doc = std::make_unique<CZELKDoc>(m_host);
    game->doc->SetUi(&game->ui, m_dispatcher.get());
    return game;
}

// Takes over the game and registers it. Without an area given or remembered, the window is still
// built and the game counts as open, but nothing is shown.
bool CGameWindows::Show(std::unique_ptr<S_GAME> game, QMdiArea* area) {
    if (!area) area = m_area;
    if (area) m_area = area;
    // Here and not earlier: the captions come from the string table the application loads at its start.
    InstallDefaultColumns();
    CZELKDoc* doc = game->doc.get();
    auto* sub = new QMdiSubWindow;
    sub->setAttribute(Qt::WA_DeleteOnClose);
    auto* tables = new CViewTablesContainer(sub);
    for (int id : TableViewIds()) {
        tables->AddView(id, [doc](int viewId, QWidget* parent) -> QWidget* {
            auto* view = new CTableView(viewId, FillOf(viewId), parent);
            view->SetDescriptions(doc);
            // The view's address serves as its id, the same one CGameUi later looks up when the
            // document hands back work for that table.
            view->SetViewPassRequest([doc](CTableView& v) { doc->RequestTableReload(IdOf(&v)); });
            view->SetRefillRequest([doc](CTableView& v) { doc->RequestViewUpdate(IdOf(&v)); });
            return view;
        });
    }
    tables->SelectView(0);
    sub->setWidget(tables);
    sub->setWindowTitle(game->Name());
    // These pointers must be set before the full refresh below, since the document finds its views
    // through them.
    game->ui.sub = sub;
    game->ui.tables = tables;
    // Taken before the move, which leaves game empty. The handler below needs it to recognise the
    // game.
    S_GAME* raw = game.get();
    m_games.push_back(std::move(game));
    // The user closing the window closes the game.
    connect(sub, &QObject::destroyed, this, [this, raw] {
        // raw is only compared here, not followed, so a game that Remove has already taken off the
        // list is passed over.
        for (auto& g : m_games)
            if (g.get() == raw) {
                // Queued so that the document closes from the event loop and not inside the
                // window's destructor. By then ui.sub is null, so Remove does not delete the
                // window a second time.
                QMetaObject::invokeMethod(
                    this, [this, raw] { Remove(raw, true); }, Qt::QueuedConnection);
                return;
            }
    });
    if (area) {
        area->addSubWindow(sub);
        // Three quarters of the area, but at least 480 by 320: an area of 1000 by 700 gives 750 by
        // 525, and one of 600 by 400 gives 480 by 320.
        sub->resize(std::max(480, area->width() * 3 / 4), std::max(320, area->height() * 3 / 4));
        sub->show();
        area->setActiveSubWindow(sub);
    }
    doc->RequestFullRefresh();
    return true;
}

// Names are compared without regard to case, so two open games may not differ in case alone. The
// result is borrowed from m_games and ends with Remove.
CGameWindows::S_GAME* CGameWindows::Find(const QString& game) const {
    for (const auto& g : m_games)
        if (g->Name().compare(game, Qt::CaseInsensitive) == 0) return g.get();
    return nullptr;
}

CGameWindows::S_GAME* CGameWindows::FindByPath(const QString& path) const {
    // Both paths are made absolute, so a relative and a full spelling of the same file match.
    // Links are not resolved.
    const QString wanted = QFileInfo(path).absoluteFilePath();
    for (const auto& g : m_games)
        if (QFileInfo(g->doc->GetPathName()).absoluteFilePath() == wanted) return g.get();
    return nullptr;
}

bool CGameWindows::OpenGame(const QString& path, QMdiArea* area) {
    // Opening a file that is already open counts as success and just brings its window forward.
    if (S_GAME* open = FindByPath(path)) {
        if (area && open->ui.sub) area->setActiveSubWindow(open->ui.sub);
        return true;
    }
    // Games are found by name elsewhere, so a second file of the same name from another folder is
    // refused: with alpha open, Alpha.gds from a different folder does not open.
    if (Find(GameOfPath(path))) {
        m_host.WriteLog(QStringLiteral("! A game named %1 is open already").arg(GameOfPath(path)));
        return false;
    }
    auto game = MakeGame();
    if (!game->doc->OnOpenDocument(path)) {
        m_host.WriteLog(QStringLiteral("! The game %1 cannot be opened: %2").arg(path, game->doc->LastError()));
        return false;
    }
    return Show(std::move(game), area);
}

CZELKDoc* CGameWindows::CreateGame(const QString& game, const QString& race, const QString& server) {
    // A game already open is returned as it is, and race and server are then ignored.
    if (S_GAME* open = Find(game)) return open->doc.get();
    auto created = MakeGame();
    S_NEWGAME params;
    params.game = game.toStdU16String();
    params.race = race.toStdU16String();
    params.host = server.toStdU16String();
    params.mode = server.isEmpty() ? 0 : 1;
    // The host's presets are applied only to a game without a server (mode 0), and before the
    // document reads the parameters.
    if (params.mode == 0) m_host.PresetNewGame(params);
    if (!created->doc->OnNewDocument(params)) return nullptr;
    // The plain pointer is taken first because Show takes over created and leaves it empty.
    CZELKDoc* doc = created->doc.get();
    return Show(std::move(created), m_area) ? doc : nullptr;
}

bool CGameWindows::NewGame(const QString& game, const QString& server, QMdiArea* area) {
    // Remembered here because CreateGame takes no area and shows its window in m_area.
    if (area) m_area = area;
    if (game.isEmpty()) {
        // The user names the game and race in the new-game questions.
        auto created = MakeGame();
        if (!created->doc->OnNewDocument({})) return false;
        return Show(std::move(created), area);
    }
    return CreateGame(game, QString(), server) != nullptr;
}

QStringList CGameWindows::OpenGamePaths() const {
    QStringList out;
    for (const auto& g : m_games) out << g->doc->GetPathName();
    return out;
}

QString CGameWindows::ActiveGamePath(QMdiArea* area) const {
    if (!area) return {};
    QMdiSubWindow* active = area->activeSubWindow();
    // The test of active matters: a game whose window is gone has a null sub, which would
    // otherwise equal a null active window.
    for (const auto& g : m_games)
        if (active && g->ui.sub == active) return g->doc->GetPathName();
    return {};
}

bool CGameWindows::IsGameOpen(const QString& game) const { return Find(game) != nullptr; }

void CGameWindows::Remove(S_GAME* game, bool closeDocument) {
    for (auto it = m_games.begin(); it != m_games.end(); ++it) {
        if (it->get() != game) continue;
        // The game leaves the list before its document closes, so a lookup made during the closing
        // no longer finds it. The local pointer keeps it alive until the end of this method.
        std::unique_ptr<S_GAME> owned = std::move(*it);
        m_games.erase(it);
        // Tells the transport and saves; the threads stop when the document goes.
        if (closeDocument) owned->doc->OnCloseDocument();
        QPointer<QMdiSubWindow> sub = owned->ui.sub;
        owned->doc.reset();
        if (sub) {
            // Cuts the destroyed handler first, so that deleting the window here does not report
            // back as if the user had closed it.
            sub->disconnect(this);
            delete sub.data();
        }
        return;
    }
}

void CGameWindows::CloseGame(const QString& game) {
    if (S_GAME* g = Find(game)) Remove(g, true);
}

// One failed save does not stop the others; each modified game gets its attempt.
bool CGameWindows::SaveModified() {
    bool all = true;
    for (const auto& g : m_games)
        if (g->doc->IsModified() && !g->doc->SaveModified()) {
            m_host.WriteLog(QStringLiteral("! The game %1 was not saved: %2").arg(g->Name(), g->doc->LastError()));
            all = false;
        }
    // A game that could not be saved is named in the log; closing goes on (nothing asks the user).
    (void)all;
    return true;
}

// Remove erases the entry before it does anything else, so the list shrinks by one each round and
// the loop ends.
void CGameWindows::CloseAll() {
    while (!m_games.empty()) Remove(m_games.back().get(), true);
}

CZELKDoc* CGameWindows::Document(const QString& game) const {
    S_GAME* g = Find(game);
    return g ? g->doc.get() : nullptr;
}

// Null for an unknown game and also for a game whose window has already been destroyed.
CViewTablesContainer* CGameWindows::Tables(const QString& game) const {
    S_GAME* g = Find(game);
    return g ? g->ui.tables.data() : nullptr;
}

// Looks among the open games first and then for a file in the games folder, which it opens with a
// window. It neither asks the user nor creates a game.
CZELKDoc* CGameWindows::FindGameDocument(const QString& game, const QString& race) {
    if (game.isEmpty()) return nullptr;
    if (S_GAME* g = Find(game)) return g->doc.get();
    const QString name = game.toLower();
    // The name is checked before it becomes part of a file path. GamesFolder() has to end with a
    // separator, as the name is appended directly.
    if (!CZELKDoc::IsValidGameName(name.toStdU16String())) return nullptr;
    const QString path = m_host.GamesFolder() + name + QStringLiteral(".gds");
    if (!QFileInfo::exists(path) || !OpenGame(path, m_area)) return nullptr;
    (void)race;
    return Document(name);
}

// Any answer but Yes gives null, which callers must expect. The question is put only when the game
// is neither open nor in the games folder.
CZELKDoc* CGameWindows::AskAndCreateGame(const QString& game, const QString& race) {
    if (CZELKDoc* doc = FindGameDocument(game, race)) return doc;
    const QString text =
        QStringLiteral("A message names the game %1, which is not on this computer. Create it?").arg(game);
    if (m_host.Ask(0, text, EAnswer::Yes) != EAnswer::Yes) return nullptr;
    return CreateGame(game, race, QString());
}

// The job is not const because orders have their race filled in here. Null means the import has no
// document to go to.
CZELKDoc* CGameWindows::DocumentForImport(S_IMPORTJOB& job) {
    if (job.game.isEmpty()) {
        m_host.WriteLog(QStringLiteral("! %1 names no game").arg(job.path));
        return nullptr;
    }
    CZELKDoc* doc = FindGameDocument(job.game, QString::fromStdU16String(job.key.raceName));
    if (job.kind == IK_ORDERS) {
        if (!doc) {
            m_host.WriteLog(
                QStringLiteral("! The orders %1 are for the game %2, which is not here").arg(job.path, job.game));
            return nullptr;
        }
        // Orders belong to the race whose password matches their key, whatever race the job named
        // before. Without a match they are refused, and the job keeps its race name.
        const std::u16string race = doc->GetRaceByPassword(job.orderKey.toStdU16String());
        if (race.empty()) {
            m_host.WriteLog(QStringLiteral("! No race of the game %1 has the password of %2").arg(job.game, job.path));
            return nullptr;
        }
        job.key.raceName = race;
        return doc;
    }
    if (doc) return doc;
    // A report of a game not yet here makes the game.
    return CreateGame(job.game, QString::fromStdU16String(job.key.raceName), QString());
}

void CGameWindows::ImportComplete(const S_IMPORTJOB& job) {
    S_GAME* g = Find(job.game);
    if (!g) return;
    // Orders do not change which turn is shown, and a turn of 0xFFFF is not selected either. The
    // key is set before the refresh so that the refresh works on the new turn.
    if (job.kind != IK_ORDERS && job.key.turn != 0xFFFF) g->doc->SetCurrentGameKey(job.key);
    g->doc->RequestFullRefresh();
    if (g->ui.sub && m_area) m_area->setActiveSubWindow(g->ui.sub);
}

bool CGameWindows::ApplyServerInfo(const QString& path) {
    S_SERVERINFO info;
    ParseServerInfo(path, info);
    // A file that failed to load is logged with its own error and leaves the games untouched.
    if (!info.loaded) {
        m_host.WriteLog(QStringLiteral("! %1: %2").arg(path, info.error));
        return false;
    }
    CZELKDoc* doc = FindGameDocument(QString::fromStdU16String(info.game), QString::fromStdU16String(info.race));
    if (!doc) return false;
    // Starts from the schedule the document has now and passes it through ApplyServerSchedule, so
    // the server's information is applied to the existing settings and not to an empty schedule.
    S_SCHEDULE schedule = doc->GetSchedule();
    ApplyServerSchedule(schedule, info);
    doc->SetSchedule(schedule);
    // Marks the game as changed, since SaveModified here passes over documents that are not
    // modified.
    doc->SetModifiedFlag();
    return true;
}
