/*
 * Shows the chat accounts held by m_core as a table of four columns and passes every change back
 * to it. Each row keeps the core's id of its account, since row numbers shift when lines go. An
 * edit runs from the delegate's editor into the table item, from itemChanged into the core, and
 * back through ShowRow, which writes the core's texts over the row. Menu commands change the core
 * and the table side by side. m_filling tells the table's own writes from the user's, and the OK
 * button is set anew after each edit or command.
 */
#include "client/chat/windows/DefaultRaceForChat.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <set>

#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "platform/Profile.h"

namespace CHAT {

namespace {
// Only the item in column 0 carries the id, so every lookup goes there, whichever column was
// touched.
constexpr int kIdRole = Qt::UserRole;
// Value names of the column widths in the profile. They share the column order with kTitles and
// with the loops over four columns.
const char* const kKeys[4] = {"Server", "Game", "Race", "Password"};
// The server column's title is the word "Server" of the select-user dialog.
constexpr int kTitles[4] = {STRID::ServerColumn, STRID::GamesBar, STRID::RacesColumn, STRID::Password};
// Each number is used twice: as the string id of the menu text and as the command given to
// RunCommand.
constexpr int kAdd = 33058, kRemove = 33059, kRemoveAll = 33060;
QString Section() { return QStringLiteral("Dialog\\%1").arg(CDefaultRaceForChat::kDialogId); }
}  // namespace

// The in-place editors: fixed servers, the open games, the races of the line's game, plain text.
class CDefaultRaceForChat::CDelegate : public QStyledItemDelegate {
public:
    // The dialog is the Qt parent, so the delegate is deleted with it; setItemDelegate takes no
    // ownership.
    explicit CDelegate(CDefaultRaceForChat* dialog) : QStyledItemDelegate(dialog), m_dialog(dialog) {}

    // The choices are fetched each time an editor opens, so the race list follows the game the
    // line shows at that moment.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QStringList choices;
        bool editable = true;
        switch (index.column()) {
            case CDefaultRaceCore::ColServer:
                choices = m_dialog->m_core.ServerChoices();
                // A server has to be one of the offered ones, while game and race also accept
                // typed text.
                editable = false;
                break;
            case CDefaultRaceCore::ColGame:
                choices = m_dialog->m_core.GameChoices();
                break;
            case CDefaultRaceCore::ColRace:
                // The races depend on the game text of the same row; a missing item counts as an
                // empty game.
                choices = m_dialog->m_core.RaceChoices(
                    m_dialog->m_list->item(index.row(), CDefaultRaceCore::ColGame)
                        ? m_dialog->m_list->item(index.row(), CDefaultRaceCore::ColGame)->text()
                        : QString());
                break;
            default: {
                // A password is typed unseen.
                auto* edit = new QLineEdit(parent);
                edit->setEchoMode(QLineEdit::Password);
                return edit;
            }
        }
        auto* combo = new QComboBox(parent);
        combo->setEditable(editable);
        combo->addItems(choices);
        return combo;
    }
    // Passwords are never shown: the list shows a fixed mask for any password.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        // The base call fills in the text from the model, so the mask has to be set after it.
        // Eight bullets stand for a password of any length, and an empty one stays visibly empty.
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() == CDefaultRaceCore::ColPassword && !option->text.isEmpty())
            option->text = QString(8, QChar(0x2022));
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            combo->setCurrentText(index.data().toString());
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }
    // Writing to the model raises itemChanged, and through that signal the edit reaches the core.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            model->setData(index, combo->currentText());
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    CDefaultRaceForChat* m_dialog;
};

CDefaultRaceForChat::CDefaultRaceForChat(std::map<std::string, std::list<S_CHAT_ACCOUNT>> accounts,
                                         std::map<std::string, std::list<S_CHAT_RACE_BASE>> superusers,
                                         std::vector<std::string> signatures, OPEN_GAME_RACES games, CProfile* profile,
                                         QWidget* parent)
    : QDialog(parent),
      m_core(std::move(accounts), std::move(superusers), std::move(signatures), std::move(games)),
      m_profile(profile) {
    // The order below matters: column widths are set before sectionResized is connected, and rows
    // are added before itemChanged is connected, so loading neither writes widths back nor looks
    // like an edit.
    auto* layout = new QVBoxLayout(this);
    m_list = new QTableWidget(0, 4, this);
    m_list->setHorizontalHeaderLabels(
        {LoadResString(kTitles[0]), LoadResString(kTitles[1]), LoadResString(kTitles[2]), LoadResString(kTitles[3])});
    m_list->verticalHeader()->hide();
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                            QAbstractItemView::EditKeyPressed);
    m_list->setItemDelegate(new CDelegate(this));
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(520, 300);

    const int scroll = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // An equal share of the width for each column, at least 40. With a scroll bar of 16 it is (500
    // - 16) / 4 - 1 = 120.
    const int def = std::max(40, (500 - scroll) / 4 - 1);
    CProfile* p = Profile();
    for (int c = 0; c < 4; ++c)
        m_list->setColumnWidth(c, p ? p->GetInt(Section(), QString::fromLatin1(kKeys[c]), def) : def);
    // Every resize of one column stores all four widths; without a profile nothing is stored.
    connect(m_list->horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        if (CProfile* p = Profile())
            for (int c = 0; c < 4; ++c) p->WriteInt(Section(), QString::fromLatin1(kKeys[c]), m_list->columnWidth(c));
    });

    for (int32_t id : m_core.Order()) AddLine(id);
    connect(m_list, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // Writes made by AddLine and ShowRow arrive here too and must not go to the core as edits.
        if (m_filling) return;
        const int32_t id = m_list->item(item->row(), 0)->data(kIdRole).toInt();
        m_core.EndEdit(id, item->column(), item->text());
        // The whole row is written again, so it shows what the core now holds rather than what was
        // typed.
        ShowRow(item->row());
        UpdateOk();
    });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The menu can live on the stack because exec returns only after it has closed.
        QMenu menu(this);
        const bool selected = !m_list->selectionModel()->selectedRows().isEmpty();
        menu.addAction(LoadResString(kAdd), this, [this] { RunCommand(kAdd); });
        menu.addAction(LoadResString(kRemove), this, [this] { RunCommand(kRemove); })->setEnabled(selected);
        menu.addAction(LoadResString(kRemoveAll), this, [this] { RunCommand(kRemoveAll); })
            ->setEnabled(m_list->rowCount() > 0);
        menu.exec(m_list->viewport()->mapToGlobal(pos));
    });
    UpdateOk();
}

CDefaultRaceForChat::~CDefaultRaceForChat() = default;

// The profile given by the caller goes first, then the application's. The result can be null, so
// callers test it.
CProfile* CDefaultRaceForChat::Profile() const { return m_profile ? m_profile : CProfile::App(); }

// Appends a row for an id the core already knows. All four items have to exist before ShowRow,
// which uses them unchecked.
void CDefaultRaceForChat::AddLine(int32_t id) {
    const int line = m_list->rowCount();
    m_list->insertRow(line);
    // Setting items raises itemChanged while the row has no id yet, so the handler is held off.
    m_filling = true;
    for (int c = 0; c < 4; ++c) m_list->setItem(line, c, new QTableWidgetItem());
    m_list->item(line, 0)->setData(kIdRole, id);
    m_filling = false;
    ShowRow(line);
}

// Copies the core's texts into the row. It clears m_filling at its end, so a caller needing the
// guard afterwards must set it again.
void CDefaultRaceForChat::ShowRow(int line) {
    const int32_t id = m_list->item(line, 0)->data(kIdRole).toInt();
    const QStringList texts = m_core.Texts(id);
    m_filling = true;
    for (int c = 0; c < 4; ++c) m_list->item(line, c)->setText(texts[c]);
    m_filling = false;
}

void CDefaultRaceForChat::UpdateOk() { m_ok->setEnabled(m_core.OkEnabled()); }

void CDefaultRaceForChat::RunCommand(int command) {
    if (command == kAdd) {
        const int32_t id = m_core.AddRow();
        AddLine(id);
        const int line = m_list->rowCount() - 1;
        m_list->selectRow(line);
        // The server editor opens only in a visible dialog; otherwise the line is just added and
        // selected.
        if (isVisible()) m_list->editItem(m_list->item(line, CDefaultRaceCore::ColServer));
    } else if (command == kRemove) {
        std::set<int> lines;
        for (const QModelIndex& index : m_list->selectionModel()->selectedRows()) lines.insert(index.row());
        // Rows go from the bottom up so that the remaining numbers stay right: with 1 and 3
        // selected, removing 3 first leaves 1 in place.
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            // The id is read before removeRow, which deletes the item holding it.
            m_core.RemoveRows({m_list->item(*it, 0)->data(kIdRole).toInt()});
            m_list->removeRow(*it);
        }
    } else if (command == kRemoveAll) {
        m_core.RemoveAll();
        // Dropping the rows this way keeps the columns and their titles.
        m_list->setRowCount(0);
    }
    UpdateOk();
}

void CDefaultRaceForChat::accept() {
    // The core finishes first, so its work is done by the time the dialog closes and the caller
    // goes on.
    m_core.Accept();
    QDialog::accept();
}

}  // namespace CHAT
