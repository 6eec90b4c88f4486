// The groups of one battle: the battle the table shows, the figures per ship
// or per group, the colours of other races, the stored mode, the marks told to
// the battle picture and the ship calculator command.
#include <QCheckBox>
#include <QVBoxLayout>

#include "client/objectviews/windows/GroupsInBattleModeDialog.h"
#include "client/objectviews/windows/GroupsInBattleView.h"
#include "client/objectviews/windows/tests/GroupsTestSupport.h"
#include "client/turndata/readers/TurnRows.h"
#include "client/widgets/WindowContext.h"

using namespace groupstest;

namespace {

// Runs the battle table's fill without a view. SetUp keeps the storage link of the report's first
// battle; Shown puts that link and the turn's key into a mode, and FillBattle returns the rows the
// mode leads to.
class BattleGroups : public GroupsOnTurn {
protected:
    void SetUp() override {
        GroupsOnTurn::SetUp();
        CGroupsInBattleTable::InstallDefaultColumns(catalog, CGroupsInBattleTable::kTableId);
        auto db = Database();
        CObjectLock<CGameDB> lock(db.Get());
        CTurnRows rows(*db);
        S_STORAGEITERATOR it = CTurnReader(*db).GetFirstBattle();
        CTableItem row;
        ASSERT_NE(it.page, -1);
        ASSERT_TRUE(rows.GetNextBattleRow(it, row, catalog.Header(40150)));
        // Only the link outlives the lock; the fills find the battle again through it and the key.
        battle = static_cast<const S_STORAGELINK&>(row);
    }

    TableDataPtr FillBattle(CGroupsInBattleMode mode, std::map<std::u16string, uint32_t> colours = {}) {
        TABLE_RASTERIZATOR::CTableFillContext context(catalog, CGroupsInBattleTable::kTableId,
                                                      CGroupsInBattleTable::FillRoutine(), 1,
                                                      CGroupsInBattleTable::MakeMode(mode));
        S_REFRESHCONTEXT params;
        params.key = S_GAMEKEY{99, 0, u"Other"};  // the document's turn plays no part
        params.gameData = registry;
        params.abort = &abort;
        params.raceColors = std::move(colours);
        context.Run(params, &doc->Script());
        return context.Output();
    }
    CGroupsInBattleMode Shown(bool colours, bool totals) {
        CGroupsInBattleMode mode;
        mode.colorOtherRaces = colours;
        mode.groupTotals = totals;
        mode.battleKey = key;
        mode.battle = battle;
        return mode;
    }
    QString BattleCell(const TableRow& row, int column) { return Cell(CGroupsInBattleTable::kTableId, row, column); }
    // Reads the float stored in the cell rather than its printed text, so the comparisons do not
    // depend on how a number is rounded for display.
    float Figure(const TableRow& row, int column) {
        const int index = catalog.Header(CGroupsInBattleTable::kTableId).GetCellIndex(column);
        return row->m_cells[size_t(index)].m_float;
    }

    S_STORAGELINK battle;
};

}  // namespace

// A mode built by default names no battle: its link has page -1, and the fill hands that link on
// with an empty table.
TEST_F(BattleGroups, NoBattleNoRows) {
    const auto data = FillBattle(CGroupsInBattleMode());
    EXPECT_TRUE(data->rows.empty());
    EXPECT_EQ(data->link.page, -1);
}

TEST_F(BattleGroups, FiguresPerGroupOrPerShip) {
    const auto whole = FillBattle(Shown(false, true));
    ASSERT_EQ(whole->rows.size(), 3u);
    EXPECT_EQ(whole->key, key) << "the battle's turn, not the document's";
    EXPECT_EQ(whole->link, battle);
    const TableRow cruiser = whole->rows[0];
    EXPECT_EQ(BattleCell(cruiser, CGroupsInBattleTable::kRaceColumn), QStringLiteral("Zorgons"));
    EXPECT_EQ(BattleCell(cruiser, CGroupsInBattleTable::kShipsColumn), QStringLiteral("5"));
    EXPECT_EQ(BattleCell(cruiser, CGroupsInBattleTable::kShipsLeftColumn), QStringLiteral("4"));
    EXPECT_EQ(BattleCell(cruiser, CGroupsInBattleTable::kStateColumn), QStringLiteral("InBattle"));
    EXPECT_EQ(BattleCell(whole->rows[2], CGroupsInBattleTable::kStateColumn), QStringLiteral("OutOfBattle"));

    const auto each = FillBattle(Shown(false, false));
    ASSERT_EQ(each->rows.size(), 3u);
    // The factor is the 5 of the ships column, not the 4 ships left: a ship of mass 10 would give
    // 50 here, not 40.
    EXPECT_NEAR(Figure(whole->rows[0], CGroupsInBattleTable::kMassColumn),
                5 * Figure(each->rows[0], CGroupsInBattleTable::kMassColumn), 1e-3);
    for (int column : {40023, 40024})
        EXPECT_FLOAT_EQ(Figure(whole->rows[0], column), Figure(each->rows[0], column)) << column;
}

// flag tells whether a row carries a race colour and values[0] holds it. With the mode off the
// flag stays 0 even though a colour for Krell was handed in.
TEST_F(BattleGroups, OtherRacesTakeTheirColours) {
    auto data = FillBattle(Shown(false, true), {{u"Krell", 0x00FF00}});
    for (const TableRow& r : data->rows) EXPECT_EQ(r->flag, 0);
    data = FillBattle(Shown(true, true), {{u"Krell", 0x00FF00}});
    EXPECT_EQ(data->rows[0]->flag, 0) << "the battle key's own race";
    EXPECT_EQ(data->rows[1]->flag, 1);
    EXPECT_EQ(data->rows[1]->values[0], 0x00FF00u);
    CGroupsInBattleMode lower = Shown(true, true);
    lower.battleKey.raceName = u"zorgons";
    data = FillBattle(lower);
    EXPECT_EQ(data->rows[0]->flag, 1) << "a name differing in case is another race";
    // No colours were handed to this fill, so the row is still flagged as another race's but its
    // colour is 0.
    EXPECT_EQ(data->rows[0]->values[0], 0u);
}

// The text is two numbers, colours then totals, and a 5 counts as true: "5,0" means colours on,
// totals off. A lone "1" is not taken as the colours flag; like the empty text it gives the
// defaults, colours off and totals on.
TEST(BattleGroupsMode, StoredForm) {
    struct Case {
        const char* text;
        bool colours, totals;
    } cases[] = {{"1", false, true}, {"5,0", true, false}, {"", false, true}, {"0,1", false, true}};
    for (const Case& c : cases) {
        S_WINDOWCONTEXT context;
        context.texts[QStringLiteral("GroupsInBattleViewMode")] = QString::fromLatin1(c.text);
        CGroupsInBattleMode mode;
        mode.colorOtherRaces = true;  // restoring starts from the defaults
        CGroupsInBattleTable::RestoreMode(context, mode);
        EXPECT_EQ(mode.colorOtherRaces, c.colours) << c.text;
        EXPECT_EQ(mode.groupTotals, c.totals) << c.text;
    }
    S_WINDOWCONTEXT context;
    CGroupsInBattleMode mode;
    mode.colorOtherRaces = true;
    CGroupsInBattleTable::SaveMode(mode, context);
    EXPECT_EQ(context.texts[QStringLiteral("GroupsInBattleViewMode")], QStringLiteral("1,1"));
}

namespace {
class MarksListener : public QWidget, public IBattleMarksListener {
public:
    using QWidget::QWidget;
    // One entry per call, holding the number of marked rows, so a test can check both how often
    // and how much was told.
    std::vector<size_t> heard;
    void OnBattleGroupsMarked(const S_BATTLEMARKS& marks) override { heard.push_back(marks.rows.size()); }
};
}  // namespace

// What is set on view is looked up on other, to tell the mode, which is shared, from the battle,
// which is not. The steps build on each other: the totals switched off here are what the dialog
// shows further down.
TEST_F(BattleGroups, ViewShowsTheChosenBattleAndHandsOnItsMarks) {
    QWidget frame;
    frame.setLayout(new QVBoxLayout);
    frame.resize(800, 200);
    auto* view = new CGroupsInBattleView(catalog, doc.get(), CGroupsInBattleTable::kTableId, &frame);
    auto* other = new CGroupsInBattleView(catalog, doc.get(), CGroupsInBattleTable::kTableId, &frame);
    frame.layout()->addWidget(view);
    auto* listener = new MarksListener(&frame);
    // The refill runs inside the call that asks for it, so the rows can be checked right after
    // ShowBattle.
    for (auto* v : {view, other}) v->SetRefillRequest([this](CTableView& t) { RefillInLine(t, *doc, abort); });
    std::vector<std::u16string> calculated;
    view->SetShipCalculator([&](const std::vector<DROP::S_DROPSHIPTYPE>& types) {
        for (const auto& t : types) calculated.push_back(t.name);
    });

    EXPECT_FALSE(view->OpenInShipCalculator()) << "nothing marked";
    view->ShowBattle(key, battle);
    ASSERT_EQ(view->State().Rows().size(), 3u);
    EXPECT_TRUE(other->State().Rows().empty()) << "each table shows its own battle";

    view->SetGroupTotals(false);
    EXPECT_FALSE(other->Mode().groupTotals) << "the mode goes to every battle groups table";
    EXPECT_EQ(view->Mode().battle, battle);
    EXPECT_EQ(other->Mode().battle.page, -1);

    view->UpdateStatusLine();
    EXPECT_TRUE(listener->heard.empty()) << "nothing marked, nothing told";
    view->State().SetMark(2, true);
    view->State().SetMark(1, true);
    view->UpdateStatusLine();
    // Setting the two marks told nothing by itself; the single entry comes from the one
    // UpdateStatusLine call and counts both rows.
    EXPECT_EQ(listener->heard, std::vector<size_t>{2});
    // Two rows are marked, yet the calculator gets one type only.
    EXPECT_TRUE(view->OpenInShipCalculator());
    EXPECT_EQ(calculated, std::vector<std::u16string>{u"Fighter"}) << "the first marked row";

    CGroupsInBattleModeDialog dialog(view);
    EXPECT_FALSE(dialog.GroupTotals()->isChecked());
    // The click takes effect at once, with no OK pressed, and reaches the other table as
    // SetGroupTotals did.
    dialog.ColorOtherRaces()->click();
    EXPECT_TRUE(other->Mode().colorOtherRaces);

    frame.show();
    // Handles the pending show and layout events before the picture is taken.
    QCoreApplication::processEvents();
    frame.grab().save(QStringLiteral(ZELK_BINARY_DIR "/groups-in-battle.png"));
}
