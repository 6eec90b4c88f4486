/*
 * Edits the custom columns of a table, each an id, a name and an expression, in a list. m_editor
 * holds the entries and the list only mirrors them: adding, copying and deleting change m_editor
 * and then call Refill, while edits in place are passed on by the itemChanged handler. Line order
 * equals entry order, which is how a line finds its entry. An expression from the expression
 * editor has to compile in SetEditedExpression before it is taken. accept calls the editor's
 * Apply; Cancel does not.
 */
#include "client/tables/TableCustom.h"

#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "client/foundation/ColumnIds.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/script/TableCatalog.h"
#include "client/tables/ListDialogParts.h"
#include "client/tables/TableEditors.h"
#include "client/tables/TableStrings.h"
#include "platform/Profile.h"

namespace {
constexpr uint32_t kTemplate = 247;
// One key for each list column, in the order of the header labels.
const char* const kWidthKeys[] = {"ID", "Name", "Expression"};
}  // namespace

CTableCustom::CTableCustom(CTableCatalog& catalog, CTableSettings& settings, int32_t tableId,
                           const S_TABLEEDITORS* editors, QWidget* parent)
    : CResizableDialog(kTemplate, parent), m_editor(catalog, settings, tableId), m_editors(editors) {
    setWindowTitle(LoadResString(kStrCustomDialogTitle));
    auto* layout = new QVBoxLayout(this);
    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    // Several lines can be selected at once, and copying and deleting act on all of them.
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setHeaderLabels(
        {LoadResString(COLUMNID::BattleNumber), LoadResString(COLUMNID::Name), LoadResString(STRID::Expression)});
    m_list->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    layout->addWidget(m_list);
    m_error = AddErrorLine(this, layout);
    QDialogButtonBox* buttons = AddOkCancel(this, layout);
    resize(480, 300);
    KeepColumnWidths(m_list, Section(), kWidthKeys, 150);
    // Refill raises this signal too, and m_filling keeps those changes out. Unlike
    // SetEditedExpression, an expression typed here is passed on without a trial compile.
    connect(m_list, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (m_filling) return;
        const size_t position = size_t(m_list->indexOfTopLevelItem(item));
        // A blank name is refused: the entry shows its name again.
        if (column == 1 && !m_editor.Rename(position, item->text(1))) {
            // Putting the old name back would raise itemChanged and enter this handler again, so
            // the list's signals are held for that one call.
            const QSignalBlocker block(m_list);
            if (position < m_editor.Entries().size()) item->setText(1, m_editor.Entries()[position].name);
        }
        if (column == 2) m_editor.SetExpression(position, item->text(2).toStdU16String());
    });
    // Without an expression editor the expression is edited in place, as the name is. The id does
    // not react.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int column) {
        if (column == 2 && ExpressionEditorOf(m_editors))
            EditExpression(m_list->indexOfTopLevelItem(item));
        else if (column == 1 || column == 2)
            m_list->editItem(item, column);
    });
    InitResizing(this);
    AddControl(m_list, Grow);
    AddControl(m_error, GrowWidthFollowBottom);
    AddControl(buttons, CentreFollowBottom);
    RestoreWindowPosition();
    Refill();
}

// Clearing the list drops the selection and deletes the items, so positions have to be read before
// this runs. setFlags on an item in the list raises itemChanged, hence m_filling around the loop.
void CTableCustom::Refill() {
    m_filling = true;
    m_list->clear();
    for (const S_NAMEDEXPRESSION& e : m_editor.Entries()) {
        auto* item =
            new QTreeWidgetItem(m_list, {QString::number(e.id), e.name, QString::fromStdU16String(e.expression)});
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    m_filling = false;
}

// The positions come in the order Qt lists the selection, which need not be ascending. They fit
// the entries only until the next add, copy or delete.
std::vector<size_t> CTableCustom::SelectedPositions() const {
    std::vector<size_t> positions;
    for (QTreeWidgetItem* item : m_list->selectedItems())
        positions.push_back(size_t(m_list->indexOfTopLevelItem(item)));
    return positions;
}

void CTableCustom::AddColumn() {
    m_editor.Add();
    Refill();
}

void CTableCustom::CopySelected() {
    // The selection is read before Refill clears it, so afterwards nothing is selected, neither
    // the originals nor the copies.
    m_editor.Copy(SelectedPositions());
    Refill();
}

void CTableCustom::DeleteSelected() {
    m_editor.Delete(SelectedPositions());
    Refill();
}

void CTableCustom::DeleteAll() {
    m_editor.DeleteAll();
    Refill();
}

void CTableCustom::EditExpression(int position) {
    const S_TABLEEDITORS::Editor editor = ExpressionEditorOf(m_editors);
    if (position < 0 || size_t(position) >= m_editor.Entries().size() || !editor) return;
    const QString text = QString::fromStdU16String(m_editor.Entries()[size_t(position)].expression);
    // No value from the editor keeps the expression; an empty text is passed on and empties it.
    if (const std::optional<QString> edited = editor(text, m_editor.TableId(), this))
        SetEditedExpression(position, *edited);
}

// Answers whether the text was taken. The probe must report 1 and carry no message, so a text that
// compiles but leaves a message is refused as well, and the entry stays as it was. An empty text
// needs no probe.
bool CTableCustom::SetEditedExpression(int position, const QString& text) {
    if (position < 0 || size_t(position) >= m_editor.Entries().size()) return false;
    if (!text.isEmpty()) {
        S_COMPILEDEXPRESSION probe;
        probe.SetExpression(&m_editor.Catalog(), text.toStdU16String(), m_editor.TableId(), true);
        if (probe.m_compiled != 1 || !probe.m_message.isEmpty()) {
            m_error->setText(LoadResString(STRID::ExpressionNotCompiled).arg(text, probe.m_message));
            return false;
        }
    }
    m_error->clear();
    m_editor.SetExpression(size_t(position), text.toStdU16String());
    Refill();
    return true;
}

void CTableCustom::accept() {
    m_editor.Apply();
    QDialog::accept();
}

// Copying and deleting need a selection, while deleting all needs just one entry in the list. The
// states are set as the menu opens, which is enough because exec returns after one choice.
void CTableCustom::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(LoadResString(kStrAddCustom), this, [this] { AddColumn(); });
    const bool selected = !m_list->selectedItems().isEmpty();
    menu.addAction(LoadResString(kStrDeleteCustom), this, [this] { DeleteSelected(); })->setEnabled(selected);
    menu.addAction(LoadResString(kStrCopyCustom), this, [this] { CopySelected(); })->setEnabled(selected);
    menu.addAction(LoadResString(kStrDeleteAllCustom), this, [this] { DeleteAll(); })
        ->setEnabled(m_list->topLevelItemCount() > 0);
    menu.exec(event->globalPos());
}
