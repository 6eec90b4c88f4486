// The planets frame (the planets table over its tabs, the split kept in the
// window context, the tabs following the planets marked above) and the
// planet information pane (its texts, the production weights, clearing).
#include <QKeyEvent>
#include <QLabel>
#include <algorithm>

#include "client/objectviews/windows/GroupsView.h"
#include "client/objectviews/windows/PlanetCalculator.h"
#include "client/objectviews/windows/PlanetsFrame.h"
#include "client/objectviews/windows/PlanetsInfo.h"
#include "client/objectviews/windows/RacesView.h"
#include "client/objectviews/windows/ShipTypesView.h"
#include "client/objectviews/windows/tests/ObjectViewsTestSupport.h"
#include "client/testsupport/TableRefill.h"
#include "client/widgets/ExSplitterWnd.h"
#include "client/widgets/WindowContext.h"

using namespace objviewstest;

namespace {

// Population and industry differ, so the two sets of production weights give different results:
// 125 with 0.75 and 0.25, and 110 with 0.9 and 0.1.
DROP::S_DROPPLANET SamplePlanet() {
    DROP::S_DROPPLANET p;
    p.name = u"Forge";
    p.owner.raceName = u"Zorgons";
    p.production = u"Capital";
    p.planet.number = 7;
    p.planet.state = 2;
    p.planet.size = 300;
    p.planet.population = 200;
    p.planet.industry = 100;
    p.planet.resources = 3;
    p.planet.x = 50.5f;
    p.planet.y = 12;
    p.planet.ownMass = 4.25f;
    return p;
}

TEST(PlanetsInfoTexts, FieldsOfAPlanetAndTheClearedPane) {
    const auto t = PlanetInfoTexts(SamplePlanet(), false, 0);
    EXPECT_EQ(t.at(1050), QStringLiteral("300.00"));
    EXPECT_EQ(t.at(1053), QStringLiteral("125.00"));  // 100 x 0.75 + 200 x 0.25
    EXPECT_EQ(t.at(1058), QStringLiteral("Zorgons"));
    EXPECT_EQ(t.at(1010), QStringLiteral("0.00%"));  // builds no ship type
    EXPECT_EQ(t.at(1063), QStringLiteral("50.50"));
    EXPECT_EQ(t.at(1067), QStringLiteral("#7"));
    EXPECT_EQ(t.at(1253), QStringLiteral("Forge"));
    EXPECT_EQ(t.at(1065), QStringLiteral("4.25"));
    // Every field of the pane has an entry in the map, so a caller can look up any of them with
    // at(). The unidentified planet below is held to the same rule.
    EXPECT_EQ(t.size(), kPlanetInfoFields.size());

    // The same filled planet is passed in on purpose: the clear flag overrides its values. Numeric
    // fields go to 0.00 and text fields to an empty text.
    const auto cleared = PlanetInfoTexts(SamplePlanet(), true, 0);
    int numbers = 0, texts = 0;
    for (const auto& [id, text] : cleared) {
        if (text == QStringLiteral("0.00")) ++numbers;
        if (text.isEmpty()) ++texts;
    }
    EXPECT_EQ(numbers, 12);
    EXPECT_EQ(texts, 7);
}

TEST(PlanetsInfoTexts, AnUnidentifiedPlanetShowsItsFiguresAreUnknown) {
    DROP::S_DROPPLANET p;
    p.planet.number = 9;
    p.planet.state = 0;
    p.planet.x = 10;
    p.planet.y = 20;
    p.planet.warMass = 7;
    // State 0 decides this, not missing values. The listed figures turn into question marks, while
    // the position, the number and the mass of the ships seen are still written out.
    const auto t = PlanetInfoTexts(p, false, 0);
    for (int id : {1050, 1056, 1051, 1052, 1053, 1054, 1057, 1232, 1233})
        EXPECT_EQ(t.at(id), QStringLiteral("?")) << id;
    EXPECT_EQ(t.at(1063), QStringLiteral("10.00"));
    EXPECT_EQ(t.at(1067), QStringLiteral("#9"));
    EXPECT_EQ(t.at(1068), QStringLiteral("7.00")) << "the ships seen there are known";
    EXPECT_EQ(t.size(), kPlanetInfoFields.size());
}

// Bit 0x10 alone switches to the 0.9 and 0.1 weights: 100 × 0.9 + 200 × 0.1 = 110. Bit 0x10000
// cancels that when both are set and has no effect by itself.
TEST(PlanetsInfoTexts, ProductionWeightsFollowTheOptions) {
    struct Case {
        uint32_t options;
        float production;
    } cases[] = {{0, 125.0f}, {0x10, 110.0f}, {0x10 | 0x10000, 125.0f}, {0x10000, 125.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(PlanetInfoProduction(SamplePlanet(), c.options), c.production) << std::hex << c.options;
}

TEST(PlanetsInfoPane, FillsFromTheMapsRecord) {
    App();
    CPlanetsInfo pane;
    // A new pane looks like a cleared one before any record has arrived.
    EXPECT_EQ(pane.FieldText(1050), QStringLiteral("0.00"));
    // The last member carries the game options. 0x10 makes the production field 110.00 instead of
    // 125.00, which shows that the pane passes them on.
    S_PLANETINFORECORD record{SamplePlanet(), 0, 0x10};
    pane.Fill(record);
    EXPECT_EQ(pane.FieldText(1053), QStringLiteral("110.00"));
    EXPECT_EQ(pane.FieldText(1253), QStringLiteral("Forge"));
    pane.resize(260, 480);
    pane.show();
    pane.grab().save(QStringLiteral(ZELK_BINARY_DIR "/planet-info-pane.png"));
    // The planet stays in the record. The flag alone empties the pane.
    record.clear = 1;
    pane.Fill(record);
    EXPECT_TRUE(pane.FieldText(1253).isEmpty());
    EXPECT_EQ(pane.FieldText(1053), QStringLiteral("0.00"));
}

TEST(PlanetsInfoPane, EscapeClosesItsFrame) {
    App();
    auto* frame = new CBaseFrame;
    // The frame must outlive its closing, since its visibility is read afterwards and the test
    // deletes it itself. The pane is the central widget and goes with it.
    frame->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* pane = new CPlanetsInfo;
    frame->setCentralWidget(pane);
    frame->show();
    int requests = 0;
    QObject::connect(pane, &CPlanetsInfo::CloseRequested, [&] { ++requests; });
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(pane, &escape);
    // Gives anything posted by the key press the chance to run before the checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(requests, 1);
    EXPECT_FALSE(frame->isVisible());
    delete frame;
}

class PlanetsFrameTest : public ObjectsDocumentTest {
protected:
    // Gives the planets table and each tab that is a table a direct refill, then fills them once.
    // The planets table comes first because the tabs depend on its marks. The request stays set,
    // so later refills asked for by the views also finish before the call returns.
    void Wire(CPlanetsFrame& frame) {
        std::vector<CTableView*> views{frame.Planets()};
        for (int i = 0; i < frame.Tabs()->Count(); ++i)
            if (auto* v = qobject_cast<CTableView*>(frame.Tabs()->View(i))) views.push_back(v);
        for (CTableView* v : views) {
            v->SetRefillRequest([this](CTableView& view) { RefillInLine(view, *doc, abort); });
            RefillInLine(*v, *doc, abort);
        }
    }
};

TEST_F(PlanetsFrameTest, TabsInOrderAndTheyFollowThePlanetsMarkedAbove) {
    CPlanetsFrame frame(catalog, doc.get());
    ASSERT_EQ(frame.Tabs()->Count(), 4);
    EXPECT_NE(qobject_cast<CPlanetCalculator*>(frame.Tabs()->View(0)), nullptr);
    EXPECT_NE(qobject_cast<CGroupsView*>(frame.Tabs()->View(1)), nullptr);
    auto* types = qobject_cast<CShipTypesView*>(frame.Tabs()->View(2));
    auto* races = qobject_cast<CRacesView*>(frame.Tabs()->View(3));
    ASSERT_TRUE(types && races);
    EXPECT_TRUE(types->FullMode().planetsFrame);
    Wire(frame);
    // Nothing is marked above yet, so the tabs that follow the planets are empty even though the
    // report has ship types and races.
    EXPECT_TRUE(types->State().Rows().empty());
    // Restoring the stored state must not take the tab out of the mode that follows the planets.
    races->RestoreFromContext();
    EXPECT_TRUE(races->FullMode().atPlanets);
    EXPECT_TRUE(races->State().Rows().empty());

    // Mark Krellhome (7) above.
    CPlanetsView* planets = frame.Planets();
    const auto& rows = planets->State().Rows();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i]->m_cells[size_t(catalog.Header(CPlanetsTable::kTableId).GetCellIndex(40011))].m_int == 7)
            planets->State().SetMark(int(i), true);
    // Setting marks on the state only changes the rows. This call is what passes the new marks on
    // to the tabs, so it has to come after the loop.
    planets->UpdateStatusLine();
    ASSERT_FALSE(races->State().Rows().empty());
    EXPECT_EQ(types->FullMode().planets.rows.size(), 1u);
    // The races tab's refill marks no race: the types keep following the planets.
    EXPECT_EQ(types->Mode().target, 2);

    frame.resize(760, 520);
    frame.show();
    frame.Tabs()->SelectView(3);
    frame.grab().save(QStringLiteral(ZELK_BINARY_DIR "/planets-frame.png"));
}

// The calculator tab follows the planets marked above: the first own planet marked is
// projected (a foreign or free planet alone changes nothing), and a planet whose plans
// were edited keeps them when it is marked again.
TEST_F(PlanetsFrameTest, TheCalculatorFollowsTheOwnPlanetMarkedAbove) {
    CPlanetsFrame frame(catalog, doc.get());
    auto* calculator = qobject_cast<CPlanetCalculator*>(frame.Tabs()->View(0));
    ASSERT_NE(calculator, nullptr);
    Wire(frame);
    EXPECT_TRUE(calculator->State().Rows().empty());
    CPlanetsView* planets = frame.Planets();
    const int numberCell = catalog.Header(CPlanetsTable::kTableId).GetCellIndex(40011);
    // Sets or clears the mark of every row, so each call replaces the previous marks. The marks
    // are then passed on, and the calculator is filled so that its rows belong to the planet now
    // projected.
    auto mark = [&](std::initializer_list<int> numbers) {
        const auto& rows = planets->State().Rows();
        for (size_t i = 0; i < rows.size(); ++i) {
            const int number = rows[i]->m_cells[size_t(numberCell)].m_int;
            planets->State().SetMark(int(i), std::find(numbers.begin(), numbers.end(), number) != numbers.end());
        }
        planets->UpdateStatusLine();
        RefillInLine(*calculator, *doc, abort);
    };
    struct S_CASE {
        std::initializer_list<int> marked;
        int32_t projected;  // the document's current planet afterwards
    };
    // The cases build on each other: the second expects 4 only because the first made Forge
    // current, and the last returns from Aurora to Forge.
    const S_CASE cases[] = {
        {{4}, 4},     // Forge, own
        {{7}, 4},     // Krellhome, foreign: the calculator stays on Forge
        {{7, 2}, 2},  // Aurora, the first own planet of the marks
        {{4}, 4},
    };
    for (const S_CASE& c : cases) {
        mark(c.marked);
        EXPECT_EQ(doc->PlanetDevelopments().CurrentPlanet(), c.projected) << *c.marked.begin();
        ASSERT_TRUE(calculator->FetchWorkingElement());
        EXPECT_EQ(calculator->WorkingElement().planet.number, c.projected);
        // A full projection is shown for the planet, one row for each turn of the calculator's
        // setting.
        EXPECT_EQ(calculator->State().Rows().size(), size_t(calculator->Turns()));
    }
    // A plan edited on Forge is still there after Aurora was looked at.
    calculator->State().SetMark(0, true);
    ASSERT_TRUE(calculator->FetchWorkingElement());
    calculator->RunCommand(CPlanetCalculator::CMD_KIND_MATERIALS);
    // Moving to Aurora and back makes the document change its current planet twice. The plan
    // survives because the document keeps plans for each planet, and it is read by number here.
    mark({2});
    mark({4});
    CPlanetDevElement forge;
    ASSERT_TRUE(doc->PlanetDevelopments().Get(4, forge));
    EXPECT_EQ(forge.m_Changes.size(), 1u);
    EXPECT_EQ(doc->PlanetDevelopments().CurrentPlanet(), 4);
}

TEST_F(PlanetsFrameTest, LayoutComesBackNormalAndTheSplitOnlyWhenSaved) {
    CWindowContexts contexts;
    S_WINDOWCONTEXT& context = contexts.Get(CPlanetsFrame::kViewId);
    // Stored as maximized with a normal rectangle of 600 by 400. The restore uses only the
    // rectangle.
    context.placement.showCmd = SW_SHOWMAXIMIZED;
    context.placement.SetNormalRect(QRect(10, 20, 600, 400));
    {
        CPlanetsFrame frame(catalog, doc.get());
        // The contexts have to be handed over before restoring or saving, since both work on the
        // context found through them.
        HandWindowContexts(&frame, &contexts);
        const int before = frame.Splitter()->RowInfo(0).ideal;
        frame.RestoreFromContext();
        EXPECT_FALSE(frame.isMaximized());
        EXPECT_EQ(frame.geometry().size(), QSize(600, 400));
        // The context holds no split yet, so the frame keeps the one it was built with rather than
        // falling to zero.
        EXPECT_EQ(frame.Splitter()->RowInfo(0).ideal, before);
        frame.Splitter()->SetRowInfo(0, 123, 17);
        // Applies the new row sizes before they are saved. The layout may settle on a height other
        // than 123, so the test later compares with the stored height instead of that number.
        frame.Splitter()->RecalcLayout();
        frame.SaveToContext();
    }
    EXPECT_TRUE(context.values.count(QStringLiteral("rows_height")));
    EXPECT_EQ(context.values.at(QStringLiteral("rows_minimal")), 17);
    // A fresh frame over the same contexts shows that the split comes from the stored values and
    // not from anything left in the first frame.
    CPlanetsFrame again(catalog, doc.get());
    HandWindowContexts(&again, &contexts);
    again.RestoreFromContext();
    EXPECT_EQ(again.Splitter()->RowInfo(0).ideal, context.values.at(QStringLiteral("rows_height")));
    EXPECT_EQ(again.Splitter()->RowInfo(0).minimum, 17);
}

}  // namespace
