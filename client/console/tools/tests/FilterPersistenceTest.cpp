// A filter made in the filter manager, its expression written in the
// expression editor, survives a restart of the program: the settings are
// written and read back, and a new view of the table offers it again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

#include "client/console/expressions/ExpressionsEdit.h"
#include "client/console/tools/ToolEditors.h"
#include "client/foundation/GlobalHotKeys.h"
#include "client/foundation/StringTable.h"
#include "client/script/TableCatalog.h"
#include "client/shell/base/AppSettings.h"
#include "client/tables/FilterManager.h"
#include "client/tables/TableEditors.h"
#include "client/tables/TableModeDlg.h"
#include "client/tables/TableView.h"
#include "client/widgets/tests/TestApp.h"
#include "platform/Profile.h"

namespace {

// Both starts must use this same table number, for the header as well as the view, or the second
// view would look at another table than the one the filter was made for.
constexpr int32_t kTable = 9841;

// Must be called before the call that opens the dialog, because that call blocks until the dialog
// closes. The zero timer fires once the dialog's own event loop runs, and the action is copied
// into it, so a temporary lambda may be passed.
template <typename Dialog>
void OnModal(std::function<void(Dialog&)> action) {
    QTimer::singleShot(0, [action] {
        auto* dialog = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr) << "no modal dialog";
        action(*dialog);
    });
}

void Fill(TABLE_RASTERIZATOR::CTableFillContext& ctx, const TABLE_RASTERIZATOR::S_TABLEFILLPARAMS& params,
          IDescriptionsAccess*) {
    ctx.SetGameKey(params);
    // The values are deliberately out of order, so a filtered result also shows that the rows keep
    // the order in which they were filled.
    const int masses[] = {1, 3, 5, 2, 4};
    for (int i = 0; i < 5; ++i) {
        TableRow r;
        r.CreateNew();
        r->page = i;
        r->GetCell(0).SetInt(masses[i]);
        ctx.AddItem(r);
    }
}

// Runs the view's work on the spot: a pass request computes and hands over the view data before it
// returns, and a refill builds the rows, hands them over and then makes a pass on them. The refill
// lambda holds its own copy of pass, as both outlive this function.
void Wire(CTableView& view) {
    auto pass = [](CTableView& v) {
        auto job = v.State().MakeViewPass();
        job->Run({}, nullptr, nullptr);
        v.TakeViewData(static_cast<TABLE_RASTERIZATOR::CTableViewPass*>(job.Get())->ViewData());
    };
    view.SetViewPassRequest(pass);
    view.SetRefillRequest([pass](CTableView& v) {
        auto task = v.State().MakeFillContext();
        task->Run(TABLE_RASTERIZATOR::S_TABLEFILLPARAMS(), nullptr);
        v.TakeTableData(static_cast<TABLE_RASTERIZATOR::CTableFillContext*>(task.Get())->Output());
        pass(v);
    });
    view.resize(500, 400);
    view.SaveState();
    view.RestoreState();
}

std::vector<int> Masses(CTableView& view) {
    std::vector<int> out;
    for (auto& r : view.State().Rows()) out.push_back(r->m_cells[0].m_int);
    return out;
}

TEST(FilterPersistence, AFilterSavedInTheManagerSurvivesARestart) {
    TestApp();
    QTemporaryDir dir;
    const QString ini = dir.path() + QStringLiteral("/zelk.ini");
    // This text is the name the filter's expression uses in braces, so the two must stay the same.
    CStringTable::Set(9841, QStringLiteral("Mass"));
    CTableHeader header;
    header.SetColumn(0, S_BUILTINCOLUMN{9841, 0, 0, 0, 1, 0, 70});
    header.Rebuild();
    // Each start has settings of its own, with the table's columns in their catalog.
    CAppSettings first;
    first.tableCatalog.SetHeader(kTable, header);
    const int32_t key = MakeHotKeyValue(MOD_ALT, 'H');
    {
        // The editors as the program makes them, handed to the view through its open views.
        const S_TABLEEDITORS editors = MakeToolEditors(first.tableCatalog, nullptr, {});
        // The view is given a pointer to views, and views one to editors, so they are declared in
        // this order and destroyed in reverse.
        CTableViews views;
        views.SetEditors(&editors);
        CTableView view(first.tableCatalog, kTable, Fill);
        view.SetTableViews(&views);
        Wire(view);
        view.ShowModeDialog();
        auto* panel = qobject_cast<CTableModeDlg*>(view.SideWindow().Window());
        ASSERT_NE(panel, nullptr);
        // Queued ahead of OpenFilterManager below. The inner OnModal is queued in the same way
        // just before EditExpression, when the expression editor becomes the active modal window
        // above the manager.
        OnModal<CFilterManager>([key](CFilterManager& manager) {
            manager.NewFilter();
            ASSERT_TRUE(manager.Core().Rename(0, "Heavy"));
            manager.Core().SetHotKey(0, key);
            OnModal<CExpressionsEdit>([](CExpressionsEdit& edit) {
                edit.Editor()->setPlainText(QStringLiteral("{Mass}\n>= 4"));
                edit.accept();
            });
            manager.EditExpression(0);
            // The line break typed in the editor is gone from the stored text: two lines become
            // "{Mass}>= 4".
            EXPECT_EQ(manager.Core().Shared().at("Heavy").m_text, u"{Mass}>= 4");
            manager.accept();
        });
        ASSERT_TRUE(panel->OpenFilterManager());
        auto profile = CProfile::FromFile(ini);
        first.SaveFilters(*profile);
        // The file has to be written out before a second profile object opens it below.
        profile->Sync();
    }
    // The next start reads the settings back.
    auto profile = CProfile::FromFile(ini);
    QStringList messages;
    CAppSettings next;
    next.tableCatalog.SetHeader(kTable, header);
    next.LoadFilters(*profile, &messages);
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
    CTableView view(next.tableCatalog, kTable, Fill);
    Wire(view);
    EXPECT_EQ(view.Filters().FilterHotKeys().count(key), 1u);
    view.ShowModeDialog();
    auto* panel = qobject_cast<CTableModeDlg*>(view.SideWindow().Window());
    ASSERT_NE(panel, nullptr);
    // findText gives -1 when the filter was not offered, so the index is checked before it is
    // used.
    const int index = panel->NamedFilters()->findText("Heavy");
    ASSERT_GE(index, 0);
    // Selecting an entry from code does not make a combo box emit activated, so the signal is sent
    // by hand as a user's choice would.
    emit panel->NamedFilters()->activated(index);
    // Of the masses 1, 3, 5, 2, 4 the condition >= 4 keeps 5 and 4.
    EXPECT_EQ(Masses(view), (std::vector<int>{5, 4}));
}

}  // namespace
