// Carrying a planet selection from one turn database to another.
#include "client/turndata/tools/PlanetSelection.h"
#include "client/turndata/tools/tests/ToolTurn.h"

namespace {

// Carries a planet selection from the fixture turn into a separately built database and checks the
// links that come out. MatchPlanetsByNumber takes the target first, then the source with links
// into it, and fills the list with links of the target. Both databases are locked around the call,
// the target before the source. The second test gives it a target without planets.
TEST(PlanetSelection, PlanetsAreMatchedByNumber) {
    CToolTurn source;
    CTestGame next(u"Alpha", 6);
    S_STORAGELINK terra, mars;
    {
        CObjectLock<CGameDB> lock(&*next.db);
        CGameDBView view(*next.db, CGameDBView::AllAccess);
        CTurnDBBuilder b(view);
        // Terra is added before Mars, while the request below names Mars first, so the order check
        // can tell the target's order from the order of the request.
        b.AddPlanet(u"Other", 9, 1, 1);
        terra = b.AddPlanet(u"Terra", 3, 50, 50);
        mars = b.AddPlanet(u"Mars", 1, 10, 10);
    }
    std::list<S_SELECTEDPLANET> selection;
    {
        CObjectLock<CGameDB> target(&*next.db);
        CObjectLock<CGameDB> from(&source.DB());
        MatchPlanetsByNumber(*next.db, source.DB(),
                             {source.planets.at(u"Mars"), source.planets.at(u"Rigelia"), source.planets.at(u"Terra"),
                              source.planets.at(u"Mars")},
                             selection);
    }
    ASSERT_EQ(selection.size(), 2u) << "Rigelia is not in the next turn; Mars listed twice is selected once";
    EXPECT_EQ(selection.front().link, terra) << "in the target's order";
    EXPECT_EQ(selection.back().link, mars);
    EXPECT_TRUE(selection.front().text.isEmpty());

    std::list<S_SELECTEDPLANET> none;
    CObjectLock<CGameDB> target(&*next.db);
    CObjectLock<CGameDB> from(&source.DB());
    MatchPlanetsByNumber(*next.db, source.DB(), {}, none);
    EXPECT_TRUE(none.empty());
}

TEST(PlanetSelection, ATargetWithoutPlanetsIsOnlyRead) {
    CToolTurn source;
    CTestGame empty(u"Alpha", 7);
    // A snapshot of the whole database: comparing it after the call shows that the search leaves
    // no trace in the target, even when nothing is found.
    const QByteArray before = empty.Bytes();
    std::list<S_SELECTEDPLANET> selection;
    {
        CObjectLock<CGameDB> target(&*empty.db);
        CObjectLock<CGameDB> from(&source.DB());
        MatchPlanetsByNumber(*empty.db, source.DB(), {source.planets.at(u"Mars")}, selection);
    }
    EXPECT_TRUE(selection.empty());
    EXPECT_EQ(empty.Bytes(), before);
}

}  // namespace
