/*
 * Runs the server side and the second player of a chat test, and drives the chat window through
 * its own widgets. Start saves a small game and brings up a host, JoinAsRace1 connects a client
 * for the other race, and Race1Says and Race1Heard then write and read through that client. The
 * client's callbacks land in one mutex-guarded listener, which the test thread waits on. The free
 * functions at the end work on the window alone and share no state with the host.
 */
#include "e2e/chatwindow/ChatPeers.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <vector>

#include "client/chat/windows/ChatFrame.h"
#include "client/chat/windows/ChatInputView.h"
#include "client/chat/windows/ChatLog.h"
#include "client/widgets/tests/TestApp.h"
#include "platform/net/tests/RealServers.h"
#include "server/host/KorbastHost.h"
#include "server/manager/tests/ManagerTestSupport.h"
#include "transport/chatclient/ChatClient.h"

using namespace CHAT;
using namespace KORBAST_HOST;

namespace {

constexpr int32_t kGameTag = 1;

// What the other race's client hears, kept for the test to wait on.
class Listener : public IChatNotify {
public:
    void OnDataSync(const S_DATA_SYNC_PARAM&) override {
        Add([&] { ++syncs; });
    }
    void OnGameMessageNotice(int) override {
        Add([&] { ++notices; });
    }
    void OnMessages(const S_MESSAGES_PARAM& p) override {
        Add([&] {
            for (const auto& m : p.Messages) bodies.push_back(m.Body);
        });
    }
    // The predicate runs with m held, so it reads the fields directly and must not lock m itself.
    // On timeout the result is the predicate's last value.
    bool Wait(const std::function<bool()>& done, int ms = 15000) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::milliseconds(ms), done);
    }
    std::mutex m;
    std::condition_variable cv;
    int syncs = 0;
    int notices = 0;
    std::vector<std::string> bodies;

private:
    template <class F>
    void Add(F&& f) {
        {
            std::lock_guard lock(m);
            f();
        }
        // Notifying after the lock is released lets a woken waiter take m without blocking on this
        // thread.
        cv.notify_all();
    }
};

CChatFrame* Frame(QMainWindow* chat) { return dynamic_cast<CChatFrame*>(chat); }

}  // namespace

// Members are destroyed in reverse order: race1 goes before heard, whose address it was given, and
// host goes before folder, where its root lies.
struct CChatHostAndRace::S_PARTS {
    managertest::TempFolder folder;
    HostConfig config;
    std::unique_ptr<KorbastHost> host;
    Listener heard;
    std::unique_ptr<CChatClient> race1;
};

CChatHostAndRace::CChatHostAndRace() : m_parts(std::make_unique<S_PARTS>()) {}

CChatHostAndRace::~CChatHostAndRace() { Stop(); }

bool CChatHostAndRace::Start(std::string& why) {
    S_PARTS& p = *m_parts;
    if (!managertest::SaveSmallGame(p.folder.Str() + "/root", "alpha", 2, 3)) {
        why = "the game could not be saved";
        return false;
    }
    std::filesystem::create_directories(p.folder.Path() / "root" / "Chat");
    p.config.root = p.folder.Str() + "/root";
    p.config.listen = false;
    p.config.locator = false;
    p.config.chatPort = static_cast<uint16_t>(realservers::FreePort());
    p.config.smtp.port = 1;
    p.config.smtp.timeoutMs = 500;
    p.host = std::make_unique<KorbastHost>(p.config);
    return p.host->Start(why);
}

uint16_t CChatHostAndRace::ChatPort() const { return m_parts->config.chatPort; }

bool CChatHostAndRace::JoinAsRace1() {
    S_PARTS& p = *m_parts;
    S_CHAT_RACE_BASE base;
    base.Signature = "home";
    base.Race = "race1";
    base.Password = "race1_pw";
    p.race1 = std::make_unique<CChatClient>(base, "alpha", "127.0.0.1", p.config.chatPort, &p.heard);
    p.race1->Login();
    // syncs only grows, so this wait shows a first sync and would pass at once on a second join.
    if (!p.heard.Wait([&] { return p.heard.syncs > 0; })) return false;
    p.race1->SubscribeToGame("alpha", kGameTag);
    return true;
}

bool CChatHostAndRace::Race1Heard(const std::string& text) {
    S_PARTS& p = *m_parts;
    // Each of the two waits has its own 15-second limit, so a failing call can take about 30
    // seconds.
    if (!p.heard.Wait([&] { return p.heard.notices > 0; })) return false;
    p.race1->QueryMessages(0, "alpha", kGameTag);
    return p.heard.Wait([&] {
        for (const std::string& b : p.heard.bodies)
            if (b.find(text) != std::string::npos) return true;
        return false;
    });
}

void CChatHostAndRace::Race1Says(const std::string& text) {
    // Needs an earlier JoinAsRace1, which creates race1.
    m_parts->race1->SendChatMessage(S_TEXT_TO_SEND{"home", "alpha", text});
}

void CChatHostAndRace::Stop() {
    S_PARTS& p = *m_parts;
    // The client disconnects while the host is still up. The null checks let the destructor call
    // Stop again after the test has.
    if (p.race1) p.race1->Disconnect();
    p.race1.reset();
    if (p.host) p.host->Stop();
    p.host.reset();
}

bool WindowLoggedIn(QMainWindow* chat) {
    CChatFrame* frame = Frame(chat);
    return frame && frame->Core().FindClient("race0", "home", "alpha") != nullptr;
}

bool WindowSays(QMainWindow* chat, const QString& text) {
    CChatFrame* frame = Frame(chat);
    if (!frame) return false;
    S_CHAT_ROOM_KEY game;
    game.Signature = "home";
    game.Game = "alpha";
    frame->Core().OnGameSelected(game);
    CChatInputArea* input = frame->Input()->Area();
    // The input may not be enabled right after the selection; if it stays disabled, nothing is
    // typed or sent.
    if (!WaitUntil([&] { return input->Input()->isEnabled(); })) return false;
    input->Input()->setPlainText(text);
    input->Send();
    return true;
}

QString WindowConversation(QMainWindow* chat) {
    CChatFrame* frame = Frame(chat);
    return frame ? frame->Log()->toPlainText() : QString();
}

QString WindowStatus(QMainWindow* chat) {
    CChatFrame* frame = Frame(chat);
    return frame ? frame->StatusText() : QString();
}
