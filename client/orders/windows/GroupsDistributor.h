#pragma once
// CGroupsDistributor: the window of one distribution run: a progress bar and
// Cancel, the work done a step at a time so the window stays responsive.
// Accepted when the run is done, rejected when cancelled or when there is no
// turn to work on; lines of finished steps stay in the turn either way.
// Given a worker (the game's), every step, with its reading of the turn and
// its import, runs there and the window only follows the results; a Cancel
// while a step runs closes the window when that step is done. Without one the
// steps run from the window's event loop. User-interface thread only.
#include <functional>

#include "client/orders/GroupsDistributorCore.h"
#include "client/widgets/InputDialogs.h"

class CGroupsDistributor : public CModalProgress {
public:
    CGroupsDistributor(const DROP::S_DROPGROUP& group, AUTO::CSmartPtr<CGameDB> db, std::u16string race,
                       CGroupsDistributorCore::Import import, QWidget* parent = nullptr);
    // Runs a job off the windows' thread, then the function it returns back on
    // the windows' thread; false when it cannot take the job.
    using Job = std::function<std::function<void()>()>;
    using Worker = std::function<bool(Job)>;
    void RunStepsOn(Worker worker) { m_Worker = std::move(worker); }

    // The core; read it only after exec() returned (a step may be running until then).
    CGroupsDistributorCore& Core() { return m_Core; }
    void reject() override;

protected:
    void Start() override;
    void Cancel() override {}
    void Step() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The worker's road: each job runs the core, its answer comes back here.
    bool PostJob(bool start);
    void JobDone(bool start, bool more);
    void ShowProgress();
    CGroupsDistributorCore m_Core;
    Worker m_Worker;
    bool m_Running = false;    // a job is on the worker
    bool m_Cancelled = false;  // Cancel came while it was
};
