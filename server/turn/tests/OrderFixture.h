/*
 * Prepares the state that an order test runs against. BuildOrderGame fills a Game through the
 * kernel fixture helpers, and RecordingHost answers the handlers with fixed values while it keeps
 * what they send in public vectors, which a test reads after the order has run. Tests address
 * groups, planets and ship types by index, so the order in which BuildOrderGame adds them is part
 * of its contract. The two file helpers work in binary mode, so texts can be compared byte for
 * byte.
 */
#pragma once
// A small game for the order tests and a host that records what the parser
// hands to the games manager (mails, zombies-log lines) in a temporary folder.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "server/kernel/Game.h"
#include "server/kernel/tests/KernelFixture.h"
#include "server/turn/OrderHost.h"

namespace ordertest {

using namespace VORLAX_KERNEL;

// The fields follow the parameter order of QueueOutgoingMail, which fills them by position. Four
// of the five are strings, so swapping two would still compile and mix up the values.
struct QueuedMail {
    std::string subject;
    std::filesystem::path file;
    std::string address;
    std::string codepage;
    std::string archiver;
};

class RecordingHost : public VORLAX_TURN::IOrderHost {
public:
    RecordingHost() {
        // The process id keeps parallel test processes apart, and the counter does the same for
        // several hosts within one process, so each has its own folder.
        static int counter = 0;
        root = std::filesystem::temp_directory_path() /
               ("korbast-turn-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(root);
    }
    ~RecordingHost() override {
        // With an error code remove_all reports a failure instead of throwing, which a destructor
        // must not do.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::filesystem::path RootFolder() const override { return root; }
    std::string ServerTag() const override { return "QMR"; }
    void WriteZombiesLog(const std::string& line) override { zombies.push_back(line); }
    bool QueueOutgoingMail(const std::string& subject, const std::filesystem::path& file, const std::string& address,
                           const std::string& codepage, const std::string& archiver) override {
        mails.push_back({subject, file, address, codepage, archiver});
        return true;
    }
    std::time_t Now() const override { return now; }
    bool IsInstantTurn(const Game&) const override { return instant; }

    std::filesystem::path root;
    std::vector<std::string> zombies;
    std::vector<QueuedMail> mails;
    // A fixed time keeps results independent of the clock; a test may set another.
    std::time_t now = 1800000000;
    bool instant = true;
};

// Four races; Zorgons (race 0) owns Home and Colony, Beta owns Alien; Empty
// and Far are free. Zorgons has three designs and five groups:
//   0: 10 Cruiser at Home        1: 6 Freighter at Home, 2 COL each
//   2: 4 Drone at Home           3: 3 Cruiser flying Home -> Far (In_Space)
//   4: 5 Cruiser in fleet "Red" at Home
inline void BuildOrderGame(Game& game) {
    game.Name = "Andromeda";
    game.Size = 200;
    game.Turn = 7;
    kerneltest::AddRace(game, "Zorgons", "zpw");
    kerneltest::AddRace(game, "Beta", "bpw");
    kerneltest::AddRace(game, "Gamma", "gpw");
    kerneltest::AddRace(game, "Delta", "dpw");
    for (Race& r : game.Races) {
        r.idText = std::to_string(r.number);
        // The race stands at level 2 while its groups are built at level 1 below, which leaves the
        // upgrade orders one level to work with.
        r.drive = r.weapons = r.shields = r.cargo = 2.0;
        r.pack = "ZIP";
        r.codepage = "KOI8";
    }
    Planet& home = kerneltest::AddPlanet(game, "Home", 10, 10, 0, 2000);
    home.population = home.industry = 1000;
    // This is computed from the planet's state, so population and industry have to be set first.
    home.L = home.GetProductionPower();
    home.capital = 50;
    home.materials = 40;
    home.colonists = 30;
    home.productionKind = ProduceCapital;
    home.productionSubject = "Capital";
    Planet& colony = kerneltest::AddPlanet(game, "Colony", 20, 20, 0, 500);
    colony.population = colony.industry = 100;
    colony.L = colony.GetProductionPower();
    kerneltest::AddPlanet(game, "Alien", 30, 30, 1, 500).colonists = 10;
    Planet& empty = kerneltest::AddPlanet(game, "Empty", 15, 15, -1, 100);
    empty.materials = 7;
    kerneltest::AddPlanet(game, "Far", 150, 10, -1, 100);
    // One slot per race is needed before a test can index by race, and the loop has to come after
    // the last planet is added.
    for (Planet& p : game.Planets) p.battleShipTypes.resize(game.Races.size());

    Race& z = game.Races[0];
    kerneltest::AddShipType(z, "Cruiser", 10, 2, 5, 5, 0);
    kerneltest::AddShipType(z, "Freighter", 5, 0, 0, 2, 10);
    kerneltest::AddShipType(z, "Drone", 1, 0, 0, 0, 0);
    // Each returned reference is finished with before the next group is added, so nothing here
    // relies on it surviving growth of the list.
    auto addGroup = [&](int type, int ships, int planet) -> Group& {
        Group& g = kerneltest::AddGroupAt(z, type, ships, planet);
        g.drive = g.weapons = g.shields = g.cargo = 1.0;
        g.initialShips = ships;
        return g;
    };
    addGroup(0, 10, 0);
    Group& freighter = addGroup(1, 6, 0);
    freighter.cargoType = 2;
    freighter.cargoLoad = 2;
    addGroup(2, 4, 0);
    Group& flying = addGroup(0, 3, 0);
    flying.destination = 4;
    flying.state = In_Space;
    // Home and Far are 140 apart, so the group has already covered 80.
    flying.distanceLeft = 60;
    addGroup(0, 5, 0).fleetName = "Red";
    z.RemoveEmptyFleets();
    Fleet red;
    red.name = "Red";
    // The name on the group alone is no fleet: this call enters the Fleet record with group 4 as
    // its member.
    z.JoinFleet(red, 4);
}

// A file that cannot be opened reads as an empty string.
inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces any earlier content. The stream closes on return, so the file is complete when the
// caller uses the returned path.
inline std::filesystem::path WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return path;
}

}  // namespace ordertest
