/*
 * Lets a test drive a document without the real program and then check what it asked for. The
 * document calls the host and, through Transport(), the transport; these turn many calls into
 * strings, ids or counters that the test reads back, and answer questions from fields the test
 * fills in beforehand. Each fake has its own mutex for what it records, because calls may arrive
 * on worker threads. The UI queue lets a test hold back work posted to it and release it later.
 * The import functions turn one sample report into databases for whichever turns a test needs.
 */
#pragma once
// Fakes of the program around a game document: the host (recording its
// notices), a transport that records what it is given, a UI thread of its own
// that runs dispatched calls (and can be made to hang), and a tree of windows.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "client/document/ZELKDoc.h"
#include "client/script/TableCatalog.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/report/PostImport.h"
#include "client/turndata/report/ReportParser.h"
#include "platform/Event.h"

// Widens each byte to one UTF-16 unit without decoding UTF-8, so it suits ASCII literals. The cast
// through unsigned char prevents sign extension where char is signed: byte 0xE9 becomes 0x00E9,
// not 0xFFE9.
inline std::u16string U16(const char* s) {
    std::u16string out;
    for (; *s; ++s) out.push_back(char16_t(static_cast<unsigned char>(*s)));
    return out;
}

class CFakeTransport : public IDocumentTransport {
public:
    struct S_SENT {
        std::u16string game;
        S_TRANSPORT_RACE_INFORMATION race;
        std::u16string text;
        int type = 0, option = 0;
        std::u16string itemId;
    };
    void NewGame(const std::u16string& game) override { Record(u"NewGame " + game); }
    void CloseGame(const std::u16string& game) override { Record(u"CloseGame " + game); }
    int FakeLogin(const S_TRANSPORT_CONNECTION_MODE& mode, const std::u16string& game, const std::u16string& race,
                  const std::u16string& password) override {
        Record(u"FakeLogin " + game + u" " + race + u" " + mode.directServer);
        return 1;
    }
    void UpdateConfig(const std::u16string& game, const S_TRANSPORT_CONNECTION_MODE& mode) override {
        Record(u"UpdateConfig " + game);
    }
    // Joins the race names in the order given, so game "mygame" with the single race "Zorgons" is
    // recorded as "UpdateRaces mygame Zorgons". An empty list leaves just the first two words.
    void UpdateRaces(const std::u16string& game, const std::vector<S_TRANSPORT_RACE_INFORMATION>& races) override {
        std::u16string s = u"UpdateRaces " + game;
        for (auto& r : races) s += u" " + r.race;
        Record(s);
    }
    // Accepted orders go to Sent() and leave no entry in Calls(). A refused one returns false and
    // is recorded nowhere.
    bool AddToSendQueue(const std::u16string& game, const S_TRANSPORT_RACE_INFORMATION& race,
                        const std::u16string& text, const std::u16string& itemId, int type, int option) override {
        std::lock_guard lock(m_Mutex);
        if (m_Refuse) return false;
        // S_SENT is filled by position, and its itemId comes last, unlike in the parameter list.
        // Reordering its fields means reordering this line.
        m_Sent.push_back({game, race, text, type, option, itemId});
        return true;
    }
    // Takes the mutex itself, and std::mutex is not recursive, so a caller must not already hold
    // it.
    void Record(const std::u16string& s) {
        std::lock_guard lock(m_Mutex);
        m_Calls.push_back(s);
    }
    // Returns a copy made under the lock, so a test can walk through it while other threads go on
    // recording.
    std::vector<std::u16string> Calls() {
        std::lock_guard lock(m_Mutex);
        return m_Calls;
    }
    std::vector<S_SENT> Sent() {
        std::lock_guard lock(m_Mutex);
        return m_Sent;
    }
    void Refuse(bool refuse) {
        std::lock_guard lock(m_Mutex);
        m_Refuse = refuse;
    }

private:
    std::mutex m_Mutex;
    std::vector<std::u16string> m_Calls;
    std::vector<S_SENT> m_Sent;
    bool m_Refuse = false;
};

class CFakeHost : public IDocumentHost {
public:
    // Makes the folder end in exactly one added slash if it had none, since AIDataFolder() appends
    // "ai" directly: "/tmp/x" gives "/tmp/x/ai".
    explicit CFakeHost(const QString& folder) : m_Folder(folder.endsWith(u'/') ? folder : folder + u'/') {}
    QString GamesFolder() override { return m_Folder; }
    CEvent& ShutdownEvent() override { return m_Shutdown; }
    void WriteLog(const QString& line) override {
        std::lock_guard lock(m_Mutex);
        m_Log.push_back(line);
    }
    IDocumentTransport* Transport() override { return &m_Transport; }
    // With no answer set this acts as a cancelled dialog: it returns false and leaves params
    // untouched.
    bool AskNewGame(S_NEWGAME& params) override {
        if (!m_NewGameAnswer) return false;
        params = *m_NewGameAnswer;
        return true;
    }
    // Notes the question's id, then uses up the front of m_Answers. The default passed in is
    // ignored: with m_Answers {No} and m_Answer Yes, the first question gets No and later ones
    // Yes.
    EAnswer Ask(int textId, const QString& text, EAnswer def) override {
        std::lock_guard lock(m_Mutex);
        m_Questions.push_back(textId);
        if (!m_Answers.empty()) {
            const EAnswer a = m_Answers.front();
            m_Answers.erase(m_Answers.begin());
            return a;
        }
        return m_Answer;
    }
    void DocumentReady(CZELKDoc*) override { ++m_Ready; }
    void RouteGuessStarted(uint64_t, int64_t pairs) override {
        std::lock_guard lock(m_Mutex);
        m_Route.push_back("start " + std::to_string(pairs));
    }
    void RouteGuessProgress(uint64_t, int64_t done) override {
        std::lock_guard lock(m_Mutex);
        m_Route.push_back("progress " + std::to_string(done));
    }
    void RouteGuessEnded(uint64_t) override {
        std::lock_guard lock(m_Mutex);
        m_Route.push_back("end");
        // Set after "end" is recorded, so a thread woken by it finds that entry in Route(). The
        // event is not reset here, so to wait for several guesses, count the "end" entries
        // instead.
        m_RouteEnded.Set();
    }
    void OrdersChanged(CGameParts*) override { ++m_OrdersChanged; }
    void DocumentGone(const std::u16string& game) override {}
    S_AISETTINGS DefaultAISettings() override {
        std::lock_guard lock(m_Mutex);
        return m_DefaultAI;
    }
    QString AIDataFolder() override { return m_Folder + QStringLiteral("ai"); }
    QString PluginFolder() override {
        std::lock_guard lock(m_Mutex);
        return m_PluginFolder;
    }
    // Gives each id below 65536 its own pair, so a test can tell which item was used: id 2 gives
    // 0x20001 and 0x20002.
    std::pair<uint32_t, uint32_t> ColorItem(int id) override {
        return {uint32_t(id) * 0x10000u + 1, uint32_t(id) * 0x10000u + 2};
    }
    bool IsColorName(const std::u16string& name) override { return name == u"red" || name == u"Navy"; }
    CTableCatalog& TableCatalog() override { return m_Catalog; }
    ICommonVarAccess* ApplicationCommon() override { return &m_AppCommon; }
    bool PersonalServerBusy() override { return m_ServerBusy; }
    void CloseOnServer(const std::u16string& game, const QString&, bool remove) override {
        std::lock_guard lock(m_Mutex);
        m_ServerRequests.push_back(game + (remove ? u" remove" : u" close"));
    }
    // Only notes the game's name; no file or folder is touched.
    void DeleteGameData(const std::u16string& game, const QString&) override {
        std::lock_guard lock(m_Mutex);
        m_Deleted.push_back(game);
    }
    bool m_ServerBusy = false;
    std::vector<std::u16string> m_ServerRequests, m_Deleted;
    std::vector<EAnswer> m_Answers;  // answers in order; m_Answer once they run out
    std::vector<std::string> Route() {
        std::lock_guard lock(m_Mutex);
        return m_Route;
    }
    QStringList Log() {
        std::lock_guard lock(m_Mutex);
        return m_Log;
    }

    QString m_Folder;
    CTableCatalog m_Catalog;
    CCommonVariables m_AppCommon;
    CEvent m_Shutdown = CEvent::ManualReset();
    CEvent m_RouteEnded = CEvent::ManualReset();
    CFakeTransport m_Transport;
    std::optional<S_NEWGAME> m_NewGameAnswer;
    EAnswer m_Answer = EAnswer::Yes;
    std::vector<int> m_Questions;
    std::atomic<int> m_Ready{0};
    std::atomic<int> m_OrdersChanged{0};
    S_AISETTINGS m_DefaultAI;
    QString m_PluginFolder;
    std::mutex m_Mutex;
    QStringList m_Log;
    std::vector<std::string> m_Route;
};

// A UI thread of its own: runs queued work in order; Hang() stops it from
// taking work (a UI busy elsewhere) until Resume().
class CThreadUiQueue : public IUiQueue {
public:
    CThreadUiQueue() : m_Thread([this] { Loop(); }) {}
    ~CThreadUiQueue() override {
        {
            std::lock_guard lock(m_Mutex);
            m_Quit = true;
            // Clearing the hang along with setting m_Quit lets Loop() run what is still queued
            // before it ends. Whatever that work refers to must therefore outlive this queue.
            m_Hung = false;
        }
        m_Cv.notify_all();
        m_Thread.join();
    }
    void Post(std::function<void()> fn) override {
        {
            std::lock_guard lock(m_Mutex);
            m_Queue.push_back(std::move(fn));
        }
        m_Cv.notify_all();
    }
    // A piece already running is not interrupted. No wake-up is needed, as hanging can only give
    // the loop more reason to wait.
    void Hang() {
        std::lock_guard lock(m_Mutex);
        m_Hung = true;
    }
    void Resume() {
        {
            std::lock_guard lock(m_Mutex);
            m_Hung = false;
        }
        // Work posted during the hang has already used its notification, so the loop must be woken
        // again to look at the queue.
        m_Cv.notify_all();
    }
    // Waits until every queued piece of work has run.
    void Drain() {
        CEvent done = CEvent::ManualReset();
        Post([&] { done.Set(); });
        done.Wait(5000);
    }
    std::thread::id ThreadId() const { return m_Thread.get_id(); }
    // Pieces of work posted and not yet run (a hung UI keeps them).
    size_t Waiting() {
        std::lock_guard lock(m_Mutex);
        return m_Queue.size();
    }

private:
    void Loop() {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock lock(m_Mutex);
                m_Cv.wait(lock, [this] { return m_Quit || (!m_Hung && !m_Queue.empty()); });
                // Quitting with work left and no hang falls through, so the queue is emptied one
                // piece per round before the thread ends.
                if (m_Quit && (m_Queue.empty() || m_Hung)) return;
                if (m_Queue.empty()) return;
                fn = std::move(m_Queue.front());
                // Taken off before it runs, so Waiting() does not count the piece in progress.
                m_Queue.pop_front();
            }
            // Runs with the mutex released, so the work may itself call Post(), Hang() or
            // Waiting() without deadlock.
            fn();
        }
    }
    std::mutex m_Mutex;
    std::condition_variable m_Cv;
    std::deque<std::function<void()>> m_Queue;
    bool m_Quit = false;
    bool m_Hung = false;
    // Declared last because the thread starts in the constructor and uses the members above at
    // once; they must be built before it.
    std::thread m_Thread;
};

// The sample report's text.
inline std::string ReadSampleReport() {
    std::ifstream in(std::string(ZELK_SOURCE_DIR) + "/client/turndata/report/tests/data/zorgons_t12.rep",
                     std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A sample report for a turn with some of its text replaced.
inline bool ImportEditedTurn(CGameDBRegistry& registry, uint16_t turn,
                             const std::vector<std::pair<std::string, std::string>>& edits) {
    std::string text = ReadSampleReport();
    std::vector<std::pair<std::string, std::string>> all = {
        {"Galaxy7 Turn 12", "Galaxy7 Turn " + std::to_string(turn)}};
    // The header edit comes first, and each edit replaces only the first match in the text left by
    // those before it. For turn 13, an edit looking for "Galaxy7 Turn 12" would no longer find
    // that header.
    all.insert(all.end(), edits.begin(), edits.end());
    for (const auto& [from, to] : all) {
        const size_t at = text.find(from);
        if (at == std::string::npos) return false;
        text.replace(at, from.size(), to);
    }
    // Reached only when every edit matched, so a mistyped edit creates no database. The key below
    // uses the revision returned here.
    const uint16_t rev = registry.Create(u"Zorgons", turn, 0);
    if (rev == 0xFFFF) return false;
    auto db = registry.Find(S_GAMEKEY(turn, rev, u"Zorgons"));
    if (!db) return false;
    // Held over both the import and the derived values, so no other thread that locks the database
    // sees it between the two steps.
    CObjectLock lock(db.Get());
    if (!ImportReport(*db, text)) return false;
    UpdateDerivedValues(*db);
    return true;
}

// Writes a turn database of the sample report for a turn (the header's turn
// number is rewritten) into the game folder and runs the post-import steps.
inline bool ImportSampleTurn(CGameDBRegistry& registry, uint16_t turn) { return ImportEditedTurn(registry, turn, {}); }
