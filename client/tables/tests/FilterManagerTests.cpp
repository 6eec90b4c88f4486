// The filter manager: names of new and copied filters, deletion of local
// filters that are also shared, renaming rules, hot keys; the panel's
// filters button storing the table's filters so that every open view of the
// table offers them; expressions that do not compile never replacing the last
// good one, in the manager and in the column dialogs' editor hand-overs.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "client/foundation/GlobalHotKeys.h"
#include "client/script/TableCatalog.h"
#include "client/script/TableSettings.h"
#include "client/tables/FilterHistory.h"
#include "client/tables/FilterManager.h"
#include "client/tables/FilterStringEdit.h"
#include "client/tables/TableColumnsColor.h"
#include "client/tables/TableCustom.h"
#include "client/tables/TableEditors.h"
#include "client/tables/TableModeDlg.h"
#include "client/tables/tests/TableTestFixture.h"
#include "client/widgets/WindowContext.h"

using namespace tabletest;

namespace {

constexpr int32_t kTable = 9821;

std::vector<QString> Names(const CFilterManagerCore& core) {
    std::vector<QString> names;
    for (const auto& row : core.Rows()) names.push_back(row.name + (row.local ? "(local)" : ""));
    return names;
}

FILTER_SET Filters(CTableCatalog& catalog, std::initializer_list<std::pair<const char*, const char16_t*>> entries) {
    FILTER_SET set;
    for (const auto& [name, text] : entries) set[QString::fromLatin1(name)].SetExpression(&catalog, text, kTable, true);
    return set;
}

// Runs the action on the modal dialog of the type as soon as it is shown.
template <typename Dialog>
void OnModal(std::function<void(Dialog&)> action) {
    QTimer::singleShot(0, [action] {
        auto* dialog = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr) << "no modal dialog";
        action(*dialog);
    });
}

class FilterManagerTest : public ::testing::Test {
protected:
    // The test's own tables' catalog (column sets, filters).
    CTableCatalog catalog;
    // Where the test's views keep their state, and the open views they follow; the expression
    // editors and the filters' history the test hands its dialogs.
    CWindowContexts contexts;
    CTableViews views;
    S_TABLEEDITORS editors;
    CInputHistory history;
    void SetUp() override {
        App();
        MakeTable(catalog, kTable);
        CStringTable::Set(53108, "%1 does not compile: %2");
        CObjectLock lock(&catalog.filters);
        catalog.filters.Value().erase(kTable);
    }
};

TEST(FilterManagerCore, NumbersNewAndCopiedNames) {
    CTableCatalog catalog;
    CFilterManagerCore core(catalog, kTable, {}, {});
    for (int i = 0; i < 3; ++i) core.New();
    EXPECT_EQ(Names(core), (std::vector<QString>{"Filter.1", "Filter.2", "Filter.3"}));
    EXPECT_EQ(core.Shared().size(), 3u);

    CFilterManagerCore copies(catalog, kTable, Filters(catalog, {{"A", u"{Mass}>1"}, {"A.7", u""}, {"Low.5", u""}}),
                              Filters(catalog, {{"A.1", u""}, {"B", u"{Mass}<3"}}));
    // Sorted by name; a name of the local set is a local row.
    EXPECT_EQ(Names(copies), (std::vector<QString>{"A(local)", "A.1", "A.7(local)", "B", "Low.5(local)"}));
    copies.Copy({0, 2, 4});
    // A.1 is taken in the shared set only: a local copy of A is still A.1.
    EXPECT_EQ(Names(copies), (std::vector<QString>{"A(local)", "A.1", "A.7(local)", "B", "Low.5(local)", "A.1(local)",
                                                   "A.8(local)", "Low.6(local)"}));
    EXPECT_EQ(copies.Local().at("A.1").m_text, u"{Mass}>1");
    // A shared copy must be free in both sets: B.1 is free, then B.2 after a local B.1.
    copies.Copy({3});
    EXPECT_EQ(copies.Rows().back().name, "B.1");
    EXPECT_FALSE(copies.Rows().back().local);
    EXPECT_EQ(copies.Shared().at("B.1").m_text, u"{Mass}<3");
}

TEST(FilterManagerCore, DeletingALocalFilterShowsTheSharedOneOfThatName) {
    CTableCatalog catalog;
    CFilterManagerCore core(catalog, kTable, Filters(catalog, {{"Big", u"{Mass}>4"}, {"Own", u""}}),
                            Filters(catalog, {{"Big", u"{Mass}>2"}, {"Shared", u""}}));
    EXPECT_EQ(Names(core), (std::vector<QString>{"Big(local)", "Own(local)", "Shared"}));
    core.Delete({0, 1});
    EXPECT_EQ(Names(core), (std::vector<QString>{"Big", "Shared"}));
    EXPECT_EQ(core.Entry(0)->m_text, u"{Mass}>2");
    core.Delete({0});
    EXPECT_EQ(Names(core), (std::vector<QString>{"Shared"}));
    core.Clear();
    EXPECT_TRUE(core.Rows().empty());
    EXPECT_TRUE(core.Local().empty() && core.Shared().empty());
}

TEST(FilterManagerCore, RenamesOnlyToAFreeNameAndKeepsHotKeys) {
    CTableCatalog catalog;
    CFilterManagerCore core(catalog, kTable, Filters(catalog, {{"L", u""}}), Filters(catalog, {{"S", u"{Mass}>1"}}));
    EXPECT_FALSE(core.Rename(1, ""));
    EXPECT_FALSE(core.Rename(1, "S"));
    EXPECT_FALSE(core.Rename(1, "L"));  // taken in the other set
    const int32_t key = MakeHotKeyValue(MOD_CONTROL, 'F');
    core.SetHotKey(1, key);
    EXPECT_TRUE(core.Rename(1, "T"));
    EXPECT_EQ(core.Shared().count("S"), 0u);
    EXPECT_EQ(core.Shared().at("T").m_userValue, key);
    EXPECT_EQ(core.Shared().at("T").m_text, u"{Mass}>1");
    EXPECT_EQ(CFilterManagerCore::HotKeyText(key),
              QKeySequence(Qt::CTRL | Qt::Key_F).toString(QKeySequence::NativeText));
    EXPECT_TRUE(CFilterManagerCore::HotKeyText(0).isEmpty());
    // A new expression keeps the hot key; one that does not compile keeps its message.
    EXPECT_TRUE(core.SetExpression(1, "{Mass}>3").isEmpty());
    EXPECT_EQ(core.Shared().at("T").m_userValue, key);
    EXPECT_FALSE(core.SetExpression(1, "sqrt({Mass}, 2)").isEmpty());
}

TEST_F(FilterManagerTest, AFilterSavedInTheManagerIsOfferedByEveryViewOfTheTable) {
    CTableView first(catalog, kTable, Rows()), second(catalog, kTable, Rows());
    for (CTableView* view : {&first, &second}) {
        view->resize(500, 400);
        Wire(*view, contexts, views);
        RefillInLine(*view);
    }
    first.ShowModeDialog();
    auto* panel = qobject_cast<CTableModeDlg*>(first.SideWindow().Window());
    ASSERT_NE(panel, nullptr);
    const int32_t key = MakeHotKeyValue(MOD_CONTROL | MOD_SHIFT, 'H');
    OnModal<CFilterManager>([key](CFilterManager& manager) {
        manager.NewFilter();
        EXPECT_TRUE(manager.SetExpression(0, "{Mass} >= 4"));
        manager.Core().SetHotKey(0, key);
        ASSERT_TRUE(manager.Core().Rename(0, "Heavy"));
        // The text on screen follows the core.
        EXPECT_EQ(manager.List()->topLevelItem(0)->text(2), "{Mass} >= 4");
        manager.accept();
    });
    ASSERT_TRUE(panel->OpenFilterManager());
    {
        CObjectLock lock(&catalog.filters);
        ASSERT_EQ(catalog.filters.Value()[kTable].count("Heavy"), 1u);
        EXPECT_EQ(catalog.filters.Value()[kTable]["Heavy"].m_userValue, key);
    }
    EXPECT_EQ(panel->NamedFilters()->findText("Heavy"), 0);
    // The other view takes the hot key at once, and its panel offers the filter.
    EXPECT_EQ(second.Filters().FilterHotKeys().count(key), 1u);
    second.ShowModeDialog();
    auto* other = qobject_cast<CTableModeDlg*>(second.SideWindow().Window());
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(other->NamedFilters()->findText("Heavy"), 0);
    other->NamedFilters()->setCurrentIndex(0);
    emit other->NamedFilters()->activated(0);
    EXPECT_EQ(Masses(second), (std::vector<int>{5, 4}));
    EXPECT_EQ(Masses(first).size(), 5u);

    // Editing the filter again re-filters the view that uses it.
    OnModal<CFilterManager>([](CFilterManager& manager) {
        ASSERT_EQ(manager.Core().Rows().size(), 1u);
        EXPECT_TRUE(manager.SetExpression(0, "{Mass} >= 5"));
        manager.accept();
    });
    ASSERT_TRUE(other->OpenFilterManager());
    EXPECT_EQ(Masses(second), (std::vector<int>{5}));

    // Cancel changes nothing.
    OnModal<CFilterManager>([](CFilterManager& manager) {
        manager.ClearAll();
        manager.reject();
    });
    EXPECT_FALSE(panel->OpenFilterManager());
    CObjectLock lock(&catalog.filters);
    EXPECT_EQ(catalog.filters.Value()[kTable].size(), 1u);
}

TEST_F(FilterManagerTest, AnExpressionThatDoesNotCompileNeverReplacesTheLastGoodOne) {
    CFilterManager manager(catalog, kTable, {}, Filters(catalog, {{"Light", u"{Mass} < 3"}}), &editors);
    EXPECT_FALSE(manager.SetExpression(0, "choice({Mass} < 3)"));
    EXPECT_FALSE(manager.Error()->text().isEmpty());
    EXPECT_EQ(manager.Core().Shared().at("Light").m_text, u"{Mass} < 3");
    EXPECT_EQ(manager.List()->topLevelItem(0)->text(2), "{Mass} < 3");
    EXPECT_FALSE(manager.SetExpression(0, "choice({Mass} > 1)"));
    EXPECT_EQ(manager.Core().Shared().at("Light").m_text, u"{Mass} < 3");
    EXPECT_TRUE(manager.SetExpression(0, "{Mass} < 2"));
    EXPECT_TRUE(manager.Error()->text().isEmpty());

    // Through the expression editor (a double click on the expression).
    QString offered;
    editors = {[&offered](const QString& text, int32_t, QWidget*) -> std::optional<QString> {
                   offered = text;
                   return QStringLiteral("sqrt({Mass}, 2) < 2");
               },
               {}};
    manager.EditExpression(0);
    EXPECT_EQ(offered, "{Mass} < 2");
    EXPECT_EQ(manager.Core().Shared().at("Light").m_text, u"{Mass} < 2");
    EXPECT_FALSE(manager.Error()->text().isEmpty());
}

TEST_F(FilterManagerTest, TheColumnDialogsHandTheirExpressionsToTheEditors) {
    std::vector<QString> answers{"sqrt({Mass}, 2)", "{Mass} * 2"};
    QString offered;
    auto editor = [&](const QString& text, int32_t tableId, QWidget*) -> std::optional<QString> {
        EXPECT_EQ(tableId, kTable);
        offered = text;
        QString answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    };
    editors = {editor, {}};
    CTableSettings tables;
    CTableCustom custom(catalog, tables, kTable, &editors);
    custom.AddColumn();
    custom.EditExpression(0);  // does not compile: shown, not taken
    EXPECT_FALSE(custom.Error()->text().isEmpty());
    EXPECT_TRUE(custom.Editor().Entries()[0].expression.empty());
    custom.EditExpression(0);
    EXPECT_TRUE(custom.Error()->text().isEmpty());
    EXPECT_EQ(custom.Editor().Entries()[0].expression, u"{Mass} * 2");
    EXPECT_EQ(custom.List()->topLevelItem(0)->text(2), "{Mass} * 2");

    answers = {"\"#00FF00\"", "choice({Mass} > 3)"};
    editors = {{}, editor};
    CTableColumnsColor colors(catalog, kTable, 0, 0xFFFFFF, &editors);
    colors.ToggleMode(1, true);  // the default colour: the editor switches the rule on
    colors.EditRule(1, true);
    EXPECT_EQ(colors.Columns().m_columns[1].m_fgRule.m_text, u"\"#00FF00\"");
    EXPECT_EQ(colors.Columns().m_columns[1].m_fgMode, 0);
    EXPECT_EQ(colors.List()->topLevelItem(1)->text(2), "\"#00FF00\"");
    colors.EditRule(1, true);
    EXPECT_EQ(offered, "\"#00FF00\"");
    EXPECT_FALSE(colors.Error()->text().isEmpty());
    EXPECT_EQ(colors.Columns().m_columns[1].m_fgRule.m_text, u"\"#00FF00\"");
}

TEST_F(FilterManagerTest, TheFilterStringEditorKeepsItsHistoryAndInsertsColumns) {
    history.Store(kTable, {"{Mass} > 1", "{Mass} > 2"});
    CFilterStringEdit edit(catalog, kTable, &history);
    edit.SetFilterText("{Mass} > 3");
    // A text not in the history is listed last, and chosen.
    ASSERT_EQ(edit.Text()->count(), 3);
    EXPECT_EQ(edit.Text()->itemText(2), "{Mass} > 3");
    EXPECT_EQ(edit.Text()->currentText(), "{Mass} > 3");
    // A column reference replaces the selection and is selected itself.
    edit.Text()->lineEdit()->setSelection(9, 1);
    edit.InsertColumn(1);
    EXPECT_EQ(edit.Text()->currentText(), "{Mass} > {Mass}");
    EXPECT_EQ(edit.Text()->lineEdit()->selectedText(), "{Mass}");
    edit.accept();
    EXPECT_EQ(edit.FilterText(), "{Mass} > {Mass}");
    EXPECT_EQ(history.Copy(kTable),
              (std::vector<QString>{"{Mass} > {Mass}", "{Mass} > 1", "{Mass} > 2", "{Mass} > 3"}));
    // OK on a text of the history moves it to the front.
    CFilterStringEdit again(catalog, kTable, &history);
    again.SetFilterText("{Mass} > 2");
    EXPECT_EQ(again.Text()->count(), 4);
    again.accept();
    EXPECT_EQ(history.Copy(kTable).front(), "{Mass} > 2");
    EXPECT_EQ(history.Copy(kTable).size(), 4u);

    int start = 2, length = 0;
    EXPECT_EQ(CFilterStringEditCore::InsertColumn("ab", start, length, "Name"), "ab{Name}");
    EXPECT_EQ(start, 2);
    EXPECT_EQ(length, 6);
}

TEST_F(FilterManagerTest, TheFilterStringEditorsColumnMenuHasTwelveItemsAColumn) {
    constexpr int32_t kWide = 9822;
    {
        CTableHeader h;
        h.m_columns.resize(13);
        for (int i = 0; i < 13; ++i) h.m_columns[size_t(i)].m_name = QStringLiteral("C%1").arg(i);
        CObjectLock lock(&catalog.headers);
        catalog.headers.Value()[kWide] = h;
    }
    CFilterStringEditCore core(catalog, kWide, &history);
    const auto menu = core.MenuColumns();
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_EQ(menu[0].size(), 12u);
    EXPECT_EQ(menu[1], std::vector<int>{12});
    EXPECT_EQ(core.ColumnOfCommand(CFilterStringEditCore::kFirstColumnCommand + 12), 12);
    EXPECT_EQ(core.ColumnOfCommand(CFilterStringEditCore::kFirstColumnCommand + 13), -1);
    EXPECT_EQ(core.ColumnOfCommand(CFilterStringEditCore::kFirstColumnCommand - 1), -1);
    // A table without a column set offers no column.
    EXPECT_TRUE(CFilterStringEditCore(catalog, kWide + 1, &history).MenuColumns().empty());

    // The insertion rule: a selection is replaced, a bare cursor inserts, and out-of-range positions are clamped.
    struct Case {
        const char* text;
        int start, length;
        const char* result;
        int selected;
    } cases[] = {
        {"{A}+1", 4, 1, "{A}+{Mass}", 4}, {"x", 0, 0, "{Mass}x", 0}, {"ab", 9, 3, "ab{Mass}", 2},
        {"ab", 1, 9, "a{Mass}", 1},       {"", -2, 0, "{Mass}", 0},
    };
    for (const Case& c : cases) {
        int start = c.start, length = c.length;
        EXPECT_EQ(CFilterStringEditCore::InsertColumn(c.text, start, length, "Mass"), c.result) << c.text;
        EXPECT_EQ(start, c.selected) << c.text;
        EXPECT_EQ(length, 6) << c.text;
    }
}

TEST_F(FilterManagerTest, TheFilterStringEditorStoresOnlyAnAcceptedText) {
    history.Store(kTable, {"{Mass} > 1"});
    {
        // Cancel leaves the history alone, and so does OK on an empty text.
        CFilterStringEdit cancelled(catalog, kTable, &history);
        cancelled.SetFilterText("{Mass} > 5");
        cancelled.reject();
        CFilterStringEdit empty(catalog, kTable, &history);
        empty.SetFilterText("{Mass} > 6");
        empty.Text()->setEditText(QString());
        empty.accept();
        EXPECT_EQ(empty.FilterText(), QString());
    }
    EXPECT_EQ(history.Copy(kTable), std::vector<QString>{"{Mass} > 1"});

    // The column button's menu inserts the chosen column at the cursor.
    CFilterStringEdit edit(catalog, kTable, &history);
    edit.SetFilterText("{Mass} > 1");
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    edit.Text()->lineEdit()->setFocus();
    edit.Text()->lineEdit()->setCursorPosition(0);
    QStringList offered;
    QTimer::singleShot(0, [&offered] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) offered << a->text();
        menu->setActiveAction(menu->actions().at(0));
        QTest::keyClick(menu, Qt::Key_Return);
    });
    edit.ColumnButton()->click();
    EXPECT_EQ(offered, (QStringList{"Name", "Mass"}));
    EXPECT_EQ(edit.Text()->currentText(), "{Name}{Mass} > 1");
    EXPECT_EQ(edit.Text()->lineEdit()->selectedText(), "{Name}");
    edit.hide();
    OnModal<CFilterStringEdit>([](CFilterStringEdit& d) { d.accept(); });
    EXPECT_EQ(edit.exec(), QDialog::Accepted);
    EXPECT_EQ(history.Copy(kTable).front(), "{Name}{Mass} > 1");
}

}  // namespace
