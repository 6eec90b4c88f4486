/*
 * Turns mouse, key, focus and timer events into map gestures: panning, zooming, selecting,
 * measuring, group drags, picks and a glide to another view and back. m_Mode is the state the
 * events share: a press or a Start call enters a mode, Move carries it on, and a release, Escape
 * or loss of focus ends it. m_Anchor is kept in map coordinates so that it survives scrolling,
 * while m_Band is in screen coordinates and is worked out again from the anchor. The view is
 * changed here directly; capture, cursor, tips, timers, menus and redrawing are asked of the host.
 * The glide runs beside the modes on its own state and timers.
 */
#include "client/mapview/MapPointer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/foundation/Text.h"
#include "client/mapview/MapCommands.h"
#include "client/records/MapFlags.h"
#include "client/turndata/GameFormulas.h"

namespace {
// An inclusive range test, so it depends on the numeric order of the MAPOBJ constants: a kind
// inserted between these two counts as a planet.
bool IsPlanetKind(int32_t kind) { return kind >= MAPOBJ_MOVING_PLANET && kind <= MAPOBJ_PLANET; }

// Distance in map units. The helper gets the map's size along with the differences and returns a
// square, hence the root.
double WrappedDistance(QPointF a, QPointF b, float size) {
    return std::sqrt(double(WrappedDistanceSquared(float(b.x() - a.x()), float(b.y() - a.y()), size)));
}

// Normalized because a drag up or to the left gives a negative size: from (50, 40) to (20, 10)
// becomes the corner (20, 10) with width and height 30.
QRectF BandFrom(QPointF origin, QPointF to) { return QRectF(origin, to).normalized(); }
}  // namespace

CMapPointer::CMapPointer(CMapViewport& view, CViewElemStorage& store, IMapPointerHost& host,
                         const S_DRAWMAPMODE& settings)
    : m_View(view), m_Store(store), m_Host(host), m_Settings(settings) {}

QRect CMapPointer::ClientRect() const { return QRect(QPoint(0, 0), m_View.ClientSize()); }

// The view moves first, so the host hears of a scroll that has already happened.
void CMapPointer::ScrollBy(int dx, int dy) {
    m_View.PanByPixels(dx, dy);
    m_Host.Scrolled(dx, dy);
}

// Releases the capture and resets the mode, nothing else: cursor, tip, status text and the
// auto-scroll timer are left to the caller.
void CMapPointer::EndToIdle() {
    m_Host.SetCapture(false);
    m_Mode = MAPMODE::IDLE;
}

// Ends a drag or a pick: every ring is reset and the summary is asked for again.
void CMapPointer::EndGesture() {
    // The auto-scroll timer is not stopped here, so a caller that may be scrolling has to stop it
    // and clear m_AutoScroll before the mode is lost.
    EndToIdle();
    m_Store.ClearStates();
    m_Host.StatusChanged();
    m_Host.Invalidate(true);
}

void CMapPointer::RightDown(QPoint p, bool shift, bool inClient) {
    switch (m_Mode) {
        case MAPMODE::IDLE:
            m_PressPoint = p;
            m_Host.HideTip();
            m_Anchor = m_View.ScreenToMap(p);
            // With centring on, a press outside the client area opens the menu at once. The mode
            // stays idle, so the release that follows does nothing in RightUp.
            if (m_Settings.Bit(2, MAPFLAGS::RIGHT_CLICK_CENTRES) && !inClient) {
                m_Host.ContextMenu(p, true);
                return;
            }
            m_Host.SetCapture(true);
            // RIGHT_PRESS is still undecided: Move turns it into PAN past the threshold, a left
            // press over an object into MEASURE, and a release before either is a click.
            m_Mode = shift ? MAPMODE::ZOOM_BAND : MAPMODE::RIGHT_PRESS;
            return;
        case MAPMODE::RULER:
            // A right press during a ruler turns it into a circle around the same anchor.
            // Measuring at once shows the circle before the pointer moves again.
            m_Mode = MAPMODE::MEASURE;
            Measure(p);
            m_Host.SetCursor(MAPCURSOR::MEASURE);
            m_Host.Invalidate(false);
            return;
        case MAPMODE::GROUP_DRAG:
        case MAPMODE::GROUP_DRAG_SCROLL:
        case MAPMODE::PICK:
        case MAPMODE::PICK_SCROLL:
            if (m_Mode == MAPMODE::GROUP_DRAG_SCROLL || m_Mode == MAPMODE::PICK_SCROLL) {
                m_Host.StopTimer(MAPTIMER::AUTO_SCROLL);
                m_AutoScroll = false;
            }
            // While picking many, left releases toggle planets and the right press sends the
            // request. It goes out before EndGesture clears the store's states.
            if ((m_Mode == MAPMODE::PICK || m_Mode == MAPMODE::PICK_SCROLL) && m_SubMode == MAPPICK::HYPERCAST_MANY)
                m_Host.HypercastMany();
            if (m_Mode == MAPMODE::GROUP_DRAG || m_Mode == MAPMODE::GROUP_DRAG_SCROLL) {
                EndGesture();
                m_Host.SetCursor(MAPCURSOR::NONE);
                m_Host.SetStatusText(QString());
                // Told last, when the mode is already idle and cursor and status text are reset.
                m_Host.DragEndedByRight();
                return;
            }
            EndGesture();
            return;
        default:
            return;
    }
}

void CMapPointer::RightUp(QPoint p, bool inClient) {
    if (m_Mode != MAPMODE::IDLE) m_Host.Invalidate(true);
    // Other modes ignore the release. MEASURE is one of them: the right button helped to begin it,
    // but it lasts until the left button comes up.
    if (m_Mode != MAPMODE::RIGHT_PRESS && m_Mode != MAPMODE::PAN && m_Mode != MAPMODE::ZOOM_BAND) return;
    m_Host.HideTip();
    m_Host.SetCapture(false);
    // The mode is idle again before the host is called below, so the one that just ended is kept
    // in a local.
    const int mode = m_Mode;
    m_Mode = MAPMODE::IDLE;
    m_Host.SetCursor(MAPCURSOR::NONE);
    // Still RIGHT_PRESS means the pointer did not pass the pan threshold, so this was a click.
    if (mode == MAPMODE::RIGHT_PRESS) {
        if (inClient) {
            if (m_Settings.Bit(2, MAPFLAGS::RIGHT_CLICK_CENTRES)) {
                // Centres on the map point under the press, not under the release, which may lie a
                // few pixels away.
                m_View.CentreOn(m_Anchor);
                m_Host.Invalidate(true);
            } else {
                m_Host.ContextMenu(p, false);
            }
        } else if (!OnWarPeace(p)) {
            // Outside the client area the menu opens, except over the war and peace picture, where
            // a right click has no effect.
            m_Host.ContextMenu(p, true);
        }
        return;
    }
    if (mode == MAPMODE::ZOOM_BAND) {
        const QRectF band = BandFrom(QPointF(m_View.MapToScreen(m_Anchor)), QPointF(p));
        // A band narrower or lower than kMinBand changes nothing. The client size is tested as
        // well because it is the divisor below.
        if (std::min(band.width(), band.height()) >= kMinBand && m_View.ClientSize().width() > 0 &&
            m_View.ClientSize().height() > 0) {
            // Centre first: the band's centre is a screen point and converts correctly only while
            // the old scale is in force.
            m_View.CentreOn(m_View.ScreenToMap(band.center()));
            // The larger ratio is used so that the whole band stays in view: a band of 200 by 300
            // in a client area of 800 by 600 gives 0.25 and 0.5, and the scale is divided by 0.5.
            m_View.DivideScale(
                std::max(band.height() / m_View.ClientSize().height(), band.width() / m_View.ClientSize().width()));
            m_Host.ScaleChanged();
        }
    }
    m_Host.Invalidate(true);
}

void CMapPointer::Move(QPoint p, bool inClient) {
    // Held for the whole method, so that an index from a hit test still fits the store when its
    // record is read. The host's callbacks below run under it too.
    CSingleLock lock(m_Store.m_cs);
    switch (m_Mode) {
        case MAPMODE::IDLE: {
            if (!inClient) {
                m_Host.HideTip();
                if (OnWarPeace(p)) {
                    m_Host.SetCursor(MAPCURSOR::WAR_PEACE);
                    m_Mode = MAPMODE::WAR_PEACE;
                    // With the capture, moves keep arriving after the pointer has left the window;
                    // the hover modes need them to notice that it is gone.
                    m_Host.SetCapture(true);
                } else if (HoverButtons(p)) {
                    m_Mode = MAPMODE::STRIP_BUTTONS;
                    m_Host.SetCapture(true);
                }
                return;
            }
            const S_HITRESULT hit = m_Store.HitTestNear(m_View, p, m_NoteEditing);
            // Without a hit the index is not used; an empty record stands in, whose tip text is
            // not looked at.
            const S_MAPOBJECT record = hit.Found() ? m_Store.Record(hit.index) : S_MAPOBJECT{};
            if (hit.Found() && m_Settings.Bit(1, MAPFLAGS::TOOLTIPS) && m_Host.HasFocus() && !record.tipText.isEmpty())
                m_Host.ShowTip(record.tipText.trimmed(), p + QPoint(10, 4));
            else
                m_Host.HideTip();
            return;
        }
        case MAPMODE::RIGHT_PRESS:
        case MAPMODE::LEFT_PRESS:
            // The axes are tested separately: reaching kPanThreshold on either one starts the pan.
            if (std::abs(p.x() - m_PressPoint.x()) < kPanThreshold &&
                std::abs(p.y() - m_PressPoint.y()) < kPanThreshold)
                return;
            // PAN serves both buttons. This remembers which one began it, so that a left release
            // does not end a pan made with the right.
            m_LeftPan = m_Mode == MAPMODE::LEFT_PRESS;
            m_Mode = MAPMODE::PAN;
            [[fallthrough]];
        case MAPMODE::PAN: {
            m_Host.SetCursor(MAPCURSOR::PAN);
            // The view moves by the gap between the grabbed point and the pointer: grabbed at
            // (100, 100) with the pointer at (130, 90) scrolls by (30, -10).
            const QPoint grabbed = m_View.MapToScreen(m_Anchor);
            ScrollBy(p.x() - grabbed.x(), p.y() - grabbed.y());
            // Taken again under the pointer, so the next move measures from here.
            m_Anchor = m_View.ScreenToMap(p);
            return;
        }
        case MAPMODE::ZOOM_BAND:
        case MAPMODE::SELECT_BAND:
            m_Band = BandFrom(QPointF(m_View.MapToScreen(m_Anchor)), QPointF(p));
            m_Host.Invalidate(false);
            return;
        case MAPMODE::MEASURE:
            Measure(p);
            m_Host.Invalidate(false);
            return;
        case MAPMODE::TRACK_RULER:
        case MAPMODE::TRACK_RULER_SCROLL:
        case MAPMODE::RULER:
        case MAPMODE::RULER_SCROLL:
            Ruler(p);
            // May switch m_Mode to its scrolling twin or back, which is why both twins share this
            // case.
            AutoScroll(p);
            return;
        case MAPMODE::GROUP_DRAG:
        case MAPMODE::GROUP_DRAG_SCROLL:
            // Unlike a ruler's anchor, which stays at its start, the drag's anchor follows the
            // pointer.
            m_Anchor = m_View.ScreenToMap(p);
            AutoScroll(p);
            m_Host.DragHover(p);
            return;
        case MAPMODE::PICK:
        case MAPMODE::PICK_SCROLL: {
            // The line from where the pick started to the pointer.
            const QPointF start = QPointF(m_View.MapToScreen(m_Anchor));
            // Not normalized: the rectangle stands for a line, and a negative width or height
            // keeps its direction.
            m_Band = QRectF(start, QSizeF(p.x() - start.x(), p.y() - start.y()));
            AutoScroll(p);
            m_Host.PickHover(m_SubMode, p);
            m_Host.Invalidate(false);
            return;
        }
        case MAPMODE::STRIP_BUTTONS:
            if (!HoverButtons(p)) EndToIdle();
            return;
        case MAPMODE::WAR_PEACE:
            if (!OnWarPeace(p)) {
                EndToIdle();
                m_Host.SetCursor(MAPCURSOR::NONE);
            }
            return;
        default:
            return;
    }
}

bool CMapPointer::OnWarPeace(QPoint p) const {
    // The picture reacts to the pointer in these two states alone.
    if (m_Strip.warPeace != 3 && m_Strip.warPeace != 4) return false;
    // With a strip 800 wide and a picture 40 wide, x from 756 to 799 counts: the picture and 4
    // pixels to its left.
    return p.y() >= m_Strip.top && p.x() >= m_Strip.width - m_Strip.pictureWidth - 4 && p.x() < m_Strip.width;
}

// Goes through the whole list without stopping at a hit, so that a button the pointer has left is
// reset too. The states set here are what LeftDown later reads to find the pressed button.
bool CMapPointer::HoverButtons(QPoint p) {
    bool changed = false, hot = false;
    for (S_STRIPBUTTON& b : m_Buttons) {
        const QRect square(b.x, m_Strip.top + b.y, kStripButtonSize, kStripButtonSize);
        const int state = square.contains(p) ? 1 : 0;
        hot = hot || state == 1;
        if (b.state != state) {
            b.state = state;
            changed = true;
        }
    }
    if (changed) m_Host.StripChanged();
    return hot;
}

void CMapPointer::Ruler(QPoint p) {
    const QPointF origin = QPointF(m_View.MapToScreen(m_Anchor));
    // A signed size again, as the ruler is a line from the anchor to the pointer.
    m_Band = QRectF(origin, QPointF(p) - origin);
    // Finds the object the ruler began at from the anchor's present place on the screen, as no
    // index is kept between moves.
    const S_HITRESULT start = m_Store.HitTestNear(m_View, origin, false);
    const S_HITRESULT current = m_Store.HitTestNear(m_View, p, false);
    const float size = m_View.MapSize();
    const double d1 = WrappedDistance(m_DragOrigin, m_View.ScreenToMap(p), size);
    QString status = CStringTable::Format(STRID::MapDistance, {FormatDistance(d1)});
    double tip = d1;
    if (current.Found()) {
        const S_MAPOBJECT cur = m_Store.Record(current.index);
        if (current.index == start.index) {
            // Back over the starting object the status text is emptied; the tip still shows the
            // pointer's own distance.
            status.clear();
        } else if (IsPlanetKind(cur.kind) && start.Found()) {
            const S_MAPOBJECT from = m_Store.Record(start.index);
            // Over a planet the distance snaps to the planet itself, or to its target point when
            // that is what was hit, instead of the pointer's position.
            const QPointF at = current.onTarget ? QPointF(cur.targetX, cur.targetY) : QPointF(cur.x, cur.y);
            const double d2 = WrappedDistance(m_DragOrigin, at, size);
            tip = d2;
            // Another inclusive range over the MAPOBJ order. These starts are given by coordinates
            // to two decimals, a planet by its name.
            if (from.kind >= MAPOBJ_GROUP && from.kind <= MAPOBJ_INCOMING_GROUP)
                status =
                    CStringTable::Format(STRID::MapPointDistance, {QString::number(double(from.x), 'f', 2),
                                                                   QString::number(double(from.y), 'f', 2),
                                                                   WStringToCString(cur.name), FormatDistance(d2)});
            else if (IsPlanetKind(from.kind))
                status =
                    CStringTable::Format(STRID::MapPlanetDistance,
                                         {WStringToCString(from.name), WStringToCString(cur.name), FormatDistance(d2)});
            else
                status = CStringTable::Format(STRID::MapDistance, {FormatDistance(d2)});
        }
    }
    m_Host.SetStatusText(status);
    m_Host.ShowTip(FormatDistance(tip), p + QPoint(10, 4));
    m_Host.Invalidate(false);
}

// The radius is the distance from the anchor to the pointer, and the band is that circle converted
// to the screen.
void CMapPointer::Measure(QPoint p) {
    const double d = WrappedDistance(m_Anchor, m_View.ScreenToMap(p), m_View.MapSize());
    m_Band = m_View.MapCircleToScreen(m_Anchor, float(d));
    m_Host.ShowTip(FormatDistance(d), p + QPoint(10, 4));
}

void CMapPointer::AutoScroll(QPoint p) {
    const QRect r = ClientRect().adjusted(kScrollMargin, kScrollMargin, -kScrollMargin, -kScrollMargin);
    // QRect::right() and bottom() lie one pixel inside the true edge, hence the + 1 here and
    // below.
    const bool outside = p.x() < r.left() || p.x() > r.right() + 1 || p.y() < r.top() || p.y() > r.bottom() + 1;
    const bool scrollingMode = m_Mode == MAPMODE::TRACK_RULER_SCROLL || m_Mode == MAPMODE::RULER_SCROLL ||
                               m_Mode == MAPMODE::GROUP_DRAG_SCROLL || m_Mode == MAPMODE::PICK_SCROLL;
    if (outside) {
        if (!scrollingMode) {
            // Relies on MAPMODE numbering: each scrolling mode must directly follow its plain one,
            // since entering adds one and leaving subtracts one.
            ++m_Mode;
            m_Host.StartTimer(MAPTIMER::AUTO_SCROLL, 100);
            m_AutoScroll = true;
        }
        const int ox = p.x() < r.left() ? p.x() - r.left() : (p.x() > r.right() + 1 ? p.x() - (r.right() + 1) : 0);
        const int oy = p.y() < r.top() ? p.y() - r.top() : (p.y() > r.bottom() + 1 ? p.y() - (r.bottom() + 1) : 0);
        // The overshoot is cut to steps of 5 and reversed, so the map moves against the pointer:
        // 12 pixels past the left edge gives -12, then -10, and a step of 10. Below 5 pixels the
        // step is zero and the timer skips it.
        m_ScrollStep = QPoint(-(ox / 5) * 5, -(oy / 5) * 5);
    } else if (scrollingMode) {
        --m_Mode;
        m_Host.StopTimer(MAPTIMER::AUTO_SCROLL);
        m_AutoScroll = false;
    }
}

void CMapPointer::LeftDown(QPoint p, bool shift, bool ctrl, bool inClient) {
    CSingleLock lock(m_Store.m_cs);
    // Notes are edited by the notes tool; only the strip stays the pointer's.
    if (m_NoteEditing && m_Mode != MAPMODE::STRIP_BUTTONS && m_Mode != MAPMODE::WAR_PEACE) return;
    // A left press while the right button is held, and not yet panning, measures from the object
    // hit; without a hit the right press goes on.
    if (m_Mode == MAPMODE::RIGHT_PRESS) {
        const S_HITRESULT hit = m_Store.HitTest(m_View, p, false);
        if (!hit.Found()) return;
        const S_MAPOBJECT o = m_Store.Record(hit.index);
        m_Host.SetCursor(MAPCURSOR::MEASURE);
        m_Mode = MAPMODE::MEASURE;
        m_DragOrigin = m_Anchor = QPointF(o.x, o.y);
        m_Host.Invalidate(false);
        return;
    }
    if (m_Mode == MAPMODE::STRIP_BUTTONS) {
        // The hover states left by the last Move decide, not p. The mode stays, so the button can
        // be pressed again without moving away.
        for (size_t i = 0; i < m_Buttons.size(); ++i)
            if (m_Buttons[i].state == 1) m_Host.StripButtonPressed(int(i));
        return;
    }
    if (m_Mode == MAPMODE::WAR_PEACE) {
        m_Host.WarPeacePressed(m_Strip.warPeace);
        return;
    }
    // Picks and group drags act on the left release, so a press during them is ignored here.
    if (m_Mode != MAPMODE::IDLE || !inClient) return;
    if (shift) {
        m_Anchor = m_View.ScreenToMap(p);
        // Emptied at once so that the band of an earlier gesture is not used if the button comes
        // up without a move.
        m_Band = QRectF(QPointF(p), QSizeF(0, 0));
        m_Mode = MAPMODE::SELECT_BAND;
        m_Host.SetCapture(true);
        return;
    }
    if (ctrl) {
        const S_HITRESULT hit = m_Store.HitTest(m_View, p, false);
        if (!hit.Found() || !m_Host.HasDocument()) return;
        const S_MAPOBJECT o = m_Store.Record(hit.index);
        // No mode is entered and no capture taken, so the release finds idle and just redraws.
        if (IsPlanetKind(o.kind)) m_Host.ToggleSelection(o);
        return;
    }
    // Away from every object the left button drags the map, as map programs do.
    if (!m_Store.HitTestNear(m_View, p, false).Found()) {
        // Kept for both outcomes: Move measures the pan threshold from it, and LeftUp selects at
        // this point if no pan came of it.
        m_PressPoint = p;
        m_Anchor = m_View.ScreenToMap(p);
        m_Host.HideTip();
        m_Host.SetCapture(true);
        m_Mode = MAPMODE::LEFT_PRESS;
        return;
    }
    const S_HITRESULT hit = m_Store.HitTest(m_View, p, false);
    if (!hit.Found() || !m_Host.HasDocument()) return;
    const S_MAPOBJECT o = m_Store.Record(hit.index);
    m_DragOrigin = m_Anchor = QPointF(o.x, o.y);
    // The default for whatever was hit; a group of the two kinds below changes it to TRACK_RULER.
    m_Mode = MAPMODE::RULER;
    if (o.kind == MAPOBJ_UNIDENTIFIED_GROUP || o.kind == MAPOBJ_INCOMING_GROUP) {
        m_Mode = MAPMODE::TRACK_RULER;
        m_Host.TrackObject(o);
        m_Host.Invalidate(true);
    } else if ((o.kind == MAPOBJ_MOVING_PLANET || o.kind == MAPOBJ_MOVING_PLANET_ALT) && hit.onTarget) {
        // A press on a moving planet's target measures from that target and leaves the selection
        // alone.
        m_DragOrigin = m_Anchor = QPointF(o.targetX, o.targetY);
    } else if (IsPlanetKind(o.kind)) {
        SetSelectionPoint(QPointF(o.x, o.y));
        m_Host.SelectClicked(o);
    }
    // Worked out after the branches, as the anchor may have moved to the target.
    m_Band = QRectF(QPointF(m_View.MapToScreen(m_Anchor)), QSizeF(0, 0));
    m_Host.SetCapture(true);
}

// Called by LeftUp, which already holds the store's lock. Objects other than planets, and hits on
// a target point, leave the selection as it was.
void CMapPointer::ClickNearest(QPoint p) {
    const S_HITRESULT hit = m_Store.HitTest(m_View, p, false);
    if (!hit.Found() || hit.onTarget || !m_Host.HasDocument()) return;
    const S_MAPOBJECT o = m_Store.Record(hit.index);
    if (!IsPlanetKind(o.kind)) return;
    SetSelectionPoint(QPointF(o.x, o.y));
    m_Host.SelectClicked(o);
}

void CMapPointer::LeftUp(QPoint p) {
    CSingleLock lock(m_Store.m_cs);
    switch (m_Mode) {
        case MAPMODE::LEFT_PRESS:
            EndToIdle();
            // LeftDown found nothing by HitTestNear; the click is now tried with HitTest at the
            // place of the press.
            ClickNearest(m_PressPoint);
            m_Host.Invalidate(true);
            return;
        case MAPMODE::PAN:
            if (!m_LeftPan) return;
            EndToIdle();
            m_LeftPan = false;
            m_Host.SetCursor(MAPCURSOR::NONE);
            m_Host.Invalidate(true);
            return;
        case MAPMODE::MEASURE:
            m_Host.HideTip();
            EndToIdle();
            m_Host.Invalidate(true);
            return;
        case MAPMODE::TRACK_RULER_SCROLL:
        case MAPMODE::RULER_SCROLL:
            m_Host.StopTimer(MAPTIMER::AUTO_SCROLL);
            m_AutoScroll = false;
            [[fallthrough]];
        case MAPMODE::TRACK_RULER:
        case MAPMODE::RULER:
            EndToIdle();
            m_Host.HideTip();
            m_Host.SetStatusText(QString());
            m_Host.Invalidate(true);
            return;
        case MAPMODE::SELECT_BAND: {
            EndToIdle();
            // The band still holds the rectangle of the last move, as ending the mode does not
            // clear it. An empty result leaves the selection untouched.
            const std::vector<S_STORAGELINK> links = m_Store.PlanetsInBand(m_View, m_Band);
            if (!links.empty()) m_Host.AddToSelection(links);
            m_Host.Invalidate(true);
            return;
        }
        case MAPMODE::GROUP_DRAG:
        case MAPMODE::GROUP_DRAG_SCROLL:
            if (m_Mode == MAPMODE::GROUP_DRAG_SCROLL) {
                m_Host.StopTimer(MAPTIMER::AUTO_SCROLL);
                m_AutoScroll = false;
                // Back to the plain mode because the drag may go on after this drop; the next move
                // outside the margin starts the scrolling again.
                m_Mode = MAPMODE::GROUP_DRAG;
            }
            // The host sends what was dropped; a drag that goes on waits for the next drop.
            if (!m_Host.DragDrop(p)) {
                EndGesture();
                m_Host.SetCursor(MAPCURSOR::NONE);
            }
            return;
        case MAPMODE::PICK:
        case MAPMODE::PICK_SCROLL:
            // Picking many planets does not end here: a release toggles a planet in reach, and the
            // pick lasts until a right press, Escape or loss of focus.
            if (m_SubMode == MAPPICK::HYPERCAST_MANY) {
                const S_HITRESULT hit = m_Store.HitTest(m_View, p, false);
                if (hit.Found() && !hit.onTarget) {
                    const S_MAPOBJECT o = m_Store.Record(hit.index);
                    if (IsPlanetKind(o.kind) && o.inReach) m_Host.ToggleSelection(o);
                }
                m_Host.Invalidate(true);
                return;
            }
            if (m_Mode == MAPMODE::PICK_SCROLL) {
                m_Host.StopTimer(MAPTIMER::AUTO_SCROLL);
                m_AutoScroll = false;
            }
            // Idle before the host is told, since StartPick refuses to begin while another mode is
            // active.
            EndToIdle();
            if (m_SubMode == MAPPICK::ROUTE || m_SubMode == MAPPICK::ROUTE_DRAG || m_SubMode == MAPPICK::MOVE_TARGET)
                m_Host.PickEnded(m_SubMode, p);
            if (m_SubMode == MAPPICK::HYPERCAST_ONE) {
                // The planet under the pointer becomes the selection the request goes to;
                // a release far from every planet sends nothing.
                const S_HITRESULT hit = m_Store.HitTestNear(m_View, p, false);
                const S_MAPOBJECT o = hit.Found() ? m_Store.Record(hit.index) : S_MAPOBJECT{};
                if (hit.Found() && !hit.onTarget && IsPlanetKind(o.kind)) {
                    m_Host.SelectClicked(o);
                    m_Host.HypercastOne();
                }
            }
            // The rest of EndGesture without its EndToIdle, which has already run; a second call
            // would undo a mode the host began in the callbacks above.
            m_Store.ClearStates();
            m_Host.StatusChanged();
            m_Host.Invalidate(true);
            return;
        default:
            m_Host.Invalidate(true);
            return;
    }
}

// Takes Windows virtual key codes: 27 is Escape, 37 to 40 are the left, up, right and down arrows.
// Returns whether the key was used.
bool CMapPointer::KeyDown(int virtualKey) {
    switch (virtualKey) {
        case 27:
            // Escape first ends what is under way; it takes another press, from idle, to ask for
            // closing.
            if (m_Mode != MAPMODE::IDLE) {
                if (m_AutoScroll) {
                    m_Host.StopTimer(MAPTIMER::AUTO_SCROLL);
                    m_AutoScroll = false;
                }
                m_Host.HideTip();
                EndGesture();
            } else if (m_CloseOnEscape) {
                m_Host.CloseRequested();
            }
            return true;
        case 37:
            // The map moves opposite to the arrow, so that the view travels in the arrow's
            // direction.
            ScrollBy(kArrowStep, 0);
            break;
        case 38:
            ScrollBy(0, kArrowStep);
            break;
        case 39:
            ScrollBy(-kArrowStep, 0);
            break;
        case 40:
            ScrollBy(0, -kArrowStep);
            break;
        default:
            return false;
    }
    m_Host.Invalidate(true);
    return true;
}

void CMapPointer::FocusLost() {
    m_Host.HideTip();
    if (m_Mode == MAPMODE::IDLE) return;
    // m_AutoScroll tells that the timer runs without listing the scrolling modes.
    if (m_AutoScroll) {
        m_Host.StopTimer(MAPTIMER::AUTO_SCROLL);
        m_AutoScroll = false;
    }
    EndGesture();
}

void CMapPointer::StartDrag(QPointF anchor) {
    // A gesture under way is ended in favour of the drag, whereas StartPick gives way to it and
    // returns false.
    if (m_Mode != MAPMODE::IDLE) {
        if (m_AutoScroll) {
            m_Host.StopTimer(MAPTIMER::AUTO_SCROLL);
            m_AutoScroll = false;
        }
        m_Host.HideTip();
        EndGesture();
    }
    m_Anchor = anchor;
    m_Host.SetCapture(true);
    m_Mode = MAPMODE::GROUP_DRAG;
    m_SubMode = 0;
    m_Host.SetCursor(MAPCURSOR::DRAG);
    m_Host.Invalidate(false);
}

bool CMapPointer::StartPick(int subMode, QPointF start) {
    if (m_Mode != MAPMODE::IDLE) return false;
    m_Anchor = start;
    m_Band = QRectF(QPointF(m_View.MapToScreen(start)), QSizeF(0, 0));
    m_Host.SetCursor(MAPCURSOR::POINTER);
    m_Host.SetCapture(true);
    m_Mode = MAPMODE::PICK;
    m_SubMode = subMode;
    m_Host.Invalidate(false);
    return true;
}

S_SNAPSHOT CMapPointer::Interpolate(int step) const {
    const S_VIEWPOSITION at =
        StepViewPosition(S_VIEWPOSITION{m_GlideStart.x, m_GlideStart.y, m_GlideStart.scale},
                         S_VIEWPOSITION{m_GlideTarget.x, m_GlideTarget.y, m_GlideTarget.scale}, step, m_View.MapSize());
    // Starts from a copy, so whatever else the snapshot holds stays as it was at the start of the
    // glide.
    S_SNAPSHOT s = m_GlideStart;
    s.x = at.x;
    s.y = at.y;
    s.scale = at.scale;
    return s;
}

// m_GlideState is 0 at rest, 1 on the way to the target, 3 while held there and 2 on the way back.
// A call during 1 or 2 does nothing; during 3 it asks for the pause again.
void CMapPointer::Glide(QPoint cursor) {
    if (m_GlideState == 0) {
        const QPointF centre = m_View.ScreenToMap(m_View.ClientCentre());
        const QPointF under = m_View.ScreenToMap(QPointF(cursor));
        m_GlideStart = m_View.Snapshot();
        // The target is worked out on a copy, so the view on show does not jump before the first
        // step.
        CMapViewport target = m_View;
        // Shifted by the centre minus the point under the cursor: centre at 500 and cursor over
        // 620 lowers x by 120. The sum can leave the map, hence WrapOrigin before the result is
        // taken.
        target.Snapshot().x = float(m_GlideStart.x + centre.x() - under.x());
        target.Snapshot().y = float(m_GlideStart.y + centre.y() - under.y());
        target.WrapOrigin();
        m_GlideTarget = target.Snapshot();
        m_GlideTarget.scale = m_GlideScale;
        m_GlideStep = 0;
        m_GlideState = 1;
        m_Host.StartTimer(MAPTIMER::GLIDE, 60);
    } else if (m_GlideState == 3) {
        m_Host.StartTimer(MAPTIMER::GLIDE_PAUSE, 300);
    }
}

// Zooming while held at the target sets the scale for later glides too. Changing the target as
// well makes the way back begin at the scale now on show.
void CMapPointer::ScaleChangedByZoom(float scale) {
    if (m_GlideState != 3) return;
    m_GlideScale = scale;
    m_GlideTarget.scale = scale;
}

void CMapPointer::Timer(int id) {
    if (id == MAPTIMER::AUTO_SCROLL) {
        if ((m_Mode == MAPMODE::TRACK_RULER_SCROLL || m_Mode == MAPMODE::GROUP_DRAG_SCROLL ||
             m_Mode == MAPMODE::PICK_SCROLL) &&
            !m_ScrollStep.isNull())
            ScrollBy(m_ScrollStep.x(), m_ScrollStep.y());
        return;
    }
    if (id == MAPTIMER::GLIDE_PAUSE) {
        // The pause is over, so the way back begins, from whatever step was reached. The timer is
        // stopped by hand to make it fire once.
        if (m_GlideState == 1 || m_GlideState == 3) m_GlideState = 2;
        m_Host.StopTimer(MAPTIMER::GLIDE_PAUSE);
        return;
    }
    if (id != MAPTIMER::GLIDE) return;
    if (m_GlideState == 1) {
        ++m_GlideStep;
        m_View.Snapshot() = Interpolate(m_GlideStep);
        if (m_GlideStep >= kGlideSteps) {
            m_GlideState = 3;
            m_Host.StartTimer(MAPTIMER::GLIDE_PAUSE, 300);
        }
    } else if (m_GlideState == 2) {
        // Drawn before the step is lowered, so that step 0, the starting view, is shown too: from
        // step 3 the ticks draw 3, 2, 1 and 0, and the last one stops the timer.
        m_View.Snapshot() = Interpolate(m_GlideStep);
        if (m_GlideStep == 0) {
            m_GlideState = 0;
            m_Host.StopTimer(MAPTIMER::GLIDE);
        } else {
            --m_GlideStep;
        }
    } else {
        // While held at the target the glide timer keeps ticking; leaving here spares a redraw at
        // each tick.
        return;
    }
    m_Host.ScaleChanged();
    m_Host.Invalidate(true);
}
