#pragma once
// CCalculator: the desk calculator's form over a CDeskCalculatorCore: the
// paper tape above twenty-two buttons, laid out anew as the form grows but
// never smaller than its first size. Other windows hand it a race, ship
// types, groups, planets or simulator groups; it offers the first object's
// numeric values in a menu at the mouse, and the chosen one becomes the
// current entry. Its context menu switches between the docked calculator and
// a window of its own (DockToggled tells the program). Escape does not close
// it. UI thread only.
#include <QWidget>
#include <list>
#include <map>
#include <vector>

#include "client/console/tools/DeskCalculatorCore.h"

class QAbstractButton;
class QListWidget;
class QMenu;
struct S_GROUPINSIMULATOR;
namespace DROP {
struct S_DROPRACE;
struct S_DROPGROUP;
struct S_DROPPLANET;
struct S_DROPSHIPTYPE;
}  // namespace DROP

class CCalculator : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDialogId = 137;
    // The command ids of the buttons.
    enum EButton : int {
        BTN_0 = 1096,
        BTN_1 = 1093,
        BTN_2 = 1094,
        BTN_3 = 1095,
        BTN_4 = 1090,
        BTN_5 = 1091,
        BTN_6 = 1092,
        BTN_7 = 1087,
        BTN_8 = 1088,
        BTN_9 = 1089,
        BTN_POINT = 1098,
        BTN_SIGN = 1099,
        BTN_BACKSPACE = 1109,
        BTN_CLEAR_ENTRY = 1108,
        BTN_RECIPROCAL = 1106,
        BTN_SQRT = 1104,
        BTN_PERCENT = 1105,
        BTN_DIVIDE = 1100,
        BTN_MULTIPLY = 1101,
        BTN_SUBTRACT = 1102,
        BTN_ADD = 1103,
        BTN_EQUALS = 1107,
    };
    static constexpr int kTapeId = 1097;
    static constexpr int kDockedCommand = 32811;

    explicit CCalculator(QWidget* parent = nullptr);

    CDeskCalculatorCore& Core() { return m_core; }
    QListWidget* Tape() const { return m_tape; }
    QAbstractButton* Button(int id) const;
    // Runs the action of a button.
    void Press(int id);
    // Whether the docked-calculator item shows checked.
    void SetDocked(bool docked) { m_docked = docked; }

    // The value menus: the first element's numeric values at the mouse; an
    // empty list is ignored.
    void ShowRaceValues(const DROP::S_DROPRACE& race);
    void ShowShipTypeValues(const std::vector<DROP::S_DROPSHIPTYPE>& types);
    void ShowGroupValues(const std::list<DROP::S_DROPGROUP>& groups);
    void ShowPlanetValues(const std::vector<DROP::S_DROPPLANET>& planets);
    void ShowSimulatorGroupValues(const std::vector<S_GROUPINSIMULATOR>& groups);
    // The values of the last menu, and the choice of one (index from 0).
    const std::vector<CDeskCalculatorCore::S_VALUE>& MenuValues() const { return m_menuValues; }
    void TakeValue(size_t index);
    // How a value menu is shown (tests answer without a pop-up): the chosen index or -1.
    using MenuRunner = std::function<int(QMenu& menu)>;
    void SetMenuRunner(MenuRunner runner) { m_menuRunner = std::move(runner); }

signals:
    void DockToggled(bool docked);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowValues(IObjectsAccess& object);
    void ShowTape();

    CDeskCalculatorCore m_core;
    QListWidget* m_tape;
    std::map<int, QAbstractButton*> m_buttons;
    std::vector<CDeskCalculatorCore::S_VALUE> m_menuValues;
    MenuRunner m_menuRunner;
    bool m_docked = false;
};
