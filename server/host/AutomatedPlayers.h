#pragma once
// The launcher of the games' automated players. After a game's turn, or when
// a game is opened, made or asked about, the host queues the game; the
// launcher's thread then feeds every automated race of a game that does not
// wait for players its report of the turn (once a turn, as the games manager
// keeps count), runs the race's player program with the report on standard
// input, and hands the player's standard error, framed as the race's order
// mail ("#order ..." before, "#finish" and "#end" after), to the games like
// received mail. Standard output is read and dropped.
//
// A player runs at idle priority, at most one at a time in all the user's
// programs (the lock file the main program's own players take too), and is
// killed when it runs past the time limit or the host stops. Its working
// folder, where it keeps its memory, is "ai" inside the race's folder.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace VORLAX_KERNEL {
class GamesManager;
}

namespace KORBAST_HOST {

class AutomatedPlayers {
public:
    struct Settings {
        // The command line of the player of an automated-player number; the
        // default one for a number without its own.
        std::map<int, std::string> commands;
        std::string defaultCommand;
        int timeLimitSeconds = 300;
        // The lock file shared with the main program's players; "" the user's default.
        std::string lockPath;
    };
    using HandOver = std::function<void(const std::string& ordersFile)>;
    using LogSink = std::function<void(const std::string& line)>;

    AutomatedPlayers(VORLAX_KERNEL::GamesManager& manager, Settings settings, std::string workFolder, HandOver handOver,
                     LogSink log);
    ~AutomatedPlayers();

    void Start();
    // Ends the thread; a running player is killed.
    void Stop();
    // Queues the game's automated players (a game queued twice runs once).
    void Queue(int32_t gameId);
    // Runs the game's automated players on the calling thread; the number
    // whose orders were handed over.
    int RunGame(int32_t gameId);

    // Words of a command line: blanks separate them, double quotes keep blanks in one.
    static std::vector<std::string> SplitCommand(const std::string& command);
    // The default lock file: $XDG_RUNTIME_DIR (else the temporary folder) / ZELKSharedAI.lock.
    static std::string DefaultLockPath();

private:
    void Loop();
    bool Stopping();
    // Runs one player: false with the reason when it gave no orders.
    bool RunPlayer(const std::vector<std::string>& command, const std::string& reportPath, const std::string& folder,
                   std::string& orders, std::string& why);

    VORLAX_KERNEL::GamesManager& m_manager;
    Settings m_settings;
    std::string m_workFolder;
    HandOver m_handOver;
    LogSink m_log;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<int32_t> m_queue;
    bool m_stop = false;
    // Numbers the order files written into the work folder; the launcher's thread only.
    unsigned m_files = 0;
    std::thread m_thread;
};

}  // namespace KORBAST_HOST
