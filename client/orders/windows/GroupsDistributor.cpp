#include "client/orders/windows/GroupsDistributor.h"

#include <QKeyEvent>
#include <QPointer>
#include <QProgressBar>

#include "client/foundation/StringTable.h"

namespace {
constexpr int kCaption = 32939;  // the distribute command's text
}

CGroupsDistributor::CGroupsDistributor(const DROP::S_DROPGROUP& group, AUTO::CSmartPtr<CGameDB> db, std::u16string race,
                                       CGroupsDistributorCore::Import import, QWidget* parent)
    : CModalProgress(parent), m_Core(group, std::move(db), std::move(race), std::move(import)) {
    setWindowTitle(LoadResString(kCaption));
    progress->setRange(0, 0);
}

void CGroupsDistributor::Start() {
    m_Cancelled = false;
    if (m_Worker) {
        // The jobs follow one another on the worker; the window only shows their results.
        StopSteps();
        if (!PostJob(true)) QDialog::reject();
        return;
    }
    if (!m_Core.Start()) {
        StopSteps();
        QDialog::reject();
        return;
    }
    progress->setRange(0, std::max(1, m_Core.Range()));
    progress->setValue(0);
}

void CGroupsDistributor::Step() {
    if (!m_Core.Step()) {
        StopSteps();
        accept();
        return;
    }
    ShowProgress();
}

void CGroupsDistributor::ShowProgress() {
    progress->setMaximum(std::max(1, m_Core.Range()));
    progress->setValue(m_Core.Position());
}

bool CGroupsDistributor::PostJob(bool start) {
    CGroupsDistributorCore* core = &m_Core;
    QPointer<CGroupsDistributor> self(this);
    m_Running = m_Worker([core, self, start]() -> std::function<void()> {
        const bool more = start ? core->Start() : core->Step();
        return [self, start, more] {
            if (self) self->JobDone(start, more);
        };
    });
    return m_Running;
}

void CGroupsDistributor::JobDone(bool start, bool more) {
    m_Running = false;
    if (m_Cancelled) {
        QDialog::reject();
        return;
    }
    if (!more) {
        // No turn to work on, or the work is done.
        if (start)
            QDialog::reject();
        else
            accept();
        return;
    }
    ShowProgress();
    // The worker refused (the game closes): the steps done so far stay.
    if (!PostJob(false)) QDialog::reject();
}

void CGroupsDistributor::reject() {
    // A step on the worker still writes into the core: the window closes when it is done.
    if (m_Running) {
        m_Cancelled = true;
        return;
    }
    CModalProgress::reject();
}

void CGroupsDistributor::keyPressEvent(QKeyEvent* event) {
    // Enter does nothing: the run ends by itself or by Cancel.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
    CModalProgress::keyPressEvent(event);
}
