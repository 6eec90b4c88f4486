#include "client/orders/OrderChecker.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "client/document/DocumentAIRunner.h"
#include "client/document/DocumentGameData.h"
#include "client/document/DocumentOrders.h"
#include "client/document/DocumentPaths.h"
#include "client/document/DocumentSelection.h"
#include "client/document/GameParts.h"
#include "client/foundation/Text.h"
#include "client/turndata/orders/OrderImporter.h"
#include "platform/ThreadPriority.h"

namespace {

// The checker's worker runs in the idle class, but while it holds a turn
// database the user-interface thread may wait for that database (the turns
// bar reads each turn's order state): a busy machine would then leave the
// idle worker, and the UI thread behind it, waiting for hundreds of
// milliseconds. A job runs in the normal class while it holds one, and goes
// back to the idle class after (a job run on another thread stays as it was).
using ThreadPriority::CNormalWhileHolding;

// A processor of a loaded plug-in: the library stays loaded while the processor lives.
class CLoadedProcessor : public IAIOrderProcessor {
public:
    CLoadedProcessor(void* handle, IAIOrderProcessor* inner) : m_Handle(handle), m_Inner(inner) {}
    ~CLoadedProcessor() override {
        m_Inner.reset();
        ::dlclose(m_Handle);
    }
    void SetCurrentDir(const QString& folder) override { m_Inner->SetCurrentDir(folder); }
    bool IsExist(const QString& game, const QString& race, int turn) override {
        return m_Inner->IsExist(game, race, turn);
    }
    QString RecalcOrder(const QString& game, const QString& race, int turn) override {
        return m_Inner->RecalcOrder(game, race, turn);
    }
    QString Order() override { return m_Inner->Order(); }

private:
    void* m_Handle;
    std::unique_ptr<IAIOrderProcessor> m_Inner;
};

}  // namespace

AIOrderProcessorFactory PluginOrderProcessorFactory(const QString& pluginFolder) {
    return [pluginFolder](QString& error) -> std::unique_ptr<IAIOrderProcessor> {
        // Only an absolute folder of the program's own: never a search path or the current folder.
        const QString path = QDir(pluginFolder).absoluteFilePath(QString::fromLatin1(kAIPluginFileName));
        if (pluginFolder.isEmpty() || !QFileInfo(pluginFolder).isAbsolute() || !QFileInfo::exists(path)) {
            error = QStringLiteral("the automated player is not installed in %1").arg(pluginFolder);
            return nullptr;
        }
        void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            error = QString::fromLocal8Bit(::dlerror());
            return nullptr;
        }
        auto factory = reinterpret_cast<AIOrderPluginFactory>(::dlsym(handle, kAIOrderFactory));
        IAIOrderProcessor* inner = factory ? factory() : nullptr;
        if (!inner) {
            ::dlclose(handle);
            error = QStringLiteral("the plug-in cannot recalculate orders");
            return nullptr;
        }
        return std::make_unique<CLoadedProcessor>(handle, inner);
    };
}

COrderChecker::COrderChecker(CGameParts& doc, COrderEditorCore& core, IOrderEditorLink& link, S_ORDERCHECKERSETUP setup)
    : m_Doc(doc), m_Core(core), m_Link(link), m_Setup(std::move(setup)) {}

void COrderChecker::Start() {
    if (!m_Thread.joinable()) m_Thread = std::thread([this] { Run(); });
}

COrderChecker::~COrderChecker() { Stop(); }

void COrderChecker::Stop() {
    m_Stop.Set();
    if (!m_Thread.joinable()) return;
    // At idle priority a busy machine would keep the job in hand from ending.
    ThreadPriority::LeaveIdle(m_Thread.native_handle());
    m_Thread.join();
}

void COrderChecker::RunLeftJobs(bool import, bool request) {
    if (m_Thread.joinable()) return;  // the worker still runs
    if (import) DoImport();
    if (request) DoRequest();
}

void COrderChecker::Log(const QString& line) {
    if (m_Setup.log) m_Setup.log(line);
}

void COrderChecker::Run() {
    ThreadPriority::MakeCurrentIdle();
    CEvent* shutdown = m_Setup.shutdown ? m_Setup.shutdown : &m_NeverSet;
    for (;;) {
        const int i = CEvent::WaitForAny({shutdown, &m_Stop, &m_Import, &m_Reload, &m_Request, &m_AI});
        if (i < 2) return;
        try {
            switch (i) {
                case 2:
                    DoImport();
                    break;
                case 3:
                    DoReload();
                    break;
                case 4:
                    DoRequest();
                    break;
                case 5:
                    DoRecalculate();
                    break;
                default:
                    break;
            }
        } catch (const std::bad_alloc&) {
            // The job is dropped; the editor keeps its text and the program goes on.
            Log(QStringLiteral("! Order checker: out of memory, the orders were not checked\r\n"));
        } catch (const std::exception& e) {
            Log(QStringLiteral("! Unhandled exception in the order checker: %1\r\n")
                    .arg(QString::fromLocal8Bit(e.what())));
        }
    }
}

const std::vector<S_ORDERLINE>& COrderChecker::TextBase(const S_GAMEKEY& key, const S_ORDERSNAPSHOT& drawn) const {
    // The editor's text came from its last drawing and the player's typing; an
    // import of it that the editor has not drawn yet already holds what was
    // typed, so only lines stored after that import came by another road.
    if (m_TextGeneration > drawn.generation && key == m_TextKey) return m_TextBase;
    return drawn.lines;
}

void COrderChecker::KeepTextBase(const S_GAMEKEY& key, const std::vector<S_ORDERLINE>& lines, size_t added) {
    m_TextKey = key;
    m_TextBase.assign(lines.begin(), lines.end() - ptrdiff_t(std::min(added, lines.size())));
}

bool COrderChecker::Reimport(const S_GAMEKEY& key, QString& text, std::vector<S_ORDERLINE>& lines,
                             const std::vector<S_ORDERLINE>* shown, size_t* added) {
    if (added) *added = 0;
    if (!key.IsValid()) return false;
    auto registry = m_Doc.GameData().Registry();
    if (!registry) return false;
    auto db = registry->Find(key);
    if (!db) return false;
    const CNormalWhileHolding normal;
    CObjectLock lock(db.Get());
    if (shown) {
        std::vector<S_ORDERLINE> stored;
        if (db->GetOrders(stored)) text = COrderEditorCore::WithLinesAddedElsewhere(text, *shown, stored, added);
    }
    db->RevertToReport();
    COrderImporter::ImportOrders(*db, text.toStdU16String());
    return db->GetOrders(lines);
}

S_GAMEKEY COrderChecker::KeyOfText(const std::optional<S_ORDERSNAPSHOT>& shown, const S_ORDERSNAPSHOT& snapshot) {
    // A reload of another turn may be stored and not drawn yet (the shown turn changed a
    // moment ago): the text still holds the lines of the turn it was drawn from, and they
    // belong to that turn, never to the one loaded since.
    if (shown && shown->key.IsValid()) return shown->key;
    return snapshot.key;
}

void COrderChecker::FollowShownTurn(const S_GAMEKEY& written) {
    // The text went to the turn it was written for while the game moved on to another:
    // the editor then loads the turn the game shows.
    if (written != m_Doc.Selection().Key()) m_Reload.Set();
}

void COrderChecker::DoImport() {
    const S_ORDERSNAPSHOT snapshot = m_Core.Snapshot();
    QString text;
    std::optional<S_ORDERSNAPSHOT> shown;
    if (!m_Link.TakeShownText(text, shown)) return;
    const S_GAMEKEY key = KeyOfText(shown, snapshot);
    std::vector<S_ORDERLINE> lines;
    size_t added = 0;
    if (!Reimport(key, text, lines, &TextBase(key, shown ? *shown : snapshot), &added)) return;
    COrderEditorCore::KeepLineTails(text, lines);
    uint64_t generation = 0;
    KeepTextBase(key, lines, added);
    m_Core.StoreSnapshot(std::move(lines), key, &generation);
    m_TextGeneration = generation;
    m_Link.OrdersReady(true, false);
    m_Doc.Orders().WakeDocumentThread(key);
    FollowShownTurn(key);
}

void COrderChecker::DoReload() {
    // Lines posted to the game's order writer before the reload was asked for are shown with it.
    m_Doc.Orders().FlushOrders(2000);
    const S_GAMEKEY key = m_Doc.Selection().Key();
    if (!key.IsValid()) return;
    auto registry = m_Doc.GameData().Registry();
    if (!registry) return;
    auto db = registry->Find(key);
    if (!db) return;
    std::vector<S_ORDERLINE> lines;
    {
        const CNormalWhileHolding normal;
        CObjectLock lock(db.Get());
        if (!db->GetOrders(lines)) return;
    }
    const bool same = m_Core.StoreSnapshot(std::move(lines), key);
    m_Link.OrdersReady(false, same);
}

void COrderChecker::DoRequest() {
    S_ORDERREQUEST request = m_Core.PendingRequest();
    const S_ORDERSNAPSHOT snapshot = m_Core.Snapshot();
    QString text;
    std::optional<S_ORDERSNAPSHOT> shown;
    if (!m_Link.TakeShownText(text, shown)) return;
    // A snapshot of a reload the editor has not drawn yet is not what its text shows:
    // the lines it drew are, and the lines stored after them join the text.
    const std::vector<S_ORDERLINE>& base = TextBase(request.key, shown ? *shown : snapshot);
    std::vector<S_ORDERLINE> lines;
    size_t added = 0;
    if (!Reimport(request.key, text, lines, KeyOfText(shown, snapshot) == request.key ? &base : nullptr, &added))
        return;
    // Positions address the editor's text, which the merged text begins with.
    int firstLine = 0, lastLine = 0;
    COrderEditorCore::PositionsToLines(text, request.first, request.last, firstLine, lastLine);
    COrderEditorCore::KeepLineTails(text, lines);
    uint64_t generation = 0;
    KeepTextBase(request.key, lines, added);
    m_Core.StoreSnapshot(lines, request.key, &generation);
    m_TextGeneration = generation;
    m_Doc.Orders().WakeDocumentThread(request.key);
    FollowShownTurn(request.key);
    // The editor's lines map to the imported ones, which skip lines without an order part.
    int firstRecord = 0, lastRecord = 0;
    if (COrderEditorCore::TextLinesToRecords(text, firstLine, lastLine, firstRecord, lastRecord)) {
        request.first = firstRecord;
        request.last = lastRecord;
        request.lines = std::move(lines);
    } else {
        request.first = request.last = -1;
        request.lines.clear();
    }
    m_Link.RequestAnswered(request);
}

void COrderChecker::DoRecalculate() {
    const S_ORDERSNAPSHOT snapshot = m_Core.Snapshot();
    if (!snapshot.key.IsValid()) return;
    CSharedAILock lock(m_Setup.aiLockPath.isEmpty() ? CSharedAILock::DefaultPath() : m_Setup.aiLockPath);
    CEvent* shutdown = m_Setup.shutdown ? m_Setup.shutdown : &m_NeverSet;
    if (!lock.Acquire({shutdown, &m_Stop})) return;
    const QString game = WStringToCString(m_Doc.Paths().GetGameName());
    QString error;
    try {
        std::unique_ptr<IAIOrderProcessor> processor = m_Setup.aiFactory ? m_Setup.aiFactory(error) : nullptr;
        if (!processor) {
            if (error.isEmpty()) error = QStringLiteral("the automated player is not available");
        } else {
            processor->SetCurrentDir(m_Setup.aiDataFolder);
            error = processor->RecalcOrder(game, WStringToCString(snapshot.key.raceName), snapshot.key.turn);
            if (error.isEmpty()) {
                std::vector<S_ORDERLINE> lines;
                QString orders = processor->Order();
                if (Reimport(snapshot.key, orders, lines, nullptr)) {
                    m_Core.StoreSnapshot(std::move(lines), snapshot.key);
                    m_Link.OrdersReady(true, false);
                    m_Doc.Orders().WakeDocumentThread(snapshot.key);
                    FollowShownTurn(snapshot.key);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
    }
    if (!error.isEmpty()) Log(QStringLiteral("Internal AI: ") + error + QStringLiteral("\r\n"));
}

bool COrderChecker::AIHasData(const S_ORDERCHECKERSETUP& setup, const QString& game, const S_GAMEKEY& key,
                              uint32_t timeoutMs) {
    if (!key.IsValid() || !setup.aiFactory) return false;
    CSharedAILock lock(setup.aiLockPath.isEmpty() ? CSharedAILock::DefaultPath() : setup.aiLockPath);
    CEvent timedOut = CEvent::ManualReset();
    CEvent done = CEvent::ManualReset();
    std::thread timer([&] {
        if (!done.Wait(timeoutMs)) timedOut.Set();
    });
    std::vector<CEvent*> abort{&timedOut};
    if (setup.shutdown) abort.push_back(setup.shutdown);
    const bool locked = lock.Acquire(abort);
    done.Set();
    timer.join();
    if (!locked) return false;
    QString error;
    bool exists = false;
    try {
        if (auto processor = setup.aiFactory(error)) {
            processor->SetCurrentDir(setup.aiDataFolder);
            exists = processor->IsExist(game, WStringToCString(key.raceName), key.turn);
        }
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
    }
    if (!error.isEmpty() && setup.log) setup.log(QStringLiteral("Internal AI: ") + error + QStringLiteral("\r\n"));
    return exists;
}
