/*
 * Shows a desk calculator as a tape of lines above a grid of buttons. The arithmetic is in m_core:
 * Press turns a button id into a call on it, and ShowTape then copies its tape into the list
 * widget. Values can also come from game objects: the Show...Values methods wrap the first dropped
 * object in a proxy, ShowValues offers its values in a menu, and TakeValue makes the chosen one
 * the current entry. The context menu switches the docked state and reports it by a signal.
 */
#include "client/console/tools/Calculator.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QGridLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/records/SimulatorRecords.h"
#include "client/turndata/tools/DropProxies.h"

namespace {

// One button of the grid. Rows start at 1 because the tape fills row 0, and captions are UTF-8.
struct S_BUTTONPLACE {
    int id;
    const char* caption;
    int row, column;
};

// The rows of buttons below the tape, as the calculator's layout table orders them.
const S_BUTTONPLACE kButtons[] = {
    {CCalculator::BTN_BACKSPACE, "\u2190", 1, 0},
    {CCalculator::BTN_CLEAR_ENTRY, "CE", 1, 1},
    {CCalculator::BTN_7, "7", 2, 0},
    {CCalculator::BTN_8, "8", 2, 1},
    {CCalculator::BTN_9, "9", 2, 2},
    {CCalculator::BTN_DIVIDE, "/", 2, 3},
    {CCalculator::BTN_SQRT, "\u221a", 2, 4},
    {CCalculator::BTN_4, "4", 3, 0},
    {CCalculator::BTN_5, "5", 3, 1},
    {CCalculator::BTN_6, "6", 3, 2},
    {CCalculator::BTN_MULTIPLY, "*", 3, 3},
    {CCalculator::BTN_PERCENT, "%", 3, 4},
    {CCalculator::BTN_1, "1", 4, 0},
    {CCalculator::BTN_2, "2", 4, 1},
    {CCalculator::BTN_3, "3", 4, 2},
    {CCalculator::BTN_SUBTRACT, "-", 4, 3},
    {CCalculator::BTN_RECIPROCAL, "1/x", 4, 4},
    {CCalculator::BTN_0, "0", 5, 0},
    {CCalculator::BTN_SIGN, "+/-", 5, 1},
    {CCalculator::BTN_POINT, ".", 5, 2},
    {CCalculator::BTN_ADD, "+", 5, 3},
    {CCalculator::BTN_EQUALS, "=", 5, 4},
};

// Gives the digit for a digit button and -1 for the others, which Press uses to tell the two kinds
// apart. The switch does not rely on the ids being consecutive.
int DigitOf(int id) {
    switch (id) {
        case CCalculator::BTN_0:
            return 0;
        case CCalculator::BTN_1:
            return 1;
        case CCalculator::BTN_2:
            return 2;
        case CCalculator::BTN_3:
            return 3;
        case CCalculator::BTN_4:
            return 4;
        case CCalculator::BTN_5:
            return 5;
        case CCalculator::BTN_6:
            return 6;
        case CCalculator::BTN_7:
            return 7;
        case CCalculator::BTN_8:
            return 8;
        case CCalculator::BTN_9:
            return 9;
        default:
            return -1;
    }
}

}  // namespace

CCalculator::CCalculator(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DeskCalculator"));
    setWindowTitle(LoadResString(STRID::ConsoleCalculatorTitle));
    auto* grid = new QGridLayout(this);
    m_tape = new QListWidget(this);
    m_tape->setObjectName(QStringLiteral("tape"));
    grid->addWidget(m_tape, 0, 0, 1, 5);
    // Only the tape's row stretches, so extra height goes to the tape and the buttons keep theirs.
    grid->setRowStretch(0, 1);
    for (const S_BUTTONPLACE& place : kButtons) {
        auto* button = new QPushButton(QString::fromUtf8(place.caption), this);
        button->setObjectName(QStringLiteral("button%1").arg(place.id));
        // In a dialog, an auto-default button would be pressed by the Enter key.
        button->setAutoDefault(false);
        // Buttons can be reached with Tab, but a click does not move the focus to them.
        button->setFocusPolicy(Qt::TabFocus);
        // The lambda keeps this copy of the id, since it runs long after the loop variable is
        // gone.
        const int id = place.id;
        connect(button, &QPushButton::clicked, this, [this, id] { Press(id); });
        grid->addWidget(button, place.row, place.column);
        // Kept for lookup by Button(); the widget owns the buttons as their Qt parent.
        m_buttons[place.id] = button;
    }
    // Must come after the loop, since the size hint is worked out from the buttons already in the
    // grid.
    setMinimumSize(sizeHint());
    ShowTape();
}

// Gives null for an id that has no button.
QAbstractButton* CCalculator::Button(int id) const {
    auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

// Digits go to the core first and the other ids through the switch. Each known id ends in
// ShowTape; an unknown one returns early and changes nothing.
void CCalculator::Press(int id) {
    if (const int digit = DigitOf(id); digit >= 0) {
        m_core.Digit(digit);
    } else {
        switch (id) {
            case BTN_POINT:
                m_core.DecimalPoint();
                break;
            case BTN_SIGN:
                m_core.ChangeSign();
                break;
            case BTN_BACKSPACE:
                m_core.Backspace();
                break;
            case BTN_CLEAR_ENTRY:
                m_core.ClearEntry();
                break;
            case BTN_RECIPROCAL:
                m_core.Reciprocal();
                break;
            case BTN_SQRT:
                m_core.SquareRoot();
                break;
            case BTN_PERCENT:
                m_core.Percent();
                break;
            case BTN_DIVIDE:
                m_core.Operator(CDeskCalculatorCore::OP_DIVIDE);
                break;
            case BTN_MULTIPLY:
                m_core.Operator(CDeskCalculatorCore::OP_MULTIPLY);
                break;
            case BTN_SUBTRACT:
                m_core.Operator(CDeskCalculatorCore::OP_SUBTRACT);
                break;
            case BTN_ADD:
                m_core.Operator(CDeskCalculatorCore::OP_ADD);
                break;
            case BTN_EQUALS:
                m_core.Equals();
                break;
            default:
                return;
        }
    }
    ShowTape();
}

void CCalculator::ShowTape() {
    // Brings the list in line with the tape while reusing rows. With 3 rows shown and 2 on the
    // tape, the last row is deleted and two are rewritten; with 1 shown and 3 on the tape, one is
    // rewritten and two are added. takeItem gives up ownership, so the removed item has to be
    // deleted here.
    const auto& tape = m_core.Tape();
    while (m_tape->count() > int(tape.size())) delete m_tape->takeItem(m_tape->count() - 1);
    for (size_t i = 0; i < tape.size(); ++i) {
        if (int(i) < m_tape->count())
            m_tape->item(int(i))->setText(tape[i]);
        else
            m_tape->addItem(tape[i]);
    }
    // The core's line is checked against the rows because item() gives null outside them. A
    // negative line leaves the list's current row as it is.
    if (m_core.SelectedLine() >= 0 && m_core.SelectedLine() < m_tape->count()) {
        m_tape->setCurrentRow(m_core.SelectedLine());
        m_tape->scrollToItem(m_tape->item(m_core.SelectedLine()));
    }
}

void CCalculator::ShowValues(IObjectsAccess& object) {
    // Kept in a member, because menu entries carry only an index and TakeValue looks the value up
    // here, until the next menu replaces the list.
    m_menuValues = CDeskCalculatorCore::ValuesOf(object);
    QMenu menu(this);
    for (size_t i = 0; i < m_menuValues.size(); ++i) menu.addAction(m_menuValues[i].MenuText())->setData(int(i));
    int chosen = -1;
    // A runner, if set, takes the place of the real menu and returns the chosen index itself,
    // negative for no choice. Otherwise a dismissed menu gives a null action and chosen stays at
    // -1.
    if (m_menuRunner) {
        chosen = m_menuRunner(menu);
    } else if (QAction* action = menu.exec(QCursor::pos())) {
        chosen = action->data().toInt();
    }
    // The sign is tested before the cast, as -1 would turn into a huge index.
    if (chosen >= 0) TakeValue(size_t(chosen));
}

void CCalculator::TakeValue(size_t index) {
    // An index past the last offered values is ignored, which also covers a call before any menu
    // was shown.
    if (index >= m_menuValues.size()) return;
    m_core.SetEntry(m_menuValues[index].value);
    ShowTape();
}

void CCalculator::ShowRaceValues(const DROP::S_DROPRACE& race) {
    // The proxy takes a pointer that is not const, so it gets a local copy. The copy must outlive
    // the proxy, which is in use until ShowValues returns. The methods below do the same.
    DROP::S_DROPRACE copy = race;
    DROP::S_PROXYRACE proxy(&copy.race, copy.raceName);
    ShowValues(proxy);
}

void CCalculator::ShowShipTypeValues(const std::vector<DROP::S_DROPSHIPTYPE>& types) {
    // Only the first type of a drop is offered; an empty drop opens no menu and leaves the earlier
    // values in place.
    if (types.empty()) return;
    DROP::S_DROPSHIPTYPE copy = types.front();
    DROP::S_PROXYSHIPTYPE proxy(&copy.shipType, copy.name);
    ShowValues(proxy);
}

void CCalculator::ShowGroupValues(const std::list<DROP::S_DROPGROUP>& groups) {
    if (groups.empty()) return;
    DROP::S_DROPGROUP copy = groups.front();
    DROP::S_PROXYDROPGROUP proxy(&copy);
    ShowValues(proxy);
}

void CCalculator::ShowPlanetValues(const std::vector<DROP::S_DROPPLANET>& planets) {
    if (planets.empty()) return;
    DROP::S_DROPPLANET copy = planets.front();
    DROP::S_PROXYPLANET proxy(&copy.planet, copy.name);
    ShowValues(proxy);
}

void CCalculator::ShowSimulatorGroupValues(const std::vector<S_GROUPINSIMULATOR>& groups) {
    if (groups.empty()) return;
    // A simulator group holds an ordinary drop group in data, so the same proxy serves both.
    DROP::S_DROPGROUP copy = groups.front().data;
    DROP::S_PROXYDROPGROUP proxy(&copy);
    ShowValues(proxy);
}

void CCalculator::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* docked = menu.addAction(LoadResString(STRID::ConsoleDockedCalculator));
    docked->setCheckable(true);
    docked->setChecked(m_docked);
    // A dismissed menu returns null, which never equals the entry, so the state flips only on a
    // real choice.
    if (menu.exec(event->globalPos()) == docked) {
        m_docked = !m_docked;
        // The signal carries the new state, and m_docked already holds it when the receivers run.
        emit DockToggled(m_docked);
    }
}

// Key events start out accepted, so returning on Escape also keeps it from a parent that would
// close on it. Other keys go on to QWidget.
void CCalculator::keyPressEvent(QKeyEvent* event) {
    // Escape leaves the calculator open.
    if (event->key() == Qt::Key_Escape) return;
    QWidget::keyPressEvent(event);
}
