#pragma once
// CGroupsDistributor: the window of one distribution run: a progress bar and
// Cancel, the work done a step at a time from the event loop so the window
// stays responsive. Accepted when the run is done, rejected when cancelled or
// when there is no turn to work on; lines of finished steps stay in the turn
// either way. User-interface thread only.
#include <QDialog>

#include "client/orders/GroupsDistributorCore.h"

class QProgressBar;
class QTimer;

class CGroupsDistributor : public QDialog {
public:
    CGroupsDistributor(const DROP::S_DROPGROUP& group, AUTO::CSmartPtr<CGameDB> db, std::u16string race,
                       CGroupsDistributorCore::Import import, QWidget* parent = nullptr);
    CGroupsDistributorCore& Core() { return m_Core; }
    int exec() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Step();
    CGroupsDistributorCore m_Core;
    QProgressBar* m_Bar;
    QTimer* m_Timer;
};
