#pragma once
// Shared pieces of the games manager tests: every test process runs in UTC,
// a temporary folder, a fixed server clock and small games saved to disk.
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "server/kernel/Game.h"
#include "server/kernel/GameSaveLoad.h"
#include "server/manager/Clock.h"

namespace managertest {

using namespace VORLAX_KERNEL;

inline const bool kInUtc = [] {
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    return true;
}();

class TempFolder {
public:
    // Under the system's temporary folder, or under base (another file system, for instance).
    explicit TempFolder(const std::filesystem::path& base = std::filesystem::temp_directory_path()) {
        std::string pattern = (base / "manager-XXXXXX").string();
        if (char* made = ::mkdtemp(pattern.data())) m_path = made;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& Path() const { return m_path; }
    std::string Str() const { return m_path.string(); }

private:
    std::filesystem::path m_path;
};

// Installs a fake server clock for the life of the object.
class ClockFixture {
public:
    explicit ClockFixture(int64_t now) : m_clock(now) { SetServerClock(&m_clock); }
    ~ClockFixture() { SetServerClock(nullptr); }
    FakeClock& Clock() { return m_clock; }

private:
    FakeClock m_clock;
};

// Seconds since 1970 of a UTC date.
inline int64_t Utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    std::tm f{};
    f.tm_year = year - 1900;
    f.tm_mon = month - 1;
    f.tm_mday = day;
    f.tm_hour = hour;
    f.tm_min = minute;
    f.tm_sec = second;
    return static_cast<int64_t>(::timegm(&f));
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A small game of `races` races, each owning one planet, at the given turn.
inline void BuildGame(Game& game, const std::string& name, int races = 2, int turn = 0) {
    game.Name = name;
    game.Turn = turn;
    game.Size = 100;
    for (int i = 0; i < races; ++i) {
        const std::string race = "race" + std::to_string(i);
        game.Races.emplace_back(&game, i, race, race + "_pw", race + "@example.org", "-", std::to_string(i), i);
    }
    for (Race& r : game.Races) {
        r.relations.assign(game.Races.size(), 0);
        r.previousRelations.assign(game.Races.size(), 0);
        r.engagedBy.assign(game.Races.size(), 0);
        r.relations[r.number] = 1;
        r.previousRelations[r.number] = 1;
        r.AttachToGame(&game);
    }
    for (int i = 0; i < races; ++i) {
        Planet p;
        p.name = "P" + std::to_string(i);
        p.x = 10.0 * i;
        p.y = 5.0 * i;
        p.owner = i;
        p.size = 1000;
        p.population = 1000;
        p.industry = 1000;
        p.number = i;
        p.SetParent(&game);
        game.Planets.push_back(p);
        game.Races[i].ownedPlanets.insert(i);
    }
    game.DatabaseState = DbLoaded;
}

// Saves a small game into <root>/<name>/data/ as the server stores it.
inline bool SaveSmallGame(const std::string& root, const std::string& name, int races = 2, int turn = 0) {
    std::filesystem::create_directories(std::filesystem::path(root) / name / "data");
    Game game;
    BuildGame(game, name, races, turn);
    GameSaveLoad files(root, {});
    SGameScheduleRecord record;
    record.gameName = name;
    record.turn = turn;
    return files.SaveGameDatabase(game, record);
}

}  // namespace managertest
