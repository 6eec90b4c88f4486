// 100 chat clients of the program's own code, logged in as 100 races of one
// game, each sending 100 texts to the game through the chat server on
// 127.0.0.1; each client sends its next text when the server has delivered
// the previous one. Every message must be delivered and stored; the median
// and the 95th percentile of the delivery time (a text handed to the client
// until the server's "delivered" reaches it) are printed and reported.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "server/chatserver/ChatServer.h"
#include "transport/chatclient/ChatClient.h"

using namespace CHAT;

namespace {

constexpr int kClients = 100;
constexpr int kMessages = 100;

class Games : public IChatGames {
public:
    std::vector<std::string> ListGames() override { return {"bench"}; }
    bool GetRacePassword(const std::string& game, const std::string& race, std::string& password) override {
        if (game != "bench" || race.rfind("race", 0) != 0) return false;
        password = race + "_pw";
        return true;
    }
    bool GetRoster(const std::string& game, S_CHAT_ROSTER& roster) override {
        if (game != "bench") return false;
        roster.Turn = 1;
        for (int i = 0; i < kClients; ++i) roster.Races.push_back({"race" + std::to_string(i), i + 1, false});
        return true;
    }
    void FillChatRaceStates(std::vector<S_CHAT_RACE_STATE>&) override {}
};

using Clock = std::chrono::steady_clock;

// One client's side: logs in, then sends text n+1 when text n was delivered.
class Speaker : public IChatNotify {
public:
    void OnStatus(const S_UPDATE_STATUS_PARAM& p) override {
        if (p.Status != S_UPDATE_STATUS_PARAM::LoginAccepted) return;
        std::lock_guard lock(m);
        loggedIn = true;
        cv.notify_all();
    }
    void OnTaskResult(long id, bool isDelivered) override {
        const auto now = Clock::now();
        {
            std::lock_guard lock(m);
            // A resent text is answered again: only the first answer counts.
            if (id != pending) return;
            pending = 0;
            latenciesMs.push_back(std::chrono::duration<double, std::milli>(now - sentAt).count());
            delivered += isDelivered ? 1 : 0;
            ++answered;
        }
        if (answered < kMessages) SendNext();
        cv.notify_all();
    }
    void SendNext() {
        std::lock_guard lock(m);
        sentAt = Clock::now();
        pending = client->SendChatMessage(
            S_TEXT_TO_SEND{"bench", "bench", "{\\rtf1 message " + std::to_string(answered) + "}"});
    }

    CChatClient* client = nullptr;
    std::mutex m;
    std::condition_variable cv;
    bool loggedIn = false;
    long pending = 0;
    int answered = 0;
    int delivered = 0;
    Clock::time_point sentAt;
    std::vector<double> latenciesMs;
};

void HundredClientsHundredMessages(benchmark::State& state) {
    for (auto _ : state) {
        QTemporaryDir dir;
        Games games;
        S_CHAT_SERVER_SETTINGS settings;
        settings.Port = 0;
        settings.Folder = dir.path().toStdString() + "/chat";
        CChatServer server(settings, games, nullptr);
        std::string error;
        if (!server.Start(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        std::vector<std::unique_ptr<Speaker>> speakers;
        std::vector<std::unique_ptr<CChatClient>> clients;
        S_CHAT_TIMING timing;
        timing.SilenceMs = 1000;  // a lost datagram is sent again within a second
        timing.ParserWakeMs = 200;
        timing.IdleThreads = false;
        for (int i = 0; i < kClients; ++i) {
            speakers.push_back(std::make_unique<Speaker>());
            S_CHAT_RACE_BASE race;
            race.Signature = "bench";
            race.Race = "race" + std::to_string(i);
            race.Password = race.Race + "_pw";
            clients.push_back(std::make_unique<CChatClient>(race, "bench", "127.0.0.1", server.Port(),
                                                            speakers.back().get(), timing));
            speakers.back()->client = clients.back().get();
            clients.back()->Login();
        }
        for (auto& s : speakers) {
            std::unique_lock lock(s->m);
            s->cv.wait_for(lock, std::chrono::seconds(30), [&] { return s->loggedIn; });
        }
        const auto start = Clock::now();
        for (auto& s : speakers) s->SendNext();
        int delivered = 0;
        std::vector<double> all;
        for (auto& s : speakers) {
            std::unique_lock lock(s->m);
            s->cv.wait_for(lock, std::chrono::seconds(120), [&] { return s->answered >= kMessages; });
            delivered += s->delivered;
            all.insert(all.end(), s->latenciesMs.begin(), s->latenciesMs.end());
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        clients.clear();
        server.Stop();

        // What the server stored, read back from its database.
        CChatDatabase db;
        db.Open(settings.Folder, error);
        const size_t stored = db.Since(CChatDatabase::GameName("bench"), 0, 1000000, size_t(1) << 40).size();

        std::sort(all.begin(), all.end());
        const double median = all.empty() ? 0 : all[all.size() / 2];
        const double p95 = all.empty() ? 0 : all[all.size() * 95 / 100];
        std::printf(
            "chat server: %d of %d messages delivered, %zu stored, in %.2f s; median delivery %.3f ms, "
            "95th percentile %.3f ms\n",
            delivered, kClients * kMessages, stored, seconds, median, p95);
        state.counters["delivered"] = delivered;
        state.counters["stored"] = double(stored);
        state.counters["median_ms"] = median;
        state.counters["p95_ms"] = p95;
        if (delivered != kClients * kMessages || stored != size_t(kClients * kMessages))
            state.SkipWithError("not every message was delivered and stored");
    }
}
BENCHMARK(HundredClientsHundredMessages)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
