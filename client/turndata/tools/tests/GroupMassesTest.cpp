// Group masses at planets and the predominant race.
#include "client/turndata/tools/GroupMasses.h"
#include "client/turndata/tools/tests/ToolTurn.h"

namespace {

// One ship weighs 1 + 1 + 1 + 1 x (2 + 1) x 0.5 = 4.5, so ten weigh 45. The load is per ship and
// is divided by the cargo technology: 10 x 5 / 2 = 25, together 70.
TEST(GroupMasses, MassOfOneGroup) {
    S_SHIPTYPERECORD t;
    t.drive = 1;
    t.armament = 2;
    t.weapons = 1;
    t.shields = 1;
    t.cargo = 1;
    S_GROUPTECHSTATE g;
    g.ships = 10;
    g.load = 5;
    g.tech[3] = 2;
    EXPECT_FLOAT_EQ(GroupMass(g, t), 70);
    g.tech[3] = 0;
    EXPECT_FLOAT_EQ(GroupMass(g, t), 45) << "no cargo technology, no load";
}

TEST(GroupMasses, PredominantRacesOwnersAndNames) {
    CToolTurn turn;
    S_GROUPMASSSUMMARY summary;
    CObjectLock<CGameDB> lock(&turn.DB());
    EXPECT_TRUE(CollectGroupMasses(turn.DB(), summary));
    // A new summary asks for a rebuild, and collecting clears the request.
    EXPECT_EQ(summary.rebuild, 0);
    ASSERT_EQ(summary.planets.size(), 6u);
    // Owner and predominant race are independent: Venus belongs to Alpha but Vega has the most
    // mass there, and Rigelia has an owner but no predominant race. An unnamed planet keeps an
    // empty name.
    struct Case {
        const char16_t* planet;
        int number;
        const char16_t* name;
        const char16_t* owner;
        const char16_t* predominant;
    } cases[] = {
        // Mars: Alpha 2 x 19 + 3 x (15 + 4) = 95 in orbit (the flying groups do not count), Rigel 5 x 5 = 25.
        {u"Mars", 1, u"Mars", u"Alpha", u"Alpha"},
        {u"Venus", 2, u"Venus", u"Alpha", u"Vega"},
        {u"Terra", 3, u"Terra", u"", u""},
        {u"Rigelia", 4, u"Rigelia", u"Rigel", u""},
        {u"#6", 6, u"", u"", u""},
    };
    for (const Case& c : cases) {
        const S_PLANETMASSENTRY& e = summary.planets.at(turn.planets.at(c.planet));
        const std::string shown = QString::fromStdU16String(c.planet).toStdString();
        EXPECT_EQ(e.number, c.number) << shown;
        EXPECT_EQ(e.planetName, c.name) << shown;
        EXPECT_EQ(e.ownerName, c.owner) << shown;
        EXPECT_EQ(e.predominantRace, c.predominant) << shown;
    }
}

TEST(GroupMasses, TiesGoToTheLowerLinkAndOldNamesStay) {
    CToolTurn turn;
    // Rigel at Mars: 5 Scouts of mass 5 = 25; give Alpha exactly 25 there.
    turn.Edit<RK_GROUP>(turn.groups.at(u"A2"), [](S_GROUPTECHSTATE& g) { g.state = GS_GONE; });
    turn.Edit<RK_GROUP>(turn.groups.at(u"A1"), [](S_GROUPTECHSTATE& g) { g.ships = 1; });
    // With weapons at 0 the armament left in the record adds nothing, so the single ship of A1
    // weighs its drive of 25.
    turn.Edit<RK_SHIPTYPE>(turn.types.at(u"Cruiser"), [](S_SHIPTYPERECORD& t) {
        t.drive = 25;
        t.weapons = t.shields = t.cargo = 0;
    });
    S_GROUPMASSSUMMARY summary;
    // Terra has no groups that count, so nothing replaces the name already in the summary.
    summary.planets[turn.planets.at(u"Terra")].predominantRace = u"Old";
    CObjectLock<CGameDB> lock(&turn.DB());
    CollectGroupMasses(turn.DB(), summary);
    // The tie rule depends on link order, so the test makes sure of that order before relying on
    // it.
    ASSERT_LT(turn.races.at(u"Alpha"), turn.races.at(u"Rigel"));
    EXPECT_EQ(summary.planets.at(turn.planets.at(u"Mars")).predominantRace, u"Alpha");
    EXPECT_EQ(summary.planets.at(turn.planets.at(u"Terra")).predominantRace, u"Old");

    // A group from battle counts; a flag of 0 leaves everything as it is.
    summary.planets.clear();
    // With the flag at 0 the call still answers true but adds no entries.
    summary.rebuild = 0;
    EXPECT_TRUE(CollectGroupMasses(turn.DB(), summary));
    EXPECT_TRUE(summary.planets.empty());
}

TEST(GroupMasses, GroupsFromBattleCountAndNewerCopiesAreRead) {
    CToolTurn turn;
    {
        // The change is made on a newer copy of the group record. The scope ends the view and the
        // lock before the masses are collected.
        CObjectLock<CGameDB> lock(&turn.DB());
        CGameDBView view(turn.DB(), CGameDBView::AllAccess);
        S_GROUPTECHSTATE* r = view.WritableCopy<RK_GROUP>(turn.groups.at(u"R1"));
        ASSERT_TRUE(r);
        // 100 Scouts of mass 5 make 500, well above Alpha's 95 at Mars. The old copy would give
        // 25, and leaving out groups from battle would give none, so either mistake would let
        // Alpha win.
        r->ships = 100;
        r->state = GS_FROMBATTLE;
    }
    S_GROUPMASSSUMMARY summary;
    CObjectLock<CGameDB> lock(&turn.DB());
    CollectGroupMasses(turn.DB(), summary);
    EXPECT_EQ(summary.planets.at(turn.planets.at(u"Mars")).predominantRace, u"Rigel");
}

}  // namespace
