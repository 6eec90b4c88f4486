// The planet calculator: the projection under the plans, the rows' cells, the
// edits of the plans, the stored mode and the window's commands and plan files.
#include <QFile>
#include <QMenu>
#include <QSpinBox>
#include <QVBoxLayout>

#include "client/objectviews/windows/PlanetCalcModeDialog.h"
#include "client/objectviews/windows/PlanetCalculator.h"
#include "client/objectviews/windows/tests/GroupsTestSupport.h"
#include "client/widgets/WindowContext.h"

using namespace groupstest;
using T = CPlanetCalcTable;

namespace {

// A planet of size 1000 with population 500, industry 300, resources 2 and
// 200 production points, building capital, planned from turn 12.
CPlanetDevElement Element() {
    // The figures are chosen so the reported 200 production points differ from what the weights
    // would give, 300 × 0.75 + 500 × 0.25 = 350. A projection that used the wrong source for its
    // first row would therefore show up. Population 500 on size 1000 leaves room to grow.
    CPlanetDevElement e;
    e.name = u"Forge";
    e.planet.number = 4;
    e.planet.size = 1000;
    e.planet.population = 500;
    e.planet.industry = 300;
    e.planet.resources = 2;
    e.planet.freeProduction = 200;
    e.planet.materials = 100;
    e.planet.production = 0;
    e.turn = 12;
    e.revision = 0;
    e.raceName = u"Zorgons";
    return e;
}

// Builds one turn's plan. Amounts left out are zero, which the projection reads as nothing
// arriving, and passing T::kUnchanged as the kind gives a plan that carries only amounts.
S_PLANET_TURN_CHANGING Plan(int kind, float capital = 0, float materials = 0, float colonists = 0) {
    S_PLANET_TURN_CHANGING p;
    p.production = kind;
    p.values[T::CAPITAL] = capital;
    p.values[T::MATERIALS] = materials;
    p.values[T::COLONISTS] = colonists;
    return p;
}

}  // namespace

// The first row is the element's own turn, so 20 rows starting at 12 end at 12 + 20 - 1 = 31.
// Asking for zero rows gives an empty result rather than one row.
TEST(PlanetCalcProjection, RowsFromTheElementsTurn) {
    const auto rows = T::Project(Element(), GO_OPTIONSREAD, 20);
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_EQ(rows.front().turn, 12);
    EXPECT_EQ(rows.back().turn, 31);
    EXPECT_FLOAT_EQ(rows[0].points, 200) << "the reported points first";
    // Then 0.75 industry + 0.25 population of the row's own state.
    EXPECT_NEAR(rows[1].points, rows[1].state.industry * 0.75 + rows[1].state.population * 0.25, 1e-2);
    // The expected value is worked out from the state of the first projection. That holds because
    // the first row spends the same reported 200 points under either option, so both runs arrive
    // at the same second state and only the weights differ.
    EXPECT_NEAR(T::Project(Element(), GO_OPTIONSREAD | GO_HASHNUMBERSARENAMES, 2)[1].points,
                rows[1].state.industry * 0.9 + rows[1].state.population * 0.1, 1e-2);
    EXPECT_GT(rows[1].state.population, rows[0].state.population) << "the planet grows";
    EXPECT_TRUE(T::Project(Element(), GO_OPTIONSREAD, 0).empty());
}

// A planned kind stays in force until a later plan names another one. The plan of turn 14
// therefore covers 14 to 19, and the plan of turn 17, which is kUnchanged, adds its 5 of capital
// without resetting the kind.
TEST(PlanetCalcProjection, PlansChangeTheKindFromTheirTurnOn) {
    objviewstest::App();  // the cells' texts come from the string table
    CPlanetDevElement e = Element();
    e.m_Changes[14] = Plan(1);
    e.m_Changes[17] = Plan(T::kUnchanged, 5);
    const auto rows = T::Project(e, GO_OPTIONSREAD, 8);
    const int kinds[] = {0, 0, 1, 1, 1, 1, 1, 1};
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].kind, kinds[i]) << rows[i].turn;
    for (float a : rows[2].arriving) EXPECT_EQ(a, 0);
    // Index 5 is turn 17, since index 0 is turn 12.
    EXPECT_FLOAT_EQ(rows[5].arriving[T::CAPITAL], 5);

    CTableItem item;
    const CTableHeader header = T::DefaultColumns();
    // The row's item carries the turn in its page field. MarkTurns further down relies on this to
    // find the rows of given turns.
    T::WriteRow(rows[2], item, header);
    EXPECT_EQ(item.page, 14);
    // Looks the column up by its id through the header, and works on a copy of the cell because
    // the text has to be built by UpdateText before it can be read.
    auto text = [&](int column) {
        S_TABLECELL cell = item.m_cells[size_t(header.GetCellIndex(column))];
        cell.UpdateText();
        return QString::fromStdU16String(cell.m_text);
    };
    objviewstest::App();
    EXPECT_EQ(text(T::kProductionColumn), LoadResString(40054));
    EXPECT_EQ(text(T::kCapitalInColumn), QString()) << "no amount arriving";
    EXPECT_EQ(text(T::kTurnColumn), QStringLiteral("14"));
}

TEST(PlanetCalcProjection, ArrivalsTakeEffectOnTheirRow) {
    // Capital on a planet whose industry lags behind its population becomes industry at once.
    CPlanetDevElement e = Element();
    e.m_Changes[12] = Plan(T::kUnchanged, 50);
    // One row is enough: the arrival is already part of the state shown for its own turn. The 50
    // of capital lifts industry from 300 to 350, still below the population of 500, so none is
    // left in stock.
    auto rows = T::Project(e, GO_OPTIONSREAD, 1);
    EXPECT_FLOAT_EQ(rows[0].state.industry, 350);
    EXPECT_FLOAT_EQ(rows[0].state.capital, 0);
    // Colonists on a full planet stay in the stock.
    e = Element();
    // Population equal to the size of 1000 is the full planet. The 3 colonists can't settle, and
    // the population doesn't go past the size either.
    e.planet.population = 1000;
    e.m_Changes[12] = Plan(T::kUnchanged, 0, 0, 3);
    rows = T::Project(e, GO_OPTIONSREAD, 1);
    EXPECT_FLOAT_EQ(rows[0].state.colonists, 3);
    EXPECT_FLOAT_EQ(rows[0].state.population, 1000);
}

TEST(PlanetCalcPlans, EditsOfTheMarkedTurns) {
    CPlanetDevElement e = Element();
    // Setting an amount on a turn without a plan creates the plan.
    T::SetAmount(e, {14}, T::CAPITAL, 10);
    T::SetAmount(e, {15}, T::CAPITAL, 20);
    // The start value offered for several turns is the amount their plans agree on. 10 against 20
    // gives 0, while 10 next to a turn with no plan gives 10, and no plan at all gives 0.
    EXPECT_EQ(T::InitialAmount(e, {14, 15}, T::CAPITAL), 0) << "planned turns differ";
    EXPECT_EQ(T::InitialAmount(e, {14, 16}, T::CAPITAL), 10) << "the unplanned turn does not count";
    EXPECT_EQ(T::InitialAmount(e, {16}, T::CAPITAL), 0);
    // Turn 14 already has a plan and turn 16 has none, so this covers both changing the kind of an
    // existing plan and creating a new one.
    T::SetKind(e, {14, 16}, 4);
    EXPECT_EQ(e.m_Changes[14].production, 4);
    EXPECT_FLOAT_EQ(e.m_Changes[14].values[T::CAPITAL], 10) << "the amounts are kept";
    EXPECT_EQ(e.m_Changes[16].production, 4);
    T::SetAmount(e, {16}, T::MATERIALS, 7);
    EXPECT_EQ(e.m_Changes[16].production, 4) << "the kind is kept";
}

// Clamping and restoring are separate steps. ClampTurns holds a value within 1 to 50, but
// RestoreMode hands back a stored 70 as it is, and falls back to 20 only when the text is empty or
// not a number.
TEST(PlanetCalcPlans, TurnsOfTheMode) {
    const std::pair<int, int> clamp[] = {{0, 1}, {-5, 1}, {1, 1}, {50, 50}, {70, 50}};
    for (const auto& [in, out] : clamp) EXPECT_EQ(T::ClampTurns(in), out) << in;
    struct Case {
        const char* text;
        int turns;
    } cases[] = {{"35", 35}, {"", 20}, {"70", 70}, {"x", 20}};
    for (const Case& c : cases) {
        S_WINDOWCONTEXT context;
        context.texts[QStringLiteral("PlanetCalcViewMode")] = QString::fromLatin1(c.text);
        EXPECT_EQ(T::RestoreMode(context), c.turns) << c.text;
    }
    S_WINDOWCONTEXT context;
    T::SaveMode(7, context);
    EXPECT_EQ(context.texts[QStringLiteral("PlanetCalcViewMode")], QStringLiteral("7"));
}

namespace {
// Puts a calculator into a plain frame and replaces its outside contacts: refills run directly,
// the number prompt answers from the number member, and errors are collected instead of shown.
class PlanetCalcView : public GroupsOnTurn {
protected:
    void SetUp() override {
        GroupsOnTurn::SetUp();
        // Made once the application exists: a widget member would be made before it.
        frame = std::make_unique<QWidget>();
        frame->setLayout(new QVBoxLayout);
        frame->resize(900, 320);
        view = new CPlanetCalculator(catalog, doc.get(), T::kTableId, frame.get());
        frame->layout()->addWidget(view);
        view->SetRefillRequest([this](CTableView& v) { RefillInLine(v, *doc, abort); });
        // Each call records the prompt and the offered start amount before answering. An empty
        // number stands for the user cancelling the prompt.
        view->SetNumberInput([this](const QString& prompt, float start) -> std::optional<float> {
            prompts << prompt;
            starts.push_back(start);
            return number;
        });
        view->SetErrorReporter([this](const QString& text) { errors << text; });
    }
    void Refill() { RefillInLine(*view, *doc, abort); }
    // Replaces the marks rather than adding to them: every row is unmarked first, then the rows
    // whose page equals one of the turns are marked. Turns outside the projection are passed over
    // silently.
    void MarkTurns(std::initializer_list<int> turns) {
        const auto& rows = view->State().Rows();
        for (size_t i = 0; i < rows.size(); ++i) {
            rows[i]->m_selected = 0;
            for (int t : turns)
                if (rows[i]->page == t) view->State().SetMark(int(i), true);
        }
    }

    // The frame is the parent of the view, so the raw pointer below is not deleted separately.
    std::unique_ptr<QWidget> frame;
    CPlanetCalculator* view = nullptr;
    QStringList prompts, errors;
    std::vector<float> starts;
    std::optional<float> number = 25.0f;
};
}  // namespace

TEST_F(PlanetCalcView, WithoutAPlanetNothingShowsOrRuns) {
    Refill();
    EXPECT_TRUE(view->State().Rows().empty());
    QMenu menu;
    EXPECT_FALSE(view->BuildMenu(menu));
    EXPECT_TRUE(menu.actions().isEmpty());
}

TEST_F(PlanetCalcView, CommandsEditThePlansOfTheMarkedTurns) {
    doc->PlanetDevelopments().SetCurrent(Element());
    Refill();
    ASSERT_EQ(view->State().Rows().size(), 20u);
    MarkTurns({14, 15});
    QMenu menu;
    ASSERT_TRUE(view->BuildMenu(menu));
    // Read after BuildMenu, because the commands that follow act on the turns and the working
    // element taken up at that point.
    EXPECT_EQ(view->MarkedTurns(), (std::vector<uint16_t>{14, 15}));
    for (QAction* a : menu.actions())
        if (a->data().toInt() == CPlanetCalculator::CMD_KIND_RESEARCH) {
            EXPECT_FALSE(a->isEnabled()) << "no terraforming in this game";
        }

    view->RunCommand(CPlanetCalculator::CMD_KIND_MATERIALS);
    // Both marked turns get the 25 from a single prompt, which is why starts holds one entry. That
    // entry is 0 since the plans just created by the kind command carry no capital.
    view->RunCommand(CPlanetCalculator::CMD_CAPITAL_ARRIVING);
    CPlanetDevElement stored;
    ASSERT_TRUE(doc->PlanetDevelopments().GetCurrent(stored));
    EXPECT_EQ(stored.m_Changes.size(), 2u);
    EXPECT_EQ(stored.m_Changes[15].production, 1);
    EXPECT_FLOAT_EQ(stored.m_Changes[15].values[T::CAPITAL], 25);
    EXPECT_EQ(starts, std::vector<float>{0});

    // The rows are filled again so they show the new plans, then only turn 15 is marked and the
    // working element fetched. Without that fetch the commands would still work from the earlier
    // state.
    Refill();
    MarkTurns({15});
    view->FetchWorkingElement();
    number.reset();  // cancelled: nothing changes
    view->RunCommand(CPlanetCalculator::CMD_COLONISTS_ARRIVING);
    EXPECT_EQ(starts.back(), 0);
    // Only the plan of the marked turn goes, leaving turn 14.
    view->RunCommand(CPlanetCalculator::CMD_DELETE_PLANS);
    ASSERT_TRUE(doc->PlanetDevelopments().GetCurrent(stored));
    EXPECT_EQ(stored.m_Changes.size(), 1u);
    EXPECT_EQ(stored.m_Changes.count(14), 1u);

    // The number of turns goes to every calculator and the panel keeps it within 1 to 50.
    auto* other = new CPlanetCalculator(catalog, doc.get(), T::kTableId, frame.get());
    // The second calculator needs its own refill request, since a change of turns made through the
    // panel has to fill it again without any call from the test.
    other->SetRefillRequest([this](CTableView& v) { RefillInLine(v, *doc, abort); });
    CPlanetCalcModeDialog panel(view);
    EXPECT_EQ(panel.Turns()->value(), 20);
    // The spin box cuts 70 to 50 and, further down, 0 to 1. The value reaching the calculators is
    // already the limited one.
    panel.Turns()->setValue(70);
    EXPECT_EQ(panel.Turns()->value(), 50);
    EXPECT_EQ(other->Turns(), 50);
    panel.Turns()->setValue(0);
    EXPECT_EQ(view->Turns(), 1);
    EXPECT_EQ(other->State().Rows().size(), 1u);
    panel.Turns()->setValue(20);

    frame->show();
    // Lets the frame lay itself out before the picture is taken. The picture is for looking at and
    // isn't compared with anything.
    QCoreApplication::processEvents();
    frame->grab().save(QStringLiteral(ZELK_BINARY_DIR "/planet-calculator.png"));
}

TEST_F(PlanetCalcView, PlanFilesRoundTripAndAFailedLoadKeepsNothing) {
    CPlanetDevElement e = Element();
    e.m_Changes[13] = Plan(4, 1, 2, 3);
    doc->PlanetDevelopments().SetCurrent(e);
    Refill();
    const QString path = dir.filePath(QStringLiteral("forge.pdr"));
    QString chosen = path;
    // The chooser captures chosen by reference, so assigning a new path later changes what the
    // next save or load gets. An empty path means the choice was cancelled.
    view->SetFileChooser([&](bool) { return chosen; });
    ASSERT_TRUE(view->FetchWorkingElement());
    view->RunCommand(CPlanetCalculator::CMD_SAVE_PLANS);
    EXPECT_TRUE(errors.isEmpty());
    view->RunCommand(CPlanetCalculator::CMD_CLEAR_PLANS);
    CPlanetDevElement stored;
    doc->PlanetDevelopments().GetCurrent(stored);
    EXPECT_TRUE(stored.m_Changes.empty());
    // The document has changed through the clear command, so the working element is fetched again
    // before the load.
    view->FetchWorkingElement();
    view->RunCommand(CPlanetCalculator::CMD_LOAD_PLANS);
    doc->PlanetDevelopments().GetCurrent(stored);
    ASSERT_EQ(stored.m_Changes.size(), 1u);
    EXPECT_EQ(stored.m_Changes[13], Plan(4, 1, 2, 3));

    // A damaged file: a message, and the document keeps its plans.
    QFile bad(dir.filePath(QStringLiteral("bad.pdr")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a plan");
    bad.close();
    chosen = bad.fileName();
    view->FetchWorkingElement();
    view->RunCommand(CPlanetCalculator::CMD_LOAD_PLANS);
    // A count of one also shows that the earlier successful load reported nothing.
    EXPECT_EQ(errors.size(), 1);
    // The failed load empties the working element but doesn't store it, so the document still has
    // its one plan.
    EXPECT_TRUE(view->WorkingElement().m_Changes.empty());
    doc->PlanetDevelopments().GetCurrent(stored);
    EXPECT_EQ(stored.m_Changes.size(), 1u);
    chosen.clear();  // cancelled
    view->RunCommand(CPlanetCalculator::CMD_SAVE_PLANS);
    EXPECT_EQ(errors.size(), 1);
}
