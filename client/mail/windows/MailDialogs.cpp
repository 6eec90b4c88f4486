/*
 * Builds two dialogs in code and moves data between their controls and the caller. In the
 * recipient dialog, Prepare copies the public members and the profile settings into the controls,
 * Problem judges what the controls hold, and accept copies them back, so a caller fills the
 * members first and reads them after OK. The rule editor works on its own copy of the rule
 * instead: signals write a change into that copy as soon as it is made, and UpdateEnabled then
 * follows the chosen action and condition. Input controls carry their numeric id as object name,
 * so they can be found by number.
 */
#include "client/mail/windows/MailDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "client/mail/MailSendCore.h"
#include "platform/Profile.h"

namespace {

// One profile section per dialog: id 271 gives "Dialog\271".
QString Section(int dialogId) { return QStringLiteral("Dialog\\%1").arg(dialogId); }
const QString kRip = QStringLiteral("_RIP");

// Cuts the suffix for display: "Ants_RIP" becomes "Ants", and a name without it comes back
// unchanged. The match is case-sensitive.
QString Shown(const QString& race) { return race.endsWith(kRip) ? race.left(race.size() - kRip.size()) : race; }

}  // namespace

// ---- recipient ---------------------------------------------------------------------------------------------

CSelectRecipient::CSelectRecipient(QString preset, QWidget* parent) : QDialog(parent), templateName(std::move(preset)) {
    setWindowTitle(QStringLiteral("New private message"));
    setObjectName(QStringLiteral("SelectRecipient"));
    auto* grid = new QGridLayout(this);
    m_recipient = new QComboBox(this);
    m_recipient->setObjectName(QString::number(kRecipient));
    m_recipient->setEditable(true);
    m_game = new QLineEdit(this);
    m_game->setObjectName(QString::number(kGame));
    m_anonymous = new QCheckBox(QStringLiteral("Send anonymously"), this);
    m_anonymous->setObjectName(QString::number(kAnonymously));
    m_byTemplate = new QCheckBox(QStringLiteral("Start from the template"), this);
    m_byTemplate->setObjectName(QString::number(kByTemplateBox));
    m_template = new QComboBox(this);
    m_template->setObjectName(QString::number(kTemplate));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(new QLabel(QStringLiteral("Race:"), this), 0, 0);
    grid->addWidget(m_recipient, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Game:"), this), 1, 0);
    grid->addWidget(m_game, 1, 1);
    grid->addWidget(m_anonymous, 2, 0, 1, 2);
    grid->addWidget(m_byTemplate, 3, 0, 1, 2);
    grid->addWidget(m_template, 4, 0, 1, 2);
    grid->addWidget(buttons, 5, 0, 1, 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSelectRecipient::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSelectRecipient::reject);
    // Fires only when the box changes, so Prepare also sets the enabled state itself for a box
    // that stays as it was.
    connect(m_byTemplate, &QCheckBox::toggled, m_template, &QWidget::setEnabled);
    resize(320, 200);
}

// Refills everything on each call, so a second call throws away what was typed. Without a profile
// the numeric settings take their defaults and the names stay as the caller set them.
void CSelectRecipient::Prepare() {
    m_prepared = true;
    CProfile* profile = CProfile::App();
    const QString section = Section(kDialogId);
    const auto value = [&](const char* key, int def) {
        return profile ? profile->GetInt(section, QLatin1String(key), def) : def;
    };
    m_recipient->clear();
    for (const QString& race : races) m_recipient->addItem(Shown(race));
    m_game->setText(game.isEmpty() ? ownGame : game);
    anonymously = value("Anonymously", 0) != 0;
    m_anonymous->setChecked(anonymously);
    // With byTemplatePreset the caller's own choice stands and the stored one is not read.
    if (!byTemplatePreset) byTemplate = value("ByTemplate", 0) != 0;
    if (templateFromProfile && profile) templateName = profile->GetString(section, QStringLiteral("Template"));
    // The preset recipient wins over the name stored last time. Either is cut to its plain form,
    // because the list holds plain names.
    QString wanted = recipient;
    if (wanted.isEmpty() && profile) wanted = profile->GetString(section, QStringLiteral("Name"));
    wanted = Shown(wanted);
    // Adding items to an empty combo box selects the first one. Clearing the selection here keeps
    // the first race from being taken as the recipient when nothing matches below.
    m_recipient->setCurrentIndex(-1);
    m_recipient->setEditText(QString());
    for (int i = 0; i < m_recipient->count(); ++i)
        if (m_recipient->itemText(i).compare(wanted, Qt::CaseInsensitive) == 0) {
            m_recipient->setCurrentIndex(i);
            break;
        }
    // A preset recipient that is not listed, such as a race of another game, is still shown as
    // text. A stored name that is not listed is dropped and the box stays blank.
    if (m_recipient->currentIndex() < 0 && !recipient.isEmpty()) m_recipient->setEditText(recipient);
    m_template->clear();
    // The game's templates go in before the program's. accept relies on this order to tell the two
    // apart by index.
    m_template->addItems(gameTemplates);
    m_template->addItems(programTemplates);
    m_template->setCurrentIndex(templateName.isEmpty() ? -1 : m_template->findText(templateName));
    m_byTemplate->setChecked(byTemplate);
    m_template->setEnabled(byTemplate);
}

// Skips Prepare if the caller has already run it, so changes made to the controls in between
// survive.
int CSelectRecipient::exec() {
    if (!m_prepared) Prepare();
    return QDialog::exec();
}

// Reads the controls, not the members, so it can be asked at any time after Prepare. The checks
// run in order and the first failure is the one reported.
QString CSelectRecipient::Problem() const {
    const QString race = m_recipient->currentText().trimmed();
    const QString toGame = m_game->text().trimmed();
    if (!CMailSender::IsHeaderWord(race)) return QStringLiteral("Choose the race the message is for.");
    if (!CMailSender::IsHeaderWord(toGame)) return QStringLiteral("The game's name must be one word.");
    // Only the own game has a known race list. For another game, or with an empty list, a name
    // that passes the word checks above is accepted.
    if (toGame.compare(ownGame, Qt::CaseInsensitive) == 0 && !races.isEmpty()) {
        // Entries with the suffix are skipped: with "Ants_RIP" in the list, the box offers "Ants"
        // but choosing it for the own game is refused.
        for (const QString& r : races)
            if (!r.endsWith(kRip) && r.compare(race, Qt::CaseInsensitive) == 0) return {};
        return QStringLiteral("\"%1\" is not a race in the game %2.").arg(race, toGame);
    }
    return {};
}

// The check boxes and the recipient are read from the controls, because on Cancel the members
// still hold the values from before the dialog. Without a profile nothing is stored.
void CSelectRecipient::SaveSettings() {
    CProfile* profile = CProfile::App();
    if (!profile) return;
    const QString section = Section(kDialogId);
    profile->WriteInt(section, QStringLiteral("Anonymously"), m_anonymous->isChecked() ? 1 : 0);
    profile->WriteInt(section, QStringLiteral("ByTemplate"), m_byTemplate->isChecked() ? 1 : 0);
    profile->WriteString(section, QStringLiteral("Template"),
                         m_byTemplate->isChecked() ? m_template->currentText() : templateName);
    profile->WriteString(section, QStringLiteral("Name"), m_recipient->currentText());
}

// While Problem has something to report, the dialog stays open and the members are left untouched.
void CSelectRecipient::accept() {
    const QString problem = Problem();
    if (!problem.isEmpty()) {
        QMessageBox::information(this, windowTitle(), problem);
        return;
    }
    QString race = m_recipient->currentText().trimmed();
    // The listed spelling of the race, whatever case was typed.
    for (const QString& r : races)
        if (r.compare(race, Qt::CaseInsensitive) == 0) race = r;
    recipient = race;
    game = m_game->text().trimmed();
    anonymously = m_anonymous->isChecked();
    byTemplate = m_byTemplate->isChecked();
    // Cleared first, so an unticked box or an empty selection leaves no template name behind for
    // the caller.
    templateName.clear();
    programTemplate = false;
    if (byTemplate && m_template->currentIndex() >= 0) {
        templateName = m_template->currentText();
        // With 3 game templates, indexes 0 to 2 belong to the game and index 3 is the first
        // program template.
        programTemplate = m_template->currentIndex() >= gameTemplates.size();
    }
    SaveSettings();
    QDialog::accept();
}

// Escape and closing the window come through here too, so they also store the settings.
void CSelectRecipient::reject() {
    SaveSettings();
    QDialog::reject();
}

// ---- rule editor -------------------------------------------------------------------------------------------

namespace {
// These texts are both shown in the type box and written to the rule's Type as they stand, so
// changing one changes what the rule holds.
const char* const kTypes[] = {"private",    "wall",        "hypercast", "multicast",   "gmswall",
                              "gmsprivate", "translation", "invite",    "unidentified"};

// Makes a radio button with two numbers: the control id as its object name, and its position in
// the group as its group id.
QRadioButton* Radio(const QString& text, int id, QButtonGroup* group, QLayout* layout, QWidget* parent) {
    auto* b = new QRadioButton(text, parent);
    b->setObjectName(QString::number(id));
    // The count before adding is the new id, so the first button gets 0, the next 1. These ids are
    // stored in the rule, which makes the order of the Radio calls part of the rule's meaning.
    group->addButton(b, int(group->buttons().size()));
    layout->addWidget(b);
    return b;
}

// The text may be one that is not in the names, since the box is editable. The selection is
// cleared first because addItems would pick the first name.
QComboBox* NamesBox(int id, const QStringList& names, const QString& text, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::number(id));
    box->setEditable(true);
    box->addItems(names);
    box->setCurrentIndex(-1);
    box->setEditText(text);
    return box;
}
}  // namespace

// Fills the controls from the rule before connecting the signals that write back. In the other
// order, filling could alter the rule, for example by emptying a Type that the list does not
// contain.
CMailRuleEditor::CMailRuleEditor(S_MAILRULE rule, QString rootFolder, QStringList names, QWidget* parent)
    : QDialog(parent), m_rule(std::move(rule)), m_root(std::move(rootFolder)) {
    setObjectName(QStringLiteral("MailRuleEditor"));
    setWindowTitle(m_rule.Name);
    auto* layout = new QVBoxLayout(this);

    auto* action = new QGroupBox(QStringLiteral("Action"), this);
    auto* actionLayout = new QVBoxLayout(action);
    m_mode = new QButtonGroup(this);
    Radio(QStringLiteral("Move the messages"), kModeMove, m_mode, actionLayout, action);
    auto* where = new QVBoxLayout;
    where->setContentsMargins(20, 0, 0, 0);
    m_moveType = new QButtonGroup(this);
    Radio(QStringLiteral("into the folder"), kMoveFolder, m_moveType, where, action);
    Radio(QStringLiteral("into a folder per turn"), kMoveTurn, m_moveType, where, action);
    Radio(QStringLiteral("into a folder per sending race"), kMoveSender, m_moveType, where, action);
    auto* folderRow = new QHBoxLayout;
    m_folder = new QLineEdit(m_rule.Folder, action);
    m_folder->setObjectName(QString::number(kFolder));
    m_browse = new QPushButton(QStringLiteral("..."), action);
    m_browse->setObjectName(QString::number(kBrowse));
    folderRow->addWidget(m_folder);
    folderRow->addWidget(m_browse);
    where->addLayout(folderRow);
    actionLayout->addLayout(where);
    Radio(QStringLiteral("Mark them read"), kModeRead, m_mode, actionLayout, action);
    Radio(QStringLiteral("Delete them"), kModeDelete, m_mode, actionLayout, action);
    layout->addWidget(action);

    auto* condition = new QGroupBox(QStringLiteral("Messages"), this);
    auto* grid = new QGridLayout(condition);
    m_expression = new QButtonGroup(this);
    // The position in this table is the grid row, the group id and the value of Expression all at
    // once: 0 is every message, 1 the type, up to 5 for the turn. The fields in column 1 and
    // UpdateEnabled use the same numbers.
    const struct {
        int id;
        const char* text;
    } expressions[] = {{kExprAll, "Every message"},           {kExprType, "Of the type"},
                       {kExprFrom, "From the races"},         {kExprTo, "To the races"},
                       {kExprFromTo, "From or to the races"}, {kExprTurn, "Of the turn"}};
    int row = 0;
    for (const auto& e : expressions) {
        auto* b = new QRadioButton(QString::fromLatin1(e.text), condition);
        b->setObjectName(QString::number(e.id));
        m_expression->addButton(b, row);
        grid->addWidget(b, row++, 0);
    }
    m_type = new QComboBox(condition);
    m_type->setObjectName(QString::number(kType));
    for (const char* t : kTypes) m_type->addItem(QString::fromLatin1(t));
    m_type->setCurrentIndex(m_type->findText(m_rule.Type));
    m_from = NamesBox(kFrom, names, m_rule.From, condition);
    m_to = NamesBox(kTo, names, m_rule.To, condition);
    m_fromTo = NamesBox(kFromTo, names, m_rule.FromTo, condition);
    m_turn = new QSpinBox(condition);
    m_turn->setObjectName(QString::number(kTurn));
    // The range must be set before the value, as a spin box starts with an upper limit of 99 and
    // would clamp larger turns.
    m_turn->setRange(-1, 1000000);
    m_turn->setValue(std::max(m_rule.Turn, -1));
    grid->addWidget(m_type, 1, 1);
    grid->addWidget(m_from, 2, 1);
    grid->addWidget(m_to, 3, 1);
    grid->addWidget(m_fromTo, 4, 1);
    grid->addWidget(m_turn, 5, 1);
    layout->addWidget(condition);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    // The rule has already taken the edits by the time either button is pressed, so the caller
    // must check the dialog's result before using Rule().
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // A number without a button gives null, and the group then simply starts with nothing checked.
    if (QAbstractButton* b = m_mode->button(m_rule.Mode)) b->setChecked(true);
    if (QAbstractButton* b = m_moveType->button(m_rule.MoveType)) b->setChecked(true);
    if (QAbstractButton* b = m_expression->button(m_rule.Expression)) b->setChecked(true);

    // idClicked comes from the user's clicks, not from setChecked in code.
    connect(m_mode, &QButtonGroup::idClicked, this, [this](int id) {
        m_rule.Mode = id;
        UpdateEnabled();
    });
    connect(m_moveType, &QButtonGroup::idClicked, this, [this](int id) { m_rule.MoveType = id; });
    connect(m_expression, &QButtonGroup::idClicked, this, [this](int id) {
        m_rule.Expression = id;
        UpdateEnabled();
    });
    connect(m_type, &QComboBox::currentTextChanged, this, [this](const QString& t) { m_rule.Type = t; });
    connect(m_from, &QComboBox::currentTextChanged, this, [this](const QString& t) { m_rule.From = t; });
    connect(m_to, &QComboBox::currentTextChanged, this, [this](const QString& t) { m_rule.To = t; });
    connect(m_fromTo, &QComboBox::currentTextChanged, this, [this](const QString& t) { m_rule.FromTo = t; });
    connect(m_turn, &QSpinBox::valueChanged, this, [this](int v) { m_rule.Turn = std::max(v, -1); });
    connect(m_folder, &QLineEdit::textChanged, this, [this](const QString& t) { m_rule.Folder = t; });
    connect(m_browse, &QPushButton::clicked, this, [this] { Browse(); });
    UpdateEnabled();
    resize(380, 420);
}

// Searches nested children as well, so controls inside the group boxes are found. An unknown id
// gives null.
QWidget* CMailRuleEditor::Control(int id) const { return findChild<QWidget*>(QString::number(id)); }

// Works from the rule, not from the buttons, so Mode or Expression must be stored before the call.
// Mode 0 is the move, and Expression n opens the field in grid row n. Disabled fields keep their
// contents.
void CMailRuleEditor::UpdateEnabled() {
    const bool move = m_rule.Mode == 0;
    for (QAbstractButton* b : m_moveType->buttons()) b->setEnabled(move);
    m_folder->setEnabled(move);
    m_browse->setEnabled(move);
    m_type->setEnabled(m_rule.Expression == 1);
    m_from->setEnabled(m_rule.Expression == 2);
    m_to->setEnabled(m_rule.Expression == 3);
    m_fromTo->setEnabled(m_rule.Expression == 4);
    m_turn->setEnabled(m_rule.Expression == 5);
}

bool CMailRuleEditor::SetFolderFromPath(const QString& path) {
    // canonicalPath resolves links and "..", so a path that leaves the root by such a detour is
    // not taken as inside. It is empty for a folder that does not exist.
    const QString root = QDir(m_root).canonicalPath();
    const QString chosen = QDir(path).canonicalPath();
    if (root.isEmpty() || chosen.isEmpty()) return false;
    // The added slash keeps a neighbour out: with the root "/g/mail", "/g/mail2" is refused and
    // "/g/mail/in" accepted.
    if (chosen != root && !chosen.startsWith(root + u'/')) return false;
    // Skips the root and its slash: "/g/mail/in/a" gives "in/a". The root itself gives an empty
    // text.
    const QString relative = chosen.mid(root.size() + 1);
    m_folder->setText(relative);  // the rule follows the edit
    return true;
}

void CMailRuleEditor::Browse() {
    // The rule's folder may not exist yet. The standard picker then opens at the root, while
    // chooseFolder gets this path as it is.
    const QString start = m_root + u'/' + m_rule.Folder;
    const QString chosen = chooseFolder ? chooseFolder(start)
                                        : QFileDialog::getExistingDirectory(this, QStringLiteral("Choose the folder"),
                                                                            QDir(start).exists() ? start : m_root);
    // An empty answer means the picker was cancelled, so the folder stays and no message appears.
    if (chosen.isEmpty()) return;
    if (!SetFolderFromPath(chosen))
        QMessageBox::information(this, windowTitle(),
                                 QStringLiteral("The folder must lie inside the game's mail folder."));
}
