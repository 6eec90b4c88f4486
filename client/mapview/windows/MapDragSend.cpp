/*
 * Carries ship groups or fleets from the start of a drag to the orders that send them.
 * StartGroupDrag or StartFleetDrag fills the drag list, kind and game key, and BeginDrag then
 * switches the pointer into the drag. While it lasts, DragHover measures the reach to the planet
 * under the pointer and PaintDrag draws it. DragDrop acts by kind and returns true while the drag
 * goes on, false when it is over. Databases are read under their lock, and orders are posted after
 * it is released.
 */
#include "client/mapview/windows/MapDragSend.h"

#include <QCursor>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <list>

#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/mapview/MapDocument.h"
#include "client/mapview/windows/ZELKView.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/readers/StarMapQueries.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/tools/DistributorQueries.h"
#include "client/turndata/tools/DropGroupArchive.h"
#include "client/turndata/tools/SimulatorGroups.h"

namespace {
// Relies on the order of the kinds: whatever is numbered between these two counts as a planet to
// drop on.
bool IsDropPlanet(int32_t kind) { return kind >= MAPOBJ_MOVING_PLANET && kind <= MAPOBJ_PLANET; }
}  // namespace

CMapDragSend::CMapDragSend(CZELKView& map, IMapDocument& document) : m_Map(map), m_Doc(document) {}

// Last step of both starts, after the drag list is filled. It wipes the reach and status left by
// the previous drag before the pointer starts the new one, and takes the focus so that key presses
// go to the map.
void CMapDragSend::BeginDrag(QPointF anchor) {
    m_Map.Panels().Close();
    m_ShowReach = false;
    m_DragReach = S_DRAGREACH();
    m_DragStatus.clear();
    emit m_Map.dragStarted();
    m_Map.setFocus(Qt::OtherFocusReason);
    m_Map.Pointer().StartDrag(anchor);
}

bool CMapDragSend::StartGroupDrag(int kind, const std::vector<DROP::S_DROPGROUP>& groups, const S_GAMEKEY& key,
                                  bool anyTarget) {
    // Refused before any member changes, so a failed start leaves the earlier state alone.
    if (groups.empty() || kind < DRAG_SEND_DIALOG || kind > DRAG_SEND_DIRECTLY) return false;
    m_DragKind = kind;
    m_DragKey = key;
    if (kind == DRAG_DISTRIBUTE) {
        // The planets of a distribution are collected in the selection from scratch.
        m_Doc.SelectObject(S_STORAGELINK(), key);
        m_Map.OnSelectionChanged();
    }
    m_DragList = S_MAPDRAGLIST();
    m_DragList.anyTarget = anyTarget;
    // The groups as given are the fallback, used when the game's database is not found or yields
    // no moving groups.
    std::vector<DROP::S_DROPGROUP> moving = groups;
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_Doc.GetRegistry();
    if (AUTO::CSmartPtr<CGameDB> db = registry ? registry->Find(key) : AUTO::CSmartPtr<CGameDB>()) {
        CSingleLock lock(db->m_cs);
        // The groups as they leave: a launched or transferred group still stands
        // at its origin, where its line and reach start.
        std::list<S_STORAGELINK> links;
        for (const DROP::S_DROPGROUP& g : groups) links.push_back(db->FindGroup(g.owner.raceName, g.group.number));
        std::list<S_MOVINGGROUP> read;
        GetMovingGroups(*db, links, read);
        // Once anything was read, the result replaces the whole list, so a group the database did
        // not return is not dragged.
        if (!read.empty()) {
            moving.clear();
            for (S_MOVINGGROUP& m : read) moving.push_back(std::move(m.group));
        }
        CStarMapQueries(*db).GetZoneSet(m_DragList.travel);
    }
    for (const DROP::S_DROPGROUP& g : moving) m_DragList.items.push_back(MAPORDERS::GroupItem(g));
    BeginDrag(m_Map.Viewport().ScreenToMap(QPointF(m_Map.mapFromGlobal(QCursor::pos()))));
    return true;
}

// Unlike a group drag, this needs the database, since fleets come as names only. The list is built
// in a local variable and moved into the member at the end, so a failure leaves the earlier drag
// data untouched.
bool CMapDragSend::StartFleetDrag(const std::vector<std::u16string>& names, const S_GAMEKEY& key) {
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_Doc.GetRegistry();
    AUTO::CSmartPtr<CGameDB> db = registry ? registry->Find(key) : AUTO::CSmartPtr<CGameDB>();
    if (!db) return false;
    S_MAPDRAGLIST list;
    {
        CSingleLock lock(db->m_cs);
        CTurnReader reader(*db);
        for (const std::u16string& name : names) {
            DROP::S_DROPFLEET fleet;
            // A name that cannot be read is skipped; the drag starts as long as one fleet remains.
            if (reader.GetFleetByName(key.raceName, name, fleet)) list.items.push_back(MAPORDERS::FleetItem(fleet));
        }
        CStarMapQueries(*db).GetZoneSet(list.travel);
    }
    if (list.items.empty()) return false;
    m_DragKind = DRAG_FLEETS;
    m_DragKey = key;
    m_DragList = std::move(list);
    // The anchor is the one the pointer already holds, whereas a group drag takes the cursor's
    // present position.
    BeginDrag(m_Map.Pointer().Anchor());
    return true;
}

// Away from a planet this only repaints, so the reach and status of the last planet hovered stay
// on show. A distribution measures no reach at all.
void CMapDragSend::DragHover(QPoint p) {
    if (m_DragKind == DRAG_DISTRIBUTE) {
        m_Map.update();
        return;
    }
    CViewElemStorage& store = m_Map.Store();
    CMapViewport& view = m_Map.Viewport();
    const S_HITRESULT hit = store.HitTestNear(view, QPointF(p), false);
    if (!hit.Found()) {
        m_Map.update();
        return;
    }
    // A copy of the record, so the selection and marking below cannot change the values still
    // needed for the text.
    const S_MAPOBJECT t = store.Record(hit.index);
    if (!IsDropPlanet(t.kind)) {
        m_Map.update();
        return;
    }
    m_Doc.SelectObject(t.link, m_Doc.GetCurrentGameKey());
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_Doc.GetRegistry();
    const bool plain = registry && (registry->GetOptions() & 0x4);
    m_DragReach = MAPORDERS::MeasureReach(m_DragList, t.link, t.x, t.y, view.MapSize(), plain);
    m_ReachCentre = QPointF(t.x, t.y);
    // An invalid measurement hides the circles that PaintDrag would draw.
    m_ShowReach = m_DragReach.valid;
    // The planets within a turn of the slowest and of the fastest item are ringed.
    const bool changed = store.MarkDragTarget(t.link, m_DragReach.slowest, m_DragReach.fastest, view.MapSize());
    const QString text =
        MAPORDERS::DragStatusText(t.name, m_DragReach, m_DragKey.turn, !t.inReach && !m_DragList.anyTarget);
    m_DragStatus = text;
    emit m_Map.statusText(text);
    // The picture is painted anew only when the marks changed; otherwise repainting the overlays
    // is enough.
    if (changed) {
        m_Map.Invalidate(true);
        m_Map.Renderer().RequestStatus();
    }
    m_Map.update();
}

bool CMapDragSend::DragDrop(QPoint p) {
    if (m_DragList.items.empty()) return true;  // only the right button or Escape ends it
    CViewElemStorage& store = m_Map.Store();
    const S_HITRESULT hit = store.HitTest(m_Map.Viewport(), QPointF(p), false);
    // A drop on empty space, or a hit with onTarget set, ends the drag without orders, while a
    // drop on an object that is no planet lets it go on.
    if (!hit.Found() || hit.onTarget) return false;
    const S_MAPOBJECT t = store.Record(hit.index);
    if (!IsDropPlanet(t.kind)) return true;
    // The game the drag began with, which the orders must go to, not the one current at the drop.
    const S_GAMEKEY key = m_DragKey;
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_Doc.GetRegistry();
    AUTO::CSmartPtr<CGameDB> db = registry ? registry->Find(key) : AUTO::CSmartPtr<CGameDB>();
    if (!t.inReach && !m_DragList.anyTarget) {
        // The server would refuse the send: the player is told why, and the drag goes on.
        float reach = 0;
        // Without a database the text is made with a reach of 0.
        if (db) {
            CSingleLock lock(db->m_cs);
            reach = GetOwnDriveReach(*db);
        }
        const QString why = MAPORDERS::OutOfReachText(t.name, reach);
        emit m_Map.statusText(why);
        QToolTip::showText(QCursor::pos(), why, &m_Map);
        return true;
    }
    DROP::S_DROPPLANET planet;
    // Callers must have checked db and hold its lock, because the reader works on it directly. The
    // name is settled here because the order lines address the planet by it.
    auto readPlanet = [&] {
        CTurnReader reader(*db);
        if (!reader.GetPlanet(t.link, planet)) return false;
        planet.MakeNameFromNumber();
        return true;
    };
    switch (m_DragKind) {
        case DRAG_SEND_DIALOG: {
            if (!db) return false;
            S_MAPSENDDIALOG request;
            request.key = key;
            request.options = registry->GetOptions();
            // Becomes none as soon as a group stands elsewhere: origins A, A keep A, while A, B, A
            // end as none. RunSendDialog selects this planet again after the send. The front item
            // exists because an empty list returned at the top.
            S_STORAGELINK common = m_DragList.items.front().group.planetLink;
            {
                CSingleLock lock(db->m_cs);
                if (!readPlanet()) return false;
                request.mapSize = CStarMapQueries(*db).GetMapSize();
                bool canLoad = false, stock = false;
                const S_MAPPOINT end{planet.planet.x, planet.planet.y};
                for (const S_MAPDRAGITEM& item : m_DragList.items) {
                    // Works on a copy, so the figure computed for this target does not get into
                    // the drag list.
                    DROP::S_DROPGROUP g = item.group;
                    g.furtherFigure =
                        CalcPathZoneFactor(g.planetLink, m_DragList.travel, S_MAPPOINT{item.x, item.y}, t.link, end);
                    canLoad = canLoad || IsEmptyCargoShip(g);
                    const S_PLANETSTATE& at = g.planet;
                    stock = stock ||
                            (at.owner == g.group.owner && (at.capital > 0 || at.materials > 0 || at.colonists > 0));
                    if (!(g.planetLink == common)) common = S_STORAGELINK();
                    request.groups.push_back(std::move(g));
                }
                // Needs an empty cargo ship among the groups and, for at least one group, an
                // origin planet of its own owner with capital, materials or colonists.
                request.offerLoading = canLoad && stock;
            }
            request.planet = planet;
            // The dialog runs after the pointer's handler let go of the element store.
            QTimer::singleShot(0, this, [this, request, common] { RunSendDialog(request, common); });
            return false;
        }
        case DRAG_DISTRIBUTE: {
            // Toggling means that a second drop on the same planet takes it out again.
            m_Doc.ToggleSelection(t.link, key);
            m_Map.OnSelectionChanged();
            std::list<S_STORAGELINK> selection;
            m_Doc.GetSelection(selection);
            // One planet is awaited for each ship: with 5 ships the drag goes on after the fourth
            // planet, and the fifth sends the orders.
            if (int32_t(selection.size()) < MAPORDERS::ShipCount(m_DragList.items)) return true;
            DistributeShips();
            return false;
        }
        case DRAG_SEND_DIRECTLY: {
            if (!db) {
                m_DragList.items.clear();
                return false;
            }
            std::list<DROP::S_DROPGROUP> there;
            {
                CSingleLock lock(db->m_cs);
                if (!readPlanet()) return false;
                GetGroupsOfRaceAtPlanet(*db, key.raceName, t.link, there);
            }
            // The order lines are made from the old items, so they must be posted before the list
            // is replaced below.
            m_Map.PostOrders(key, MAPORDERS::DirectSendLines(m_DragList.items, planet.name));
            // The groups of the same make standing at that planet go on from there with the next drop.
            m_DragList.items = MAPORDERS::GroupsToSendOn(there, m_DragList.items, key.raceName);
            m_Doc.SelectObject(t.link, key);
            m_Map.OnSelectionChanged();
            m_ShowReach = false;
            // The drag lasts as long as there are groups to send on from the planet just reached.
            return !m_DragList.items.empty();
        }
        case DRAG_FLEETS: {
            bool read = false;
            if (db) {
                CSingleLock lock(db->m_cs);
                read = readPlanet();
            }
            if (read) m_Map.PostOrders(key, MAPORDERS::FleetSendLines(m_DragList.items, planet.name));
            // Emitted even when the planet could not be read and no orders were posted, since the
            // drag is over either way.
            emit m_Map.sendFinished();
            return false;
        }
        default:
            return false;
    }
}

// The right button finishes a distribution early, with the planets chosen so far; the other kinds
// send nothing.
void CMapDragSend::DragEndedByRight() {
    m_ShowReach = false;
    if (m_DragKind == DRAG_DISTRIBUTE) DistributeShips();
}

void CMapDragSend::DistributeShips() {
    std::list<S_STORAGELINK> selection;
    // Both the planets and the game key come from the document's selection, which the drops have
    // been filling.
    const S_GAMEKEY key = m_Doc.GetSelection(selection);
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_Doc.GetRegistry();
    AUTO::CSmartPtr<CGameDB> db = registry ? registry->Find(key) : AUTO::CSmartPtr<CGameDB>();
    if (!db) return;
    std::vector<std::u16string> planets;
    {
        CSingleLock lock(db->m_cs);
        CTurnReader reader(*db);
        for (const S_STORAGELINK& link : selection) {
            DROP::S_DROPPLANET planet;
            // A link that does not read as a planet is left out of the orders.
            if (!reader.GetPlanet(link, planet)) continue;
            planet.MakeNameFromNumber();
            planets.push_back(planet.name);
        }
    }
    const std::u16string text = MAPORDERS::DistributeLines(m_DragList.items, planets);
    // The names were copied above, so the selection can be emptied before the orders are posted.
    m_Doc.SelectObject(S_STORAGELINK(), key);
    m_Map.OnSelectionChanged();
    m_Map.PostOrders(key, text);
    m_Map.Invalidate(true);
    m_Map.Renderer().RequestStatus();
}

// With no dialog set, or when it returns no text, nothing is posted and sendFinished is not
// emitted.
void CMapDragSend::RunSendDialog(const S_MAPSENDDIALOG& request, S_STORAGELINK commonPlanet) {
    if (!m_SendDialog) return;
    const std::optional<std::u16string> text = m_SendDialog(request);
    if (!text) return;
    m_Map.PostOrders(request.key, *text);
    if (!commonPlanet.IsNone()) {
        m_Doc.SelectObject(commonPlanet, request.key);
        m_Map.OnSelectionChanged();
    }
    emit m_Map.sendFinished();
}

// Called by the canvas on each repaint, so it draws nothing unless the pointer is in one of the
// two group-drag modes.
void CMapDragSend::PaintDrag(QPainter& p) {
    const int mode = m_Map.Pointer().Mode();
    if (mode != MAPMODE::GROUP_DRAG && mode != MAPMODE::GROUP_DRAG_SCROLL) return;
    CMapViewport& view = m_Map.Viewport();
    const double scale = view.Snapshot().scale;
    const auto toScreen = [&view](QPointF map) { return QPointF(view.MapToScreen(map)); };
    p.setPen(QPen(QColor::fromRgba(0x80FFFFFF), 1));
    p.setBrush(Qt::NoBrush);
    for (const MAPORDERS::S_DRAGPATH& path :
         MAPORDERS::DragPaths(m_DragList.items, m_Map.Pointer().Anchor(), toScreen, scale)) {
        p.drawLine(path.from, path.to);
        for (const QPointF& c : path.circles) p.drawEllipse(c, path.radius, path.radius);
    }
    // The reach of one turn round the planet under the pointer: the slowest and the fastest item's.
    if (m_ShowReach && m_DragKind != DRAG_DISTRIBUTE) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0x20FFFFFF));
        const float slowest = m_DragReach.slowest, fastest = m_DragReach.fastest;
        if (slowest > 0) p.drawEllipse(view.MapCircleToScreen(m_ReachCentre, slowest));
        // Equal reaches are drawn once, because a second translucent fill over the same circle
        // would make it look brighter.
        if (fastest > 0 && fastest != slowest) p.drawEllipse(view.MapCircleToScreen(m_ReachCentre, fastest));
    }
}
