/*
 * Lists the offered chat clients in three columns and hands back the selected one as an identity.
 * Lines prepares order and greying, the constructor turns the result into tree items, and accept
 * reads the identity back from the texts of the selected item. Column widths are read from the
 * profile on construction and written on destruction.
 */
#include "client/chat/windows/SelectChatUser.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/foundation/Text.h"
#include "platform/CodePage.h"
#include "platform/Profile.h"

namespace CHAT {

namespace {
// Value names of the column widths in the profile, in the same column order as kTitles.
const char* const kKeys[3] = {"Server", "Game", "Race"};
constexpr int kTitles[3] = {STRID::ServerColumn, STRID::GameColumn, STRID::ChatRaceColumn};
QString Section() { return QStringLiteral("Dialog\\%1").arg(CSelectChatUser::kDialogId); }
}  // namespace

// Any Grey set by the caller is overwritten, and games are compared exactly. For clients A of
// "Gal" and B of "Other" with game "Gal", the result is B in grey, then A.
std::vector<S_SELECT_USER_LINE> CSelectChatUser::Lines(const std::vector<S_SELECT_USER_LINE>& clients,
                                                       const std::string& game) {
    std::vector<S_SELECT_USER_LINE> lines(clients.rbegin(), clients.rend());
    for (S_SELECT_USER_LINE& line : lines) line.Grey = line.Game != game;
    return lines;
}

CSelectChatUser::CSelectChatUser(const std::vector<S_SELECT_USER_LINE>& clients, int mode, const std::string& game,
                                 CProfile* profile, QWidget* parent)
    : QDialog(parent), m_profile(profile) {
    auto* layout = new QVBoxLayout(this);
    m_hint = new QLabel(this);
    m_hint->setWordWrap(true);
    // Only modes 1 and 2 have a hint; with any other mode the label stays empty.
    if (mode == 1 || mode == 2)
        m_hint->setText(LoadResString(mode == 1 ? STRID::ChatNoAccountInGame : STRID::ChatSeveralAccountsInGame));
    layout->addWidget(m_hint);
    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    m_list->setColumnCount(3);
    m_list->setHeaderLabels({LoadResString(kTitles[0]), LoadResString(kTitles[1]), LoadResString(kTitles[2])});
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(420, 260);
    const int scroll = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // An equal share for each column, at least 40. With a scroll bar of 16 it is (400 - 16) / 3 -
    // 1 = 127.
    const int def = std::max(40, (400 - scroll) / 3 - 1);
    CProfile* p = Profile();
    for (int c = 0; c < 3; ++c)
        m_list->setColumnWidth(c, p ? p->GetInt(Section(), QString::fromLatin1(kKeys[c]), def) : def);
    for (const S_SELECT_USER_LINE& line : Lines(clients, game)) {
        auto* item = new QTreeWidgetItem(
            QStringList{AnsiToCString(line.Signature), AnsiToCString(line.Game), AnsiToCString(line.Race)});
        // Grey is only a colour; such a line can still be selected and chosen.
        if (line.Grey)
            for (int c = 0; c < 3; ++c) item->setForeground(c, QColor(128, 128, 128));
        m_list->addTopLevelItem(item);
    }
}

CSelectChatUser::~CSelectChatUser() {
    // Widths are stored after OK and Cancel alike. The list is still alive here, since Qt deletes
    // child widgets in the base destructor; a profile passed in has to outlive the dialog.
    if (CProfile* p = Profile())
        for (int c = 0; c < 3; ++c) p->WriteInt(Section(), QString::fromLatin1(kKeys[c]), m_list->columnWidth(c));
}

CProfile* CSelectChatUser::Profile() const { return m_profile ? m_profile : CProfile::App(); }

void CSelectChatUser::accept() {
    // An item can be current without being selected, so both are tested. If the test fails,
    // m_chosen stays empty and the dialog still closes with OK.
    if (QTreeWidgetItem* item = m_list->currentItem(); item && item->isSelected())
        m_chosen =
            S_CHAT_IDENTITY{CStringToAnsi(item->text(0)), CStringToAnsi(item->text(1)), CStringToAnsi(item->text(2))};
    QDialog::accept();
}

}  // namespace CHAT
