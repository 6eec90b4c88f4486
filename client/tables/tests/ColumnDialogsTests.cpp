// Custom columns (numbers, values after a deletion, renaming), colour rules
// of the cells, column renaming through the substitution map, and dialog
// positions that persist in the profile.
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "client/script/TableCatalog.h"
#include "client/script/TableSettings.h"
#include "client/tables/CustomColumnsEditor.h"
#include "client/tables/RenameTableHeader.h"
#include "client/tables/TableColumnsColor.h"
#include "client/tables/TableCustom.h"
#include "client/tables/tests/TableTestFixture.h"
#include "platform/Profile.h"

using namespace TABLE_RASTERIZATOR;
using namespace tabletest;

namespace {

// The test table's id, under which the catalog holds its columns and the settings hold its custom
// columns.
constexpr int32_t kTable = 9801;

// Joins the dialogs to a real refill: a dialog or editor writes to the catalog and the settings,
// Fill runs the test rows through them, and the tests read the resulting cells.
class ColumnDialogsTest : public ::testing::Test {
protected:
    // The test's own tables' catalog (column sets, filters).
    CTableCatalog catalog;
    void SetUp() override {
        App();
        MakeTable(catalog, kTable);
    }

    // One refill of the test rows through the custom columns and colour rules.
    TableDataPtr Fill() {
        // A new context for each call, so changes applied or accepted before it take effect. The
        // settings go in through the parameters because they hold the custom columns and the
        // colour names.
        CTableFillContext context(catalog, kTable, Rows(), 1, {});
        S_TABLEFILLPARAMS params;
        params.tables = &tables;
        context.Run(params, nullptr);
        return context.Output();
    }
    // A cell's text by column name. A column that is missing, or a row too short for it, gives a
    // marker text, so that the comparison fails with the name instead of reading outside the
    // cells.
    QString Text(const TableRow& row, const QString& column) {
        const CTableHeader header = catalog.Header(kTable);
        const int32_t index = header.GetColumnByName(column).m_cellIndex;
        if (index < 0 || size_t(index) >= row->m_cells.size()) return QStringLiteral("<no column %1>").arg(column);
        // A copy, so that formatting the text does not write to the row of the table.
        S_TABLECELL cell = row->m_cells[size_t(index)];
        cell.UpdateText();
        return QString::fromStdU16String(cell.m_text);
    }

    CTableSettings tables;
};

TEST_F(ColumnDialogsTest, CustomColumnNumbersAreNeverReusedAndValuesSurviveADeletion) {
    CCustomColumnsEditor editor(catalog, tables, kTable);
    // Add returns the new entry's position in the list, while the entry's id is a separate number.
    // The two agree only until something is deleted.
    EXPECT_EQ(editor.Add(), 0u);
    EXPECT_EQ(editor.Add(), 1u);
    EXPECT_EQ(editor.Entries()[0].id, 0);
    EXPECT_EQ(editor.Entries()[1].id, 1);
    editor.Rename(0, "Ten");
    editor.SetExpression(0, u"{Mass} * 10");
    editor.Rename(1, "Hundred");
    editor.SetExpression(1, u"{Mass} + 100");
    editor.Apply();
    const TableDataPtr before = Fill();
    // Row 2 has a Mass of 5, so the columns give 5 * 10 = 50 and 5 + 100 = 105.
    EXPECT_EQ(Text(before->rows[2], "Ten"), "50");
    EXPECT_EQ(Text(before->rows[2], "Hundred"), "105");
    // Kept as plain texts from before the deletion, to compare with the refill after it.
    std::vector<QString> hundreds, names;
    for (const TableRow& row : before->rows) {
        hundreds.push_back(Text(row, "Hundred"));
        names.push_back(Text(row, "Name"));
    }

    CCustomColumnsEditor again(catalog, tables, kTable);
    // Removes "Ten". "Hundred" moves to position 0 but keeps id 1, so the entry added next stands
    // at position 1 and gets id 2.
    again.Delete({0});
    EXPECT_EQ(again.Add(), 1u);
    EXPECT_EQ(again.Entries()[1].id, 2);  // one more than the largest number left
    again.Rename(1, "Copy");
    again.SetExpression(1, u"{Name}");
    again.Rename(0, "Plus");  // renames the column of that entry and no other
    EXPECT_FALSE(again.Rename(0, "  ")) << "a blank name could not be read back";
    again.Apply();
    const CTableHeader header = catalog.Header(kTable);
    EXPECT_TRUE(header.GetColumnByName("Ten").m_name.isEmpty());
    EXPECT_TRUE(header.GetColumnByName("Hundred").m_name.isEmpty());
    // The header's custom number follows the position in the list, not the id: "Plus" has id 1 but
    // number 0, and "Copy" has id 2 but number 1. A deletion therefore has to renumber the
    // header's columns, or a column would show another entry's values.
    EXPECT_EQ(header.GetColumnByName("Plus").m_customNumber, 0);
    EXPECT_EQ(header.GetColumnByName("Copy").m_customNumber, 1);
    const TableDataPtr after = Fill();
    for (size_t r = 0; r < after->rows.size(); ++r) {
        // "Plus" is the former "Hundred" and must keep its expression through the deletion and the
        // renaming, for example 105 in row 2.
        EXPECT_EQ(Text(after->rows[r], "Plus").toStdString(), hundreds[r].toStdString());
        EXPECT_EQ(Text(after->rows[r], "Copy").toStdString(), names[r].toStdString());
    }
    CCustomColumnsEditor all(catalog, tables, kTable);
    all.DeleteAll();
    all.Apply();
    // Built-in columns have a negative custom number, so this holds only when no custom column is
    // left.
    for (const auto& c : catalog.Header(kTable).m_columns) EXPECT_LT(c.m_customNumber, 0);
}

TEST_F(ColumnDialogsTest, CancellingTheCustomColumnsDialogChangesNothing) {
    {
        CTableCustom dialog(catalog, tables, kTable, nullptr);
        dialog.AddColumn();
        // The column is in the dialog's own list already; the checks below show that it reached
        // neither the settings nor the catalog, which still has the table's two columns.
        EXPECT_EQ(dialog.List()->topLevelItemCount(), 1);
        dialog.reject();
    }
    EXPECT_TRUE(tables.CustomColumns(kTable).empty());
    EXPECT_EQ(catalog.Header(kTable).m_columns.size(), 2u);
}

TEST_F(ColumnDialogsTest, ColourRulesNameTheCellColourInEveryForm) {
    {
        // The block ends the lock before the dialogs and refills run.
        CObjectLock lock(&tables.colorNames);
        // Stored in lower case, while the rule below says "Crimson": names are matched without
        // regard to case.
        tables.colorNames.Value()[QStringLiteral("crimson")] = RGB(255, 0, 0);
    }
    // A rule is an expression, so each colour is written as a quoted literal within the string.
    const char16_t* rules[] = {u"\"#FF0000\"", u"\"255,0,0\"", u"\"Crimson\""};
    for (const char16_t* rule : rules) {
        CTableColumnsColor dialog(catalog, kTable, RGB(0, 0, 0), RGB(255, 255, 255), nullptr);
        // Column 1, with false for the background and true for the text colour, as in SetColor and
        // ToggleMode.
        dialog.SetRule(1, false, QString::fromStdU16String(rule), true);  // the rules editor switches it on
        dialog.accept();
        const TableDataPtr data = Fill();
        const S_TABLECELL& cell = data->rows[3]->m_cells[1];
        // Zero means that the cell has a background of its own; m_background then holds it.
        EXPECT_EQ(cell.m_defaultBackground, 0) << QString::fromStdU16String(rule).toStdString();
        EXPECT_EQ(cell.m_background, RGB(255, 0, 0)) << QString::fromStdU16String(rule).toStdString();
    }
    // A rule that does not name a colour keeps the column's own colour.
    CTableColumnsColor dialog(catalog, kTable, RGB(0, 0, 0), RGB(255, 255, 255), nullptr);
    // The colour to fall back on when the rule's text cannot be read as a colour.
    dialog.SetColor(1, false, RGB(0, 128, 0));
    dialog.SetRule(1, false, QStringLiteral("\"no such colour\""), true);
    dialog.accept();
    EXPECT_EQ(Fill()->rows[3]->m_cells[1].m_background, RGB(0, 128, 0));
}

TEST_F(ColumnDialogsTest, ColourModesSwitchBetweenOwnAndDefaultKeepingTheChosenColour) {
    CTableColumnsColor dialog(catalog, kTable, RGB(1, 2, 3), RGB(250, 250, 250), nullptr);
    EXPECT_EQ(dialog.SampleText(0), RGB(1, 2, 3));  // default mode
    dialog.SetColor(0, true, RGB(200, 0, 0));
    // Choosing a colour also switches the column to mode 0, its own colour; mode 1 is the table's
    // default.
    EXPECT_EQ(dialog.Columns().m_columns[0].m_fgMode, 0);
    EXPECT_EQ(dialog.SampleText(0), RGB(200, 0, 0));
    dialog.ToggleMode(0, true);
    // Back to the default given to the constructor, while the chosen colour is remembered for the
    // next toggle.
    EXPECT_EQ(dialog.SampleText(0), RGB(1, 2, 3));
    dialog.ToggleMode(0, true);
    EXPECT_EQ(dialog.SampleText(0), RGB(200, 0, 0));
    dialog.reject();
    EXPECT_EQ(catalog.Header(kTable).m_columns[0].m_fgMode, 1);  // cancelled: unchanged
}

TEST_F(ColumnDialogsTest, RenamingSetsAndRemovesSubstitutes) {
    // A copy of the header, so the substitutes set in this test do not reach the catalog.
    CTableHeader header = catalog.Header(kTable);
    header.SetSubstitution("Mass", "Weight");
    CRenameTableHeader dialog(header, "Mass", 0);
    // Column mode lists the basic names in both columns, sorted, with the start name selected.
    ASSERT_EQ(dialog.List()->topLevelItemCount(), 2);
    EXPECT_EQ(dialog.List()->topLevelItem(0)->text(0), "Mass");
    EXPECT_EQ(dialog.List()->topLevelItem(0)->text(1), "Mass");
    EXPECT_EQ(dialog.List()->currentItem()->text(0), "Mass");
    // Item 1 is "Name", as the list is sorted. Editing the item's second column alone must store
    // the substitute, without a call to SetNewName.
    dialog.List()->topLevelItem(1)->setText(1, "Title");  // an in-place edit
    EXPECT_EQ(dialog.Columns().GetSubstitution("Name"), "Title");
    // An empty new name removes the substitute, here the "Weight" set before the dialog was made.
    dialog.SetNewName("Mass", "");
    EXPECT_EQ(dialog.Columns().GetSubstitution("Mass"), "");
}

TEST_F(ColumnDialogsTest, DialogPositionsPersist) {
    QTemporaryDir dir;
    auto profile = CProfile::FromFile(dir.filePath("zelk.ini"));
    // The profile is set for the whole application, so it is taken away again at the end, before
    // the local object is destroyed.
    CProfile::SetApp(profile.get());
    QRect placed;
    {
        CTableCustom dialog(catalog, tables, kTable, nullptr);
        dialog.show();
        // Lets the pending show events, and below those of the move and resize, be handled before
        // the geometry is read.
        QApplication::processEvents();
        dialog.setGeometry(QRect(130, 140, 520, 330));
        QApplication::processEvents();
        // Read back rather than assumed, because the window system may adjust the requested
        // rectangle.
        placed = dialog.geometry();
        // Cancelled, not accepted: the position must be stored all the same, unlike changes to the
        // columns.
        dialog.reject();
    }
    EXPECT_FALSE(profile->GetString("Dialog\\247", "WndPosition").isEmpty());
    {
        CTableCustom dialog(catalog, tables, kTable, nullptr);
        // The second dialog is never shown, so its geometry has to be restored by the time it is
        // constructed.
        EXPECT_EQ(dialog.geometry().size(), placed.size());
        EXPECT_EQ(dialog.geometry().topLeft(), placed.topLeft());
    }
    CProfile::SetApp(nullptr);
}

}  // namespace
