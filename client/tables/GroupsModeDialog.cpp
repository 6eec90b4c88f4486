/*
 * Adds the groups view's mode controls below the rows already in the base dialog's grid and turns
 * user input into edits of the view's mode. Each handler hands a small edit to Change, which
 * applies it to the view's record and to the panel's copy m_shown. Show then writes that copy into
 * the widgets, and Enable derives from it which controls can be used. Show needs all the widgets
 * to exist, so the constructor creates them first and connects them last.
 */
#include "client/tables/GroupsModeDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>

#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/tables/TableStrings.h"

CGroupsModeDialog::CGroupsModeDialog(CTableView* view, IModeAccess<S_GROUPSMODEVALUES>* access)
    : CTableModeDlg(view), m_access(access) {
    QGridLayout* grid = Grid();
    int row = grid->rowCount();
    m_raceFilter = new QButtonGroup(this);
    const int filterTexts[] = {STRID::TableAllRaces, STRID::TableOwnRace, STRID::TableOwnedEnds,
                               STRID::TableDominatedEnds, STRID::TableRaceColon};
    for (int i = 0; i < 5; ++i) {
        auto* radio = new QRadioButton(LoadResString(filterTexts[i]), this);
        // The button id is the raceFilter value itself, so filterTexts must stay in the order of
        // those values, 0 to 4.
        m_raceFilter->addButton(radio, i);
        // The last button takes one column instead of three, which leaves columns 1 and 2 of its
        // row to the race drop-down.
        grid->addWidget(radio, row + i, 0, 1, i == 4 ? 1 : 3);
    }
    m_raceName = new QComboBox(this);
    m_raceName->addItems(access->RaceNames());
    grid->addWidget(m_raceName, row + 4, 1, 1, 2);
    row += 5;
    const int checkTexts[] = {STRID::TableOwnAlways,   STRID::TableColorOtherRaces, STRID::TableWholeGroups,
                              STRID::TableBySelection, STRID::TableHideLight,       STRID::TableBoldInOrbit};
    for (int i = 0; i < FIELDS; ++i) {
        m_checks[i] = new QCheckBox(LoadResString(checkTexts[i]), this);
        grid->addWidget(m_checks[i], row++, 0, 1, 3);
    }
    grid->addWidget(new QLabel(LoadResString(STRID::TableReachTurns), this), row, 0);
    m_reach = new QSpinBox(this);
    m_reach->setRange(0, 999);
    grid->addWidget(m_reach, row, 1);

    Show(access->Mode());
    if (m_shown.filterBySelection) m_reach->setFocus();

    // idClicked, activated and clicked come from user action and not from setChecked or
    // setCurrentIndex, so Show cannot set off these handlers.
    connect(m_raceFilter, &QButtonGroup::idClicked, this,
            [this](int id) { Change([&](S_GROUPSMODEVALUES& v) { v.raceFilter = id; }); });
    connect(m_raceName, &QComboBox::activated, this,
            [this](int index) { Change([&](S_GROUPSMODEVALUES& v) { v.raceName = m_raceName->itemText(index); }); });
    auto bind = [this](int field, bool S_GROUPSMODEVALUES::*member) {
        connect(m_checks[field], &QCheckBox::clicked, this, [this, field, member](bool on) {
            Change([&](S_GROUPSMODEVALUES& v) {
                // Switching this flag off can also change raceFilter, so it goes through the rule
                // function instead of the plain member write.
                if (field == BY_SELECTION)
                    v = WithFilterBySelection(v, on);
                else
                    v.*member = on;
            });
        });
    };
    bind(SHOW_OWN, &S_GROUPSMODEVALUES::showOwnAlways);
    bind(COLOR_OTHERS, &S_GROUPSMODEVALUES::colorOtherRaces);
    bind(TOTALS, &S_GROUPSMODEVALUES::groupTotals);
    bind(BY_SELECTION, &S_GROUPSMODEVALUES::filterBySelection);
    bind(HIDE_LIGHT, &S_GROUPSMODEVALUES::hideLightGroups);
    bind(MARK_IN_ORBIT, &S_GROUPSMODEVALUES::markInOrbit);
    connect(m_reach, &QSpinBox::valueChanged, this, [this](int turns) {
        // Unlike the other signals, valueChanged also fires on setValue; without this check Show
        // would call Change while still filling the widgets.
        if (m_showing) return;
        Change([&](S_GROUPSMODEVALUES& v) { v.reachTurns = turns; });
    });
}

// The change goes into the view's own record; the panel shows it in what it shows.
void CGroupsModeDialog::Change(const std::function<void(S_GROUPSMODEVALUES&)>& edit) {
    // The edit runs on a fresh copy of the mode, not on m_shown, so fields changed elsewhere since
    // the panel was filled are kept.
    S_GROUPSMODEVALUES mode = m_access->Mode();
    const S_GROUPSMODEVALUES before = mode;
    edit(mode);
    // An edit that changes nothing, such as a click on the radio button already chosen, does not
    // reach the setter.
    if (!(mode == before)) m_access->SetMode(mode);
    S_GROUPSMODEVALUES shown = m_shown;
    edit(shown);
    Show(shown);
}

void CGroupsModeDialog::Show(const S_GROUPSMODEVALUES& values) {
    m_showing = true;
    m_shown = values;
    if (QAbstractButton* radio = m_raceFilter->button(values.raceFilter)) radio->setChecked(true);
    // findText gives -1 for a name not in the list, which leaves the drop-down without a
    // selection.
    m_raceName->setCurrentIndex(m_raceName->findText(values.raceName));
    m_checks[SHOW_OWN]->setChecked(values.showOwnAlways);
    m_checks[COLOR_OTHERS]->setChecked(values.colorOtherRaces);
    m_checks[TOTALS]->setChecked(values.groupTotals);
    m_checks[BY_SELECTION]->setChecked(values.filterBySelection);
    m_checks[HIDE_LIGHT]->setChecked(values.hideLightGroups);
    m_checks[MARK_IN_ORBIT]->setChecked(values.markInOrbit);
    // The box limits its number to 0 to 999, while m_shown keeps the value as given.
    m_reach->setValue(values.reachTurns);
    m_showing = false;
    Enable();
}

// Reads m_shown, so it must run after Show has stored the new values.
void CGroupsModeDialog::Enable() {
    const S_GROUPSPANELSTATE state = GroupsPanelState(m_shown, m_access->FrameCommandId());
    m_raceName->setEnabled(state.raceName);
    m_checks[SHOW_OWN]->setEnabled(state.showOwnAlways);
    m_raceFilter->button(2)->setEnabled(state.selectionFilters);
    m_raceFilter->button(3)->setEnabled(state.selectionFilters);
    m_reach->setEnabled(state.reachTurns);
    m_checks[BY_SELECTION]->setEnabled(state.filterBySelection);
}
