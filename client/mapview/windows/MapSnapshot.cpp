/*
 * Shows the bookmark pictures in a row between two arrows and turns clicks into scrolling or a
 * jump of the map. Create fetches the pictures once and fixes the panel's size from their number,
 * so a bookmark stored later appears when the panel is next opened. Mouse moves work out the hot
 * area, which painting highlights and a press acts on. m_Offset is the list position of the
 * leftmost picture and is written to the profile at every step.
 */
#include "client/mapview/windows/MapSnapshot.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "client/foundation/StringTable.h"
#include "client/mapview/windows/MapPanelTexts.h"
#include "platform/Profile.h"

namespace MapsMode {

namespace {
const QString kSection = QStringLiteral("Dialog\\221");
const QString kOffset = QStringLiteral("Offset");
}  // namespace

bool CMapSnapshot::Create(CZELKView* view) {
    m_View = view;
    view->Panels().FillThumbnails(m_Thumbnails);
    // With no bookmark the placeholder alone would not say what the panel is for.
    if (m_Thumbnails.size() == 1 && m_Thumbnails[0].index < 0)
        m_Hint = CStringTable::Get(MAPPANELTEXT::BOOKMARKS_EMPTY);
    // One picture takes 68 + 24 = 92 pixels, or 392 with the hint; four or more take 296.
    const int w = WidthFor(m_Thumbnails.size()) + (m_Hint.isEmpty() ? 0 : kHintWidth);
    m_Left = QRect(0, 0, 10, kHeight);
    m_Right = QRect(w - 10, 0, 10, kHeight);
    m_Pictures = QRect(12, 0, WidthFor(m_Thumbnails.size()) - 24, kHeight);
    const CProfile* profile = CProfile::App();
    m_Offset = std::max(0, profile ? profile->GetInt(kSection, kOffset, 0) : 0);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, moves would arrive only while a button is held, and nothing would light up
    // under the pointer.
    setMouseTracking(true);
    setFixedSize(w, kHeight);
    return true;
}

void CMapSnapshot::SetOffset(int offset) {
    // Only the lower end is limited here; the upper one comes from RightArrowActive. With six
    // bookmarks the right arrow works at offsets 0 and 1 and stops at 2, where 2 + 4 reaches the
    // count.
    m_Offset = std::max(0, offset);
    if (CProfile* profile = CProfile::App()) profile->WriteInt(kSection, kOffset, m_Offset);
    update();
}

void CMapSnapshot::DrawArrow(QPainter& p, const QRect& area, bool right, bool active) {
    const QPointF c = QRectF(area).center();
    QPainterPath path;
    path.moveTo(c + QPointF(right ? -3 : 3, -5));
    path.lineTo(c + QPointF(right ? 3 : -3, 0));
    path.lineTo(c + QPointF(right ? -3 : 3, 5));
    path.closeSubpath();
    p.fillPath(path, palette().color(active ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
}

void CMapSnapshot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width();
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(10, 0, 10, kHeight);
    p.drawLine(w - 11, 0, w - 11, kHeight);
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(11, 0, 11, kHeight);
    p.drawLine(w - 10, 0, w - 10, kHeight);
    DrawArrow(p, m_Left, false, LeftArrowActive());
    DrawArrow(p, m_Right, true, RightArrowActive());
    if (m_Hot == 1 || m_Hot == 2) {
        p.setPen(palette().color(QPalette::Light));
        p.setBrush(Qt::NoBrush);
        // drawRect's outline reaches one pixel beyond the rectangle's size, so the rectangle is
        // made one smaller to stay within the arrow's area.
        p.drawRect((m_Hot == 1 ? m_Left : m_Right).adjusted(0, 0, -1, -1));
    }
    for (int i = 0; i < kShown; ++i) {
        const size_t index = size_t(m_Offset + i);
        if (index >= m_Thumbnails.size()) break;
        const QPoint at = PictureAt(i);
        p.drawImage(at, m_Thumbnails[index].image);
        // The hint is set only when the placeholder is the single picture, so it is drawn once, to
        // the right of it.
        if (!m_Hint.isEmpty()) {
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(QRect(at.x() + kCell, 2, kHintWidth - 14, kHeight - 4),
                       Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, m_Hint);
        }
        if (m_Hot == 3 && m_HotIndex == i) {
            p.fillRect(QRect(at, QSize(64, 64)), QColor::fromRgba(0x40FFFFFF));
            p.setPen(palette().color(QPalette::Light));
            // Two pixels outside the picture on each side: the outline covers 68 x 68 pixels,
            // exactly one cell.
            p.drawRect(QRect(at, QSize(64, 64)).adjusted(-2, -2, 1, 1));
        }
    }
}

void CMapSnapshot::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    int hot = 0, index = 0;
    if (m_Left.contains(pos) && LeftArrowActive())
        hot = 1;
    else if (m_Right.contains(pos) && RightArrowActive())
        hot = 2;
    else if (m_Pictures.contains(pos)) {
        hot = 3;
        // The pictures' area starts at x = 12 and each cell is 68 wide: x = 150 gives 138 / 68 =
        // 2, the third picture shown.
        index = std::clamp((pos.x() - 12) / kCell, 0, kShown - 1);
    }
    // Repaints only when the hot area changes, not at every move.
    if (hot != m_Hot || index != m_HotIndex) {
        m_Hot = hot;
        m_HotIndex = index;
        update();
    }
}

void CMapSnapshot::leaveEvent(QEvent*) {
    m_Hot = 0;
    update();
}

void CMapSnapshot::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // Brings the hot area up to date for the press point. After an arrow has made its last step
    // m_Hot still names it, and this makes the next press there do nothing.
    mouseMoveEvent(e);
    if (m_Hot == 1) {
        SetOffset(m_Offset - 1);
    } else if (m_Hot == 2) {
        SetOffset(m_Offset + 1);
    } else if (m_Hot == 3) {
        const size_t index = size_t(m_Offset + m_HotIndex);
        // A place without a picture is ignored; the hot index counts from the leftmost picture
        // shown, so the offset is added first.
        if (index < m_Thumbnails.size() && m_View) m_View->SetPosition(m_Thumbnails[index].snapshot);
    }
}

}  // namespace MapsMode
