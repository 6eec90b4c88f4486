/*
 * Puts two check boxes below the base dialog's rows, fills them from the view's mode and writes
 * each click back through the mode setter.
 */
#include "client/tables/IncomingModeDialog.h"

#include <QCheckBox>
#include <QGridLayout>

#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/tables/TableStrings.h"

CIncomingModeDialog::CIncomingModeDialog(CTableView* view, IModeAccess<S_INCOMINGMODEVALUES>* access)
    : CTableModeDlg(view), m_access(access) {
    const int row = Grid()->rowCount();
    m_first = new QCheckBox(LoadResString(STRID::IncomingsOnlySelected), this);
    m_first->setObjectName(QStringLiteral("1300"));
    m_second = new QCheckBox(LoadResString(STRID::IncomingsHideLight), this);
    m_second->setObjectName(QStringLiteral("1005"));
    Grid()->addWidget(m_first, row, 0, 1, 3);
    Grid()->addWidget(m_second, row + 1, 0, 1, 3);
    const S_INCOMINGMODEVALUES shown = access->Mode();
    m_first->setChecked(shown.first);
    m_second->setChecked(shown.second);
    // One handler serves both boxes and picks the flag by comparing the captured pointer with
    // m_first.
    for (QCheckBox* box : {m_first, m_second})
        connect(box, &QCheckBox::clicked, this, [this, box](bool on) {
            // The mode is read anew at each click, so the flag of the other box goes back as the
            // view holds it.
            S_INCOMINGMODEVALUES v = m_access->Mode();
            (box == m_first ? v.first : v.second) = on;
            m_access->SetMode(v);
        });
}
