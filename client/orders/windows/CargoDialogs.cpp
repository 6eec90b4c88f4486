/*
 * Lays out the load and unload dialogs and carries values between their widgets and the order
 * cores. A confirmed field or a step button changes the core, and Show then writes the core's
 * values back, so the player sees what the core accepted and not simply what was typed. The load
 * dialog stays open over several choices: OK and Skip both go through Advance, which closes it
 * once the core has finished. The unload dialog handles a single group and takes its order text at
 * OK.
 */
#include "client/orders/windows/CargoDialogs.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "client/foundation/ColumnIds.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/orders/windows/GroupDialogs.h"

namespace {

// Stock labels in the dialogs' kind order: capital, colonists, materials.
constexpr int kStockTitles[3] = {COLUMNID::Capital, COLUMNID::Colonists, COLUMNID::Materials};
// The title of a stock beside the load: what stays on the planet (the stock's name).
constexpr int kLeftOnPlanet = 46241;

// Text that is not a number, an empty field included, reads as 0, because toFloat returns 0 on
// failure; the core then decides what to make of it.
float Number(const QLineEdit* field) { return field->text().trimmed().toFloat(); }

// A field with its step buttons in a grid row.
QLineEdit* AddField(QGridLayout* grid, int row, int title, CStepButtons** steps, QWidget* parent) {
    // Label, field and buttons take columns 0, 1 and 2 of the row. The buttons come back through
    // the steps argument with no onStep set, so they do nothing until the caller assigns one. The
    // parent owns all three widgets.
    grid->addWidget(new QLabel(LoadResString(title), parent), row, 0);
    auto* field = new QLineEdit(parent);
    grid->addWidget(field, row, 1);
    *steps = new CStepButtons(parent);
    grid->addWidget(*steps, row, 2);
    return field;
}

}  // namespace

// ---- loading ------------------------------------------------------------------------------------

CGroupLoad::CGroupLoad(const std::list<DROP::S_DROPGROUP>& groups, uint32_t options, QWidget* parent)
    : QDialog(parent), m_Core(groups, options) {
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(LoadResString(COLUMNID::Planet), this), 0, 0);
    m_Planet = new QLabel(this);
    grid->addWidget(m_Planet, 0, 1);
    // The index k ties a kind's button, its stock label and the core's kind number together, so
    // kStockTitles, CARGO::Word and the core must keep the same order. Kind k sits in grid row 1 +
    // k.
    for (int k = 0; k < 3; ++k) {
        m_Kinds[size_t(k)] = new QRadioButton(QString::fromLatin1(CARGO::Word(k)), this);
        grid->addWidget(m_Kinds[size_t(k)], 1 + k, 0);
        // The figure is the stock the load leaves on the planet.
        grid->addWidget(new QLabel(CStringTable::Format(kLeftOnPlanet, {LoadResString(kStockTitles[k])}), this), 1 + k,
                        1);
        m_Stocks[size_t(k)] = new QLabel(this);
        m_Stocks[size_t(k)]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(m_Stocks[size_t(k)], 1 + k, 2);
        // The clicked signal comes from the user only. Show sets the checks itself with
        // setChecked, which does not emit it, so refreshing the window never chooses a kind.
        connect(m_Kinds[size_t(k)], &QRadioButton::clicked, this, [this, k] {
            m_Core.ChooseKind(k);
            Show();
        });
    }
    grid->addWidget(new QLabel(LoadResString(STRID::CargoEmptySpeed), this), 4, 0);
    m_EmptySpeed = new QLabel(this);
    grid->addWidget(m_EmptySpeed, 4, 1);
    CStepButtons *speedSteps, *shipSteps, *amountSteps;
    m_Speed = AddField(grid, 5, COLUMNID::Speed, &speedSteps, this);
    m_Ships = AddField(grid, 6, COLUMNID::Ships, &shipSteps, this);
    m_Amount = AddField(grid, 7, STRID::CargoAmount, &amountSteps, this);
    m_FillButton = new QPushButton(LoadResString(STRID::CargoFill), this);
    grid->addWidget(m_FillButton, 7, 3);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_Ok = buttons->button(QDialogButtonBox::Ok);
    m_Skip = buttons->addButton(LoadResString(STRID::CargoSkip), QDialogButtonBox::ActionRole);
    grid->addWidget(buttons, 8, 0, 1, 4);
    // QDialog::accept and reject are virtual, so these connections reach the overrides below.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_Skip, &QPushButton::clicked, this, [this] { Advance(false); });
    connect(m_FillButton, &QPushButton::clicked, this, [this] {
        m_Core.Fill();
        Show();
    });
    // A field takes effect when it is confirmed or left, never halfway through typing
    // (the "4" of a "49" would cut the amount to what four ships carry).
    connect(m_Ships, &QLineEdit::editingFinished, this, [this] {
        // An unchanged count is not sent to the core again when the player merely passes through
        // the field.
        if (m_Ships->text().trimmed() == QString::number(m_Core.Ships())) return;
        m_Core.EditShips(m_Ships->text().trimmed().toInt());
        // Enter finishes the edit while the field still has the focus, and Show leaves a focused
        // ships field alone. Without this line a count the core had changed would stay on screen
        // as typed.
        m_Ships->setText(QString::number(m_Core.Ships()));
        Show();
    });
    connect(m_Amount, &QLineEdit::editingFinished, this, [this] {
        if (Number(m_Amount) == m_Core.Amount()) return;
        m_Core.LeaveAmount(Number(m_Amount));
        Show();
    });
    connect(m_Speed, &QLineEdit::editingFinished, this, [this] {
        if (m_Speed->text() == m_Core.SpeedText()) return;
        m_Core.LeaveSpeed(Number(m_Speed));
        Show();
    });
    // The step is scaled by the keys held: a down click with Ctrl reaches the core as -0.01. Ships
    // are whole, so their handler below ignores the keys and passes the step as it is.
    speedSteps->onStep = [this](int step, Qt::KeyboardModifiers keys) {
        m_Core.StepSpeed(RealStep(step, keys));
        Show();
    };
    shipSteps->onStep = [this](int step, Qt::KeyboardModifiers) {
        m_Core.StepShips(step);
        Show();
    };
    amountSteps->onStep = [this](int step, Qt::KeyboardModifiers keys) {
        m_Core.StepAmount(RealStep(step, keys));
        Show();
    };
    Show();
}

// Copies the core's whole state into the widgets. It runs after each change as well as after OK or
// Skip, so the title, planet and enabled states are set here and not once in the constructor.
// Setting a field's text does not emit editingFinished, so the handlers are not called back.
void CGroupLoad::Show() {
    if (m_Core.Finished()) return;
    setWindowTitle(m_Core.Title());
    m_Planet->setText(m_Core.PlanetName());
    for (int k = 0; k < 3; ++k) {
        m_Stocks[size_t(k)]->setText(m_Core.StockText(k));
        m_Kinds[size_t(k)]->setEnabled(m_Core.KindEnabled(k));
        // Qt does not let the checked button of an exclusive set be unchecked. Exclusiveness is
        // lifted for the moment so that each button can follow the core, even when Kind() matches
        // none of the three and all must be clear.
        m_Kinds[size_t(k)]->setAutoExclusive(false);
        m_Kinds[size_t(k)]->setChecked(m_Core.Kind() == k);
        m_Kinds[size_t(k)]->setAutoExclusive(true);
    }
    m_EmptySpeed->setText(GROUPFIGURES::Fixed2(m_Core.EmptySpeed()));
    m_Speed->setText(m_Core.SpeedText());
    // A count still being typed is not overwritten; the ships field's own handler writes the
    // accepted number.
    if (!m_Ships->hasFocus()) m_Ships->setText(QString::number(m_Core.Ships()));
    m_Ships->setEnabled(m_Core.ShipsEnabled());
    m_Amount->setText(GROUPFIGURES::Fixed2(m_Core.Amount()));
    for (QWidget* w : std::initializer_list<QWidget*>{m_Amount, m_Speed, m_FillButton})
        w->setEnabled(m_Core.AmountsEnabled());
    m_Skip->setVisible(m_Core.SkipVisible());
    m_Ok->setEnabled(m_Core.OkEnabled());
}

// Runs for the OK button and for Enter, which presses the default button. With the focus in one of
// the three fields it only moves the focus on, so the dialog advances when accept is called with
// the focus elsewhere.
void CGroupLoad::accept() {
    // Enter in a field confirms that field only.
    QWidget* focus = focusWidget();
    if (focus == m_Speed || focus == m_Ships || focus == m_Amount) {
        focusNextChild();
        return;
    }
    Advance(true);
}

// One step through the dialog: true takes the current choice, false passes it over. A refused OK
// changes nothing. The window closes only when the core reports that it has finished; otherwise
// Show presents the core's new state in the same window.
void CGroupLoad::Advance(bool ok) {
    if (ok) {
        if (!m_Core.OkEnabled()) return;
        m_Core.Ok();
    } else {
        m_Core.Skip();
    }
    // The base version is named on purpose: a plain accept() would come back to this class and
    // advance once more.
    if (m_Core.Finished())
        QDialog::accept();
    else
        Show();
}

// Escape and the window's close button arrive here as well as Cancel, so the core is told in each
// case before the dialog closes.
void CGroupLoad::reject() {
    m_Core.Cancel();
    QDialog::reject();
}

// ---- unloading ----------------------------------------------------------------------------------

CGroupUnload::CGroupUnload(const DROP::S_DROPGROUP& group, uint32_t options, QWidget* parent)
    : QDialog(parent), m_Core(group, options) {
    // Title, planet name and empty speed are written once here, and Show does not refresh them.
    setWindowTitle(m_Core.Title());
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(LoadResString(COLUMNID::Planet), this), 0, 0);
    grid->addWidget(new QLabel(m_Core.PlanetName(), this), 0, 1);
    for (int k = 0; k < 3; ++k) {
        grid->addWidget(new QLabel(LoadResString(kStockTitles[k]), this), 1 + k, 0);
        m_Stocks[size_t(k)] = new QLabel(this);
        grid->addWidget(m_Stocks[size_t(k)], 1 + k, 1);
    }
    grid->addWidget(new QLabel(LoadResString(STRID::CargoEmptySpeed), this), 4, 0);
    grid->addWidget(new QLabel(GROUPFIGURES::Fixed2(m_Core.EmptySpeed()), this), 4, 1);
    CStepButtons *speedSteps, *shipSteps, *amountSteps, *keptSteps;
    m_Speed = AddField(grid, 5, COLUMNID::Speed, &speedSteps, this);
    m_Ships = AddField(grid, 6, COLUMNID::Ships, &shipSteps, this);
    m_Amount = AddField(grid, 7, STRID::CargoAmount, &amountSteps, this);
    m_Kept = AddField(grid, 8, STRID::CargoKeptAboard, &keptSteps, this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_Ok = buttons->button(QDialogButtonBox::Ok);
    grid->addWidget(buttons, 9, 0, 1, 3);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_Amount, &QLineEdit::editingFinished, this, [this] {
        // The field's text is compared with the text the core would show, so leaving an untouched
        // field does not send a possibly rounded figure back as a new value.
        if (m_Amount->text() == m_Core.AmountText()) return;
        m_Core.LeaveAmount(Number(m_Amount));
        Show();
    });
    connect(m_Kept, &QLineEdit::editingFinished, this, [this] {
        if (m_Kept->text() == m_Core.KeptText()) return;
        m_Core.LeaveKept(Number(m_Kept));
        Show();
    });
    connect(m_Speed, &QLineEdit::editingFinished, this, [this] {
        if (m_Speed->text() == m_Core.SpeedText()) return;
        m_Core.LeaveSpeed(Number(m_Speed));
        Show();
    });
    connect(m_Ships, &QLineEdit::editingFinished, this, [this] {
        if (m_Ships->text() == QString::number(m_Core.Ships())) return;
        m_Core.LeaveShips(m_Ships->text().trimmed().toInt());
        Show();
    });
    // Fields are enabled or disabled once, at opening; only the OK button is re-evaluated in Show.
    m_Ships->setEnabled(m_Core.ShipsEnabled());
    for (QWidget* w : std::initializer_list<QWidget*>{m_Amount, m_Kept, m_Speed})
        w->setEnabled(m_Core.AmountsEnabled());
    speedSteps->onStep = [this](int step, Qt::KeyboardModifiers keys) {
        m_Core.StepSpeed(RealStep(step, keys));
        Show();
    };
    shipSteps->onStep = [this](int step, Qt::KeyboardModifiers) {
        m_Core.StepShips(step);
        Show();
    };
    amountSteps->onStep = [this](int step, Qt::KeyboardModifiers keys) {
        m_Core.StepAmount(RealStep(step, keys));
        Show();
    };
    keptSteps->onStep = [this](int step, Qt::KeyboardModifiers keys) {
        m_Core.StepKept(RealStep(step, keys));
        Show();
    };
    Show();
    // Opening in the amount field lets Enter walk on to the kept field and from there to the
    // buttons, since the step buttons take no focus.
    m_Amount->setFocus();
}

// All four fields are rewritten together, so when the core adjusts one value because of another,
// both appear at once.
void CGroupUnload::Show() {
    for (int k = 0; k < 3; ++k) m_Stocks[size_t(k)]->setText(m_Core.StockText(k));
    m_Speed->setText(m_Core.SpeedText());
    m_Ships->setText(QString::number(m_Core.Ships()));
    m_Amount->setText(m_Core.AmountText());
    m_Kept->setText(m_Core.KeptText());
    m_Ok->setEnabled(m_Core.OkEnabled());
}

// As in the load dialog, Enter in a field moves on. The order text is copied only when OK is
// allowed, so after Cancel OrderText() is still empty.
void CGroupUnload::accept() {
    QWidget* focus = focusWidget();
    if (focus == m_Speed || focus == m_Ships || focus == m_Amount || focus == m_Kept) {
        focusNextChild();
        return;
    }
    if (!m_Core.OkEnabled()) return;
    m_Text = m_Core.OrderText();
    QDialog::accept();
}
