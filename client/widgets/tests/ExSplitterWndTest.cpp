/*
 * Builds small splitters of known sizes, drives them through spreading, resizing, saving,
 * restoring and dragging, and compares the sizes that come out. Rows makes a shown splitter
 * exactly as high as its rows, and Ideal and Current then read back two lists that can differ: the
 * size a row is meant to have and the size the layout gave it. The spread tests rely on the order
 * of calls, since each Spread or SwitchSpreadPane acts on the state the one before it left. The
 * state tests pass sizes through a window context as text, and only a splitter marked as changed
 * writes there.
 */
#include <gtest/gtest.h>

#include "TestApp.h"
#include "client/widgets/ExSplitterWnd.h"
#include "client/widgets/WindowContext.h"

namespace {

std::vector<int> Ideal(CExSplitterWnd& s) {
    std::vector<int> out;
    for (int i = 0; i < s.RowCount(); ++i) out.push_back(s.RowInfo(i).ideal);
    return out;
}
std::vector<int> Current(CExSplitterWnd& s) {
    std::vector<int> out;
    for (int i = 0; i < s.RowCount(); ++i) out.push_back(s.RowInfo(i).current);
    return out;
}

// Rows of the sizes given, in a splitter exactly as high as they are.
std::unique_ptr<CExSplitterWnd> Rows(std::vector<int> sizes) {
    TestApp();
    auto s = std::make_unique<CExSplitterWnd>(int(sizes.size()), 1);
    // Bars without width take no room from the rows, so sizes such as 300 and 200 add up to the
    // widget's height of 500 and can be compared exactly.
    s->setHandleWidth(0);
    int total = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        s->SetRowInfo(int(i), sizes[i], 0);
        total += sizes[i];
    }
    s->resize(100, total);
    s->show();  // a hidden widget gets its resize events only when shown
    s->RecalcLayout();
    return s;
}

TEST(ExSplitterWnd, SpreadingAPaneAndGivingItBack) {
    auto s = Rows({300, 200});
    EXPECT_EQ(Current(*s), (std::vector<int>{300, 200}));
    s->Spread(1);
    EXPECT_TRUE(s->spreadActive);
    // The spread pane takes all 500 in the ideal sizes too, so 300 and 200 must be kept apart from
    // the rows for the next Spread(1) to bring them back.
    EXPECT_EQ(Ideal(*s), (std::vector<int>{0, 500}));
    EXPECT_EQ(Current(*s), (std::vector<int>{0, 500}));
    s->Spread(1);
    EXPECT_FALSE(s->spreadActive);
    EXPECT_EQ(Ideal(*s), (std::vector<int>{300, 200}));
    EXPECT_EQ(Current(*s), (std::vector<int>{300, 200}));

    // Spreading another pane remembers the first; toggling it goes back there.
    s->Spread(0);
    s->Spread(1);
    EXPECT_EQ(s->previousSpreadPane, 0);
    EXPECT_EQ(Ideal(*s), (std::vector<int>{0, 500}));
    s->Spread(1);
    EXPECT_EQ(s->spreadPane, 0);
    EXPECT_EQ(Ideal(*s), (std::vector<int>{500, 0}));
    // No pane was spread before this one any more, so the toggle ends the spreading. The sizes
    // that return are those from before the first spread, not the 500 and 0 in between.
    s->Spread(0);
    EXPECT_EQ(Current(*s), (std::vector<int>{300, 200}));

    auto one = Rows({250});
    one->Spread(0);
    EXPECT_EQ(Current(*one), std::vector<int>{250}) << "one pane: nothing changes";
}

TEST(ExSplitterWnd, SwitchingActsOnlyWhileAPaneIsSpread) {
    auto s = Rows({300, 200});
    s->SwitchSpreadPane(0);
    EXPECT_FALSE(s->spreadActive) << "nothing spread: nothing to switch";
    EXPECT_EQ(Current(*s), (std::vector<int>{300, 200}));
    // The tables pane spread: switching to the map's pane gives the map the room.
    s->Spread(1);
    s->SwitchSpreadPane(0);
    EXPECT_EQ(s->spreadPane, 0);
    EXPECT_EQ(Current(*s), (std::vector<int>{500, 0}));
    // The map's pane spread: switching to it gives both panes back.
    auto t = Rows({300, 200});
    t->Spread(0);
    t->SwitchSpreadPane(0);
    EXPECT_FALSE(t->spreadActive);
    EXPECT_EQ(Current(*t), (std::vector<int>{300, 200}));
}

TEST(ExSplitterWnd, KeepLastSizeMovesTheChangeToThePanesBefore) {
    auto s = Rows({100, 100, 100});
    s->keepLastSize = true;
    // The height grows from 300 to 350. The last row stays at 100 and the one before it takes the
    // 50, giving 150.
    s->resize(100, 350);
    EXPECT_EQ(Ideal(*s), (std::vector<int>{100, 150, 100}));
    EXPECT_EQ(Current(*s), (std::vector<int>{100, 150, 100}));
    // Going from 350 to 180 takes 170 away: the middle row gives its whole 150, the first gives
    // the other 20 and ends at 80.
    s->resize(100, 180);
    EXPECT_EQ(Ideal(*s), (std::vector<int>{80, 0, 100})) << "the middle row goes to 0, the first gives the rest";
    EXPECT_EQ(Current(*s), (std::vector<int>{80, 0, 100}));

    auto plain = Rows({100, 100, 100});
    plain->resize(100, 350);
    EXPECT_EQ(Current(*plain), (std::vector<int>{100, 100, 150})) << "without it the last pane takes the change";
}

TEST(ExSplitterWnd, StateIsSavedOnlyAfterAChange) {
    auto s = Rows({300, 200});
    S_WINDOWCONTEXT context;
    s->SaveState(context, QStringLiteral("main_view"));
    EXPECT_TRUE(context.values.empty()) << "nothing changed yet";
    // SaveState writes only while this flag is set and clears it afterwards, so the second save
    // further down finds nothing to do.
    s->layoutChanged = true;
    s->SaveState(context, QStringLiteral("main_view"));
    EXPECT_EQ(context.values, (std::map<QString, int32_t>{{QStringLiteral("main_viewrows_count"), 2},
                                                          {QStringLiteral("main_viewcols_count"), 1},
                                                          {QStringLiteral("main_viewspreadmode"), 0},
                                                          {QStringLiteral("main_viewpane_num"), -1}}));
    // A row's text holds its current size, ideal size and minimum, in that order. The prefix is
    // joined to the key without a separator, so a caller that wants one must put it in the prefix.
    EXPECT_EQ(context.texts,
              (std::map<QString, QString>{{QStringLiteral("main_viewrow.0"), QStringLiteral("300,300,0")},
                                          {QStringLiteral("main_viewrow.1"), QStringLiteral("200,200,0")},
                                          {QStringLiteral("main_viewcol.0"), QStringLiteral("100,0,0")}}));
    context.values.clear();
    s->SaveState(context, QStringLiteral("main_view"));
    EXPECT_TRUE(context.values.empty()) << "saving twice writes once";

    // A spread splitter stores the sizes from before the spreading.
    s->Spread(0);
    s->layoutChanged = true;
    s->SaveState(context, QStringLiteral("p"));
    EXPECT_EQ(context.texts.at(QStringLiteral("prow.1")), QStringLiteral("200,200,0"));
    EXPECT_EQ(context.values.at(QStringLiteral("pspreadmode")), 1);
    EXPECT_EQ(context.values.at(QStringLiteral("ppane_num")), 0);
}

TEST(ExSplitterWnd, RestoringReadsWhatIsThere) {
    auto s = Rows({300, 200});
    S_WINDOWCONTEXT context;
    EXPECT_FALSE(s->RestoreState(context, QStringLiteral("v"))) << "nothing stored";
    context.values[QStringLiteral("vrows_count")] = 3;
    context.values[QStringLiteral("vcols_count")] = 1;
    EXPECT_FALSE(s->RestoreState(context, QStringLiteral("v"))) << "another number of rows";
    EXPECT_EQ(Ideal(*s), (std::vector<int>{300, 200}));

    context.values[QStringLiteral("vrows_count")] = 2;
    // Numbers left out at the end of the text leave the row's own values alone: "120" gives a
    // current size only, "150,160" a current and an ideal size, and so the minimum of 7 set below
    // survives.
    context.texts[QStringLiteral("vrow.0")] = QStringLiteral("120");
    context.texts[QStringLiteral("vrow.1")] = QStringLiteral("150,160");
    s->RowInfo(1).minimum = 7;
    ASSERT_TRUE(s->RestoreState(context, QStringLiteral("v")));
    EXPECT_EQ(s->RowInfo(0).ideal, 300) << "one number sets only the current size";
    EXPECT_EQ(s->RowInfo(1).ideal, 160);
    EXPECT_EQ(s->RowInfo(1).minimum, 7);
    EXPECT_FALSE(s->layoutChanged);

    context.values[QStringLiteral("vspreadmode")] = 1;
    context.values[QStringLiteral("vpane_num")] = 1;
    ASSERT_TRUE(s->RestoreState(context, QStringLiteral("v")));
    EXPECT_TRUE(s->spreadActive);
    EXPECT_EQ(s->spreadPane, 1);
}

TEST(ExSplitterWnd, DraggingABarSetsTheIdealSize) {
    auto s = Rows({300, 200});
    s->SetPane(0, 0, new QWidget);
    s->keepLastSize = true;
    s->TrackRow(0, 250);
    EXPECT_TRUE(s->layoutChanged);
    EXPECT_EQ(s->RowInfo(0).ideal, 250);
    EXPECT_EQ(s->RowInfo(1).ideal, 200 + 300 - 250) << "the last pane keeps what the first gave up";
    s->RowInfo(0).minimum = 50;
    s->TrackRow(0, 10);
    EXPECT_EQ(s->RowInfo(0).ideal, 0) << "below the minimum the pane closes";

    auto wide = std::make_unique<CExSplitterWnd>(1, 3);
    EXPECT_EQ(wide->orientation(), Qt::Horizontal);
    wide->SetColumnInfo(0, 100, 0);
    wide->SetColumnInfo(1, 60, 0);
    // The fixed extent adds up the column widths, 100 + 60 = 160; the third column was given no
    // size and adds nothing.
    EXPECT_EQ(wide->GetFixedExtent(), QRect(0, 0, 160, 0));
}

}  // namespace
