/*
 * Lays out the description's text over three buttons and maps Download and Cancel to the dialog's
 * accepted and rejected results, which the caller reads from exec. The text and the page address
 * come from the description copied into the base class, so the dialog does not depend on the
 * caller's object afterwards.
 */
#include "racebrowser/NewVersionDialog.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

CNewVersionDialog::CNewVersionDialog(const AUTO::S_VERDESCRIPTOR& description, QWidget* parent)
    : QDialog(parent), AUTO::S_VERDESCRIPTOR(description) {
    setWindowTitle(tr("New version"));
    auto* layout = new QVBoxLayout(this);
    // The layout fits the dialog to the text and keeps it centred over the buttons.
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("description"));
    label->setAlignment(Qt::AlignCenter);
    // Plain text keeps any markup characters in the description from being interpreted as
    // formatting.
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    auto* buttons = new QHBoxLayout;
    auto* download = new QPushButton(tr("&Download"));
    download->setDefault(true);
    auto* cancel = new QPushButton(tr("Cancel"));
    auto* more = new QPushButton(tr("More info"));
    buttons->addStretch();
    buttons->addWidget(download);
    buttons->addWidget(cancel);
    buttons->addWidget(more);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(download, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(more, &QPushButton::clicked, this, [this] { QDesktopServices::openUrl(QUrl(url)); });
}
