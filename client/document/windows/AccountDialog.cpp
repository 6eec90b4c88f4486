/*
 * Lets the player edit a copy of an account record and keeps the OK button and the label colours
 * in step with it. Data moves in a loop: the widgets are copied into the record, the core rewrites
 * or checks it, and the record is copied back and shown. The handlers therefore collect all texts
 * before they change any. The code page stands outside that loop and reaches the record only
 * through its own handler. Code-page names are looked up in one map shared by all dialogs, under a
 * mutex.
 */
#include "client/document/windows/AccountDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <list>
#include <map>
#include <mutex>

#include "client/foundation/NameFilters.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/foundation/Text.h"
#include "client/widgets/Label.h"

namespace {
// The code-page names and the map from a name to its number (names met that
// are none of the three are added with 0, as the list box may hold them).
std::mutex g_CodePageMutex;
// Built once, on the first call. The reference leads to shared data that a lookup may extend, so
// the caller must hold the mutex while using it.
std::map<QString, int>& CodePageMap() {
    static std::map<QString, int> map = [] {
        std::map<QString, int> m;
        for (int i = 0; i < 3; ++i) m[AccountCodePageName(i)] = i;
        return m;
    }();
    return map;
}
}  // namespace

// The position in the list is the code-page number; the constructor relies on this when it selects
// an entry by number.
QStringList CAccountCore::CodePageNames() {
    return {AccountCodePageName(0), AccountCodePageName(1), AccountCodePageName(2)};
}

// Passwords of 4 and 20 characters pass, 3 and 21 do not. The addresses are only tested for being
// empty, since their form is dealt with in AddressesLeft.
S_ACCOUNTCHECK CAccountCore::Validate() const {
    S_ACCOUNTCHECK c;
    c.nameBad = item.name.isEmpty();
    c.passwordBad = item.password.size() < 4 || item.password.size() > 20;
    c.addressesBad = item.email.isEmpty();
    c.ok = !c.nameBad && !c.passwordBad && !c.addressesBad;
    return c;
}

void CAccountCore::NameLeft() { item.name = ExtractValidName(item.name); }

void CAccountCore::PasswordLeft() { item.password = ExtractValidPassword(item.password); }

void CAccountCore::AddressesLeft() {
    std::list<QString> parts;
    SplitToList(item.email, u' ', parts);
    QString text;
    // Taken by value because the normalising call rewrites its argument.
    for (QString part : parts) {
        NormalizeMailAddressList(part);
        // The blank depends on the text so far, not on the part: if the middle one of three parts
        // comes back empty, two blanks remain between the others, while an empty first part leaves
        // none.
        if (!text.isEmpty()) text += u' ';
        text += part;
    }
    item.email = text;
}

void CAccountCore::SetCodePageByName(const QString& name) {
    // Needed even for a lookup, as indexing the map inserts a name it does not know.
    std::lock_guard lock(g_CodePageMutex);
    item.codePage = CodePageMap()[name];
}

// The order matters: fields and list are filled before their change signals are connected, so
// filling them does not run the handlers.
CAccount::CAccount(const CAccountItem& item, QWidget* parent) : QDialog(parent), m_core(item) {
    setObjectName(QString::number(kDialogId));
    setWindowTitle(LoadResString(STRID::AccountTitle));
    auto* form = new QFormLayout(this);
    auto line = [this](int id) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::number(id));
        return edit;
    };
    m_name = line(1467);
    m_password = line(1017);
    m_password->setEchoMode(QLineEdit::Password);
    m_addresses = line(1468);
    m_optional = line(1469);
    m_optionalCheck = new QCheckBox(LoadResString(STRID::AccountOptionalPassword), this);
    m_optionalCheck->setObjectName(QStringLiteral("1001"));
    m_codePage = new QComboBox(this);
    m_codePage->setObjectName(QStringLiteral("1466"));
    // The order name, password, addresses must match the array of flags in Validate, which colours
    // the labels by index.
    const int labelIds[3] = {1471, 1472, 1473};
    const int textIds[3] = {STRID::AccountName, STRID::AccountPassword, STRID::AccountAddresses};
    for (int i = 0; i < 3; ++i) {
        m_labels[i] = new CLabel(LoadResString(textIds[i]), this, labelIds[i]);
        m_labels[i]->setObjectName(QString::number(labelIds[i]));
    }
    form->addRow(m_labels[0], m_name);
    form->addRow(m_labels[1], m_password);
    form->addRow(m_labels[2], m_addresses);
    form->addRow(m_optionalCheck, m_optional);
    form->addRow(LoadResString(STRID::AccountCodePage), m_codePage);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CAccount::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CAccount::reject);

    FromRecord();
    // Adding items to an empty box selects the first one. Were OnCodePageChanged already
    // connected, that would overwrite the record's code page before the next line reads it.
    m_codePage->addItems(CAccountCore::CodePageNames());
    // A number outside 0 to 2 shows no selection, and the record keeps it until the player picks a
    // name.
    m_codePage->setCurrentIndex(m_core.item.codePage >= 0 && m_core.item.codePage < 3 ? m_core.item.codePage : -1);
    m_optional->setEnabled(m_core.item.accountPasswordEnabled != 0);
    Validate();

    connect(m_name, &QLineEdit::editingFinished, this, &CAccount::OnNameLeft);
    connect(m_password, &QLineEdit::editingFinished, this, &CAccount::OnPasswordLeft);
    connect(m_addresses, &QLineEdit::editingFinished, this, &CAccount::OnAddressesLeft);
    // Typing shows at once whether OK can be pressed; the texts are only rewritten on leaving a field.
    for (QLineEdit* edit : {m_name, m_password, m_addresses})
        connect(edit, &QLineEdit::textEdited, this, [this] {
            // Only the player's typing gets here: the signal is not sent when FromRecord sets a
            // text, so rewriting a field does not start this again.
            ToRecord();
            Validate();
        });
    connect(m_optionalCheck, &QCheckBox::clicked, this, &CAccount::OnCheckOptional);
    connect(m_codePage, &QComboBox::currentTextChanged, this, &CAccount::OnCodePageChanged);
}

// The code page is not collected here. The optional text is taken even while its box is unchecked,
// so unchecking does not lose it.
void CAccount::ToRecord() {
    m_core.item.name = m_name->text();
    m_core.item.password = m_password->text();
    m_core.item.email = m_addresses->text();
    m_core.item.accountPassword = m_optional->text();
    m_core.item.accountPasswordEnabled = m_optionalCheck->isChecked() ? 1 : 0;
}

// Sets all the fields, so anything typed but not yet collected would be overwritten; call ToRecord
// first.
void CAccount::FromRecord() {
    m_name->setText(m_core.item.name);
    m_password->setText(m_core.item.password);
    m_addresses->setText(m_core.item.email);
    m_optional->setText(m_core.item.accountPassword);
    m_optionalCheck->setChecked(m_core.item.accountPasswordEnabled != 0);
}

void CAccount::Validate() {
    // Kept as well as used, so that LastCheck returns exactly what the labels and OK show.
    const S_ACCOUNTCHECK c = m_check = m_core.Validate();
    m_ok->setEnabled(c.ok);
    const QColor normal = palette().color(QPalette::ButtonText);
    const bool bad[3] = {c.nameBad, c.passwordBad, c.addressesBad};
    for (int i = 0; i < 3; ++i) m_labels[i]->SetTextColor(bad[i] ? QColor(255, 0, 0) : normal);
}

// Collecting first also saves the optional text, which has no handler for typing and would
// otherwise be reset to its old value by FromRecord.
void CAccount::OnNameLeft() {
    ToRecord();
    m_core.NameLeft();
    FromRecord();
    Validate();
}

void CAccount::OnPasswordLeft() {
    ToRecord();
    m_core.PasswordLeft();
    FromRecord();
    Validate();
}

void CAccount::OnAddressesLeft() {
    ToRecord();
    m_core.AddressesLeft();
    FromRecord();
    Validate();
}

// Runs on a click only, not when the box is set from code, which is why the constructor sets the
// field's initial state itself.
void CAccount::OnCheckOptional() {
    ToRecord();
    m_optional->setEnabled(m_core.item.accountPasswordEnabled != 0);
}

void CAccount::OnCodePageChanged() {
    ToRecord();
    m_core.SetCodePageByName(m_codePage->currentText());
}

void CAccount::accept() {
    // Picks up optional text typed since the last handler ran, so Item() returns what is on
    // screen.
    ToRecord();
    // Confirming can also come by a way other than the button, so the rules are checked again; on
    // failure the dialog simply stays open.
    if (!m_core.Validate().ok) return;
    QDialog::accept();
}
