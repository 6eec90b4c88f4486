/*
 * Plays one race's side of a game without windows: it makes or opens a game document, feeds
 * received files to an import worker, and writes and sends orders through the document. NewGame()
 * or Open() puts the document in place and then starts the worker. From there Receive() queues
 * files, the worker calls back into SImpl, and WaitForImports() sleeps until enough jobs have
 * completed. Shown(), WriteOrders() and SendOrders() then work on the turn the last imports
 * selected. The document pointer, the counters and the log are shared between the worker and the
 * owner under one mutex.
 */
#include "e2e/gameloop/DocumentSide.h"

#include <QDir>
#include <QWidget>
#include <condition_variable>
#include <list>
#include <mutex>

#include "client/document/DocumentRecords.h"
#include "client/document/ZELKDoc.h"
#include "client/foundation/ObjectLock.h"
#include "client/program/DocumentHost.h"
#include "client/program/DocumentTransportLink.h"
#include "client/script/ItemsList.h"
#include "client/shell/import/ImportQueue.h"
#include "client/shell/import/ImportWorker.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/tools/OrderLines.h"

namespace docside {

namespace {

std::u16string U(const QString& s) { return s.toStdU16String(); }
QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

// Copies the channel field by field. The timeout, subject, tracking and question settings are
// fixed here, so they are the same for every channel.
S_TRANSPORT_CONNECTION_MODE ModeOf(const SChannel& c) {
    S_TRANSPORT_CONNECTION_MODE mode;
    mode.transferMode = c.transferMode;
    mode.directServer = U(c.directServer);
    mode.directPort = c.directPort;
    mode.timeout = 0;
    mode.directProxy.mode = c.proxyMode;
    mode.directProxy.server = U(c.proxyServer);
    mode.directProxy.port = c.proxyPort;
    mode.directProxy.user = U(c.proxyUser);
    mode.directProxy.password = U(c.proxyPassword);
    mode.smtpServer = U(c.smtpServer);
    mode.smtpPort = c.smtpPort;
    mode.from = U(c.from);
    mode.to = U(c.to);
    mode.subject = u"VORLAX ZANDO";
    mode.pop3Server = U(c.pop3Server);
    mode.pop3Port = c.pop3Port;
    mode.user = U(c.user);
    mode.password = U(c.password);
    mode.deleteMessages = c.deleteMessages;
    mode.input = U(c.input);
    mode.output = U(c.output);
    mode.tracking = 0;
    mode.showQuestionDialog = 0;
    return mode;
}

}  // namespace

// Works without a CRaceClient: the race and the connection are filed under the game's name through
// a link that lives only for this call.
void Configure(const QString& game, const QString& race, const QString& password, const SChannel& c) {
    CDocumentTransportLink link;
    link.UpdateRaces(U(game), {S_TRANSPORT_RACE_INFORMATION{U(race), U(password), -1, -1}});
    link.UpdateConfig(U(game), ModeOf(c));
}

// The main frame's side of the import worker, as the program's frame and game
// windows give it: the open game's document for a report of that game (an
// order file's race found by its password), the document's current turn set
// to each imported one, the duplicate question answered with its default.
struct CRaceClient::SImpl : IImportFrame {
    explicit SImpl(QString folder, std::function<void(const QString&)> trace)
        : host(folder), traceFn(std::move(trace)) {
        // Host log lines end up in WriteLog(), which takes the mutex, so the host must not log on
        // a thread that already holds it.
        host.SetLog([this](const QString& line) { WriteLog(line + QStringLiteral("\n")); });
        host.SetAnswerer([this](int, const QString& text, EAnswer def) {
            WriteLog(QStringLiteral("question: ") + text + QStringLiteral("\n"));
            return def;
        });
    }

    void Trace(const QString& line) {
        if (traceFn) traceFn(line);
    }
    void StatusText(int id) override { Trace(QStringLiteral("status %1").arg(id)); }
    void ProgressBegin(int64_t total) override { Trace(QStringLiteral("begin %1").arg(total)); }
    void ProgressStep(int64_t position) override { Trace(QStringLiteral("step %1").arg(position)); }
    void ProgressEnd() override { Trace(QStringLiteral("end")); }
    // Returning nullptr turns the job down. The game name is compared without case, so "GALAXY7"
    // matches an open "Galaxy7". An order file carries a password instead of a race name, so its
    // race is looked up and stored in the job's key; an unknown password refuses the file. The raw
    // pointer stays valid after the lock is released because Close() stops and destroys the worker
    // before it takes the document away.
    CZELKDoc* OpenDocumentForImport(S_IMPORTJOB& job) override {
        std::lock_guard lock(mutex);
        if (!doc || job.game.compare(Q(doc->Paths().GetGameName()), Qt::CaseInsensitive) != 0) {
            log += QStringLiteral("! %1 is for the game %2, which is not open\n").arg(job.path, job.game);
            return nullptr;
        }
        if (job.kind == IK_ORDERS) {
            job.key.raceName = doc->Races().RaceByPassword(U(job.orderKey));
            if (job.key.raceName.empty()) return nullptr;
        }
        Trace(QStringLiteral("open %1").arg(job.game));
        return doc.get();
    }
    void ImportDone(const S_IMPORTJOB&) override { Trace(QStringLiteral("done")); }
    EAnswer QueryDuplicate(S_IMPORTJOB& job) override {
        std::lock_guard lock(mutex);
        ++duplicates;
        log += QStringLiteral("duplicate: %1 turn %2\n").arg(Q(job.key.raceName)).arg(job.key.turn);
        return EAnswer::Yes;
    }
    void ImportComplete(const S_IMPORTJOB& job) override {
        {
            std::lock_guard lock(mutex);
            // Order files leave the selection alone; only other imports with a valid key move the
            // document to their turn.
            if (doc && job.kind != IK_ORDERS && job.key.IsValid()) {
                doc->Selection().SetKey(job.key);
                doc->Refresh().RequestFullRefresh();
            }
            // Counts per turn: two completed reports of turn 12 give imported[12] == 2, the first
            // one starting from the zero that the map inserts.
            if (job.kind == IK_REPORT && job.key.IsValid()) ++imported[job.key.turn];
            // Counts every completed job, also order files and jobs without a valid key, so this
            // can exceed the sum of the imported counts.
            ++completed;
        }
        // Notified after the lock is released, so the woken waiter can take the mutex at once.
        changed.notify_all();
        Trace(QStringLiteral("complete %1/%2").arg(job.key.turn).arg(job.key.revision));
    }
    void GameOver(const S_IMPORTJOB&) override { Trace(QStringLiteral("game over")); }
    void ImportNotices(const S_IMPORTJOB&, CGameParts*) override {}
    void InvalidConfiguration(const S_CONFIGNOTICE& notice) override {
        WriteLog(QStringLiteral("invalid configuration: %1 %2\n").arg(notice.game, notice.text));
    }
    void WriteLog(const QString& text) override {
        {
            std::lock_guard lock(mutex);
            log += text;
        }
        Trace(QStringLiteral("log ") + text.trimmed());
    }

    // Each opened game gets a new worker over the same queues, which belong to SImpl and outlive
    // it. The document must already be in place, or the first job would be refused.
    void StartWorker() {
        worker = std::make_unique<CImportWorker>(*this, files, notices, imports);
        worker->Start();
    }

    // Declared before doc, so it is destroyed after the document that was constructed with it.
    CProgramDocumentHost host;
    std::function<void(const QString&)> traceFn;
    // Guards what the worker's calls and the owner's calls share. The owner
    // (the thread that opens and closes games) reads doc without it and
    // never holds it while it calls the document.
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::unique_ptr<CZELKDoc> doc;
    CImportQueue files;
    CConfigNoticeQueue notices;
    CActiveImports imports;
    // Declared after the queues and the document so that it is destroyed before them; it is built
    // on references to the queues.
    std::unique_ptr<CImportWorker> worker;
    std::map<int, int> imported;
    int completed = 0;
    int duplicates = 0;
    QString log;
};

CRaceClient::CRaceClient(QString gamesFolder, std::function<void(const QString&)> trace)
    : m(std::make_unique<SImpl>(std::move(gamesFolder), std::move(trace))) {
    QDir().mkpath(m->host.GamesFolder());
}

CRaceClient::~CRaceClient() { Close(); }

QString CRaceClient::GamesFolder() const { return m->host.GamesFolder(); }

// The name is appended directly, so the games folder must end in a separator. "Galaxy7" becomes
// galaxy7.gds.
QString CRaceClient::GamePath(const QString& game) const {
    return m->host.GamesFolder() + game.toLower() + QStringLiteral(".gds");
}

bool CRaceClient::NewGame(const QString& game, const QString& race, const QString& password, const SChannel& channel) {
    return MakeGame(game, race, password, &channel);
}

bool CRaceClient::NewGame(const QString& game, const QString& race, const QString& password) {
    return MakeGame(game, race, password, nullptr);
}

// Closes the game that was open first, so a false result leaves the client with no game. The new
// document stays local until it is complete, and is handed over under the mutex before the worker
// starts. A null channel leaves the connection settings as the new document made them.
bool CRaceClient::MakeGame(const QString& game, const QString& race, const QString& password, const SChannel* channel) {
    Close();
    auto doc = std::make_unique<CZELKDoc>(m->host);
    // What the player types into the new-game questions.
    m->host.PresetNewGame(S_NEWGAME{0, U(game), U(race), U(password), u""});
    if (!doc->OnNewDocument(S_NEWGAME{})) return false;
    if (channel) {
        // ...and into the game's settings: how its turns travel.
        S_GAMESETTINGS settings = doc->GetGameSettings();
        settings.connection = ModeOf(*channel);
        doc->SetGameSettings(settings);
        doc->SetModifiedFlag();
        if (!doc->SaveModified()) return false;
    }
    {
        std::lock_guard lock(m->mutex);
        m->doc = std::move(doc);
    }
    m->StartWorker();
    return true;
}

// As with a new game, the previous one is closed even if this one then fails to open.
bool CRaceClient::Open(const QString& game) {
    Close();
    auto doc = std::make_unique<CZELKDoc>(m->host);
    if (!doc->OnOpenDocument(GamePath(game))) return false;
    {
        std::lock_guard lock(m->mutex);
        m->doc = std::move(doc);
    }
    m->StartWorker();
    return true;
}

// The order matters: the worker goes first, so no callback can still be using the document. The
// document is moved out under the mutex but closed outside it, because a log line written while
// closing takes the mutex again. Calling this with nothing open does nothing, and the counters and
// log are kept.
void CRaceClient::Close() {
    if (m->worker) m->worker->Stop();
    m->worker.reset();
    std::unique_ptr<CZELKDoc> doc;
    {
        std::lock_guard lock(m->mutex);
        doc = std::move(m->doc);
    }
    if (doc) doc->OnCloseDocument();
}

bool CRaceClient::IsOpen() const {
    std::lock_guard lock(m->mutex);
    return m->doc != nullptr;
}

// The client keeps ownership; the pointer is good until the next Close(), Open() or NewGame().
CZELKDoc* CRaceClient::Document() const {
    std::lock_guard lock(m->mutex);
    return m->doc.get();
}

// Only queues the path; use WaitForImports() to learn when the worker has dealt with it.
void CRaceClient::Receive(const QString& path) { m->files.Add(path); }

// The count is a total over the client's life, not from this call: after two completed imports,
// pass 3 to wait for the next one. A total already reached returns true at once, and a timeout
// returns false.
bool CRaceClient::WaitForImports(int count, int timeoutMs) {
    std::unique_lock lock(m->mutex);
    return m->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m->completed >= count; });
}

// Without an open game or a valid selected key the result is a default SShown.
SShown CRaceClient::Shown() const {
    SShown shown;
    if (!m->doc) return shown;
    const S_GAMEKEY key = m->doc->Selection().Key();
    if (!key.IsValid()) return shown;
    shown.turn = key.turn;
    shown.revision = key.revision;
    shown.race = Q(key.raceName);
    auto rows = [&](int32_t table) {
        AUTO::CSmartPtr<CItemsList> list;
        list.Attach(new CItemsList);
        // -1 marks a failed selection, which keeps it apart from a table with 0 rows.
        return m->doc->Script().SelectRows(list, nullptr, table, key) ? int(list->Size()) : -1;
    };
    shown.groups = rows(40123);
    shown.planets = rows(40124);
    shown.races = rows(40125);
    return shown;
}

// Finds the race's own planets in the shown turn, has the order writers produce text for them,
// adds it to the document and reads the lines back to see which were accepted. Returns the text,
// or an empty string with the reason in error. Pass error in empty: text left in it makes even a
// successful call return nothing.
QString CRaceClient::WriteOrders(const QString& shipTypeName, QString& error) {
    if (!m->doc) {
        error = QStringLiteral("no game is open");
        return {};
    }
    const S_GAMEKEY key = m->doc->Selection().Key();
    AUTO::CSmartPtr<CGameDB> db;
    if (auto registry = m->doc->GameData().Registry()) db = registry->Find(key);
    if (!db) {
        error = QStringLiteral("the document shows no turn");
        return {};
    }
    QString text;
    {
        // Held until both writers are done, since they read the turn through the links collected
        // here. The view itself is closed before they run.
        CObjectLock<CGameDB> dbLock(db.Get());
        std::list<S_STORAGELINK> own;
        {
            CGameDBView view(*db, CGameDBView::ReadOnly);
            S_STORAGELINK me;
            // This pass must come first: the planet pass below compares each owner with the link
            // found here.
            view.ForEachOfKind<RK_RACE>(kKeyReport, [&](const S_STORAGELINK& link, S_RACESTATE* r) {
                if (r->ownReport) me = link;
                return true;
            });
            view.ForEachOfKind<RK_PLANET>(kKeyReport, [&](const S_STORAGELINK& link, S_PLANETSTATE* planet) {
                if (planet->state == 2 && planet->owner == me) own.push_back(link);
                return true;
            });
        }
        if (own.empty()) {
            error = QStringLiteral("the race has no planets in turn %1").arg(key.turn);
            return {};
        }
        S_SHIPTEMPLATE scout;
        scout.drive = 1;
        scout.name = U(shipTypeName);
        scout.turns = 1;  // built within the turn, so the next report shows its groups
        MakeProductionOrders(*db, scout, own, text);
        QString routes;
        MakeRouteOrders(*db, 0, own, routes);
        text += routes;
    }
    // The turn's lock and this reference are both given up before the document is asked to take
    // the orders.
    db = AUTO::CSmartPtr<CGameDB>();
    if (text.isEmpty()) {
        error = QStringLiteral("the order writers wrote nothing");
        return {};
    }
    if (!m->doc->Orders().AddOrders(key, U(text))) {
        error = QStringLiteral("the document took no orders");
        return {};
    }
    S_GAMEKEY shownKey;
    std::vector<S_ORDERLINE> lines;
    m->doc->Orders().GetOrderLines(shownKey, lines);
    // Any status other than 255 counts as a refusal. One refused line among ten empties the
    // returned text, yet the orders already added stay in the document.
    for (const S_ORDERLINE& l : lines)
        if (l.status != 255) error += QStringLiteral("refused: %1 (%2)\n").arg(Q(l.line), Q(l.message));
    if (lines.empty()) error = QStringLiteral("the document holds no order lines");
    return error.isEmpty() ? text : QString();
}

// Sends every line the document holds, including those marked as refused, with "#finish" closing
// the text. Only a Queued result counts as success.
bool CRaceClient::SendOrders() {
    if (!m->doc) return false;
    S_GAMEKEY key;
    std::vector<S_ORDERLINE> lines;
    if (!m->doc->Orders().GetOrderLines(key, lines)) return false;
    std::u16string text;
    for (const S_ORDERLINE& l : lines) text += CDocumentOrders::EndLines(l.line);
    return m->doc->Orders().SendOrders(key, text + u"#finish\r\n") == ESendResult::Queued;
}

// Reads the game's folder through a registry of its own, so the game need not be open.
std::vector<SKey> CRaceClient::StoredKeys(const QString& game, int* refused) const {
    const QString folder = m->host.GamesFolder() + game.toLower();
    CGameDBRegistry registry(folder);
    std::vector<S_GAMEKEY> keys;
    registry.GetKeys(keys);
    std::vector<SKey> out;
    for (const S_GAMEKEY& k : keys) out.push_back({k.turn, k.revision, Q(k.raceName)});
    // Files the registry gave no key for: 5 .gdd files and 4 keys give 1.
    if (refused) *refused = int(QDir(folder).entryList({QStringLiteral("*.gdd")}, QDir::Files).size() - keys.size());
    return out;
}

// Returns a copy taken under the mutex. The counts run on across games, so turn 3 of two games
// played by one client adds up under one key.
std::map<int, int> CRaceClient::ImportedTurns() const {
    std::lock_guard lock(m->mutex);
    return m->imported;
}

int CRaceClient::DuplicateQuestions() const {
    std::lock_guard lock(m->mutex);
    return m->duplicates;
}

QString CRaceClient::Log() const {
    std::lock_guard lock(m->mutex);
    return m->log;
}

}  // namespace docside
