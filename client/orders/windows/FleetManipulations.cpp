/*
 * Shows groups in a table and lets the player name their fleets, through a box below the table or
 * an editor inside the fleet column. Both ways end in the core's SetFleet, after which Refill
 * rewrites the table from the core's rows; an edited ship count takes the same path through
 * SetShipsText. Table row numbers are the core's row numbers. The m_Filling flag mutes the signal
 * handlers while the code itself changes the widgets, so that only the player's changes reach the
 * core.
 */
#include "client/orders/windows/FleetManipulations.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "client/foundation/ColumnIds.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/foundation/Text.h"
#include "client/orders/GroupOrderCores.h"
#include "client/orders/windows/GroupDialogs.h"

namespace {
// The order here is the table's column order: Refill's cells, the width keys in showEvent and the
// two column constants below must all agree with it.
constexpr int kColumnTitles[6] = {STRID::GroupsAllRacesTable,
                                  COLUMNID::TargetPlanet,
                                  COLUMNID::Mass,
                                  COLUMNID::Num,
                                  COLUMNID::Fleet,
                                  COLUMNID::Speed};
constexpr int kFleetColumn = 4;
constexpr int kCountColumn = 3;
// Names this dialog both to CResizableDialog and to KeepColumnWidths, which stores the widths
// under "Dialog\174".
constexpr uint32_t kFleetDialog = 174;

// The table takes ownership of the item through setItem. Without the editable flag a double click
// opens no editor, which keeps the computed columns read-only.
QTableWidgetItem* Cell(const QString& text, bool right, bool editable) {
    auto* item = new QTableWidgetItem(text);
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (editable) flags |= Qt::ItemIsEditable;
    item->setFlags(flags);
    if (right) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}
}  // namespace

// The fleet column's in-place editor: a box of the fleets at the row's planet that also takes a new name.
class CFleetManipulations::CFleetDelegate : public QStyledItemDelegate {
public:
    // The dialog is the parent because a view does not own its delegate.
    CFleetDelegate(CFleetManipulations& dialog) : QStyledItemDelegate(&dialog), m_Dialog(dialog) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        auto* box = new QComboBox(parent);
        box->setEditable(true);
        // The fleets are asked for each time the editor opens, so the list follows the core's
        // present state.
        box->addItems(m_Dialog.m_Core.FleetsAt(m_Dialog.m_Core.Rows().at(size_t(index.row())).group.planetName));
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        // Filling an editable box selects its first entry; this puts the cell's own fleet name in
        // its place, even one that is not in the list.
        static_cast<QComboBox*>(editor)->setEditText(index.data().toString());
    }
    // Leaves the model alone and passes the name to the core, which then refills the table. That
    // is queued because Refill replaces the very item the view is still busy editing. Row and text
    // are copied since the index and the editor may be gone by then, and a dialog destroyed first
    // cancels the call.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        const QString text = static_cast<QComboBox*>(editor)->currentText();
        CFleetManipulations& d = m_Dialog;
        QMetaObject::invokeMethod(
            &d,
            [&d, row = index.row(), text] {
                if (d.m_Core.SetFleet({row}, text)) d.Refill();
                d.UpdateBox();
            },
            Qt::QueuedConnection);
    }

private:
    CFleetManipulations& m_Dialog;
};

CFleetManipulations::CFleetManipulations(const std::list<DROP::S_DROPGROUP>& groups,
                                         const std::vector<DROP::S_DROPFLEET>& fleets, uint32_t options,
                                         QWidget* parent)
    : CResizableDialog(kFleetDialog, parent), m_Core(groups, fleets, options) {
    setWindowTitle(LoadResString(COLUMNID::Fleet));
    m_Box = new QComboBox(this);
    m_Box->setEditable(true);
    // Enter in the box must not add the typed text as an entry; the choices come from the core.
    m_Box->setInsertPolicy(QComboBox::NoInsert);
    m_List = new QTableWidget(this);
    m_List->setColumnCount(6);
    QStringList titles;
    for (int id : kColumnTitles) titles << LoadResString(id);
    m_List->setHorizontalHeaderLabels(titles);
    m_List->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_List->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::SelectedClicked);
    m_List->verticalHeader()->hide();
    m_List->setItemDelegateForColumn(kFleetColumn, new CFleetDelegate(*this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_List);
    layout->addWidget(m_Box);
    layout->addWidget(buttons);
    // The first fill and selection happen before any signal is connected, so opening the dialog
    // changes nothing in the core. For the same reason UpdateBox has to be called by hand here.
    Refill();
    m_List->selectAll();
    UpdateBox();
    connect(m_List, &QTableWidget::itemSelectionChanged, this, [this] {
        if (!m_Filling) UpdateBox();
    });
    connect(m_List, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // Replacing a cell in Refill raises this signal too, hence the flag. Fleet edits go
        // through the delegate, so the count is the only column handled here.
        if (m_Filling || item->column() != kCountColumn) return;
        m_Core.SetShipsText(item->row(), item->text());
        Refill();
    });
    // Every change of the box's text names the fleet of the selected rows.
    connect(m_Box, &QComboBox::editTextChanged, this, [this](const QString& text) {
        if (m_Filling) return;
        // Only the table is refilled: UpdateBox would clear the box under the player's typing.
        // Typing "Ab" calls SetFleet with "A" and then with "Ab".
        if (m_Core.SetFleet(SelectedRows(), text)) Refill();
    });
    resize(640, 320);
    // The minimum is taken before the saved position is restored, so it is the opening size and
    // not a larger one kept from last time.
    setMinimumSize(size());
    InitResizing(this);
    RestoreWindowPosition();
}

std::vector<int> CFleetManipulations::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& i : m_List->selectionModel()->selectedRows()) rows.push_back(i.row());
    return rows;
}

void CFleetManipulations::Refill() {
    // The flag gets its former value back at the end, so a call made during another fill does not
    // switch the handlers on too early.
    const bool filling = m_Filling;
    m_Filling = true;
    const auto& rows = m_Core.Rows();
    m_List->setRowCount(int(rows.size()));
    for (int i = 0; i < int(rows.size()); ++i) {
        const auto& r = rows[size_t(i)];
        m_List->setItem(i, 0, Cell(GROUPFIGURES::Label(r.group), false, false));
        m_List->setItem(i, 1, Cell(WStringToCString(r.group.planetName), false, false));
        m_List->setItem(i, 2, Cell(m_Core.MassText(i), true, false));
        m_List->setItem(i, 3, Cell(QString::number(r.ships), true, true));
        m_List->setItem(i, 4, Cell(WStringToCString(r.fleet), false, true));
        m_List->setItem(i, 5, Cell(m_Core.SpeedText(i), true, false));
    }
    m_Filling = filling;
}

// Without the flag, clear() would raise editTextChanged with an empty text and take that as the
// new fleet of the selected rows. The text is set last because adding the choices selects the
// first of them.
void CFleetManipulations::UpdateBox() {
    const auto state = m_Core.ComboState(SelectedRows());
    m_Filling = true;
    m_Box->setEnabled(state.enabled);
    m_Box->clear();
    m_Box->addItems(state.choices);
    m_Box->setEditText(state.text);
    m_Filling = false;
}

void CFleetManipulations::showEvent(QShowEvent* event) {
    CResizableDialog::showEvent(event);
    // The widths depend on the visible table's size, so they wait for the first showing. Doing it
    // again on a later one would connect a second saving handler.
    if (!m_ColumnsKept)
        KeepColumnWidths(m_List, kFleetDialog,
                         {QStringLiteral("Groups"), QStringLiteral("Planet"), QStringLiteral("Mass"),
                          QStringLiteral("Count"), QStringLiteral("Fleet"), QStringLiteral("Speed")});
    m_ColumnsKept = true;
}

// The order text is fixed at this moment; after Cancel it stays empty.
void CFleetManipulations::accept() {
    m_Text = m_Core.OrderText();
    CResizableDialog::accept();
}
