#pragma once
// CMapStrip: the status strip under the map. It shows the status line chosen for the
// selection (one object, several, none), the war/peace picture of the selected planet's
// owner and the panels' five tool buttons; it keeps the three status lines, edits them
// and shares them with every map window through the view kind's window context.
// The strip draws into the map window's painter; the map's pointer runs its gestures.
// Owned by the map window; user-interface thread only.
#include <QFont>
#include <QObject>
#include <QPointer>
#include <array>

#include "client/foundation/StringIds.h"
#include "client/mapview/MapRenderer.h"
#include "client/widgets/StatusLine.h"
#include "client/widgets/WindowContext.h"

class CImagesMap;
class CZELKView;
class IMapDocument;
class QHelpEvent;
class QPainter;
class QToolButton;
class CMapViewNotifier;

class CMapStrip : public QObject {
    Q_OBJECT
public:
    // The map's status lines are kept under the planets table's window context.
    static constexpr int kWindowContextId = STRID::PlanetsTable;

    // images: the program's pictures for the war/peace sign (may be null).
    CMapStrip(CZELKView& map, IMapDocument& document, CImagesMap* images);

    int Height() const { return m_Height; }
    // The status line on show (-1: none, the "no planet selected" text).
    int LineIndex() const { return m_Line; }
    const S_STATUSLINE& Line(int i) const { return m_Lines[size_t(i)]; }
    // 3 war, 4 peace, else no picture.
    int WarPeaceState() const { return m_WarPeace; }
    // The name of a strip button (its tool tip and accessible name).
    QString ButtonName(int index) const;

    // Measures the strip for the line on show and places the buttons; the map's client
    // size follows the strip's height.
    void Layout();
    void Paint(QPainter& painter);
    // The buttons draw the state the pointer gave them.
    void SyncButtons();
    // The buttons take no mouse: their tips are shown from the map window's tool-tip event.
    void ShowToolTip(QHelpEvent* event);
    // The program's footer font changed.
    void ReadFont();
    // The three lines as a new map has them.
    void ResetLines();
    // The renderer summed the selection up: the chosen line is evaluated for it.
    void OnStatus(int count, MapSummaryRowPtr row, int planetState);

    // The store of the map windows' contexts (the application's; it outlives the strip).
    // Without one the strip keeps its lines in a store of its own. Lines the store
    // already holds (another map window's, or the profile's) are shown at once.
    void SetWindowContexts(CWindowContexts* contexts);
    // The map windows that share the store hear through the notifier when one edited the lines
    // (null: none, the strip alone reads them again).
    void SetNotifier(CMapViewNotifier* notifier);
    // The three status lines to and from the view kind's window context.
    void SaveContext();
    void RestoreContext();
    // Edits status line 0 (one object), 1 (several) or 2 (none) in the status-line editor;
    // every map window the notifier reaches then reads the lines again.
    void EditLine(int line);

    // A button was pressed: its panel opens once the click is over (0 options,
    // 1 search, 2 positions, 3 rules, 4 grid circles).
    void ButtonPressed(int index);
    // The war/peace picture pressed showing 3 (war) or 4 (peace): the relation turns.
    void WarPeacePressed(int state);

private:
    int LineLeft() const;
    void OnLinesChanged(int contextId);
    S_WINDOWCONTEXT& Context();

    CZELKView& m_Map;
    CWindowContexts m_OwnContexts;
    CWindowContexts* m_Contexts = &m_OwnContexts;
    QPointer<CMapViewNotifier> m_Notifier;
    IMapDocument& m_Doc;
    CImagesMap* m_Images;
    std::array<S_STATUSLINE, 3> m_Lines;
    int m_Line = -1;
    int m_Height = 0;
    int m_WarPeace = 0;
    int m_PictureWidth = 0;
    std::array<QToolButton*, 5> m_Buttons{};
    QFont m_Font;
};

// Tells every map window that the status lines of a view kind changed. The
// program's map part owns one and hands it to the map windows it makes; it
// outlives them.
class CMapViewNotifier : public QObject {
    Q_OBJECT
signals:
    void statusLinesChanged(int contextId);
};
