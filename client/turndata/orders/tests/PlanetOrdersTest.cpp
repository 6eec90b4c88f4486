// What renaming, production and routes do to the importing race's planets.
#include "client/turndata/orders/tests/OrderFixture.h"

namespace {

TEST(RenameOrder, TheNewNameFindsThePlanetAndTheNumberNamesItAfterwards) {
    COrderTurn turn;
    EXPECT_EQ(Val(turn.Apply(u"N Mars Kappa").normalized), Val(QStringLiteral("N Mars Kappa")));
    EXPECT_EQ(Val(turn.Text(turn.Planet(u"Mars").name)), Val(u"Kappa"));
    EXPECT_EQ(Val(turn.Apply(u"N Kappa Lyra").normalized), Val(QStringLiteral("N #1 Lyra")));
    EXPECT_EQ(Val(turn.Apply(u"S 1 Mars").message), Val(OM_PLANET_NOT_FOUND)) << "the old name is gone";
    EXPECT_EQ(Val(turn.Apply(u"S 1 Lyra").normalized), Val(QStringLiteral("S 1 #1")));
    EXPECT_EQ(Val(turn.Apply(u"R Lyra cap Venus").normalized), Val(QStringLiteral("R #1 CAP #2")));
}

TEST(ProductionOrder, SetsWhatThePlanetProducesAndKeepsTheInvestment) {
    struct {
        const char16_t* line;
        int32_t production;
        int32_t tech;
        bool target;
    } cases[] = {{u"P Mars drive", 3, 0, false},
                 {u"P Mars SHIELDS", 3, 2, false},
                 {u"P Mars mat", 1, -1, false},
                 {u"P Mars Warp", 2, -1, true},
                 {u"P Mars Hauler", 4, -1, true}};
    for (const auto& c : cases) {
        COrderTurn turn;
        EXPECT_FALSE(turn.Apply(c.line).HasMessage());
        const S_PLANETSTATE p = turn.Planet(u"Mars");
        EXPECT_EQ(Val(p.production), Val(c.production)) << QString::fromStdU16String(c.line).toStdString();
        if (c.tech >= 0) {
            EXPECT_EQ(Val(p.productionTech), Val(c.tech));
        }
        EXPECT_EQ(Val(!p.productionTarget.IsNone()), Val(c.target));
        EXPECT_FLOAT_EQ(Val(p.materials), Val(52)) << "a tenth of the 20 invested turns into materials";
        EXPECT_EQ(Val(p.productionProgress), Val(0));
    }
}

TEST(ProductionOrder, AnUnknownProductChangesNothing) {
    COrderTurn turn;
    const QByteArray before = turn.Bytes();
    EXPECT_EQ(Val(turn.Apply(u"P Mars Frigate").message), Val(OM_NO_SHIPTYPE));
    EXPECT_TRUE(turn.Bytes() == before);
    EXPECT_FLOAT_EQ(Val(turn.Planet(u"Mars").productionProgress), Val(20));
}

TEST(RouteOrder, SetsAndClearsOneOfTheFourRoutes) {
    COrderTurn turn;
    turn.Apply(u"R Mars emp Venus");
    EXPECT_EQ(Val(turn.Planet(u"Mars").routes[3]), Val(turn.planets[u"Venus"]));
    turn.Apply(u"R Mars col #3");
    EXPECT_EQ(Val(turn.Planet(u"Mars").routes[2]), Val(turn.planets[u"Terra"]));
    EXPECT_EQ(Val(turn.Apply(u"R Mars emp").normalized), Val(QStringLiteral("R Mars EMP")));
    EXPECT_TRUE(turn.Planet(u"Mars").routes[3].IsNone());
    EXPECT_EQ(Val(turn.Planet(u"Mars").routes[2]), Val(turn.planets[u"Terra"]));
    // An unnamed planet can only be named by its number.
    EXPECT_EQ(Val(turn.Apply(u"R Mars cap #5").normalized), Val(QStringLiteral("R Mars CAP #5")));
}

}  // namespace
