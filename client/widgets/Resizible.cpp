/*
 * Lays out a dialog's controls for its current size and stores its position. Each layout starts
 * from the rectangles recorded by AddControl and the client size recorded by InitResizing, never
 * from the previous layout, so rounding does not build up over many resizes. Resize and move
 * events also save the position, but only after RestoreWindowPosition has run.
 */
#include "client/widgets/Resizible.h"

#include <QMoveEvent>
#include <QResizeEvent>

#include "client/foundation/TextScan.h"
#include "platform/Profile.h"

void IResizible::InitResizing(QWidget* d) {
    dialog = d;
    initialWindowRect = d->frameGeometry();
    // The size every later growth is measured against; controls must be recorded while the dialog
    // still has it.
    initialClientRect = QRect(QPoint(0, 0), d->size());
}

void IResizible::AddControl(QWidget* control, int anchor) {
    // Before InitResizing there is no dialog, and the control is silently not recorded.
    if (!control || !dialog) return;
    controls.push_back({control->geometry(), anchor, control});
}

QString IResizible::Section() const { return QStringLiteral("Dialog\\%1").arg(dialogId); }

void IResizible::RestoreWindowPosition() {
    if (!dialog) return;
    // Set even when nothing is stored, since it is what lets SaveWindowRect write. Until then,
    // early resize and move events cannot overwrite the stored position.
    positionLoaded = true;
    CProfile* profile = CProfile::App();
    if (!profile) return;
    const QString value = profile->GetString(Section(), QStringLiteral("WndPosition"));
    std::vector<S_SCANFIELD> f;
    // All four numbers are needed; a partial value leaves the dialog where it is.
    if (value.isEmpty() || CTextScan::Scan(value.toStdU16String(), "%d,%d,%d,%d", f) != 4) return;
    dialog->move(int(f[0].integer), int(f[1].integer));
    dialog->resize(int(f[2].integer), int(f[3].integer));
}

void IResizible::SaveWindowRect() {
    if (!positionLoaded || !dialog) return;
    const QRect r = dialog->geometry();
    if (r.isEmpty()) return;
    if (CProfile* profile = CProfile::App())
        profile->WriteString(Section(), QStringLiteral("WndPosition"),
                             QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()));
}

// Shifts the four edges separately; right and bottom are exclusive, so width is right - left.
// Growing from 560x320 to 660x360 gives dx 100, dy 40 and hx 50, and a Grow control of 544x260
// becomes 644x300 at the same corner.
QRect IResizible::AnchoredRect(const QRect& r, int anchor, const QSize& initialClient, const QSize& client) {
    const int dx = client.width() - initialClient.width();
    const int dy = client.height() - initialClient.height();
    const int hx = client.width() / 2 - initialClient.width() / 2;
    int left = r.x(), top = r.y(), right = r.x() + r.width(), bottom = r.y() + r.height();
    auto move = [&](int l, int t, int rr, int b) {
        left += l;
        top += t;
        right += rr;
        bottom += b;
    };
    switch (anchor) {
        case FollowRight:
            move(dx, 0, dx, 0);
            break;
        case FollowBottom:
            move(0, dy, 0, dy);
            break;
        case Grow:
            move(0, 0, dx, dy);
            break;
        case GrowHeight:
            move(0, 0, 0, dy);
            break;
        case FollowCorner:
            move(dx, dy, dx, dy);
            break;
        case GrowWidthFollowBottom:
            move(0, dy, dx, dy);
            break;
        case FollowRightGrowHeight:
            move(dx, 0, dx, dy);
            break;
        case CentreFollowBottom:
            move(hx, dy, hx, dy);
            break;
        case GrowWidth:
            move(0, 0, dx, 0);
            break;
        // The pair's inner edges both move by hx, so the gap between the two stays the same while
        // each takes half of the growth.
        case LeftOfPairFollowBottom:
            move(0, dy, hx, dy);
            break;
        case RightOfPairFollowBottom:
            move(hx, dy, dx, dy);
            break;
        // An unknown anchor keeps the recorded rectangle.
        default:
            break;
    }
    return QRect(QPoint(left, top), QSize(right - left, bottom - top));
}

void IResizible::Resize(int width, int height) {
    if (!dialog) return;
    SaveWindowRect();
    for (const S_CONTROL& c : controls) {
        if (!c.control) continue;  // destroyed since: the others still move
        c.control->setGeometry(AnchoredRect(c.rect, c.anchor, initialClientRect.size(), QSize(width, height)));
    }
}

void CResizableDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The event carries the client size, the same measure as initialClientRect.
    Resize(event->size().width(), event->size().height());
}

void CResizableDialog::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    SaveWindowRect();
}
