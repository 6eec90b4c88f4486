#pragma once
// CRacesModeDialog: the races table's mode panel: the filters panel, the
// view's three flags and the number of turns (only while the second flag is
// on; never below 1 once the field is left or stepped). Each change goes to
// the view's mode setter. A child of its view; UI thread only.
#include <functional>

#include "client/tables/ModePanelRules.h"
#include "client/tables/TableModeDlg.h"

class QCheckBox;
class QSpinBox;

class CRacesModeDialog : public CTableModeDlg {
    Q_OBJECT
public:
    CRacesModeDialog(CTableView* view, IModeAccess<S_RACESMODEVALUES>* access);

    enum EField { FIRST, SECOND, THIRD, FIELDS };
    QCheckBox* Check(int field) const { return m_checks[field]; }
    QSpinBox* Turns() const { return m_turns; }

private:
    void Change(const std::function<void(S_RACESMODEVALUES&)>& edit);
    void Show(const S_RACESMODEVALUES& values);

    IModeAccess<S_RACESMODEVALUES>* m_access;
    S_RACESMODEVALUES m_shown;
    QCheckBox* m_checks[FIELDS];
    QSpinBox* m_turns;
    bool m_showing = false;
};
