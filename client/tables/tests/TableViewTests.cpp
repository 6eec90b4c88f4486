// The Qt view, offscreen: the caption double-click sort cycles, a sort
// mirrored in a second view of the same table, marks and the status line,
// and a picture of zebra, marked and own-colour rows with the sort arrows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "client/foundation/StringTable.h"
#include "client/script/ScriptGlobals.h"
#include "client/tables/TableView.h"

using namespace TABLE_RASTERIZATOR;

namespace {

constexpr int32_t kTable = 9771;

QApplication& App() {
    static int argc = 1;
    static char name[] = "tables";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's input devices must not be torn down by exit handlers.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class TableViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        CTableHeader h;
        CStringTable::Set(9781, "Name");
        CStringTable::Set(9782, "Mass");
        h.SetColumn(0, S_BUILTINCOLUMN{9781, 0, 0, 0, 0, 0, 90});
        h.SetColumn(1, S_BUILTINCOLUMN{9782, 0, 0, 0, 1, AG_SUM, 70});
        h.Rebuild();
        CObjectLock lock(&g_TableHeaders);
        g_TableHeaders.Value()[kTable] = h;
    }

    static FillRoutine Rows() {
        return [](CTableFillContext& ctx, const S_TABLEFILLPARAMS& params, IDescriptionsAccess*) {
            ctx.SetGameKey(params);
            const char16_t* names[] = {u"Alpha", u"Beta", u"Gamma", u"Delta", u"Eps"};
            for (int i = 0; i < 5; ++i) {
                TableRow r;
                r.CreateNew();
                r->page = i;
                r->GetCell(0).SetText(names[i]);
                r->GetCell(1).SetInt((i * 7) % 5 + 1);
                if (i == 0) {
                    r->GetCell(1).m_defaultBackground = 0;
                    r->GetCell(1).m_background = 0x0000FF;  // own colour: red
                }
                ctx.AddItem(r);
            }
        };
    }

    // The worker's two stages, run here in line.
    static void Pass(CTableView& view) {
        auto job = view.State().MakeViewPass();
        job->Run({}, nullptr, nullptr);
        view.TakeViewData(static_cast<CTableViewPass*>(job.Get())->ViewData());
    }
    static void Refill(CTableView& view) {
        auto task = view.State().MakeFillContext();
        task->Run(S_TABLEFILLPARAMS(), nullptr);
        view.TakeTableData(static_cast<CTableFillContext*>(task.Get())->Output());
        Pass(view);
    }
    static std::vector<int> Masses(CTableView& view) {
        std::vector<int> out;
        for (auto& r : view.State().Rows()) out.push_back(r->m_cells[1].m_int);
        return out;
    }
};

TEST_F(TableViewTest, CaptionDoubleClicksSortEveryViewOfTheTable) {
    CTableView a(kTable, Rows()), b(kTable, Rows());
    for (CTableView* v : {&a, &b}) {
        v->resize(200, 200);
        v->SetViewPassRequest([](CTableView& view) { Pass(view); });
        Refill(*v);
    }
    const QPoint mass(100, a.HeaderHeight() / 2);
    QTest::mouseDClick(&a, Qt::LeftButton, Qt::NoModifier, mass);
    EXPECT_EQ(Masses(a), (std::vector<int>{5, 4, 3, 2, 1}));
    EXPECT_EQ(Masses(b), (std::vector<int>{5, 4, 3, 2, 1}));  // mirrored
    QTest::mouseDClick(&b, Qt::LeftButton, Qt::NoModifier, mass);
    EXPECT_EQ(Masses(a), (std::vector<int>{1, 2, 3, 4, 5}));
    QTest::mouseDClick(&a, Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 5));
    EXPECT_EQ(b.State().ViewData()->secondSortColumn, 0);
}

TEST_F(TableViewTest, MarkedRowsSumInTheStatusLineAndDraw) {
    CTableView view(kTable, Rows());
    view.resize(180, 190);
    Refill(view);
    view.State().SortByColumn(1, false);
    Pass(view);
    const S_STATUSITEMDESCRIPTION items[] = {
        {0, 0xFFFFFF, 1, 1, 0, S_STATUSITEM::Text, u"Sum: ", nullptr},
        {0, 0xFFFFFF, 1, 1, 0, S_STATUSITEM::Expression, nullptr, u"{Mass}"},
    };
    SetStatusLineItems(view.State().StatusLine(), items, 2, kTable, 0);
    const int rh = view.RowHeight(), top = view.HeaderHeight();
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(20, top + rh / 2));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, QPoint(20, top + rh + rh / 2));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, QPoint(20, top + 3 * rh + rh / 2));
    EXPECT_EQ(view.State().MarkedCount(), 3);
    EXPECT_EQ(view.State().StatusLine().items[1].text, "11");  // 5 + 4 + 2
    const QImage image = view.grab().toImage();
    image.save(QStringLiteral(ZELK_BINARY_DIR "/table_view.png"));
    // The first row is marked, the last (Alpha) has its own red cell, zebra between them.
    EXPECT_EQ(image.pixelColor(80, top + 2), QColor(0x33, 0x66, 0xCC));
    EXPECT_EQ(image.pixelColor(95, top + 4 * rh + 2), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(80, top + 2 * rh + 2), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(80, top + 5 * rh + 2), QColor(0xF0, 0xF4, 0xFA));
    EXPECT_EQ(view.State().ViewData()->totalsRow.m_cells[1].m_int, 15);
}

TEST_F(TableViewTest, PendingSelectionIsMarkedAndScrolledIntoViewOnceShown) {
    CTableView view(kTable, Rows());
    view.resize(180, view.HeaderHeight() + 3 * view.RowHeight());  // room for two rows and the status bar
    TableTaskList tasks;
    view.AddTableTask(tasks);
    ASSERT_EQ(tasks.size(), 1u);
    tasks.front()->Run(S_TABLEFILLPARAMS(), nullptr);
    view.TakeTaskOutput(tasks.front());
    view.State().SetPendingSelection({S_STORAGELINK(4, 0)});
    ReloadJobMap jobs;
    view.AddReloadJob(jobs);
    ASSERT_EQ(jobs.size(), 1u);
    jobs.begin()->second->Run({}, nullptr, nullptr);
    view.TakeReloadOutput(jobs.begin()->second);
    EXPECT_EQ(view.State().MarkedCount(), 0);  // marked once the pass has been shown
    QApplication::processEvents();
    EXPECT_EQ(view.State().MarkedLinks(), (std::set<S_STORAGELINK>{S_STORAGELINK(4, 0)}));
    EXPECT_EQ(view.State().FirstRow(), 4);
}

}  // namespace
