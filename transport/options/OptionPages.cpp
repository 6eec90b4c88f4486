/*
 * Builds the option pages for the transport settings as Qt widgets over records that the caller
 * owns. Init creates a page's controls from the selected record, binds them to numeric ids and
 * connects their signals, so the record has to be selected before Init runs. An edit then goes
 * either through a page core, which checks it and reports a failure and whether something changed,
 * or straight into the record; a change ends in Notify and a failure in a balloon at the control
 * concerned. The access-point page also runs a worker thread that probes the listed servers. It
 * shares the web record with the GUI thread under m_lock, and results return to the widgets
 * through a queued call.
 */
#include "transport/options/OptionPages.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include "platform/Profile.h"
#include "transport/core/Transport.h"
#include "transport/core/WebPostForm.h"
#include "transport/options/OptionsTexts.h"

// --- balloons ---------------------------------------------------------------

namespace {
// Holds the balloon last asked for. CancelTrnBalloons hides the tooltip but leaves this record, so
// LastTrnBalloon can still return a balloon that is no longer on screen.
S_TRN_BALLOON g_lastBalloon;
}

// The request is recorded before the null check, so a failure whose control is not bound is still
// readable through LastTrnBalloon although nothing is shown. Title and text are escaped because
// the tooltip is given as rich text: a "<" in a message would otherwise be read as markup.
void ShowTrnBalloon(QWidget* at, const QString& title, const QString& text) {
    g_lastBalloon = {title, text, at};
    if (!at) return;
    const QPoint centre = at->mapToGlobal(at->rect().center());
    QToolTip::showText(centre, QStringLiteral("<b>%1</b><br>%2").arg(title.toHtmlEscaped(), text.toHtmlEscaped()), at);
}

void CancelTrnBalloons() { QToolTip::hideText(); }

S_TRN_BALLOON LastTrnBalloon() { return g_lastBalloon; }

// --- page base --------------------------------------------------------------

QWidget* COptPageBase::Control(int id) const {
    // Uses find rather than operator[], so asking for an unbound id gives null and adds no empty
    // entry to the map.
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

// Binding an id a second time replaces the earlier widget in the map. The object name follows the
// id, so id 3008 becomes "ctl3008". The widget must not be null, as it is used at once.
void COptPageBase::Bind(int id, QWidget* w) {
    m_controls[id] = w;
    w->setObjectName(QStringLiteral("ctl%1").arg(id));
}

// Gives null both for an unbound id and for a control that is not a line edit, such as a check
// box.
QLineEdit* COptPageBase::Edit(int id) const { return qobject_cast<QLineEdit*>(Control(id)); }

void COptPageBase::ShowFailure(const S_OPTION_FAILURE& f, bool moveFocus) {
    QWidget* at = Control(f.ControlId);
    ShowTrnBalloon(at, f.Title, f.Text);
    // The focus check leaves a control alone that the user is already typing in; handlers that run
    // on every keystroke come through here as well.
    if (moveFocus && at && !at->hasFocus()) at->setFocus();
}

namespace {
QLineEdit* NewEdit(QWidget* parent, const QString& text, bool password = false) {
    auto* e = new QLineEdit(text, parent);
    if (password) e->setEchoMode(QLineEdit::Password);
    return e;
}

// The three proxy radios; the chosen mode checked.
QButtonGroup* NewProxyRadios(QWidget* parent, QBoxLayout* into, const QStringList& texts, int mode, bool thirdEnabled) {
    auto* group = new QButtonGroup(parent);
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(texts[i], parent);
        // The radios carry the names ctl3026 to ctl3028 but are not put into the page's control
        // map, so Control() does not find them; they are reached through the group.
        r->setObjectName(QStringLiteral("ctl%1").arg(3026 + i));
        if (i == 2 && !thirdEnabled) r->setEnabled(false);
        // The button id is the proxy mode itself, 0 to 2. That is why idClicked and checkedId can
        // be used as the mode without a conversion.
        group->addButton(r, i);
        into->addWidget(r);
    }
    // A mode outside 0 to 2 has no button, so no radio is checked and checkedId() returns -1.
    if (auto* b = group->button(mode)) b->setChecked(true);
    return group;
}

// A port left with a text that is no port in range shows the port kept again,
// so the page never shows one number while the settings hold another; the
// balloon naming the range stays.
void ShowKeptPortIfInvalid(QLineEdit* edit, int lo, int hi, int kept) {
    if (!edit || ParseRangedNumber(edit->text(), lo, hi)) return;
    // Without the blocker, setText would emit textChanged, the handler would commit the now valid
    // port, and that commit would hide the balloon.
    const QSignalBlocker block(edit);
    edit->setText(QString::number(kept));
}

// Serves the direct page and both web pages, which use the same ids for host, port, user and
// password. ProxyFieldsEnabled decides per mode, and a field the page has not bound is skipped.
void EnableProxyFields(COptPageBase* page, int mode) {
    const S_PROXY_ENABLE e = ProxyFieldsEnabled(mode);
    if (auto* w = page->Control(3029)) w->setEnabled(e.Host);
    if (auto* w = page->Control(3030)) w->setEnabled(e.Port);
    if (auto* w = page->Control(3017)) w->setEnabled(e.User);
    if (auto* w = page->Control(3018)) w->setEnabled(e.Password);
}
}  // namespace

// --- by default -------------------------------------------------------------

void COptPageDefault::Init() {
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QString::fromLatin1(TrnTexts::ByDefaultNotice), this);
    label->setWordWrap(true);
    layout->addWidget(label);
    layout->addStretch();
    m_bInit = false;
}

// --- folders ----------------------------------------------------------------

std::function<QString(QWidget*, const QString&)> COptPageFile::BrowseForFolder = [](QWidget* parent,
                                                                                    const QString& start) {
    return QFileDialog::getExistingDirectory(parent, QString(), start, QFileDialog::ShowDirsOnly);
};

void COptPageFile::Init() {
    // The core works on the selected record, so m_rec must already point to one here.
    m_core = std::make_unique<CFolderPageCore>(*m_rec);
    auto* form = new QFormLayout(this);
    const auto row = [&](int editId, int buttonId, const QString& label, const QString& value) {
        auto* edit = NewEdit(this, value);
        auto* button = new QPushButton(QStringLiteral("..."), this);
        button->setFixedWidth(28);
        Bind(editId, edit);
        Bind(buttonId, button);
        auto* h = new QHBoxLayout;
        h->addWidget(edit);
        h->addWidget(button);
        form->addRow(label, h);
        connect(edit, &QLineEdit::editingFinished, this, [this, editId] {
            // A line edit also emits editingFinished when it loses focus, which happens when the
            // page is hidden. Input is not committed then, so its failure cannot raise a balloon
            // or pull focus on a page out of sight. Output has no such exception.
            if (editId == CFolderPageCore::Input && !isVisible()) return;
            CommitControl(editId);
        });
        connect(button, &QPushButton::clicked, this, [this, editId] { Browse(editId); });
    };
    row(CFolderPageCore::Input, 3008, QStringLiteral("Input directory:"), m_rec->Input);
    auto* tracking = new QCheckBox(QStringLiteral("Tracking changes"), this);
    tracking->setChecked(m_rec->Tracking != 0);
    Bind(CFolderPageCore::Tracking, tracking);
    form->addRow(QString(), tracking);
    // clicked is emitted for user action but not for setChecked, so setting the box from code does
    // not start a commit.
    connect(tracking, &QCheckBox::clicked, this, [this] { CommitControl(CFolderPageCore::Tracking); });
    row(CFolderPageCore::Output, 3009, QStringLiteral("Output directory:"), m_rec->Output);
    m_bInit = false;
}

// Hands the core the state of the whole page together with the id of the control being left. On a
// failure the focus returns to the control named in the failure, and the method ends without
// Notify.
void COptPageFile::CommitControl(int id) {
    bool modified = false;
    const auto failure = m_core->Commit(
        Edit(CFolderPageCore::Input)->text(), Edit(CFolderPageCore::Output)->text(),
        qobject_cast<QCheckBox*>(Control(CFolderPageCore::Tracking))->isChecked() ? 1 : 0, id, &modified);
    if (failure) {
        ShowFailure(*failure, true);
        return;
    }
    CancelTrnBalloons();
    if (modified) Notify();
}

void COptPageFile::Browse(int id) {
    QLineEdit* edit = Edit(id);
    // An unset BrowseForFolder behaves like a cancelled dialog: the record and the edit stay as
    // they are.
    const QString chosen = BrowseForFolder ? BrowseForFolder(this, edit->text()) : QString();
    if (!chosen.isEmpty()) {
        // A chosen folder is taken as it is; the checks run when the edit is left.
        (id == CFolderPageCore::Input ? m_rec->Input : m_rec->Output) = chosen;
        // setText does not emit editingFinished, so nothing is checked at this point and the
        // record has to be written directly beforehand.
        edit->setText(chosen);
        Notify();
    }
    // Focus goes to the edit even after a cancel. Leaving the edit later emits editingFinished,
    // and that is what runs the checks on a chosen folder.
    edit->setFocus();
}

// --- direct -----------------------------------------------------------------

void COptPageDirect::Init() {
    m_core = std::make_unique<CDirectPageCore>(*m_rec);
    const S_DIRECT_FORM f = m_core->Form();
    auto* top = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    top->addLayout(form);
    const auto edit = [&](int id, const QString& label, const QString& value, QFormLayout* into,
                          bool password = false) {
        auto* e = NewEdit(this, value, password);
        Bind(id, e);
        into->addRow(label, e);
        return e;
    };
    using C = CDirectPageCore;
    auto* server = edit(C::Server, QStringLiteral("Server:"), f.Server, form);
    auto* port = edit(C::Port, QStringLiteral("Port:"), f.Port, form);
    auto* timeout = edit(C::Timeout, QStringLiteral("Timeout:"), f.Timeout, form);
    auto* radios = new QVBoxLayout;
    top->addLayout(radios);
    m_proxy = NewProxyRadios(this, radios,
                             {QStringLiteral("Do not use socks proxy"), QStringLiteral("Use socks5"),
                              QStringLiteral("Use socks5 with authorization")},
                             f.ProxyMode, true);
    auto* box = new QGroupBox(QStringLiteral("Proxy server"), this);
    auto* proxyForm = new QFormLayout(box);
    top->addWidget(box);
    auto* host = edit(C::ProxyServer, QStringLiteral("Host:"), f.ProxyServer, proxyForm);
    auto* pport = edit(C::ProxyPort, QStringLiteral("Port:"), f.ProxyPort, proxyForm);
    auto* user = edit(C::ProxyUser, QStringLiteral("User:"), f.ProxyUser, proxyForm);
    auto* pass = edit(C::ProxyPassword, QStringLiteral("Password:"), f.ProxyPassword, proxyForm, true);
    top->addStretch();

    // Makes a handler for textChanged that commits on every keystroke but stays quiet while the
    // page is still being built. The id is captured by value because the handler outlives Init.
    const auto guarded = [this](int id) {
        return [this, id] {
            if (!m_bInit) CommitControl(id, true);
        };
    };
    connect(server, &QLineEdit::editingFinished, this, [this] { CommitControl(C::Server, true); });
    connect(port, &QLineEdit::textChanged, this, guarded(C::Port));
    connect(port, &QLineEdit::editingFinished, this, [this] {
        if (m_bInit) return;
        CommitControl(C::Port, true);
        // Runs after the commit, so the balloon for a bad port is already up when the text goes
        // back to m_rec->Port. Reversed, the commit would see the restored valid port and report
        // nothing.
        ShowKeptPortIfInvalid(Edit(C::Port), kServerPortMin, kPortMax, m_rec->Port);
    });
    connect(timeout, &QLineEdit::textChanged, this, guarded(C::Timeout));
    connect(host, &QLineEdit::editingFinished, this, [this] { CommitControl(C::ProxyServer, true); });
    connect(pport, &QLineEdit::textChanged, this, guarded(C::ProxyPort));
    connect(pport, &QLineEdit::editingFinished, this, [this] {
        if (m_bInit) return;
        CommitControl(C::ProxyPort, true);
        ShowKeptPortIfInvalid(Edit(C::ProxyPort), kServerPortMin, kPortMax, m_rec->ProxyPort);
    });
    // User and password are committed without cancelling balloons, so a message about another
    // field stays visible while these are typed.
    connect(user, &QLineEdit::textChanged, this, [this] { CommitControl(C::ProxyUser, false); });
    connect(pass, &QLineEdit::textChanged, this, [this] { CommitControl(C::ProxyPassword, false); });
    connect(m_proxy, &QButtonGroup::idClicked, this, [this](int mode) { ApplyProxyMode(mode); });
    // From here on the guarded handlers commit. The controls were filled before they were
    // connected, so filling them caused no commits.
    m_bInit = false;
    EnableProxyFields(this, f.ProxyMode);
}

// Collects the raw texts without parsing; checking them is left to the core's Commit.
S_DIRECT_FORM COptPageDirect::ReadBack() const {
    using C = CDirectPageCore;
    S_DIRECT_FORM f;
    f.Server = Edit(C::Server)->text();
    f.Port = Edit(C::Port)->text();
    f.Timeout = Edit(C::Timeout)->text();
    f.ProxyServer = Edit(C::ProxyServer)->text();
    f.ProxyPort = Edit(C::ProxyPort)->text();
    f.ProxyUser = Edit(C::ProxyUser)->text();
    f.ProxyPassword = Edit(C::ProxyPassword)->text();
    // checkedId() is -1 when no radio is checked, and max(0, -1) turns that into mode 0.
    f.ProxyMode = std::max(0, m_proxy->checkedId());
    return f;
}

// Every commit passes the whole form plus the id of the edited control. A failure shows its
// balloon, moves the focus and skips Notify; a success notifies only when the core reports a
// change, so leaving an untouched field is silent.
void COptPageDirect::CommitControl(int id, bool cancelBalloon) {
    bool modified = false;
    if (const auto failure = m_core->Commit(ReadBack(), id, &modified)) {
        ShowFailure(*failure, true);
        return;
    }
    if (cancelBalloon) CancelTrnBalloons();
    if (modified) Notify();
}

void COptPageDirect::ApplyProxyMode(int mode) {
    // Notify depends on the core reporting a change, but the fields are enabled again on every
    // click, so they match the checked radio either way.
    if (m_core->SetProxyMode(mode)) Notify();
    EnableProxyFields(this, mode);
}

// --- mail -------------------------------------------------------------------

void COptPageSMTPPOP3::Init() {
    m_core = std::make_unique<CMailPageCore>(*m_rec);
    const S_MAIL_FORM f = m_core->Form();
    using C = CMailPageCore;
    // SMTP and POP3 side by side: one column each would not fit the page.
    auto* top = new QHBoxLayout(this);
    auto* smtp = new QGroupBox(QStringLiteral("SMTP"), this);
    auto* pop3 = new QGroupBox(QStringLiteral("POP3"), this);
    auto* smtpForm = new QFormLayout(smtp);
    auto* pop3Form = new QFormLayout(pop3);
    top->addWidget(smtp, 1, Qt::AlignTop);
    top->addWidget(pop3, 1, Qt::AlignTop);
    const auto edit = [&](int id, const QString& label, const QString& value, QFormLayout* into,
                          bool password = false) {
        auto* e = NewEdit(this, value, password);
        Bind(id, e);
        into->addRow(label, e);
        return e;
    };
    edit(C::SMTPServer, QStringLiteral("Server:"), f.SMTPServer, smtpForm);
    edit(C::SMTPPort, QStringLiteral("Port:"), f.SMTPPort, smtpForm);
    edit(C::From, QStringLiteral("From:"), f.From, smtpForm);
    edit(C::To, QStringLiteral("To:"), f.To, smtpForm);
    edit(C::Subject, QStringLiteral("Subject:"), f.Subject, smtpForm);
    auto* codePage = new QComboBox(this);
    codePage->addItems(CMailPageCore::CodePageItems());
    Bind(C::CodePage, codePage);
    smtpForm->addRow(QStringLiteral("Code page:"), codePage);
    auto* auth = new QCheckBox(QStringLiteral("use authentication"), this);
    auth->setChecked(f.SMTPAuth != 0);
    Bind(C::SMTPAuth, auth);
    smtpForm->addRow(QString(), auth);
    edit(C::SMTPUser, QStringLiteral("User:"), f.SMTPUser, smtpForm);
    edit(C::SMTPPassword, QStringLiteral("Password:"), f.SMTPPassword, smtpForm, true);
    edit(C::POP3Server, QStringLiteral("Server:"), f.POP3Server, pop3Form);
    edit(C::POP3Port, QStringLiteral("Port:"), f.POP3Port, pop3Form);
    edit(C::User, QStringLiteral("User:"), f.User, pop3Form);
    edit(C::Password, QStringLiteral("Password:"), f.Password, pop3Form, true);
    auto* del = new QCheckBox(QStringLiteral("Delete messages from server"), this);
    del->setChecked(f.DeleteMessages != 0);
    Bind(C::DeleteMessages, del);
    pop3Form->addRow(del);
    // m_timeout may be null, in which case the field shows 3. The value lies outside the mail
    // form, which is why it has its own commit method rather than going through the core.
    auto* every = NewEdit(this, QString::number(m_timeout ? *m_timeout : 3));
    Bind(CheckEvery, every);
    every->setToolTip(QStringLiteral("Minutes between two looks for new mail while the connection type is Permanent."));
    pop3Form->addRow(QStringLiteral("Check every (minutes):"), every);
    connect(every, &QLineEdit::textChanged, this, [this] {
        if (!m_bInit) CommitCheckEvery();
    });

    // These edits commit while being typed in. The code page and the two check boxes are missing
    // from the list because they are not line edits and have their own connections.
    for (int id : {C::SMTPServer, C::SMTPPort, C::From, C::To, C::Subject, C::SMTPUser, C::SMTPPassword, C::POP3Server,
                   C::POP3Port, C::User, C::Password})
        connect(Edit(id), &QLineEdit::textChanged, this, [this, id] {
            if (!m_bInit) CommitControl(id);
        });
    // Nothing is committed here, because textChanged has already done so for each keystroke.
    // Leaving the field only puts the kept port back over an invalid text.
    connect(Edit(C::SMTPPort), &QLineEdit::editingFinished, this,
            [this] { ShowKeptPortIfInvalid(Edit(CMailPageCore::SMTPPort), kMailPortMin, kPortMax, m_rec->SMTPPort); });
    connect(Edit(C::POP3Port), &QLineEdit::editingFinished, this,
            [this] { ShowKeptPortIfInvalid(Edit(CMailPageCore::POP3Port), kMailPortMin, kPortMax, m_rec->POP3Port); });
    connect(auth, &QCheckBox::clicked, this, [this] { CommitControl(CMailPageCore::SMTPAuth); });
    connect(del, &QCheckBox::clicked, this, [this] { CommitControl(CMailPageCore::DeleteMessages); });
    m_bInit = false;

    bool modified = false;
    // The index is set before the signal is connected, so showing the initial item does not count
    // as a user's choice. If finding that item changed the record, modified is set and a single
    // Notify follows below.
    codePage->setCurrentIndex(m_core->InitialCodePageItem(&modified));
    connect(codePage, &QComboBox::currentIndexChanged, this, [this](int item) {
        m_core->SelectCodePageItem(item);
        Notify();
    });
    if (modified) Notify();
    Control(C::SMTPUser)->setEnabled(f.SMTPAuth != 0);
    Control(C::SMTPPassword)->setEnabled(f.SMTPAuth != 0);
}

void COptPageSMTPPOP3::CommitCheckEvery() {
    int minutes = 0;
    // Minutes are taken from 1 to 30. With 3 stored, typing 45 shows the balloon and 3 stays
    // stored; typing 3 again hides the balloon and returns without Notify, as nothing differs.
    if (!m_timeout || !ParseRangedNumber(Edit(CheckEvery)->text(), 1, 30, &minutes)) {
        ShowFailure(
            {CheckEvery, QString::fromLatin1(TrnTexts::MailTitle), QString::fromLatin1(TrnTexts::DirectTimeout)},
            false);
        return;
    }
    CancelTrnBalloons();
    if (*m_timeout == minutes) return;
    *m_timeout = minutes;
    Notify();
}

// Leaves out the code page and the check interval: the first reaches the core through
// SelectCodePageItem, the second is stored by CommitCheckEvery.
S_MAIL_FORM COptPageSMTPPOP3::ReadBack() const {
    using C = CMailPageCore;
    S_MAIL_FORM f;
    f.SMTPServer = Edit(C::SMTPServer)->text();
    f.SMTPPort = Edit(C::SMTPPort)->text();
    f.From = Edit(C::From)->text();
    f.To = Edit(C::To)->text();
    f.Subject = Edit(C::Subject)->text();
    f.SMTPUser = Edit(C::SMTPUser)->text();
    f.SMTPPassword = Edit(C::SMTPPassword)->text();
    f.POP3Server = Edit(C::POP3Server)->text();
    f.POP3Port = Edit(C::POP3Port)->text();
    f.User = Edit(C::User)->text();
    f.Password = Edit(C::Password)->text();
    f.SMTPAuth = qobject_cast<QCheckBox*>(Control(C::SMTPAuth))->isChecked() ? 1 : 0;
    f.DeleteMessages = qobject_cast<QCheckBox*>(Control(C::DeleteMessages))->isChecked() ? 1 : 0;
    return f;
}

// Unlike the commit methods of the folder and direct pages, this one does not return on a failure:
// the enabling of the login fields and Notify still follow, the latter if the core reports a
// change.
void COptPageSMTPPOP3::CommitControl(int id) {
    using C = CMailPageCore;
    bool modified = false;
    const auto failure = m_core->Commit(ReadBack(), id, &modified);
    // Only the servers and ports hide a balloon when they commit well. Typing a subject or a user
    // name leaves a message about a bad port on screen.
    const bool validated = id == C::SMTPServer || id == C::SMTPPort || id == C::POP3Server || id == C::POP3Port;
    if (failure)
        ShowFailure(*failure, id == C::SMTPPort || id == C::POP3Port);
    else if (validated)
        CancelTrnBalloons();
    if (id == C::SMTPAuth) {
        // Read from the record after the commit, so the two login fields follow the stored state
        // rather than the one from before the click.
        Control(C::SMTPUser)->setEnabled(m_rec->SMTPAuth != 0);
        Control(C::SMTPPassword)->setEnabled(m_rec->SMTPAuth != 0);
    }
    if (modified) Notify();
}

// --- MAPI -------------------------------------------------------------------

void COptPageMAPI::Init() {
    auto* top = new QVBoxLayout(this);
    auto* box = new QGroupBox(QStringLiteral("Profiles"), this);
    auto* profileForm = new QFormLayout(box);
    auto* form = new QFormLayout;
    top->addWidget(box);
    top->addLayout(form);
    top->addStretch();
    auto* use = new QCheckBox(QStringLiteral("Use profile"), this);
    use->setChecked(m_rec->UseProfile != 0);
    Bind(3031, use);
    profileForm->addRow(QString(), use);
    // Ties an edit directly to a string in the record. The handler keeps the pointer to that
    // string, so the record must outlive the page's controls, and selecting another record after
    // Init would not redirect them. The text is set before the connection, so filling the field
    // does not notify.
    const auto edit = [&](int id, const QString& label, QString* field, QFormLayout* into, bool password = false) {
        auto* e = NewEdit(this, *field, password);
        Bind(id, e);
        into->addRow(label, e);
        connect(e, &QLineEdit::textChanged, this, [this, field](const QString& text) {
            *field = text;
            Notify();
        });
    };
    edit(3032, QStringLiteral("Name:"), &m_rec->User, profileForm);
    edit(3018, QStringLiteral("Password:"), &m_rec->Password, profileForm, true);
    edit(3011, QStringLiteral("Server:"), &m_rec->Server, form);
    edit(3022, QStringLiteral("Subject:"), &m_rec->Subject, form);
    // Name and password are usable only while the profile is in use. The same step runs after each
    // click and once at the end of Init, to match the loaded record.
    const auto enable = [this] {
        Control(3032)->setEnabled(m_rec->UseProfile != 0);
        Control(3018)->setEnabled(m_rec->UseProfile != 0);
    };
    connect(use, &QCheckBox::clicked, this, [this, enable](bool on) {
        m_rec->UseProfile = on ? 1 : 0;
        enable();
        Notify();
    });
    enable();
    m_bInit = false;
}

// --- the web proxy block, shared by both web pages ---------------------------

namespace {
// Builds the radios and the "Proxy server" group over the web settings and
// wires every control to store at once. lock guards the web settings
// (the access-point page shares them with its worker).
QButtonGroup* BuildWebProxy(COptPageBase* page, QBoxLayout* top, S_TRANSPORT_WEB* rec,
                            const std::function<void(const std::function<void()>&)>& locked,
                            const std::function<void()>& notify, const std::function<void()>& changed,
                            const bool* initialising, const std::function<void(int, QWidget*)>& bind) {
    auto* radios = new QVBoxLayout;
    top->addLayout(radios);
    // The third radio is disabled here, so a user cannot pick mode 2, yet a record that already
    // holds mode 2 still shows it checked.
    QButtonGroup* group = NewProxyRadios(page, radios,
                                         {QStringLiteral("Do not use proxy server"), QStringLiteral("Use proxy server"),
                                          QStringLiteral("Use proxy with authorization")},
                                         rec->ProxyMode, false);
    auto* box = new QGroupBox(QStringLiteral("Proxy server"), page);
    auto* form = new QFormLayout(box);
    top->addWidget(box);
    const auto edit = [&](int id, const QString& label, const QString& value, bool password = false) {
        auto* e = NewEdit(page, value, password);
        bind(id, e);
        form->addRow(label, e);
        return e;
    };
    auto* host = edit(3029, QStringLiteral("Host:"), rec->ProxyServer);
    auto* port = edit(3030, QStringLiteral("Port:"), QString::number(rec->ProxyPort));
    auto* user = edit(3017, QStringLiteral("User:"), rec->ProxyUser);
    auto* pass = edit(3018, QStringLiteral("Password:"), rec->ProxyPassword, true);
    // Builds a handler for one text field, chosen by a pointer to member. Everything is captured
    // by value because the handlers run long after this function has returned; rec and
    // initialising are copied as pointers, so their targets must live as long as the page.
    const auto store = [=](QString S_PROXY_SETTINGS::*field) {
        return [=](const QString& text) {
            locked([&] { rec->*field = text; });
            // Called after the locked part has ended, so neither callback runs with the settings
            // still locked.
            notify();
            changed();
        };
    };
    QObject::connect(host, &QLineEdit::textChanged, page, store(&S_PROXY_SETTINGS::ProxyServer));
    QObject::connect(user, &QLineEdit::textChanged, page, store(&S_PROXY_SETTINGS::ProxyUser));
    QObject::connect(pass, &QLineEdit::textChanged, page, store(&S_PROXY_SETTINGS::ProxyPassword));
    QObject::connect(port, &QLineEdit::textChanged, page, [=](const QString& text) {
        // Read through the pointer when the signal arrives, so the handler sees the page's current
        // state and not the one at build time.
        if (*initialising) return;
        // No rule here: a text that is not a port keeps the last one.
        int value = 0;
        locked([&] {
            if (ParseRangedNumber(text, kMailPortMin, kPortMax, &value)) rec->ProxyPort = value;
        });
        notify();
        changed();
    });
    QObject::connect(group, &QButtonGroup::idClicked, page, [=](int mode) {
        bool differs = false;
        locked([&] {
            // The old mode must be compared before it is overwritten. Clicking the radio already
            // chosen therefore sends no notification, but still calls changed(), which on the
            // access-point page starts another probe.
            differs = rec->ProxyMode != mode;
            rec->ProxyMode = mode;
        });
        if (differs) notify();
        EnableProxyFields(page, mode);
        changed();
    });
    EnableProxyFields(page, rec->ProxyMode);
    return group;
}
}  // namespace

void COptPageWEBLocal::Init() {
    auto* top = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    top->addLayout(form);
    auto* point = NewEdit(this, m_rec->Server);
    Bind(3035, point);
    form->addRow(QStringLiteral("Connection point:"), point);
    connect(point, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_rec->Server = text;
        Notify();
    });
    m_proxy = BuildWebProxy(
        this, top, m_rec, [](const std::function<void()>& f) { f(); }, [this] { Notify(); }, [] {}, &m_bInit,
        [this](int id, QWidget* w) { Bind(id, w); });
    top->addStretch();
    m_bInit = false;
}

// --- access points ----------------------------------------------------------

class COptPageWEB::CProber : public CThreadWrapper {
public:
    explicit CProber(COptPageWEB* page) : m_page(page) {}
    // Stops the thread before this class is torn down, since the thread calls its OnTrigger.
    ~CProber() override { Stop(); }
    void OnTimer() override {}
    void OnTrigger() override {
        AccessPoints snapshot;
        S_PROXY_SETTINGS proxy;
        {
            std::lock_guard lock(m_page->m_lock);
            if (!m_page->m_rec) return;
            snapshot = m_page->m_rec->Points;
            // Copies just the proxy part of the web settings, so the fetcher does not depend on
            // the live record while it runs.
            proxy = *m_page->m_rec;
        }
        const VersionFetcher fetch = Fetcher ? Fetcher : MakeFetcher(proxy);
        const AccessPoints probed = ProbeAccessPoints(
            snapshot, fetch, [](const QString& line) { CTransport::SendTransportNotifyMessage(line); });
        {
            std::lock_guard lock(m_page->m_lock);
            // The results are merged into the current points instead of replacing them, because
            // the user may have added, renamed or removed entries while the probe ran without the
            // lock.
            ApplyProbeResults(m_page->m_rec->Points, probed);
        }
        // Widgets may be touched only from the GUI thread, so the refresh is queued there. The
        // QPointer turns null if the page is destroyed before the call is delivered.
        QMetaObject::invokeMethod(
            m_page,
            [page = QPointer<COptPageWEB>(m_page)] {
                if (page) page->OnProbed();
            },
            Qt::QueuedConnection);
    }
    // One function shared by all pages. While it is empty, MakeFetcher builds one over the web
    // form.
    static inline VersionFetcher Fetcher;

private:
    COptPageWEB* m_page;
};

COptPageWEB::COptPageWEB(QWidget* parent) : COptPageBase(parent) {}

COptPageWEB::~COptPageWEB() {
    // The worker finishes its current request before the page goes.
    if (m_prober) m_prober->Stop(UINT32_MAX);
}

// Keeps a pointer into mode, so mode must outlive the page's use of it. The lock is needed because
// the worker reads m_rec from its own thread.
void COptPageWEB::SelectConfig(S_TRANSPORT_CONNECTION_MODE* mode) {
    std::lock_guard lock(m_lock);
    m_rec = &mode->WEB;
}

void COptPageWEB::SetFetcher(VersionFetcher fetch) { CProber::Fetcher = std::move(fetch); }

// A fetcher set through SetFetcher wins. Otherwise the result captures the proxy settings by
// value, as it is called later on the worker thread, and throws a CWebException naming the address
// when the form is not valid.
VersionFetcher COptPageWEB::MakeFetcher(const S_PROXY_SETTINGS& proxy) {
    if (CProber::Fetcher) return CProber::Fetcher;
    return [proxy](const QString& url) {
        AUTO::CWebPostForm form(proxy, url);
        if (!form.IsValid()) throw AUTO::CWebException(("invalid access point " + url).toStdString());
        return form.Get();
    };
}

namespace {
// The state icons: blank, blue arrow up, red no-entry sign, black question mark.
QIcon StateIcon(int state) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (state) {
        case 1: {
            p.setBrush(QColor(30, 80, 220));
            p.setPen(Qt::NoPen);
            // In a 16 by 16 box the tip is at (8, 1), the head spans x 1 to 15 at y 8, and the
            // shaft runs from x 5 to 11 down to y 15.
            const QPointF arrow[] = {{8, 1}, {15, 8}, {11, 8}, {11, 15}, {5, 15}, {5, 8}, {1, 8}};
            p.drawPolygon(arrow, 7);
            break;
        }
        case 2:
            p.setBrush(QColor(210, 20, 20));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QRectF(1, 1, 14, 14));
            p.setBrush(Qt::white);
            // The bar is 9 by 3 from (3.5, 6.5), so its centre is (8, 8), the same as the
            // circle's.
            p.drawRect(QRectF(3.5, 6.5, 9, 3));
            break;
        case 3: {
            QFont f = p.font();
            f.setBold(true);
            // Sized in pixels rather than points, so the glyph fits the 16-pixel icon whatever the
            // screen's resolution.
            f.setPixelSize(14);
            p.setFont(f);
            p.setPen(Qt::black);
            p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
            break;
        }
        default:
            break;
    }
    return QIcon(pm);
}
}  // namespace

void COptPageWEB::Init() {
    auto* top = new QVBoxLayout(this);
    m_list = new QTableWidget(0, 3, this);
    Bind(3036, m_list);
    m_list->setHorizontalHeaderLabels(
        {QStringLiteral("Server"), QStringLiteral("Access point"), QStringLiteral("Ver")});
    m_list->horizontalHeaderItem(2)->setTextAlignment(Qt::AlignCenter);
    m_list->horizontalHeader()->setSectionsClickable(false);
    m_list->verticalHeader()->hide();
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    top->addWidget(m_list, 1);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { ContextMenu(at); });
    connect(m_list, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // Filling the table emits itemChanged as well. Without this check EditCell would run for
        // each cell that FillRows sets, while FillRows still holds m_lock.
        if (m_filling) return;
        EditCell(item->row(), item->column(), item->text());
    });
    m_proxy = BuildWebProxy(
        this, top, m_rec,
        [this](const std::function<void()>& f) {
            std::lock_guard lock(m_lock);
            f();
        },
        [this] { Notify(); }, [this] { TriggerProbe(); }, &m_bInit, [this](int id, QWidget* w) { Bind(id, w); });
    FillRows();
    // Column widths live in the hosting program's profile; a third of the
    // list each by default.
    const QString section = QStringLiteral("Dialog\\%1").arg(static_cast<uint32_t>(PageWEB));
    static const char* const keys[] = {"Name", "Point", "Version"};
    // With a viewport 616 wide this gives (616 - 16) / 3 - 1 = 199 per column; at 316 the result
    // of 99 is raised to 100.
    const int fallback = std::max(100, (m_list->viewport()->width() - 16) / 3 - 1);
    for (int c = 0; c < 3; ++c) {
        const CProfile* profile = CProfile::App();
        m_list->setColumnWidth(c,
                               profile ? profile->GetInt(section, QString::fromLatin1(keys[c]), fallback) : fallback);
    }
    // Connected after the widths are restored, so restoring them does not write them back.
    // Resizing one column stores all three widths.
    connect(m_list->horizontalHeader(), &QHeaderView::sectionResized, this, [this, section] {
        if (m_filling) return;
        if (CProfile* profile = CProfile::App())
            for (int c = 0; c < 3; ++c)
                profile->WriteInt(section, QString::fromLatin1(keys[c]), m_list->columnWidth(c));
    });
    m_bInit = false;
    // Created last, when the list and record are ready. Until then m_prober is null and
    // TriggerProbe does nothing. The thread is started before the first trigger.
    m_prober = std::make_unique<CProber>(this);
    m_prober->Start();
    TriggerProbe();
}

void COptPageWEB::TriggerProbe() {
    if (m_prober) m_prober->Trigger();
}

// Rebuilds the whole table from the record and takes m_lock itself, which is why the editing
// methods close their locked block before calling it. The selection does not survive, as all rows
// are removed first.
void COptPageWEB::FillRows() {
    std::lock_guard lock(m_lock);
    m_filling = true;
    m_list->setRowCount(0);
    for (const auto& [name, point] : m_rec->Points) {
        const int row = m_list->rowCount();
        m_list->insertRow(row);
        auto* nameItem = new QTableWidgetItem(StateIcon(point.State), name);
        nameItem->setData(Qt::UserRole, point.State);
        m_list->setItem(row, 0, nameItem);
        m_list->setItem(row, 1, new QTableWidgetItem(point.Server));
        auto* version = new QTableWidgetItem(point.VersionText());
        // The version comes from the entry and cannot be edited, so cell edits by the user arrive
        // for columns 0 and 1 only.
        version->setFlags(version->flags() & ~Qt::ItemIsEditable);
        version->setTextAlignment(Qt::AlignCenter);
        m_list->setItem(row, 2, version);
    }
    m_filling = false;
}

// Takes no lock itself; callers hold m_lock while they turn rows into names. A row outside the
// list gives an empty name.
QString COptPageWEB::NameOfRow(int row) const {
    // Rows mirror the entries in name order.
    if (row < 0 || row >= static_cast<int>(m_rec->Points.size())) return {};
    return std::next(m_rec->Points.begin(), row)->first;
}

void COptPageWEB::NewServer() {
    {
        std::lock_guard lock(m_lock);
        AccessPointEdit::AddNewServer(m_rec->Points);
    }
    FillRows();
    TriggerProbe();
    Notify();
}

namespace {
// Turns row numbers into names before the points are changed, because row numbers shift once an
// entry is added or removed while names do not. Rows are taken from the bottom up: 0, 2, 1 gives
// the names of rows 2, 1, 0.
QStringList NamesOf(const QList<int>& rows, const std::function<QString(int)>& nameOf) {
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end(), std::greater<int>());
    QStringList names;
    for (int r : sorted) names << nameOf(r);
    return names;
}
}  // namespace

void COptPageWEB::CloneRows(const QList<int>& rows) {
    {
        std::lock_guard lock(m_lock);
        AccessPointEdit::Clone(m_rec->Points, NamesOf(rows, [this](int r) { return NameOfRow(r); }));
    }
    FillRows();
    TriggerProbe();
    Notify();
}

// Removing entries brings in no new address, so no probe is triggered, unlike after adding or
// cloning.
void COptPageWEB::RemoveRows(const QList<int>& rows) {
    {
        std::lock_guard lock(m_lock);
        AccessPointEdit::Remove(m_rec->Points, NamesOf(rows, [this](int r) { return NameOfRow(r); }));
    }
    FillRows();
    Notify();
}

void COptPageWEB::RemoveAll() {
    {
        std::lock_guard lock(m_lock);
        m_rec->Points.clear();
    }
    FillRows();
    Notify();
}

void COptPageWEB::SetDefaultRow(int row) {
    {
        std::lock_guard lock(m_lock);
        AccessPointEdit::SetDefault(m_rec->Points, NameOfRow(row));
    }
    FillRows();
    TriggerProbe();
    Notify();
}

bool COptPageWEB::EditCell(int row, int column, const QString& text) {
    // The row still shows the entry's name until the list is filled again.
    bool done = false;
    {
        std::lock_guard lock(m_lock);
        auto it = m_rec->Points.begin();
        // Caps the step at the number of entries so the iterator cannot run past the end. With 3
        // entries, row 5 becomes 3, which is end(), and the edit is refused; a negative row turns
        // into a huge unsigned number and ends the same way.
        std::advance(it, std::min<size_t>(row, m_rec->Points.size()));
        if (it == m_rec->Points.end()) return false;
        // Copied, not referenced, because a rename replaces the entry that holds this key.
        const QString name = it->first;
        if (column == 0) {
            done = AccessPointEdit::Rename(m_rec->Points, name, text);
        } else if (column == 1) {
            AccessPointEdit::SetUrl(m_rec->Points, name, text);
            done = true;
        }
    }
    if (column == 0 && !done) QApplication::beep();
    // Queued because this can run inside itemChanged, and refilling at once would delete the item
    // whose signal is still being handled. The refill also puts the old name back after a refused
    // rename and moves a renamed row to its place in name order.
    QMetaObject::invokeMethod(
        this, [this] { FillRows(); }, Qt::QueuedConnection);
    if (done) {
        // A new address needs a new probe; a rename leaves the address as it was.
        if (column == 1) TriggerProbe();
        Notify();
    }
    return done;
}

void COptPageWEB::OnProbed() { FillRows(); }

void COptPageWEB::ContextMenu(const QPoint& at) {
    QMenu menu(this);
    QList<int> rows;
    for (const QModelIndex& i : m_list->selectionModel()->selectedRows()) rows << i.row();
    QAction* add = menu.addAction(QStringLiteral("New server"));
    QAction* def = menu.addAction(QStringLiteral("Set as default"));
    QAction* clone = menu.addAction(QStringLiteral("Clone item(s)"));
    QAction* remove = menu.addAction(QStringLiteral("Remove item(s)"));
    menu.addSeparator();
    QAction* all = menu.addAction(QStringLiteral("Remove all"));
    // The default can be set for exactly one row, which also guarantees that rows.first() exists
    // below.
    def->setEnabled(rows.size() == 1);
    clone->setEnabled(!rows.isEmpty());
    remove->setEnabled(!rows.isEmpty());
    all->setEnabled(m_list->rowCount() > 0);
    // The position arrives in viewport coordinates. A dismissed menu returns null, which matches
    // none of the actions, so nothing happens.
    QAction* chosen = menu.exec(m_list->viewport()->mapToGlobal(at));
    if (chosen == add)
        NewServer();
    else if (chosen == def)
        SetDefaultRow(rows.first());
    else if (chosen == clone)
        CloneRows(rows);
    else if (chosen == remove)
        RemoveRows(rows);
    else if (chosen == all)
        RemoveAll();
}
