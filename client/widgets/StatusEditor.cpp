/*
 * Edits a status line through a table in which row r shows line.items[r]. The items are the data
 * and the table is only a view: the commands change line.items, then redraw with Fill or FillRow.
 * A cell edited by the user comes back through itemChanged to EndEdit, which updates the item and
 * redraws its row. Since redrawing raises the same signal, m_filling marks changes made by the
 * code so that they are not taken for edits.
 */
#include "client/widgets/StatusEditor.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "client/foundation/ColumnIds.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/script/TableCatalog.h"
#include "client/widgets/WindowHelpers.h"
#include "platform/Profile.h"

namespace {
// The position is the item's type number: TypeName indexes by it and EndEdit searches for it, so
// the order must match the stored types.
const char* const kTypeNames[] = {"Text", "Separator", "Space", "Expression"};
// Profile keys of the column widths, in the order of the Column enum; renaming one loses the width
// stored under it.
const char* const kWidthKeys[] = {"Type", "Text", "Expression", "Color", "CRLF"};
// Header string ids, also in the order of the Column enum.
const int kHeaders[] = {COLUMNID::Type, STRID::StatusText, STRID::Expression, STRID::ColorColumn, STRID::StatusCrlf};

// Pick lists for the type and row-end columns.
class CPickDelegate : public QStyledItemDelegate {
public:
    CPickDelegate(QStringList choices, QObject* parent) : QStyledItemDelegate(parent), m_choices(std::move(choices)) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* box = new QComboBox(parent);
        box->addItems(m_choices);
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        static_cast<QComboBox*>(editor)->setCurrentText(index.data().toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        // Writing to the model raises itemChanged, which is how a pick reaches EndEdit.
        model->setData(index, static_cast<QComboBox*>(editor)->currentText());
    }

private:
    QStringList m_choices;
};
}  // namespace

QString CStatusEditor::TypeName(int type) {
    // A type outside 0 to 3 gives an empty name.
    return type >= 0 && type < 4 ? QString::fromLatin1(kTypeNames[type]) : QString();
}

CStatusEditor::CStatusEditor(CTableCatalog& catalog, const S_STATUSLINE& source, int32_t table, COLORREF defaultText,
                             COLORREF defaultBack, QWidget* parent)
    : CResizableDialog(kDialogId, parent),
      line(source),
      tableId(table),
      defaultTextColor(defaultText),
      defaultBackColor(defaultBack),
      m_catalog(catalog) {
    // The fixed coordinates below are laid out for this client size, which InitResizing then
    // records as the starting size.
    resize(560, 320);
    m_list = new QTableWidget(0, ColumnCount, this);
    QStringList headers;
    for (int id : kHeaders) headers << LoadResString(id);
    m_list->setHorizontalHeaderLabels(headers);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                            QAbstractItemView::EditKeyPressed);
    // The view does not own its delegates, so the dialog is their parent. The choices are the
    // untranslated kTypeNames because EndEdit compares the picked text with them.
    m_list->setItemDelegateForColumn(
        ColType, new CPickDelegate({kTypeNames[0], kTypeNames[1], kTypeNames[2], kTypeNames[3]}, this));
    m_list->setItemDelegateForColumn(ColRowEnd,
                                     new CPickDelegate({QStringLiteral("false"), QStringLiteral("true")}, this));
    m_list->setGeometry(8, 8, 544, 260);

    struct Button {
        const char* text;
        void (CStatusEditor::*action)();
    };
    const Button buttons[] = {{"Insert", &CStatusEditor::InsertItem},
                              {"Up", &CStatusEditor::MoveUp},
                              {"Down", &CStatusEditor::MoveDown},
                              {"Delete", &CStatusEditor::DeleteItem},
                              {"Check", nullptr},
                              {"OK", nullptr},
                              {"Cancel", nullptr}};
    std::vector<QPushButton*> made;
    int x = 8;
    for (const Button& b : buttons) {
        auto* button = new QPushButton(tr(b.text), this);
        button->setGeometry(x, 276, 70, 28);
        x += 78;
        if (b.action) connect(button, &QPushButton::clicked, this, b.action);
        made.push_back(button);
    }
    // Buttons without an action are reached by their place in the array: 4 is Check, 5 OK, 6
    // Cancel. A button inserted before them shifts these numbers.
    connect(made[4], &QPushButton::clicked, this, [this] { CheckExpressions(); });
    connect(made[5], &QPushButton::clicked, this, &QDialog::accept);
    connect(made[6], &QPushButton::clicked, this, &QDialog::reject);
    made[5]->setDefault(true);

    // Comes after all geometry is set, because AddControl records the rectangles as they are now.
    InitResizing(this);
    AddControl(m_list, IResizible::Grow);
    for (QPushButton* b : made) AddControl(b, IResizible::CentreFollowBottom);
    RestoreWindowPosition();

    // Five equal columns beside a vertical scroll bar: a list 544 wide with a 16 pixel bar gives
    // 528 / 5 = 105, less 1 = 104.
    const int defaultWidth = (m_list->width() - style()->pixelMetric(QStyle::PM_ScrollBarExtent)) / 5 - 1;
    CProfile* profile = CProfile::App();
    for (int c = 0; c < ColumnCount; ++c)
        m_list->setColumnWidth(
            c, profile ? profile->GetInt(Section(), QString::fromLatin1(kWidthKeys[c]), defaultWidth) : defaultWidth);
    // Connected only after the widths are restored. SaveColumnWidths writes all columns, so
    // setting the first width would otherwise overwrite the stored widths of those not yet read.
    connect(m_list->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { SaveColumnWidths(); });
    // The row, column and text are taken out before EndEdit runs; its FillRow replaces the cell,
    // so item must not be used afterwards.
    connect(m_list, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!m_filling) EndEdit(item->row(), item->column(), item->text());
    });
    Fill();
}

void CStatusEditor::SaveColumnWidths() {
    if (CProfile* profile = CProfile::App())
        for (int c = 0; c < ColumnCount; ++c)
            profile->WriteInt(Section(), QString::fromLatin1(kWidthKeys[c]), m_list->columnWidth(c));
}

void CStatusEditor::Fill() {
    // Held for the whole rebuild, so that no new cell is handled as an edit.
    m_filling = true;
    m_list->setRowCount(int(line.items.size()));
    for (int r = 0; r < int(line.items.size()); ++r) FillRow(r);
    m_filling = false;
}

void CStatusEditor::FillRow(int r) {
    // The earlier value is put back at the end: when Fill is the caller the flag must stay true
    // for the rows that follow.
    const bool filling = m_filling;
    m_filling = true;
    // An expression item shows an empty text cell although its text is kept, while an expression
    // is shown whatever the item's type.
    const S_STATUSITEM& item = line.items[size_t(r)];
    auto set = [&](int c, const QString& text, bool editable) {
        auto* cell = new QTableWidgetItem(text);
        if (!editable) cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
        if (c == ColColor || c == ColRowEnd) cell->setTextAlignment(Qt::AlignCenter);
        m_list->setItem(r, c, cell);
        return cell;
    };
    set(ColType, TypeName(item.type), true);
    set(ColText, item.type == S_STATUSITEM::Expression ? QString() : item.text, true);
    set(ColExpression, item.expression ? QString::fromStdU16String(item.expression->m_text) : QString(), true);
    // The one cell that cannot be edited in place; it previews the colours in effect, which are
    // changed from the context menu.
    QTableWidgetItem* sample = set(ColColor, QStringLiteral("Sample"), false);
    sample->setBackground(ColorFromRef(item.useDefaultBack ? defaultBackColor : item.backColor));
    sample->setForeground(ColorFromRef(item.useDefaultText ? defaultTextColor : item.textColor));
    set(ColRowEnd, item.endOfRow ? QStringLiteral("true") : QStringLiteral("false"), true);
    m_filling = filling;
}

int CStatusEditor::SelectedRow() const {
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    // Single selection allows one row at most; -1 means none, and the commands test for it.
    return rows.isEmpty() ? -1 : rows.front().row();
}

void CStatusEditor::Select(int row) {
    // Callers may pass -1, as DeleteItem does once the list is empty.
    if (row < 0 || row >= m_list->rowCount()) return;
    m_list->selectRow(row);
    m_list->scrollToItem(m_list->item(row, 0));
}

void CStatusEditor::InsertItem() {
    const int selected = SelectedRow();
    // The new item goes below the selected one, or to the end without a selection: with row 1
    // selected it becomes row 2.
    const int at = selected < 0 ? int(line.items.size()) : selected + 1;
    line.items.insert(line.items.begin() + at, S_STATUSITEM());
    Fill();
    Select(at);
}

void CStatusEditor::MoveUp() {
    const int r = SelectedRow();
    // Covers both no selection (-1) and the first row.
    if (r <= 0) return;
    // The whole item is swapped, so its compiled expression and colours travel with it.
    std::swap(line.items[size_t(r)], line.items[size_t(r - 1)]);
    Fill();
    Select(r - 1);
}

void CStatusEditor::MoveDown() {
    const int r = SelectedRow();
    // The last row cannot move down: of three items, row 2 gives 2 + 1 >= 3.
    if (r < 0 || r + 1 >= int(line.items.size())) return;
    std::swap(line.items[size_t(r)], line.items[size_t(r + 1)]);
    Fill();
    Select(r + 1);
}

void CStatusEditor::DeleteItem() {
    const int r = SelectedRow();
    if (r < 0) return;
    line.items.erase(line.items.begin() + r);
    Fill();
    // Selects the item that moved up into the gap, or the new last one: deleting row 2 of three
    // selects row 1. Deleting the only item gives -1, which Select ignores.
    Select(std::min(r, int(line.items.size()) - 1));
}

bool CStatusEditor::CheckExpressions() {
    for (size_t i = 0; i < line.items.size(); ++i) {
        S_STATUSITEM& item = line.items[i];
        // An expression left in an item of another type is not checked, nor is an expression item
        // that has none yet.
        if (item.type != S_STATUSITEM::Expression || !item.expression) continue;
        // Without collected messages the compiler reports the failure itself.
        if (!item.expression->Compile(&m_catalog, tableId, false)) {
            Select(int(i));
            return false;
        }
    }
    return true;
}

void CStatusEditor::EndEdit(int row, int column, const QString& text) {
    if (row < 0 || row >= int(line.items.size())) return;
    S_STATUSITEM& item = line.items[size_t(row)];
    switch (column) {
        case ColType:
            // A text that matches no name leaves the type unchanged.
            for (int t = 0; t < 4; ++t)
                if (text == QString::fromLatin1(kTypeNames[t])) item.type = t;
            break;
        case ColText:
            item.text = text;
            // Typing a text turns any item into a text item; the expression it may hold is kept.
            item.type = S_STATUSITEM::Text;
            break;
        case ColExpression:
            // The expression object is created at the first edit of this cell.
            if (!item.expression) item.expression = std::make_unique<S_COMPILEDEXPRESSION>();
            item.expression->SetExpression(&m_catalog, text.toStdU16String(), tableId, false);
            item.type = S_STATUSITEM::Expression;
            break;
        case ColRowEnd:
            // Any text but "true" counts as no row end.
            item.endOfRow = text == QLatin1String("true") ? 1 : 0;
            break;
        default:
            break;
    }
    // One edit can change other cells: entering an expression in a text item sets the type cell to
    // "Expression" and blanks the text cell.
    FillRow(row);
}

void CStatusEditor::ToggleDefaultText() {
    const int r = SelectedRow();
    if (r < 0) return;
    // Only the flag flips; the item's own colour is kept and shows again when the default is
    // switched off.
    line.items[size_t(r)].useDefaultText = !line.items[size_t(r)].useDefaultText;
    FillRow(r);
}

void CStatusEditor::ToggleDefaultBack() {
    const int r = SelectedRow();
    if (r < 0) return;
    line.items[size_t(r)].useDefaultBack = !line.items[size_t(r)].useDefaultBack;
    FillRow(r);
}

void CStatusEditor::SetItemTextColor(COLORREF color) {
    const int r = SelectedRow();
    if (r < 0) return;
    line.items[size_t(r)].textColor = color;
    // Without this an item set to the default colour would go on showing it despite the new one.
    line.items[size_t(r)].useDefaultText = 0;
    FillRow(r);
}

void CStatusEditor::SetItemBackColor(COLORREF color) {
    const int r = SelectedRow();
    if (r < 0) return;
    line.items[size_t(r)].backColor = color;
    // As for the text colour, choosing a background ends the use of the default.
    line.items[size_t(r)].useDefaultBack = 0;
    FillRow(r);
}

void CStatusEditor::contextMenuEvent(QContextMenuEvent* event) {
    const int r = SelectedRow();
    // Both the event position and the list's geometry are in the dialog's coordinates. The menu
    // acts on the selected row, not on the row under the pointer.
    if (r < 0 || !m_list->geometry().contains(event->pos())) return;
    const S_STATUSITEM& item = line.items[size_t(r)];
    QMenu menu(this);
    menu.addAction(tr("Text colour..."), this, [this, r] {
        // Starts the chooser from the item's own colour, even while the default is in use; nothing
        // changes unless the chooser returns true.
        COLORREF c = line.items[size_t(r)].textColor;
        if (ChooseColorWithCustomColors(c, this)) SetItemTextColor(c);
    });
    menu.addAction(tr("Background colour..."), this, [this, r] {
        COLORREF c = line.items[size_t(r)].backColor;
        if (ChooseColorWithCustomColors(c, this)) SetItemBackColor(c);
    });
    QAction* text = menu.addAction(tr("Default text colour"), this, &CStatusEditor::ToggleDefaultText);
    text->setCheckable(true);
    // Setting the check mark from code does not emit triggered, so the toggle command does not run
    // here.
    text->setChecked(item.useDefaultText);
    QAction* back = menu.addAction(tr("Default background"), this, &CStatusEditor::ToggleDefaultBack);
    back->setCheckable(true);
    back->setChecked(item.useDefaultBack);
    menu.exec(event->globalPos());
}
