/*
 * Lets the user fill in a treaty and checks the input before it is kept. CTreatyForm holds a copy
 * of the treaty and turns it into texts and back; CTreatyEditor only moves those texts between the
 * form and its controls. On OK the dialog hands the texts to CTreatyForm::Accept, and it closes
 * only when that returns true. The caller then reads the result from the form, which the dialog
 * holds by reference and which must therefore outlive it.
 */
#include "client/tables/sections/TreatiesEditor.h"

#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "client/foundation/ColumnIds.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/foundation/Text.h"
#include "client/foundation/ViewIds.h"

namespace {

// Captions of the dialog's fields: the texts of the treaties table's columns.
constexpr int kTitleText = VIEWID::Treaties;

// A whole number from 0 to the maximum, blanks around it allowed.
bool ReadTurn(const QString& text, int32_t& value) {
    // An empty or non-numeric text leaves ok false. " 12 " gives 12, while "-1" and "32768" are
    // refused, and a refusal leaves value untouched.
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < 0 || v > CTreatyForm::kMaxTurn) return false;
    value = v;
    return true;
}

}  // namespace

CTreatyForm::CTreatyForm(const S_GAMEKEY& key, std::vector<std::u16string> races, const S_TREATY& treaty, bool edit)
    : m_races(std::move(races)), m_treaty(treaty), m_edit(edit) {
    // Only a new treaty gets these defaults: with a key at turn 12 it runs from turn 12 to turn
    // 17. They overwrite the treaty passed in, so an edited one must skip them.
    if (!edit) {
        m_treaty.fromTurn = key.turn;
        m_treaty.turn = key.turn + 5;
        m_treaty.fromRace = key.raceName;
    }
}

CTreatyForm::S_FIELDS CTreatyForm::Fields() const {
    return {QString::number(m_treaty.fromTurn), QString::number(m_treaty.turn), WStringToCString(m_treaty.fromRace),
            WStringToCString(m_treaty.toRace), WStringToCString(m_treaty.text)};
}

bool CTreatyForm::Accept(const S_FIELDS& fields, int64_t now, QString& error) {
    // Both turns are read into locals before the treaty is touched, so a refused OK leaves the
    // form as it was.
    int32_t first = 0, last = 0;
    // The prompt takes three values: the caption of the refused field, then 0 and 32767.
    const QStringList range{QString::number(0), QString::number(kMaxTurn)};
    if (!ReadTurn(fields.firstTurn, first)) {
        error = CStringTable::Format(STRID::NumberRangePrompt, QStringList{LoadResString(COLUMNID::FromTurn)} + range);
        return false;
    }
    if (!ReadTurn(fields.lastTurn, last)) {
        error = CStringTable::Format(STRID::NumberRangePrompt, QStringList{LoadResString(COLUMNID::Turn)} + range);
        return false;
    }
    m_treaty.fromTurn = first;
    m_treaty.turn = last;
    m_treaty.text = fields.text.toStdU16String();
    m_treaty.fromRace = fields.party1.toStdU16String();
    m_treaty.toRace = fields.party2.toStdU16String();
    m_treaty.created = now;
    // State 1 is given to new treaties only; an edit must not turn a signed treaty back into a new
    // one.
    if (!m_edit) m_treaty.state = 1;
    error.clear();
    return true;
}

CTreatyEditor::CTreatyEditor(CTreatyForm& form, QWidget* parent) : QDialog(parent), m_form(form) {
    setWindowTitle(LoadResString(kTitleText));
    auto* layout = new QVBoxLayout(this);
    auto* fields = new QFormLayout;
    layout->addLayout(fields);
    m_party1 = new QComboBox(this);
    m_party2 = new QComboBox(this);
    for (QComboBox* box : {m_party1, m_party2}) {
        box->setEditable(true);  // a name that is not in the list is taken as typed
        box->setInsertPolicy(QComboBox::NoInsert);
        for (const auto& race : form.Races()) box->addItem(WStringToCString(race));
    }
    m_firstTurn = new QLineEdit(this);
    m_lastTurn = new QLineEdit(this);
    m_text = new QPlainTextEdit(this);
    fields->addRow(LoadResString(COLUMNID::FromRace), m_party1);
    fields->addRow(LoadResString(COLUMNID::ToRace), m_party2);
    fields->addRow(LoadResString(COLUMNID::FromTurn), m_firstTurn);
    fields->addRow(LoadResString(COLUMNID::Turn), m_lastTurn);
    fields->addRow(LoadResString(COLUMNID::Description), m_text);
    auto* errorLine = new QLabel(this);
    // accept() finds the label by this name, so the two strings must stay the same.
    errorLine->setObjectName(QStringLiteral("error"));
    errorLine->setStyleSheet(QStringLiteral("color: #C00000"));
    errorLine->hide();
    layout->addWidget(errorLine);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CTreatyEditor::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CTreatyEditor::reject);

    // The values go in after the race lists are filled, because adding the first item to a combo
    // box selects it. Setting the text last replaces that selection, also with a name that is not
    // in the list.
    const CTreatyForm::S_FIELDS f = form.Fields();
    m_firstTurn->setText(f.firstTurn);
    m_lastTurn->setText(f.lastTurn);
    m_text->setPlainText(f.text);
    m_party1->setCurrentText(f.party1);
    m_party2->setCurrentText(f.party2);
    resize(420, 320);
}

void CTreatyEditor::accept() {
    const CTreatyForm::S_FIELDS f{m_firstTurn->text(), m_lastTurn->text(), m_party1->currentText(),
                                  m_party2->currentText(), m_text->toPlainText()};
    // The dialog stays open on a refusal because QDialog::accept is not reached.
    if (!m_form.Accept(f, QDateTime::currentSecsSinceEpoch(), m_error)) {
        auto* errorLine = findChild<QLabel*>(QStringLiteral("error"));
        errorLine->setText(m_error);
        errorLine->show();
        // Accept stops at the first bad turn, so reading the first one again tells which field to
        // focus. If it reads well, the last turn was at fault; if both are bad, the first gets the
        // focus. The number itself is not used.
        int32_t turn = 0;
        (ReadTurn(f.firstTurn, turn) ? m_lastTurn : m_firstTurn)->setFocus();
        return;
    }
    QDialog::accept();
}
