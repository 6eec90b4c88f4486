// The races table over real turns: dead races, the races at marked planets,
// the comparison with an earlier turn, the stored mode, the diplomacy lines
// the order import takes; and the view: its notice of marked races, its
// commands, races dropped on the ship types table, and a look at the window.
#include <QMenu>
#include <QVBoxLayout>

#include "client/objectviews/windows/RacesTable.h"
#include "client/objectviews/windows/RacesView.h"
#include "client/objectviews/windows/ShipTypesView.h"
#include "client/objectviews/windows/tests/ObjectViewsTestSupport.h"
#include "client/tables/RacesModeDialog.h"
#include "client/testsupport/TableRefill.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/widgets/WindowContext.h"
#include "client/widgets/WindowHelpers.h"

using namespace objviewstest;

namespace {

// Column installation, fills and cell lookups must name the same table id, since a column number
// such as 40012 is looked up within its table.
constexpr int32_t kTable = CRacesTable::kTableId;
using R = CRacesTable::S_MARKEDRACE;

// In the marked races the second value is the relation: 0 is at war, 1 at peace and 2 none. Peace
// therefore writes an "A" line for Gamma (0) and skips Krell (1), while war does the reverse. A
// race without a relation gets a line only when no marked race has one, so {Nomads 2, Krell 1}
// yields "W Krell" alone.
TEST(RacesTableRules, DiplomacyLines) {
    struct Case {
        const char* what;
        int command;
        std::vector<R> races;
        const char16_t* orders;
    } cases[] = {
        {"peace only towards races at war", CRacesTable::CMD_PEACE, {{u"Gamma", 0}, {u"Krell", 1}}, u"A Gamma\n"},
        {"war only towards races at peace", CRacesTable::CMD_WAR, {{u"Gamma", 0}, {u"Krell", 1}}, u"W Krell\n"},
        {"no relation alone is included", CRacesTable::CMD_WAR, {{u"Nomads", 2}}, u"W Nomads\n"},
        {"no relation with others is left out", CRacesTable::CMD_WAR, {{u"Nomads", 2}, {u"Krell", 1}}, u"W Krell\n"},
        {"vote for one race, no line end", CRacesTable::CMD_VOTE, {{u"Krell", 1}}, u"V Krell"},
        {"no vote for two races", CRacesTable::CMD_VOTE, {{u"Krell", 1}, {u"Gamma", 0}}, u""},
        {"trust never the own race", CRacesTable::CMD_TRUST_ON, {{u"Zorgons", 2}, {u"Krell", 1}}, u"O TRUSTON Krell\n"},
        {"trust off", CRacesTable::CMD_TRUST_OFF, {{u"Krell", 1}}, u"O TRUSTOFF Krell\n"},
        {"a race named your would address all", CRacesTable::CMD_WAR, {{u"Your", 1}}, u""},
        {"a name with a blank cannot be written", CRacesTable::CMD_WAR, {{u"Two words", 1}}, u""},
    };
    // The third argument is the player's own race. It is what keeps Zorgons out of the trust lines
    // even when it is marked together with others.
    for (const auto& c : cases) EXPECT_EQ(CRacesTable::Orders(c.command, c.races, u"Zorgons"), c.orders) << c.what;

    // The last argument holds the game's flags: with bit 0x2 clear the trust commands stay
    // disabled, whatever is marked. Mail needs exactly one marked race that is not the own one,
    // and an empty selection disables peace.
    EXPECT_FALSE(CRacesTable::Enabled(CRacesTable::CMD_TRUST_ON, {{u"Krell", 1}}, u"Zorgons", 0));
    EXPECT_TRUE(CRacesTable::Enabled(CRacesTable::CMD_TRUST_ON, {{u"Krell", 1}}, u"Zorgons", 0x2));
    EXPECT_FALSE(CRacesTable::Enabled(CRacesTable::CMD_MAIL, {{u"Zorgons", 2}}, u"Zorgons", 0));
    EXPECT_FALSE(CRacesTable::Enabled(CRacesTable::CMD_MAIL, {{u"Krell", 1}, {u"Gamma", 0}}, u"Zorgons", 0));
    EXPECT_TRUE(CRacesTable::Enabled(CRacesTable::CMD_MAIL, {{u"Krell", 1}}, u"Zorgons", 0));
    EXPECT_FALSE(CRacesTable::Enabled(CRacesTable::CMD_PEACE, {}, u"Zorgons", 0));
}

// The mode is stored in two places: the first and third values go to the window context as "0,1",
// the second value and the number of turns to the settings as "1,3". A round trip must bring all
// four back.
TEST(RacesTableRules, StoredMode) {
    S_WINDOWCONTEXT context;
    std::map<std::u16string, std::u16string> settings;
    CRacesViewMode mode;
    EXPECT_TRUE(mode.values.first);  // dead races hidden by default
    // The first value is turned away from its default, so a restore that merely returned a fresh
    // mode would fail the comparison below.
    mode.values.first = false;
    mode.values.third = true;
    mode.values.second = true;
    mode.values.turns = 3;
    CRacesTable::SaveMode(mode, context, settings);
    EXPECT_EQ(context.texts.at(QStringLiteral("RacesTableMode")), QStringLiteral("0,1"));
    EXPECT_EQ(settings.at(u"RacesTableTurns"), u"1,3");
    CRacesViewMode back = CRacesTable::RestoreMode(context, settings, 0);
    EXPECT_EQ(back.values, mode.values);
    // Whether the table is limited to marked planets is not stored. It follows from the frame
    // passed to RestoreMode, so the same stored texts give false for frame 0 and true for
    // kPlanetsFrame.
    EXPECT_FALSE(back.atPlanets);
    EXPECT_TRUE(CRacesTable::RestoreMode(context, settings, CRacesTable::kPlanetsFrame).atPlanets);
    // Both texts now lack their second field. Such a text is dropped as a whole and the defaults
    // stand: reading "0" and "1" field by field would have given false and true, the opposite of
    // what is expected here.
    context.texts[QStringLiteral("RacesTableMode")] = QStringLiteral("0");
    settings[u"RacesTableTurns"] = u"1";
    back = CRacesTable::RestoreMode(context, settings, 0);
    EXPECT_TRUE(back.values.first);
    EXPECT_FALSE(back.values.second);
}

// A race counts as dead when its name ends in "_RIP", in either case. The underscore is required,
// so "RIP" alone is a living race, while "_RIP" with nothing before it is dead. WithoutRip leaves
// a name without the ending as it is.
TEST(RacesTableRules, DeadNames) {
    EXPECT_TRUE(CRacesTable::IsDead(u"Mordax_RIP"));
    EXPECT_TRUE(CRacesTable::IsDead(u"x_rip"));
    EXPECT_TRUE(CRacesTable::IsDead(u"_RIP"));
    EXPECT_FALSE(CRacesTable::IsDead(u"RIP"));
    EXPECT_EQ(CRacesTable::WithoutRip(u"Mordax_RIP"), u"Mordax");
    EXPECT_EQ(CRacesTable::WithoutRip(u"Krell"), u"Krell");
}

// Fills the races table from the imported turn without any view, so each test sees what the fill
// routine makes of a mode.
class RacesOnTurn : public ObjectsDocumentTest {
protected:
    void SetUp() override {
        // The base class sets up first, because the columns go into its catalog; they have to be
        // there before the first Fill.
        ObjectsDocumentTest::SetUp();
        CRacesTable::InstallDefaultColumns(catalog, kTable);
    }
    TableDataPtr Races(const CRacesViewMode& mode) {
        return Fill(kTable, CRacesTable::FillRoutine(), CRacesTable::MakeMode(mode));
    }
    // Column 40012 holds the race name. The names are sorted so that the expected lists do not
    // depend on the order in which the fill delivers the rows.
    std::vector<QString> Names(const TableDataPtr& data) {
        std::vector<QString> out;
        for (const auto& r : data->rows) out.push_back(Cell(kTable, r, 40012));
        std::sort(out.begin(), out.end());
        return out;
    }
    QString CellOf(const TableDataPtr& data, const char* race, int column) {
        for (const auto& r : data->rows)
            if (Cell(kTable, r, 40012) == QLatin1String(race)) return Cell(kTable, r, column);
        // A missing race gives a text of its own, so a test that expects an empty cell cannot pass
        // because the row is absent.
        return QStringLiteral("<no row>");
    }
    // Builds what a planets table would hand over as its marked rows: links and names, with the
    // key of the turn they belong to. The links mean something only in that turn's database.
    S_MARKEDROWS PlanetRows(std::initializer_list<int> numbers) {
        S_MARKEDROWS rows;
        rows.key = key;
        auto db = Database();
        // The lock is held for as long as the reader walks the database.
        CObjectLock<CGameDB> lock(db.Get());
        CTurnReader reader(*db);
        for (int n : numbers) {
            S_STORAGEITERATOR it = reader.GetFirstPlanet();
            // The planet is replaced by a fresh one after each round, so no values of the previous
            // planet remain when the reader fills it again.
            for (DROP::S_DROPPLANET p; reader.GetNextPlanet(it, p); p = DROP::S_DROPPLANET())
                if (p.planet.number == n) rows.rows.push_back(S_NAMEDLINK{p.planetLink, p.name});
        }
        return rows;
    }
    // Turn 11: the same report with Krell's population 800 and Mordax's lost mass in battles unknown.
    void ImportEarlierTurn() {
        std::string text = ReadFixture("objects_t12.rep");
        auto replace = [&](const std::string& from, const std::string& to) {
            // A phrase that is not in the fixture fails the test here; otherwise the report would
            // be imported unchanged and the comparison would find no difference.
            const size_t at = text.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            text.replace(at, from.size(), to);
        };
        // The turn number in the heading has to agree with the database created below for turn 11.
        replace("Quadrant Turn 12", "Quadrant Turn 11");
        replace("2.00  1.50  1.20  1.10  900.00", "2.00  1.50  1.20  1.10  800.00");
        // Create reports failure as 0xFFFF. The database has to exist before Find can return it
        // for the import.
        ASSERT_NE(registry->Create(u"Zorgons", 11, 0), 0xFFFF);
        auto db = registry->Find(S_GAMEKEY{11, 0, u"Zorgons"});
        ASSERT_TRUE(db);
        CObjectLock<CGameDB> lock(db.Get());
        ASSERT_TRUE(ImportReport(*db, text));
        // Runs after the import and under the same lock, since the derived values are worked out
        // from the imported ones.
        UpdateDerivedValues(*db);
    }
};

TEST_F(RacesOnTurn, DeadRacesAndDescriptions) {
    EXPECT_EQ(Names(Races(CRacesViewMode{})),
              (std::vector<QString>{QStringLiteral("Gamma"), QStringLiteral("Krell"), QStringLiteral("Zorgons")}));
    // With the first value off, the dead race joins the three living ones, which makes four rows.
    // It keeps the full name Mordax_RIP in the name column.
    CRacesViewMode all;
    all.values.first = false;
    // A description is kept per own race and described race. It is set before the fill, which
    // copies it into column 40141.
    doc->Descriptions().SetRace(u"Zorgons", u"Krell", u"slippery");
    const TableDataPtr data = Races(all);
    EXPECT_EQ(Names(data).size(), 4u);
    EXPECT_EQ(CellOf(data, "Mordax_RIP", 40012), QStringLiteral("Mordax_RIP"));
    EXPECT_EQ(CellOf(data, "Krell", 40141), QStringLiteral("slippery"));
    EXPECT_EQ(CellOf(data, "Krell", 40034), QStringLiteral("War"));  // the report's terms
}

TEST_F(RacesOnTurn, RacesAtTheMarkedPlanets) {
    CRacesViewMode mode;
    mode.atPlanets = true;
    EXPECT_TRUE(Races(mode)->rows.empty());  // no planet marked
    mode.planets = PlanetRows({12});
    EXPECT_EQ(Names(Races(mode)), (std::vector<QString>{QStringLiteral("Gamma")}));
    mode.planets = PlanetRows({8});  // Outpost: Krell's, with Krell groups
    EXPECT_EQ(Names(Races(mode)), (std::vector<QString>{QStringLiteral("Krell")}));
    // The rows still hold the links of planet 8; only the key differs. Marks from another turn
    // select nothing instead of being looked up in the wrong database.
    mode.planets.key = S_GAMEKEY{11, 0, u"Zorgons"};  // marked in another turn
    EXPECT_TRUE(Races(mode)->rows.empty());
}

TEST_F(RacesOnTurn, ComparisonWithAnEarlierTurn) {
    CRacesViewMode mode;
    mode.values.second = true;
    // The earlier turn is counted back from the one shown: 12 - 1 = 11.
    mode.values.turns = 1;
    EXPECT_TRUE(Races(mode)->rows.empty());  // turn 11 is not open
    ImportEarlierTurn();
    const TableDataPtr data = Races(mode);
    // The cell shows the current value minus the earlier one: 900.00 - 800.00 = 100.00.
    EXPECT_EQ(CellOf(data, "Krell", 40048), QStringLiteral("100.00"));
    EXPECT_EQ(CellOf(data, "Gamma", 40048), QString());  // unchanged: empty
    mode.values.turns = 40;                              // before turn 0: compares with turn 0, which is not open
    EXPECT_TRUE(Races(mode)->rows.empty());
}

TEST_F(RacesOnTurn, MarkedRacesAndAcceptedOrders) {
    const TableDataPtr data = Races(CRacesViewMode{});
    TableRows rows;
    for (const auto& r : data->rows) rows.push_back(r);
    // Looks the rows up in the turn and returns name and relation, the form that Orders takes.
    // Zorgons, the own race, is among the three.
    const auto races = CRacesTable::MarkedRaces(registry.Get(), key, rows);
    ASSERT_EQ(races.size(), 3u);
    std::u16string orders;
    // Both commands get the same three races and each picks its own: peace takes Krell, who is at
    // war, and war takes Gamma, who is at peace. Zorgons appears in neither line.
    for (int command : {CRacesTable::CMD_PEACE, CRacesTable::CMD_WAR})
        orders += CRacesTable::Orders(command, races, key.raceName);
    EXPECT_EQ(orders, u"A Krell\nW Gamma\n");
    ASSERT_TRUE(doc->Orders().AddOrders(key, orders));
    EXPECT_EQ(OrderLines(), (std::vector<std::u16string>{u"A Krell", u"W Gamma"}));
}

// ---- the view --------------------------------------------------------------------------------------

class CRacesListener : public QWidget, public IFrameMarksListener {
public:
    using QWidget::QWidget;
    // Keeps every notice in order; the last entry is the current state of the marks.
    std::vector<S_MARKEDROWS> heard;
    void OnRacesMarked(const S_MARKEDROWS& rows) override { heard.push_back(rows); }
};

// Puts real views into a frame and fills them at once in the test's own thread, so the rows can be
// checked right after a command or drop.
class RacesViewTest : public RacesOnTurn {
protected:
    template <class View>
    View* AddView(QWidget& frame, int32_t table) {
        // The frame is the parent and deletes the view. It must already have a layout, because the
        // view is added to it in the next step.
        auto* view = new View(catalog, doc.get(), table, &frame);
        frame.layout()->addWidget(view);
        // When the view later asks for new rows, for example after a drop changed its mode, the
        // refill is done before the request returns.
        view->SetRefillRequest([this](CTableView& v) { RefillInLine(v, *doc, abort); });
        RefillInLine(*view, *doc, abort);
        return view;
    }
    // Marks by race name, not by row number, so the tests do not depend on the sort order. Marks
    // already set are kept.
    void Mark(CTableView& view, std::initializer_list<const char*> names) {
        const auto& rows = view.State().Rows();
        for (const char* n : names)
            for (size_t i = 0; i < rows.size(); ++i)
                if (Cell(view.TableId(), rows[i], 40012) == QLatin1String(n)) view.State().SetMark(int(i), true);
    }
};

TEST_F(RacesViewTest, CommandsNoticeAndDropOnTheShipTypes) {
    QWidget frame;
    frame.setLayout(new QVBoxLayout);
    frame.resize(760, 420);
    auto* races = AddView<CRacesView>(frame, kTable);
    auto* types = AddView<CShipTypesView>(frame, CShipTypesTable::kTableId);
    // The listener is only made a child of the frame and registered nowhere, so the notice has to
    // reach it through the widget tree.
    auto* listener = new CRacesListener(&frame);
    Mark(*races, {"Krell"});
    races->UpdateStatusLine();
    ASSERT_FALSE(listener->heard.empty());
    ASSERT_EQ(listener->heard.back().rows.size(), 1u);
    EXPECT_EQ(listener->heard.back().rows[0].name, u"Krell");

    {
        QMenu menu;
        ASSERT_TRUE(races->BuildMenu(menu));
        std::map<int, bool> enabled;
        // Separators and other entries without a command carry no data and are skipped.
        for (QAction* a : menu.actions())
            if (a->data().isValid()) enabled[a->data().toInt()] = a->isEnabled();
        EXPECT_TRUE(enabled[CRacesTable::CMD_WAR]);
        EXPECT_FALSE(enabled[CRacesTable::CMD_TRUST_ON]);  // the game has no trust orders
        EXPECT_FALSE(enabled[CRacesTable::CMD_MAIL]);      // no mail frame to start a message in
    }
    EXPECT_TRUE(races->RunCommand(CRacesTable::CMD_WAR).empty());  // at war already
    // The command returns the lines it wrote and also enters them in the turn's orders, as the
    // check of OrderLines further down shows.
    EXPECT_EQ(races->RunCommand(CRacesTable::CMD_PEACE), u"A Krell\n");
    EXPECT_TRUE(races->RunCommand(CRacesTable::CMD_TRUST_ON).empty());
    std::u16string mailedTo;
    races->SetMailStarter([&](const std::u16string& race) { mailedTo = race; });
    races->RunCommand(CRacesTable::CMD_MAIL);
    EXPECT_EQ(mailedTo, u"Krell");
    // Takes the place of the input dialog; returning true means the text was confirmed.
    races->SetTextInput([](QString& text) {
        text = QStringLiteral("allies once");
        return true;
    });
    races->RunCommand(CRacesTable::CMD_DESCRIPTION);
    EXPECT_EQ(doc->Descriptions().Race(u"Zorgons", u"Krell"), u"allies once");
    EXPECT_EQ(OrderLines(), (std::vector<std::u16string>{u"A Krell"}));

    // Krell dropped on the ship types table: only Krell's types there.
    struct Helper : CRacesView {
        using CRacesView::DropRows;
        using CRacesView::QueryDropTarget;
    };
    S_MARKEDROWS dragged;
    dragged.key = key;
    // Makes the drag data by hand, with a link built from the page and slot of Krell's row.
    for (const auto& r : races->State().Rows())
        if (Cell(kTable, r, 40012) == QStringLiteral("Krell"))
            dragged.rows.push_back(S_NAMEDLINK{S_STORAGELINK(r->page, r->slot), u"Krell"});
    // Helper is never created. Its using declarations only make the two methods nameable here, and
    // the resulting pointers belong to the base class, so they can be called on a plain
    // CRacesView.
    EXPECT_EQ((races->*(&Helper::QueryDropTarget))(types, QPoint()), CTableView::DROP_ON_RELEASE);
    (races->*(&Helper::DropRows))(types, dragged);
    EXPECT_TRUE(types->Mode().raceFlag);
    EXPECT_EQ(types->Mode().raceName, QStringLiteral("Krell"));
    // The drop set the race filter and the refill ran in line, so the table already shows only
    // Krell's two types.
    EXPECT_EQ(types->State().Rows().size(), 2u);

    frame.show();
    races->ShowModeDialog();
    // The call returns with the dialog still open, and the dialog must be a descendant of the view
    // to be found.
    ASSERT_NE(races->findChild<CRacesModeDialog*>(), nullptr);
    frame.grab().save(QStringLiteral(ZELK_BINARY_DIR "/races-view.png"));
}

}  // namespace

namespace {

TEST_F(RacesViewTest, RaceColourGoesToTheSlotOfTheRelation) {
    QWidget frame;
    frame.setLayout(new QVBoxLayout);
    auto* races = AddView<CRacesView>(frame, kTable);
    Mark(*races, {"Krell", "Gamma"});  // Krell at war, Gamma at peace
    QColor offered;
    // Takes the place of the colour dialog: it records the colour offered at the start, puts in
    // another one and confirms.
    races->SetColorChooser([&](COLORREF& color) {
        offered = ColorFromRef(color);
        color = ColorToRef(QColor(10, 20, 30));
        return true;
    });
    races->RunCommand(CRacesTable::CMD_COLOR);
    const COLORREF chosen = ColorToRef(QColor(10, 20, 30));
    // The slot follows the relation, but counts the other way round from the marked races above: 1
    // is war and 0 is peace. Krell's choice lands in slot 1 and Gamma's in slot 0, and Gamma's war
    // colour keeps its value.
    EXPECT_EQ(doc->Descriptions().GetRaceColors(u"Krell", true).colors[1], chosen);
    EXPECT_EQ(doc->Descriptions().GetRaceColors(u"Gamma", true).colors[0], chosen);
    EXPECT_NE(doc->Descriptions().GetRaceColors(u"Gamma", true).colors[1], chosen);
    EXPECT_TRUE(offered.isValid());

    // Refused: nothing changes.
    races->SetColorChooser([](COLORREF& color) {
        color = ColorToRef(QColor(200, 0, 0));
        return false;
    });
    races->RunCommand(CRacesTable::CMD_COLOR);
    EXPECT_EQ(doc->Descriptions().GetRaceColors(u"Krell", true).colors[1], chosen);
}

}  // namespace
