#pragma once
// CMapNotesTool: the pointer while the map edits the player's notes. With the
// text tool a click opens the note editor on the note under it or on a new
// note there; with the arrow tool a drag draws an arrow note (taken the short
// way across the map's seam); with the select tool a click chooses a note
// (Ctrl adds it), a drag moves the chosen notes, and Delete removes them.
// Clicks find only notes, never planets.
//
// The notes live in the document (IMapDocument's note store); the tool
// writes them there and asks its host to build the map again. It owns no
// window. Points are client pixels; one thread (the window's).
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <cstdint>
#include <set>
#include <string>

#include "client/mapview/MapDocument.h"
#include "client/mapview/MapViewport.h"
#include "client/mapview/ViewElemStorage.h"

class IMapNotesHost {
public:
    virtual ~IMapNotesHost() = default;
    virtual void SetCapture(bool on) = 0;
    // Repaint the overlays (the picture stays).
    virtual void Invalidate() = 0;
    // The document's notes changed: the map's objects are built again.
    virtual void NotesChanged() = 0;
    // Opens the note editor on the note, growing right and up from the client point.
    virtual void OpenEditor(int32_t id, QPoint anchor) = 0;
};

class CMapNotesTool {
public:
    enum : int { SELECT = 0, TEXT = 1, ARROW = 2 };
    // The tool's own gestures (the pointer's mode numbers for the same gestures).
    enum : int { IDLE = 0, DRAW_ARROW = 12, MOVE = 16 };

    CMapNotesTool(CMapViewport& view, CViewElemStorage& store, IMapDocument& doc, IMapNotesHost& host);

    int Tool() const { return m_Tool; }
    // The text tool's command switches between text and select; the arrow command chooses arrows.
    void ToggleTextTool() { m_Tool = m_Tool == TEXT ? SELECT : TEXT; }
    void ChooseArrowTool() { m_Tool = ARROW; }
    void Reset();

    void LeftDown(QPoint p, bool ctrl);
    void Move(QPoint p);
    void LeftUp(QPoint p);
    // Removes the chosen notes; the map is built again even when none was chosen.
    void DeleteSelected();
    // The editor of the note closed with its text (null: unchanged). The note's
    // editing mark is cleared; a text note left without text is removed.
    void EditorClosed(int32_t id, const std::u16string* text);

    int Gesture() const { return m_Gesture; }
    // Drawing an arrow: from the anchor's client point to the pointer (client pixels).
    QRectF ArrowBand() const;
    // Moving: the offset so far in map units.
    QPointF MoveOffset() const { return m_Offset; }
    const std::set<int32_t>& Selected() const { return m_Selected; }
    // Marks the chosen notes in the store's records (after a new set of records arrived).
    void MarkSelected();

    // The arrow from start to end the short way on a wrapping map of side size:
    // the start moves by one side when the difference exceeds half of it.
    static void ShortWay(float& start, float& delta, float size);

private:
    CMapViewport& m_View;
    CViewElemStorage& m_Store;
    IMapDocument& m_Doc;
    IMapNotesHost& m_Host;
    int m_Tool = SELECT;
    int m_Gesture = IDLE;
    QPointF m_Anchor;  // map units
    QPoint m_Pointer;
    QPointF m_MoveStart;  // map units
    QPointF m_Offset;
    std::set<int32_t> m_Selected;
};
