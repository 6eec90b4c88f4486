// Relations and votes: race records and the planets' peace and war totals.
#include <cstring>
#include <vector>

#include "client/turndata/orders/tests/OrderFixture.h"

namespace {

constexpr float kRigelFleet = 3 * 4;  // three Rigel cruisers of empty mass 4 at Mars

TEST(RelationOrders, WarAndPeaceMoveTheRacesMassesOnce) {
    COrderTurn turn;
    const S_PLANETSTATE mars = turn.Planet(u"Mars");
    turn.Apply(u"W Rigel");
    EXPECT_EQ(Val(turn.Race(u"Rigel").relation), Val(0));
    EXPECT_FLOAT_EQ(Val(turn.Planet(u"Mars").peaceMass), Val(mars.peaceMass - kRigelFleet));
    EXPECT_FLOAT_EQ(Val(turn.Planet(u"Mars").warMass), Val(mars.warMass + kRigelFleet));
    // A repeated "W" finds the race at war already: nothing moves twice.
    turn.Apply(u"W Rigel");
    EXPECT_FLOAT_EQ(Val(turn.Planet(u"Mars").warMass), Val(mars.warMass + kRigelFleet));
    turn.Apply(u"A Rigel");
    EXPECT_EQ(Val(turn.Race(u"Rigel").relation), Val(1));
    EXPECT_FLOAT_EQ(Val(turn.Planet(u"Mars").peaceMass), Val(mars.peaceMass));
    EXPECT_FLOAT_EQ(Val(turn.Planet(u"Mars").warMass), Val(mars.warMass));
}

TEST(RelationOrders, TheOwnNameMeansEveryOtherRace) {
    COrderTurn turn;
    turn.Apply(u"A Alpha");
    EXPECT_EQ(Val(turn.Race(u"Vega").relation), Val(1));
    EXPECT_EQ(Val(turn.Race(u"Rigel").relation), Val(1));
    EXPECT_EQ(Val(turn.Race(u"Alpha").relation), Val(2)) << "the own race keeps its own relation";
    turn.Apply(u"W Alpha");
    EXPECT_EQ(Val(turn.Race(u"Vega").relation), Val(0));
    EXPECT_EQ(Val(turn.Race(u"Rigel").relation), Val(0));
}

TEST(RelationOrders, RevertRestoresRelationsAndTotals) {
    COrderTurn turn;
    const S_PLANETSTATE mars = turn.Planet(u"Mars");
    ASSERT_TRUE(turn.Import(u"W Rigel\nA Vega\nV Rigel\n"));
    ASSERT_TRUE(turn.DB().RevertToReport());
    EXPECT_EQ(Val(turn.Race(u"Rigel").relation), Val(1));
    EXPECT_EQ(Val(turn.Race(u"Vega").relation), Val(0));
    EXPECT_FLOAT_EQ(Val(turn.Planet(u"Mars").warMass), Val(mars.warMass));
    EXPECT_TRUE(turn.Race(u"Alpha").votedFor.IsNone());
}

// The figures relations and fleet orders write: every planet's mass totals and
// every fleet's figures, as bytes (a total summed in another order differs in
// its last bits).
QByteArray MassesAndFleets(COrderTurn& turn) {
    QByteArray out;
    auto add = [&](const void* data, size_t size) { out.append(static_cast<const char*>(data), qsizetype(size)); };
    for (const auto& [name, link] : turn.planets) {
        const S_PLANETSTATE p = turn.Newest<RK_PLANET>(link);
        const float masses[] = {p.ownMass, p.peaceMass, p.warMass};
        add(masses, sizeof masses);
    }
    for (const auto& [name, f] : turn.Fleets(u"Alpha")) {
        const float figures[] = {f.x, f.y, f.speedLoaded, f.speedCurrent, f.speedEmpty, f.range, f.mass, f.attack};
        add(figures, sizeof figures);
        const int32_t counts[] = {f.groups, f.state};
        add(counts, sizeof counts);
    }
    return out;
}

uint64_t Fnv(const QByteArray& bytes) {
    uint64_t h = 14695981039346656037ull;
    for (char c : bytes) h = (h ^ uint8_t(c)) * 1099511628211ull;
    return h;
}

struct S_MIXEDCASE {
    const char16_t* orders;
    uint64_t file;  // the imported turn's file, its creation time left out
};

class RelationsAmongOtherOrders : public ::testing::TestWithParam<S_MIXEDCASE> {};

// Gifts give Rigel and Vega several groups at one planet, whose masses then
// move between the totals many times, among orders that move groups between
// fleets: an import gives what the lines applied one by one give, and its file
// stays byte for byte as it was.
TEST_P(RelationsAmongOtherOrders, AnImportWritesWhatLineByLineGives) {
    const std::u16string text = GetParam().orders;
    COrderTurn imported, byLine;
    ASSERT_TRUE(imported.Import(text));
    // Every line is taken: a refused one would leave its figures untested.
    for (const S_ORDERLINE& line : imported.Orders())
        EXPECT_EQ(int(line.status), 255) << QString::fromStdU16String(line.line + u": " + line.message).toStdString();
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find(u'\n', at);
        byLine.Apply(text.substr(at, end - at));
        at = end + 1;
    }
    EXPECT_EQ(MassesAndFleets(imported), MassesAndFleets(byLine));
    {
        CObjectLock<CGameDB> lock(&imported.DB());
        CGameDBView view(imported.DB(), CGameDBView::AllAccess);
        const S_STORAGELINK entry = view.FindDirEntry(kKeyReport, RK_HEADER);
        S_GAMEDBHEADER* h = view.RecordAt<RK_HEADER>(S_STORAGELINK(view.EntryPage(entry), 0));
        ASSERT_TRUE(h);
        h->created = 0;
    }
    const uint64_t file = Fnv(imported.Bytes());
    EXPECT_EQ(file, GetParam().file) << std::hex << "file 0x" << file;
}

INSTANTIATE_TEST_SUITE_P(
    SmallOrderFiles, RelationsAmongOtherOrders,
    ::testing::Values(
        S_MIXEDCASE{u"G 2 Rigel 1\nG 7 Rigel 1\nW Rigel\nG 2 Rigel\nA Rigel\nG 7 Rigel 1\nW Rigel\nJ 1 Red\n"
                    u"A Rigel\nW Alpha\nA Alpha\n",
                    0xc25e135e2cc40ef1ull},
        S_MIXEDCASE{u"J 1 Red\nG 3 Vega 2\nA Vega\nS Red Venus\nG 4 Vega 1\nW Vega\nB 3 2\nA Vega\nJ 9 Green\n"
                    u"G 9 Vega\nW Vega\nJ 1 Green\n",
                    0xc45efdc2b6ca379ull},
        S_MIXEDCASE{u"G 2 Rigel 1\nG 3 Vega 1\nW Alpha\nG 9 Rigel\nA Rigel\nG 1 Vega 1\nA Alpha\nW Rigel\n"
                    u"S Red Terra\nW Alpha\nB 4 1\nA Vega\n",
                    0x9fdb2ef630748e20ull}));

}  // namespace
