#pragma once
// CMapPointer: the pointer-mode state machine of a map window. Every gesture
// goes through it: the hover tip, panning with the right button, the zoom
// band, measuring, the rulers that start at objects, clicks, Ctrl-clicks and
// Shift-bands that select, the planet picks' hypercast ends, the keys, the
// auto-scroll near the edges and the glide to a point and back.
//
// It owns no window: it changes the viewport and the element store it is
// given and asks its host (the window) for everything else: capture, timers,
// cursors, the tip, repaints, the selection of the document. Points are client
// pixels. One thread (the window's).
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>
#include <vector>

#include "client/mapview/MapSettings.h"
#include "client/mapview/MapViewport.h"
#include "client/mapview/ViewElemStorage.h"

namespace MAPMODE {
enum : int {
    IDLE = 0,
    RIGHT_PRESS = 1,
    PAN = 2,
    ZOOM_BAND = 3,
    MEASURE = 4,
    TRACK_RULER = 5,
    TRACK_RULER_SCROLL = 6,
    RULER = 7,
    RULER_SCROLL = 8,
    SELECT_BAND = 9,
    GROUP_DRAG = 10,
    GROUP_DRAG_SCROLL = 11,
    PICK = 12,
    PICK_SCROLL = 13,
    STRIP_BUTTONS = 14,
    WAR_PEACE = 15,
    MOVE_NOTES = 16,
    // The left button went down on empty space: a drag of 5 pixels pans as the right button
    // does, a release where it went down is a click.
    LEFT_PRESS = 17,
};
}

// Pick kinds of mode 12.
namespace MAPPICK {
enum : int { ROUTE = 0, HYPERCAST_ONE = 1, HYPERCAST_MANY = 2, MOVE_TARGET = 3, ARROW_NOTE = 4, ROUTE_DRAG = 5 };
}

namespace MAPCURSOR {
enum : int { NONE = 0, WAR_PEACE = 106, POINTER = 178, POINTER_SHIFT = 179, MEASURE = 180, PAN = 213, DRAG = 215 };
}

namespace MAPTIMER {
enum : int { AUTO_SCROLL = 7420, GLIDE = 7703, GLIDE_PAUSE = 7709 };
}

class IMapPointerHost {
public:
    virtual ~IMapPointerHost() = default;
    virtual void SetCapture(bool on) = 0;
    // Repaint; dirty: the back buffer must be painted again first.
    virtual void Invalidate(bool dirty) = 0;
    // The view moved by pixels: the old picture shifts, nothing is painted again.
    virtual void Scrolled(int dx, int dy) = 0;
    virtual void SetCursor(int cursorId) = 0;
    virtual void ShowTip(const QString& text, QPoint at) = 0;
    virtual void HideTip() = 0;
    // The main frame's status bar text.
    virtual void SetStatusText(const QString& text) = 0;
    virtual void StartTimer(int id, int milliseconds) = 0;
    virtual void StopTimer(int id) = 0;
    virtual bool HasDocument() const = 0;
    virtual bool HasFocus() const = 0;
    // Selection of the document (the records' links with the records' key).
    virtual void SelectClicked(const S_MAPOBJECT& record) = 0;
    virtual void ToggleSelection(const S_MAPOBJECT& record) = 0;
    virtual void AddToSelection(const std::vector<S_STORAGELINK>& links) = 0;
    // The map's context menu at a client point (in the strip with inStrip).
    virtual void ContextMenu(QPoint at, bool inStrip) = 0;
    // The track of this record is shown (modes 5 and 6).
    virtual void TrackObject(const S_MAPOBJECT& record) = 0;
    // The renderer sums the selection up again; the frame's title changes.
    virtual void StatusChanged() = 0;
    virtual void ScaleChanged() = 0;
    // Escape in idle mode with the close-on-Escape setting.
    virtual void CloseRequested() = 0;
    // Ends of a hypercast pick: one planet (the selection), or several (right button).
    virtual void HypercastOne() = 0;
    virtual void HypercastMany() = 0;
    // The strip's buttons changed their look; a button was pressed (the panel of its index);
    // the war/peace picture was pressed showing state 3 (war) or 4 (peace).
    virtual void StripChanged() {}
    virtual void StripButtonPressed(int /*index*/) {}
    virtual void WarPeacePressed(int /*state*/) {}
    // A drag of groups or fleets (mode 10): the pointer moved over the map; the left button
    // was released (true: the drag goes on for another drop); the right button ended it.
    virtual void DragHover(QPoint /*p*/) {}
    virtual bool DragDrop(QPoint /*p*/) { return false; }
    virtual void DragEndedByRight() {}
    // A pick (mode 12) moved over the map, and its end by the left button (the route picks
    // and the planet move target; the hypercast picks end here in the pointer).
    virtual void PickHover(int /*subMode*/, QPoint /*p*/) {}
    virtual void PickEnded(int /*subMode*/, QPoint /*p*/) {}
};

// Where the status strip lies under the map (client pixels) and what its right end shows.
struct S_STRIPLAYOUT {
    int top = 0;           // the strip's top: the map's client height
    int width = 0;         // the client width
    int pictureWidth = 0;  // the room of the war/peace picture at the right
    int warPeace = 0;      // 3 war, 4 peace, else no picture
};

// A tool button of the strip: its 15 x 15 square at (x, y) from the strip's top left.
struct S_STRIPBUTTON {
    int x = 0, y = 0;
    int state = 0;  // 0 flat, 1 hot (raised), 2 pressed (sunken)
};

class CMapPointer {
public:
    static constexpr int kPanThreshold = 5;
    static constexpr int kMinBand = 30;
    static constexpr int kScrollMargin = 10;
    static constexpr int kArrowStep = 50;
    static constexpr int kGlideSteps = 10;
    static constexpr float kInitialGlideScale = 8.0f;

    // closeOnEscape: bit 0x8 of the program's Flags setting.
    CMapPointer(CMapViewport& view, CViewElemStorage& store, IMapPointerHost& host, const S_DRAWMAPMODE& settings);

    void SetCloseOnEscape(bool on) { m_CloseOnEscape = on; }
    void SetNoteEditing(bool on) { m_NoteEditing = on; }
    bool NoteEditing() const { return m_NoteEditing; }

    // inClient: the point lies in the map's client area (else in the status strip).
    void RightDown(QPoint p, bool shift, bool inClient);
    void RightUp(QPoint p, bool inClient);
    void LeftDown(QPoint p, bool shift, bool ctrl, bool inClient);
    void LeftUp(QPoint p);
    void Move(QPoint p, bool inClient);
    // Virtual keys: 27 Escape, 37-40 arrows. True when handled.
    bool KeyDown(int virtualKey);
    void FocusLost();
    void Timer(int id);

    void SetStripLayout(const S_STRIPLAYOUT& layout) { m_Strip = layout; }
    const std::vector<S_STRIPBUTTON>& StripButtons() const { return m_Buttons; }
    // A button's look while its panel is open (2) and after (0).
    void SetButtonState(int index, int state) {
        if (index >= 0 && size_t(index) < m_Buttons.size()) m_Buttons[size_t(index)].state = state;
    }
    static constexpr int kStripButtonSize = 15;

    // A pick of planets from the selection (commands of the map); only from idle.
    bool StartPick(int subMode, QPointF start);
    // A drag of groups or fleets towards a planet; an unfinished gesture ends first.
    void StartDrag(QPointF anchor);
    // Glide to the client point and back (command 7702).
    void Glide(QPoint cursor);
    // A zoom while the glide rests makes the new scale the glide's.
    void ScaleChangedByZoom(float scale);

    int Mode() const { return m_Mode; }
    int SubMode() const { return m_SubMode; }
    const QRectF& Band() const { return m_Band; }
    QPointF Anchor() const { return m_Anchor; }
    QPointF DragOrigin() const { return m_DragOrigin; }
    QPoint ScrollStep() const { return m_ScrollStep; }
    bool AutoScrolling() const { return m_AutoScroll; }
    QPointF SelectionPoint() const { return m_SelectionPoint; }
    bool SelectionPointValid() const { return m_SelectionPointValid; }
    void SetSelectionPoint(QPointF p) {
        m_SelectionPoint = p;
        m_SelectionPointValid = true;
    }
    int GlideState() const { return m_GlideState; }
    int GlideStep() const { return m_GlideStep; }
    const S_SNAPSHOT& GlideTarget() const { return m_GlideTarget; }
    // The scale a glide zooms to (kept with the view's state).
    float GlideScale() const { return m_GlideScale; }
    void SetGlideScale(float scale) { m_GlideScale = scale > 0 ? scale : kInitialGlideScale; }

private:
    void EndToIdle();
    void EndGesture();
    // A click on the map without a drag: the nearest planet becomes the selection.
    void ClickNearest(QPoint p);
    void Ruler(QPoint p);
    void Measure(QPoint p);
    void AutoScroll(QPoint p);
    void ScrollBy(int dx, int dy);
    QRect ClientRect() const;
    S_SNAPSHOT Interpolate(int step) const;
    bool OnWarPeace(QPoint p) const;
    // Marks the button under the point hot and the others flat; true when one is hot.
    bool HoverButtons(QPoint p);

    CMapViewport& m_View;
    CViewElemStorage& m_Store;
    IMapPointerHost& m_Host;
    const S_DRAWMAPMODE& m_Settings;
    bool m_CloseOnEscape = false;
    bool m_NoteEditing = false;

    int m_Mode = MAPMODE::IDLE;
    int m_SubMode = 0;
    QPointF m_Anchor;
    QPoint m_PressPoint;
    QRectF m_Band;
    QPointF m_DragOrigin;
    QPoint m_ScrollStep;
    bool m_AutoScroll = false;
    bool m_LeftPan = false;  // the pan was started by the left button
    QPointF m_SelectionPoint;
    bool m_SelectionPointValid = false;

    S_STRIPLAYOUT m_Strip;
    std::vector<S_STRIPBUTTON> m_Buttons{{2, 2, 0}, {18, 2, 0}, {34, 2, 0}, {50, 2, 0}, {66, 2, 0}};

    int m_GlideState = 0;
    int m_GlideStep = 0;
    float m_GlideScale = kInitialGlideScale;
    S_SNAPSHOT m_GlideStart, m_GlideTarget;
};
