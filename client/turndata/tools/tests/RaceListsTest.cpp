// Name lists, race sets and per-race figures.
#include "client/turndata/tools/RaceLists.h"
#include "client/turndata/tools/tests/ToolTurn.h"

namespace {

// Runs the race and planet list functions over the fixture turn, where Alpha is the own race. Each
// test first changes the turn through Build or Edit where it needs to, then locks the database and
// calls the functions. Output containers often start with a leftover entry, because the functions
// differ in what they do with it: some replace the contents, some append, some keep a value
// already present and some add to it. The expected values pin down which.
TEST(RaceLists, NamesFleetsAndGroupNumbersOfTheOwnRace) {
    CToolTurn turn;
    turn.Build([&](CTurnDBBuilder& b, CGameDBView&) {
        b.AddFleet(turn.races.at(u"Alpha"), u"Red");
        const S_STORAGELINK gone = b.AddFleet(turn.races.at(u"Alpha"), u"Gone");
        b.AddFleet(turn.races.at(u"Rigel"), u"Theirs");
        b.AddFleet(turn.races.at(u"Alpha"), u"Blue");
        // The fleet stays in the database and is merely marked gone, so its absence from the name
        // list below comes from the state check.
        turn.Edit<RK_FLEET>(gone, [](S_FLEETRECORD& f) { f.state = GS_GONE; });
        // A second group numbered 1: the first link stays.
        b.AddGroup(turn.races.at(u"Alpha"), 1, turn.types.at(u"Hauler"), 1, turn.planets.at(u"Venus"));
    });
    // Alpha's groups are now 1, 2, 3, the extra 1 and the gone 4, which explains the three numbers
    // expected below.
    turn.Edit<RK_GROUP>(turn.groups.at(u"A4"), [](S_GROUPTECHSTATE& g) { g.state = GS_GONE; });
    CObjectLock<CGameDB> lock(&turn.DB());

    std::vector<std::u16string> names{u"old"};
    // Names come back in the order of the links. The old content is dropped, and an empty link
    // still takes a place as an empty name, so positions match those of the request.
    GetRaceNamesOfLinks(turn.DB(), names, {turn.races.at(u"Vega"), turn.races.at(u"Alpha"), S_STORAGELINK()});
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Vega", u"Alpha", u""}));

    std::list<QString> fleets{QStringLiteral("kept")};
    // Unlike the race names above, fleet names are appended behind what the list already holds.
    GetOwnFleetNames(turn.DB(), fleets);
    EXPECT_EQ(fleets, (std::list<QString>{QStringLiteral("kept"), QStringLiteral("Red"), QStringLiteral("Blue")}));

    // The entry 99 must disappear: the set is rebuilt, not extended.
    GROUPNUMBERSET groups{{99, S_STORAGELINK()}};
    GetOwnGroupNumbers(turn.DB(), groups);
    ASSERT_EQ(groups.size(), 3u);
    auto it = groups.begin();
    EXPECT_EQ(it->first, 1);
    EXPECT_EQ(it->second, turn.groups.at(u"A1"));
    EXPECT_EQ((++it)->first, 2);
    EXPECT_EQ((++it)->first, 3);
}

TEST(RaceLists, PerRaceFigures) {
    CToolTurn turn;
    turn.Edit<RK_RACE>(turn.races.at(u"Alpha"), [](S_RACESTATE& r) {
        r.planets = 2;
        r.population = 1500;
        r.massLost = 3;
    });
    turn.Edit<RK_RACE>(turn.races.at(u"Rigel"), [](S_RACESTATE& r) {
        r.planets = 40000;  // a count above 32767 stays positive
        r.population = 500;
        r.massLost = 1;
    });
    turn.Build([&](CTurnDBBuilder& b, CGameDBView&) {
        // Three spellings of the marker: after a name, alone, and in lower case. An exact _RIP is
        // cut off before summing, which leaves Rigel, the empty name and an unchanged Vega_rip.
        for (auto [name, lost] : {std::pair{u"Rigel_RIP", 4.0f}, {u"_RIP", 7.0f}, {u"Vega_rip", 2.0f}}) {
            const S_STORAGELINK r = b.AddRace(name);
            turn.Edit<RK_RACE>(r, [lost](S_RACESTATE& s) { s.massLost = lost; });
        }
    });
    CObjectLock<CGameDB> lock(&turn.DB());
    std::map<std::u16string, int> counts{{u"Alpha", -1}};
    GetRacePlanetCounts(turn.DB(), counts);
    EXPECT_EQ(counts.at(u"Alpha"), -1) << "a name present keeps its value";
    EXPECT_EQ(counts.at(u"Rigel"), 40000);
    std::map<std::u16string, float> pops;
    // Populations are given in thousands: 1500 and 500 become 1.5 and 0.5, and the return value is
    // their total, 2.0.
    EXPECT_FLOAT_EQ(GetRacePopulations(turn.DB(), pops), 2.0f);
    EXPECT_FLOAT_EQ(pops.at(u"Alpha"), 1.5f);
    std::map<std::u16string, float> sums{{u"Alpha", 10}};
    // Values are added to what the map holds: Alpha 10 + 3 = 13, while Rigel collects its own 1
    // and the 4 of Rigel_RIP.
    SumRaceValuesByName(turn.DB(), sums);
    EXPECT_FLOAT_EQ(sums.at(u"Alpha"), 13);
    EXPECT_FLOAT_EQ(sums.at(u"Rigel"), 5) << "the race out of the game adds to its name";
    EXPECT_FLOAT_EQ(sums.at(u""), 7);
    EXPECT_FLOAT_EQ(sums.at(u"Vega_rip"), 2) << "the marker is exact";
}

TEST(RaceLists, PlanetsOfARace) {
    CToolTurn turn;
    CObjectLock<CGameDB> lock(&turn.DB());
    std::vector<DROP::S_DROPPLANET> planets(3);
    // The name your stands for the own race. The three blank entries are replaced by Alpha's two
    // planets, and an unknown race empties the vector.
    GetRacePlanets(turn.DB(), u"your", planets);
    ASSERT_EQ(planets.size(), 2u);
    EXPECT_EQ(planets[0].name, u"Mars");
    EXPECT_EQ(planets[1].name, u"Venus");
    EXPECT_EQ(planets[0].owner.raceName, u"Alpha");
    EXPECT_EQ(planets[0].displayKind, 2);
    GetRacePlanets(turn.DB(), u"Vega", planets);
    ASSERT_EQ(planets.size(), 1u);
    EXPECT_EQ(planets[0].displayKind, 3) << "owner at war";
    GetRacePlanets(turn.DB(), u"Nobody", planets);
    EXPECT_TRUE(planets.empty());
}

TEST(RaceLists, RacesAtAndOwnersOfSelectedPlanets) {
    CToolTurn turn;
    // Vega sends its group into space towards Mars: in space it is not at Mars.
    turn.Edit<RK_GROUP>(turn.groups.at(u"V1"), [&](S_GROUPTECHSTATE& g) {
        // With its group in space, Vega can get into the results below only as the owner of Vegan.
        g.state = GS_INSPACE;
        g.destination = turn.planets.at(u"Mars");
    });
    CObjectLock<CGameDB> lock(&turn.DB());
    std::set<std::u16string> races;
    GetRacesAtPlanets(turn.DB(), {turn.planets.at(u"Mars")}, races);
    EXPECT_EQ(races, (std::set<std::u16string>{u"Alpha", u"Rigel"}));
    races.clear();
    GetRacesAtPlanets(turn.DB(), {turn.planets.at(u"Terra")}, races);
    EXPECT_TRUE(races.empty()) << "only a launched group is bound there";
    GetRacesAtPlanets(turn.DB(), {turn.planets.at(u"Vegan"), turn.planets.at(u"Mars")}, races);
    EXPECT_EQ(races, (std::set<std::u16string>{u"Alpha", u"Rigel", u"Vega"})) << "an owner always counts";

    // Two blank entries go in and must not survive. Of the seven links, the repeats of Mars and
    // the ownerless Terra add nothing, so Alpha and Rigel remain in order of first appearance.
    std::list<DROP::S_DROPRACE> owners(2);
    const S_STORAGELINK mars = turn.planets.at(u"Mars");
    GetOwnersOfPlanets(turn.DB(),
                       {mars, mars, turn.planets.at(u"Terra"), mars, turn.planets.at(u"Rigelia"), mars, mars}, owners);
    ASSERT_EQ(owners.size(), 2u);
    EXPECT_EQ(owners.front().raceName, u"Alpha");
    EXPECT_EQ(owners.front().raceLink, turn.races.at(u"Alpha"));
    EXPECT_EQ(owners.back().raceName, u"Rigel");
}

TEST(RaceLists, ScienceOfARace) {
    CToolTurn turn;
    turn.Build([&](CTurnDBBuilder& b, CGameDBView&) { b.AddScience(turn.races.at(u"Alpha"), u"Warp", 1, 1, 1, 1); });
    CObjectLock<CGameDB> lock(&turn.DB());
    DROP::S_DROPSCIENCE s;
    // The alias for the own race ignores case, as YOUR works here just as your does for the planet
    // list.
    ASSERT_TRUE(GetScienceOfRace(turn.DB(), u"YOUR", u"Warp", s));
    EXPECT_EQ(s.name, u"Warp");
    EXPECT_EQ(s.owner.raceName, u"Alpha");
    EXPECT_EQ(s.science.shares[2], 1.0f);
    // The lookup is per race: Alpha's Warp is not found under Rigel.
    EXPECT_FALSE(GetScienceOfRace(turn.DB(), u"Rigel", u"Warp", s));
    EXPECT_FALSE(GetScienceOfRace(turn.DB(), u"Nobody", u"Warp", s));
}

}  // namespace
