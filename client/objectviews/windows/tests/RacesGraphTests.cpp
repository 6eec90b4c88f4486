// The races graph, its selector, the races history and the races frame over
// real turns: the chart component's pie rules, the votes pie and the planet
// bars of the chosen races with their captions, the selector's check states
// and what it stores, the history of the race marked in the races table,
// and the frame that joins them.
#include <QCheckBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <set>

#include "client/objectviews/GraphModel.h"
#include "client/objectviews/RacesGraphCore.h"
#include "client/objectviews/RacesSelectorCore.h"
#include "client/objectviews/windows/RacesFrame.h"
#include "client/objectviews/windows/RacesGraph.h"
#include "client/objectviews/windows/RacesHistoryTable.h"
#include "client/objectviews/windows/RacesHistoryView.h"
#include "client/objectviews/windows/RacesSelector.h"
#include "client/objectviews/windows/RacesTable.h"
#include "client/objectviews/windows/RacesView.h"
#include "client/objectviews/windows/tests/ObjectViewsTestSupport.h"
#include "client/testsupport/TableRefill.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/widgets/ExSplitterWnd.h"
#include "client/widgets/WindowContext.h"
#include "platform/Profile.h"

using namespace objviewstest;

namespace {

using Strings = std::vector<std::u16string>;

// ---- the chart component ---------------------------------------------------------------------------

TEST(GraphModel, PieKeepsItsSegmentsWithinOneHundred) {
    // The model keeps a running sum. With 60 and then 50 the sum would be 110, so the second
    // segment is cut to the remaining 40; after a segment of 100 the rest is 0 and the next one is
    // dropped.
    struct Case {
        const char* what;
        std::vector<int> added;
        std::vector<int> kept;
    } cases[] = {
        {"plain shares", {30, 20}, {30, 20}},
        {"a negative share is ignored", {30, -5, 20}, {30, 20}},
        {"above 100 counts as 100", {150}, {100}},
        {"one that would pass 100 is cut to the rest", {60, 50}, {60, 40}},
        {"one that becomes 0 is ignored", {100, 10}, {100}},
        {"a zero share is ignored", {0, 40}, {40}},
    };
    for (const Case& c : cases) {
        CGraphModel model;
        // The kind has to be chosen before segments are added; a bar chart refuses them, as the
        // next test shows.
        model.SetKind(CGraphModel::KIND_PIE);
        for (int p : c.added) model.AddPieSegment(Qt::red, p, QStringLiteral("x"));
        std::vector<int> kept;
        for (const auto& s : model.Segments()) kept.push_back(s.percent);
        EXPECT_EQ(kept, c.kept) << c.what;
        EXPECT_LE(model.PieSum(), 100) << c.what;
    }
}

TEST(GraphModel, ChoosingTheKindDiscardsTheChartAndBarsAreNumberedFromOne) {
    CGraphModel model;
    model.SetKind(CGraphModel::KIND_BARS);
    EXPECT_FALSE(model.AddPieSegment(Qt::red, 10, QStringLiteral("no pie here")));
    // The group comes first, and each series then has one value for it, 0 until it is set.
    model.AddBarGroup(QString());
    EXPECT_EQ(model.AddBarSeries(QStringLiteral("A"), Qt::red), 1);
    EXPECT_EQ(model.AddBarSeries(QStringLiteral("B"), Qt::blue), 2);
    // The arguments are the series, the group and the value, with series and groups counted from
    // 1. Series 2 is therefore Series()[1] in the vector. The three calls below go beyond either
    // end and are refused without changing a value.
    EXPECT_TRUE(model.SetBarValue(2, 1, 7));
    EXPECT_FALSE(model.SetBarValue(3, 1, 7));
    EXPECT_FALSE(model.SetBarValue(1, 2, 7));
    EXPECT_FALSE(model.SetBarValue(0, 1, 7));
    EXPECT_EQ(model.Series()[1].values, std::vector<int>{7});
    EXPECT_EQ(model.Series()[0].values, std::vector<int>{0});
    model.SetTitle(QStringLiteral("t"));
    model.SetBackground(Qt::red, Qt::blue);
    // Choosing a kind starts an empty chart: series, groups and title go, so a caller has to set
    // the title again after it.
    model.SetKind(CGraphModel::KIND_PIE);
    EXPECT_TRUE(model.Series().empty());
    EXPECT_TRUE(model.Groups().empty());
    EXPECT_TRUE(model.Title().isEmpty());
    EXPECT_EQ(model.BackgroundTop(), QColor(Qt::red)) << "the background stays";
}

TEST(RacesGraphRules, PercentagesRoundHalfUpAndNoVotesGiveNothing) {
    EXPECT_EQ(CRacesGraphCore::Percent(1, 8), 13);  // 12.5
    EXPECT_EQ(CRacesGraphCore::Percent(1, 3), 33);
    EXPECT_EQ(CRacesGraphCore::Percent(2, 3), 67);
    EXPECT_EQ(CRacesGraphCore::Percent(5, 5), 100);
    // A total of 0 gives 0 rather than a division, even when the part is not 0. The drawing relies
    // on it for a turn without votes.
    EXPECT_EQ(CRacesGraphCore::Percent(0, 0), 0);
    EXPECT_EQ(CRacesGraphCore::Percent(3, 0), 0);
}

// ---- on the turn of the fixture --------------------------------------------------------------------
// Turn 12 of Zorgons: populations Zorgons 2500.50, Krell 900, Gamma 500, Mordax_RIP 0;
// planets 6, 3, 2, 0; total votes 3.9005.

class RacesGraphOnTurn : public ObjectsDocumentTest {
protected:
    // Only stores the list in the document. A chart shows it after the next draw.
    void Choose(const Strings& races) { CRacesGraphCore::SetChosenRaces(*doc, races); }
    // Label and share of the segments in drawing order, so a comparison also checks the order.
    static std::vector<std::pair<QString, int>> Pie(const CGraphModel& model) {
        std::vector<std::pair<QString, int>> out;
        for (const auto& s : model.Segments()) out.emplace_back(s.label, s.percent);
        return out;
    }
    // Another turn made from the fixture with its texts replaced.
    void ImportVariant(uint16_t turn, const std::vector<std::pair<std::string, std::string>>& replaces) {
        // The replacements are made one after another, each at the first place its text is found.
        // A text that is missing stops the import, so a changed fixture shows up here and not as a
        // puzzling chart.
        std::string text = ReadFixture("objects_t12.rep");
        for (const auto& [from, to] : replaces) {
            const size_t at = text.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            text.replace(at, from.size(), to);
        }
        // Create answers 0xFFFF when it fails. The turn number must match the one that the caller
        // wrote into the report's heading.
        ASSERT_NE(registry->Create(u"Zorgons", turn, 0), 0xFFFF);
        auto db = registry->Find(S_GAMEKEY{turn, 0, u"Zorgons"});
        ASSERT_TRUE(db);
        // The lock is held over the import and the update of the derived values, which needs the
        // imported data and so comes second.
        CObjectLock<CGameDB> lock(db.Get());
        ASSERT_TRUE(ImportReport(*db, text));
        UpdateDerivedValues(*db);
    }
    // A colour that no race in these tests has, so the Others segment can be recognised by it.
    const QColor others{1, 2, 3};
};

TEST_F(RacesGraphOnTurn, VotesPieOfTheChosenRacesWithOthers) {
    // Race colours hold red in the lowest byte, so 0x0000FF is pure red and equals QColor(255, 0,
    // 0) below.
    doc->Descriptions().SetColors(u"Krell", S_RACECOLORS{{0x0000FF, 0, 0, 0, 0, 0}});
    Choose({u"Krell", u"Gamma", u"Nobody"});
    CGraphModel model;
    CRacesGraphCore::DrawVotes(model, *doc, others);
    EXPECT_EQ(model.Kind(), CGraphModel::KIND_PIE);
    // Krell 0.9 / 3.9005 = 23.07 %, Gamma 12.82 %, a race not in the turn no segment.
    EXPECT_EQ(Pie(model), (std::vector<std::pair<QString, int>>{
                              {QStringLiteral("Krell"), 23}, {QStringLiteral("Gamma"), 13}, {"Others", 64}}));
    EXPECT_EQ(model.Segments()[0].color, QColor(255, 0, 0)) << "the race's own colour";
    EXPECT_EQ(model.Segments()[2].color, others);
    EXPECT_EQ(model.Title(), QStringLiteral("Votes"));
    // The total 3.9005 is written with two decimals; the shares are worked out from the full
    // value.
    EXPECT_EQ(model.Caption(), QStringLiteral("Main race: Zorgons, current turn: 12, total votes: 3.90"));
}

TEST_F(RacesGraphOnTurn, PieEdges) {
    CGraphModel model;
    // With an empty list the main race stands in: 64.11 % becomes 64 and Others gets the remaining
    // 36.
    Choose({});
    CRacesGraphCore::DrawVotes(model, *doc, others);
    // Nothing chosen: the main race's share, as the caption and the races table tell it.
    EXPECT_EQ(Pie(model), (std::vector<std::pair<QString, int>>{{QStringLiteral("Zorgons"), 64}, {"Others", 36}}))
        << "nothing chosen";

    Choose({u"Gamma", u"Krell", u"Zorgons"});  // 12.82 + 23.07 + 64.11 rounds to 13 + 23 + 64
    CRacesGraphCore::DrawVotes(model, *doc, others);
    EXPECT_EQ(model.Segments().size(), 3u) << "a sum of 100 leaves no room for Others";
    EXPECT_EQ(model.PieSum(), 100);

    // A turn whose races have no population: every share 0, Others the whole pie.
    ImportVariant(13, {{"Quadrant Turn 12", "Quadrant Turn 13"},
                       {"2500.50  2100.25", "0.00     2100.25"},
                       {"900.00   700.00", "0.00     700.00"},
                       {"500.00   400.00", "0.00     400.00"}});
    // The three chosen races stay chosen. Their shares are now 0 of 0, which counts as 0, and the
    // pie ignores zero segments, so Others is left with 100.
    doc->Selection().SetKey(S_GAMEKEY{13, 0, u"Zorgons"});
    CRacesGraphCore::DrawVotes(model, *doc, others);
    EXPECT_EQ(Pie(model), (std::vector<std::pair<QString, int>>{{"Others", 100}}));
    EXPECT_EQ(model.Caption(), QStringLiteral("Main race: Zorgons, current turn: 13, total votes: 0.00"));

    // The shown turn is not open: an empty pie.
    doc->Selection().SetKey(S_GAMEKEY{20, 0, u"Zorgons"});
    // The model still held the chart of turn 13. Drawing resets it even without a database, so
    // nothing of the old turn stays visible.
    CRacesGraphCore::DrawVotes(model, *doc, others);
    EXPECT_EQ(model.Kind(), CGraphModel::KIND_PIE);
    EXPECT_TRUE(model.Segments().empty());
    EXPECT_TRUE(model.Caption().isEmpty());
}

TEST_F(RacesGraphOnTurn, PlanetBarsAndTheModes) {
    Choose({u"Gamma", u"Nobody", u"Krell"});
    CGraphModel model;
    // The mode lives in the document and counts as a change to it, hence the modified flag. Redraw
    // reads it to choose between pie and bars.
    CRacesGraphCore::SetMode(*doc, CRacesGraphCore::MODE_PLANETS);
    EXPECT_TRUE(doc->IsModified());
    CRacesGraphCore::Redraw(model, *doc, others);
    EXPECT_EQ(model.Kind(), CGraphModel::KIND_BARS);
    ASSERT_EQ(model.Groups().size(), 1u);
    ASSERT_EQ(model.Series().size(), 3u);
    // The series follow the order of the chosen list, unsorted. Unlike the pie, the bars keep a
    // place for a race that the turn does not have.
    EXPECT_EQ(model.Series()[0].label, QStringLiteral("Gamma"));
    EXPECT_EQ(model.Series()[0].values, std::vector<int>{2});
    EXPECT_EQ(model.Series()[1].values, std::vector<int>{0}) << "a race not in the turn: a zero bar";
    EXPECT_EQ(model.Series()[2].values, std::vector<int>{3});
    EXPECT_EQ(model.Title(), QStringLiteral("Planets number"));
    EXPECT_EQ(model.Caption(), QStringLiteral("Main race: Zorgons, current turn: 12"));

    Choose({});
    CRacesGraphCore::Redraw(model, *doc, others);
    // Nothing chosen: the main race's bar.
    ASSERT_EQ(model.Series().size(), 1u) << "nothing chosen";
    EXPECT_EQ(model.Series()[0].label, QStringLiteral("Zorgons"));
    EXPECT_EQ(model.Series()[0].values, std::vector<int>{6});

    // Set without complaint, but Redraw draws nothing for it, so the bars of the previous call
    // remain.
    CRacesGraphCore::SetMode(*doc, 7);  // no such mode: the chart is left as it is
    CRacesGraphCore::Redraw(model, *doc, others);
    EXPECT_EQ(model.Kind(), CGraphModel::KIND_BARS);
}

// ---- the selector ------------------------------------------------------------------------------------

TEST_F(RacesGraphOnTurn, SelectorChecksAndTheChosenList) {
    CRacesSelectorCore core({u"Mordax_RIP", u"Krell"});
    EXPECT_EQ(core.Chosen(), (Strings{u"Krell", u"Mordax_RIP"})) << "sorted";
    core.FillList(CRacesSelectorCore::TurnRaceNames(*doc, false));
    ASSERT_EQ(core.Items().size(), 4u);
    // 2 means that some are checked, here two of four; 1 stands for all and 0 for none.
    EXPECT_EQ(core.CheckState(), 2);
    std::set<std::u16string> checked;
    for (const auto& i : core.Items())
        if (i.checked) checked.insert(i.name);
    EXPECT_EQ(checked, (std::set<std::u16string>{u"Krell", u"Mordax_RIP"}));

    // Dead races are told apart only once the game's options were read, as an import reads them.
    EXPECT_EQ(CRacesSelectorCore::TurnRaceNames(*doc, true).size(), 4u);
    // Added to the options already set, so that the others stay as they were.
    registry->SetOptions(registry->GetOptions() | GO_OPTIONSREAD);
    // Dead races hidden: the list drops Mordax_RIP, the chosen list keeps it until a recount.
    const Strings living = CRacesSelectorCore::TurnRaceNames(*doc, true);
    EXPECT_EQ(std::count(living.begin(), living.end(), u"Mordax_RIP"), 0);
    core.FillList(living);
    EXPECT_EQ(core.Items().size(), 3u);
    EXPECT_EQ(core.Chosen(), (Strings{u"Krell", u"Mordax_RIP"}));
    // Recount builds the chosen list anew from the checked items shown. Mordax_RIP is no longer
    // shown, so it is lost here and not when the list was filled.
    core.Recount();
    EXPECT_EQ(core.Chosen(), (Strings{u"Krell"}));

    // One of three is checked, and from such a mixed state the toggle checks all. Only from all
    // checked does it clear them.
    core.ToggleAll();
    EXPECT_EQ(core.CheckState(), 1);
    core.ToggleAll();
    EXPECT_EQ(core.CheckState(), 0);
    core.SetChecked(0, true);
    core.Recount();
    EXPECT_EQ(core.Chosen().size(), 1u);
    // Up to here the core worked on its own list; Apply writes it to the document, where the graph
    // reads it.
    core.Apply(*doc);
    EXPECT_EQ(CRacesGraphCore::ChosenRaces(*doc), core.Chosen());

    CRacesSelectorCore empty({});
    empty.FillList({});
    // An empty list counts as none checked, not as all.
    EXPECT_EQ(empty.CheckState(), 0);
    doc->Selection().SetKey(S_GAMEKEY{20, 0, u"Zorgons"});
    EXPECT_TRUE(CRacesSelectorCore::TurnRaceNames(*doc, false).empty()) << "the turn is not open";
}

TEST_F(RacesGraphOnTurn, SelectorDialogAppliesAndCancels) {
    auto profile = CProfile::FromFile(dir.filePath(QStringLiteral("zelk.ini")));
    // The profile is global to the program while this one belongs to the test, so it is taken back
    // at the end, before the object goes.
    CProfile::SetApp(profile.get());
    registry->SetOptions(registry->GetOptions() | GO_OPTIONSREAD);
    Choose({u"Krell"});
    QWidget graph;
    {
        CRacesSelector dialog(doc.get(), &graph);
        ASSERT_EQ(dialog.List()->count(), 4);
        EXPECT_EQ(dialog.AllBox()->checkState(), Qt::PartiallyChecked);
        // Apply is enabled only while there is something to store: off at the start, on after a
        // change, off again after the click.
        EXPECT_FALSE(dialog.ApplyButton()->isEnabled());
        for (int i = 0; i < dialog.List()->count(); ++i)
            if (dialog.List()->item(i)->text() == QStringLiteral("Gamma"))
                dialog.List()->item(i)->setCheckState(Qt::Checked);
        EXPECT_TRUE(dialog.ApplyButton()->isEnabled());
        // A changed check mark only posts the recount, so the chosen list is up to date only after
        // the events have run.
        QCoreApplication::processEvents();  // the posted recount
        EXPECT_EQ(dialog.Core().Chosen(), (Strings{u"Gamma", u"Krell"}));
        EXPECT_EQ(CRacesGraphCore::ChosenRaces(*doc), (Strings{u"Krell"})) << "nothing stored before Apply";
        dialog.ApplyButton()->click();
        EXPECT_EQ(CRacesGraphCore::ChosenRaces(*doc), (Strings{u"Gamma", u"Krell"}));
        EXPECT_FALSE(dialog.ApplyButton()->isEnabled());

        dialog.AllBox()->click();  // some checked: all become checked
        EXPECT_EQ(dialog.AllBox()->checkState(), Qt::Checked);
        dialog.HideDeadBox()->click();
        EXPECT_EQ(dialog.List()->count(), 3);
        // The setting is written as soon as the box is clicked, not with Apply, so it outlives the
        // cancelled dialog.
        EXPECT_EQ(profile->GetInt(QStringLiteral("Dialog\\339"), QStringLiteral("HideRIP")), 1);
        dialog.resize(300, 360);
        dialog.grab().save(QStringLiteral(ZELK_BINARY_DIR "/races-selector.png"));
        dialog.reject();
    }
    EXPECT_EQ(CRacesGraphCore::ChosenRaces(*doc), (Strings{u"Gamma", u"Krell"})) << "Cancel keeps the last Apply";
    {
        CRacesSelector dialog(doc.get(), &graph);
        EXPECT_TRUE(dialog.HideDeadBox()->isChecked()) << "read back from the profile";
        // The dead race is hidden, so three names are listed and two are checked. The toggle
        // checks the third, Zorgons, and accept stores the list without another Apply.
        dialog.ToggleAll();
        dialog.accept();
    }
    EXPECT_EQ(CRacesGraphCore::ChosenRaces(*doc), (Strings{u"Gamma", u"Krell", u"Zorgons"}));
    // Must come before profile is destroyed, or later tests would reach a profile that is gone.
    CProfile::SetApp(nullptr);
}

// ---- the graph pane ----------------------------------------------------------------------------------

// The colours painted in a picture (no alpha).
std::set<QRgb> Painted(const QImage& image) {
    // A set, because the tests ask only whether a colour appears somewhere. Edges and text may add
    // further colours without disturbing them.
    std::set<QRgb> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) out.insert(image.pixel(x, y) & 0xFFFFFF);
    return out;
}

// The top is the next multiple of 5 strictly above the highest bar: 24 gives 25, but 25 gives 30,
// so the highest bar stays below the top. Zero and negative heights give 5.
TEST(GraphObject, ScaleOfWholeStepsAboveTheHighestBar) {
    struct Case {
        int highest, top;
    } cases[] = {{0, 5}, {3, 5}, {5, 10}, {13, 15}, {24, 25}, {25, 30}, {-4, 5}};
    for (const Case& c : cases) EXPECT_EQ(CGraphObject::ScaleTop(c.highest), c.top) << c.highest;
}

TEST_F(RacesGraphOnTurn, GraphPaneDrawsTheModeAndItsMenuSwitchesIt) {
    // With red in the lowest byte, 0x20C040 is red 40, green C0 and blue 20 in hexadecimal, which
    // Painted reports as 0x40C020. The colour of Zorgons turns round in the same way.
    doc->Descriptions().SetColors(u"Krell", S_RACECOLORS{{0x20C040, 0, 0, 0, 0, 0}});
    doc->Descriptions().SetColors(u"Zorgons", S_RACECOLORS{{0xC04020, 0, 0, 0, 0, 0}});
    Choose({u"Krell", u"Zorgons"});
    CRacesGraph graph(doc.get());
    graph.InitialUpdate();
    EXPECT_EQ(Pie(graph.Model()), (std::vector<std::pair<QString, int>>{
                                      {QStringLiteral("Krell"), 23}, {QStringLiteral("Zorgons"), 64}, {"Others", 13}}));
    graph.resize(420, 300);
    const std::set<QRgb> pie = Painted(graph.grab().toImage());
    EXPECT_TRUE(pie.count(0x40C020)) << "Krell's segment";
    EXPECT_TRUE(pie.count(0x2040C0)) << "Zorgons' segment";
    EXPECT_TRUE(pie.count(CRacesGraphCore::ProgramColors(nullptr).others.rgb() & 0xFFFFFF)) << "the Others segment";

    QMenu menu;
    ASSERT_TRUE(graph.BuildMenu(menu));
    std::map<int, bool> checked;
    for (QAction* a : menu.actions()) checked[a->data().toInt()] = a->isChecked();
    EXPECT_TRUE(checked[CRacesGraphCore::CMD_VOTES]);
    EXPECT_FALSE(checked[CRacesGraphCore::CMD_PLANETS]);
    // The two modes and the choice of races; the mode in use carries the check mark.
    EXPECT_EQ(checked.size(), 3u);

    // The command stores the new mode and redraws at once, with no notice from outside.
    graph.RunCommand(CRacesGraphCore::CMD_PLANETS);
    EXPECT_EQ(CRacesGraphCore::Mode(*doc), CRacesGraphCore::MODE_PLANETS);
    ASSERT_EQ(graph.Model().Series().size(), 2u);
    EXPECT_EQ(graph.Model().Series()[0].values, std::vector<int>{3});
    EXPECT_EQ(graph.Model().Series()[1].values, std::vector<int>{6});
    const std::set<QRgb> bars = Painted(graph.grab().toImage());
    EXPECT_TRUE(bars.count(0x40C020) && bars.count(0x2040C0)) << "both bars";

    // The selector run from the menu: every race chosen, the chart follows at once.
    graph.SetSelectorRunner([](CRacesSelector& dialog) {
        dialog.SetHideDead(false);
        // Toggling when all are checked would clear them, hence the test first. The dead race is
        // shown by the line above, so four races are chosen.
        if (dialog.AllBox()->checkState() != Qt::Checked) dialog.ToggleAll();
        dialog.accept();
        return true;
    });
    graph.RunCommand(CRacesGraphCore::CMD_CHOOSE_RACES);
    EXPECT_EQ(graph.Model().Series().size(), 4u);
    graph.SetSelectorRunner([](CRacesSelector&) { return false; });
    // The list is changed behind the pane's back. Had the cancelled command redrawn, there would
    // be one series instead of four.
    CRacesGraphCore::SetChosenRaces(*doc, {u"Gamma"});
    graph.RunCommand(CRacesGraphCore::CMD_CHOOSE_RACES);
    EXPECT_EQ(graph.Model().Series().size(), 4u) << "cancelled: not drawn again";

    // A turn switch tells the views the data changed: the chart shows the new turn.
    graph.RunCommand(CRacesGraphCore::CMD_VOTES);
    doc->Selection().SetKey(S_GAMEKEY{20, 0, u"Zorgons"});
    // The test sends the notice itself. Turn 20 is not open, so the pie becomes empty.
    graph.OnGameDataChanged();
    EXPECT_TRUE(graph.Model().Segments().empty());
    graph.resize(360, 260);
    graph.grab().save(QStringLiteral(ZELK_BINARY_DIR "/races-graph-empty.png"));
    // A switch the pane was not told of is caught when it paints.
    doc->Selection().SetKey(key);
    // Grabbing makes the pane paint, and painting compares the shown turn with the drawn one and
    // fills the chart again.
    graph.grab();
    EXPECT_FALSE(graph.Model().Segments().empty());
}

// ---- the history and the frame -------------------------------------------------------------------

class RacesFrameTest : public RacesGraphOnTurn {
protected:
    // The history compares neighbouring turns, so a second one is needed beside turn 12. The base
    // set-up must run first, as the import uses its registry.
    void SetUp() override {
        RacesGraphOnTurn::SetUp();
        // Turn 11: Krell had 800 population, 2 planets, and lost mass nowhere.
        ImportVariant(11,
                      {{"Quadrant Turn 12", "Quadrant Turn 11"},
                       {"2.00  1.50  1.20  1.10  900.00   700.00   3", "1.50  1.50  1.20  1.10  800.00   700.00   2"}});
    }
    // Builds the notice that the races table would send. The names are looked up under the lock in
    // the shown turn, their order is kept, and a name the turn does not have is left out.
    S_MARKEDROWS Marked(std::initializer_list<const char16_t*> names) {
        S_MARKEDROWS rows;
        rows.key = key;
        auto db = Database();
        CObjectLock<CGameDB> lock(db.Get());
        for (const char16_t* n : names) {
            DROP::S_DROPRACE race;
            if (CTurnReader(*db).GetRaceByName(n, race)) rows.rows.push_back(S_NAMEDLINK{race.raceLink, n});
        }
        return rows;
    }
    // Returns the cells as text by column id, so the tests can compare them after the filled data
    // is gone. The rows run from the oldest turn to the newest.
    std::vector<std::map<int, QString>> HistoryRows() {
        CRacesHistoryTable::InstallDefaultColumns(catalog);
        const TableDataPtr data = Fill(CRacesHistoryTable::kTableId, CRacesHistoryTable::FillRoutine());
        std::vector<std::map<int, QString>> out;
        for (const auto& r : data->rows) {
            std::map<int, QString> cells;
            for (int id : {40187, 40014, 40048, 40061, 40034, 40062, 40384})
                cells[id] = Cell(CRacesHistoryTable::kTableId, r, id);
            out.push_back(cells);
        }
        return out;
    }
};

TEST_F(RacesFrameTest, HistoryFollowsTheFirstMarkedRace) {
    EXPECT_TRUE(HistoryRows().empty()) << "no race followed yet";
    // Two races are marked, but only the first, Krell, is followed. The document keeps its name
    // and the fill routine reads it from there.
    CRacesHistoryTable::Follow(*doc, Marked({u"Krell", u"Gamma"}));
    EXPECT_EQ(doc->Summaries().GetHistoryRace(), u"Krell");
    const auto rows = HistoryRows();
    ASSERT_EQ(rows.size(), 2u);
    // The oldest turn: its number and relation only.
    EXPECT_EQ(rows[0].at(40187), QStringLiteral("11"));
    // The figures are differences from the turn before, and the oldest turn has none to compare
    // with.
    EXPECT_EQ(rows[0].at(40014), QString());
    EXPECT_EQ(rows[0].at(40048), QString());
    EXPECT_EQ(rows[0].at(40034), QStringLiteral("War"));
    EXPECT_EQ(rows[0].at(40384), QString()) << "nothing lost";
    EXPECT_EQ(rows[1].at(40187), QStringLiteral("12"));
    // The replaced figures of turn 11 give the differences: 2.00 - 1.50 = 0.50, population 900 -
    // 800 = 100 and planets 3 - 2 = 1. A difference of 0 is left blank, as for the votes.
    EXPECT_EQ(rows[1].at(40014), QStringLiteral("0.50"));
    EXPECT_EQ(rows[1].at(40048), QStringLiteral("100.00"));
    EXPECT_EQ(rows[1].at(40061), QStringLiteral("1"));
    EXPECT_EQ(rows[1].at(40062), QString()) << "votes unchanged";

    // An empty marking clears the followed race and does not keep the last one.
    CRacesHistoryTable::Follow(*doc, Marked({}));
    EXPECT_TRUE(doc->Summaries().GetHistoryRace().empty());
    EXPECT_TRUE(HistoryRows().empty()) << "nothing marked: an empty history";
}

TEST_F(RacesFrameTest, FrameJoinsTableHistoryAndGraph) {
    Choose({u"Gamma", u"Krell", u"Zorgons"});
    CRacesFrame frame(catalog, doc.get());
    EXPECT_EQ(frame.Graph()->viewId, uint32_t(CRacesGraphCore::kViewId));
    // The races table lies above, and below it a second splitter holds the history on the left and
    // the graph on the right.
    EXPECT_EQ(frame.MainSplitter()->Pane(0, 0), frame.Races());
    EXPECT_EQ(frame.MainSplitter()->Pane(1, 0), frame.VertSplitter());
    EXPECT_EQ(frame.VertSplitter()->Pane(0, 0), frame.History());
    EXPECT_EQ(frame.VertSplitter()->Pane(0, 1), frame.Graph());
    // The two tables need a way to refill within the test. The graph reads the document when it
    // draws and needs none.
    for (CTableView* v : std::vector<CTableView*>{frame.Races(), frame.History()}) {
        v->SetRefillRequest([this](CTableView& view) { RefillInLine(view, *doc, abort); });
        RefillInLine(*v, *doc, abort);
    }
    EXPECT_TRUE(frame.History()->State().Rows().empty());

    // Mark Krell in the races table: the history shows Krell's turns.
    const auto& rows = frame.Races()->State().Rows();
    for (size_t i = 0; i < rows.size(); ++i)
        if (Cell(CRacesTable::kTableId, rows[i], 40012) == QStringLiteral("Krell"))
            frame.Races()->State().SetMark(int(i), true);
    // The status line update sends the marks to the frame, which follows the race and has the
    // history refilled. Two rows stand for turns 11 and 12.
    frame.Races()->UpdateStatusLine();
    EXPECT_EQ(doc->Summaries().GetHistoryRace(), u"Krell");
    EXPECT_EQ(frame.History()->State().Rows().size(), 2u);

    // Another turn shown: the graph follows the data-changed message the frame hears.
    ImportVariant(13, {{"Quadrant Turn 12", "Quadrant Turn 13"}, {"900.00   700.00   3", "900.00   700.00   9"}});
    // Set directly in the document, so the graph has not drawn bars yet; the data-changed message
    // below brings both the new mode and turn 13.
    CRacesGraphCore::SetMode(*doc, CRacesGraphCore::MODE_PLANETS);
    doc->Selection().SetKey(S_GAMEKEY{13, 0, u"Zorgons"});
    frame.OnGameDataChanged();
    ASSERT_EQ(frame.Graph()->Model().Series().size(), 3u);
    // Index 1 is Krell, the second chosen race, with the 9 planets written into turn 13.
    EXPECT_EQ(frame.Graph()->Model().Series()[1].values, std::vector<int>{9});

    frame.resize(900, 640);
    frame.show();
    QCoreApplication::processEvents();
    frame.grab().save(QStringLiteral(ZELK_BINARY_DIR "/races-frame.png"));
}

TEST_F(RacesFrameTest, LayoutIsKeptAndComesBackNormal) {
    CWindowContexts contexts;
    // Both frames use this context. The first is destroyed at the end of its block, so the second
    // can get the layout only from here.
    S_WINDOWCONTEXT& context = contexts.Get(CRacesFrame::kViewId);
    {
        CRacesFrame frame(catalog, doc.get());
        HandWindowContexts(&frame, &contexts);
        frame.MainSplitter()->SetRowInfo(0, 210, 30);
        frame.VertSplitter()->SetColumnInfo(0, 250, 40);
        // The sizes are set first and then laid out, so that the save finds them applied.
        frame.MainSplitter()->RecalcLayout();
        frame.VertSplitter()->RecalcLayout();
        // As after the user dragged both bars.
        frame.MainSplitter()->layoutChanged = frame.VertSplitter()->layoutChanged = true;
        frame.SaveToContext();
    }
    // The stored placement is made to say maximized, with a normal rectangle beside it. The
    // restored frame ignores the first and takes the second, 700 by 500.
    context.placement.showCmd = SW_SHOWMAXIMIZED;
    context.placement.SetNormalRect(QRect(10, 20, 700, 500));
    CRacesFrame again(catalog, doc.get());
    HandWindowContexts(&again, &contexts);
    again.RestoreFromContext();
    EXPECT_FALSE(again.isMaximized());
    EXPECT_EQ(again.geometry().size(), QSize(700, 500));
    // Both the wanted size and the minimum of the pane come back, for the row of the main splitter
    // and for the column of the inner one.
    EXPECT_EQ(again.MainSplitter()->RowInfo(0).ideal, 210);
    EXPECT_EQ(again.MainSplitter()->RowInfo(0).minimum, 30);
    EXPECT_EQ(again.VertSplitter()->ColumnInfo(0).ideal, 250);
    EXPECT_EQ(again.VertSplitter()->ColumnInfo(0).minimum, 40);
}

}  // namespace
