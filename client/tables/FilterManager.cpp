/*
 * Shows a CFilterManagerCore as an editable list and passes the user's edits on to it. List row i
 * stands for core row i; the delegate, the selection and the menu commands all rely on this match.
 * Commands that add, copy or delete filters, and accepted expressions, change the core first and
 * then call Refill to rebuild the list from it. Names and hot keys take the other way: they are
 * edited in the list cell and carried to the core from there. An expression is compiled on a
 * scratch object before the core receives it.
 */
#include "client/tables/FilterManager.h"

#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "client/foundation/ColumnIds.h"
#include "client/foundation/GlobalHotKeys.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/script/TableCatalog.h"
#include "client/tables/ListDialogParts.h"
#include "client/tables/TableEditors.h"
#include "client/tables/TableStrings.h"
#include "platform/Profile.h"

namespace {

// One profile key per list column, in column order, for the saved widths.
const char* const kWidthKeys[] = {"Name", "Hotkey", "Expression"};

// The hot-key value of a key sequence's first combination (0: none or a key without a virtual key).
int32_t HotKeyValueOf(const QKeySequence& sequence) {
    // A key sequence can hold several combinations; only the first one counts. For Ctrl+K the mask
    // is MOD_CONTROL and the key is the virtual key of K, and MakeHotKeyValue packs the two into
    // one number.
    if (sequence.isEmpty()) return 0;
    const QKeyCombination combination = sequence[0];
    const uint32_t key = QtKeyToVirtualKey(int(combination.key()));
    if (key == 0) return 0;
    uint32_t mods = 0;
    const Qt::KeyboardModifiers m = combination.keyboardModifiers();
    if (m & Qt::ShiftModifier) mods |= MOD_SHIFT;
    if (m & Qt::ControlModifier) mods |= MOD_CONTROL;
    if (m & Qt::AltModifier) mods |= MOD_ALT;
    if (m & Qt::MetaModifier) mods |= MOD_WIN;
    return MakeHotKeyValue(mods, key);
}

// Names are edited with the plain line editor, hot keys with a key-sequence
// editor; the expression column is edited with the expression editor only.
class CFilterDelegate : public QStyledItemDelegate {
public:
    CFilterDelegate(CFilterManagerCore& core, QObject* parent) : QStyledItemDelegate(parent), m_core(core) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        if (index.column() == 1) {
            auto* editor = new QKeySequenceEdit(parent);
            editor->setObjectName(QStringLiteral("hotKeyEditor"));
            return editor;
        }
        if (index.column() == 0) return QStyledItemDelegate::createEditor(parent, option, index);
        // No editor in the cell: an expression has to pass through CFilterManager::SetExpression,
        // which compiles it before it is kept.
        return nullptr;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* keys = qobject_cast<QKeySequenceEdit*>(editor)) {
            // The editor starts empty instead of showing the present key, so committing it without
            // pressing a key gives the value 0, which means no hot key.
            keys->clear();
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        if (auto* keys = qobject_cast<QKeySequenceEdit*>(editor)) {
            const int32_t value = HotKeyValueOf(keys->keySequence());
            // The core takes the number, the cell only its display text. The setData call below
            // raises itemChanged for column 1, which the dialog's handler ignores, so the value
            // must be stored here.
            m_core.SetHotKey(size_t(index.row()), value);
            model->setData(index, CFilterManagerCore::HotKeyText(value));
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    // Belongs to the dialog. The reference lets the delegate store a hot key as a number, which
    // the cell text could not carry.
    CFilterManagerCore& m_core;
};

}  // namespace

CFilterManager::CFilterManager(CTableCatalog& catalog, int32_t viewId, FILTER_SET local, FILTER_SET shared,
                               const S_TABLEEDITORS* editors, QWidget* parent)
    : CResizableDialog(kTemplate, parent),
      m_core(catalog, viewId, std::move(local), std::move(shared)),
      m_editors(editors) {
    setWindowTitle(LoadResString(STRID::TableFilterManagerTitle));
    auto* layout = new QVBoxLayout(this);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("filters"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setHeaderLabels(
        {LoadResString(COLUMNID::Name), LoadResString(STRID::KeyColumn), LoadResString(STRID::Expression)});
    m_list->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    m_list->setItemDelegate(new CFilterDelegate(m_core, m_list));
    layout->addWidget(m_list);
    m_error = AddErrorLine(this, layout);
    QDialogButtonBox* buttons = AddOkCancel(this, layout);
    resize(560, 320);
    KeepColumnWidths(m_list, Section(), kWidthKeys, 170);
    connect(m_list, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        // Changes made by Refill are skipped through m_filling, and changes of the hot key column
        // because the delegate has already stored them.
        if (m_filling || column != 0) return;
        const size_t row = size_t(m_list->indexOfTopLevelItem(item));
        // A refused name (empty, unchanged or taken) goes back to the old one.
        if (!m_core.Rename(row, item->text(0))) {
            // Blocks the list's signals so that putting the old name back does not enter this
            // handler again.
            const QSignalBlocker block(m_list);
            if (row < m_core.Rows().size()) item->setText(0, m_core.Rows()[row].name);
        }
    });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int column) {
        const int row = m_list->indexOfTopLevelItem(item);
        if (column == 2)
            EditExpression(row);
        else
            m_list->editItem(item, column);
    });
    InitResizing(this);
    AddControl(m_list, Grow);
    AddControl(m_error, GrowWidthFollowBottom);
    AddControl(buttons, CentreFollowBottom);
    RestoreWindowPosition();
    Refill();
}

// Clearing the list drops the selection and the current item, so callers that need a current row
// set it afterwards. m_filling stays set during the rebuild because setting icons and flags on
// listed items raises itemChanged, which would otherwise be taken for a rename.
void CFilterManager::Refill() {
    m_filling = true;
    m_list->clear();
    const QIcon localIcon = style()->standardIcon(QStyle::SP_FileIcon);
    const QIcon sharedIcon = style()->standardIcon(QStyle::SP_DriveHDIcon);
    for (size_t i = 0; i < m_core.Rows().size(); ++i) {
        const CFilterManagerCore::S_ROW& row = m_core.Rows()[i];
        // Entry is null only for a row out of range, which the loop's bound rules out.
        const S_COMPILEDEXPRESSION& entry = *m_core.Entry(i);
        auto* item = new QTreeWidgetItem(m_list, {row.name, CFilterManagerCore::HotKeyText(entry.m_userValue),
                                                  QString::fromStdU16String(entry.m_text)});
        item->setIcon(0, row.local ? localIcon : sharedIcon);
        item->setData(0, Qt::UserRole, row.local);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    m_filling = false;
}

// Qt promises no order for the selected items; the core's Copy and Delete sort the rows
// themselves.
std::vector<size_t> CFilterManager::SelectedRows() const {
    std::vector<size_t> rows;
    for (QTreeWidgetItem* item : m_list->selectedItems()) rows.push_back(size_t(m_list->indexOfTopLevelItem(item)));
    return rows;
}

void CFilterManager::NewFilter() {
    // New appends its row, so the returned index is also the list position once Refill has run.
    const size_t row = m_core.New();
    Refill();
    QTreeWidgetItem* item = m_list->topLevelItem(int(row));
    m_list->setCurrentItem(item);
    if (isVisible()) m_list->editItem(item, 0);
}

void CFilterManager::CopySelected() {
    m_core.Copy(SelectedRows());
    Refill();
}

void CFilterManager::DeleteSelected() {
    m_core.Delete(SelectedRows());
    Refill();
}

void CFilterManager::ClearAll() {
    m_core.Clear();
    Refill();
}

void CFilterManager::EditExpression(int row) {
    const S_TABLEEDITORS::Editor editor = ExpressionEditorOf(m_editors);
    // Without an expression editor a double click on the expression does nothing. When the editor
    // returns no value, the filter stays as it is.
    if (row < 0 || size_t(row) >= m_core.Rows().size() || !editor) return;
    const QString text = QString::fromStdU16String(m_core.Entry(size_t(row))->m_text);
    if (const std::optional<QString> edited = editor(text, m_core.ViewId(), this)) SetExpression(row, *edited);
}

bool CFilterManager::SetExpression(int row, const QString& text) {
    if (row < 0 || size_t(row) >= m_core.Rows().size()) return false;
    if (!text.isEmpty()) {
        // The trial runs on a scratch object because the core's SetExpression overwrites the entry
        // even when the text does not compile. Success needs both m_compiled equal to 1 and an
        // empty message. On failure the error line names the filter and shows the message, or the
        // probe's text when there is no message.
        S_COMPILEDEXPRESSION probe;
        probe.SetExpression(&m_core.Catalog(), text.toStdU16String(), m_core.ViewId(), true);
        if (probe.m_compiled != 1 || !probe.m_message.isEmpty()) {
            m_error->setText(LoadResString(STRID::ExpressionNotCompiled)
                                 .arg(m_core.Rows()[size_t(row)].name, probe.m_message.isEmpty()
                                                                           ? QString::fromStdU16String(probe.m_text)
                                                                           : probe.m_message));
            return false;
        }
    }
    // Empty text arrives here without a trial and replaces the old expression.
    m_core.SetExpression(size_t(row), text);
    m_error->clear();
    Refill();
    m_list->setCurrentItem(m_list->topLevelItem(row));
    return true;
}

void CFilterManager::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(LoadResString(kStrAddCustom), this, [this] { NewFilter(); });
    // Copying and deleting need a selection, deleting all needs at least one row. The chosen
    // action runs inside exec, while the menu on the stack still exists.
    const bool selected = !m_list->selectedItems().isEmpty();
    menu.addAction(LoadResString(kStrCopyCustom), this, [this] { CopySelected(); })->setEnabled(selected);
    menu.addAction(LoadResString(kStrDeleteCustom), this, [this] { DeleteSelected(); })->setEnabled(selected);
    menu.addAction(LoadResString(kStrDeleteAllCustom), this, [this] { ClearAll(); })
        ->setEnabled(m_list->topLevelItemCount() > 0);
    menu.exec(event->globalPos());
}
