#pragma once
// CGroupInSimulatorModeDialog: the mode panel of the simulator's groups
// table: the filters panel and one check box, other races' rows in their
// race colour, whose change goes to every simulator table of the document.
// A child of its view.
#include "client/tables/TableModeDlg.h"

class CGroupsInSimulator;
class QCheckBox;

class CGroupInSimulatorModeDialog : public CTableModeDlg {
    Q_OBJECT
public:
    explicit CGroupInSimulatorModeDialog(CGroupsInSimulator* view);
    QCheckBox* ColorOtherRaces() const { return m_colors; }

private:
    QCheckBox* m_colors;
};
