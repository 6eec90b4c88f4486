// The simulator's window rules and its relations view over a locked set of
// sides (offscreen): side numbers, relation states and lines, a run started
// without relations, relations drawn and clicked, sides added, removed and
// synchronised with the document's sides; the ship calculator's order rules.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include "client/records/SimulatorArchives.h"
#include "client/simulator/SimulatorRules.h"
#include "client/simulator/shipcalc/ShipCalcOrders.h"
#include "client/simulator/tests/SimulatorTestSupport.h"
#include "client/simulator/windows/SimulatorRelations.h"
#include "client/widgets/tests/TestApp.h"
#include "platform/Archive.h"
#include "testsupport/Modal.h"

namespace {

// Stands in for the simulator's document: the sides behind their lock, and the counter from which
// groups get their ids. The counter holds the last id given out, so -1 makes the first group
// number 0.
struct Document {
    CLockedMap<uint8_t, CSimulatorSide> sides;
    int32_t counter = -1;
};

std::list<DROP::S_DROPGROUP> Groups(std::initializer_list<GroupSpec> specs) {
    std::list<DROP::S_DROPGROUP> out;
    for (const GroupSpec& s : specs) out.push_back(MakeGroup(s));
    return out;
}

// The map may be read only under its lock, which is let go again on return.
size_t SideCount(Document& doc) {
    CObjectLock lock(&doc.sides);
    return doc.sides.Value().size();
}

}  // namespace

TEST(SimulatorRules, SideLettersBackToNumbers) {
    // Letters count like spreadsheet columns: in "ab" the first letter is worth (0 + 1) x 26 and
    // the second adds 1, giving 27. Case does not matter, and an empty string gives 0 just as "A"
    // does.
    const std::pair<const char16_t*, int> cases[] = {{u"", 0},    {u"A", 0},   {u"C", 2},  {u"Z", 25},
                                                     {u"AA", 26}, {u"ab", 27}, {u"BA", 52}};
    for (const auto& [letters, number] : cases) EXPECT_EQ(GetSideNumber(letters), number) << number;
    // The round trip covers both sides of the steps from one letter to two (25, 26) and from A to
    // B in front (51, 52). Side numbers are a byte, so the samples stay below 256.
    for (int n : {0, 7, 25, 26, 51, 52, 200})
        EXPECT_EQ(GetSideNumber(QString::fromStdWString(GetSideLetters(uint8_t(n))).toStdU16String()), n);
}

TEST(SimulatorRules, NewSideNumbersNeverTakeOneInUse) {
    SimulatorSides sides;
    EXPECT_EQ(NewSideNumber({}, sides), 0);
    // The usual choice is one above the highest number shown: 5 gives 6, although 1 to 4 are free.
    EXPECT_EQ(NewSideNumber({0, 5}, sides), 6);
    // A side the document holds but the view does not show is not given out again.
    sides.emplace(6, CSimulatorSide(6));
    // With 6 held by the document the search does not go on to 7 but falls back to the lowest
    // number free in both, here 1.
    EXPECT_EQ(NewSideNumber({0, 5}, sides), 1);
    // Past 255 the lowest free number.
    EXPECT_EQ(NewSideNumber({255, 0}, {}), 1);
    std::vector<uint8_t> all;
    for (int i = 0; i < 256; ++i) all.push_back(uint8_t(i));
    // With all 256 numbers taken there is nothing to give, and the result is empty rather than a
    // number in use.
    EXPECT_FALSE(NewSideNumber(all, {}).has_value());
}

TEST(SimulatorRules, RelationStatesCycleAndRunsStartWithEveryPair) {
    // The cycle runs 0, 1, 3, 2 and back to 0, so each step changes one bit and not simply the
    // next number.
    EXPECT_EQ(NextRelationState(0), 1);
    EXPECT_EQ(NextRelationState(1), 3);
    EXPECT_EQ(NextRelationState(3), 2);
    EXPECT_EQ(NextRelationState(2), 0);

    // The first relation joins side 0 to itself, the second has the same window 11 at both ends.
    // Either fault is enough to have it dropped.
    std::vector<S_VIEWSIMULATOR_RELATION> relations{{0, 0, 1, 10, 11}, {1, 2, 1, 11, 11}};
    // The pairs give window id and side number. Once both relations are dropped the list is empty,
    // so the three windows are joined as 0-1, 0-2 and 1-2.
    PrepareRunRelations(relations, {{10, 0}, {11, 1}, {12, 2}});
    ASSERT_EQ(relations.size(), 3u);  // the degenerate ones went, then every pair
    EXPECT_EQ(relations[0].from, 0);
    EXPECT_EQ(relations[0].to, 1);
    EXPECT_EQ(relations[2].from, 1);
    EXPECT_EQ(relations[2].to, 2);
    // Relations that remain are kept as they are.
    std::vector<S_VIEWSIMULATOR_RELATION> kept{{0, 1, 2, 10, 11}};
    // One usable relation is enough to stop the filling in: the pairs 0-2 and 1-2 are not added,
    // and the state 2 is not reset.
    PrepareRunRelations(kept, {{10, 0}, {11, 1}, {12, 2}});
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].state, 2);
}

TEST(SimulatorRules, RelationLinesRunBetweenFacingEdges) {
    const QRect left(0, 0, 100, 50), right(200, 0, 100, 50), below(0, 100, 100, 50);
    // The to window right of the from window: from its left edge to the from window's right edge.
    auto line = RelationLine(left, right);
    ASSERT_TRUE(line);
    // The height 24.5 is halfway between the rectangle's first row 0 and its last row 49. The end
    // at x = 100 is left plus width, one more than QRect::right() gives.
    EXPECT_EQ(line->p1(), QPointF(200, 24.5));
    EXPECT_EQ(line->p2(), QPointF(100, 24.5));
    line = RelationLine(left, below);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->p1().y(), 100);
    EXPECT_EQ(line->p2().y(), 50);
    EXPECT_FALSE(RelationLine(left, QRect(50, 10, 100, 50)));  // overlapping windows: no line
    EXPECT_NEAR(RelationDistance(QLineF(0, 0, 100, 0), QPointF(50, 7)), 7, 1e-9);
    // The point lies on the line's extension, so the distance to an endless line would be 0. The
    // 30 is measured to the segment's end at 100, which keeps clicks beyond a relation from
    // hitting it.
    EXPECT_NEAR(RelationDistance(QLineF(0, 0, 100, 0), QPointF(130, 0)), 30, 1e-9);
}

TEST(ShipCalcOrders, NamesAndDesignsTheOrderNeeds) {
    S_SHIPTYPERECORD design;
    // A drive of 1 alone is a valid design, so in the cases below only the name decides.
    design.drive = 1;
    // The player's existing names are held in lower case; "Scout" and "SCOUT" are both refused
    // because the name is compared without regard to case.
    const std::set<QString> own{QStringLiteral("scout")};
    struct Case {
        const char* name;
        uint32_t options;
        bool ok;
    };
    // Option bit 0x2 lets a name begin with an underscore. An underscore inside is no obstacle in
    // itself: "Scout_N" passes where "Cruiser_Research" does not.
    const Case cases[] = {
        {"X", 0, true},        {"", 0, false},         {"Two words", 0, false}, {"Cruiser_Research", 0, false},
        {"_Secret", 0, false}, {"_Secret", 0x2, true}, {"Scout", 0, false},     {"SCOUT", 0, false},
        {"Scout_N", 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CanOrderDesign(QString::fromLatin1(c.name), design, c.options, own), c.ok) << c.name;

    struct DesignCase {
        float d, w;
        int a;
        float s, c;
        bool valid;
    };
    // A part is either absent or at least 1, so a drive or cargo of 0.5 fails. Weapons and
    // armament must come together, and a design of nothing but zeros is refused. A drive is not
    // required: weapons 2 with armament 3 pass.
    const DesignCase designs[] = {{1, 0, 0, 0, 0, true},    {0.5f, 0, 0, 1, 0, false}, {1, 1, 0, 0, 0, false},
                                  {1, 0, 1, 0, 0, false},   {0, 2, 3, 0, 0, true},     {0, 0, 0, 0, 0, false},
                                  {1, 0, 0, 0, 0.5f, false}};
    for (const DesignCase& d : designs) {
        S_SHIPTYPERECORD t;
        t.drive = d.d;
        t.weapons = d.w;
        t.armament = d.a;
        t.shields = d.s;
        t.cargo = d.c;
        EXPECT_EQ(IsValidShipDesign(t), d.valid) << d.d << " " << d.w << " " << d.a;
    }
    // The order writes the armament as a whole number between drive and weapons, and the other
    // parts with two decimals. A part that is absent is still written, since the values are told
    // apart by position.
    EXPECT_EQ(DesignOrder(QStringLiteral("X"), design), QStringLiteral("D X 1.00 0 0.00 0.00 0.00"));
    S_SHIPTYPERECORD cruiser;
    cruiser.drive = 10;
    cruiser.armament = 2;
    cruiser.weapons = 3.5f;
    cruiser.shields = 4;
    cruiser.cargo = 1.25f;
    // The design line comes before the production line that names it, in one text parted by a line
    // break.
    EXPECT_EQ(DesignAndProduceOrder(QStringLiteral("Cruiser"), cruiser, QStringLiteral("Home")),
              QStringLiteral("D Cruiser 10.00 2 3.50 4.00 1.25\nP Home SHIP Cruiser"));
    // The side menu: the sides in order and one after the last.
    EXPECT_EQ(CalculatorSideNumbers({}), std::vector<uint8_t>{0});
    // The input need not be sorted. The extra entry is one above the highest side, 3 after 2, and
    // not the gap at 1.
    EXPECT_EQ(CalculatorSideNumbers({2, 0}), (std::vector<uint8_t>{0, 2, 3}));
    // After 255 no further number fits into a byte, so no entry is added instead of wrapping round
    // to 0.
    EXPECT_EQ(CalculatorSideNumbers({255}), std::vector<uint8_t>{255});
}

// Gives each test an empty document and a view on it. The view works through pointers to the
// document's sides and counter, so it must not outlive them.
class RelationsViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application has to exist before the first widget is made.
        TestApp();
        view = std::make_unique<CSimulatorRelations>(&doc.sides, &doc.counter, false, 7u);
        view->resize(900, 400);
        view->show();
    }
    void TearDown() override { view.reset(); }

    // Declared before the view so that it is also destroyed after it, even when TearDown has not
    // run.
    Document doc;
    std::unique_ptr<CSimulatorRelations> view;
};

TEST_F(RelationsViewTest, GroupsGoIntoSidesWithNewIdsAndNewNumbers) {
    // A side of -1 asks for a new side. The two groups become side 0 with the ids 0 and 1.
    view->AddGroups(-1, Groups({{10, 1, 2, 1}, {5, 0, 0, 3}}), QPoint(100, 10));
    view->AddGroups(0, Groups({{3, 2, 1, 1}}), QPoint(0, 0));
    view->AddGroups(9, Groups({{1, 1, 1, 1}}), QPoint(300, 10));  // no side 9: a new side
    ASSERT_EQ(view->SideWindows().size(), 2u);
    EXPECT_EQ(view->SideWindows()[1]->Side(), 1);
    CObjectLock lock(&doc.sides);
    const auto& sides = doc.sides.Value();
    ASSERT_EQ(sides.at(0).groups.size(), 3u);
    // Ids run on through the whole document and do not restart per side: the group added to side 0
    // later gets 2, and the one in side 1 gets 3.
    EXPECT_EQ(sides.at(0).groups[2].Id(), 2);
    EXPECT_EQ(sides.at(1).groups[0].Id(), 3);
    EXPECT_EQ(doc.counter, 3);  // the document's counter advanced with every group
    EXPECT_EQ(sides.at(0).totals[2].id, 2);
}

TEST_F(RelationsViewTest, StartingWithoutRelationsJoinsEverySideAndRunsTheCount) {
    view->AddGroups(-1, Groups({{20, 2, 2, 1}}), QPoint(100, 10));
    view->AddGroups(-1, Groups({{20, 1, 3, 2}}), QPoint(300, 10));
    S_CALCULATION_MODE mode = view->Control().Mode();
    // The function passed along supplies the count, so the command runs without asking the user.
    view->Control().RunCommand(CSimulatorControl::CMD_FIXED_COUNT, [] { return std::optional<int>(50); });
    EXPECT_EQ(view->Control().Mode().mode, 1);
    EXPECT_EQ(view->Control().Mode().count, 50);
    view->Start();
    ASSERT_EQ(view->Relations().size(), 1u);
    EXPECT_EQ(view->Relations()[0].state, kRelationAll);
    // A fixed run ends by itself and reports its battles.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view->Statistics().battles == 50 && !view->Worker().IsRunning(); }, 10000));
    EXPECT_EQ(view->Control().Toggle(), 0);
    EXPECT_EQ(view->Control().CountText(), QStringLiteral("50"));
    const auto& figures = view->Statistics().sides;
    ASSERT_EQ(figures.size(), 2u);
    // Wins, undecided battles and losses have to add up to the count, so no battle is lost or
    // counted twice.
    EXPECT_EQ(figures.at(0).wins + figures.at(0).undecided + figures.at(0).Losses(50), 50);
    (void)mode;
}

TEST_F(RelationsViewTest, RelationsAreDrawnOnceAndClickedThroughTheirStates) {
    CSimulatorSideWindow* a = view->NewSide(QPoint(100, 10));
    CSimulatorSideWindow* b = view->NewSide(QPoint(400, 10));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(SideCount(doc), 2u);
    EXPECT_TRUE(view->AddRelation(a->Id(), b->Id()));
    // The pair counts as the same whichever end comes first, so the reverse direction is refused
    // too. A side cannot be related to itself.
    EXPECT_FALSE(view->AddRelation(b->Id(), a->Id()));  // a relation between the two exists already
    EXPECT_FALSE(view->AddRelation(a->Id(), a->Id()));
    ASSERT_EQ(view->Relations().size(), 1u);
    EXPECT_EQ(view->Relations()[0].selected, 1);
    // The middle of the gap between the two windows, at the height of their centres, where the
    // line between facing edges passes.
    const QPoint middle((a->geometry().right() + b->geometry().left()) / 2, a->geometry().center().y());
    view->ClickAt(QPoint(20, 300));  // nothing there: the selection goes
    EXPECT_EQ(view->Relations()[0].selected, 0);
    // A click on a relation that is not selected leaves its state alone; only a further click on
    // the selected one moves it on. That is why the click at (20, 300) first takes the selection
    // away.
    view->ClickAt(middle);  // selects only
    EXPECT_EQ(view->Relations()[0].state, kRelationAll);
    view->ClickAt(middle + QPoint(0, 6));  // within reach: the next state
    EXPECT_EQ(view->Relations()[0].state, kRelationToFrom);
    // The period removes the selected relation.
    QTest::keyClick(view.get(), Qt::Key_Period);
    EXPECT_TRUE(view->Relations().empty());
}

TEST_F(RelationsViewTest, RemovingASideTakesItsRelationsAndTheDocumentsSide) {
    for (int x : {100, 300, 500}) view->AddGroups(-1, Groups({{2, 1, 1, 1}}), QPoint(x, 10));
    // The run is started only because that joins the three sides in pairs; its battles do not
    // matter here.
    view->Start();
    view->Stop();
    ASSERT_EQ(view->Relations().size(), 3u);
    view->RemoveSide(1);
    EXPECT_EQ(view->SideWindows().size(), 2u);
    // Of the pairs 0-1, 0-2 and 1-2, two have side 1 at an end and go with it.
    ASSERT_EQ(view->Relations().size(), 1u);
    EXPECT_EQ(view->Relations()[0].from, 0);
    EXPECT_EQ(view->Relations()[0].to, 2);
    EXPECT_EQ(SideCount(doc), 2u);
    // With windows 0 and 2 left the next side is 3.
    EXPECT_EQ(view->NewSide(QPoint(700, 10))->Side(), 3);
}

TEST_F(RelationsViewTest, SynchroniseFollowsTheDocumentsSides) {
    view->AddGroups(-1, Groups({{2, 1, 1, 1}}), QPoint(100, 10));
    {
        CObjectLock lock(&doc.sides);
        doc.sides.Value().erase(0);
        CSimulatorSide side(4);
        side.description = QStringLiteral("Fleet");
        doc.sides.Value().emplace(4, side);
    }
    view->Synchronise();
    ASSERT_EQ(view->SideWindows().size(), 1u);
    EXPECT_EQ(view->SideWindows()[0]->Side(), 4);
    EXPECT_EQ(view->SideWindows()[0]->Description(), QStringLiteral("Fleet"));
    // With true the document's sides are removed along with the windows; with false they stay in
    // the document.
    view->Clear(true);
    EXPECT_TRUE(view->SideWindows().empty());
    EXPECT_EQ(SideCount(doc), 0u);
}

TEST_F(RelationsViewTest, ABattleBecomesSidesAtWarWithEachOther) {
    S_VIEWERSIDE first, second;
    S_VIEWERGROUP g;
    g.race = u"Zorgons";
    g.typeName = u"Cruiser";
    g.design.drive = 3;
    g.design.weapons = 2;
    g.design.armament = 1;
    S_GROUPTECHSTATE state;
    state.ships = 4;
    for (float& t : state.tech) t = 1;
    // Two states of four ships each. They become two separate groups in the simulator, because a
    // group there has a single set of technology levels.
    g.states = {state, state};
    first.groups = {g};
    // The same group is used again with only the race changed; the first side already holds its
    // own copy.
    g.race = u"Krell";
    second.groups = {g};
    view->AddBattle({first, second});
    ASSERT_EQ(view->SideWindows().size(), 2u);
    ASSERT_EQ(view->Relations().size(), 1u);
    EXPECT_EQ(view->Relations()[0].state, kRelationAll);
    CObjectLock lock(&doc.sides);
    // One group per technology state of each battle group.
    EXPECT_EQ(doc.sides.Value().at(0).groups.size(), 2u);
    EXPECT_EQ(doc.sides.Value().at(1).groups[0].data.owner.raceName, u"Krell");
}

TEST_F(RelationsViewTest, BattleTablesGoToAFileAndComeBackAsNewSides) {
    view->AddGroups(-1, Groups({{3, 1, 2, 1}}), QPoint(100, 10));
    view->AddGroups(-1, Groups({{4, 0, 0, 2}}), QPoint(300, 10));
    view->Start();
    view->Stop();
    // New relations start as kRelationAll, so another state is chosen here: finding it after
    // loading shows that it was read and not filled in by default.
    view->SetRelationState(0, kRelationFromTo);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fight.btl"));
    QString error;
    ASSERT_TRUE(view->SaveBattleTable(path, error)) << error.toStdString();
    // Into a view without windows (the document keeps its sides 0 and 1): two new sides.
    view->Clear(false);
    ASSERT_TRUE(view->LoadBattleTable(path, error)) << error.toStdString();
    ASSERT_EQ(view->SideWindows().size(), 2u);
    // Sides 0 and 1 are still taken in the document although no window shows them, so the loaded
    // sides move up to 2 and 3.
    EXPECT_EQ(view->SideWindows()[0]->Side(), 2);
    EXPECT_EQ(view->SideWindows()[1]->Side(), 3);
    ASSERT_EQ(view->Relations().size(), 1u);
    const S_VIEWSIMULATOR_RELATION& loaded = view->Relations()[0];
    EXPECT_EQ(loaded.state, kRelationFromTo);
    // Window ids are not carried over from the old windows; the loaded relation has to point at
    // the newly made ones.
    EXPECT_EQ(loaded.fromWindow, view->SideWindows()[0]->Id());
    EXPECT_EQ(loaded.toWindow, view->SideWindows()[1]->Id());
    {
        CObjectLock lock(&doc.sides);
        EXPECT_EQ(doc.sides.Value().at(2).groups.at(0).Ships(), 3);
        EXPECT_EQ(doc.sides.Value().at(3).groups.at(0).Ships(), 4);
    }
    // A missing file changes nothing.
    EXPECT_FALSE(view->LoadBattleTable(dir.filePath(QStringLiteral("none.btl")), error));
    EXPECT_EQ(view->SideWindows().size(), 2u);
}

TEST_F(RelationsViewTest, ANameTypedWithoutExtensionIsSavedAndOpenedAsABattleTable) {
    view->AddGroups(-1, Groups({{3, 1, 2, 1}}), QPoint(100, 10));
    view->AddGroups(-1, Groups({{4, 0, 0, 2}}), QPoint(300, 10));
    view->Start();
    view->Stop();
    view->SetRelationState(0, kRelationToFrom);
    QTemporaryDir dir;
    // The user types a bare name into the file dialog and presses Enter.
    auto typeName = [&](QFileDialog& dialog) {
        dialog.setDirectory(dir.path());
        // This is the object name of the name field in Qt's own file dialog. A native dialog has
        // no such child, so the assertion below would stop here.
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("fight"));
        QTest::keyClick(edit, Qt::Key_Return);
    };
    ASSERT_TRUE(WithModal<QFileDialog>([&] { view->RunCommand(CSimulatorRelations::CMD_SAVE); }, typeName));
    // Exactly one file may result: the name with the extension added, and none under the bare
    // name.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("fight"))));
    QFile saved(dir.filePath(QStringLiteral("fight.btl")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The sides are written by number and the direction in letters, tf for kRelationToFrom.
    EXPECT_TRUE(saved.readAll().contains("* from=0 to=1 state=tf")) << "the relations are kept";
    // Opened by the same bare name: the battle table with its relation.
    view->Clear(false);
    ASSERT_TRUE(WithModal<QFileDialog>([&] { view->RunCommand(CSimulatorRelations::CMD_LOAD); }, typeName));
    ASSERT_EQ(view->SideWindows().size(), 2u);
    ASSERT_EQ(view->Relations().size(), 1u);
    EXPECT_EQ(view->Relations()[0].state, kRelationToFrom);
}

TEST(SimulatorSideWindow, WinBarColoursAndTexts) {
    TestApp();
    // The colour runs from red through yellow to green. At 50 percent both red and green are full,
    // so the middle is bright and not a dull mixture.
    EXPECT_EQ(CSimulatorSideWindow::WinColor(0), QColor(255, 0, 0));
    EXPECT_EQ(CSimulatorSideWindow::WinColor(50), QColor(255, 255, 0));
    EXPECT_EQ(CSimulatorSideWindow::WinColor(100), QColor(0, 255, 0));
    CSimulatorSideWindow w(7482, 1, nullptr);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("B"));
    // Without statistics there are no battles to divide by, and the text is 0.0%.
    EXPECT_EQ(w.WinText(), QStringLiteral("0.0%"));
    S_SIMULATOR_STATISTICS s;
    s.battles = 8;
    s.sides[1].wins = 3;
    w.SetStatistics(s);
    // 3 wins in 8 battles. The window picks its own entry, side 1, out of the statistics.
    EXPECT_EQ(w.WinText(), QStringLiteral("37.5%"));
    // A run left going for hours: the averages per battle, whatever the count.
    ASSERT_TRUE(CStringTable::Load(QStringLiteral(ZELK_SOURCE_DIR "/loc/ZELK_eng.xml")));
    s.battles = 39'000'001;
    // The figures for guns and mass are averages per battle already, so they are small beside the
    // count. The wins are a total: 30,000,000 x 100 is 3,000,000,000, more than a signed 32-bit
    // integer holds, so percentages need a wider type.
    s.sides[1] = {.wins = 30'000'000, .gunsAtStart = 66, .survivingGuns = 66, .massAtStart = 198, .survivingMass = 198};
    w.SetStatistics(s);
    w.resize(148, 114);
    w.grab();  // painting the bars of such a count must not overflow
    EXPECT_EQ(w.WinText(), QStringLiteral("76.9%"));
    EXPECT_TRUE(w.MassText().contains(QStringLiteral("198.00 of 198.00"))) << w.MassText().toStdString();
    EXPECT_TRUE(w.GunsText().contains(QStringLiteral("66 of 66"))) << w.GunsText().toStdString();
}

TEST_F(RelationsViewTest, ABatchEndsWithTheSetUpForItsMacroAndTheNextBatchRunsOnRequest) {
    view->AddGroups(-1, Groups({{5, 1, 2, 1}}), QPoint(100, 10));
    view->AddGroups(-1, Groups({{5, 1, 2, 1}}), QPoint(300, 10));
    int batches = 0;
    QObject::connect(view.get(), &CSimulatorRelations::batchComplete, [&] { ++batches; });
    S_CALCULATION_MODE batch;
    batch.count = 0;  // a batch runs at least one battle
    batch.macro = QStringLiteral("tune");
    // The empty argument is the place of the function that asks for a fixed count, which a batch
    // does not use. The count of 0 is raised to 1 when the mode is taken over.
    view->Control().RunCommand(CSimulatorControl::CMD_BATCH, {}, [&] { return std::optional(batch); });
    EXPECT_EQ(view->Control().Mode().mode, 2);
    EXPECT_EQ(view->Control().Mode().count, 1);
    view->Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return batches == 1; }, 10000));
    // The smart pointer keeps the context alive for the checks below, whatever the view does with
    // its own.
    const AUTO::CSmartPtr<CSimulatorsOptimizationContext> context = view->BatchContext();
    EXPECT_EQ(context->description, QStringLiteral("tune"));
    EXPECT_EQ(context->sides.size(), 2u);
    ASSERT_EQ(context->relations.size(), 1u);
    // The macro grew a side; its result asks for the next batch.
    {
        CObjectLock lock(&doc.sides);
        doc.sides.Value().emplace(7, CSimulatorSide(7));
    }
    // True asks for another batch. The windows are brought into line with the document first, so
    // the side added above takes part and has a window.
    view->BatchDone(true);
    EXPECT_EQ(view->SideWindows().size(), 3u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return batches == 2; }, 10000));
    view->BatchDone(false);
    // Without this pause the check would pass even if a further batch had been started, since it
    // could not have ended yet.
    QTest::qWait(100);
    EXPECT_EQ(batches, 2);
}

TEST(BatchSimulationsConfig, OffersTheCompiledFunctionsAndKeepsACountOfAtLeastOne) {
    TestApp();
    S_CALCULATION_MODE mode;
    mode.macro = QStringLiteral("tune");
    mode.flag = 1;
    // No function is compiled here, yet the macro named by the mode still stands in the box, so
    // opening the dialog does not lose it.
    MACRO_MAP macros;
    CBatchSimulationsConfig dialog(mode, &macros);
    EXPECT_EQ(dialog.Macros()->currentText(), QStringLiteral("tune"));
    dialog.Count()->setValue(0);
    const S_CALCULATION_MODE chosen = dialog.Mode();
    EXPECT_EQ(chosen.mode, 2);
    EXPECT_EQ(chosen.count, 1);
    // The dialog has to hand back the flag it was given along with the edited values.
    EXPECT_EQ(chosen.flag, 1);
}

// The set-up goes through the document file's form of a batch set-up, as a save and an open do.
S_BATCHSETUP ThroughTheFile(const S_BATCHSETUP& setup) {
    // SerializeBatchSetup both reads and writes through its argument, depending on the archive, so
    // storing needs a copy that may be changed.
    S_BATCHSETUP out = setup;
    CMemStream mem;
    {
        CArchive ar(mem, CArchive::store);
        SerializeBatchSetup(ar, out);
    }
    CMemStream back(mem.Bytes());
    CArchive ar(back, CArchive::load);
    S_BATCHSETUP read;
    SerializeBatchSetup(ar, read);
    return read;
}

TEST_F(RelationsViewTest, RelationsPlacesDescriptionsAndRunSettingsComeBackInANewView) {
    CSimulatorSideWindow* a = view->NewSide(QPoint(100, 10));
    CSimulatorSideWindow* b = view->NewSide(QPoint(400, 10));
    CSimulatorSideWindow* c = view->NewSide(QPoint(250, 200));
    ASSERT_TRUE(a && b && c);
    a->SetDescription(QStringLiteral("home fleet"));
    ASSERT_TRUE(view->AddRelation(a->Id(), b->Id()));
    ASSERT_TRUE(view->AddRelation(c->Id(), b->Id()));
    view->SetRelationState(0, kRelationToFrom);
    // State 0 is still a relation, not a removed one, and has to come back as such.
    view->SetRelationState(1, 0);
    view->Control().RunCommand(CSimulatorControl::CMD_FIXED_COUNT, [] { return std::optional<int>(77); });
    S_BATCHSETUP state;
    view->StoreState(state);
    S_BATCHSETUP kept;
    // The keeper writes to a local variable, so the view that holds it must be closed before this
    // test ends.
    view->SetSetupKeeper([&kept](const S_BATCHSETUP& s) { kept = s; });
    // A side window dragged by its inside reaches the keeper at once.
    const QPoint inside(b->width() / 2, b->height() / 2);
    QTest::mousePress(b, Qt::LeftButton, Qt::NoModifier, inside);
    QTest::mouseMove(b, inside + QPoint(20, 2));
    QTest::mouseRelease(b, Qt::LeftButton, Qt::NoModifier, inside + QPoint(20, 2));
    // The entries are keyed by side number and hold the window's position: the drag by (20, 2)
    // takes side 1 from (400, 10) to (420, 12).
    EXPECT_EQ(kept.keyed.at(1).first, 420);
    EXPECT_EQ(kept.keyed.at(1).second, 12);
    // Back to the place it had when the state was stored, so that the set-up handed over on
    // closing can equal it. Clearing the kept one makes sure that the result comes from the
    // closing and not from the drag.
    b->move(400, 10);
    kept = {};
    view.reset();  // closing hands the set-up to its keeper
    EXPECT_EQ(kept, state);

    // The document still has its three sides, so the new view shows windows for them at once, but
    // it knows no relations until RestoreState. The pointers to the old windows are dead from the
    // reset on.
    view = std::make_unique<CSimulatorRelations>(&doc.sides, &doc.counter, false, 7u);
    view->show();
    ASSERT_EQ(view->SideWindows().size(), 3u);
    EXPECT_TRUE(view->Relations().empty());
    view->RestoreState(ThroughTheFile(state));
    ASSERT_EQ(view->Relations().size(), 2u);
    const auto& r = view->Relations();
    EXPECT_EQ(std::tuple(r[0].from, r[0].to, r[0].state), std::tuple(uint8_t(0), uint8_t(1), kRelationToFrom));
    EXPECT_EQ(std::tuple(r[1].from, r[1].to, r[1].state), std::tuple(uint8_t(2), uint8_t(1), 0));
    // Each relation joins the new windows of its sides.
    EXPECT_EQ(r[0].fromWindow, view->WindowOfSide(0)->Id());
    EXPECT_EQ(r[1].toWindow, view->WindowOfSide(1)->Id());
    EXPECT_EQ(view->WindowOfSide(2)->pos(), QPoint(250, 200));
    EXPECT_EQ(view->WindowOfSide(0)->Description(), QStringLiteral("home fleet"));
    EXPECT_EQ(view->Control().Mode().mode, 1);
    EXPECT_EQ(view->Control().Mode().count, 77);
    {
        CObjectLock lock(&doc.sides);
        EXPECT_EQ(doc.sides.Value().at(0).description, QStringLiteral("home fleet"));
    }
}

TEST_F(RelationsViewTest, AStateNamingSidesWithoutWindowsOrBadSettingsRestoresSafely) {
    CSimulatorSideWindow* a = view->NewSide(QPoint(100, 10));
    ASSERT_TRUE(a);
    S_BATCHSETUP state;
    state.mode = 9;    // no such run mode
    state.count = -4;  // no count below 1
    // A position outside to the left and above is pulled back to the nearest visible one, here (0,
    // 0).
    state.keyed[0] = {-500, -20, QStringLiteral("x")};
    state.keyed[7] = {10, 10, QStringLiteral("gone")};
    // Side 0 has a window and side 7 has none. The relation is kept all the same, with -1 as the
    // window at the missing end.
    state.relations = {{0, 7, 1}};
    view->RestoreState(state);
    ASSERT_EQ(view->Relations().size(), 1u);
    EXPECT_EQ(view->Relations()[0].toWindow, -1);  // drawn nowhere, left out of runs
    EXPECT_EQ(a->pos(), QPoint(0, 0));
    // An unknown run mode falls back to 0, and the count of -4 is raised to the lowest allowed, 1.
    EXPECT_EQ(view->Control().Mode().mode, 0);
    EXPECT_EQ(view->Control().Mode().count, 1);
    // A set-up of the other kind is not the simulator's.
    S_BATCHSETUP other;
    other.kind = 1;
    // This set-up has no relations. If it were applied, the list would be emptied, so the one
    // relation left shows that it was ignored.
    view->RestoreState(other);
    EXPECT_EQ(view->Relations().size(), 1u);
}
