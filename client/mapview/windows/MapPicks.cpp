/*
 * Carries a pick from its origin to the orders it writes. A Start method reads the origin planets
 * into m_Picked and hands the gesture to the pointer; while the pointer moves, PickHover turns the
 * planet under it into the document's selection. At the end m_Picked still holds the origin and
 * the selection names the destination, from which the order line is built. A move target differs:
 * it uses the map point itself and leaves the selection alone. Database reads made directly here
 * hold the database's lock for a short block only.
 */
#include "client/mapview/windows/MapPicks.h"

#include <QCursor>
#include <QMenu>
#include <cmath>

#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/mapview/MapCommands.h"
#include "client/mapview/MapDocument.h"
#include "client/mapview/windows/MapPanelTexts.h"
#include "client/mapview/windows/ZELKView.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/tools/OrderLines.h"
#include "client/turndata/tools/RaceLists.h"

CMapPicks::CMapPicks(CZELKView& map, IMapDocument& document) : m_Map(map), m_Doc(document) {}

bool CMapPicks::StartPlanetPick(int subMode) {
    std::list<S_STORAGELINK> selection;
    const S_GAMEKEY key = m_Doc.GetSelection(selection);
    // The origin must be unambiguous, so an empty or multiple selection starts no pick.
    if (selection.size() != 1) return false;
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_Doc.GetRegistry();
    AUTO::CSmartPtr<CGameDB> db = registry ? registry->Find(key) : AUTO::CSmartPtr<CGameDB>();
    if (!db) return false;
    DROP::S_DROPPLANET planet;
    {
        CSingleLock lock(db->m_cs);
        CTurnReader reader(*db);
        if (!reader.GetPlanet(selection.front(), planet)) return false;
    }
    // Replaced only after the planet has been read, so the earlier failures leave the previous
    // pick's planets in place. The copy is needed because hovering may change the selection.
    m_Picked = {planet};
    return m_Map.Pointer().StartPick(subMode, QPointF(planet.planet.x, planet.planet.y));
}

bool CMapPicks::StartMoveTargetPick() {
    std::list<S_STORAGELINK> selection;
    const S_GAMEKEY key = m_Doc.GetSelection(selection);
    if (selection.empty()) return false;
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_Doc.GetRegistry();
    AUTO::CSmartPtr<CGameDB> db = registry ? registry->Find(key) : AUTO::CSmartPtr<CGameDB>();
    if (!db) return false;
    S_MOVETARGETPICK pick = BuildMoveTargetPick(*db, key, selection);
    if (pick.planets.empty()) return false;
    // The list is moved out of pick, so the last planet below must be taken from m_Picked.
    m_Picked = std::move(pick.planets);
    m_SendSpeeds = pick.speeds;
    const DROP::S_DROPPLANET& last = m_Picked.back();
    return m_Map.Pointer().StartPick(MAPPICK::MOVE_TARGET, QPointF(last.planet.x, last.planet.y));
}

bool CMapPicks::StartRouteDrag(const std::vector<S_PLANETROUTES>& routes) {
    if (routes.empty() || m_Map.Pointer().Mode() != MAPMODE::IDLE) return false;
    const S_PLANETROUTES& route = routes.front();
    // Remembered for the end of the drag: WriteRouteTo shows no menu for a dragged route and uses
    // this kind. Only the first route of the list is taken, and its first planet is the origin.
    m_RouteKind = RouteKindOfWord(route.text, m_RouteKind);
    DROP::S_DROPPLANET from = route.planets[0];
    m_Picked = {from};
    emit m_Map.dragStarted();
    m_Map.setFocus();
    return m_Map.Pointer().StartPick(MAPPICK::ROUTE_DRAG, QPointF(from.planet.x, from.planet.y));
}

void CMapPicks::Hypercast(bool several) {
    if (m_Picked.empty()) return;
    std::list<S_STORAGELINK> selection;
    const S_GAMEKEY key = m_Doc.GetSelection(selection);
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_Doc.GetRegistry();
    AUTO::CSmartPtr<CGameDB> db = registry ? registry->Find(key) : AUTO::CSmartPtr<CGameDB>();
    if (!db) return;
    // The origin comes from m_Picked and the destinations from the selection as it stands now, so
    // this has to run after the planets have been chosen.
    const auto request = BuildHypercastRequest(*db, key, m_Doc.GameName(), m_Picked.front(), selection, several);
    if (request && m_Hypercast) m_Hypercast(*request);
}

void CMapPicks::PickHover(int subMode, QPoint p) {
    if (subMode == MAPPICK::MOVE_TARGET) {
        // How fast the picked planets move to the point, in how many turns, how far.
        const QPointF target = m_Map.Viewport().ScreenToMap(QPointF(p));
        AUTO::CSmartPtr<CGameDBRegistry> registry = m_Doc.GetRegistry();
        const uint32_t options = registry ? registry->GetOptions() : 0;
        // Without a measurement no signal is sent, and the status text stays as it was.
        if (const auto r =
                MeasureMoveTarget(m_Picked, float(target.x()), float(target.y()), m_Map.Viewport().MapSize(), options))
            emit m_Map.statusText(CStringTable::Format(
                STRID::MapMoveTargetStatus,
                {FormatDistance(r->minSpeed), FormatDistance(r->maxSpeed), QString::number(r->minTurns),
                 QString::number(r->maxTurns), FormatDistance(r->minDistance), FormatDistance(r->maxDistance)}));
        return;
    }
    // These picks leave the selection alone: hovering would otherwise replace the planets gathered
    // for a hypercast to several.
    if (subMode == MAPPICK::HYPERCAST_MANY || subMode == MAPPICK::ARROW_NOTE) return;
    // The planet under the pointer follows into the selection.
    m_Map.Selection().SelectPlanetNear(p);
}

void CMapPicks::PickEnded(int subMode, QPoint p) {
    m_Map.Input().SetCursor(MAPCURSOR::NONE);
    if (subMode == MAPPICK::MOVE_TARGET) {
        WriteMoveTarget(m_Map.Viewport().ScreenToMap(QPointF(p)));
        return;
    }
    // The release point decides, whatever the last move selected.
    PickHover(subMode, p);
    WriteRouteTo(subMode);
}

void CMapPicks::WriteRouteTo(int subMode) {
    if (m_Picked.empty()) return;
    std::list<S_STORAGELINK> selection;
    const S_GAMEKEY key = m_Doc.GetSelection(selection);
    // The selection is now the destination, and a route has exactly one.
    if (selection.size() != 1) return;
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_Doc.GetRegistry();
    AUTO::CSmartPtr<CGameDB> db = registry ? registry->Find(key) : AUTO::CSmartPtr<CGameDB>();
    if (!db) return;
    DROP::S_DROPPLANET to;
    {
        // The lock ends with this block, before the menu opens, so the database is not held while
        // the user makes a choice.
        CSingleLock lock(db->m_cs);
        if (!CTurnReader(*db).GetPlanet(selection.front(), to)) return;
    }
    int kind = m_RouteKind;
    if (subMode == MAPPICK::ROUTE) {
        QMenu menu(&m_Map);
        using T = MAPPANELTEXT::EMenuText;
        // Text and data both count up from their first id, so subtracting MAPMENU::ROUTE_CAP gives
        // the kind back: the third entry has text 62672 and yields kind 2. A dismissed menu writes
        // no order.
        for (int k = 0; k < 4; ++k) menu.addAction(LoadResString(T::ROUTE_CAP + k))->setData(MAPMENU::ROUTE_CAP + k);
        QAction* chosen = m_Map.Menus().RunMenu(menu, QCursor::pos());
        if (!chosen || !chosen->data().isValid()) return;
        kind = chosen->data().toInt() - MAPMENU::ROUTE_CAP;
        if (kind < 0 || kind > 3) return;
    }
    m_Map.PostOrders(key, RouteOrderLine(m_Picked.front(), kind, to.planet.number));
}

void CMapPicks::WriteMoveTarget(QPointF at) {
    if (m_Picked.empty()) return;
    const float size = m_Map.Viewport().MapSize();
    if (size > 0) {
        // Brings the point into the range from 0 up to, but not including, the map size. On a map
        // of 200, -10 becomes -10 + 200 = 190, and 210 becomes 10 + 200 = 210 and then 10. The
        // inner fmod keeps the sign of its argument, hence the added size and the second fmod.
        // This must come before the target's name is made from the coordinates. A size of 0 is
        // skipped because fmod by zero gives no number.
        at.setX(std::fmod(std::fmod(at.x(), double(size)) + size, double(size)));
        at.setY(std::fmod(std::fmod(at.y(), double(size)) + size, double(size)));
    }
    std::list<S_STORAGELINK> selection;
    const S_GAMEKEY key = m_Doc.GetSelection(selection);
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_Doc.GetRegistry();
    AUTO::CSmartPtr<CGameDB> db = registry ? registry->Find(key) : AUTO::CSmartPtr<CGameDB>();
    if (!db) return;
    const std::u16string target = MoveTargetName(at.x(), at.y());
    bool exists = false;
    {
        CSingleLock lock(db->m_cs);
        DROP::S_DROPSCIENCE science;
        // Looked up under the lock; the answer goes into MoveTargetLines together with the
        // target's name.
        exists = GetScienceOfRace(*db, key.raceName, target, science);
    }
    for (const std::u16string& line : MoveTargetLines(target, at.x(), at.y(), exists, m_Picked))
        m_Map.PostOrders(key, line);
}
