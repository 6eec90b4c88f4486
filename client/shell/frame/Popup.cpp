/*
 * Shows notices as rows in a modeless tool window that hides instead of closing, so rows pile up
 * over its lifetime. Texts come in through Deliver, which queues them to the dialog's thread,
 * where AddNotices appends them and brings the window up. The profile, when there is one, carries
 * the window's place and column width from one run to the next; it must outlive the dialog, whose
 * destructor still writes to it.
 */
#include "client/shell/frame/Popup.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "platform/Profile.h"

namespace {

QString Section() { return QStringLiteral("Dialog\\%1").arg(CPopupNotify::kDialogId); }

}  // namespace

CPopupNotify::CPopupNotify(CProfile* profile, QWidget* parent) : QDialog(parent, Qt::Tool), m_profile(profile) {
    setObjectName(QStringLiteral("dialog%1").arg(kDialogId));
    setWindowTitle(LoadResString(STRID::Notices));
    setModal(false);
    m_list = new QTreeWidget(this);
    m_list->setColumnCount(1);
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setMouseTracking(true);  // hot tracking
    m_hide = new QPushButton(LoadResString(STRID::NoticesHide), this);
    connect(m_hide, &QPushButton::clicked, this, &QWidget::hide);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(m_hide, 0, Qt::AlignRight);
    resize(360, 200);

    if (m_profile) {
        const QStringList parts =
            m_profile->GetString(Section(), QStringLiteral("WndPosition")).split(QLatin1Char(','));
        // The place is stored as left, top, width and height, such as "100,50,360,200". Anything
        // but four whole numbers with a positive width and height is ignored and the 360 by 200
        // size stays. Left and top may be negative, as on a screen left of the main one.
        bool ok = parts.size() == 4;
        int v[4] = {};
        for (int i = 0; ok && i < 4; ++i) v[i] = parts[i].trimmed().toInt(&ok);
        if (ok && v[2] > 0 && v[3] > 0) setGeometry(v[0], v[1], v[2], v[3]);
    }
    // Leaves room for a vertical scroll bar, so its appearance does not force a horizontal one: a
    // 340 pixel viewport and a 16 pixel bar give 323.
    const int defWidth = m_list->viewport()->width() - style()->pixelMetric(QStyle::PM_ScrollBarExtent) - 1;
    const int width = m_profile ? m_profile->GetInt(Section(), QStringLiteral("Text"), defWidth) : defWidth;
    m_list->setColumnWidth(0, std::max(width, 20));
    // Connected after the width is set, so opening the dialog does not write the default to the
    // profile; only later changes are stored.
    connect(m_list->header(), &QHeaderView::sectionResized, this, [this](int, int, int newSize) {
        if (m_profile) m_profile->WriteInt(Section(), QStringLiteral("Text"), newSize);
    });
}

// The Hide button does not pass through closeEvent, so a place changed before hiding that way is
// stored here.
CPopupNotify::~CPopupNotify() { SavePlace(); }

void CPopupNotify::SavePlace() {
    if (!m_profile) return;
    const QRect r = geometry();
    m_profile->WriteString(Section(), QStringLiteral("WndPosition"),
                           QStringLiteral("%1,%2,%3,%4").arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height()));
}

// An empty list adds no row but still shows and raises the window.
void CPopupNotify::AddNotices(const QStringList& texts) {
    for (const QString& t : texts) new QTreeWidgetItem(m_list, QStringList{t});
    if (!texts.isEmpty()) m_list->scrollToItem(m_list->topLevelItem(m_list->topLevelItemCount() - 1));
    show();
    raise();
}

// Always queued, even when called on the dialog's own thread, so the rows appear only once its
// event loop runs. The lambda holds its own copy of the texts, and Qt drops the call if the dialog
// is destroyed first.
void CPopupNotify::Deliver(const QStringList& texts) {
    QMetaObject::invokeMethod(
        this, [this, texts] { AddNotices(texts); }, Qt::QueuedConnection);
}

QStringList CPopupNotify::Rows() const {
    QStringList out;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) out << m_list->topLevelItem(i)->text(0);
    return out;
}

void CPopupNotify::closeEvent(QCloseEvent* event) {
    // Closing only hides: the rows are kept for the next delivery.
    SavePlace();
    hide();
    event->ignore();
}
