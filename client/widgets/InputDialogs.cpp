/*
 * Lets the user enter a number or a text, answer a three-way question, or watch and cancel
 * stepwise work. CNumInput holds its value in intValue or decimalValue, chosen by isDecimal:
 * typing parses the text into the value, while spinning changes the value and rewrites the text.
 * CQueryDuplicate answers through the dialog's result code. CModalProgress starts its work when
 * first shown, then drives Step from a timer until the dialog is hidden or StopSteps is called.
 */
#include "client/widgets/InputDialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/foundation/Text.h"

CNumInput::CNumInput(int promptId, int32_t initial, int32_t a, int32_t b, QWidget* parent)
    : QDialog(parent), prompt(LoadResString(promptId)), rangeEndA(a), rangeEndB(b), intValue(initial) {
    Build();
}

CNumInput::CNumInput(int promptId, float initial, QWidget* parent)
    : QDialog(parent),
      prompt(LoadResString(promptId)),
      rangeEndA(-1),
      rangeEndB(1),
      isDecimal(true),
      nonNegative(true),
      decimalValue(initial) {
    Build();
}

void CNumInput::Build() {
    setWindowTitle(prompt);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    edit = new QLineEdit(this);
    auto* up = new QToolButton(this);
    auto* down = new QToolButton(this);
    up->setArrowType(Qt::UpArrow);
    down->setArrowType(Qt::DownArrow);
    row->addWidget(edit);
    row->addWidget(up);
    row->addWidget(down);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(up, &QToolButton::clicked, this, [this] { Spin(1, QApplication::keyboardModifiers()); });
    connect(down, &QToolButton::clicked, this, [this] { Spin(-1, QApplication::keyboardModifiers()); });
    ShowValue();
    // textEdited fires for typing, not for setText, so the rounded text from ShowValue is not
    // parsed back: 2.5 spun by 0.001 is kept as about 2.501 although the field reads 2.50.
    connect(edit, &QLineEdit::textEdited, this, [this](const QString& t) { OnTextChanged(t); });
}

void CNumInput::ShowValue() {
    // A negative integer shows as itself (never as its unsigned wrap-around).
    edit->setText(isDecimal ? QString::number(double(decimalValue), 'f', 2) : QString::number(intValue));
}

void CNumInput::Spin(int p, Qt::KeyboardModifiers modifiers) {
    if (isDecimal) {
        double step = p;
        if (modifiers & Qt::ControlModifier) step *= 0.01;
        if (modifiers & Qt::ShiftModifier) step *= 0.1;
        decimalValue = float(double(decimalValue) + step);
        if (nonNegative && decimalValue < 0) decimalValue = 0;
    } else {
        // The sum is taken in 64 bits so that a step beyond the int32_t limits cannot overflow
        // before the clamp. Typed values are not limited, so a step may jump: with ends 10 and 1,
        // a typed 50 spun down gives 49, clamped to 10.
        const int64_t v = int64_t(intValue) + p;
        intValue = int32_t(std::clamp<int64_t>(v, std::min(rangeEndA, rangeEndB), std::max(rangeEndA, rangeEndB)));
    }
    ShowValue();
}

// Leaves the edit text alone while the user types: a decimal "-5" counts as 0 but stays visible
// until the next spin. Integer text that is empty, unreadable or too large for an int counts as 0.
void CNumInput::OnTextChanged(const QString& text) {
    if (isDecimal) {
        decimalValue = float(ParseNumber(text.trimmed().toStdU16String(), nullptr));
        if (nonNegative && decimalValue < 0) decimalValue = 0;
    } else {
        bool ok = false;
        const int v = text.trimmed().toInt(&ok);
        intValue = ok ? v : 0;
    }
}

CStringInput::CStringInput(const QString& title, const QString& text, QWidget* parent) : QDialog(parent) {
    if (!title.isEmpty()) setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    m_edit = new QLineEdit(text, this);
    layout->addWidget(m_edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

CQueryDuplicate::CQueryDuplicate(const QString& race, const QString& game, int turn, int revision, QWidget* parent)
    : QDialog(parent),
      message(CStringTable::Format(STRID::DuplicateTurnImported,
                                   {race, game, QString::number(turn), QString::number(revision)})) {
    setWindowTitle(QStringLiteral("ZELK"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(message, this);
    label->setObjectName(QStringLiteral("1000"));
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    m_yes = buttons->button(QDialogButtonBox::Yes);
    m_no = buttons->button(QDialogButtonBox::No);
    m_cancel = buttons->button(QDialogButtonBox::Cancel);
    m_yes->setDefault(true);
    connect(m_yes, &QPushButton::clicked, this, [this] { done(IDYES); });
    connect(m_no, &QPushButton::clicked, this, [this] { done(IDNO); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(IDCANCEL); });
}

// Escape and closing arrive here. The inherited reject would end with QDialog::Rejected, which is
// 0 and none of the three ids.
void CQueryDuplicate::reject() { done(IDCANCEL); }

QPushButton* CQueryDuplicate::Button(int id) const {
    return id == IDYES ? m_yes : id == IDNO ? m_no : id == IDCANCEL ? m_cancel : nullptr;
}

CModalProgress::CModalProgress(QWidget* parent) : QDialog(parent), progress(new QProgressBar(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(progress);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CModalProgress::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Showing the dialog again after hiding it does not start the work twice. Start may itself
    // call StopSteps, and then no timer is created.
    if (!m_started) {
        m_started = true;
        Start();
        // A zero timer runs once on every pass of the event loop.
        if (!m_stepsStopped) m_timer = startTimer(0);
    }
}

void CModalProgress::timerEvent(QTimerEvent*) {
    if (isVisible()) Step();
    // Step may end the dialog, so visibility is tested again after it; without this the timer
    // would keep firing on a hidden dialog.
    if (!isVisible() && m_timer) {
        killTimer(m_timer);
        m_timer = 0;
    }
}

// Can be called from Start or from Step: the flag keeps showEvent from creating the timer, and the
// zeroed id keeps timerEvent from killing it twice.
void CModalProgress::StopSteps() {
    m_stepsStopped = true;
    if (m_timer) killTimer(m_timer);
    m_timer = 0;
}

// Cancel runs before the dialog ends, so the work hears of it while the dialog is still open. The
// button, Escape and closing all come this way.
void CModalProgress::reject() {
    Cancel();
    QDialog::reject();
}
