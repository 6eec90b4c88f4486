#pragma once
// CIncomingModeDialog: the incoming groups table's mode panel: the filters
// panel and the view's two mode flags, each change through the view's mode
// setter. A child of its view; UI thread only.
#include "client/tables/ModePanelRules.h"
#include "client/tables/TableModeDlg.h"

class QCheckBox;

class CIncomingModeDialog : public CTableModeDlg {
    Q_OBJECT
public:
    CIncomingModeDialog(CTableView* view, IModeAccess<S_INCOMINGMODEVALUES>* access);
    QCheckBox* First() const { return m_first; }
    QCheckBox* Second() const { return m_second; }

private:
    IModeAccess<S_INCOMINGMODEVALUES>* m_access;
    QCheckBox* m_first;
    QCheckBox* m_second;
};
