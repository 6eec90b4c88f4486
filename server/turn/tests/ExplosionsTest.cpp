// Explosion records: the stored bytes, the notices, and the explosion phase.
#include <gtest/gtest.h>

#include <sstream>

#include "server/kernel/Game.h"
#include "server/kernel/tests/KernelFixture.h"
#include "server/reports/TurnReportWriter.h"
#include "server/turn/Explosions.h"

namespace {

using namespace VORLAX_KERNEL;

TEST(ExplosionRecord, StoredBytesRoundTrip) {
    Explosion x(7, 2, 31, 123.5, 0.25);
    x.distance = 22.5;
    x.sizeLost = 1;
    x.resourcesGained = -0.5;
    x.populationLost = 2;
    x.colonistsLost = 3;
    x.capitalLost = 4;
    x.industryLost = 5;
    x.materialsLost = 6;
    x.destroyed = true;
    x.owners = {3, 1};
    const std::string bytes = VORLAX_TURN::WriteExplosion(x);
    // Three four-byte integers (12), ten doubles (80), the destroyed flag (1), the owner count (4)
    // and two owners (8) add up to 105 bytes.
    ASSERT_EQ(bytes.size(), 3 * 4 + 10 * 8 + 1 + 4 + 2 * 4u);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x07\x00\x00\x00", 4));
    // The fifth constructor argument is stored ahead of the fourth, 123.5.
    EXPECT_EQ(bytes.substr(12, 8), std::string("\x00\x00\x00\x00\x00\x00\xd0\x3f", 8)) << "weight 0.25 first";
    // The owners are given as 3, 1 but stored as 1, 3, after their count.
    EXPECT_EQ(bytes.substr(bytes.size() - 12), std::string("\x02\x00\x00\x00\x01\x00\x00\x00\x03\x00\x00\x00", 12));
    Explosion back(0, 0, 0, 0, 0);
    size_t offset = 0;
    ASSERT_TRUE(VORLAX_TURN::ReadExplosion(bytes, offset, back));
    EXPECT_EQ(offset, bytes.size());
    // Writing the record again compares the stored fields all at once, so a value that was read
    // into the wrong place shows up here.
    EXPECT_EQ(VORLAX_TURN::WriteExplosion(back), bytes);

    // Each prefix from 0 to 104 bytes has to be refused, and the target has to keep its old place,
    // so a caller never sees a half-read location.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        size_t at = 0;
        Explosion partial(9, 9, 9, 9, 9);
        EXPECT_FALSE(VORLAX_TURN::ReadExplosion(bytes.substr(0, cut), at, partial)) << cut;
        EXPECT_EQ(partial.place, SLocation(9, 9, 9));
    }
    std::string huge = bytes;
    // The low byte of the count becomes 127, which would take 508 bytes where only 8 follow.
    huge[bytes.size() - 12] = '\x7f';  // a count far beyond the bytes left
    size_t at = 0;
    EXPECT_FALSE(VORLAX_TURN::ReadExplosion(huge, at, back));
}

class ExplosionPhase : public ::testing::Test {
protected:
    void SetUp() override {
        game.Name = "boom";
        game.Size = 200;
        // Explosions depend on this option; NothingWithoutBombs clears it to show that.
        game.Options = "b";
        // A fixed seed gives the same random draws in each run.
        game.Random.Seed(3);
        kerneltest::AddRace(game, "Bombers");
        kerneltest::AddRace(game, "Locals");
        kerneltest::AddPlanet(game, "Ground", 10, 10, 1).population = 100;  // 0
        kerneltest::AddPlanet(game, "Near", 30, 10, 1).population = 100;    // 1: distance 20
        kerneltest::AddPlanet(game, "Far", 10, 45, 1).population = 100;     // 2: distance 35
        for (Planet& p : game.Planets) p.size = 100;
        bomb = kerneltest::AddShipType(game.Races[0], "_Bomb", 1, 0, 0, 0, 0);
        ship = kerneltest::AddShipType(game.Races[1], "Ship", 1, 0, 0, 0, 0);
    }
    Game game;
    int bomb = 0, ship = 0;
};

TEST_F(ExplosionPhase, BombChargesItsPlanetAndNearPlanetsOnly) {
    kerneltest::AddGroupAt(game.Races[1], ship, 10, 0);
    kerneltest::AddGroupAt(game.Races[1], ship, 10, 2);
    VORLAX_TURN::AddExplosion(game, 0, 0, 5);
    VORLAX_TURN::ResolveExplosions(game);
    // One explosion was added. Resolving it appends a second record for Near, 20 away, and none
    // for Far, 35 away.
    ASSERT_EQ(game.Explosions.size(), 2u);
    EXPECT_EQ(game.Explosions[0].place, SLocation(0, 0, 5));
    EXPECT_EQ(game.Explosions[0].fraction, 1.0);
    EXPECT_EQ(game.Explosions[1].place, SLocation(1, 0, 5));
    // The fraction falls with distance: 1 at the blast itself, 1 - 20/30 = 0.333 at Near. At 35
    // the same formula would drop below zero.
    EXPECT_NEAR(game.Explosions[1].fraction, 1 - 20.0 / 30, 1e-12);
    EXPECT_NEAR(game.Explosions[1].distance, 20, 1e-12);
    EXPECT_TRUE(game.Explosions[0].destroyed) << "weight 1 takes every inhabitant";
    EXPECT_EQ(game.Planets[0].owner, -1);
    EXPECT_EQ(game.Races[1].groups[0].ships, 0);
    EXPECT_EQ(game.Races[1].groups[1].ships, 10) << "a planet 35 away is untouched";
    EXPECT_EQ(game.Planets[2].population, 100);
    // Near loses its fraction of the inhabitants, a third of 100, and keeps 66.67.
    EXPECT_NEAR(game.Planets[1].population, 100 * 20.0 / 30, 1e-9);
    std::ostringstream notices;
    ASSERT_EQ(game.Explosions.size(), 2u);
    for (const Explosion& x : game.Explosions) VORLAX_KERNEL::WriteExplosionNotice(x, game.Races[1], notices);
    // The mass in the first notice matches the ten ships of drive 1 that stood on Ground. The race
    // had none at Near, hence 0.00 there.
    EXPECT_EQ(notices.str(),
              "The bomb of race \"Bombers\" has been exploded on the planet #0, 10.00 mass lost.\n"
              "The planet #1 has been damaged by explosion in 20.00 range. Damage level is 33.33%, 0.00 mass lost.\n");
}

TEST_F(ExplosionPhase, NeighbouringBombsExplodeInAChainOnce) {
    kerneltest::AddGroupAt(game.Races[0], bomb, 1, 0);  // group 0, at the first explosion
    VORLAX_TURN::AddExplosion(game, 0, 0, 7);
    // The same place is added twice on purpose. Together with the bomb's own blast this must give
    // two records at distance 0, not three.
    VORLAX_TURN::AddExplosion(game, 0, 0, 7);
    VORLAX_TURN::ResolveExplosions(game);
    int atGround = 0;
    for (const Explosion& x : game.Explosions)
        if (x.distance == 0) ++atGround;
    EXPECT_EQ(atGround, 2) << "the bomb next to the blast goes off (weight 1), once";
}

TEST_F(ExplosionPhase, NothingWithoutBombs) {
    // Without the option both calls have to leave the planet's population alone.
    game.Options.clear();
    VORLAX_TURN::AddExplosion(game, 0, 0, 5);
    VORLAX_TURN::ResolveExplosions(game);
    EXPECT_EQ(game.Planets[0].population, 100);
}

}  // namespace
