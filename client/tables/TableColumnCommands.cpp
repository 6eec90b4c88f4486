/*
 * Carries out the column commands of a table's header. The column set lies in the catalog and is
 * shared by the views of the table, so most commands pass an edit function to WriteColumns, which
 * runs it under the catalog's lock and then, if it reports a change, has every view of the table
 * lay out and repaint. The commands that open a dialog wait for it to be accepted and then start
 * the updates themselves. ShowHeaderMenu builds the menu for the part of the header that was hit
 * and ties its entries to these commands.
 */
#include "client/tables/TableColumnCommands.h"

#include <QMenu>

#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/script/TableCatalog.h"
#include "client/tables/RenameTableHeader.h"
#include "client/tables/TableColumnsColor.h"
#include "client/tables/TableCustom.h"
#include "client/tables/TableStrings.h"
#include "client/tables/TableView.h"
#include "client/tables/TableViewLook.h"
#include "client/widgets/WindowHelpers.h"

using namespace TABLE_RASTERIZATOR;

// The edit function must return true exactly when it changed the header: false suppresses the
// broadcast, and the views would go on showing the earlier columns. The flag is handed on to
// BroadcastColumnChange.
bool CTableColumnCommands::WriteColumns(const std::function<bool(CTableHeader&)>& edit, bool flag) {
    bool changed = false;
    {
        // The lock covers the edit alone. The inner block ends before the broadcast, so the views
        // do not lay out while it is held.
        CObjectLock lock(&m_view.State().Catalog().headers);
        CTableHeader& header = m_view.State().Catalog().headers.Value()[m_view.TableId()];
        changed = edit(header);
    }
    if (changed) BroadcastColumnChange(flag);
    return changed;
}

void CTableColumnCommands::BroadcastColumnChange(bool flag) {
    for (CTableView* v : m_view.ViewsOfTable()) {
        // With the flag set, each view's widths are reset before its layout is updated.
        if (flag) v->Layout().ResetColumnWidths();
        v->UpdateLayout();
        v->update();
    }
}

void CTableColumnCommands::HideColumn(int position) {
    WriteColumns(
        [&](CTableHeader& h) {
            // A column already hidden reports no change, which spares the views a new layout.
            if (position < 0 || size_t(position) >= h.m_columns.size() || h.m_columns[size_t(position)].m_hidden)
                return false;
            h.m_columns[size_t(position)].m_hidden = 1;
            return true;
        },
        false);
}

void CTableColumnCommands::ShowAllColumns() {
    WriteColumns(
        [](CTableHeader& h) {
            bool any = false;
            for (auto& c : h.m_columns) {
                // The short circuit skips only the test; the next line still clears the mark of
                // every column. The result is true if at least one was hidden.
                any = any || c.m_hidden;
                c.m_hidden = 0;
            }
            return any;
        },
        false);
}

void CTableColumnCommands::RestoreColumnOrder() {
    // RestoreOrder's own result serves as the report of a change.
    WriteColumns([](CTableHeader& h) { return h.RestoreOrder(); }, false);
}

void CTableColumnCommands::ToggleColumn(int position) {
    WriteColumns(
        [&](CTableHeader& h) {
            // Positions count all columns of the set, hidden ones included, so a hidden column can
            // be addressed here to show it again.
            if (position < 0 || size_t(position) >= h.m_columns.size()) return false;
            auto& c = h.m_columns[size_t(position)];
            c.m_hidden = c.m_hidden ? 0 : 1;
            return true;
        },
        false);
}

void CTableColumnCommands::SetColumnAlignment(int position, int alignment) {
    WriteColumns(
        [&](CTableHeader& h) {
            if (position < 0 || size_t(position) >= h.m_columns.size()) return false;
            auto& c = h.m_columns[size_t(position)];
            // Alignment 3 is fixed and cannot be replaced; the menu disables its alignment entries
            // for such a column. Choosing the present alignment changes nothing.
            if (c.m_alignment == 3 || c.m_alignment == alignment) return false;
            c.m_alignment = alignment;
            return true;
        },
        false);
}

void CTableColumnCommands::SetColumnAggregate(int position, int kind) {
    const bool changed = WriteColumns(
        [&](CTableHeader& h) {
            if (position < 0 || size_t(position) >= h.m_columns.size()) return false;
            auto& c = h.m_columns[size_t(position)];
            // Choosing the kind already set switches the aggregate off, so every call with a valid
            // position is a change. With AG_SUM set, a second AG_SUM gives AG_NONE, while AG_MIN
            // replaces it.
            c.m_displayOption = c.m_displayOption == kind ? AG_NONE : kind;
            return true;
        },
        false);
    // The totals rows are recomputed by a view pass of every view of the table.
    if (changed)
        for (CTableView* v : m_view.ViewsOfTable()) v->RequestPass();
}

void CTableColumnCommands::MoveColumnBlock(int first, int last, int dropPosition) {
    // Onto its own place (or just after it) nothing moves.
    if (dropPosition >= first && dropPosition <= last + 1) return;
    // Every view of the table keeps its own widths with the moved columns, before
    // the views hear of the move (else a view would show a column in another's width).
    const bool moved = WriteColumns(
        [&](CTableHeader& h) {
            const int n = int(h.m_columns.size());
            // dropPosition names a gap between columns, counted before the move, so n is allowed
            // and means behind the last column.
            if (first < 0 || last < first || last >= n || dropPosition < 0 || dropPosition > n) return false;
            h.MoveColumns(first, last, dropPosition);
            // Once the block is taken out, everything behind it moves up by its length, so a drop
            // to the right is corrected by that much. With widths a b c d e f, block 1 to 2 and
            // drop 5, at is 5 - 2 = 3: erasing leaves a d e f, and inserting gives a d e b c f. A
            // drop to the left needs no correction.
            const int at = dropPosition > last ? dropPosition - (last - first + 1) : dropPosition;
            for (CTableView* view : m_view.ViewsOfTable()) {
                std::vector<int>& widths = view->Layout().Widths();
                // A view whose width list does not reach the end of the block has no complete
                // block to move and is passed over.
                if (size_t(last) >= widths.size()) continue;
                // The block is copied first because the erase below destroys it.
                const std::vector<int> block(widths.begin() + first, widths.begin() + last + 1);
                widths.erase(widths.begin() + first, widths.begin() + last + 1);
                widths.insert(widths.begin() + at, block.begin(), block.end());
            }
            return true;
        },
        true);
    if (moved) m_view.update();
}

void CTableColumnCommands::RenameColumns(bool groups, int position) {
    // A copy, so that the dialog can stay open without the catalog's lock being held.
    const CTableHeader header = m_view.State().Header();
    QString start;
    if (position >= 0 && size_t(position) < header.m_columns.size()) {
        const auto& c = header.m_columns[size_t(position)];
        // The group text is looked up by id, and the count test comes first because at throws for
        // a missing key. A column without one starts the dialog with no row chosen.
        start = groups
                    ? (header.m_groupTexts.count(c.m_groupTextId) ? header.m_groupTexts.at(c.m_groupTextId) : QString())
                    : c.m_name;
    }
    CRenameTableHeader dialog(header, start, groups ? 1 : 0, &m_view);
    if (dialog.exec() != QDialog::Accepted) return;
    {
        CObjectLock lock(&m_view.State().Catalog().headers);
        // Only the substitutions are taken over. Replacing the whole header would undo changes
        // made to the other column settings while the dialog was open.
        m_view.State().Catalog().headers.Value()[m_view.TableId()].m_substitutions = dialog.Columns().m_substitutions;
    }
    m_view.BroadcastRestoreState();
    BroadcastColumnChange(false);
}

void CTableColumnCommands::EditColumnColors() {
    CTableColumnsColor dialog(m_view.State().Catalog(), m_view.TableId(),
                              ColorToRef(TableViewColor(m_view.DisplayOptions().display, COLOR_TABLE_FOREGROUND)),
                              ColorToRef(TableViewColor(m_view.DisplayOptions().display, COLOR_TABLE_ODD)),
                              m_view.TableViews() ? m_view.TableViews()->Editors() : nullptr, &m_view);
    // Accepted colours lead to a refill of the view, not to a column broadcast.
    if (dialog.exec() == QDialog::Accepted) m_view.RequestRefill();
}

void CTableColumnCommands::EditCustomColumns() {
    // The dialog needs the settings; without them the menu does not offer this command either.
    if (!m_settings) return;
    CTableCustom dialog(m_view.State().Catalog(), *m_settings, m_view.TableId(),
                        m_view.TableViews() ? m_view.TableViews()->Editors() : nullptr, &m_view);
    if (dialog.exec() != QDialog::Accepted) return;
    // On acceptance the view's state is saved before the views are told to restore theirs, and the
    // layouts follow last.
    m_view.SaveState();
    m_view.BroadcastRestoreState();
    BroadcastColumnChange(true);
}

// The hit decides which entries appear, and position is the column they act on. The actions keep
// positions rather than references to columns, and the column commands check them against the
// header again when they run.
void CTableColumnCommands::ShowHeaderMenu(int hit, int position, const QPoint& globalPos) {
    using Layout = CTableColumnLayout;
    const CTableHeader header = m_view.State().Header();
    CTableView* view = &m_view;
    QMenu menu(view);
    // The menu is the parent, so the list is freed with it even when the hit calls for no column
    // list.
    QMenu* list = new QMenu(LoadResString(STRID::TableColumnList), &menu);
    for (size_t i = 0; i < header.m_columns.size(); ++i) {
        // The handler is tied to triggered, which setChecked below does not raise, so setting the
        // initial mark does not toggle the column.
        QAction* a =
            list->addAction(ColumnCaption(header, header.m_columns[i]), view, [this, i] { ToggleColumn(int(i)); });
        a->setCheckable(true);
        a->setChecked(!header.m_columns[i].m_hidden);
    }
    if (hit == Layout::HH_CORNER) {
        QAction* bar = menu.addAction(LoadResString(kStrStatusBar), view, [view] {
            view->StatusBar().SetShown(!view->StatusBar().Shown());
            view->SaveState();
            view->BroadcastRestoreState();
        });
        bar->setCheckable(true);
        bar->setChecked(view->StatusBar().Shown());
        menu.addAction(LoadResString(STRID::TableModeDialog), view, [view] { view->ShowModeDialog(); });
    } else if (hit == Layout::HH_PAST) {
        // Past the last column the list's actions appear directly in the menu instead of in a
        // submenu; they still belong to the list.
        menu.addActions(list->actions());
    } else if (hit == Layout::HH_GROUP) {
        menu.addAction(LoadResString(kStrRenameGroup), view, [this, position] { RenameColumns(true, position); });
    } else if (hit == Layout::HH_CAPTION || hit == Layout::HH_BORDER) {
        // For a caption or border hit, position must be a valid index into the columns.
        const auto& c = header.m_columns[size_t(position)];
        menu.addAction(LoadResString(kStrHideColumn), view, [this, position] { HideColumn(position); });
        menu.addAction(LoadResString(kStrShowAllColumns), view, [this] { ShowAllColumns(); });
        menu.addAction(LoadResString(kStrRestoreOrder), view, [this] { RestoreColumnOrder(); });
        menu.addMenu(list);
        menu.addSeparator();
        const int alignIds[] = {kStrAlignLeft, kStrAlignRight, kStrAlignCentre};
        // The loop index is itself the alignment stored: 0 for left, 1 for right, 2 for centre, so
        // the order of alignIds must not change.
        for (int a = 0; a < 3; ++a) {
            QAction* act = menu.addAction(LoadResString(alignIds[a]), view,
                                          [this, position, a] { SetColumnAlignment(position, a); });
            act->setCheckable(true);
            act->setChecked(c.m_alignment == a);
            act->setEnabled(c.m_alignment != 3);
        }
        menu.addSeparator();
        const int kinds[] = {AG_SUM, AG_MIN, AG_MAX, AG_AVERAGE, AG_COUNT};
        const int kindIds[] = {kStrSum, kStrMinimum, kStrMaximum, kStrAverage, kStrCount};
        // kinds and kindIds are parallel and must keep the same order. The mark shows the
        // aggregate in force, and choosing the marked entry again clears it through
        // SetColumnAggregate.
        for (int k = 0; k < 5; ++k) {
            QAction* act = menu.addAction(LoadResString(kindIds[k]), view,
                                          [this, position, kind = kinds[k]] { SetColumnAggregate(position, kind); });
            act->setCheckable(true);
            act->setChecked(c.m_displayOption == kinds[k]);
        }
        menu.addSeparator();
        menu.addAction(LoadResString(kStrRenameColumn), view, [this, position] { RenameColumns(false, position); });
        menu.addAction(LoadResString(kStrRenameGroup), view, [this, position] { RenameColumns(true, position); });
        menu.addAction(LoadResString(kStrColumnColors), view, [this] { EditColumnColors(); });
        if (m_settings) menu.addAction(LoadResString(kStrCustomColumns), view, [this] { EditCustomColumns(); });
    }
    menu.exec(globalPos);
}
