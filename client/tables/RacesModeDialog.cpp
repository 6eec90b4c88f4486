/*
 * Keeps two mode records in step with the controls: the view's own, reached through the access
 * interface, and the panel's m_shown. A control's signal hands Change a small edit function, which
 * is applied to both records. Show then writes the panel's record back to the controls, with
 * m_showing raised so that the number field does not report this as a new edit.
 */
#include "client/tables/RacesModeDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>

#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/tables/TableStrings.h"

namespace {

// A number field whose arrows never step below 1 (typing may go lower until the field is left).
class CTurnsSpin : public QSpinBox {
public:
    explicit CTurnsSpin(QWidget* parent) : QSpinBox(parent) { setRange(-999, 9999); }
    void stepBy(int steps) override { setValue(StepNumber(value(), steps, 1)); }
};

}  // namespace

CRacesModeDialog::CRacesModeDialog(CTableView* view, IModeAccess<S_RACESMODEVALUES>* access)
    : CTableModeDlg(view), m_access(access) {
    QGridLayout* grid = Grid();
    int row = grid->rowCount();
    const int texts[] = {STRID::TableFirstFlag, STRID::TableSecondFlag, STRID::TableThirdFlag};
    bool S_RACESMODEVALUES::*members[] = {&S_RACESMODEVALUES::first, &S_RACESMODEVALUES::second,
                                          &S_RACESMODEVALUES::third};
    // Texts and members run parallel in the order of EField, so index i gives a box its caption
    // and the flag it edits.
    for (int i = 0; i < FIELDS; ++i) {
        m_checks[i] = new QCheckBox(LoadResString(texts[i]), this);
        grid->addWidget(m_checks[i], row++, 0, 1, 3);
        // clicked comes from the user only, not from setChecked, so Show can set the boxes without
        // the m_showing test the number field needs.
        connect(m_checks[i], &QCheckBox::clicked, this,
                [this, member = members[i]](bool on) { Change([&](S_RACESMODEVALUES& v) { v.*member = on; }); });
    }
    grid->addWidget(new QLabel(LoadResString(STRID::TableTurns), this), row, 0);
    m_turns = new CTurnsSpin(this);
    grid->addWidget(m_turns, row, 1);
    connect(m_turns, &QSpinBox::valueChanged, this, [this](int turns) {
        if (m_showing) return;
        Change([&](S_RACESMODEVALUES& v) { v.turns = turns; });
    });
    // A count of 0 or less left in the field becomes 1.
    connect(m_turns, &QSpinBox::editingFinished, this, [this] {
        // setValue raises valueChanged, so the correction reaches the mode too: a 0 left in the
        // field becomes 1 in both.
        if (m_turns->value() <= 0) m_turns->setValue(1);
    });
    Show(access->Mode());
}

// The change goes into the view's own record; the panel shows it in what it shows.
void CRacesModeDialog::Change(const std::function<void(S_RACESMODEVALUES&)>& edit) {
    S_RACESMODEVALUES mode = m_access->Mode();
    const S_RACESMODEVALUES before = mode;
    edit(mode);
    // An edit that leaves the record equal, such as setting the turns already set, does not reach
    // the setter.
    if (!(mode == before)) m_access->SetMode(mode);
    S_RACESMODEVALUES shown = m_shown;
    edit(shown);
    Show(shown);
}

void CRacesModeDialog::Show(const S_RACESMODEVALUES& values) {
    m_showing = true;
    m_shown = values;
    m_checks[FIRST]->setChecked(values.first);
    m_checks[SECOND]->setChecked(values.second);
    m_checks[THIRD]->setChecked(values.third);
    m_turns->setValue(values.turns);
    m_turns->setEnabled(values.second);
    m_showing = false;
}
