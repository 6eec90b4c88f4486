/*
 * Reads a turn's broadcast text under the database lock and does the scroll arithmetic for showing
 * it. The scroll state holds the text's size and the client's size; each new size or scroll step
 * ends in SetPosition, whose clamp keeps a position between 0 and Maximum.
 */
#include "client/tables/sections/BroadcastsText.h"

#include <algorithm>

#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/readers/TurnReader.h"

void CBroadcastsTask::Run(const S_REFRESHCONTEXT& context, IDescriptionsAccess*) {
    // The results are reset first, so a run that returns early leaves an empty text and not an
    // older one.
    m_text.clear();
    m_found = false;
    m_key = context.key;
    if (!context.gameData) return;
    AUTO::CSmartPtr<CGameDB> db = context.gameData->Find(context.key);
    if (!db) return;
    CObjectLock<CGameDB> lock(db.Get());
    CTurnReader(*db).GetBroadcast(m_text);
    m_found = true;
}

void CBroadcastsText::SetText(const QString& text, int width, int height) {
    m_text = text;
    m_width = std::max(0, width);
    m_height = std::max(0, height);
    // Setting a position to itself clamps it to the new range: 300 becomes 120 when the maximum
    // drops to 120, while a position still in range is kept.
    SetPosition(Horizontal, m_x);
    SetPosition(Vertical, m_y);
}

void CBroadcastsText::SetClientSize(int width, int height) {
    m_clientWidth = std::max(0, width);
    m_clientHeight = std::max(0, height);
    SetPosition(Horizontal, m_x);
    SetPosition(Vertical, m_y);
}

// A text 500 high in a page of 200 gives 300. A text smaller than the page gives 0, not a negative
// bound, which std::clamp could not take.
int CBroadcastsText::Maximum(EBar bar) const { return std::max(0, Extent(bar) - Page(bar)); }

void CBroadcastsText::SetPosition(EBar bar, int position) {
    (bar == Horizontal ? m_x : m_y) = std::clamp(position, 0, Maximum(bar));
}

void CBroadcastsText::Scroll(EBar bar, int code, int thumb) {
    const int at = Position(bar);
    switch (code) {
        case LineUp:
            SetPosition(bar, at - kLineStep);
            break;
        case LineDown:
            SetPosition(bar, at + kLineStep);
            break;
        case PageUp:
            SetPosition(bar, at - kPageStep);
            break;
        case PageDown:
            SetPosition(bar, at + kPageStep);
            break;
        case ThumbTrack:
            SetPosition(bar, thumb);
            break;
        default:
            // Releasing the thumb keeps the position reached while dragging it.
            break;
    }
}

void CBroadcastsText::Wheel(int delta) {
    if (delta == 0) return;
    // Only the sign counts: a delta of 120 and one of 15 both move up 10 pixels.
    Scroll(Vertical, delta > 0 ? LineUp : LineDown);
}

bool CBroadcastsText::Key(int key) {
    switch (key) {
        case Qt::Key_PageUp:
            Scroll(Vertical, PageUp);
            return true;
        case Qt::Key_PageDown:
            Scroll(Vertical, PageDown);
            return true;
        case Qt::Key_Home:
            SetPosition(Horizontal, 0);
            SetPosition(Vertical, 0);
            return true;
        case Qt::Key_Left:
            Scroll(Horizontal, LineUp);
            return true;
        case Qt::Key_Right:
            Scroll(Horizontal, LineDown);
            return true;
        case Qt::Key_Up:
            Scroll(Vertical, LineUp);
            return true;
        case Qt::Key_Down:
            Scroll(Vertical, LineDown);
            return true;
        default:
            return false;
    }
}
