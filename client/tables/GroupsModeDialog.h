#pragma once
// CGroupsModeDialog: the groups table's mode panel: the filters panel and the
// groups view's mode (race filter with its race, own groups always, other
// races coloured, whole-group figures, groups of the selected planets with
// the reach in turns, light groups hidden, bold groups in orbit). Each change
// goes to the view's mode setter. Controls follow the rules of
// GroupsPanelState. A child of its view; UI thread only.
#include <functional>

#include "client/tables/ModePanelRules.h"
#include "client/tables/TableModeDlg.h"

class QButtonGroup;
class QCheckBox;
class QSpinBox;

class CGroupsModeDialog : public CTableModeDlg {
    Q_OBJECT
public:
    CGroupsModeDialog(CTableView* view, IModeAccess<S_GROUPSMODEVALUES>* access);

    QButtonGroup* RaceFilter() const { return m_raceFilter; }
    QComboBox* RaceName() const { return m_raceName; }
    QCheckBox* Check(int field) const { return m_checks[field]; }
    QSpinBox* ReachTurns() const { return m_reach; }
    // The check boxes by field.
    enum EField { SHOW_OWN, COLOR_OTHERS, TOTALS, BY_SELECTION, HIDE_LIGHT, MARK_IN_ORBIT, FIELDS };

private:
    void Change(const std::function<void(S_GROUPSMODEVALUES&)>& edit);
    void Show(const S_GROUPSMODEVALUES& values);
    void Enable();

    IModeAccess<S_GROUPSMODEVALUES>* m_access;
    S_GROUPSMODEVALUES m_shown;
    QButtonGroup* m_raceFilter;
    QComboBox* m_raceName;
    QCheckBox* m_checks[FIELDS];
    QSpinBox* m_reach;
    bool m_showing = false;
};
