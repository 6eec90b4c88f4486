/*
 * Shows the three lock keys as labels in a status bar and polls their state. The constructor
 * creates the labels, fills them through Refresh and starts a timer that calls Refresh again every
 * 500 ms. The bar is the parent of both the labels and this object.
 */
#include "client/widgets/LockKeyIndicators.h"

#include <QLabel>
#include <QStatusBar>
#include <QTimer>
#include <optional>

#include "platform/LockKeys.h"

CLockKeyIndicators::CLockKeyIndicators(QStatusBar* bar, const QString& ledsRoot) : QObject(bar), m_ledsRoot(ledsRoot) {
    setObjectName(QStringLiteral("lockKeys"));
    // The order of texts, names and the states in Refresh must follow the Key enum, because
    // Indicator picks labels by it.
    const QString texts[] = {tr("CAP"), tr("NUM"), tr("SCRL")};
    const char* names[] = {"capsLock", "numLock", "scrollLock"};
    for (size_t i = 0; i < m_labels.size(); ++i) {
        QLabel* label = new QLabel(texts[i], bar);
        label->setObjectName(QLatin1String(names[i]));
        label->setAlignment(Qt::AlignCenter);
        // As wide as its text, whether lit or not, so that the bar never jumps.
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(texts[i]) + 8);
        bar->addPermanentWidget(label);
        m_labels[i] = label;
    }
    Refresh();
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &CLockKeyIndicators::Refresh);
    timer->start(500);
}

void CLockKeyIndicators::Refresh() {
    const S_LOCKKEYS keys = ReadLockKeys(m_ledsRoot);
    const std::optional<bool> states[] = {keys.caps, keys.num, keys.scroll};
    for (size_t i = 0; i < m_labels.size(); ++i) {
        // An unknown state is greyed like an unlit key; only the tool tip tells them apart.
        m_labels[i]->setEnabled(states[i].value_or(false));
        m_labels[i]->setToolTip(!states[i]   ? tr("The state of this key is not known here.")
                                : *states[i] ? tr("On")
                                             : tr("Off"));
    }
}
