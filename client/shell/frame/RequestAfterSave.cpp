/*
 * Builds the question from a label, a check box and two buttons and leaves the answer in the
 * widgets: the caller reads the dialog's result for Browse or Cancel and ShowQuestion for the
 * setting. Nothing is stored or opened here.
 */
#include "client/shell/frame/RequestAfterSave.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CRequestAfterSave::CRequestAfterSave(const QString& path, bool showQuestion, QWidget* parent)
    : QDialog(parent), m_path(path) {
    setObjectName(QString::number(kDialogId));
    setWindowTitle(QStringLiteral("Anything else?"));
    auto* layout = new QVBoxLayout(this);
    // The path is put in after the text is made: a "%" in it stays as it is.
    m_text = new QLabel(QStringLiteral("You just saved file \"%1\" to the local storage. You should send it to the "
                                       "game server. Would you like to browse the files location?")
                            .arg(path),
                        this);
    m_text->setObjectName(QString::number(kText));
    m_text->setWordWrap(true);
    // A path may hold characters that look like markup; plain text shows them as they are.
    m_text->setTextFormat(Qt::PlainText);
    layout->addWidget(m_text);
    m_doNotShow = new QCheckBox(QStringLiteral("Do not show this dialog in the future"), this);
    m_doNotShow->setObjectName(QString::number(kDoNotShow));
    // The box is the setting turned round: showQuestion true leaves it unchecked, and ShowQuestion
    // turns it back.
    m_doNotShow->setChecked(!showQuestion);
    layout->addWidget(m_doNotShow);
    auto* buttons = new QDialogButtonBox(this);
    m_browse = buttons->addButton(QStringLiteral("Browse"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    m_browse->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Reads the box whichever button closed the dialog, so a check made before Cancel is reported too.
bool CRequestAfterSave::ShowQuestion() const { return !m_doNotShow->isChecked(); }

QString CRequestAfterSave::Text() const { return m_text->text(); }
