/*
 * Adds four flags, a race drop-down and a button that clears the race below the base dialog's
 * rows. Handlers pass an edit to Change, which applies it to the view's mode and to m_shown, and
 * Show then brings the widgets in line with m_shown.
 */
#include "client/tables/PlanetsModeDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QPushButton>

#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/tables/TableStrings.h"

CPlanetsModeDialog::CPlanetsModeDialog(CTableView* view, IModeAccess<S_PLANETSMODEVALUES>* access)
    : CTableModeDlg(view), m_access(access) {
    QGridLayout* grid = Grid();
    int row = grid->rowCount();
    // The index ties a text, a member and a check box together, so both arrays must follow the
    // order of the field constants that Show uses.
    const int texts[] = {STRID::TableFirstFlag, STRID::TableSecondFlag, STRID::TableRaceFlag, STRID::TableFourthFlag};
    bool S_PLANETSMODEVALUES::*members[] = {&S_PLANETSMODEVALUES::first, &S_PLANETSMODEVALUES::second,
                                            &S_PLANETSMODEVALUES::raceFlag, &S_PLANETSMODEVALUES::fourth};
    for (int i = 0; i < FIELDS; ++i) {
        m_checks[i] = new QCheckBox(LoadResString(texts[i]), this);
        // The race flag's box takes one column, leaving room in its row for the drop-down and the
        // button.
        grid->addWidget(m_checks[i], row + i, 0, 1, i == RACE_FLAG ? 1 : 3);
        connect(m_checks[i], &QCheckBox::clicked, this,
                [this, member = members[i]](bool on) { Change([&](S_PLANETSMODEVALUES& v) { v.*member = on; }); });
    }
    m_raceName = new QComboBox(this);
    m_raceName->addItems(access->RaceNames());
    grid->addWidget(m_raceName, row + RACE_FLAG, 1);
    m_noRace = new QPushButton(LoadResString(STRID::TableNoRace), this);
    grid->addWidget(m_noRace, row + RACE_FLAG, 2);
    connect(m_raceName, &QComboBox::activated, this,
            [this](int index) { Change([&](S_PLANETSMODEVALUES& v) { v.raceName = m_raceName->itemText(index); }); });
    connect(m_noRace, &QPushButton::clicked, this, [this] {
        // Clears the name and sets the flag in one edit, so the view gets a single mode change and
        // the drop-down stays enabled.
        Change([&](S_PLANETSMODEVALUES& v) {
            v.raceName.clear();
            v.raceFlag = true;
        });
    });
    Show(access->Mode());
}

// The change goes into the view's own record; the panel shows it in what it shows.
void CPlanetsModeDialog::Change(const std::function<void(S_PLANETSMODEVALUES&)>& edit) {
    // Starts from the view's current mode, so only what the edit touches differs from it; an
    // unchanged result is not sent to the setter.
    S_PLANETSMODEVALUES mode = m_access->Mode();
    const S_PLANETSMODEVALUES before = mode;
    edit(mode);
    if (!(mode == before)) m_access->SetMode(mode);
    S_PLANETSMODEVALUES shown = m_shown;
    edit(shown);
    Show(shown);
}

// Needs no guard against re-entry, since clicked and activated are not emitted when code sets a
// state or an index.
void CPlanetsModeDialog::Show(const S_PLANETSMODEVALUES& values) {
    m_shown = values;
    m_checks[FIRST]->setChecked(values.first);
    m_checks[SECOND]->setChecked(values.second);
    m_checks[RACE_FLAG]->setChecked(values.raceFlag);
    m_checks[FOURTH]->setChecked(values.fourth);
    // An empty or unknown name that matches no entry gives index -1, which shows no race.
    m_raceName->setCurrentIndex(m_raceName->findText(values.raceName));
    m_raceName->setEnabled(values.raceFlag);
}
