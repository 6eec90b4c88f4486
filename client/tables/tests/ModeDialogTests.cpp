// The filters panel: an incomplete expression keeps the last filter that
// compiled; the history holds each text once, newest first, and has a limit;
// the panel snaps to the table's edges and comes back where it was left.
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "client/script/TableCatalog.h"
#include "client/tables/FilterHistory.h"
#include "client/tables/TableModeDlg.h"
#include "client/tables/tests/TableTestFixture.h"
#include "client/widgets/WindowContext.h"

using namespace tabletest;

namespace {

constexpr int32_t kTable = 9811;

TEST(FilterHistory, HoldsEachTextOnceNewestFirstUpToTheLimit) {
    std::vector<QString> list;
    CFilterHistory::Add(list, "a");
    CFilterHistory::Add(list, "b");
    CFilterHistory::Add(list, "a");
    CFilterHistory::Add(list, "");
    EXPECT_EQ(list, (std::vector<QString>{"a", "b"}));
    CFilterHistory::Add(list, "A");  // exact comparison
    EXPECT_EQ(list.size(), 3u);
    for (int i = 0; i < 80; ++i) CFilterHistory::Add(list, QString::number(i));
    EXPECT_EQ(list.size(), CFilterHistory::kMaxEntries);
    EXPECT_EQ(list.front(), "79");
}

TEST(TableModeDlg, SnapsWithinTwentyPixelsOfTheEdges) {
    const QRect client(12, 30, 400, 300);
    const QSize panel(100, 50);
    struct Case {
        QPoint wanted, expected;
    } cases[] = {
        {{100, 100}, {100, 100}},
        {{12 + 400 - 100 - 19, 100}, {12 + 400 - 100, 100}},  // 19 pixels from the right edge
        {{12 + 400 - 100 - 20, 100}, {12 + 400 - 100 - 20, 100}},
        {{500, 500}, {312, 280}},  // beyond: on the right and bottom edges
        {{20, 40}, {12, 30}},
        {{-50, 100}, {12, 100}},
    };
    for (const auto& c : cases) EXPECT_EQ(CTableModeDlg::SnapPosition(c.wanted, panel, client), c.expected);
}

class ModeDialogTest : public ::testing::Test {
protected:
    // The test's own tables' catalog (column sets, filters).
    CTableCatalog catalog;
    // Where the test's views keep their state; the open views with the filters' history they hand
    // the panels, and another history nobody handed.
    CWindowContexts contexts;
    CTableViews views;
    CInputHistory history, other;
    void SetUp() override {
        App();
        MakeTable(catalog, kTable);
        views.SetFilterHistory(&history);
    }
};

TEST_F(ModeDialogTest, AnIncompleteExpressionKeepsTheLastFilterThatCompiled) {
    CTableView view(catalog, kTable, Rows());
    view.resize(400, 300);
    Wire(view, contexts, views);
    RefillInLine(view);
    auto* panel = new CTableModeDlg(&view);
    QLineEdit* edit = panel->Expression()->lineEdit();
    QTest::keyClicks(edit, "{Mass} > 3");
    EXPECT_EQ(Masses(view), (std::vector<int>{5, 4}));
    // A text still being typed that does not compile: the view keeps the last filter.
    edit->setText("{Mass} > 3 && (,");
    panel->ExpressionEdited(edit->text());
    EXPECT_EQ(Masses(view), (std::vector<int>{5, 4}));
    EXPECT_EQ(view.State().ViewData()->manualFilter.m_text, u"{Mass} > 3");
    panel->ExpressionFinished();  // and it never joins the history
    EXPECT_TRUE(history.Copy(kTable).empty());
    // Completing it applies it at once.
    edit->setText("{Mass} > 3 && {Mass} < 5");
    panel->ExpressionEdited(edit->text());
    EXPECT_EQ(Masses(view), (std::vector<int>{4}));
    panel->ExpressionFinished();
    panel->ExpressionFinished();  // leaving twice adds the text once
    EXPECT_EQ(history.Copy(kTable), (std::vector<QString>{"{Mass} > 3 && {Mass} < 5"}));
    EXPECT_TRUE(other.Copy(kTable).empty()) << "the history the views were handed, no other";
    EXPECT_EQ(panel->Expression()->count(), 1);
    // Clearing the field switches the filter off.
    edit->clear();
    panel->ExpressionEdited(QString());
    EXPECT_EQ(Masses(view).size(), 5u);
    delete panel;
}

TEST_F(ModeDialogTest, ThePanelComesBackWhereItWasLeft) {
    CTableView view(catalog, kTable, Rows());
    view.SetWindowContexts(&contexts);
    view.resize(500, 400);
    view.ShowModeDialog();
    QWidget* panel = view.SideWindow().Window();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisibleTo(&view));
    static_cast<CTableModeDlg*>(panel)->MoveTo(QPoint(60, 80));
    const QPoint at = panel->pos();
    view.SideWindow().Close();  // saves the position
    EXPECT_EQ(contexts.Get(kTable).values[QStringLiteral("mode_x")], at.x());
    view.ShowModeDialog();
    EXPECT_EQ(view.SideWindow().Window()->pos(), at);
    // A press in the rows closes it.
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, view.RowsRect().center());
    EXPECT_EQ(view.SideWindow().Window(), nullptr);
}

}  // namespace
