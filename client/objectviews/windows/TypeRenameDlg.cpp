/*
 * Fills a two-column table from the core's rows, feeds edits of the second column back to the core
 * and turns the result into order text on OK. An edit goes from the combo box through the delegate
 * into the model, whose itemChanged signal stores it in m_core; CheckNames then judges all rows.
 * m_loading mutes that signal while the code itself changes cells. The table is not sorted, so a
 * row number is also the core's index.
 */
#include "client/objectviews/windows/TypeRenameDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "client/foundation/StringIds.h"
#include "client/objectviews/ObjectViewStrings.h"
#include "client/turndata/orders/OrderScanner.h"
#include "client/widgets/WindowHelpers.h"
#include "platform/Profile.h"

namespace {

QString Section() { return QStringLiteral("Dialog\\%1").arg(CTypeRename::kDialogId); }

// The new-name cell: an editable drop-down of the names of the same design.
class CChoicesDelegate : public QStyledItemDelegate {
public:
    CChoicesDelegate(CTypeRenameCore& core, QObject* parent) : QStyledItemDelegate(parent), m_core(core) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        auto* box = new QComboBox(parent);
        box->setEditable(true);
        for (const auto& name : m_core.Choices(size_t(index.row()))) box->addItem(QString::fromStdU16String(name));
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        // Filling an empty combo box makes its first entry current, which puts that name in the
        // edit line. Writing the cell's own text over it keeps a blank cell blank when it is
        // opened and closed without a choice.
        static_cast<QComboBox*>(editor)->setEditText(index.data().toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        model->setData(index, static_cast<QComboBox*>(editor)->currentText());
    }

private:
    CTypeRenameCore& m_core;
};

}  // namespace

CTypeRename::CTypeRename(std::vector<DROP::S_DROPSHIPTYPE> marked, std::vector<DROP::S_DROPSHIPTYPE> all,
                         QWidget* parent)
    : QDialog(parent), m_core(std::move(marked), std::move(all)) {
    setWindowTitle(ObjectViewText(kRenameTypeTitle));
    auto* layout = new QVBoxLayout(this);
    m_list = new QTableWidget(int(m_core.RowCount()), 2, this);
    m_list->setObjectName(QStringLiteral("1244"));
    m_list->setHorizontalHeaderLabels({ObjectViewText(STRID::OldNameColumn), ObjectViewText(STRID::NewNameColumn)});
    m_list->verticalHeader()->hide();
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                            QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    m_list->setItemDelegateForColumn(1, new CChoicesDelegate(m_core, m_list));
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    for (int row = 0; row < int(m_core.RowCount()); ++row) {
        auto* old = new QTableWidgetItem(QString::fromStdU16String(m_core.OldName(size_t(row))));
        // The edit triggers hold for the whole table, so the old name is locked cell by cell; the
        // itemChanged handler ignores column 0.
        old->setFlags(old->flags() & ~Qt::ItemIsEditable);
        m_list->setItem(row, 0, old);
        m_list->setItem(row, 1, new QTableWidgetItem());
    }
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_problem = new QLabel(this);
    m_problem->setWordWrap(true);
    m_problem->setVisible(false);
    QPalette red = m_problem->palette();
    red.setColor(QPalette::WindowText, QColor(0xE1, 0, 0));
    m_problem->setPalette(red);
    layout->addWidget(m_list);
    layout->addWidget(m_problem);
    layout->addWidget(m_buttons);
    resize(360, 280);

    // The list spans the dialog less its margins; its viewport is not laid out before the dialog is shown.
    const int listWidth = width() - 2 * style()->pixelMetric(QStyle::PM_LayoutLeftMargin) - 4;
    // Example: with margins of 9 and a scroll bar of 16, listWidth is 360 - 18 - 4 = 338 and each
    // half is (338 - 16) / 2 - 1 = 160, which leaves room for the vertical scroll bar.
    const int half = (listWidth - style()->pixelMetric(QStyle::PM_ScrollBarExtent)) / 2 - 1;
    CProfile* profile = CProfile::App();
    // The floor of 20 applies to a stored width too: a saved 0 comes back as 20, so the column can
    // still be seen and dragged.
    m_list->setColumnWidth(0,
                           std::max(20, profile ? profile->GetInt(Section(), QStringLiteral("OldName"), half) : half));
    m_list->setColumnWidth(1,
                           std::max(20, profile ? profile->GetInt(Section(), QStringLiteral("NewName"), half) : half));

    connect(m_list, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (m_loading || item->column() != 1) return;
        m_core.SetNewName(size_t(item->row()), item->text().toStdU16String());
        const QString shown = QString::fromStdU16String(m_core.NewName(size_t(item->row())));
        // setText raises itemChanged again and re-enters this handler; the nesting ends when the
        // core returns the text it was handed.
        if (shown != item->text()) item->setText(shown);
        CheckNames();
    });
    // Connected after the widths are set, so restoring them is not written back to the profile.
    connect(m_list->horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        if (m_loading) return;
        if (CProfile* p = CProfile::App()) {
            p->WriteInt(Section(), QStringLiteral("OldName"), m_list->columnWidth(0));
            p->WriteInt(Section(), QStringLiteral("NewName"), m_list->columnWidth(1));
        }
    });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { ShowMenu(at); });
    connect(m_buttons, &QDialogButtonBox::accepted, this, &CTypeRename::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_loading = false;
}

// Does not stop at the first problem, because each row needs its colour and tooltip set or
// cleared. Setting either raises itemChanged, which would call this method again without
// m_loading. A blank new name is no problem, so untouched rows do not hold back OK.
QString CTypeRename::CheckNames() {
    QString first;
    m_loading = true;  // colouring is no edit
    for (int row = 0; row < int(m_core.RowCount()); ++row) {
        const QString name = QString::fromStdU16String(m_core.NewName(size_t(row)));
        const QString problem = name.isEmpty() ? QString() : COrderScanner::NameProblem(name);
        if (QTableWidgetItem* item = m_list->item(row, 1)) {
            item->setForeground(problem.isEmpty() ? m_list->palette().brush(QPalette::Text)
                                                  : QBrush(QColor(0xE1, 0, 0)));
            item->setToolTip(problem);
        }
        if (first.isEmpty()) first = problem;
    }
    m_loading = false;
    m_problem->setText(first);
    m_problem->setVisible(!first.isEmpty());
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(first.isEmpty());
    return first;
}

void CTypeRename::accept() {
    // A name still being edited counts.
    if (QWidget* editor = m_list->indexWidget(m_list->currentIndex()))
        QMetaObject::invokeMethod(m_list, "commitData", Qt::DirectConnection, Q_ARG(QWidget*, editor));
    // A name no order can carry is not written: the reason stays in sight.
    if (!CheckNames().isEmpty()) return;
    // Cancel goes straight to QDialog::reject, so only this path fills m_orderText; it is set
    // before the dialog closes, ready for the caller.
    m_orderText = m_core.Orders();
    QDialog::accept();
}

// Copies the old name from column 0. With no row or several selected it returns false and leaves
// the clipboard alone.
bool CTypeRename::CopySelectedName() {
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    if (rows.size() != 1) return false;
    return CopyTextToClipboard(this, m_list->item(rows.front().row(), 0)->text());
}

// The position comes in viewport coordinates, hence the mapping through viewport(). exec gives
// null when the menu is dismissed, so nothing is copied then.
void CTypeRename::ShowMenu(const QPoint& at) {
    if (m_list->selectionModel()->selectedRows().size() != 1) return;
    QMenu menu(this);
    QAction* copy = menu.addAction(ObjectViewText(kCopyCommand));
    if (menu.exec(m_list->viewport()->mapToGlobal(at)) == copy) CopySelectedName();
}
