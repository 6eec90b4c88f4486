/*
 * Holds the dialogs that break up or kill, give away and send groups, with the step buttons and
 * column-width memory that other order dialogs share. Each dialog passes the player's edits to its
 * core and redraws from it, so a corrected count appears as the core accepted it. The gift and
 * send tables use row numbers equal to the core's and set m_Filling while they are rewritten,
 * since replacing a cell raises the same signal as an edit. The order text is copied from the core
 * only on acceptance and is empty until then.
 */
#include "client/orders/windows/GroupDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/foundation/ColumnIds.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/foundation/Text.h"
#include "platform/Profile.h"

namespace {

// Cells are read-only and left-aligned unless asked otherwise. The caller hands the item to the
// table, which then owns it.
QTableWidgetItem* Cell(const QString& text, bool right = false, bool editable = false) {
    auto* item = new QTableWidgetItem(text);
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (editable) flags |= Qt::ItemIsEditable;
    item->setFlags(flags);
    if (right) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// The number of titles sets the number of columns. Rows are selected whole, which the dialogs rely
// on when they ask for selectedRows().
QTableWidget* MakeList(QWidget* parent, const std::vector<int>& titles) {
    auto* list = new QTableWidget(parent);
    list->setColumnCount(int(titles.size()));
    QStringList labels;
    for (int id : titles) labels << LoadResString(id);
    list->setHorizontalHeaderLabels(labels);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::SelectedClicked);
    list->verticalHeader()->hide();
    list->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    list->setMouseTracking(true);
    return list;
}

// The numbers name the profile sections for the column widths, and the send dialog also passes its
// own to CResizableDialog. The key lists follow the column order; moving a column without its key
// would give it another column's saved width.
constexpr uint32_t kGiftDialog = 173;
constexpr uint32_t kSendDialog = 195;
const char* const kGiftKeys[] = {"Groups", "Mass", "Count", "GiftTo"};
const char* const kSendKeys[] = {"Groups", "Mass", "Count", "Source", "Speed", "Time"};

// The array's length is deduced from the argument, so a key added to a list is picked up without a
// separate count.
template <size_t N>
QStringList Keys(const char* const (&keys)[N]) {
    QStringList out;
    for (const char* k : keys) out << QString::fromLatin1(k);
    return out;
}

// The slots are virtual, so OK runs the accept() of the dialog passed in. The dialog owns the box.
QDialogButtonBox* OkCancel(QDialog* dialog) {
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

}  // namespace

// ---- step buttons -------------------------------------------------------------------------------

CStepButtons::CStepButtons(QWidget* parent) : QWidget(parent) {
    auto* up = new QToolButton(this);
    auto* down = new QToolButton(this);
    up->setArrowType(Qt::UpArrow);
    down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {up, down}) {
        // Holding a button down repeats its clicked signal, and so its steps. Since the buttons
        // take no focus, pressing one does not end the edit in the field beside it: text typed
        // there is still unconfirmed when onStep runs.
        b->setAutoRepeat(true);
        b->setFixedSize(18, 12);
        b->setFocusPolicy(Qt::NoFocus);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(up);
    layout->addWidget(down);
    connect(up, &QToolButton::clicked, this, [this] {
        // The keys are read at each click, so pressing Shift or Ctrl during a held repeat changes
        // the size of the following steps. An unset onStep is skipped.
        if (onStep) onStep(1, QApplication::keyboardModifiers());
    });
    connect(down, &QToolButton::clicked, this, [this] {
        if (onStep) onStep(-1, QApplication::keyboardModifiers());
    });
    m_Up = up;
    m_Down = down;
}

// Restores each column's saved width, or shares the room out evenly, and saves the widths whenever
// one changes. With a viewport of 616, a scroll bar of 16 and 6 columns, an unsaved column gets
// 600 / 6 - 1 = 99; the floor is 20. Call it once per list and only when the list has its real
// size, because every call adds another saving handler.
void KeepColumnWidths(QTableWidget* list, uint32_t dialogId, const QStringList& keys) {
    const QString section = QStringLiteral("Dialog\\%1").arg(dialogId);
    const int n = list->columnCount();
    const int width = list->viewport()->width() - list->verticalScrollBar()->sizeHint().width();
    CProfile* profile = CProfile::App();
    for (int i = 0; i < n && i < keys.size(); ++i) {
        // With no profile, no entry or a width of zero or less, the even share is used.
        const int saved = profile ? profile->GetInt(section, keys[i], -1) : -1;
        list->setColumnWidth(i, saved > 0 ? saved : std::max(20, width / n - 1));
    }
    // Connected after the widths are set, so the starting widths are not written back. The section
    // and keys are copied into the handler because it outlives this call.
    QObject::connect(list->horizontalHeader(), &QHeaderView::sectionResized, list, [list, section, keys] {
        if (CProfile* p = CProfile::App())
            for (int i = 0; i < list->columnCount() && i < keys.size(); ++i)
                p->WriteInt(section, keys[i], list->columnWidth(i));
    });
}

// Ctrl is tested first, so it wins when both keys are held: a step of -1 gives -0.01 with Ctrl,
// -0.1 with Shift and -1 with neither.
double RealStep(int step, Qt::KeyboardModifiers modifiers) {
    if (modifiers & Qt::ControlModifier) return step * 0.01;
    if (modifiers & Qt::ShiftModifier) return step * 0.1;
    return step;
}

// ---- break and kill -----------------------------------------------------------------------------

CGroupBreak::CGroupBreak(const DROP::S_DROPGROUP& group, bool kill, QWidget* parent)
    : QDialog(parent), m_Core(group, kill) {
    setWindowTitle(m_Core.Title());
    auto* label = new QLabel(LoadResString(COLUMNID::Num), this);
    m_Ships = new QLineEdit(this);
    m_Steps = new CStepButtons(this);
    auto* buttons = OkCancel(this);
    m_Ok = buttons->button(QDialogButtonBox::Ok);
    auto* layout = new QGridLayout(this);
    layout->addWidget(label, 0, 0);
    layout->addWidget(m_Ships, 0, 1);
    layout->addWidget(m_Steps, 0, 2);
    layout->addWidget(buttons, 1, 0, 1, 3);
    Show();
    // Every edit after opening re-evaluates OK; leaving the field clamps it.
    connect(m_Ships, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_Core.EditShips(text.trimmed().toInt());
        m_Ok->setEnabled(m_Core.OkEnabled());
    });
    connect(m_Ships, &QLineEdit::editingFinished, this, [this] {
        m_Core.LeaveShips(m_Ships->text().trimmed().toInt());
        Show();
    });
    m_Steps->onStep = [this](int step, Qt::KeyboardModifiers) {
        // The typed text is taken over first because the step buttons do not end the edit. With 7
        // typed and Up clicked, the core gets 7 and then a step of 1, not a step from its earlier
        // count.
        m_Core.EditShips(m_Ships->text().trimmed().toInt());
        m_Core.Step(step);
        Show();
    };
    // The whole count starts selected, so typing replaces it.
    m_Ships->selectAll();
}

void CGroupBreak::Show() {
    m_Ships->setText(QString::number(m_Core.Ships()));
    m_Ok->setEnabled(m_Core.OkEnabled());
}

// Reads the field once more, so the order does not depend on editingFinished having run before.
// Show then displays the count the core settled on, and if that is not allowed the dialog stays
// open with it.
void CGroupBreak::accept() {
    m_Core.LeaveShips(m_Ships->text().trimmed().toInt());
    Show();
    if (!m_Core.OkEnabled()) return;
    m_Text = m_Core.OrderText();
    QDialog::accept();
}

// ---- gift ---------------------------------------------------------------------------------------

CGroupGift::CGroupGift(const std::list<DROP::S_DROPGROUP>& groups, const std::list<DROP::S_DROPRACE>& races,
                       const std::u16string& ownRace, QWidget* parent)
    : QDialog(parent), m_Core(groups, races, ownRace) {
    setWindowTitle(LoadResString(STRID::GiftToColumn));
    m_Recipient = new QComboBox(this);
    // Entry 0 is blank and stands for no recipient; the races follow it. The boxes in the rows are
    // filled the same way, and both lookups fall back on this entry.
    m_Recipient->addItem(QString());
    m_Recipient->addItems(m_Core.Recipients());
    // The player's own groups, titled so (the all-races table's longer name did not fit the column).
    m_List = MakeList(this, {STRID::GroupsWindow, COLUMNID::Mass, COLUMNID::Num, STRID::GiftToColumn});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_Recipient);
    layout->addWidget(m_List);
    layout->addWidget(OkCancel(this));
    Refill();
    m_List->selectAll();
    // The activated signal comes only from the player's choice, so the setCurrentIndex calls in
    // the handler below and in Refill do not assign a recipient.
    connect(m_Recipient, &QComboBox::activated, this,
            [this](int index) { ChooseRecipient(SelectedRows(), m_Recipient->itemText(index)); });
    connect(m_List, &QTableWidget::itemSelectionChanged, this, [this] {
        if (m_Filling) return;
        const QString shared = m_Core.SharedRecipient(SelectedRows());
        // A name that is not in the box gives -1 from findText, which max turns into 0, the blank
        // entry.
        m_Recipient->setCurrentIndex(std::max(0, m_Recipient->findText(shared)));
    });
    connect(m_List, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // Column 2 is the ship count, the only one edited as text; recipients are chosen through
        // the boxes.
        if (m_Filling || item->column() != 2) return;
        m_Core.SetShipsText(item->row(), item->text());
        Refill();
    });
    resize(520, 300);
}

std::vector<int> CGroupGift::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& i : m_List->selectionModel()->selectedRows()) rows.push_back(i.row());
    return rows;
}

// The box above the table and the boxes in the rows both end here, so the two ways of choosing set
// the core and redraw alike.
void CGroupGift::ChooseRecipient(const std::vector<int>& rows, const QString& race) {
    m_Core.SetRecipient(rows, race);
    Refill();
}

// Rewrites the cells from the core but creates each row's recipient box only once. A choice in
// such a box leads back here while its signal is still being handled, so the box must be kept and
// not replaced.
void CGroupGift::Refill() {
    m_Filling = true;
    const auto& rows = m_Core.Rows();
    m_List->setRowCount(int(rows.size()));
    for (int i = 0; i < int(rows.size()); ++i) {
        m_List->setItem(i, 0, Cell(GROUPFIGURES::Label(rows[size_t(i)].group)));
        m_List->setItem(i, 1, Cell(m_Core.MassText(i), true));
        m_List->setItem(i, 2, Cell(QString::number(rows[size_t(i)].ships), true, true));
        auto* box = qobject_cast<QComboBox*>(m_List->cellWidget(i, 3));
        if (!box) {
            box = new QComboBox(m_List);
            box->addItem(QString());
            box->addItems(m_Core.Recipients());
            m_List->setCellWidget(i, 3, box);
            // The row number is fixed when the box is made, which holds as long as rows keep their
            // places in the core.
            connect(box, &QComboBox::activated, this, [this, i, box](int index) {
                // A choice in a row's cell goes to that row and every selected row.
                std::vector<int> target = SelectedRows();
                // The row itself is added only if it is not selected: with rows 0 and 2 selected,
                // a choice in row 1 goes to 0, 2 and 1, and a choice in row 2 to 0 and 2.
                if (std::find(target.begin(), target.end(), i) == target.end()) target.push_back(i);
                ChooseRecipient(target, box->itemText(index));
            });
        }
        box->setCurrentIndex(std::max(0, box->findText(WStringToCString(rows[size_t(i)].recipient))));
    }
    m_Filling = false;
}

void CGroupGift::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The first showing is the earliest moment with a real viewport width; the flag prevents a
    // second saving handler on later ones.
    if (!m_ColumnsKept) KeepColumnWidths(m_List, kGiftDialog, Keys(kGiftKeys));
    m_ColumnsKept = true;
}

void CGroupGift::accept() {
    m_Text = m_Core.OrderText();
    QDialog::accept();
}

// ---- send ---------------------------------------------------------------------------------------

CGroupSend::CGroupSend(uint16_t turn, const std::vector<DROP::S_DROPGROUP>& groups,
                       const DROP::S_DROPPLANET& destination, uint32_t options, float mapSize, QWidget* parent)
    : CResizableDialog(kSendDialog, parent), m_Core(turn, groups, destination, options, mapSize) {
    setWindowTitle(CStringTable::Format(STRID::SendGroupsTitle, {m_Core.DestinationName()}));
    m_List = MakeList(this, {STRID::GroupsWindow, COLUMNID::Mass, COLUMNID::Num, COLUMNID::Source, COLUMNID::Speed,
                             STRID::OrdersTimeColumn});
    // Lets eventFilter see the list's key presses before the list does.
    m_List->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_List);
    layout->addWidget(OkCancel(this));
    Refill();
    connect(m_List, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (m_Filling || item->column() != 2) return;
        m_Core.SetShipsText(item->row(), item->text());
        // The whole table is redrawn because mass, speed and time are also read from the core, and
        // the count itself may have been corrected.
        Refill();
    });
    resize(600, 300);
    // It can grow (the layout stretches the list) but not below its size at opening.
    setMinimumSize(size());
    InitResizing(this);
    RestoreWindowPosition();
}

// Lowering the row count drops the rows left over after a removal. The flag keeps the new count
// cells from being taken for the player's edits.
void CGroupSend::Refill() {
    m_Filling = true;
    const auto& rows = m_Core.Rows();
    m_List->setRowCount(int(rows.size()));
    for (int i = 0; i < int(rows.size()); ++i) {
        const auto& r = rows[size_t(i)];
        m_List->setItem(i, 0, Cell(GROUPFIGURES::Label(r.group)));
        m_List->setItem(i, 1, Cell(m_Core.MassText(i), true));
        m_List->setItem(i, 2, Cell(QString::number(r.ships), true, true));
        m_List->setItem(i, 3, Cell(WStringToCString(r.group.planetName)));
        m_List->setItem(i, 4, Cell(m_Core.SpeedText(i), true));
        m_List->setItem(i, 5, Cell(m_Core.TimeText(i), true));
    }
    m_Filling = false;
}

// Delete takes the selected rows out of the sending. The numbers are gathered first and removed in
// one call, because they shift: dropping row 1 and then row 3 separately would hit what had been
// row 4. Returning true keeps the key from the list; every other event goes on to the base class.
bool CGroupSend::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_List && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        std::vector<int> rows;
        for (const QModelIndex& i : m_List->selectionModel()->selectedRows()) rows.push_back(i.row());
        m_Core.Remove(rows);
        Refill();
        return true;
    }
    return CResizableDialog::eventFilter(watched, event);
}

void CGroupSend::showEvent(QShowEvent* event) {
    CResizableDialog::showEvent(event);
    if (!m_ColumnsKept) KeepColumnWidths(m_List, kSendDialog, Keys(kSendKeys));
    m_ColumnsKept = true;
}

void CGroupSend::accept() {
    // Taken at OK, so groups removed from the list and changed counts are already reflected in the
    // core that writes the text.
    m_Text = m_Core.OrderText();
    CResizableDialog::accept();
}
