#include "client/orders/windows/GroupsDistributor.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "client/foundation/StringTable.h"

namespace {
constexpr int kCaption = 32939;  // the distribute command's text
}

CGroupsDistributor::CGroupsDistributor(const DROP::S_DROPGROUP& group, AUTO::CSmartPtr<CGameDB> db, std::u16string race,
                                       CGroupsDistributorCore::Import import, QWidget* parent)
    : QDialog(parent), m_Core(group, std::move(db), std::move(race), std::move(import)) {
    setWindowTitle(LoadResString(kCaption));
    auto* layout = new QVBoxLayout(this);
    m_Bar = new QProgressBar(this);
    m_Bar->setRange(0, 0);
    layout->addWidget(m_Bar);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    m_Timer = new QTimer(this);
    m_Timer->setInterval(0);
    connect(m_Timer, &QTimer::timeout, this, &CGroupsDistributor::Step);
}

int CGroupsDistributor::exec() {
    m_Cancelled = false;
    if (m_Worker && PostJob(true)) return QDialog::exec();
    if (!m_Core.Start()) return QDialog::Rejected;
    m_Bar->setRange(0, std::max(1, m_Core.Range()));
    m_Bar->setValue(0);
    m_Timer->start();
    const int result = QDialog::exec();
    m_Timer->stop();
    return result;
}

void CGroupsDistributor::Step() {
    if (!m_Core.Step()) {
        m_Timer->stop();
        accept();
        return;
    }
    ShowProgress();
}

void CGroupsDistributor::ShowProgress() {
    m_Bar->setMaximum(std::max(1, m_Core.Range()));
    m_Bar->setValue(m_Core.Position());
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
    QDialog::reject();
}

void CGroupsDistributor::keyPressEvent(QKeyEvent* event) {
    // Enter does nothing: the run ends by itself or by Cancel.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
    QDialog::keyPressEvent(event);
}
