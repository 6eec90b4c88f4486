/*
 * Builds a dialog with a question, the last failure and one radio button per option, and keeps the
 * option picked when OK is pressed. The constructor creates the labels and buttons, then fills the
 * texts through SetGame and SetReason, which callers use again later. Only accept writes the
 * stored option, so moving between the buttons changes nothing a caller can read.
 */
#include "client/shell/frame/CloseGameByError.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"

namespace {
// Indexed by option value, so the order must follow EOption: entry 2 is the text of kNothing.
constexpr int kOptionTexts[] = {STRID::ConnectionCloseGame, STRID::ConnectionArchiveGame, STRID::ConnectionKeepGame,
                                STRID::ConnectionGameSettings};
// "The last failure: %1", and the text without a failure known.
constexpr int kLastFailureText = 40787;
constexpr int kNoFailureText = 40788;
}  // namespace

CCloseGameByError::CCloseGameByError(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog%1").arg(int(kDialogId)));
    auto* layout = new QVBoxLayout(this);
    auto* question = new QLabel(this);
    question->setObjectName(QStringLiteral("question"));
    question->setWordWrap(true);
    layout->addWidget(question);
    auto* reason = new QLabel(this);
    reason->setObjectName(QStringLiteral("reason"));
    reason->setWordWrap(true);
    // The reason comes from outside the dialog; as plain text, any markup in it is shown
    // literally.
    reason->setTextFormat(Qt::PlainText);
    layout->addWidget(reason);
    auto* group = new QButtonGroup(this);
    // The index serves as option value, group id and offset of the object name: option 2 becomes
    // "control1028".
    for (int i = 0; i < int(m_options.size()); ++i) {
        m_options[size_t(i)] = new QRadioButton(LoadResString(kOptionTexts[i]), this);
        m_options[size_t(i)]->setObjectName(QStringLiteral("control%1").arg(kFirstOptionId + i));
        group->addButton(m_options[size_t(i)], i);
        layout->addWidget(m_options[size_t(i)]);
    }
    // The safe answer until the user picks another.
    m_options[size_t(kNothing)]->setChecked(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Both setters look their label up by object name, so they run after the labels exist.
    SetGame(QString());
    SetReason(QString());
}

void CCloseGameByError::SetReason(const QString& reason) {
    if (auto* label = findChild<QLabel*>(QStringLiteral("reason")))
        label->setText(reason.trimmed().isEmpty() ? LoadResString(kNoFailureText)
                                                  : CStringTable::Format(kLastFailureText, {reason.trimmed()}));
}

void CCloseGameByError::SetGame(const QString& game) {
    m_game = game;
    setWindowTitle(CStringTable::Format(STRID::ConnectionFailingTitle, {game}));
    if (auto* question = findChild<QLabel*>(QStringLiteral("question")))
        question->setText(CStringTable::Format(STRID::ConnectionFailingQuestion, {game}));
}

QRadioButton* CCloseGameByError::OptionButton(int option) const {
    return option >= 0 && option < int(m_options.size()) ? m_options[size_t(option)] : nullptr;
}

void CCloseGameByError::accept() {
    // Stored before the base accept, which ends the dialog and signals its end.
    for (int i = 0; i < int(m_options.size()); ++i)
        if (m_options[size_t(i)]->isChecked()) m_option = i;
    QDialog::accept();
}
