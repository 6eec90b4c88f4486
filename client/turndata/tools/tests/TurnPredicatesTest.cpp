// Turn database predicates, the month of a date line and the string-list form.
#include "client/turndata/tools/TurnPredicates.h"
#include "client/turndata/tools/tests/ToolTurn.h"

namespace {

// A battle at Mars (its first there) with a Rigel group fighting and an Alpha group standing by.
S_STORAGELINK AddBattle(CToolTurn& t) {
    // Handed out of the callback so that a test can ask about this very battle after Build has
    // returned.
    S_STORAGELINK battle;
    t.Build([&](CTurnDBBuilder& b, CGameDBView& view) {
        battle = b.AddBattle(t.planets.at(u"Mars"), 1);
        const S_STORAGELINK chain = view.NewPage(RK_BATTLEGROUP, kKeyReport);
        // The battle record has to name the page that takes the two groups appended below.
        view.RecordAt<RK_BATTLE>(battle)->groups = chain;
        // Spelling out std::pair on the first element gives the list its type; bare braces alone
        // could not be deduced. Owner and state are set, and the rest of each group record keeps
        // its defaults.
        for (auto [race, state] : {std::pair{u"Rigel", GS_INBATTLE}, {u"Alpha", GS_OUTOFBATTLE}}) {
            S_GROUPTECHSTATE g;
            g.owner = t.races.at(race);
            g.state = state;
            view.AppendPlain(RK_BATTLEGROUP, chain, &g);
        }
    });
    return battle;
}

// Planets are given by number or by name, your stands for the own race, and an empty type name
// accepts a group of any type. Group 3, launched from Mars to Terra, counts at Terra, while group
// 4, on its way from Venus to Mars, does not count at Venus.
TEST(TurnPredicates, RelationsAndGroups) {
    CToolTurn turn;
    // Taken before the table, since the predicates run while its rows are being initialised; the
    // loop below only compares stored answers.
    CObjectLock<CGameDB> lock(&turn.DB());
    CGameDB& db = turn.DB();
    struct Case {
        const char* what;
        bool answer;
        bool expected;
    } cases[] = {
        {"at war", IsAtWarWith(db, u"Vega"), true},
        {"at peace", IsAtWarWith(db, u"Rigel"), false},
        {"the own race", IsAtWarWith(db, u"Alpha"), false},
        {"unknown race", IsAtWarWith(db, u"Nobody"), false},
        {"any group at Mars", HasRaceGroupAtPlanet(db, u"Alpha", 1, u""), true},
        {"a hauler at Mars", HasRaceGroupAtPlanet(db, u"your", u"Mars", u"Hauler"), true},
        {"bound for Terra counts", HasRaceGroupAtPlanet(db, u"Alpha", u"Terra", u"Cruiser"), true},
        {"no hauler bound for Terra", HasRaceGroupAtPlanet(db, u"Alpha", u"Terra", u"Hauler"), false},
        {"no group at Venus", HasRaceGroupAtPlanet(db, u"Alpha", 2, u""), false},
        {"a type the race lacks", HasRaceGroupAtPlanet(db, u"Rigel", u"Mars", u"Cruiser"), false},
        {"unknown planet", HasRaceGroupAtPlanet(db, u"Alpha", 99, u""), false},
        {"all unowned", AreAllPlanetsUnowned(db, {turn.planets.at(u"Terra"), turn.planets.at(u"#6")}), true},
        {"one owned", AreAllPlanetsUnowned(db, {turn.planets.at(u"Terra"), turn.planets.at(u"Mars")}), false},
        {"none listed is unowned", AreAllPlanetsUnowned(db, {}), true},
        {"owned by Alpha", ArePlanetsOwnedBy(db, u"Alpha", {turn.planets.at(u"Mars"), turn.planets.at(u"Venus")}),
         true},
        {"names compared exactly", ArePlanetsOwnedBy(db, u"alpha", {turn.planets.at(u"Mars")}), false},
        {"an uninhabited one", ArePlanetsOwnedBy(db, u"Alpha", {turn.planets.at(u"Mars"), turn.planets.at(u"Terra")}),
         false},
        {"none listed is owned", ArePlanetsOwnedBy(db, u"Alpha", {}), true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.answer, c.expected) << c.what;
}

TEST(TurnPredicates, Battles) {
    CToolTurn turn;
    // Added before this test takes the lock, as Build locks the database for itself.
    const S_STORAGELINK battle = AddBattle(turn);
    CObjectLock<CGameDB> lock(&turn.DB());
    CGameDB& db = turn.DB();
    EXPECT_TRUE(IsRaceInBattle(db, 1, 1, u"Rigel"));
    // Being present is enough here: Alpha's group is out of battle but still belongs to it.
    // IsRaceFighting below is the stricter question and answers false for the same group.
    EXPECT_TRUE(IsRaceInBattle(db, u"Mars", 1, u"your"));
    EXPECT_FALSE(IsRaceInBattle(db, u"Mars", 1, u"Vega"));
    EXPECT_FALSE(IsRaceInBattle(db, u"Mars", 2, u"Rigel")) << "no second battle there";
    EXPECT_FALSE(IsRaceInBattle(db, u"Venus", 1, u"Rigel"));
    EXPECT_TRUE(IsRaceFighting(db, u"Mars", 1, u"Rigel"));
    EXPECT_FALSE(IsRaceFighting(db, 1, 1, u"Alpha")) << "out of battle";
    // The forms that take links read through a view and must give the same answers as those that
    // look up planet and race by name.
    CGameDBView view(db, CGameDBView::ReadOnly);
    EXPECT_TRUE(BattleHasRace(view, battle, turn.races.at(u"Alpha")));
    EXPECT_FALSE(IsRaceFightingInBattle(view, battle, turn.races.at(u"Alpha")));
}

// Asks for groups really standing at a planet, unlike HasRaceGroupAtPlanet, which also counts a
// group bound for it.
TEST(TurnPredicates, GroupsStandingAtAPlanet) {
    CToolTurn turn;
    // V1 is the only group the fixture places at Venus, so once it is in space nothing stands
    // there.
    turn.Edit<RK_GROUP>(turn.groups.at(u"V1"), [](S_GROUPTECHSTATE& g) { g.state = GS_INSPACE; });
    CObjectLock<CGameDB> lock(&turn.DB());
    CGameDBView view(turn.DB(), CGameDBView::ReadOnly);
    EXPECT_TRUE(HasGroupAtPlanet(view, turn.planets.at(u"Mars")));
    EXPECT_FALSE(HasGroupAtPlanet(view, turn.planets.at(u"Terra"))) << "only launched towards it";
    EXPECT_FALSE(HasGroupAtPlanet(view, turn.planets.at(u"Venus"))) << "only in space towards it";
    EXPECT_TRUE(
        FindRaceGroupAtPlanet(view, turn.races.at(u"Alpha"), turn.planets.at(u"Mars"), turn.types.at(u"Hauler"), true));
    // Rigel does have a group at Mars, but of Scouts, so the type has to be what rules it out.
    EXPECT_FALSE(
        FindRaceGroupAtPlanet(view, turn.races.at(u"Rigel"), turn.planets.at(u"Mars"), turn.types.at(u"Hauler"), true));
}

// Months count from 0, and 12 means no month was recognised: the word is too short, empty, unknown
// or not ASCII. Case does not matter, and a longer abbreviation with a full stop, as in sept.,
// still gives 8.
TEST(TurnPredicates, MonthNames) {
    const std::pair<const char*, int> cases[] = {{"Feb", 1},       {"FEBRUARY", 1}, {"jan", 0},
                                                 {"December", 11}, {"sept.", 8},    {"Fe", 12},
                                                 {"", 12},         {"Foo", 12},     {"\xd0\xaf\xd0\xbd\xd0\xb2", 12}};
    for (const auto& [word, month] : cases) EXPECT_EQ(ParseMonthName(word), month) << word;
}

TEST(TurnPredicates, StringVectorsRoundTrip) {
    // The empty string in the middle must keep its place, and the last one checks text outside
    // ASCII.
    std::vector<std::u16string> strings{u"one", u"", u"Три"};
    CMemStream stream;
    {
        // The block ends the storing archive before the stream's bytes are read back.
        CArchive ar(stream, CArchive::store);
        SerializeStringVector(ar, strings);
    }
    CMemStream in(stream.Bytes());
    CArchive ar(in, CArchive::load);
    // Loading has to replace what the vector holds; if it appended, back would end up with four
    // strings instead of three.
    std::vector<std::u16string> back{u"stale"};
    SerializeStringVector(ar, back);
    EXPECT_EQ(back, strings);
}

}  // namespace
