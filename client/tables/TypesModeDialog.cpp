/*
 * Edits a table's types mode through four check boxes, a race name, a number and a target, with no
 * separate apply step. Two records are in play: the view's own mode, read anew for each change,
 * and the one the panel shows, which starts from TypesPanelStart and may differ. Each handler
 * passes a small edit to Change, which applies it to both and redraws through Show.
 */
#include "client/tables/TypesModeDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/tables/TableStrings.h"

CTypesModeDialog::CTypesModeDialog(CTableView* view, IModeAccess<S_TYPESMODEVALUES>* access)
    : CTableModeDlg(view), m_access(access), m_frame(access->FrameCommandId()) {
    QGridLayout* grid = Grid();
    int row = grid->rowCount();
    const int texts[] = {STRID::TableRaceFlag, STRID::TableSecondFlag, STRID::TableThirdFlag, STRID::TableFourthFlag};
    // Runs parallel to the texts, and its order must match the indices by which Show addresses the
    // boxes.
    bool S_TYPESMODEVALUES::*members[] = {&S_TYPESMODEVALUES::raceFlag, &S_TYPESMODEVALUES::second,
                                          &S_TYPESMODEVALUES::third, &S_TYPESMODEVALUES::fourth};
    for (int i = 0; i < FIELDS; ++i) {
        m_checks[i] = new QCheckBox(LoadResString(texts[i]), this);
        grid->addWidget(m_checks[i], row + i, 0, 1, i == RACE_FLAG ? 1 : 3);
        // Clicked, not toggled: setChecked in Show would otherwise lead back into Change.
        connect(m_checks[i], &QCheckBox::clicked, this,
                [this, member = members[i]](bool on) { Change([&](S_TYPESMODEVALUES& v) { v.*member = on; }); });
    }
    m_raceName = new QComboBox(this);
    m_raceName->addItems(access->RaceNames());
    grid->addWidget(m_raceName, row + RACE_FLAG, 1, 1, 2);
    row += FIELDS;
    grid->addWidget(new QLabel(LoadResString(STRID::TableValue), this), row, 0);
    m_value = new QLineEdit(this);
    auto* validator = new QDoubleValidator(m_value);
    // The C locale here, in the parsing and in Show keeps the decimal point the same throughout.
    validator->setLocale(QLocale::c());
    m_value->setValidator(validator);
    grid->addWidget(m_value, row++, 1);
    grid->addWidget(new QLabel(LoadResString(STRID::TableTarget), this), row, 0);
    m_target = new QComboBox(this);
    // The item's position is the stored target, 0 to 2, so the order matters.
    for (int id : {STRID::TargetNone, STRID::TableTargetRaces, STRID::TableTargetPlanets})
        m_target->addItem(LoadResString(id));
    grid->addWidget(m_target, row, 1);

    connect(m_raceName, &QComboBox::activated, this,
            [this](int index) { Change([&](S_TYPESMODEVALUES& v) { v.raceName = m_raceName->itemText(index); }); });
    connect(m_value, &QLineEdit::editingFinished, this, [this] {
        bool ok = false;
        const float value = QLocale::c().toFloat(m_value->text(), &ok);
        // Text that does not parse changes nothing; the last shown value comes back.
        if (!ok) return Show(m_shown);
        Change([&](S_TYPESMODEVALUES& v) { v.value = value; });
    });
    connect(m_target, &QComboBox::activated, this,
            [this](int index) { Change([&](S_TYPESMODEVALUES& v) { v.target = index; }); });

    const S_TYPESMODEVALUES mode = access->Mode();
    const S_TYPESMODEVALUES start = TypesPanelStart(mode, m_frame);
    // Outside the ship types frames the fourth flag does not apply: it is switched off.
    if (start.fourth != mode.fourth) {
        // Only the fourth flag is written back; other differences between the start values and the
        // mode stay in the panel.
        S_TYPESMODEVALUES cleared = mode;
        cleared.fourth = false;
        access->SetMode(cleared);
    }
    Show(start);
}

// The change goes into the view's own record; the panel shows it in what it shows.
void CTypesModeDialog::Change(const std::function<void(S_TYPESMODEVALUES&)>& edit) {
    S_TYPESMODEVALUES mode = m_access->Mode();
    const S_TYPESMODEVALUES before = mode;
    edit(mode);
    // An edit that leaves the mode equal is not written, so the view is not told of it.
    if (!(mode == before)) m_access->SetMode(mode);
    S_TYPESMODEVALUES shown = m_shown;
    edit(shown);
    Show(shown);
}

void CTypesModeDialog::Show(const S_TYPESMODEVALUES& values) {
    m_shown = values;
    m_checks[RACE_FLAG]->setChecked(values.raceFlag);
    m_checks[SECOND]->setChecked(values.second);
    m_checks[THIRD]->setChecked(values.third);
    m_checks[FOURTH]->setChecked(values.fourth);
    // A name missing from the list gives -1, which leaves the box without a selection.
    m_raceName->setCurrentIndex(m_raceName->findText(values.raceName));
    m_value->setText(QLocale::c().toString(values.value));
    m_target->setCurrentIndex(values.target >= 0 && values.target <= 2 ? values.target : 0);
    const S_TYPESPANELSTATE state = TypesPanelState(values, m_frame);
    m_raceName->setEnabled(state.raceName);
    m_value->setEnabled(state.value);
    m_target->setEnabled(state.target);
    m_checks[FOURTH]->setEnabled(state.fourth);
    m_checks[SECOND]->setEnabled(state.second);
    m_checks[RACE_FLAG]->setEnabled(state.raceFlag);
}
