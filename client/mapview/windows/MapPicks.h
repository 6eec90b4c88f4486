#pragma once
// CMapPicks: the picks of a planet on the map and the orders they write. A route's
// destination (from the context menu, or for a route dragged in from a routes table),
// the planets a hypercast goes to, and the point the selected planets move to (with the
// speeds, turns and distances shown while the pointer looks for it). The pointer runs the
// gesture; this piece starts it, follows it and writes the orders at its end.
// Owned by the map window; user-interface thread only.
#include <QObject>
#include <QPoint>
#include <array>
#include <functional>
#include <vector>

#include "client/mapview/MapSelection.h"
#include "client/turndata/DropRecords.h"

class CZELKView;
class IMapDocument;

class CMapPicks : public QObject {
    Q_OBJECT
public:
    CMapPicks(CZELKView& map, IMapDocument& document);

    // A pick from the one selected planet (route, hypercast to one or to several).
    bool StartPlanetPick(int subMode);
    // The move target of the selected planets.
    bool StartMoveTargetPick();
    // Routes dragged in from a routes table: the first route's new destination is picked on
    // the map (left button on a planet); false when the map is busy or there is no route.
    bool StartRouteDrag(const std::vector<S_PLANETROUTES>& routes);
    // The cargo kind of the last route dragged in (0 CAP, 1 MAT, 2 COL, 3 EMP).
    int RouteKind() const { return m_RouteKind; }
    // The send speeds of the planet move target (smallest loaded, smallest current, largest empty).
    const std::array<float, 3>& SendSpeeds() const { return m_SendSpeeds; }
    const std::vector<DROP::S_DROPPLANET>& PickedPlanets() const { return m_Picked; }

    // Where the hypercast requests of the planet picks go (the mail window).
    void SetHypercastHandler(std::function<void(const S_HYPERCASTREQUEST&)> handler) {
        m_Hypercast = std::move(handler);
    }
    // The ends of a hypercast pick: the selection (one planet) or the planets picked (several).
    void Hypercast(bool several);

    // The pointer moved over the map during a pick, and the left button ended it there.
    void PickHover(int subMode, QPoint p);
    void PickEnded(int subMode, QPoint p);

private:
    void WriteRouteTo(int subMode);
    void WriteMoveTarget(QPointF at);

    CZELKView& m_Map;
    IMapDocument& m_Doc;
    std::vector<DROP::S_DROPPLANET> m_Picked;
    std::array<float, 3> m_SendSpeeds{0, 0, 0};
    int m_RouteKind = 0;
    std::function<void(const S_HYPERCASTREQUEST&)> m_Hypercast;
};
