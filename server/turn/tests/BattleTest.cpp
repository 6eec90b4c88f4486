// Battles at one planet: who fights, the two gzip files, the records for the
// reports, bombs shot down, and battles that can no longer destroy anything.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

#include "server/kernel/Game.h"
#include "server/kernel/tests/KernelFixture.h"
#include "server/reports/TurnReportWriter.h"
#include "server/turn/Battle.h"
#include "server/turn/tests/OrderFixture.h"

namespace {

using namespace VORLAX_KERNEL;
using ordertest::RecordingHost;

// Gives an empty text both for a file that can't be opened and for an empty one, so a test
// comparing with expected text fails instead of crashing. The loop ends on 0 at the end of the
// file and on the negative value gzread returns for an error; what was read before an error is
// still returned.
std::string ReadGz(const std::filesystem::path& path) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return {};
    std::string text;
    char buffer[4096];
    for (int n; (n = gzread(f, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    gzclose(f);
    return text;
}

// Raw bytes, still compressed; binary mode keeps them unaltered so two gzip files can be compared.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Three races at peace and two planets, the first at index 0 where most tests fight. Tests add
// groups, declare war with War, then call FightBattle for round 1 with the files going to the
// host's root folder.
class BattleAt : public ::testing::Test {
protected:
    void SetUp() override {
        game.Name = "war";
        game.Size = 100;
        game.Turn = 12;
        game.Random.Seed(4242);
        kerneltest::AddRace(game, "Attackers");
        kerneltest::AddRace(game, "Victims");
        kerneltest::AddRace(game, "Bystanders");
        kerneltest::AddPlanet(game, "Field", 10, 10, 1);
        kerneltest::AddPlanet(game, "Elsewhere", 60, 60, -1);
        // Indexed by race number, a race's own entry included: 1 is peace, 0 is war.
        for (Race& r : game.Races) r.relations.assign(3, 1);
        gun = kerneltest::AddShipType(game.Races[0], "Gun", 1, 1, 10, 1, 0);
        box = kerneltest::AddShipType(game.Races[1], "Box", 1, 0, 0, 1, 0);
        folder = host.root;
    }
    // The reference points into the race's vector of groups, so use it before adding another group
    // to the same race. All levels are 1, which is why the battle header shows "1  1  1  1".
    Group& Add(int race, int type, int ships, int planet = 0) {
        Group& g = kerneltest::AddGroupAt(game.Races[race], type, ships, planet);
        g.drive = g.weapons = g.shields = g.cargo = 1;
        return g;
    }
    // One-sided: b's relation to a is untouched, so a mutual war needs a second call with the
    // arguments swapped.
    void War(int a, int b) { game.Races[a].relations[b] = 0; }
    // The arguments are turn, planet and round, so this matches only battles of round 1 at planet
    // 0 while the turn is the 12 set in SetUp.
    std::filesystem::path Protocol() const { return folder / BattleProtocolFileName(12, 0, 1); }
    std::filesystem::path Header() const { return folder / BattleHeaderFileName(12, 0, 1); }

    Game game;
    RecordingHost host;
    std::filesystem::path folder;
    int gun = 0, box = 0;
};

TEST_F(BattleAt, RacesAtPeaceDoNotFight) {
    Add(0, gun, 3);
    Add(1, box, 2);
    EXPECT_FALSE(VORLAX_TURN::FightBattle(game, game.Planets[0], 1, folder));
    EXPECT_FALSE(std::filesystem::exists(Protocol()));
    EXPECT_EQ(game.Races[1].groups[0].ships, 2);
}

TEST_F(BattleAt, SeededBattleWritesBothFilesAsGzipText) {
    Add(0, gun, 3);
    Add(1, box, 2);
    War(0, 1);
    ASSERT_TRUE(VORLAX_TURN::FightBattle(game, game.Planets[0], 1, folder));
    EXPECT_EQ(game.Races[1].groups[0].ships, 0) << "unarmed boxes cannot last";
    // gzread passes uncompressed text through unchanged, so ReadGz alone would not show that the
    // files really are gzip; gzip -t does.
    for (const auto& path : {Protocol(), Header()})
        EXPECT_EQ(std::system(("gzip -t '" + path.string() + "'").c_str()), 0) << path;
    EXPECT_EQ(ReadGz(Protocol()),
              "\n\t\tBattle Protocol\n\n"
              "Attackers Gun fires on Victims Box : Destroyed\n"
              "Attackers Gun fires on Victims Box : Destroyed\n");
    const std::string header = ReadGz(Header());
    // "#" is the number of ships that entered and "L" the number left: three guns all survive (3
    // and 3), two boxes are gone (2 and 0). Bystanders have no groups here and so get no section.
    const std::string expected =
        "\n\t\tBattle at (#0) Field\n"
        "\n\t\tAttackers Groups\n\n"
        "#  T    D  W  S  C  T  Q  L           \n"
        "3  Gun  1  1  1  1  -  0  3  In_Battle\n"
        "\n\t\tVictims Groups\n\n"
        "#  T    D  W  S  C  T  Q  L           \n"
        "2  Box  1  1  1  1  -  0  0  In_Battle\n";
    EXPECT_EQ(header, expected);
    // The sets hold planet numbers, so {0} means the battle at planet 0. Both sides get the
    // record, the loser too, while the race that was not there gets none.
    EXPECT_EQ(game.Races[0].battlesRound1, std::set<int32_t>{0});
    EXPECT_EQ(game.Races[1].battlesRound1, std::set<int32_t>{0});
    EXPECT_TRUE(game.Races[2].battlesRound1.empty());
    EXPECT_TRUE(game.Planets[0].battleShipTypes[0].count(gun));
}

TEST_F(BattleAt, SameSeedSameProtocol) {
    // Each run builds a whole new game, so only the seed can differ. All runs write the same file
    // name, so its text is read back before the next run overwrites it.
    auto run = [&](uint32_t seed) {
        Game g;
        g.Name = "war";
        g.Size = 100;
        g.Random.Seed(seed);
        for (const char* n : {"A", "B"}) kerneltest::AddRace(g, n);
        kerneltest::AddPlanet(g, "Field", 10, 10, -1);
        g.Races[0].relations = {1, 0};
        g.Races[1].relations = {0, 1};
        for (int r = 0; r < 2; ++r) {
            // Equal designs and equal numbers on both sides leave the course of the battle to the
            // random draws, so different seeds show up in the protocol.
            kerneltest::AddShipType(g.Races[r], "Ship", 1, 2, 2, 2, 0);
            Group& grp = kerneltest::AddGroupAt(g.Races[r], 0, 20, 0);
            grp.drive = grp.weapons = grp.shields = grp.cargo = 1;
        }
        VORLAX_TURN::FightBattle(g, g.Planets[0], 2, folder);
        return ReadGz(folder / BattleProtocolFileName(0, 0, 2));
    };
    const std::string first = run(7);
    EXPECT_EQ(first, run(7));
    // Also catches a protocol that was never written: both texts would then be empty, and equal.
    EXPECT_NE(first, run(8));
}

// With the round's packer the files are packed on threads of their own: each
// holds the bytes of its text written line by line in place, as a battle
// writes it, and the text kept for the reports is what the file holds.
TEST_F(BattleAt, PackedFilesHoldTheBytesOfWritingInPlaceAndTheirTextsAreKept) {
    // SetUp already made planets 0 and 1, so these six are numbers 2 to 7, the range of the loops
    // below.
    for (int i = 0; i < 6; ++i) kerneltest::AddPlanet(game, "Front" + std::to_string(i), 20 + i, 20, -1);
    War(0, 1);
    for (int p = 2; p < 8; ++p) {
        // The fleets differ from planet to planet, 5 guns against 4 boxes at planet 2 and 10
        // against 14 at planet 7, so a text filed under the wrong planet would not go unnoticed.
        Add(0, gun, 3 + p, p);
        Add(1, box, 2 * p, p);
    }
    // Indexed by planet and made after the last Add, so that every group placed above is in it.
    auto present = VORLAX_TURN::GroupsInBattlePosition(game);
    VORLAX_TURN::BattleFilePacker packer(game, folder);
    for (int p = 2; p < 8; ++p)
        ASSERT_TRUE(VORLAX_TURN::FightBattle(game, game.Planets[p], 1, folder, present[p], &packer));
    // Packing goes on in other threads after FightBattle returns; only after this call can the
    // files be read and the turn log be checked for failures.
    packer.Finish();
    EXPECT_TRUE(game.TurnLog.empty());
    for (int p = 2; p < 8; ++p)
        for (const std::string& name : {BattleProtocolFileName(12, p, 1), BattleHeaderFileName(12, p, 1)}) {
            SCOPED_TRACE(name);
            const BattleText* keptText = game.BattleFileTexts.Find(name);
            ASSERT_NE(keptText, nullptr);
            const std::string_view kept = keptText->View();
            EXPECT_EQ(ReadGz(folder / name), kept);
            // Rules out empty texts and a protocol swapped with a header, which comparing the file
            // with the kept text could not show.
            EXPECT_NE(kept.find(name.ends_with(".btp") ? "fires on" : "In_Battle"), std::string::npos);
            const std::filesystem::path inPlace = folder / "in-place.gz";
            gzFile file = gzopen(inPlace.c_str(), "wb");
            for (size_t at = 0; at < kept.size();) {
                // Includes the newline in the piece. When none is left, find gives npos and the
                // minimum falls back to the last character: "ab\ncd" is written as 0 to 3, then 3
                // to 5. The loop condition keeps the size above zero, so the subtraction can't
                // wrap.
                const size_t end = std::min(kept.find('\n', at), kept.size() - 1) + 1;
                gzwrite(file, kept.data() + at, unsigned(end - at));
                at = end;
            }
            // Closing flushes the buffered data and writes the gzip trailer; before that the file
            // on disk is incomplete.
            gzclose(file);
            // Can hold for files of different names and times because zlib's gzopen stores neither
            // in the gzip header.
            EXPECT_EQ(ReadFile(folder / name), ReadFile(inPlace));
        }
}

// A file the packer could not write whole is told in the turn log.
TEST_F(BattleAt, PackerLogsAFileNotWrittenWhole) {
    // This Linux device opens normally but fails each write for lack of space.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    VORLAX_TURN::BattleFilePacker packer(game, folder);
    gzFile full = gzopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    // A mebibyte of one letter shrinks to about a kilobyte, which may sit in zlib's buffer until
    // the file is closed, so the failure may appear only then. The handle is handed over: the test
    // doesn't close it. Planet 7 doesn't exist in this game; the number is needed only for the log
    // line.
    packer.Pack(full, std::make_shared<const BattleText>(std::string(1 << 20, 'x')), 7, "protocol");
    packer.Finish();
    EXPECT_EQ(game.TurnLog, std::vector<std::string>{"! The battle protocol at planet 7 was not written whole."});
}

// War alone does not start a battle. The wall carries no guns and its shields of 100 are too
// strong for the gun's attack of 10, so neither side could destroy anything.
TEST_F(BattleAt, UnhurtableEnemyStartsNoBattleUnlessItCanHurtBack) {
    const int wall = kerneltest::AddShipType(game.Races[1], "Wall", 1, 0, 0, 100, 0);
    Add(0, gun, 3);
    Add(1, wall, 2);
    War(0, 1);
    EXPECT_FALSE(VORLAX_TURN::FightBattle(game, game.Planets[0], 1, folder));
}

// Only race 0 declares war, so any shot by the victims is an answer to being engaged and not the
// result of their own relations.
TEST_F(BattleAt, PeacefulRaceFiresBackAtTheRaceThatEngagedIt) {
    const int gun2 = kerneltest::AddShipType(game.Races[1], "Gun", 1, 1, 10, 1, 0);
    Add(0, gun, 5);
    Add(1, gun2, 5);
    War(0, 1);  // the victims stay at peace
    ASSERT_TRUE(VORLAX_TURN::FightBattle(game, game.Planets[0], 1, folder));
    EXPECT_NE(ReadGz(Protocol()).find("Victims Gun fires on Attackers Gun"), std::string::npos);
}

// War is declared both ways, so the silence of the upgrading guns comes from their state and not
// from peace. The last check shows they were in the battle as targets.
TEST_F(BattleAt, UpgradingGroupsAreShotButNeverFire) {
    const int gun2 = kerneltest::AddShipType(game.Races[1], "Gun", 1, 1, 10, 1, 0);
    Add(0, gun, 2);
    Add(1, box, 1);
    Add(1, gun2, 4).state = Upgrade;
    War(0, 1);
    War(1, 0);
    ASSERT_TRUE(VORLAX_TURN::FightBattle(game, game.Planets[0], 1, folder));
    const std::string protocol = ReadGz(Protocol());
    EXPECT_EQ(protocol.find("Victims Gun fires"), std::string::npos);
    EXPECT_NE(protocol.find("fires on Victims Gun"), std::string::npos);
}

// Three bombs in one group leave a single explosion, and its owners include race 0, which shot
// them down.
TEST_F(BattleAt, BombShotDownExplodesOnce) {
    game.Options = "b";
    const int bomb = kerneltest::AddShipType(game.Races[1], "_Bomb", 1, 0, 0, 0, 0);
    Add(0, gun, 10);
    Add(1, bomb, 3);
    War(0, 1);
    ASSERT_TRUE(VORLAX_TURN::FightBattle(game, game.Planets[0], 1, folder));
    ASSERT_EQ(game.Explosions.size(), 1u);
    EXPECT_EQ(game.Explosions[0].place, SLocation(0, 1, 0));
    EXPECT_TRUE(game.Explosions[0].owners.count(0));
}

// The subfolder is never created, so neither file can be opened. Losses and battle records must
// still be applied, with the trouble told in the turn log.
TEST_F(BattleAt, UnwritableFilesStillLeaveTheBattleFought) {
    Add(0, gun, 3);
    Add(1, box, 2);
    War(0, 1);
    ASSERT_TRUE(VORLAX_TURN::FightBattle(game, game.Planets[0], 1, folder / "missing"));
    EXPECT_EQ(game.Races[1].groups[0].ships, 0);
    EXPECT_EQ(game.Races[0].battlesRound1, std::set<int32_t>{0});
    EXPECT_FALSE(game.TurnLog.empty());
}

TEST_F(BattleAt, TeamMatesSeeTheBattle) {
    game.Options = "t";
    game.Teams.emplace_back("Reds");
    // Race 2 has no groups at the planet, and its own team field is not set here; it gets the
    // record through this member list.
    game.Teams[0].members = {0, 2};
    game.Races[0].team = 0;
    Add(0, gun, 3);
    Add(1, box, 2);
    War(0, 1);
    ASSERT_TRUE(VORLAX_TURN::FightBattle(game, game.Planets[0], 1, folder));
    EXPECT_EQ(game.Races[2].battlesRound1, std::set<int32_t>{0});
}

// What a hero of each kind is after it was wiped out at the planet.
struct HeroCase {
    const char* name;
    // Goes into heroKind. Kind 2, the artefact, is missing here because it can change hands;
    // ArtefactAfterBattle covers it.
    int kind;
    int expected;  // the hero's ships after the battle
    bool stays;    // whether it is sure to be at the planet still
};

class HeroAfterBattle : public BattleAt, public ::testing::WithParamInterface<HeroCase> {};

TEST_P(HeroAfterBattle, FollowsItsKind) {
    const HeroCase& c = GetParam();
    const int gun2 = kerneltest::AddShipType(game.Races[1], "Gun", 1, 1, 10, 1, 0);
    game.Races[0].shipTypes[gun].weapons = 50;  // every shot destroys a ship
    Add(0, gun, 30);
    Group& hero = Add(1, gun2, 2);
    hero.isHero = 1;
    hero.heroKind = static_cast<uint8_t>(c.kind);
    hero.initialShips = 5;  // what it comes back to, not the 2 it fought with
    War(0, 1);
    ASSERT_TRUE(VORLAX_TURN::FightBattle(game, game.Planets[0], 1, folder));
    const Group& after = game.Races[1].groups[0];
    EXPECT_EQ(after.ships, c.expected);
    // The random planet of a resurrecting hero may turn out to be this one again, so for that kind
    // nothing is claimed about where it ends up.
    if (c.stays) {
        EXPECT_EQ(after.destination, 0);
    }
    // Wherever it is, the hero must stand at a planet and not be on its way: origin and
    // destination agree, and its coordinates are that planet's.
    EXPECT_EQ(after.origin, after.destination);
    const Planet& at = game.Planets[after.destination];
    EXPECT_EQ(std::make_pair(after.x, after.y), std::make_pair(at.x, at.y));
    EXPECT_EQ(game.Races[0].groups.size(), 1u) << "a hero never changes hands";
}

INSTANTIATE_TEST_SUITE_P(Kinds, HeroAfterBattle,
                         ::testing::Values(HeroCase{"PlainHeroKeepsItsLosses", 0, 0, true},
                                           HeroCase{"ImmortalHeroComesBackWhereItIs", 1, 5, true},
                                           HeroCase{"ResurrectingHeroComesBackAtARandomPlanet", 3, 5, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Shields of the "Tough" design that make its defence `ratio` times the attack of a "Gun".
void ToughShields(Game& game, int tough, double ratio) {
    ShipType& t = game.Races[1].shipTypes[tough];
    // Found by bisection, because shields count twice: they raise the defence directly and also
    // the mass that divides it. The defence still grows with shields, so halving the range closes
    // in on one value; 200 rounds are more than a double can resolve.
    double lo = 1, hi = 1e6;
    for (int i = 0; i < 200; ++i) {
        t.shields = (lo + hi) / 2;
        // The defence at level 1, divided below by 10, the gun's attack. For a ratio of 3.99 a
        // trial with d = 50 gives 5, too much, so the upper bound comes down.
        const double d = t.shields * std::cbrt(30 / t.GetMass());
        (d / 10 < ratio ? lo : hi) = t.shields;
    }
}

struct StalemateCase {
    const char* name;
    double ratio;
    int ships;
};

class Stalemate : public BattleAt, public ::testing::WithParamInterface<StalemateCase> {};

// No clock is checked: a battle that never ended would hang the test. The tough ships carry no
// guns, and just under a ratio of four the battle still starts, though the guns can hardly destroy
// anything.
TEST_P(Stalemate, BattleEndsInBoundedTime) {
    const int tough = kerneltest::AddShipType(game.Races[1], "Tough", 1, 0, 0, 1, 0);
    ToughShields(game, tough, GetParam().ratio);
    Add(0, gun, GetParam().ships);
    Add(1, tough, GetParam().ships);
    // Makes sure the formula in ToughShields agrees with the kernel's own attack and defence;
    // otherwise the battle would be fought at some other ratio.
    ASSERT_NEAR(game.Races[1].groups[0].GetDefence() / game.Races[0].groups[0].GetAttack(), GetParam().ratio, 1e-6);
    War(0, 1);
    EXPECT_TRUE(VORLAX_TURN::FightBattle(game, game.Planets[0], 1, folder));
    EXPECT_TRUE(std::filesystem::exists(Header()));
}

INSTANTIATE_TEST_SUITE_P(Battles, Stalemate,
                         ::testing::Values(StalemateCase{"RatioNearFour", 3.99, 100},
                                           StalemateCase{"RatioJustUnderFour", 3.9999999, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The artefact of a race beaten at a planet migrates, with its initial ships,
// to a race that has groups left there and can take its design.
class ArtefactAfterBattle : public ::testing::Test {
protected:
    void SetUp() override {
        game.Name = "war";
        game.Size = 100;
        for (const char* n : {"Winners", "Losers", "Others"}) kerneltest::AddRace(game, n);
        kerneltest::AddPlanet(game, "Field", 10, 10, -1);
        // Winners and Others are both at war with Losers and at peace with each other, so both
        // keep groups at the planet and either can inherit.
        game.Races[0].relations = {1, 0, 1};
        game.Races[1].relations = {0, 1, 0};
        game.Races[2].relations = {1, 0, 1};
        for (int r : {0, 2}) {
            const int gun = kerneltest::AddShipType(game.Races[r], "Gun", 1, 1, 50, 1, 0);
            // Enough groups that adding one more moves the race's vector.
            for (int k = 0; k < 8; ++k) Armed(kerneltest::AddGroupAt(game.Races[r], gun, 20, 0));
            // Drops spare capacity so that the ninth group forces the vector to move, which would
            // expose a reference kept across the insertion.
            game.Races[r].groups.shrink_to_fit();
        }
        relic = kerneltest::AddShipType(game.Races[1], "Relic", 1, 0, 0, 1, 0);
        Group& artefact = Armed(kerneltest::AddGroupAt(game.Races[1], relic, 2, 0));
        // It fights with 2 ships but has 4 initial ships, so the number found after the battle
        // tells which of the two was passed on.
        artefact.isHero = 1;
        artefact.heroKind = 2;
        artefact.initialShips = 4;
    }
    static Group& Armed(Group& g) {
        g.drive = g.weapons = g.shields = g.cargo = 1;
        return g;
    }
    // The race that holds the artefact after the battle, -1 for none.
    int Heir() const {
        // Each survivor starts with eight groups, so nine means the artefact was added. This holds
        // only while SetUp gives them eight.
        for (int r : {0, 2})
            if (game.Races[r].groups.size() == 9) return r;
        return -1;
    }

    Game game;
    ordertest::RecordingHost host;
    int relic = 0;
};

TEST_F(ArtefactAfterBattle, GoesToASurvivorWithItsInitialShips) {
    std::set<int> heirs;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        // SetUp appends races and planets, so the old ones must go first; otherwise the indexes 0
        // to 2 would still mean the game of the previous seed.
        game.Races.clear();
        game.Planets.clear();
        SetUp();
        game.Random.Seed(seed);
        ASSERT_TRUE(VORLAX_TURN::FightBattle(game, game.Planets[0], 1, host.root));
        EXPECT_EQ(game.Races[1].groups[0].ships, 0);
        const int heir = Heir();
        ASSERT_NE(heir, -1);
        heirs.insert(heir);
        // Index 8 is the ninth group, the one just added. Its ship type is looked up in the heir's
        // own list, since type numbers belong to a race.
        const Group& taken = game.Races[heir].groups[8];
        EXPECT_EQ(taken.ships, 4);
        EXPECT_EQ(taken.owner, heir);
        EXPECT_TRUE(taken.fleetName.empty());
        EXPECT_EQ(game.Races[heir].shipTypes[taken.shipType].name, "Relic");
    }
    EXPECT_EQ(heirs, (std::set<int>{0, 2})) << "either survivor may draw it";
}

// Race 0 already has a "Relic" with drive 2 where the artefact's has 1, so race 2 must inherit
// whatever the draw; several seeds keep a lucky draw from passing.
TEST_F(ArtefactAfterBattle, SkipsARaceWithAnotherDesignOfItsName) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        game.Races.clear();
        game.Planets.clear();
        SetUp();
        kerneltest::AddShipType(game.Races[0], "Relic", 2, 0, 0, 1, 0);  // another drive: no room for it
        game.Random.Seed(seed);
        ASSERT_TRUE(VORLAX_TURN::FightBattle(game, game.Planets[0], 1, host.root));
        EXPECT_EQ(Heir(), 2);
    }
}

// Both survivors hold a "Relic" with drive 3, so the draw has no candidate and the group stays
// with its owner at 0 ships.
TEST_F(ArtefactAfterBattle, StaysWhereItIsWhenNoSurvivorCanTakeIt) {
    for (int r : {0, 2}) kerneltest::AddShipType(game.Races[r], "Relic", 3, 0, 0, 1, 0);
    game.Random.Seed(5);
    ASSERT_TRUE(VORLAX_TURN::FightBattle(game, game.Planets[0], 1, host.root));
    EXPECT_EQ(Heir(), -1);
    ASSERT_EQ(game.Races[1].groups.size(), 1u);
    EXPECT_EQ(game.Races[1].groups[0].ships, 0) << "beaten, and kept by its race";
}

}  // namespace
