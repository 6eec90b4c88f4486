#pragma once
// CMapDragSend: sending from the map. Groups or fleets chosen in another window are
// dragged towards a planet of the map; the planet under the pointer shows how far the
// dragged items reach in a turn, and a drop writes the orders: through the send dialog,
// one ship at a time over several planets, directly, or as fleets. The pointer runs the
// gesture; this piece starts it, follows it, draws its lines and writes the orders.
// Owned by the map window; user-interface thread only.
#include <QObject>
#include <QPointF>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/mapview/MapSendOrders.h"
#include "client/script/GameKey.h"
#include "client/turndata/DropRecords.h"

class CZELKView;
class IMapDocument;
class QPainter;

// What the send dialog of a drop gets: the dragged groups (each with its route's travel
// factor), the planet they were dropped on, the game's option flags and map size, and
// whether to ask about loading first (a group can load and a planet of its own race has stock).
struct S_MAPSENDDIALOG {
    std::vector<DROP::S_DROPGROUP> groups;
    DROP::S_DROPPLANET planet;
    uint32_t options = 0;
    float mapSize = 0;
    S_GAMEKEY key;
    bool offerLoading = false;
};

class CMapDragSend : public QObject {
    Q_OBJECT
public:
    // Kinds of a drag: through the send dialog, one ship at a time over several planets,
    // directly, fleets.
    enum EDragKind : int { DRAG_SEND_DIALOG = 0, DRAG_DISTRIBUTE = 1, DRAG_SEND_DIRECTLY = 2, DRAG_FLEETS = 3 };

    CMapDragSend(CZELKView& map, IMapDocument& document);

    // Groups dragged towards a planet of the map (the groups view's send commands);
    // false when there is nothing to drag.
    bool StartGroupDrag(int kind, const std::vector<DROP::S_DROPGROUP>& groups, const S_GAMEKEY& key,
                        bool anyTarget = false);
    // The key race's fleets of these names dragged towards a planet; false when the turn is not
    // open or no fleet has one of the names.
    bool StartFleetDrag(const std::vector<std::u16string>& names, const S_GAMEKEY& key);
    int DragKind() const { return m_DragKind; }
    const S_MAPDRAGLIST& DragList() const { return m_DragList; }
    const S_DRAGREACH& DragReach() const { return m_DragReach; }
    QString DragStatus() const { return m_DragStatus; }
    // Runs the send dialog of a drop of kind 0: answers its order text, or nothing when
    // the player cancelled. Unset: such a drop sends nothing.
    using SendDialog = std::function<std::optional<std::u16string>(const S_MAPSENDDIALOG&)>;
    void SetSendDialog(SendDialog run) { m_SendDialog = std::move(run); }
    // The ships of a distribution go out over the planets picked so far.
    void DistributeShips();

    // The pointer moved over the map during the drag; the left button was released (true:
    // the drag goes on for another drop); the right button ended it.
    void DragHover(QPoint p);
    bool DragDrop(QPoint p);
    void DragEndedByRight();
    // A line from every dragged item to the pointer, and the turn's reach around the planet under it.
    void PaintDrag(QPainter& painter);

private:
    void BeginDrag(QPointF anchor);
    void RunSendDialog(const S_MAPSENDDIALOG& request, S_STORAGELINK commonPlanet);

    CZELKView& m_Map;
    IMapDocument& m_Doc;
    int m_DragKind = 0;
    S_MAPDRAGLIST m_DragList;
    S_GAMEKEY m_DragKey;
    S_DRAGREACH m_DragReach;
    QPointF m_ReachCentre;
    bool m_ShowReach = false;
    QString m_DragStatus;
    SendDialog m_SendDialog;
};
