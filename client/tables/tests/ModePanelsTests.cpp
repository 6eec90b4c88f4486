// The tables' own mode panels: the rules that enable their controls (without
// a window), and the panels offscreen over a fake view access: what each
// control sends to the view's mode setter, what the panels show at first,
// and a picture of the groups panel beside its table.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include "client/script/TableCatalog.h"
#include "client/tables/GroupsModeDialog.h"
#include "client/tables/IncomingModeDialog.h"
#include "client/tables/PlanetsModeDialog.h"
#include "client/tables/RacesModeDialog.h"
#include "client/tables/TypesModeDialog.h"
#include "client/tables/tests/TableTestFixture.h"
#include "client/widgets/WindowContext.h"

using namespace tabletest;

namespace {

// Checks how a mode record becomes a set of enabled controls, and how a control's change becomes a
// new record. The rule tests pass a record and a frame number to plain functions and compare the
// result. The panel tests fill in a CFakeAccess first, build a real panel over it, drive the
// controls in code and read back what arrived through SetMode. Panel and fake work on one running
// record, so each step starts from what the step before left. The last test opens the panel
// through the view itself.
constexpr int32_t kTable = 9831;

// Plays the view's part for a panel. SetMode both replaces the record, so the next Mode() returns
// what was just set, and appends it to a list, so a test can count the calls as well as read the
// last values.
template <class Values>
class CFakeAccess : public IModeAccess<Values> {
public:
    Values mode;
    std::vector<Values> sets;
    // 0 counts as neither the planets nor the ship types frame; a test that wants one of those
    // sets it before building the panel.
    int frame = 0;
    Values Mode() const override { return mode; }
    void SetMode(const Values& values) override {
        mode = values;
        sets.push_back(values);
    }
    QStringList RaceNames() const override { return {QStringLiteral("Alpha"), QStringLiteral("Beta")}; }
    int FrameCommandId() const override { return frame; }
};

TEST(ModePanelRules, GroupsControlsFollowTheRaceFilterTheSelectionAndTheFrame) {
    struct S_CASE {
        int raceFilter;
        bool bySelection;
        int frame;
        S_GROUPSPANELSTATE expected;  // race name, own always, selection filters, reach, by selection
    };
    // Race filter 4 alone enables the race name, and 2 to 4 enable "own always". The selection
    // filters follow bySelection even in the planets frame (fifth row), where the reach and the
    // selection box itself are off.
    const S_CASE cases[] = {
        {0, true, 0, {false, false, true, true, true}},
        {1, false, 0, {false, false, false, false, true}},
        {2, true, 0, {false, true, true, true, true}},
        {4, true, 0, {true, true, true, true, true}},
        {4, true, kPlanetsFrameCommand, {true, true, true, false, false}},
        {3, false, kTypesFrameCommand, {false, true, false, false, true}},
    };
    for (const S_CASE& c : cases) {
        S_GROUPSMODEVALUES v;
        v.raceFilter = c.raceFilter;
        v.filterBySelection = c.bySelection;
        EXPECT_EQ(GroupsPanelState(v, c.frame), c.expected) << c.raceFilter << " " << c.bySelection << " " << c.frame;
    }
    // Switching the selection off takes the race filters that need it back to all groups.
    for (auto [filter, on, after] : {std::tuple{2, false, 0}, {3, false, 0}, {4, false, 4}, {2, true, 2}}) {
        S_GROUPSMODEVALUES v;
        v.raceFilter = filter;
        EXPECT_EQ(WithFilterBySelection(v, on).raceFilter, after) << filter << " " << on;
        EXPECT_EQ(WithFilterBySelection(v, on).filterBySelection, on);
    }
    // The last argument is the lowest result allowed: 1 - 1 = 0 is raised to 1, while 5 - 1 = 4 is
    // above its floor of 0 and stays.
    EXPECT_EQ(StepNumber(1, -1, 1), 1);
    EXPECT_EQ(StepNumber(0, 1, 0), 1);
    EXPECT_EQ(StepNumber(5, -1, 0), 4);
}

TEST(ModePanelRules, ShipTypesControlsFollowTheFlagsAndTheFrame) {
    struct S_CASE {
        const char* what;
        bool raceFlag, second, fourth;
        int target, frame;
        S_TYPESPANELSTATE expected;  // race name, value, target, fourth, second, race flag
    };
    // In the types frame the fourth flag and the race flag shut each other out: with the fourth
    // set the race flag is disabled, with the race flag set the fourth is. The second flag is
    // enabled only in the rows with frame 0. Target 2 with the fourth flag enables the value
    // without the second flag.
    const S_CASE cases[] = {
        {"plain, nothing set", false, false, false, 0, 0, {false, false, false, false, true, true}},
        {"race flag", true, false, false, 0, 0, {true, false, false, false, true, true}},
        {"second flag", false, true, false, 0, 0, {false, true, false, false, true, true}},
        {"types frame, fourth", false, false, true, 2, kTypesFrameCommand, {false, true, true, true, false, false}},
        {"types frame, race", true, false, false, 0, kTypesFrameCommand, {true, false, false, false, false, true}},
        {"planets frame", false, false, true, 2, kPlanetsFrameCommand, {false, true, false, false, false, false}},
    };
    for (const S_CASE& c : cases) {
        S_TYPESMODEVALUES v;
        v.raceFlag = c.raceFlag;
        v.second = c.second;
        v.fourth = c.fourth;
        v.target = c.target;
        EXPECT_EQ(TypesPanelState(v, c.frame), c.expected) << c.what;
    }
    // With both flags set the frame decides which one is dropped at the start: the types frame
    // keeps the fourth, frame 0 keeps the second.
    S_TYPESMODEVALUES both;
    both.second = both.fourth = true;
    EXPECT_FALSE(TypesPanelStart(both, kTypesFrameCommand).second);
    EXPECT_TRUE(TypesPanelStart(both, kTypesFrameCommand).fourth);
    EXPECT_TRUE(TypesPanelStart(both, 0).second);
    EXPECT_FALSE(TypesPanelStart(both, 0).fourth);
}

class ModePanelsTest : public ::testing::Test {
protected:
    // The test's own tables' catalog (column sets, filters).
    CTableCatalog catalog;
    // Where the test's views keep their state.
    CWindowContexts contexts;
    // Qt needs its application object before a widget is built, so App() comes first, ahead of the
    // views in the test bodies.
    void SetUp() override {
        App();
        MakeTable(catalog, kTable);
    }
};

// The order of the locals matters here and in the tests below. They are destroyed in reverse, so
// the panel goes before the access it calls and before its parent view, which would otherwise try
// to delete a child living on the stack.
TEST_F(ModePanelsTest, GroupsPanelSendsEachChangeToTheViewsModeSetter) {
    CTableView view(catalog, kTable, Rows());
    CFakeAccess<S_GROUPSMODEVALUES> access;
    access.mode.raceFilter = 2;
    CGroupsModeDialog panel(&view, &access);
    EXPECT_TRUE(access.sets.empty());  // opening the panel changes nothing
    EXPECT_TRUE(panel.RaceFilter()->button(2)->isChecked());
    EXPECT_FALSE(panel.RaceName()->isEnabled());
    EXPECT_TRUE(panel.Check(CGroupsModeDialog::SHOW_OWN)->isEnabled());

    panel.RaceFilter()->button(4)->click();
    EXPECT_EQ(access.mode.raceFilter, 4);
    EXPECT_TRUE(panel.RaceName()->isEnabled());
    // Emitted by hand because QComboBox sends activated for a user's choice, not for a change made
    // in code. Index 1 is the second entry of RaceNames(), Beta.
    emit panel.RaceName()->activated(1);
    EXPECT_EQ(access.mode.raceName, QStringLiteral("Beta"));
    panel.ReachTurns()->setValue(3);
    EXPECT_EQ(access.mode.reachTurns, 3);
    panel.Check(CGroupsModeDialog::HIDE_LIGHT)->click();
    EXPECT_TRUE(access.mode.hideLightGroups);

    // Clearing the selection filter while the race filter needs it takes it back to all groups.
    panel.RaceFilter()->button(3)->click();
    const size_t before = access.sets.size();
    // One click clears the box because filterBySelection is on in a default record and nothing
    // above has changed it.
    panel.Check(CGroupsModeDialog::BY_SELECTION)->click();
    // Two fields change, the selection flag and the race filter (3 to 0), but they must arrive in
    // one record; checking button 0 in response must not cause a second call.
    ASSERT_EQ(access.sets.size(), before + 1);  // one setter call
    EXPECT_FALSE(access.mode.filterBySelection);
    EXPECT_EQ(access.mode.raceFilter, 0);
    EXPECT_TRUE(panel.RaceFilter()->button(0)->isChecked());
    EXPECT_FALSE(panel.RaceFilter()->button(3)->isEnabled());
    EXPECT_FALSE(panel.ReachTurns()->isEnabled());
    EXPECT_EQ(access.mode.raceName, QStringLiteral("Beta"));  // the rest of the record stays
    EXPECT_TRUE(access.mode.hideLightGroups);
}

// The record keeps its default, with the selection filter on, so the reach is disabled here by the
// frame and not by a cleared selection.
TEST_F(ModePanelsTest, GroupsPanelInThePlanetsFrameHasNoSelectionControls) {
    CTableView view(catalog, kTable, Rows());
    CFakeAccess<S_GROUPSMODEVALUES> access;
    access.frame = kPlanetsFrameCommand;
    CGroupsModeDialog panel(&view, &access);
    EXPECT_FALSE(panel.Check(CGroupsModeDialog::BY_SELECTION)->isEnabled());
    EXPECT_FALSE(panel.ReachTurns()->isEnabled());
}

TEST_F(ModePanelsTest, RacesPanelKeepsTheTurnsAtOneOrMore) {
    CTableView view(catalog, kTable, Rows());
    CFakeAccess<S_RACESMODEVALUES> access;
    access.mode.turns = 4;
    CRacesModeDialog panel(&view, &access);
    EXPECT_FALSE(panel.Turns()->isEnabled());
    panel.Check(CRacesModeDialog::SECOND)->click();
    EXPECT_TRUE(access.mode.second);
    EXPECT_TRUE(panel.Turns()->isEnabled());
    // The spin box has to accept 0, or setValue would clamp it; the 0 reaches the record unchanged
    // and is raised to 1 only when editing finishes.
    panel.Turns()->setValue(0);  // typed
    EXPECT_EQ(access.mode.turns, 0);
    emit panel.Turns()->editingFinished();  // and left
    EXPECT_EQ(access.mode.turns, 1);
    // Since the box's range lets 0 in, the stop at 1 has to come from the stepping, as in
    // StepNumber(1, -1, 1).
    panel.Turns()->stepDown();
    EXPECT_EQ(panel.Turns()->value(), 1);
    panel.Turns()->stepUp();
    EXPECT_EQ(access.mode.turns, 2);
}

TEST_F(ModePanelsTest, ShipTypesPanelShowsWhatItsFrameAllowsAndKeepsTheRest) {
    CTableView view(catalog, kTable, Rows());
    {
        // In the ship types frame the second flag shows cleared but stays set in the record.
        CFakeAccess<S_TYPESMODEVALUES> access;
        access.frame = kTypesFrameCommand;
        access.mode.second = access.mode.fourth = true;
        access.mode.target = 2;
        CTypesModeDialog panel(&view, &access);
        // Showing the second flag cleared must not write to the record, unlike the fourth flag at
        // the end of this test.
        EXPECT_TRUE(access.sets.empty());
        EXPECT_FALSE(panel.Check(CTypesModeDialog::SECOND)->isChecked());
        EXPECT_FALSE(panel.Check(CTypesModeDialog::SECOND)->isEnabled());
        EXPECT_TRUE(panel.Target()->isEnabled());
        EXPECT_TRUE(panel.Value()->isEnabled());
        // An unrelated click sends the whole record, so the panel must take the second flag from
        // the record and not from its cleared check box.
        panel.Check(CTypesModeDialog::THIRD)->click();
        EXPECT_TRUE(access.mode.third);
        EXPECT_TRUE(access.mode.second);
        emit panel.Target()->activated(1);
        EXPECT_EQ(access.mode.target, 1);
        // Target 2 had enabled the value; target 1 disables it, although the second flag is still
        // set in the record.
        EXPECT_FALSE(panel.Value()->isEnabled());
        panel.Value()->setText(QStringLiteral("2.5"));
        // setText does not emit editingFinished, so the test does; that is when the text becomes
        // the number 2.5.
        emit panel.Value()->editingFinished();
        EXPECT_FLOAT_EQ(access.mode.value, 2.5f);
    }
    // Elsewhere the fourth flag is switched off when the panel opens.
    CFakeAccess<S_TYPESMODEVALUES> access;
    access.mode.fourth = true;
    CTypesModeDialog panel(&view, &access);
    // The single call comes from the constructor: with frame 0 the flag is cleared in the record
    // itself, not just in the display.
    ASSERT_EQ(access.sets.size(), 1u);
    EXPECT_FALSE(access.mode.fourth);
    EXPECT_FALSE(panel.Check(CTypesModeDialog::FOURTH)->isEnabled());
}

TEST_F(ModePanelsTest, PlanetsAndIncomingPanelsSetTheirFlags) {
    CTableView view(catalog, kTable, Rows());
    CFakeAccess<S_PLANETSMODEVALUES> planets;
    planets.mode.raceName = QStringLiteral("Alpha");
    CPlanetsModeDialog planetsPanel(&view, &planets);
    EXPECT_FALSE(planetsPanel.RaceName()->isEnabled());
    // The click sets the race flag and also empties the stored name, so Alpha does not survive it.
    planetsPanel.NoRace()->click();
    EXPECT_TRUE(planets.mode.raceFlag);
    EXPECT_TRUE(planets.mode.raceName.isEmpty());
    EXPECT_TRUE(planetsPanel.RaceName()->isEnabled());
    planetsPanel.Check(CPlanetsModeDialog::FOURTH)->click();
    EXPECT_TRUE(planets.mode.fourth);

    CFakeAccess<S_INCOMINGMODEVALUES> incoming;
    CIncomingModeDialog incomingPanel(&view, &incoming);
    incomingPanel.Second()->click();
    // Comparing whole records shows that each click sets its own flag and leaves the other alone:
    // {false, true}, then {true, true}.
    EXPECT_EQ(incoming.mode, (S_INCOMINGMODEVALUES{false, true}));
    incomingPanel.First()->click();
    EXPECT_EQ(incoming.mode, (S_INCOMINGMODEVALUES{true, true}));
}

// A groups table stand-in whose corner box opens the groups panel.
class CGroupsLikeView : public CTableView {
public:
    CGroupsLikeView(CTableCatalog& catalog, IModeAccess<S_GROUPSMODEVALUES>* access)
        : CTableView(catalog, kTable, Rows()), m_access(access) {}

protected:
    // The new panel gets the view as its parent, so Qt deletes it with the view.
    QWidget* CreateModeDialog() override { return new CGroupsModeDialog(this, m_access); }

private:
    // Not owned; it must outlive the view and its panel.
    IModeAccess<S_GROUPSMODEVALUES>* m_access;
};

TEST_F(ModePanelsTest, TheViewShowsItsOwnPanelBesideItsRows) {
    // Declared before the frame, so it is still there when the frame's destructor deletes the view
    // and the panel.
    CFakeAccess<S_GROUPSMODEVALUES> access;
    QWidget frame;
    frame.resize(420, 420);
    auto* view = new CGroupsLikeView(catalog, &access);
    view->setParent(&frame);
    view->setGeometry(0, 0, 420, 420);
    Wire(*view, contexts);
    RefillInLine(*view);
    // A child counts as visible only when its ancestors are shown, so the isVisible check below
    // depends on this.
    frame.show();
    view->ShowModeDialog();
    auto* panel = view->findChild<CGroupsModeDialog*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    // Saved for looking at only; nothing compares it with a stored image.
    frame.grab().save(QStringLiteral(ZELK_BINARY_DIR "/groups-mode-panel.png"));
}

}  // namespace
