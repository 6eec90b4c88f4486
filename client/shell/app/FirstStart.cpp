/*
 * Asks one question on the first start and turns the second answer into visible table columns. The
 * step works in two parts on one object: Run asks and remembers the answer, and ApplyToColumns
 * uses it later, once the headers are loaded. The dialog only yields a number; the step gets it
 * through a callback and knows nothing of the dialog.
 */
#include "client/shell/app/FirstStart.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/foundation/StringTable.h"
#include "client/script/TableCatalog.h"
#include "client/script/TableHeader.h"
#include "platform/Profile.h"

namespace {

const QString kSettings = QStringLiteral("Settings");
const QString kFirstStart = QStringLiteral("FirstStart");

}  // namespace

CFirstStart::CFirstStart(QWidget* parent) : QDialog(parent) {
    setWindowTitle(LoadResString(kDialogId));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(LoadResString(kTextId), this);
    text->setWordWrap(true);
    text->setMinimumWidth(420);
    layout->addWidget(text);
    auto* buttons = new QHBoxLayout;
    m_first = new QPushButton(LoadResString(kFirstButtonId), this);
    m_second = new QPushButton(LoadResString(kSecondButtonId), this);
    m_first->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(m_first);
    buttons->addWidget(m_second);
    layout->addLayout(buttons);
    connect(m_first, &QPushButton::clicked, this, [this] { Choose(1); });
    connect(m_second, &QPushButton::clicked, this, [this] { Choose(2); });
}

void CFirstStart::Choose(int choice) {
    m_choice = choice;
    accept();
}

void CFirstStartStep::Run(CProfile& profile, const std::function<int()>& ask) {
    m_shown = false;
    m_secondChoice = false;
    if (profile.GetInt(kSettings, kFirstStart, 0) != 0) return;
    if (ask) {
        m_shown = true;
        // Only 2 counts: a closed dialog (0) and the first button (1) both leave the columns
        // alone.
        m_secondChoice = ask() == 2;
    }
    // Written after ask returns, so a program ended while the question is open asks again next
    // time.
    profile.WriteInt(kSettings, kFirstStart, 1);
}

void CFirstStartStep::ApplyToColumns(CTableCatalog& tables) const {
    if (m_shown && m_secondChoice) ShowEveryColumn(tables);
}

void CFirstStartStep::ShowEveryColumn(CTableCatalog& tables) {
    CObjectLock lock(&tables.headers);
    for (auto& [id, header] : tables.headers.Value())
        for (S_TABLECELLHEADER& column : header.m_columns) column.m_hidden = 0;
}
