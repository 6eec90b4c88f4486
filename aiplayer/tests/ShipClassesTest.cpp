/*
 * Runs a table of ship designs through ShipClassOf and the three station tests, which judge a
 * design by its drives, guns, weapons, shields and cargo. Further cases cover the order in which
 * values are read and the error for a missing design.
 */
#include <gtest/gtest.h>

#include "aiplayer/ShipClasses.h"
#include "aiplayer/tests/FakeTurnData.h"

using namespace TELD;

namespace {
struct Case {
    const char* what;
    float d;
    int a;
    float w, s, c;
    // The expected class index, from 0 to 7, followed by the three expected station answers.
    int klass;
    bool gun, battery, shield;
};

// Many rows stand in pairs on either side of a limit: a weapon of 9 against 8.9, six guns against
// seven, cargo of 1 against 1.5. Designs that miss the other classes end up in 7, stations among
// them.
const Case kCases[] = {
    {"one big gun", 1, 1, 9, 1, 0, 0, false, false, false},
    {"one big gun without drives", 0, 1, 9, 1, 0, 7, true, false, false},
    {"one gun of 8.9", 1, 1, 8.9f, 1, 0, 7, false, false, false},
    {"two guns of 8.9", 1, 2, 8.9f, 1, 0, 1, false, false, false},
    {"six guns of 5", 1, 6, 5, 1, 0, 2, false, false, false},
    {"seven guns of 1", 1, 7, 1, 1, 0, 3, false, false, false},
    {"seven guns of 1.2f lie above the double 1.2", 1, 7, 1.2f, 1, 0, 4, false, false, false},
    {"the same without drives", 0, 7, 1.2f, 1, 0, 7, false, false, false},
    {"battery station", 0, 7, 1.0f, 1, 0, 7, false, true, false},
    {"drives 1 only", 1, 0, 0, 0, 0, 5, false, false, false},
    {"drives 2 only", 2, 0, 0, 0, 0, 7, false, false, false},
    {"drives 2 with shields", 2, 0, 0, 3, 0, 6, false, false, false},
    {"shield station", 0, 0, 0, 3, 0, 7, false, false, true},
    {"cargo 1 keeps a warship", 1, 1, 9, 1, 1, 0, false, false, false},
    {"cargo 1.5 does not", 1, 1, 9, 1, 1.5f, 7, false, false, false},
    {"no shields", 1, 1, 9, 0, 0, 7, false, false, false},
    {"negative drives pass only the other-than-zero tests", -1, 6, 5, 1, 0, 2, false, false, false},
};
}  // namespace

TEST(ShipClasses, EachDesignFallsInItsClassAndStationKinds) {
    for (const Case& c : kCases) {
        auto t = std::make_shared<fake::ShipType>(c.d, c.a, c.w, c.s, c.c);
        EXPECT_EQ(ShipClassOf(t), c.klass) << c.what;
        EXPECT_EQ(IsGunStation(t), c.gun) << c.what;
        EXPECT_EQ(IsBatteryStation(t), c.battery) << c.what;
        EXPECT_EQ(IsShieldStation(t), c.shield) << c.what;
    }
}

TEST(ShipClasses, ATestStopsReadingAtTheFirstValueThatFails) {
    auto t = std::make_shared<fake::ShipType>(1, 0, 0, 0, 0);
    IsGunStation(t);  // drives 1 is not below 1: nothing more is read
    // The fake counts each value read, so a reordered or unshortened test shows up here.
    EXPECT_EQ(t->reads, 1);
}

TEST(ShipClasses, NoShipTypeIsAPointerError) {
    try {
        ShipClassOf(nullptr);
        FAIL();
    } catch (const CComError& e) {
        EXPECT_EQ(e.Code(), E_POINTER);
    }
}
