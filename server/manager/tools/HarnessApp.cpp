#include "server/manager/tools/HarnessApp.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>

#include "server/kernel/KernelRandom.h"
#include "server/manager/Clock.h"
#include "server/manager/GamesManager.h"
#include "server/manager/OutgoingMail.h"

namespace VORLAX_KERNEL {

namespace {

struct Options {
    std::string root;
    std::string outbox;
    std::string logFile;
    std::optional<std::string> now;
    std::optional<std::string> tz;
    std::optional<uint32_t> seed;
    bool desktop = false;
    bool onHold = false;
    int32_t history = 10;
    std::string holidays;
    std::string statistics;
    std::vector<std::string> command;
};

const char* const kUsage =
    "usage: korbast-harness --root DIR [--outbox DIR] [--log FILE] [--now TIME] [--tz ZONE] [--seed N]\n"
    "                       [--desktop] [--history N] [--holidays TEXT] [--statistics TEXT] [--on-hold]\n"
    "                       start | open NAME...\n";

bool ParseNumber(const std::string& text, long long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return end && *end == '\0';
}

// Seconds since 1970, or a local date and time.
bool ParseTime(const std::string& text, int64_t& t) {
    long long value = 0;
    if (ParseNumber(text, value)) {
        t = value;
        return true;
    }
    std::tm f{};
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    const int n = std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
    if (n < 5) return false;
    f.tm_year = y - 1900;
    f.tm_mon = mo - 1;
    f.tm_mday = d;
    f.tm_hour = h;
    f.tm_min = mi;
    f.tm_sec = s;
    f.tm_isdst = -1;
    t = MakeLocalTime(f);
    return t != -1;
}

// The value after an option; false when it is missing.
bool Take(const std::vector<std::string>& args, size_t& i, std::string& value) {
    if (i + 1 >= args.size()) return false;
    value = args[++i];
    return true;
}

bool ParseArgs(const std::vector<std::string>& args, Options& o, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string v;
        long long n = 0;
        if (!o.command.empty() || a.empty() || a[0] != '-') {
            o.command.push_back(a);
        } else if (a == "--desktop") {
            o.desktop = true;
        } else if (a == "--on-hold") {
            o.onHold = true;
        } else if (!Take(args, i, v)) {
            error = "missing value after " + a;
            return false;
        } else if (a == "--root") {
            o.root = v;
        } else if (a == "--outbox") {
            o.outbox = v;
        } else if (a == "--log") {
            o.logFile = v;
        } else if (a == "--now") {
            o.now = v;
        } else if (a == "--tz") {
            o.tz = v;
        } else if (a == "--seed") {
            if (!ParseNumber(v, n) || n < 0 || n > 0xFFFFFFFFll) {
                error = "bad seed " + v;
                return false;
            }
            o.seed = static_cast<uint32_t>(n);
        } else if (a == "--history") {
            if (!ParseNumber(v, n) || n < 0 || n > 1000) {
                error = "bad history depth " + v;
                return false;
            }
            o.history = static_cast<int32_t>(n);
        } else if (a == "--holidays") {
            o.holidays = v;
        } else if (a == "--statistics") {
            o.statistics = v;
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    if (o.root.empty()) {
        error = "--root is required";
        return false;
    }
    if (o.command.empty()) {
        error = "no command";
        return false;
    }
    return true;
}

// Puts the server clock back when the run ends.
struct ClockScope {
    std::unique_ptr<FakeClock> clock;
    ~ClockScope() {
        if (clock) SetServerClock(nullptr);
    }
};

}  // namespace

int HarnessApp::Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Options o;
    std::string error;
    if (!ParseArgs(args, o, error)) {
        err << "korbast-harness: " << error << "\n" << kUsage;
        return 2;
    }
    const std::string& command = o.command[0];
    if (command != "start" && command != "open") {
        err << "korbast-harness: unknown command " << command << "\n" << kUsage;
        return 2;
    }
    if (o.tz) {
        ::setenv("TZ", o.tz->c_str(), 1);
        ::tzset();
    }
    ClockScope clock;
    if (o.now) {
        int64_t t = 0;
        if (!ParseTime(*o.now, t)) {
            err << "korbast-harness: bad time " << *o.now << "\n";
            return 2;
        }
        clock.clock = std::make_unique<FakeClock>(t);
        SetServerClock(clock.clock.get());
    }
    if (o.seed) {
        CriticalSectionGuard<rand250> generator(&g_KernelRandom());
        generator->Seed(*o.seed);
    }

    std::error_code ec;
    std::filesystem::create_directories(o.root, ec);
    if (!std::filesystem::is_directory(o.root, ec)) {
        err << "korbast-harness: can't use the root folder " << o.root << "\n";
        return 1;
    }
    std::string root = o.root;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    if (o.outbox.empty()) o.outbox = root + ".outbox";

    std::ofstream logFile;
    std::ostream* log = &out;
    if (!o.logFile.empty()) {
        logFile.open(o.logFile, std::ios::binary | std::ios::app);
        if (!logFile) {
            err << "korbast-harness: can't open the log file " << o.logFile << "\n";
            return 1;
        }
        log = &logFile;
    }

    GamesManager* manager = nullptr;
    RecordingMailQueue queue(o.outbox, [&](const std::string& line) {
        if (manager) manager->WriteLog("", "%s", line.c_str());
    });
    SManagerInit init;
    init.MakeOnHold = o.onHold;
    init.DesktopMode = o.desktop;
    init.RootFolder = root;
    init.Holidays = o.holidays;
    init.Statistics = o.statistics;
    init.HistoryDepth = o.history;
    init.LogStream = log;
    init.MailQueue = &queue;

    int status = 0;
    {
        GamesManager games(init);
        manager = &games;
        if (command == "open") {
            if (o.command.size() < 2) {
                err << "korbast-harness: open needs a game name\n";
                status = 2;
            }
            for (size_t i = 1; i < o.command.size(); ++i) {
                const int32_t id = games.OpenGame(o.command[i]);
                out << o.command[i] << " " << id << "\n";
                if (id == 0) status = 1;
            }
        }
        manager = nullptr;
    }
    return status;
}

}  // namespace VORLAX_KERNEL
