// The lines of the group and fleet dialogs read by the server's order parser:
// every form the dialogs write (whole groups and parts, amounts, the MAX
// forms of a split upgrade) must be accepted as it stands.
#include <gtest/gtest.h>

#include <QString>
#include <functional>

#include "client/objectviews/windows/FleetsView.h"
#include "client/orders/CargoOrderCores.h"
#include "client/orders/FleetManipulationsCore.h"
#include "client/orders/GroupOrderCores.h"
#include "client/orders/GroupUpgradeCore.h"
#include "server/kernel/Game.h"
#include "server/kernel/SecureFile.h"
#include "server/kernel/tests/KernelFixture.h"
#include "server/turn/OrderParser.h"

namespace {

using namespace VORLAX_KERNEL;

// Alpha at Mars (1) with 10 cruisers (group 1), 4 empty freighters (group 2) and
// 3 freighters carrying 2 materials each (group 3); Terra (2) is free.
void BuildGame(Game& game) {
    game.Name = "Dialogs";
    game.Size = 100;
    game.Turn = 5;
    kerneltest::AddRace(game, "Alpha", "apw");
    kerneltest::AddRace(game, "Vega", "vpw");
    Race& alpha = game.Races[0];
    // These race levels lie above the 1 that each group below gets, so the upgrade cases have
    // somewhere to go: a drive target of 3 is the race's own level, 2.5 stops short of it.
    alpha.drive = 3;
    alpha.weapons = alpha.shields = alpha.cargo = 2;
    // Takes index 0, so that Mars becomes planet 1, where the groups are put, and Terra planet 2,
    // which the order "S 1 #2" addresses by number.
    kerneltest::AddPlanet(game, "Placeholder", 0, 0, -1, 1);
    Planet& mars = kerneltest::AddPlanet(game, "Mars", 10, 10, 0, 1000);
    mars.population = mars.industry = 1000;
    mars.L = mars.GetProductionPower();
    mars.capital = 100;
    mars.colonists = 20;
    mars.materials = 40;
    kerneltest::AddPlanet(game, "Terra", 50, 50, -1, 500);
    for (Planet& p : game.Planets) p.battleShipTypes.resize(2);
    kerneltest::AddShipType(alpha, "Cruiser", 10, 3, 2, 5, 0);
    kerneltest::AddShipType(alpha, "Freighter", 5, 0, 0, 0, 10);
    auto group = [&](int type, int ships) -> Group& {
        Group& g = kerneltest::AddGroupAt(alpha, type, ships, 1);
        g.drive = g.weapons = g.shields = g.cargo = 1;
        g.initialShips = ships;
        return g;
    };
    group(0, 0);  // placeholder: report numbers start at 1
    group(0, 10);
    group(1, 4);
    Group& loaded = group(1, 3);
    // Type 1 is materials here, and the load counts per ship: 3 ships with 2 each make the 6.00 of
    // the UnloadWhole case.
    loaded.cargoType = 1;
    loaded.cargoLoad = 2;
}

// The client's copies of the same groups, as the tables hand them to the dialogs.
DROP::S_DROPGROUP ClientGroup(int number) {
    // Nothing is read from the server's game: these values repeat BuildGame() by hand. Change
    // ships, levels, cargo or stocks in one and the other must follow, or the dialog writes lines
    // for a group the server does not have.
    DROP::S_DROPGROUP g;
    g.owner.raceName = u"Alpha";
    // In the order drive, weapons, shields, cargo, the same indexes Upgrade() uses for its targets
    // and switches.
    const float race[4] = {3, 2, 2, 2};
    for (int i = 0; i < 4; ++i) {
        g.owner.race.tech[i] = race[i];
        g.group.tech[i] = 1;
    }
    g.group.number = number;
    g.planetName = u"Mars";
    g.planet.x = g.planet.y = 10;
    g.planet.capital = 100;
    g.planet.colonists = 20;
    g.planet.materials = 40;
    g.planet.freeProduction = 1000;
    if (number == 1) {
        g.shipTypeName = u"Cruiser";
        g.group.ships = 10;
        g.shipType.drive = 10;
        g.shipType.armament = 3;
        g.shipType.weapons = 2;
        g.shipType.shields = 5;
    } else {
        g.shipTypeName = u"Freighter";
        g.group.ships = number == 2 ? 4 : 3;
        g.shipType.drive = 5;
        g.shipType.cargo = 10;
        if (number == 3) {
            g.group.cargo = 1;
            g.group.load = 2;
        }
    }
    return g;
}

struct DialogCase {
    const char* name;
    std::function<QString()> text;
    const char* lines;  // what the dialog writes
};

// GoogleTest finds this overload through the argument's namespace and prints the case's name
// instead of the raw bytes of the struct.
void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }

// A count equal to the whole group is dropped from the line: of 10 cruisers, 3 give "K 1 3" but 10
// give "K 1". This core's text has no line end, so it is added here.
QString Break(int ships, bool kill) {
    CGroupBreakCore core(ClientGroup(1), kill);
    core.LeaveShips(ships);
    return core.OrderText() + QStringLiteral("\n");
}

// Zero for ships or amount leaves that field as the dialog set it. The kinds count 0 capital, 1
// colonists, 2 materials, which is not the numbering of the group's cargo field, where materials
// are 1.
QString Load(int group, int kind, int ships, float amount) {
    CGroupLoadCore core({ClientGroup(group)}, 0);
    core.ChooseKind(kind);
    if (ships) core.EditShips(ships);
    if (amount > 0) core.LeaveAmount(amount);
    core.Ok();
    return core.OrderText();
}

// Zero ships leaves the count alone, but only a negative amount leaves the amount alone, so that 0
// can still be entered. With both left, group 3 gives its full "U 3 3 6.00".
QString Unload(int ships, float amount) {
    CGroupUnloadCore core(ClientGroup(3), 0);
    if (ships) core.LeaveShips(ships);
    if (amount >= 0) core.LeaveAmount(amount);
    return core.OrderText() + QStringLiteral("\n");
}

// Ten ships to the race's level need neither count nor level: "X 1 DRIVE". Four ships to 2.5 are
// split off by "X 1 DRIVE 4 2.50", so the weapons line that follows must call them MAX, no longer
// group 1.
QString Upgrade(int ships, float drive, bool weapons) {
    CGroupUpgradeCore core({ClientGroup(1)}, 0);
    core.LeaveShips(ships);
    core.LeaveTarget(0, drive);
    core.Switch(1, weapons);
    core.Switch(2, false);
    return core.OrderText();
}

// The list of existing fleets is empty, so the name is that of a new fleet. Ships are entered as
// text, and all 10 again drop the count.
QString Fleet(const QString& name, int ships) {
    CFleetManipulationsCore core({ClientGroup(1)}, {}, 0);
    core.SetShipsText(0, QString::number(ships));
    core.SetFleet({0}, name);
    return core.OrderText();
}

// The cruisers of group 1 in a fleet, as the fleets table reads them.
std::vector<DROP::S_DROPFLEET> ClientFleet() {
    // The fleet exists only in this copy, as BuildGame() puts no group into one. The table's lines
    // do not name it; they address its groups by number, as in "B 1".
    DROP::S_DROPFLEET fleet;
    fleet.name = u"Red";
    fleet.owner.raceName = u"Alpha";
    fleet.groups.push_back(ClientGroup(1));
    return {fleet};
}

const DialogCase kCases[] = {
    {"BreakPart", [] { return Break(3, false); }, "B 1 3\n"},
    {"KillPart", [] { return Break(3, true); }, "K 1 3\n"},
    {"KillWhole", [] { return Break(10, true); }, "K 1\n"},
    {"GiftWhole",
     [] {
         CGroupGiftCore core({ClientGroup(1)}, {DROP::S_DROPRACE{{}, {}, u"Vega"}}, u"Alpha");
         core.SetRecipient({0}, QStringLiteral("Vega"));
         return core.OrderText();
     },
     "G 1 Vega\n"},
    {"GiftPart",
     [] {
         CGroupGiftCore core({ClientGroup(1)}, {DROP::S_DROPRACE{{}, {}, u"Vega"}}, u"Alpha");
         core.SetRecipient({0}, QStringLiteral("Vega"));
         core.SetShipsText(0, QStringLiteral("4"));
         return core.OrderText();
     },
     "G 1 Vega 4\n"},
    {"SendWholeAndPart",
     [] {
         DROP::S_DROPPLANET terra;
         terra.name = u"Terra";
         terra.planet.number = 2;
         terra.planet.x = terra.planet.y = 50;
         CGroupSendCore core(5, {ClientGroup(1), ClientGroup(2)}, terra, 0, 100);
         // Only the first row is edited; the second keeps its whole group and so gets a line
         // without a count.
         core.SetShipsText(0, QStringLiteral("4"));
         return core.OrderText();
     },
     "S 1 Terra 4\nS 2 Terra\n"},
    {"SendByNumber",
     [] {
         // With the name left empty the dialog falls back to the number, and "#2" is Terra in the
         // server's game.
         DROP::S_DROPPLANET unnamed;
         unnamed.planet.number = 2;
         return CGroupSendCore(5, {ClientGroup(1)}, unnamed, 0, 100).OrderText();
     },
     "S 1 #2\n"},
    {"LoadFull", [] { return Load(2, 0, 0, 0); }, "L 2 CAP\n"},
    {"LoadPartFull", [] { return Load(2, 1, 1, 0); }, "L 2 COL 1\n"},
    {"LoadAmount", [] { return Load(2, 0, 3, 10); }, "L 2 CAP 3 10.00\n"},
    {"LoadMoreMaterials", [] { return Load(3, 2, 0, 5); }, "L 3 MAT 3 5.00\n"},
    {"UnloadWhole", [] { return Unload(0, -1); }, "U 3 3 6.00\n"},
    {"UnloadAmount", [] { return Unload(2, 1.5f); }, "U 3 2 1.50\n"},
    {"UpgradeWhole", [] { return Upgrade(10, 3, true); }, "X 1 DRIVE\nX 1 WEAPONS\n"},
    {"UpgradeSplitWithMax", [] { return Upgrade(4, 2.5f, true); }, "X 1 DRIVE 4 2.50\nX MAX WEAPONS 4\n"},
    {"JoinPart", [] { return Fleet(QStringLiteral("Red"), 3); }, "J 1 Red 3\n"},
    {"JoinWhole", [] { return Fleet(QStringLiteral("Red"), 10); }, "J 1 Red\n"},
    {"FleetTakeOut",
     [] { return QString::fromStdU16String(CFleetsView::TakeOutLines(CFleetsView::CMD_DISSOLVE, ClientFleet())); },
     "B 1\n"},
    {"FleetUpgradeStep", [] { return QString::fromStdU16String(CFleetsView::UpgradeStepLines(ClientFleet())); },
     "X 1 WEAPONS 10 1.01\n"},
};

class DialogLine : public ::testing::TestWithParam<DialogCase> {};

TEST_P(DialogLine, IsAcceptedByTheServer) {
    // Orders change the game, so each case builds its own.
    Game game;
    BuildGame(game);
    const QString text = GetParam().text();
    EXPECT_EQ(text.toStdString(), GetParam().lines);
    // The lines run in order on one game, since a later one may rest on an earlier one: "X MAX
    // WEAPONS 4" needs the group that the drive line split off. The empty part after the last line
    // end is skipped.
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
        std::vector<std::string> words = SplitWords(line.toStdString());
        // Rewrites the words in place, so it has to come before the order is executed.
        VORLAX_TURN::NormalizeOrderWords(game.Races[0], words);
        bool report = false;
        // Only the parser's answer is compared, and it must match in full; the effect on the
        // groups is not checked here.
        EXPECT_EQ(VORLAX_TURN::ExecuteOrder(game, nullptr, game.Races[0], words, "", "", report), " - OK")
            << "server refused " << line.toStdString();
    }
}

// The case's name becomes part of the test's name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Dialogs, DialogLine, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
