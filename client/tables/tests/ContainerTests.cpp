// The tables container: the geometry of its bottom row, registered view
// kinds, tab selection and blinking, the shared horizontal scroll bar and the
// saved scroll bar width and tab offset.
#include <QScrollBar>
#include <QTest>

#include "client/script/TableCatalog.h"
#include "client/tables/TablesContainer.h"
#include "client/tables/tests/TableTestFixture.h"
#include "client/widgets/BaseFrame.h"
#include "client/widgets/WindowContext.h"

using namespace tabletest;

namespace {

TEST(TabRowLayout, KeepsTheScrollBarWidthAndTheTabOffsetInRange) {
    struct Case {
        int width, wanted, expectedWidth;
    } cases[] = {
        {400, 32, 32},    // as given
        {400, 10, 32},    // never narrower than 2h
        {400, 900, 364},  // never wider than the width less 2h and 4
    };
    for (const auto& c : cases) {
        CTabRowLayout l;
        l.h = 16;
        l.width = c.width;
        l.scrollBarWidth = c.wanted;
        EXPECT_EQ(l.ScrollBarWidth(), c.expectedWidth) << c.wanted;
    }
    CTabRowLayout l;
    l.h = 16;
    l.width = 300;
    l.scrollBarWidth = 100;
    l.tabWidths = {60, 60, 60, 60};  // 248 long; 300 - 104 - 32 = 164 visible
    EXPECT_TRUE(l.NeedsScrolling());
    l.tabOffset = 500;
    l.ClampOffset();
    EXPECT_EQ(l.tabOffset, 248 - 164);  // the last tab's end at the grip
    l.width = 1000;                     // everything fits again: no gap at the right
    l.ClampOffset();
    EXPECT_EQ(l.tabOffset, 0);
    EXPECT_FALSE(l.NeedsScrolling());
    // Hit test: before the row, each tab, after the last tab.
    EXPECT_EQ(l.HitTest(10), -1);
    EXPECT_EQ(l.HitTest(2 * 16 + 4), 0);
    EXPECT_EQ(l.HitTest(2 * 16 + 4 + 61), 1);
    EXPECT_EQ(l.HitTest(2 * 16 + 4 + 240 + 10), 4);
}

class ContainerTest : public ::testing::Test {
protected:
    // The test's own tables' catalog (column sets, filters).
    CTableCatalog catalog;
    static constexpr int32_t kFirst = 9791, kSecond = 9792;
    void SetUp() override {
        App();
        MakeTable(catalog, kFirst);
        MakeTable(catalog, kSecond);
        CStringTable::Set(kFirst, "First");
        CStringTable::Set(kSecond, "Second");
    }
    // The first kind of tab: a table view of the small table.
    const CViewTablesContainer::ViewFactory firstKind = [this](int id, QWidget* parent) {
        auto* view = new CTableView(catalog, id, Rows(), parent);
        Wire(*view);
        return view;
    };
};

TEST_F(ContainerTest, HostsViewsAsTabsOneShownAtATime) {
    CViewTablesContainer container;
    container.resize(300, 200);
    EXPECT_EQ(container.AddView(4242, nullptr), nullptr);  // no kind to make it
    EXPECT_EQ(container.Count(), 0);
    auto* first = qobject_cast<CTableView*>(container.AddView(kFirst, firstKind));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->FrameMode(), CTableView::FRAME_CONTAINER_TAB);
    QWidget* second = container.AddView(kSecond, [](int, QWidget* parent) { return new QWidget(parent); });
    ASSERT_EQ(container.Count(), 2);
    container.show();
    container.SelectView(0);
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(first->geometry(), QRect(0, 0, 300, 200 - container.Layout().h - 1));
    // A click on the second tab shows it.
    const int x = container.Layout().FirstTabLeft() + container.Layout().tabWidths[0] + 5;
    QTest::mouseClick(&container, Qt::LeftButton, Qt::NoModifier, QPoint(x, 200 - container.Layout().h / 2));
    EXPECT_EQ(container.Current(), 1);
    EXPECT_TRUE(second->isVisible());
    EXPECT_FALSE(first->isVisible());
}

TEST_F(ContainerTest, AMarkedTabBlinksUntilItIsChosen) {
    CViewTablesContainer container;
    container.resize(300, 200);
    container.AddView(kFirst, firstKind);
    container.AddView(kSecond, [](int, QWidget* parent) { return new QWidget(parent); });
    container.SelectView(0);
    container.MarkView(0);  // the current tab is never marked
    EXPECT_FALSE(container.IsMarked(0));
    EXPECT_FALSE(container.BlinkRunning());
    container.MarkView(1);
    EXPECT_TRUE(container.IsMarked(1));
    EXPECT_TRUE(container.BlinkRunning());
    const bool phase = container.BlinkPhase();
    for (int waited = 0; container.BlinkPhase() == phase && waited < 3000; waited += 50) QTest::qWait(50);
    EXPECT_NE(container.BlinkPhase(), phase);
    container.SelectView(1);
    EXPECT_FALSE(container.IsMarked(1));
    for (int waited = 0; container.BlinkRunning() && waited < 3000; waited += 50) QTest::qWait(50);
    EXPECT_FALSE(container.BlinkRunning());  // stopped at its next tick
}

TEST_F(ContainerTest, TheContainersScrollBarScrollsTheShownTable) {
    CViewTablesContainer container;
    container.resize(120, 200);  // narrower than the table's 160 pixels of columns
    auto* table = qobject_cast<CTableView*>(container.AddView(kFirst, firstKind));
    container.show();
    container.SelectView(0);
    RefillInLine(*table);
    QScrollBar* bar = container.ScrollBar();
    EXPECT_TRUE(bar->isEnabled());
    EXPECT_GT(bar->maximum(), 0);
    bar->setValue(30);
    EXPECT_EQ(table->HorizontalOffset(), 30);
    EXPECT_EQ(table->Layout().CaptionRect(0).left(), CTableColumnLayout::kMarginWidth - 30);
}

TEST_F(ContainerTest, ScrollBarWidthAndTabOffsetComeBackFromTheContext) {
    // The container keeps them in the context of the frame it stands in.
    CWindowContexts contexts;
    const int kFrameView = 40124;
    {
        CBaseFrame frame;
        frame.viewId = kFrameView;
        frame.SetWindowContexts(&contexts);
        auto* container = new CViewTablesContainer(&frame);
        frame.setCentralWidget(container);
        container->resize(400, 200);
        container->RestoreContext();  // nothing saved: the defaults stay
        EXPECT_EQ(container->Layout().scrollBarWidth, 2 * container->Layout().h);
        container->DragGrip(-50);  // to the left: a wider scroll bar
        EXPECT_EQ(container->Layout().ScrollBarWidth(), 2 * container->Layout().h + 50);
        container->DragGrip(500);  // never narrower than 2h
        EXPECT_EQ(container->Layout().ScrollBarWidth(), 2 * container->Layout().h);
        container->DragGrip(-70);
        container->SaveContext();
    }
    S_WINDOWCONTEXT& context = contexts.Get(kFrameView);
    EXPECT_EQ(context.values[QStringLiteral("tilepos")], 0);
    CBaseFrame frame;
    frame.viewId = kFrameView;
    frame.SetWindowContexts(&contexts);
    auto* again = new CViewTablesContainer(&frame);
    frame.setCentralWidget(again);
    again->resize(400, 200);
    again->RestoreContext();
    EXPECT_EQ(again->Layout().ScrollBarWidth(), 2 * again->Layout().h + 70);

    // A container in no frame keeps nothing.
    CViewTablesContainer alone;
    alone.resize(400, 200);
    alone.RestoreContext();
    EXPECT_EQ(alone.Layout().ScrollBarWidth(), 2 * alone.Layout().h);
}

}  // namespace
