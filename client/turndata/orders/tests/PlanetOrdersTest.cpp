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

// Names taken, given up, shared and given back by renames within one import:
// a name finds the last planet in the planet chain that bears it now, and a
// name no planet bears any more finds none; one line at a time alike.
TEST(RenameOrder, EachNameFindsTheLastPlanetThatBearsItNowThroughAWholeImport) {
    const struct {
        const char16_t* line;
        const char16_t* normalized;  // empty: refused
    } lines[] = {
        {u"N Mars Terra", u"N Mars Terra"},        // #1 and #3 are Terra: #3 comes later
        {u"S 1 Terra", u"S 1 #3"},                 //
        {u"N Venus Rigelia", u"N Venus Rigelia"},  // #2 and #4: #4 comes later
        {u"S 1 Rigelia", u"S 1 Rigelia"},          // #4, Rigel's, keeps its name
        {u"S 1 Mars", u""},                        // no planet is Mars any more
        {u"S 1 Venus", u""},                       //
        {u"N #1 Venus", u"N #1 Venus"},            // #1 gives up Terra for Venus
        {u"S 1 Venus", u"S 1 #1"},                 //
        {u"S 1 Terra", u"S 1 #3"},                 //
        {u"N #2 Mars", u"N #2 Mars"},              //
        {u"S 1 Mars", u"S 1 #2"},                  //
        {u"N #2 Venus", u"N #2 Venus"},            // #1 and #2 are Venus: #2 comes later
        {u"S 1 Venus", u"S 1 #2"},                 //
        {u"S 1 Mars", u""},                        //
        {u"N #2 Kappa", u"N Venus Kappa"},         // Venus is #1's alone again
        {u"S 1 Venus", u"S 1 #1"},                 //
        {u"S 1 Kappa", u"S 1 #2"},                 //
        {u"N Kappa Kappa", u"N #2 Kappa"},         // the same name again
        {u"S 1 Kappa", u"S 1 #2"},                 //
    };
    std::u16string text;
    for (const auto& l : lines) text += std::u16string(l.line) + u"\r\n";
    COrderTurn imported;
    ASSERT_TRUE(imported.Import(text));
    const std::vector<S_ORDERLINE> got = imported.Orders();
    ASSERT_EQ(got.size(), std::size(lines));
    COrderTurn single;
    for (size_t i = 0; i < got.size(); ++i) {
        const std::string line = QString::fromStdU16String(lines[i].line).toStdString();
        EXPECT_EQ(Val(got[i].normalized), Val(std::u16string(lines[i].normalized))) << line;
        EXPECT_EQ(Val(single.Apply(lines[i].line).normalized.toStdU16String()),
                  Val(std::u16string(lines[i].normalized)))
            << "one line at a time: " << line;
    }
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
