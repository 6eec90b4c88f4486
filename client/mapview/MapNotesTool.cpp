/*
 * Turns presses, moves and releases of the pointer into new, moved or removed notes in the
 * document, one gesture at a time. A press hit-tests the store's records and, by the current tool,
 * opens the editor or starts an arrow or a move. Moves only update the pointer or offset the
 * overlay is drawn from; the document is written on release. After writing notes it calls
 * NotesChanged, so that the map's records are built again from the document.
 */
#include "client/mapview/MapNotesTool.h"

#include <cmath>

namespace {
bool IsNote(const S_MAPOBJECT& o) { return o.kind == MAPOBJ_NOTE || o.kind == MAPOBJ_NOTE_MARKED; }
}  // namespace

CMapNotesTool::CMapNotesTool(CMapViewport& view, CViewElemStorage& store, IMapDocument& doc, IMapNotesHost& host)
    : m_View(view), m_Store(store), m_Doc(doc), m_Host(host) {}

// Drops a running gesture without writing it to the document. The set is emptied before MarkNotes,
// so that the store is given an empty choice.
void CMapNotesTool::Reset() {
    if (m_Gesture != IDLE) m_Host.SetCapture(false);
    m_Gesture = IDLE;
    m_Tool = SELECT;
    m_Offset = QPointF();
    m_Selected.clear();
    m_Store.MarkNotes(m_Selected);
}

// With size 100, start 10 and delta 80 become 110 and -20: the end stays at 90. A delta of exactly
// half is left alone, and the start may leave the range 0 to size.
void CMapNotesTool::ShortWay(float& start, float& delta, float size) {
    if (!(size > 0) || !(std::fabs(delta) > size / 2)) return;
    if (delta > 0) {
        start += size;
        delta -= size;
    } else {
        start -= size;
        delta += size;
    }
}

void CMapNotesTool::LeftDown(QPoint p, bool ctrl) {
    if (m_Gesture != IDLE) return;
    int32_t id = -1;
    QPoint anchor = p;
    {
        // Held across both calls so that the hit index still names the same record when it is
        // read, and released before the document and host are called.
        CSingleLock lock(m_Store.m_cs);
        const S_HITRESULT hit = m_Store.HitTest(m_View, p, true);
        if (hit.Found()) {
            const S_MAPOBJECT o = m_Store.Record(hit.index);
            if (IsNote(o)) {
                id = o.number;
                anchor = m_View.MapToScreen(QPointF(o.bounds.left(), o.bounds.bottom()));
            }
        }
    }
    switch (m_Tool) {
        case TEXT: {
            if (id < 0) {
                const QPointF at = m_View.ScreenToMap(QPointF(p));
                id = m_Doc.AddNote(1, float(at.x()), float(at.y()), 0, 0);
                if (id < 0) return;
            } else {
                S_MAPNOTE note;
                if (!m_Doc.FindNote(id, note)) return;
                note.flags |= 1;  // its text is not drawn while the editor shows it
                m_Doc.UpdateNote(note);
            }
            m_Host.NotesChanged();
            m_Host.OpenEditor(id, anchor);
            return;
        }
        case ARROW:
            m_Anchor = m_View.ScreenToMap(QPointF(p));
            m_Pointer = p;
            m_Gesture = DRAW_ARROW;
            m_Host.SetCapture(true);
            m_Host.Invalidate();
            return;
        default:
            if (id < 0) return;
            // Without Ctrl even a press on a chosen note reduces the choice to that one, so
            // dragging several needs Ctrl.
            if (!ctrl) m_Selected.clear();
            m_Selected.insert(id);
            m_Store.MarkNotes(m_Selected);
            m_MoveStart = QPointF(p);
            m_Offset = QPointF();
            m_Gesture = MOVE;
            m_Host.SetCapture(true);
            m_Host.Invalidate();
            return;
    }
}

void CMapNotesTool::Move(QPoint p) {
    if (m_Gesture == DRAW_ARROW) {
        m_Pointer = p;
        m_Host.Invalidate();
    } else if (m_Gesture == MOVE) {
        const double scale = m_View.Snapshot().scale > 0 ? m_View.Snapshot().scale : 1.0;
        // Taken from the press point in client pixels, not added up: 30 pixels at scale 2 give 15
        // map units.
        m_Offset = (QPointF(p) - m_MoveStart) / scale;
        m_Host.Invalidate();
    }
}

QRectF CMapNotesTool::ArrowBand() const {
    const QPointF from = QPointF(m_View.MapToScreen(m_Anchor));
    // Width or height is negative when the pointer is left of or above the anchor.
    return QRectF(from.x(), from.y(), m_Pointer.x() - from.x(), m_Pointer.y() - from.y());
}

void CMapNotesTool::LeftUp(QPoint p) {
    if (m_Gesture == DRAW_ARROW) {
        m_Gesture = IDLE;
        m_Host.SetCapture(false);
        const QPointF end = m_View.ScreenToMap(QPointF(p));
        float x = float(m_Anchor.x()), y = float(m_Anchor.y());
        float dx = float(end.x()) - x, dy = float(end.y()) - y;
        const float size = m_View.MapSize();
        ShortWay(x, dx, size);
        ShortWay(y, dy, size);
        // A click without a drag draws nothing.
        if (dx != 0 || dy != 0) {
            m_Doc.AddNote(2, x, y, dx, dy);
            m_Host.NotesChanged();
        }
        m_Host.Invalidate();
        return;
    }
    if (m_Gesture != MOVE) return;
    m_Gesture = IDLE;
    m_Host.SetCapture(false);
    // The release point is not used; the last Move decides the offset.
    const QPointF offset = m_Offset;
    m_Offset = QPointF();
    if (offset.isNull()) {
        m_Host.Invalidate();
        return;
    }
    const float size = m_View.MapSize();
    auto wrap = [size](float v) {
        if (!(size > 0)) return v;
        // fmod keeps the sign: with size 100, 130 becomes 30, and -30 becomes 70 by the next line.
        v = std::fmod(v, size);
        return v < 0 ? v + size : v;
    };
    for (int32_t id : m_Selected) {
        S_MAPNOTE note;
        // A note removed meanwhile stays removed.
        if (!m_Doc.FindNote(id, note)) continue;
        note.x = wrap(note.x + float(offset.x()));
        note.y = wrap(note.y + float(offset.y()));
        m_Doc.UpdateNote(note);
    }
    m_Host.NotesChanged();
    m_Host.Invalidate();
}

void CMapNotesTool::DeleteSelected() {
    std::set<int> flagged;
    m_Store.CollectFlagged(flagged);
    // Collected from the store's flagged records before anything is removed; the set names each
    // note once.
    std::set<int32_t> ids;
    for (int index : flagged) {
        const S_MAPOBJECT o = m_Store.Record(index);
        if (IsNote(o)) ids.insert(o.number);
    }
    for (int32_t id : ids) m_Doc.RemoveNote(id);
    for (int32_t id : ids) m_Selected.erase(id);
    m_Host.NotesChanged();
}

void CMapNotesTool::EditorClosed(int32_t id, const std::u16string* text) {
    S_MAPNOTE note;
    if (!m_Doc.FindNote(id, note)) return;
    if (text) note.text = *text;
    // An arrow note may have no text and stays.
    if (note.kind == 1 && note.text.empty()) {
        // An empty text note shows nothing and could never be clicked again.
        m_Doc.RemoveNote(id);
    } else {
        note.flags &= ~1;
        m_Doc.UpdateNote(note);
    }
    m_Host.NotesChanged();
}

void CMapNotesTool::MarkSelected() { m_Store.MarkNotes(m_Selected); }
