#pragma once
// CPlanetsModeDialog: the planets table's mode panel: the filters panel, the
// view's first, second and fourth flags, and the race flag with its race
// (the drop-down only while the flag is on; "no race" picks the flag with an
// empty race). Each change goes to the view's mode setter. A child of its
// view; UI thread only.
#include <functional>

#include "client/tables/ModePanelRules.h"
#include "client/tables/TableModeDlg.h"

class QCheckBox;

class CPlanetsModeDialog : public CTableModeDlg {
    Q_OBJECT
public:
    CPlanetsModeDialog(CTableView* view, IModeAccess<S_PLANETSMODEVALUES>* access);

    enum EField { FIRST, SECOND, RACE_FLAG, FOURTH, FIELDS };
    QCheckBox* Check(int field) const { return m_checks[field]; }
    QComboBox* RaceName() const { return m_raceName; }
    QPushButton* NoRace() const { return m_noRace; }

private:
    void Change(const std::function<void(S_PLANETSMODEVALUES&)>& edit);
    void Show(const S_PLANETSMODEVALUES& values);

    IModeAccess<S_PLANETSMODEVALUES>* m_access;
    S_PLANETSMODEVALUES m_shown;
    QCheckBox* m_checks[FIELDS];
    QComboBox* m_raceName;
    QPushButton* m_noRace;
};
