// The planets table over a real turn: which planets each mode shows, the
// race colours, the enabling of its commands, the inputs its commands hand on,
// the stored mode; and the view: shared modes, the menu, the rename command's
// accepted "N" lines, the marked-planets notice and a look at the window.
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

#include "client/objectviews/ObjectViewStrings.h"
#include "client/objectviews/windows/PlanetsTable.h"
#include "client/objectviews/windows/PlanetsView.h"
#include "client/objectviews/windows/RenamePlanetDlg.h"
#include "client/objectviews/windows/tests/ObjectViewsTestSupport.h"
#include "client/tables/PlanetsModeDialog.h"
#include "client/testsupport/TableRefill.h"
#include "client/widgets/WindowContext.h"

using namespace objviewstest;

namespace {

// The same id fills the table, finds the cells, makes the views and reads back the stored contexts
// and settings, so the tests look where the view writes.
constexpr int32_t kTable = CPlanetsTable::kTableId;

// Left to its defaults, a mode has no owner filter, an empty race and no colours, so a case spells
// out only what it is about. The fields first, second and fourth take the unidentified,
// uninhabited and colour flags.
S_PLANETSMODEVALUES Mode(bool unidentified, bool uninhabited, bool ownerFilter = false, const char* race = "",
                         bool colours = false) {
    S_PLANETSMODEVALUES m;
    m.first = unidentified;
    m.second = uninhabited;
    m.raceFlag = ownerFilter;
    m.raceName = QString::fromLatin1(race);
    m.fourth = colours;
    return m;
}

// KeepRow is tested on bare values, without a turn. By these cases kind 0 is unidentified, 1
// uninhabited, 2 and 3 race planets and 4 carried over. The first flag of the mode lets through
// both kind 0 and kind 4, and the owner filter is not applied to kind 1.
TEST(PlanetsTableRules, KeepRowByKindCarriedOverAndOwner) {
    struct Case {
        const char* what;
        S_PLANETSMODEVALUES mode;
        int kind;
        // True only together with kind 4 in these cases, so they do not tell which of the two
        // hides the row.
        bool carried;
        const char16_t* owner;
        bool shown;
    } cases[] = {
        {"unidentified hidden by default", Mode(false, false), 0, false, u"", false},
        {"unidentified shown with the flag", Mode(true, false), 0, false, u"", true},
        {"uninhabited hidden by default", Mode(false, false), 1, false, u"", false},
        {"uninhabited shown with its flag", Mode(false, true), 1, false, u"", true},
        {"uninhabited ignores the owner filter", Mode(false, true, true, "Krell"), 1, false, u"", true},
        {"race planet shown by default", Mode(false, false), 2, false, u"Krell", true},
        {"at war and at peace alike", Mode(false, false), 3, false, u"Krell", true},
        {"carried over hidden by default", Mode(false, false), 4, true, u"Krell", false},
        {"carried over shown with the first flag", Mode(true, false), 4, true, u"Krell", true},
        {"owner filter keeps the race", Mode(false, false, true, "Krell"), 2, false, u"Krell", true},
        {"owner filter drops other races", Mode(false, false, true, "Krell"), 2, false, u"Zorgons", false},
        {"owner filter compares case", Mode(false, false, true, "krell"), 2, false, u"Krell", false},
        {"unknown kind shown", Mode(false, false), 7, false, u"", true},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a failure, and the streamed
    // text names the one that failed.
    for (const auto& c : cases)
        EXPECT_EQ(CPlanetsTable::KeepRow(c.mode, c.kind, c.carried, c.owner), c.shown) << c.what;
}

// A mode is kept in two places: the three flags as one text in the window context, the race and
// its filter switch in the table settings. RestoreMode needs both to give the mode back.
TEST(PlanetsTableRules, StoredModeRoundTripAndShortEntries) {
    S_WINDOWCONTEXT context;
    std::map<std::u16string, std::u16string> settings;
    const S_PLANETSMODEVALUES mode = Mode(true, false, true, "Krell", true);
    CPlanetsTable::SaveMode(mode, context, settings);
    // The numbers are first, second and fourth, here true, false, true. The owner filter is not
    // among them; it goes to PlanetsTableRaceSp below.
    EXPECT_EQ(context.texts.at(QStringLiteral("PlanetsTableMode")), QStringLiteral("1,0,1"));
    EXPECT_EQ(settings.at(u"PlanetsTableRace"), u"Krell");
    EXPECT_EQ(settings.at(u"PlanetsTableRaceSp"), u"true");
    EXPECT_EQ(CPlanetsTable::RestoreMode(context, settings), mode);

    struct Case {
        const char* stored;
        const char16_t* filter;
        S_PLANETSMODEVALUES expected;
    } cases[] = {
        {"1", u"false", Mode(false, false, false, "Krell")},         // a single number changes nothing
        {"0,1", u"True", Mode(false, true, false, "Krell")},         // only exactly "true" filters
        {"5,0,2", u"true", Mode(true, false, true, "Krell", true)},  // any non-zero number is true
    };
    // Both maps still hold what SaveMode wrote. The loop overwrites the flags and the filter
    // switch but not the race, which is why the expected modes name Krell even where the filter is
    // off. "0,1" has no third number, so the colour flag stays false.
    for (const auto& c : cases) {
        context.texts[QStringLiteral("PlanetsTableMode")] = QString::fromLatin1(c.stored);
        settings[u"PlanetsTableRaceSp"] = c.filter;
        EXPECT_EQ(CPlanetsTable::RestoreMode(context, settings), c.expected) << c.stored;
    }
}

class PlanetsOnTurn : public ObjectsDocumentTest {
protected:
    // The base fixture is set up first, then the planets columns go into its catalog; the tests
    // ask for cells by the ids of these columns.
    void SetUp() override {
        ObjectsDocumentTest::SetUp();
        CPlanetsTable::InstallDefaultColumns(catalog, kTable);
    }
    // Runs the table's own fill routine with the mode packed by MakeMode, so the tests go through
    // the same filtering as a view. Without a colour map no race has an entry.
    TableDataPtr Planets(const S_PLANETSMODEVALUES& mode, std::map<std::u16string, uint32_t> colors = {}) {
        return Fill(kTable, CPlanetsTable::FillRoutine(), CPlanetsTable::MakeMode(mode), std::move(colors));
    }
    // Sorted, so that the expected lists do not depend on the order in which the fill yields its
    // rows.
    std::vector<int> Numbers(const TableDataPtr& data) {
        std::vector<int> out;
        for (const auto& r : data->rows) out.push_back(Cell(kTable, r, 40011).toInt());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Gives an empty row when the number is not in the data. Callers use the result at once, so
    // they must ask for a planet that the mode of their fill shows.
    TableRow RowOf(const TableDataPtr& data, int number) {
        for (const auto& r : data->rows)
            if (Cell(kTable, r, 40011).toInt() == number) return r;
        return {};
    }
    // Fills with both flags on, so unidentified and uninhabited planets can be asked for as well.
    // The rows come in the order of the numbers given, not in table order.
    TableRows RowsOf(std::initializer_list<int> numbers) {
        const TableDataPtr all = Planets(Mode(true, true));
        TableRows rows;
        for (int n : numbers) rows.push_back(RowOf(all, n));
        return rows;
    }
};

// The lists tell the fixture's planets apart: 11 is unidentified, 9 and 10 are uninhabited, 7 and
// 8 belong to Krell and the rest to other races. A filter on KRELL matches nothing, since the case
// of the name counts.
TEST_F(PlanetsOnTurn, ModesChooseThePlanets) {
    struct Case {
        const char* what;
        S_PLANETSMODEVALUES mode;
        std::vector<int> numbers;
    } cases[] = {
        {"default: race planets only", Mode(false, false), {1, 2, 3, 4, 5, 6, 7, 8, 12}},
        {"and unidentified", Mode(true, false), {1, 2, 3, 4, 5, 6, 7, 8, 11, 12}},
        {"and uninhabited", Mode(false, true), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12}},
        {"owner filter", Mode(false, false, true, "Krell"), {7, 8}},
        {"owner filter with uninhabited", Mode(false, true, true, "Krell"), {7, 8, 9, 10}},
        {"owner filter in another case", Mode(false, false, true, "KRELL"), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Numbers(Planets(c.mode)), c.numbers) << c.what;
}

TEST_F(PlanetsOnTurn, RaceColoursMarkForeignRowsOnly) {
    const TableDataPtr plain = Planets(Mode(false, true));
    for (const auto& r : plain->rows) EXPECT_EQ(r->flag, 0);
    // Only Krell gets a colour here. A foreign row has flag 1 and its colour in values[0]; a race
    // missing from the map is still flagged, with colour 0, so the flag alone does not prove that
    // a colour was set.
    const TableDataPtr coloured = Planets(Mode(false, true, false, "", true), {{u"Krell", 0x123456}});
    EXPECT_EQ(RowOf(coloured, 1)->flag, 0);  // own planet
    EXPECT_EQ(RowOf(coloured, 7)->flag, 1);
    EXPECT_EQ(RowOf(coloured, 7)->values[0], 0x123456u);
    EXPECT_EQ(RowOf(coloured, 12)->flag, 1);  // a race without an entry
    EXPECT_EQ(RowOf(coloured, 12)->values[0], 0u);
}

TEST_F(PlanetsOnTurn, DerivedColumnsOfTheRow) {
    const TableDataPtr data = Planets(Mode(false, false));
    // Zorgonia: L 100, M 20: L x 0.2 = 20 does not exceed M.
    EXPECT_EQ(Cell(kTable, RowOf(data, 1), 40155), QStringLiteral("20.00"));
    // Forge: L 20, M 0, R 3: M + (L - 5M) / (1/R + 5) = 3.75.
    EXPECT_EQ(Cell(kTable, RowOf(data, 4), 40155), QStringLiteral("3.75"));
    EXPECT_EQ(Cell(kTable, RowOf(data, 4), 40284), QStringLiteral("60.00"));
    EXPECT_EQ(Cell(kTable, RowOf(data, 4), 40154), QStringLiteral("2.00"));
    EXPECT_EQ(Cell(kTable, RowOf(data, 1), 40051), QStringLiteral("Cruiser"));
    // The text is "#" and the planet's number. The same text reaches the map search when a cell of
    // the planet is activated in the view.
    EXPECT_EQ(CPlanetsTable::MapSearchText(catalog.Header(kTable), RowOf(data, 4)), QStringLiteral("#4"));
}

// The first two commands need the marked planets to be the player's own, so one foreign or
// uninhabited planet turns them off. The third, the calculator, needs only that something is
// marked.
TEST_F(PlanetsOnTurn, CommandsFollowTheOwnersOfTheMarkedPlanets) {
    using S = CPlanetsTable::S_COMMANDSTATE;
    struct Case {
        const char* what;
        std::vector<int> marked;
        S expected;
    } cases[] = {
        {"nothing marked", {}, S{false, false, false}},
        {"own planets", {1, 4}, S{true, true, true}},
        {"own and foreign", {1, 7}, S{false, false, true}},
        {"uninhabited", {9}, S{false, false, true}},
    };
    const TableDataPtr all = Planets(Mode(true, true));
    for (const auto& c : cases) {
        TableRows rows;
        for (int n : c.marked) rows.push_back(RowOf(all, n));
        const auto state = CPlanetsTable::CommandState(registry.Get(), key, rows);
        // The state is an optional, so it has to be checked with ASSERT before it is dereferenced.
        ASSERT_TRUE(state) << c.what;
        EXPECT_EQ(*state, c.expected) << c.what;
    }
    // Turn 13 was not opened in this test, and the next line passes no registry. Both give no
    // state at all, which differs from a state with its three flags false.
    EXPECT_FALSE(CPlanetsTable::CommandState(registry.Get(), S_GAMEKEY{13, 0, u"Zorgons"}, {}));
    EXPECT_FALSE(CPlanetsTable::CommandState(nullptr, key, {}));
}

TEST_F(PlanetsOnTurn, InputsOfTheCommands) {
    const TableRows rows = RowsOf({1, 4});
    // The elements follow the order of the marked rows, so planet 1 comes before planet 4, which
    // is Forge. Their turn is the one of the key, 12.
    const std::vector<CPlanetDevElement> elements = CPlanetsTable::PlanetDevelopments(registry.Get(), key, rows);
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0].planet.number, 1);
    EXPECT_EQ(elements[1].name, u"Forge");
    EXPECT_EQ(elements[1].turn, 12);
    EXPECT_EQ(elements[1].raceName, u"Zorgons");

    const std::u16string pure[4] = {u"PureDrive", u"PureWeapons", u"PureShields", u"PureCargo"};
    const auto input = CPlanetsTable::ProductionInput(registry.Get(), key, rows, pure);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->marked.size(), 2u);
    EXPECT_EQ(input->race.raceName, u"Zorgons");
    // The input carries the race's six planets beside the two marked ones.
    EXPECT_EQ(input->racePlanets.size(), 6u);
    EXPECT_EQ(input->shipTypes.size(), 4u);
    // ASSERT, because the loop below reads up to index 5.
    ASSERT_EQ(input->sciences.size(), 6u);
    EXPECT_EQ(input->sciences[0].name, u"Drive");
    for (int i = 0; i < 4; ++i) {
        // The race's two sciences come first and the four pure ones are appended after them, hence
        // 2 + i. Pure science i puts its whole share in field i: for i = 1 the shares are 0, 1, 0,
        // 0. These values are exact in a float, so they can be compared directly.
        const auto& s = input->sciences[size_t(2 + i)];
        EXPECT_EQ(s.name, pure[i]);
        for (int j = 0; j < 4; ++j) EXPECT_EQ(s.science.shares[j], i == j ? 1.0f : 0.0f);
    }

    // ShipInProduction fills these two when it returns true. Planet 1 builds the Cruiser; planet 4
    // builds no ship, so the answer is false.
    DROP::S_DROPPLANET planet;
    DROP::S_DROPSHIPTYPE type;
    EXPECT_TRUE(
        CPlanetsTable::ShipInProduction(registry.Get(), key, RowOf(Planets(Mode(false, false)), 1), planet, type));
    EXPECT_EQ(type.name, u"Cruiser");
    EXPECT_FALSE(
        CPlanetsTable::ShipInProduction(registry.Get(), key, RowOf(Planets(Mode(false, false)), 4), planet, type));
}

// ---- the view --------------------------------------------------------------------------------------

// Records the marked-planets notices its frame hears.
class CMarksListener : public QWidget, public IFrameMarksListener {
public:
    using QWidget::QWidget;
    // Notices in the order they came, so back() is the latest.
    std::vector<S_MARKEDROWS> heard;
    void OnPlanetsMarked(const S_MARKEDROWS& rows) override { heard.push_back(rows); }
};

class PlanetsViewTest : public PlanetsOnTurn {
protected:
    // The frame must have its layout before this call, as the view is added to it. The frame is
    // also the view's parent and deletes it.
    CPlanetsView* AddView(QWidget& frame) {
        auto* view = new CPlanetsView(catalog, doc.get(), kTable, &frame);
        frame.layout()->addWidget(view);
        // A refill asked for by the view is run at once in the same thread, so a test can look at
        // the new rows right after the call. The first fill below bypasses this request and is not
        // counted.
        view->SetRefillRequest([this](CTableView& v) {
            ++refills;
            RefillInLine(v, *doc, abort);
        });
        RefillInLine(*view, *doc, abort);
        return view;
    }
    std::vector<int> Shown(CTableView& view) {
        std::vector<int> out;
        for (const auto& r : view.State().Rows()) out.push_back(Cell(kTable, r, 40011).toInt());
        std::sort(out.begin(), out.end());
        return out;
    }
    // The index holds only until the next refill, and -1 means the view does not show the planet.
    // Mark and the activation test pass it on unchecked, so they need a planet that is shown.
    int IndexOf(CTableView& view, int number) {
        const auto& rows = view.State().Rows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (Cell(kTable, rows[i], 40011).toInt() == number) return int(i);
        return -1;
    }
    void Mark(CTableView& view, std::initializer_list<int> numbers) {
        for (int n : numbers) view.State().SetMark(IndexOf(view, n), true);
    }
    int refills = 0;
};

TEST_F(PlanetsViewTest, TwoViewsShareOneModeAndBothRefill) {
    QWidget frame;
    frame.setLayout(new QVBoxLayout);
    CPlanetsView* first = AddView(frame);
    CPlanetsView* second = AddView(frame);
    CWindowContexts contexts;
    HandWindowContexts(&frame, &contexts);
    EXPECT_EQ(Shown(*second), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 12}));
    // Cleared so that only the refills caused by SetMode are counted: one for each of the two
    // views.
    refills = 0;
    first->SetMode(Mode(false, true, true, "Krell"));
    EXPECT_EQ(refills, 2);
    // Compares the addresses of the modes: the views hold one and the same object, not two equal
    // ones.
    EXPECT_EQ(first->State().Mode().Get(), second->State().Mode().Get());
    EXPECT_EQ(Shown(*second), (std::vector<int>{7, 8, 9, 10}));
    // The stored mode follows the setter.
    EXPECT_EQ(contexts.Get(kTable).texts.at(QStringLiteral("PlanetsTableMode")), QStringLiteral("0,1,0"));
    EXPECT_EQ(doc->Descriptions().TableSettings(kTable)[u"PlanetsTableRaceSp"], u"true");
}

TEST_F(PlanetsViewTest, MenuEnablingAndRenameWritesAcceptedOrders) {
    QWidget frame;
    frame.setLayout(new QVBoxLayout);
    CPlanetsView* view = AddView(frame);
    // Planet 4 is the player's own and 7 is Krell's, so renaming and production are off while the
    // calculator stays on.
    Mark(*view, {4, 7});
    {
        QMenu menu;
        ASSERT_TRUE(view->BuildMenu(menu));
        std::map<int, bool> enabled;
        for (QAction* a : menu.actions())
            if (a->data().isValid()) enabled[a->data().toInt()] = a->isEnabled();
        EXPECT_FALSE(enabled[kCmdRenamePlanets]);
        EXPECT_FALSE(enabled[kCmdPlanetProduction]);
        EXPECT_TRUE(enabled[kCmdPlanetCalculator]);
    }
    view->State().ClearMarks();
    Mark(*view, {4, 5});
    // The runner takes the place of showing the dialog: it types the new name and returns true, as
    // for OK.
    view->SetRenameRunner([](CRenamePlanetDlg& dialog) {
        dialog.Text()->setText(QStringLiteral("Works"));
        return true;
    });
    // Every marked planet gets its own line with the old name, then the typed text, "_" and the
    // planet's number. The number keeps the names apart when several planets are renamed with one
    // text.
    EXPECT_EQ(view->RenamePlanets(), u"N Forge Works_4\nN Mine Works_5\n");
    EXPECT_EQ(OrderLines(), (std::vector<std::u16string>{u"N Forge Works_4", u"N Mine Works_5"}));
    // A cancelled dialog writes nothing.
    view->SetRenameRunner([](CRenamePlanetDlg&) { return false; });
    EXPECT_TRUE(view->RenamePlanets().empty());
}

TEST_F(PlanetsViewTest, ProductionNeedsItsDialogAndHandsOnItsText) {
    QWidget frame;
    frame.setLayout(new QVBoxLayout);
    CPlanetsView* view = AddView(frame);
    Mark(*view, {4});
    // The marked planet is the player's own, yet production is off: the view also asks for a
    // production dialog, which is set only below.
    EXPECT_FALSE(view->CommandState()->production);
    size_t planets = 0;
    // The dialog gets the marked planets in its input, and the text it returns is both the result
    // of SetProduction and the order written to the turn.
    view->SetProductionDialog([&](const S_PRODUCTIONINPUT& input) {
        planets = input.marked.size();
        return std::u16string(u"P Forge Cruiser\n");
    });
    EXPECT_TRUE(view->CommandState()->production);
    EXPECT_EQ(view->SetProduction(), u"P Forge Cruiser\n");
    EXPECT_EQ(planets, 1u);
    EXPECT_EQ(OrderLines(), (std::vector<std::u16string>{u"P Forge Cruiser"}));
}

TEST_F(PlanetsViewTest, PlanetCalculatorTakesTheMarkedPlanets) {
    QWidget frame;
    frame.setLayout(new QVBoxLayout);
    CPlanetsView* view = AddView(frame);
    Mark(*view, {1, 4});
    int opened = 0;
    view->SetPlanetCalculatorOpener([&] { ++opened; });
    view->RunCommand(kCmdPlanetCalculator);
    EXPECT_EQ(opened, 1);
    // The command leaves the developments in the document, keyed by planet number, where the
    // calculator can take them. The opener itself gets no arguments.
    const auto developments = doc->PlanetDevelopments().All();
    EXPECT_EQ(developments.size(), 2u);
    EXPECT_TRUE(developments.count(1) && developments.count(4));
}

TEST_F(PlanetsViewTest, CellActivationCentresTheMapOrOpensTheShipCalculator) {
    QWidget frame;
    frame.setLayout(new QVBoxLayout);
    CPlanetsView* view = AddView(frame);
    QStringList searches;
    std::vector<std::u16string> calculated;
    view->SetMapSearch([&](const QString& text) { searches << text; });
    view->SetShipCalculator([&](const DROP::S_DROPPLANET& p, const DROP::S_DROPSHIPTYPE& t) {
        calculated.push_back(p.name + u"/" + t.name);
    });
    // The using-declaration makes OnActivateCell nameable from here. The pointer taken through
    // Helper is still one to a member of CPlanetsView, so it can be called on the real view and no
    // Helper is ever made.
    struct Helper : CPlanetsView {
        using CPlanetsView::OnActivateCell;
    };
    auto activate = [&](int column, int number) {
        const TableRows rows{view->State().Rows()[size_t(IndexOf(*view, number))]};
        (view->*(&Helper::OnActivateCell))(column, rows, key);
    };
    activate(CPlanetsTable::kProductionColumn, 4);  // builds capital: nothing
    activate(40012, 4);
    activate(CPlanetsTable::kProductionColumn, 1);
    // One search from three activations: the production column does not centre the map, neither
    // for planet 4, which builds no ship, nor for planet 1, which opens the calculator.
    EXPECT_EQ(searches, QStringList{QStringLiteral("#4")});
    EXPECT_EQ(calculated, (std::vector<std::u16string>{u"Zorgonia/Cruiser"}));
}

TEST_F(PlanetsViewTest, MarkedPlanetsAreToldToTheFrameAndTheWindowIsDrawn) {
    QWidget frame;
    frame.setLayout(new QVBoxLayout);
    frame.resize(760, 360);
    CPlanetsView* view = AddView(frame);
    // A child of the frame, which both lets the frame reach it and deletes it at the end.
    auto* listener = new CMarksListener(&frame);
    Mark(*view, {1, 7});
    // This call brings the marks to the listener, with the key of the turn they belong to.
    view->UpdateStatusLine();
    ASSERT_FALSE(listener->heard.empty());
    EXPECT_EQ(listener->heard.back().rows.size(), 2u);
    EXPECT_EQ(listener->heard.back().key.turn, 12);

    frame.show();
    // The call returns with the dialog still open as a child of the view, so it can be looked up
    // and appears in the picture.
    view->ShowModeDialog();
    auto* panel = view->findChild<CPlanetsModeDialog*>();
    ASSERT_NE(panel, nullptr);
    frame.grab().save(QStringLiteral(ZELK_BINARY_DIR "/planets-view.png"));
}

}  // namespace
