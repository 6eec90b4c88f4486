// Order line -> verdict -> change to the game, letter by letter.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "server/kernel/SecureFile.h"
#include "server/turn/OrderHandlers.h"
#include "server/turn/OrderParser.h"
#include "server/turn/tests/OrderFixture.h"

namespace {

using namespace ordertest;
using VORLAX_TURN::OrderWords;

// One row of the tables below. The result is compared exactly, even when it is empty, whereas an
// empty echo or function is skipped. The setup stands last although it runs first, because most
// rows need none and can leave it out.
struct OrderCase {
    const char* name;
    std::string line;
    std::string result;
    // The normalised words after the handler ran, joined by blanks; empty: not checked.
    std::string echo;
    std::function<void(Game&)> check;
    std::function<void(Game&)> setup;
};

// GoogleTest finds this by argument lookup and names the row in its messages; otherwise it would
// print the raw bytes of the struct.
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class OrderLine : public ::testing::TestWithParam<OrderCase> {};

// Each row gets a new game, so rows cannot influence each other. The line takes the same steps
// throughout: split, normalise, execute. The words are passed by reference, and the handler may
// rewrite them as well, which is why the echo is compared only after the order has run.
TEST_P(OrderLine, GivesItsVerdictAndChange) {
    const OrderCase& c = GetParam();
    Game game;
    BuildOrderGame(game);
    // The setup edits the built game, for instance its groups by index, so it can only run after
    // BuildOrderGame.
    if (c.setup) c.setup(game);
    RecordingHost host;
    OrderWords words = VORLAX_KERNEL::SplitWords(c.line);
    VORLAX_TURN::NormalizeOrderWords(game.Races[0], words);
    bool report = false;
    const std::string result = VORLAX_TURN::ExecuteOrder(game, &host, game.Races[0], words, "me@x", "", report);
    EXPECT_EQ(result, c.result) << c.line;
    if (!c.echo.empty()) {
        std::string joined;
        for (const std::string& w : words) joined += (joined.empty() ? "" : " ") + w;
        EXPECT_EQ(joined, c.echo);
    }
    if (c.check) c.check(game);
}

// These shortcuts look the object up again on each call, so a check sees the lists as they are
// after the order, including groups it appended. G always means a group of race 0.
Race& Z(Game& g) { return g.Races[0]; }
Group& G(Game& g, int n) { return g.Races[0].groups[n]; }
Planet& P(Game& g, int n) { return g.Planets[n]; }

// A refused order leaves the groups as they were.
void Unchanged(Game& g) {
    // An order that split a group before being refused would leave a sixth one here. The other
    // lines sample the ships, the cargo and Home's stock, the values a half-done order would touch
    // first.
    ASSERT_EQ(Z(g).groups.size(), 5u);
    EXPECT_EQ(G(g, 0).ships, 10);
    EXPECT_EQ(G(g, 1).cargoLoad, 2);
    EXPECT_EQ(P(g, 0).materials, 40);
    EXPECT_EQ(P(g, 0).L, 1000);
}

const OrderCase kGroupOrders[] = {
    {"SplitNoArgs", "B", " - Invalid number of parameters", "", Unchanged},
    {"SplitUnknownGroup", "B 9", " - Invalid group", "", Unchanged},
    {"SplitWordNotNumber", "B abc 2", " - Invalid group", "", Unchanged},
    {"SplitLowerCase", "b 0 3", " - OK", "B 0 3",
     [](Game& g) {
         // The three ships move to a new group at the end of the list, index 5, and the older
         // groups keep their numbers. The initial ship count is divided in the same way, 10 into 7
         // and 3.
         ASSERT_EQ(Z(g).groups.size(), 6u);
         EXPECT_EQ(G(g, 0).ships, 7);
         EXPECT_EQ(G(g, 5).ships, 3);
         EXPECT_EQ(G(g, 5).initialShips, 3);
         EXPECT_EQ(G(g, 0).initialShips, 7);
     }},
    {"SplitAllShipsDoesNotSplit", "B 0 10", " - OK", "B 0 0", [](Game& g) { EXPECT_EQ(Z(g).groups.size(), 5u); }},
    {"SplitTooMany", "B 0 11", " - Invalid number of ships in new group", "B 0 11", Unchanged},
    {"SplitWholeFleetMemberLeavesFleet", "B 4", " - OK", "B 4",
     [](Game& g) {
         // Without a count nothing is split; the order takes the whole group out of its fleet.
         // Group 4 was the only member of Red, so the fleet disappears too.
         EXPECT_TRUE(G(g, 4).fleetName.empty());
         EXPECT_TRUE(Z(g).fleets.empty());
     }},
    {"SplitMaxIsLastGroupWithShips", "B max 3", " - OK", "B 4 3",
     [](Game& g) {
         // MAX was replaced by 4, the last group that has ships. The 2 ships left behind stay in
         // Red, while the 3 split off start without a fleet.
         EXPECT_EQ(G(g, 4).ships, 2);
         EXPECT_EQ(G(g, 4).fleetName, "Red");
         EXPECT_EQ(G(g, 5).ships, 3);
         EXPECT_TRUE(G(g, 5).fleetName.empty());
     }},
    {"SplitMaxSkipsEmptyGroups", "B MAX 1", " - OK", "B 3 1", nullptr, [](Game& g) { G(g, 4).ships = 0; }},

    {"UnloadAll", "U 1", " - OK", "U 1",
     [](Game& g) {
         // Each colonist becomes 8 inhabitants: 1000 + 8 * 30 from the stock gives 1240, and the 6
         // ships with 2 each add 96, which makes 1336.
         EXPECT_EQ(P(g, 0).population, 1240 + 8 * 12);  // the stock of 30 colonists settles too
         EXPECT_EQ(G(g, 1).cargoLoad, 0);
         EXPECT_EQ(G(g, 1).cargoType, 3);
         // The population has grown, so the value derived from it has to be computed anew.
         EXPECT_EQ(P(g, 0).L, P(g, 0).GetProductionPower());
     }},
    {"UnloadSplitsShips", "U 1 3", " - OK", "U 1 3",
     [](Game& g) {
         // Three ships are split off first, and only they unload: 3 * 2 = 6 colonists, or 48
         // inhabitants. The ships that stay behind keep their 2 each.
         EXPECT_EQ(G(g, 1).ships, 3);
         EXPECT_EQ(G(g, 1).cargoLoad, 2);
         EXPECT_EQ(G(g, 5).cargoLoad, 0);
         EXPECT_EQ(P(g, 0).population, 1240 + 8 * 6);
     }},
    {"UnloadAmountRounded", "U 1 2 1.234", " - OK", "U 1 2 1.23",
     [](Game& g) {
         // The amount 1.234 is rounded to 1.23 and taken from the 4 that two ships carry. The
         // remaining 2.77 is 1.385 per ship, which is rounded to 1.39.
         EXPECT_DOUBLE_EQ(G(g, 5).cargoLoad, 1.39);
         EXPECT_DOUBLE_EQ(P(g, 0).population, 1240 + 8 * 1.23);
     }},
    {"UnloadZeroAmountRefused", "U 1 0 0", " - Invalid cargo amount", "U 1 0 0", Unchanged},
    {"UnloadMoreThanCarried", "U 1 6 13", " - Invalid cargo amount", "U 1 0 13", Unchanged},
    {"UnloadNothingOnBoard", "U 0", " - No cargo on board", "", Unchanged},
    {"UnloadTooManyShips", "U 1 7", " - Invalid number of ships for new group ", "", Unchanged},
    {"UnloadColonistsOnAlien", "U 1", " - Can't unload colonists on alien planet", "",
     [](Game& g) { EXPECT_EQ(G(g, 1).cargoLoad, 2); }, [](Game& g) { G(g, 1).origin = G(g, 1).destination = 2; }},
    {"UnloadColonistsSettlesFreePlanet", "U 1", " - OK", "",
     [](Game& g) {
         // Colonists unloaded on a free planet claim it for their race, and the new colony starts
         // with Capital as its production.
         EXPECT_EQ(P(g, 3).owner, 0);
         EXPECT_EQ(P(g, 3).productionSubject, "Capital");
     },
     [](Game& g) { G(g, 1).origin = G(g, 1).destination = 3; }},
    {"UnloadInFlight", "U 1", " - Can't unload cargo", "", nullptr,
     [](Game& g) {
         // The destination alone would not tell that the group has left; the state has to be set
         // as well.
         G(g, 1).destination = 4;
         G(g, 1).state = Launched;
     }},

    {"UpgradeDrive", "X 0 drive", " - OK", "X 0 DRIVE",
     [](Game& g) {
         // Going from level 1 to 2 costs (1 - 1/2) * 10 * 10 * 10 = 500, with 10 for the drive
         // block and 10 for the ships, so half of Home's 1000 is used.
         EXPECT_EQ(G(g, 0).drive, 2);
         EXPECT_EQ(G(g, 0).state, Upgrade);
         EXPECT_DOUBLE_EQ(P(g, 0).L, 500);
         EXPECT_DOUBLE_EQ(P(g, 0).spentProduction, 500);
     }},
    {"UpgradeBlockWithoutMass", "X 2 weapons", " - Nothing for upgrade", "", Unchanged},
    {"UpgradeAllPartly", "X 0 ALL", " - OK", "X 0 ALL",
     [](Game& g) {
         // 1125 of work, 1000 of capacity: every block reaches 1 / (k/2 + (1-k)/1) with k = 1000/1125.
         EXPECT_NEAR(G(g, 0).drive, 1.8, 1e-12);
         // One Cruiser weighs 22.5: drive 10, shields 5 and 7.5 for the weapons with their two
         // guns. Ten ships going from level 1 to 2 therefore need 22.5 * 10 * 10 / 2 = 1125, and
         // all blocks share the shortage equally.
         EXPECT_NEAR(G(g, 0).weapons, 1.8, 1e-12);
         EXPECT_NEAR(G(g, 0).shields, 1.8, 1e-12);
         EXPECT_EQ(P(g, 0).L, 0);
         EXPECT_EQ(P(g, 0).spentProduction, 1000);
     }},
    {"UpgradeAllWithLevel", "X 0 ALL 5 2", " - Invalid upgrade command", "", Unchanged},
    {"UpgradeAboveRaceLevel", "X 0 DRIVE 0 3", " - Invalid target level to upgrade", "", Unchanged},
    {"UpgradeAlreadyThere", "X 0 DRIVE 0 1", " - Nothing to upgrade", "", Unchanged},
    {"UpgradeUnknownBlock", "X 0 FOO", " - Block for modernization is not identified", "X 0 FOO", Unchanged},
    {"UpgradeInFlight", "X 3 DRIVE", " - Train has left, ship, see, has flown off", "", Unchanged},
    {"UpgradeArgumentCount", "X 0", " - Invalid number of arguments", "", Unchanged},
    {"UpgradeSplitToLevel", "X 0 DRIVE 4 1.5", " - OK", "X 0 DRIVE 4 1.5",
     [](Game& g) {
         // Only the 4 ships split off are upgraded. They cost (1 - 1/1.5) * 10 * 10 * 4 = 133.33,
         // and the 6 others stay at level 1.
         EXPECT_EQ(G(g, 0).drive, 1);
         EXPECT_EQ(G(g, 5).drive, 1.5);
         EXPECT_NEAR(P(g, 0).L, 1000 - (1 - 1 / 1.5) * 10 * 10 * 4, 1e-9);
     }},
    {"UpgradePartlyPaid", "X 0 DRIVE", " - OK", "",
     [](Game& g) {
         // The full step would cost 500 but only 100 is there. The level reached is the one that
         // 100 pays for: 1000 * (1 - 1/x) = 100 gives x = 1.111.
         EXPECT_NEAR(G(g, 0).drive, 1 / (1 - 100.0 / 1000), 1e-12);
         EXPECT_EQ(P(g, 0).L, 0);
     },
     [](Game& g) { P(g, 0).L = 100; }},
    {"UpgradeNoWorkmen", "X 0 DRIVE", " - There are no workmen for such tasks", "", nullptr,
     [](Game& g) { P(g, 0).L = 0; }},
    {"UpgradeFleetMemberLeavesFleet", "X 4 SHIELDS", " - OK", "",
     [](Game& g) { EXPECT_TRUE(G(g, 4).fleetName.empty()); }},
    {"UpgradeAllFleetMemberStaysInFleet", "X 4 ALL", " - OK", "X 4 ALL",
     [](Game& g) {
         // Upgrading a single block takes a group out of its fleet, as the row before shows. ALL
         // does not, so the fleet must still be found afterwards.
         EXPECT_EQ(G(g, 4).fleetName, "Red");
         EXPECT_EQ(G(g, 4).state, VORLAX_KERNEL::Upgrade);
         EXPECT_GE(Z(g).FindFleet("Red"), 0);
     }},

    {"DismountAllShips", "K 2", " - OK", "K 2",
     [](Game& g) {
         // The group stays in the list with 0 ships, so the numbers of later groups do not shift.
         // Four drones of weight 1 raise the materials from 40 to 44.
         EXPECT_EQ(G(g, 2).ships, 0);
         EXPECT_EQ(P(g, 0).materials, 44);
     }},
    {"DismountAllShipsByCount", "K 2 4", " - OK", "K 2 0",
     [](Game& g) {
         // Naming the full count is the same as naming none, and the echo shows it turned into 0.
         EXPECT_EQ(G(g, 2).ships, 0);
         EXPECT_EQ(P(g, 0).materials, 44);
     }},
    {"DismountSome", "K 2 1", " - OK", "K 2 1",
     [](Game& g) {
         EXPECT_EQ(G(g, 2).ships, 3);
         EXPECT_EQ(P(g, 0).materials, 41);
     }},
    {"DismountInFlightGivesNothing", "K 3", " - OK", "",
     [](Game& g) {
         // The ships are gone, but in flight there is no planet to receive their materials, so
         // Home stays at 40.
         EXPECT_EQ(G(g, 3).ships, 0);
         EXPECT_EQ(P(g, 0).materials, 40);
     }},
    {"DismountUnknownGroup", "K 9", " - You have no such groups", "", Unchanged},
    {"DismountTooMany", "K 2 5", " - Invalid ships number", "", Unchanged},
    {"DismountHero", "K 0", " - You can't dismount your hero", "", nullptr, [](Game& g) { G(g, 0).isHero = 1; }},
    {"DismountArtefact", "K 0", " - You can't dismount an artefact", "", nullptr,
     [](Game& g) {
         // An artefact is also marked as a hero; the kind decides which of the two refusals is
         // given.
         G(g, 0).isHero = 1;
         G(g, 0).heroKind = 2;
     }},
    {"DismountKillProduceCap", "K 1 2", " - OK", "",
     [](Game& g) {
         // 2 freighters of 17: half materials, half industry (t = 2); industry above population becomes capital.
         EXPECT_EQ(P(g, 0).materials, 57);
         // Two Freighters weigh 34, so each half is 17. Industry already equals the population of
         // 1000 and cannot grow, so its 17 goes to capital: 50 + 17 = 67.
         EXPECT_EQ(P(g, 0).industry, 1000);
         EXPECT_EQ(P(g, 0).capital, 67);
     },
     [](Game& g) { g.Options = "C"; }},
};
// The row's name becomes the end of the test's name. GoogleTest wants it unique within its table
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(GroupOrders, OrderLine, ::testing::ValuesIn(kGroupOrders),
                         [](const auto& info) { return std::string(info.param.name); });

// Rows that end after the verdict leave the later fields empty, so only the text is compared. In
// the row with the national letter the escape \xe9 ends before the m, which is no hex digit; the
// byte itself is replaced by an underscore in the name.
const OrderCase kPlanetOrders[] = {
    {"RenamePlanet", "N Home Terra", " - OK", "", [](Game& g) { EXPECT_EQ(P(g, 0).name, "Terra"); }},
    {"RenameAlien", "N Alien Terra", " - Planet Alien isn't yours"},
    {"RenameUnknown", "N Nowhere Terra", " - Planet Nowhere unknown"},
    {"RenameToExisting", "N Home Colony", " - Planet with such name (Colony) already exists"},
    {"RenameToDesignation", "N Home #2", " - Planet with such name (#2) already exists"},
    {"RenameToShip", "N Home SHIP", " - Invalid planets name \"ship\""},
    {"RenameToDash", "N Home -", " - Invalid planets name \"-\""},
    {"RenameArgs", "N Home", " - Invalid number of parameters."},
    {"RenameNationalLetters", "N Home Zi\xe9mia", " - OK", "N Home Zi_mia",
     [](Game& g) { EXPECT_EQ(P(g, 0).name, "Zi_mia"); }},

    {"DesignDrone", "D Scout 1.234 0 0 0 0", " - OK", "D Scout 1.23 0 0 0 0",
     [](Game& g) {
         // The fixture has three designs, so the new one gets index 3. The weight is rounded to
         // two decimals both in the stored type and in the echoed words.
         ASSERT_EQ(Z(g).shipTypes.size(), 4u);
         EXPECT_EQ(Z(g).shipTypes[3].drive, 1.23);
     }},
    {"DesignWeightless", "D Scout 0 0 0 0 0", " - Invalid ship type parameters (weight < 1)"},
    {"DesignGunsWithoutWeapons", "D Scout 1 2 0 0 0", " - Incompatible weapons and armament"},
    {"DesignWeaponsWithoutGuns", "D Scout 1 0 3 0 0", " - Incompatible weapons and armament"},
    {"DesignSmallDrive", "D Scout 0.5 0 0 0 0", " - Invalid drive weight"},
    {"DesignSmallCargo", "D Scout 1 0 0 0 0.5", " - Invalid cargo weight"},
    {"DesignExisting", "D Cruiser 1 0 0 0 0", " - This (Cruiser) ship type already designed"},
    {"DesignReservedName", "D Capital 1 0 0 0 0", " - Illegal ship type name"},
    {"DesignArgs", "D Scout 1 0 0", " - Invalid number of parameters"},
    {"DesignWithoutDrones", "D Scout 1 0 0 0 0", " - Restricted by \"Without drones\" option", "", nullptr,
     [](Game& g) { g.Options = "2"; }},
    {"DesignTwoBlocksWithoutDrones", "D Scout 1 0 0 1 0", " - OK", "", nullptr, [](Game& g) { g.Options = "2"; }},
    {"DesignTurboTwin", "D Scout 1 0 0 0 0", " - OK", "",
     [](Game& g) {
         // With the u option a second type with a plus before its name is designed along with the
         // first: 3 + 2 = 5.
         EXPECT_GE(Z(g).FindShipType("+Scout"), 0);
         EXPECT_EQ(Z(g).shipTypes.size(), 5u);
     },
     [](Game& g) { g.Options = "u"; }},
    {"DesignBombRefused", "D _bomb 1 0 0 0 0", " - you can't create this ship type", "", nullptr,
     [](Game& g) { g.Options = "b"; }},
    {"DesignReusesDeletedSlot", "D Drone 2 0 0 0 0", " - OK", "",
     [](Game& g) {
         // The new design takes over the deleted slot of the same name instead of adding a fourth,
         // so the table does not grow.
         EXPECT_EQ(Z(g).shipTypes.size(), 3u);
         EXPECT_TRUE(Z(g).shipTypes[2].IsActive());
         EXPECT_EQ(Z(g).shipTypes[2].drive, 2);
     },
     [](Game& g) {
         // The drones have to be gone first, because a type that still has ships counts as used.
         G(g, 2).ships = 0;
         Z(g).shipTypes[2].MarkDeleted();
     }},
    {"DeleteUsedType", "D Drone", " - Type Drone can't be deleted"},
    {"DeleteUnknownType", "D Nothing", " - You have no this (Nothing) ship type"},
    {"DeleteUnusedType", "D Drone", " - OK", "", [](Game& g) { EXPECT_TRUE(Z(g).shipTypes[2].IsDeleted()); },
     [](Game& g) { G(g, 2).ships = 0; }},
    {"DeleteProducedType", "D Drone", " - Type Drone cannot be deleted", "", nullptr,
     [](Game& g) {
         // No ship of the type is left, so the refusal can only come from Colony, which is still
         // building it.
         G(g, 2).ships = 0;
         P(g, 1).productionKind = ProduceShips;
         P(g, 1).productionSubject = "Drone";
     }},
    {"DeleteTypeThatFought", "D Drone", " - Type Drone cannot be deleted", "", nullptr,
     [](Game& g) {
         // The ships are gone here too. What blocks the deletion is the battle record: the race is
         // entered as having fought at planet 4, and that planet lists type 2 for race 0.
         G(g, 2).ships = 0;
         Z(g).battlesRound1.insert(4);
         P(g, 4).battleShipTypes[0].insert(2);
     }},

    {"ScienceDesign", "H Fast 1 0 0.5 0", " - OK", "H Fast 1 0 0.5 0",
     [](Game& g) { EXPECT_EQ(Z(g).FindScience("Fast"), 0); }},
    {"ScienceNamedLikeTechnology", "H drive 1 1 1 1", " - Illegal science name", "H Drive 1 1 1 1"},
    {"ScienceAllZero", "H Fast 0 0 0 0", " - Invalid science parameters"},
    {"ScienceDeleteUnknown", "H Fast", " - You have no this (Fast) science"},
    {"ScienceDeleteResearched", "H Fast", " - Science Fast cannot be deleted", "", nullptr,
     [](Game& g) {
         // A science under research is protected like a ship type in production, even though
         // another planet than Home is researching it.
         Z(g).sciences.emplace_back("Fast", 1, 0, 0, 0);
         P(g, 1).productionKind = ProduceResearch;
         P(g, 1).productionSubject = "Fast";
     }},
    {"ScienceDeleteWithTwins", "H Fast", " - OK", "", [](Game& g) { EXPECT_TRUE(Z(g).sciences.empty()); },
     [](Game& g) {
         // Both options are on, so a science has an underscore twin and a plus twin. Deleting the
         // plain name must remove all three entries, or the twins would be left without their
         // original.
         g.Options = "_u";
         Z(g).sciences.emplace_back("Fast", 1, 0, 0, 0);
         Z(g).sciences.emplace_back("_Fast", 1, 0, 0, 0);
         Z(g).sciences.emplace_back("+Fast", 1, 0, 0, 0);
     }},
    {"ScienceTwins", "H Fast 1 0 0 0", " - OK", "", [](Game& g) { EXPECT_EQ(Z(g).sciences.size(), 3u); },
     [](Game& g) { g.Options = "_u"; }},

    {"ProduceCapital", "P Home MAT", " - OK", "",
     [](Game& g) {
         // The short keyword is stored under its long name, which is what the production subject
         // holds.
         EXPECT_EQ(P(g, 0).productionKind, ProduceMaterials);
         EXPECT_EQ(P(g, 0).productionSubject, "Materials");
     }},
    {"ProduceTechnology", "P Home drive", " - OK", "P Home Drive",
     [](Game& g) {
         // The subject has to be spelled as the normaliser spells it, with one capital letter.
         EXPECT_EQ(P(g, 0).productionKind, ProduceResearch);
         EXPECT_EQ(P(g, 0).productionSubject, "Drive");
     }},
    {"ProduceShipForm", "P Home SHIP Cruiser", " - OK", "P Home ship Cruiser",
     [](Game& g) {
         // The word ship makes clear that a ship type follows. A bare type name, as in the next
         // row, leads to the same production.
         EXPECT_EQ(P(g, 0).productionKind, ProduceShips);
         EXPECT_EQ(P(g, 0).productionSubject, "Cruiser");
     }},
    {"ProduceTypeByName", "P Home Cruiser", " - OK", "",
     [](Game& g) { EXPECT_EQ(P(g, 0).productionKind, ProduceShips); }},
    {"ProduceUnknown", "P Home Nope", " - You have no this (Nope) science or ship type"},
    {"ProduceShipWithoutType", "P Home ship", " - Invalid number of parameters"},
    {"ProduceKeywordExtraWord", "P Home CAP x", " - Invalid number of parameters"},
    {"ProduceAlien", "P Alien CAP", " - Planet Alien isn't yours"},
    {"ProduceDeletedType", "P Home SHIP Drone", " - You have no this (Drone) ship type", "", nullptr,
     [](Game& g) { Z(g).shipTypes[2].MarkDeleted(); }},
    {"ProduceTooHeavyForCargo", "P Home Cruiser", " - You can't produce type (Cruiser) ships", "", nullptr,
     [](Game& g) { g.Options = "m"; }},
    {"ProduceChangeReturnsProgress", "P Home CAP", " - OK", "",
     [](Game& g) {
         // The 5 already put into the unfinished ship go back to the materials, 40 + 5 = 45, and
         // the progress starts again from zero.
         EXPECT_EQ(P(g, 0).materials, 45);
         EXPECT_EQ(P(g, 0).shipProgress, 0);
     },
     [](Game& g) {
         P(g, 0).productionKind = ProduceShips;
         P(g, 0).productionSubject = "Cruiser";
         P(g, 0).shipProgress = 5;
     }},
    {"ProduceSameTypeKeepsProgress", "P Home Cruiser", " - OK", "", [](Game& g) { EXPECT_EQ(P(g, 0).shipProgress, 5); },
     [](Game& g) {
         // Ordering what is already being built is no change, so the progress must not be returned
         // or lost.
         P(g, 0).productionKind = ProduceShips;
         P(g, 0).productionSubject = "Cruiser";
         P(g, 0).shipProgress = 5;
     }},
    {"ProduceSpeedCondition", "P Home Cruiser", " - Too slow for this war", "",
     [](Game& g) { EXPECT_EQ(P(g, 0).productionKind, ProduceCapital); },
     [](Game& g) {
         // The scenario's comment is the verdict itself, including its leading blank and dash. The
         // check also makes sure that the refused order left the old production in place.
         ScenarioCondition c;
         c.Kind = LowerBoundSpeedToProduce;
         c.Value = 100;
         c.Comment = " - Too slow for this war";
         g.Conditions.push_back(c);
     }},

    {"RenameType", "T Drone Probe", " - OK", "", [](Game& g) { EXPECT_EQ(Z(g).shipTypes[2].name, "Probe"); }},
    {"RenameTypeSameName", "T Drone Drone", " - Nothing to do"},
    {"RenameTypeUnknown", "T Nope X", " - You have no shiptype with name (Nope)"},
    {"RenameTypeReserved", "T Drone Materials", " - Illegal new ship type name"},
    {"RenameTypeOntoOtherDesign", "T Drone Cruiser", " - Ship types aren't equal"},
    {"RenameTypeMerges", "T Drone Probe", " - OK", "",
     [](Game& g) {
         // Probe exists with the same design, so the two types become one: slot 2 is marked
         // deleted, and whatever referred to it, the group and Home's production, now refers to
         // Probe at index 3.
         EXPECT_TRUE(Z(g).shipTypes[2].IsDeleted());
         EXPECT_EQ(G(g, 2).shipType, 3);
         EXPECT_EQ(Z(g).FindShipType("Drone"), 2);  // the deleted slot keeps its name
         EXPECT_EQ(P(g, 0).productionSubject, "Probe");
     },
     [](Game& g) {
         // The numbers have to equal those of Drone, since a rename onto a different design is
         // refused.
         kerneltest::AddShipType(Z(g), "Probe", 1, 0, 0, 0, 0);
         P(g, 0).productionKind = ProduceShips;
         P(g, 0).productionSubject = "Drone";
     }},
    {"RenameTypeThatFoughtKeepsOldName", "T Drone Probe", " - OK", "",
     [](Game& g) {
         // A battle record refers to slot 2, so the type is renamed in place and the old name
         // lives on in a retired copy added at index 3.
         ASSERT_EQ(Z(g).shipTypes.size(), 4u);
         EXPECT_EQ(Z(g).shipTypes[3].name, "Drone");
         EXPECT_TRUE(Z(g).shipTypes[3].IsRetired());
         EXPECT_EQ(Z(g).shipTypes[2].name, "Probe");
     },
     [](Game& g) { P(g, 2).battleShipTypes[0].insert(2); }},
};
INSTANTIATE_TEST_SUITE_P(PlanetOrders, OrderLine, ::testing::ValuesIn(kPlanetOrders),
                         [](const auto& info) { return std::string(info.param.name); });

// Callers pass -1 as the planet for a rule that is not tied to one. The text is the refusal a
// player gets or, for the special votes, the name of the role. Name and ranges keep their defaults
// unless a row sets them.
ScenarioCondition Condition(uint8_t kind, int planet, double value, const char* text) {
    ScenarioCondition c;
    c.Kind = kind;
    c.Planet = planet;
    c.Value = value;
    c.Comment = text;
    return c;
}

// An empty verdict is an expected result here, not a skipped check: a whole word such as send, or
// a comment mark joined to its text, returns nothing and changes nothing.
const OrderCase kMovementOrders[] = {
    {"MergeGroups", "J", " - OK"},
    {"JoinArgs", "J 0", " - Invalid number of parameters"},
    {"JoinNewFleet", "J 0 Blue", " - OK", "",
     [](Game& g) {
         // Joining a fleet that does not exist yet creates it.
         EXPECT_EQ(G(g, 0).fleetName, "Blue");
         EXPECT_GE(Z(g).FindFleet("Blue"), 0);
     }},
    {"JoinExistingFleet", "J 0 Red", " - OK", "",
     [](Game& g) { EXPECT_EQ(Z(g).fleets[Z(g).FindFleet("Red")].members.size(), 2u); }},
    {"JoinFleetElsewhere", "J 3 Red", " - This group cannot be joined to fleet"},
    {"JoinFleetNameWithDigit", "J 0 1abc", " - Illegal fleets name (1abc)"},
    {"JoinPart", "J 0 Blue 4", " - OK", "",
     [](Game& g) {
         // The 4 ships are split off first and only the new group joins. The 6 that remain keep
         // their number and stay outside the fleet.
         EXPECT_EQ(G(g, 0).ships, 6);
         EXPECT_TRUE(G(g, 0).fleetName.empty());
         EXPECT_EQ(G(g, 5).fleetName, "Blue");
     }},
    {"JoinFleetToNewFleet", "J Red Blue", " - OK", "",
     [](Game& g) {
         // Every member moves over, and Red, now empty, is removed.
         EXPECT_EQ(G(g, 4).fleetName, "Blue");
         EXPECT_LT(Z(g).FindFleet("Red"), 0);
     }},
    {"JoinUnknownFleet", "J Nope Blue", " - Source (Nope) fleet's not found"},
    {"JoinFleetToNumber", "J Red 5", " - Illegal fleets name (5)"},

    {"SendGroup", "S 0 Colony", " - OK", "",
     [](Game& g) {
         // Home at 10, 10 and Colony at 20, 20 are sqrt(100 + 100) = 14.14 apart. The group is
         // only launched, which is a state of its own beside being in space.
         EXPECT_EQ(G(g, 0).destination, 1);
         EXPECT_EQ(G(g, 0).state, Launched);
         EXPECT_NEAR(G(g, 0).distanceLeft, std::sqrt(200.0), 1e-9);
     }},
    {"SendLowerCaseLetter", "s 0 Colony", " - OK"},
    {"SendUnknownPlanet", "S 0 Nowhere", " - Destination planet's not found"},
    {"SendUnknownGroup", "S 9 Colony", " - Invalid group"},
    {"SendInHyperspace", "S 3 Colony", " - Group's in hyperspace"},
    {"SendPart", "S 0 Colony 4", " - OK", "",
     [](Game& g) {
         // The new group flies, and the ships left under the old number remain in orbit.
         EXPECT_EQ(G(g, 0).state, In_Orbit);
         EXPECT_EQ(G(g, 5).ships, 4);
         EXPECT_EQ(G(g, 5).state, Launched);
     }},
    {"SendFleetMemberLeavesFleet", "S 4 Colony", " - OK", "", [](Game& g) { EXPECT_TRUE(G(g, 4).fleetName.empty()); }},
    {"SendFleet", "S Red Colony", " - OK", "",
     [](Game& g) {
         // A fleet's destination is kept twice, on the fleet and through its members, and the
         // order has to move both.
         EXPECT_EQ(G(g, 4).state, Launched);
         EXPECT_EQ(Z(g).fleets[0].destination, 1);
     }},
    {"SendUnknownFleet", "S Blue Colony", " - Fleet Blue is not found"},
    {"SendOutOfRange", "S 0 Far", " - Destination planet's out of range", "", nullptr, [](Game& g) { Z(g).drive = 1; }},
    {"SendHeroAnywhere", "S 0 Far", " - OK", "", nullptr,
     [](Game& g) {
         // At drive 1 an ordinary group cannot reach Far, as the row before shows. The hero mark
         // lifts that limit.
         Z(g).drive = 1;
         G(g, 0).isHero = 1;
     }},
    {"SendToOwnPlaceCancelsFlight", "S 0 Home", " - OK", "", [](Game& g) { EXPECT_EQ(G(g, 0).state, In_Orbit); },
     [](Game& g) {
         // The group is launched but has not left yet, so sending it to where it stands puts it
         // back in orbit.
         G(g, 0).destination = 1;
         G(g, 0).state = Launched;
     }},
    {"SendClosedPlanetBeforeGroupCheck", "S 9 Colony", " - Colony is closed", "", nullptr,
     [](Game& g) { g.Conditions.push_back(Condition(DisallowToSend, 1, 0, " - Colony is closed")); }},
    {"SendBeyondFlightLimit", "S 0 Far", " - Too far", "", nullptr,
     [](Game& g) { g.Conditions.push_back(Condition(FlightLimit, -1, 30, " - Too far")); }},
    {"SendTooFast", "S 2 Colony", " - Too fast", "", nullptr,
     [](Game& g) { g.Conditions.push_back(Condition(UpperBoundSpeedToSend, -1, 10, " - Too fast")); }},

    {"RouteSet", "R Home col Colony", " - OK", "R Home COL Colony", [](Game& g) { EXPECT_EQ(P(g, 0).GetRoute(2), 1); }},
    {"RouteCancel", "R Home COL", " - OK", "", [](Game& g) { EXPECT_EQ(P(g, 0).GetRoute(2), -1); },
     [](Game& g) { P(g, 0).SetRoute(2, 1); }},
    {"RouteBadCargo", "R Home XYZ Colony", " - Illegal cargo type (XYZ)"},
    {"RouteAlienSource", "R Alien COL Home", " - Planet Alien isn't yours"},
    {"RouteUnknownSource", "R Nope COL Home", " - Source planet's not found"},
    {"RouteClosedDestination", "R Home EMP Colony", " - No routes", "",
     [](Game& g) { EXPECT_EQ(P(g, 0).GetRoute(3), -1); },
     [](Game& g) { g.Conditions.push_back(Condition(DisallowToSetRoute, 1, 0, " - No routes")); }},

    {"LoadColonists", "L 1 COL", " - OK", "",
     [](Game& g) {
         // The 30 colonists are spread over 6 ships, 5 each, on top of the 2 already aboard, and
         // the stock is emptied.
         EXPECT_EQ(G(g, 1).cargoLoad, 7);
         EXPECT_EQ(P(g, 0).colonists, 0);
     }},
    {"LoadOtherCargoRefused", "L 1 mat", " - Not compatible cargo type (MAT)", "L 1 MAT"},
    {"LoadWithoutRoom", "L 0 CAP", " - No room"},
    {"LoadPartAndAmount", "L 1 COL 2 4", " - OK", "L 1 COL 2 4",
     [](Game& g) {
         // The amount is a total for the ships named: 4 over 2 ships adds 2 to the 2 aboard, and
         // the stock falls from 30 to 26.
         EXPECT_EQ(G(g, 5).ships, 2);
         EXPECT_EQ(G(g, 5).cargoLoad, 4);
         EXPECT_EQ(P(g, 0).colonists, 26);
     }},
    {"LoadAmountCutToStock", "L 1 COL 0 100", " - OK", "L 1 COL 0 30"},
    {"LoadTooManyShips", "L 1 COL 7", " - Invalid number of ships for new group"},
    {"LoadBadCargo", "L 1 XYZ", " - Illegal cargo type (XYZ)"},
    {"LoadFromAlien", "L 1 COL", " - Can't load cargo from alien planet", "", nullptr,
     [](Game& g) { G(g, 1).origin = G(g, 1).destination = 2; }},
    {"LoadFromFreePlanet", "L 1 MAT", " - OK", "",
     [](Game& g) {
         // A free planet's stock can be taken without owning it. Its 7 units make 7/6 for each of
         // the 6 ships.
         EXPECT_EQ(P(g, 3).materials, 0);
         EXPECT_NEAR(G(g, 1).cargoLoad, 7.0 / 6, 1e-12);
     },
     [](Game& g) {
         // The colonists have to be off first, because a hold with one kind of cargo refuses
         // another.
         G(g, 1).origin = G(g, 1).destination = 3;
         G(g, 1).cargoLoad = 0;
         G(g, 1).cargoType = 3;
     }},
    {"LoadNothingThere", "L 1 CAP", " - Nothing to load", "", nullptr,
     [](Game& g) {
         // The empty hold rules out a refusal over the cargo type, so the missing capital is what
         // is being tested.
         G(g, 1).cargoLoad = 0;
         P(g, 0).capital = 0;
     }},

    {"GiftWholeGroup", "G 0 Beta", " - OK", "",
     [](Game& g) {
         // The giver's group stays as an empty entry, while the receiver gets a new one. The type
         // index is only valid within one race, so the design is added to Beta's table and the
         // group refers to that entry.
         EXPECT_EQ(G(g, 0).ships, 0);
         const Race& beta = g.Races[1];
         ASSERT_EQ(beta.groups.size(), 1u);
         EXPECT_EQ(beta.groups[0].ships, 10);
         EXPECT_EQ(beta.groups[0].owner, 1);
         EXPECT_EQ(beta.shipTypes[beta.groups[0].shipType].name, "Cruiser");
     }},
    {"GiftPart", "G 0 Beta 4", " - OK", "",
     [](Game& g) {
         // Only the 4 ships named change hands; the giver's group keeps the other 6.
         EXPECT_EQ(G(g, 0).ships, 6);
         EXPECT_EQ(g.Races[1].groups[0].ships, 4);
     }},
    {"GiftInFlightIsTransferred", "G 0 Beta", " - OK", "",
     [](Game& g) { EXPECT_EQ(g.Races[1].groups[0].state, Transferred); }, [](Game& g) { G(g, 0).SendTo(1); }},
    {"GiftUnknownRace", "G 0 Nobody", " - Invalid race name (Nobody)"},
    {"GiftDisabled", "G 0 Beta", " - Gift command is not available", "", nullptr, [](Game& g) { g.Options = "g"; }},
    {"GiftToHated", "G 0 Beta", " - Gift command is not available", "", nullptr,
     [](Game& g) { Z(g).hatred.insert(1); }},
    {"GiftOutsideTeam", "G 0 Beta", " - Gift command is not available", "", nullptr,
     [](Game& g) {
         // With the t option gifts stay within the team. Its members are races 0 and 2, so Beta,
         // race 1, is refused while Gamma in the next row is accepted.
         g.Options = "t";
         g.Teams.emplace_back("Reds");
         g.Teams[0].members = {0, 2};
         Z(g).team = 0;
     }},
    {"GiftInsideTeam", "G 0 Gamma", " - OK", "", nullptr,
     [](Game& g) {
         g.Options = "t";
         g.Teams.emplace_back("Reds");
         g.Teams[0].members = {0, 2};
         Z(g).team = 0;
     }},
    {"GiftToLostRace", "G 0 Beta", " - Race Beta is lost in time", "", nullptr,
     [](Game& g) { g.Races[1].isOut = true; }},
    {"GiftDifferentDesign", "G 0 Beta", " - Destination race already have such ship type", "", nullptr,
     [](Game& g) { kerneltest::AddShipType(g.Races[1], "Cruiser", 1, 0, 0, 0, 0); }},
    {"GiftHero", "G 0 Beta", " - Would you like to betray your hero? It's terrible.", "", nullptr,
     [](Game& g) { G(g, 0).isHero = 1; }},
    {"GiftBadGroup", "G 9 Beta", " - Groups number is invalid"},

    {"WarOnOne", "W Beta", " - OK", "", [](Game& g) { EXPECT_EQ(Z(g).relations[1], 0); },
     [](Game& g) { Z(g).relations.assign(4, 1); }},
    {"WarOnAll", "W Zorgons", " - OK", "",
     [](Game& g) {
         // Naming one's own race means all the others. 0 is war and 1 is peace, and the entry for
         // the race itself stays at 1.
         EXPECT_EQ(Z(g).relations, (std::vector<int32_t>{1, 0, 0, 0}));
     },
     [](Game& g) { Z(g).relations.assign(4, 1); }},
    {"WarUnknown", "W Nobody", " - Race Nobody unknown"},
    {"PeaceWithOne", "A Beta", " - OK", "", [](Game& g) { EXPECT_EQ(Z(g).relations[1], 1); }},
    {"PeaceWithAllButHated", "A Zorgons", " - OK", "",
     [](Game& g) {
         // Race 2 is hated and is passed over without a refusal, so it stays at war. Named alone,
         // as in the next row, it is refused.
         EXPECT_EQ(Z(g).relations, (std::vector<int32_t>{1, 1, 0, 1}));
     },
     [](Game& g) { Z(g).hatred.insert(2); }},
    {"PeaceWithHated", "A Gamma", " - A command disabled", "", nullptr, [](Game& g) { Z(g).hatred.insert(2); }},
    {"PeaceDisabled", "A Beta", " - A command disabled", "", nullptr, [](Game& g) { g.Options = "A"; }},
    {"VoteForOther", "V Beta", " - OK", "", [](Game& g) { EXPECT_EQ(Z(g).voteFor, 1); }},
    {"VoteInTeamGame", "V Beta", " - V command disabled by team-mode", "", nullptr, [](Game& g) { g.Options = "t"; }},
    {"VoteSelfInTeamGame", "V Zorgons", " - OK", "", nullptr, [](Game& g) { g.Options = "t"; }},
    {"VoteDisabled", "V Beta", " - V command disabled", "", nullptr, [](Game& g) { g.Options = "V"; }},
    {"VoteForHated", "V Beta", " - V command disabled", "", nullptr, [](Game& g) { Z(g).hatred.insert(1); }},
    {"VoteRoleAnyCase", "V pirate", " - OK (you're Pirate now.)", "",
     [](Game& g) { EXPECT_EQ(Z(g).roleMode, "Pirate"); },
     [](Game& g) {
         // The name is matched without regard to case, and the comment supplies the spelling used
         // for the role and the verdict.
         ScenarioCondition c = Condition(SpecialVote, -1, 0, "Pirate");
         c.Name = "PIRATE";
         g.Conditions.push_back(c);
     }},
    {"VoteRoleNeedsPlanets", "V Lord", " - You must have some planets to change you state to Lord", "", nullptr,
     [](Game& g) {
         // This kind of vote looks at the list of owned planets, so emptying the list is enough to
         // be refused.
         ScenarioCondition c = Condition(SpecialVoteIfPlanetExists, -1, 0, "Lord");
         c.Name = "Lord";
         g.Conditions.push_back(c);
         Z(g).ownedPlanets.clear();
     }},
    {"VoteRoleOutsideItsTurns", "V Lord", " - Race Lord unknown", "", nullptr,
     [](Game& g) {
         // The game is at turn 7, outside turns 1 to 3. The role is then not offered at all, and
         // the word is looked up as a race name.
         ScenarioCondition c = Condition(SpecialVote, -1, 0, "Lord");
         c.Name = "Lord";
         c.Ranges = {{1, 3}};
         g.Conditions.push_back(c);
     }},

    {"Comment", "# any words", " - OK "},
    {"CommentJoined", "#note", ""},
    {"WholeWordCommand", "send 0 Colony", "", "SEND 0 Colony", [](Game& g) { EXPECT_EQ(G(g, 0).state, In_Orbit); }},
    {"UnknownLetter", "Y 1", " - Unrecognized command"},
    {"Quit", "Q now", " - OK :-(", "", [](Game& g) { EXPECT_EQ(Z(g).sleepTime, 7); }},
};
INSTANTIATE_TEST_SUITE_P(MovementAndOtherOrders, OrderLine, ::testing::ValuesIn(kMovementOrders),
                         [](const auto& info) { return std::string(info.param.name); });

// Two orders share one game here, which the table rows cannot do. The first would need 500 and
// uses up the 100 that is there, so the second must find nothing left.
TEST(OrderSequence, PartlyPaidUpgradeUsesUpThePlanet) {
    Game game;
    BuildOrderGame(game);
    game.Planets[0].L = 100;
    for (const char* line : {"X 0 DRIVE", "X 4 SHIELDS"}) {
        OrderWords w = VORLAX_KERNEL::SplitWords(line);
        VORLAX_TURN::NormalizeOrderWords(game.Races[0], w);
        bool report = false;
        // Neither order needs the host, so none is given.
        const std::string r = VORLAX_TURN::ExecuteOrder(game, nullptr, game.Races[0], w, "", "", report);
        if (std::string(line) == "X 0 DRIVE") {
            EXPECT_EQ(r, " - OK");
        } else {
            EXPECT_EQ(r, " - There are no workmen for such tasks");
        }
    }
}

TEST(OrderSequence, HeavyGiftIsLogged) {
    Game game;
    BuildOrderGame(game);
    RecordingHost host;
    OrderWords w = VORLAX_KERNEL::SplitWords("G 0 Beta");
    EXPECT_EQ(VORLAX_TURN::GiftOrder(game.Races[0], w, &host), " - OK");
    ASSERT_EQ(host.zombies.size(), 1u);
    // rfind with position 0 tests for a prefix, so the text after the last word is left unchecked.
    // The weight is that of one Cruiser, not of the ten given.
    EXPECT_EQ(host.zombies[0].rfind(
                  "Andromeda (turn 7), \"Zorgons\" gave grop \"Cruiser\" with weight 22.50 to \"Beta\" at ", 0),
              0u)
        << host.zombies[0];
}

TEST(OrderWords, KeywordsAfterTheFirstWordAreSpelledOneWay) {
    Game game;
    BuildOrderGame(game);
    Race& race = game.Races[0];
    // With the first five groups emptied, the next call adds the only one with ships, followed by
    // another empty one. MAX therefore has to mean the last but one, index 5.
    for (Group& g : race.groups) g.ships = 0;
    kerneltest::AddGroupAt(race, 0, 1, 0);
    kerneltest::AddGroupAt(race, 0, 0, 0);
    const std::string last = std::to_string(race.groups.size() - 2);
    // The first word is put in capitals, while later ones are changed only when the whole word
    // matches, so cols and maxi stay as typed. Block names become Drive or Weapons here; the
    // capitals echoed by the upgrade rows come from the handler afterwards.
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> expected;
    } cases[] = {
        {{"s", "col", "Cap", "mAT", "emp", "all"}, {"S", "COL", "CAP", "MAT", "EMP", "ALL"}},
        {{"o", "code", "Pack", "addr", "news"}, {"O", "CODE", "PACK", "ADDR", "NEWS"}},
        {{"x", "SHIP", "weapons", "DRIVE", "shields", "cargo"}, {"X", "ship", "Weapons", "Drive", "Shields", "Cargo"}},
        {{"j", "max", "Max"}, {"J", last, last}},
        {{"col", "cols", "co", "maxi", "weaponsx", "Fleet"}, {"COL", "cols", "co", "maxi", "weaponsx", "Fleet"}},
    };
    for (Case& c : cases) {
        VORLAX_TURN::NormalizeOrderWords(race, c.words);
        EXPECT_EQ(c.words, c.expected);
    }
}

TEST(OrderArguments, NumbersAndNames) {
    using namespace VORLAX_TURN;
    // The sign is dropped and the leading digits count, so 12abc gives 12. Text that yields zero
    // is accepted only if it is empty or really a zero; otherwise, as with 0x10, the answer is -1.
    // Values too large are held at the highest int.
    const std::pair<const char*, int> unsignedCases[] = {{"0", 0},
                                                         {"-0", 0},
                                                         {"", 0},
                                                         {"abc", -1},
                                                         {"0x10", -1},
                                                         {"-5", 5},
                                                         {"12abc", 12},
                                                         {"99999999999", 2147483647},
                                                         {"-2147483648", 2147483647}};
    for (const auto& [text, value] : unsignedCases) EXPECT_EQ(ParseUnsigned(text), value) << text;
    EXPECT_EQ(ParseSigned("-5"), -5);
    EXPECT_EQ(ParseSigned("x"), -1);
    // Reals lose their sign too and are rounded to two decimals. They are limited to 100000, which
    // also catches infinity, while a value that is no number becomes 0.
    EXPECT_DOUBLE_EQ(ParseReal("-3.456"), 3.46);
    EXPECT_DOUBLE_EQ(ParseReal("250000"), 100000);
    EXPECT_DOUBLE_EQ(ParseReal("nan"), 0);
    EXPECT_DOUBLE_EQ(ParseReal("inf"), 100000);
    // Reserved words are refused in any case but only as whole words. An empty name passes, so
    // this test does not tell whether a name was given.
    EXPECT_FALSE(IsAllowedName("MAX"));
    EXPECT_FALSE(IsAllowedName("Ship"));
    EXPECT_FALSE(IsAllowedName("-"));
    EXPECT_TRUE(IsAllowedName("ships"));
    EXPECT_TRUE(IsAllowedName(""));
    // Six significant digits are kept, so a large number does not survive being written and read
    // again unchanged.
    EXPECT_EQ(RealToString(1234567), "1.23457e+06");
}

}  // namespace

namespace {

// Lines made of the order letters and of words the handlers look at, in random
// order and number: no line may crash the parser or leave a group with fewer
// than 0 ships, cargo below 0, or a reference to a ship type or planet that does not exist.
TEST(OrderFuzz, RandomLinesNeverBreakTheGame) {
    const char* const letters[] = {"A", "B", "D", "G", "H", "J", "K", "L", "N", "P", "Q", "R",
                                   "S", "T", "U", "V", "W", "X", "Z", "#", "O", "b", "s"};
    const char* const words[] = {"0",       "1",     "4",         "-1",   "99999999999", "MAX",   "max",     "ALL",
                                 "COL",     "CAP",   "MAT",       "EMP",  "DRIVE",       "ship",  "Home",    "Colony",
                                 "Alien",   "Far",   "#0",        "#4",   "#99",         "Beta",  "Zorgons", "Red",
                                 "Cruiser", "Drone", "Freighter", "1.5",  "0.001",       "1e300", "nan",     "-",
                                 "Capital", "+x",    "_Bomb",     "Move", "2",           "3",     "10",      "Fleet1"};
    // The fixed start gives the same lines in each run, so the index printed by a failed check is
    // enough to find the line again.
    uint32_t state = 12345;
    auto next = [&](uint32_t n) {
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat after a few steps, so they are shifted out
        // before the remainder is taken.
        return (state >> 8) % n;
    };
    // One game goes through all the lines, so later orders meet what earlier ones left behind:
    // empty groups, deleted types, planets that changed hands.
    Game game;
    ordertest::BuildOrderGame(game);
    // Options that the tables try one at a time are switched on together here.
    game.Options = "bu_2mMFCtg";
    ordertest::RecordingHost host;
    for (int i = 0; i < 20000; ++i) {
        OrderWords w = {letters[next(std::size(letters))]};
        // From 0 to 5 words follow the letter, so missing and surplus arguments both occur.
        const int count = static_cast<int>(next(6));
        for (int k = 0; k < count; ++k) w.push_back(words[next(std::size(words))]);
        Race& race = game.Races[next(2)];
        VORLAX_TURN::NormalizeOrderWords(race, w);
        bool report = false;
        // The verdict is ignored, since most of these lines deserve a refusal. What counts is the
        // state of the game afterwards.
        VORLAX_TURN::ExecuteOrder(game, &host, race, w, "", "", report);
        // All races are checked after each line, because a gift can change another race's groups.
        // The first failure ends the test, so the index names the line that did the damage.
        for (const Race& r : game.Races)
            for (const Group& g : r.groups) {
                ASSERT_GE(g.ships, 0) << i;
                ASSERT_GE(g.cargoLoad, 0) << i;
                // Emptied groups stay in the list, so their type and planets have to remain valid
                // as well.
                ASSERT_NE(r.GetShipType(g.shipType), nullptr) << i;
                ASSERT_NE(game.PlanetAt(g.destination), nullptr) << i;
                ASSERT_NE(game.PlanetAt(g.origin), nullptr) << i;
            }
        for (const Planet& p : game.Planets) {
            // Loading and dismounting move amounts in and out of these stocks, and no order may
            // take more than is there.
            ASSERT_GE(p.materials, 0) << i;
            ASSERT_GE(p.colonists, 0) << i;
        }
    }
}

}  // namespace
