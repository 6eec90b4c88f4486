#pragma once
// CGroupsInBattleModeDialog: the mode panel of a battle's groups table: the
// filters panel and two check boxes (other races coloured, whole-group
// figures), each change going to the view's setter. A child of its view.
#include "client/tables/TableModeDlg.h"

class CGroupsInBattleView;
class QCheckBox;

class CGroupsInBattleModeDialog : public CTableModeDlg {
    Q_OBJECT
public:
    explicit CGroupsInBattleModeDialog(CGroupsInBattleView* view);
    QCheckBox* ColorOtherRaces() const { return m_colors; }
    QCheckBox* GroupTotals() const { return m_totals; }

private:
    QCheckBox* m_colors;
    QCheckBox* m_totals;
};
