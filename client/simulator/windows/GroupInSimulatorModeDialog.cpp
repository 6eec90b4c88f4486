/*
 * Adds one check box below the filters panel of the base dialog and ties it to the view, which
 * owns the flag.
 */
#include "client/simulator/windows/GroupInSimulatorModeDialog.h"

#include <QCheckBox>
#include <QGridLayout>

#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/simulator/windows/GroupsInSimulator.h"

CGroupInSimulatorModeDialog::CGroupInSimulatorModeDialog(CGroupsInSimulator* view) : CTableModeDlg(view) {
    QGridLayout* grid = Grid();
    m_colors = new QCheckBox(LoadResString(STRID::TableColorOtherRaces), this);
    grid->addWidget(m_colors, grid->rowCount(), 0, 1, 3);
    m_colors->setChecked(view->Mode().colorOtherRaces);
    // setChecked above does not emit clicked, so opening the panel publishes nothing.
    connect(m_colors, &QCheckBox::clicked, view, &CGroupsInSimulator::SetColorOtherRaces);
}
