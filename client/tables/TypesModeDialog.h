#pragma once
// CTypesModeDialog: the ship types table's mode panel: the filters panel, the
// race flag with its race, the second, third and fourth flags, the value (set
// when the field is left) and the target (none, to races, to planets). What
// the panel shows at first and which controls are enabled depend on the frame
// the view lives in (TypesPanelStart, TypesPanelState). Each change goes to the
// view's mode setter. A child of its view; UI thread only.
#include <functional>

#include "client/tables/ModePanelRules.h"
#include "client/tables/TableModeDlg.h"

class QCheckBox;
class QLineEdit;

class CTypesModeDialog : public CTableModeDlg {
    Q_OBJECT
public:
    CTypesModeDialog(CTableView* view, IModeAccess<S_TYPESMODEVALUES>* access);

    enum EField { RACE_FLAG, SECOND, THIRD, FOURTH, FIELDS };
    QCheckBox* Check(int field) const { return m_checks[field]; }
    QComboBox* RaceName() const { return m_raceName; }
    QLineEdit* Value() const { return m_value; }
    QComboBox* Target() const { return m_target; }

private:
    void Change(const std::function<void(S_TYPESMODEVALUES&)>& edit);
    void Show(const S_TYPESMODEVALUES& values);

    IModeAccess<S_TYPESMODEVALUES>* m_access;
    int m_frame;
    S_TYPESMODEVALUES m_shown;
    QCheckBox* m_checks[FIELDS];
    QComboBox* m_raceName;
    QLineEdit* m_value;
    QComboBox* m_target;
};
