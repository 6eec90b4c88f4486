/*
 * Adds two check boxes below the rows the base panel has put in the grid, and starts them from the
 * view's current mode.
 */
#include "client/objectviews/windows/GroupsInBattleModeDialog.h"

#include <QCheckBox>
#include <QGridLayout>

#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/objectviews/windows/GroupsInBattleView.h"
#include "client/tables/TableStrings.h"

CGroupsInBattleModeDialog::CGroupsInBattleModeDialog(CGroupsInBattleView* view) : CTableModeDlg(view) {
    QGridLayout* grid = Grid();
    int row = grid->rowCount();
    m_colors = new QCheckBox(LoadResString(STRID::TableColorOtherRaces), this);
    m_totals = new QCheckBox(LoadResString(STRID::TableWholeGroups), this);
    grid->addWidget(m_colors, row++, 0, 1, 3);
    grid->addWidget(m_totals, row, 0, 1, 3);
    const CGroupsInBattleMode mode = view->Mode();
    m_colors->setChecked(mode.colorOtherRaces);
    m_totals->setChecked(mode.groupTotals);
    // clicked comes from the user's action and not from setChecked, so loading the start values
    // above never calls the view's setters.
    connect(m_colors, &QCheckBox::clicked, view, &CGroupsInBattleView::SetColorOtherRaces);
    connect(m_totals, &QCheckBox::clicked, view, &CGroupsInBattleView::SetGroupTotals);
}
