/*
 * Hands out the ships of one group planet by planet, writing the send orders as it goes. Start
 * must run first: it reads the map size and options, lists the candidates and counts the free
 * ones. Each Step then takes one candidate, calling MoveGroupOnward to clear the place if it is
 * occupied, and passes the lines to the import callback. m_Visited is shared by both, so a planet
 * given a ship by one is not served again by the other.
 */
#include "client/orders/GroupsDistributorCore.h"

#include <QString>
#include <algorithm>
#include <cmath>

#include "client/foundation/ObjectLock.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/tools/DistributorQueries.h"

namespace {

constexpr uint32_t kPlainDistances = 0x4;

// The shorter way round a wrapping map, component by component.
float Wrapped(float d, float size) {
    // A size of 0, as when the header could not be read, means no wrapping. On a map of 100, a
    // difference of 80 becomes -20 and -80 becomes 20.
    if (size <= 0) return d;
    if (d > size / 2) return d - size;
    if (d < -size / 2) return d + size;
    return d;
}

// The trailing 1 detaches a single ship from a larger group; a group of one goes whole, without a
// count.
std::u16string SendLine(int32_t group, int32_t planet, bool oneShip) {
    return (oneShip ? QStringLiteral("S %1 #%2 1\n") : QStringLiteral("S %1 #%2\n"))
        .arg(group)
        .arg(planet)
        .toStdU16String();
}

}  // namespace

CGroupsDistributorCore::CGroupsDistributorCore(const DROP::S_DROPGROUP& group, AUTO::CSmartPtr<CGameDB> db,
                                               std::u16string race, Import import)
    : m_Group(group), m_DB(std::move(db)), m_Race(std::move(race)), m_Import(std::move(import)) {}

float CGroupsDistributorCore::Distance(float dx, float dy) const {
    if (!m_Plain) {
        dx = Wrapped(dx, m_MapSize);
        dy = Wrapped(dy, m_MapSize);
    }
    return std::sqrt(dx * dx + dy * dy);
}

std::vector<S_REACHABLEPLANET> CGroupsDistributorCore::ReachablePlanets(CGameDB& db, const S_PLANETSTATE& start,
                                                                        const S_STORAGELINK& startLink, float speed,
                                                                        const S_PLANETSTATE& origin) {
    std::vector<S_REACHABLEPLANET> out;
    if (speed <= 0) return out;
    // The database's own search: zones and planet pairs lengthen a way, and planets
    // too far from every own planet are left out.
    std::vector<S_DISTRIBUTIONTARGET> targets;
    FindDistributionTargets(db, start.x, start.y, startLink, origin.x, origin.y, speed, targets);
    std::set<S_STORAGELINK> marked;
    GetMarkedPlanets(db, marked);
    out.reserve(targets.size());
    for (const S_DISTRIBUTIONTARGET& t : targets)
        if (!marked.count(t.planet) && !(t.planet == startLink))
            out.push_back({t.planet, t.angle, t.reach, t.reference});
    return out;
}

bool CGroupsDistributorCore::IsFree(CGameDB& db, const S_STORAGELINK& planet) {
    return !GetRaceGroupsAtPlanet(db, planet, m_Race, m_Group.shipType);
}

bool CGroupsDistributorCore::Start() {
    if (!m_DB) return false;
    CObjectLock<CGameDB> lock(m_DB.Get());
    S_GAMEDBHEADER header;
    if (m_DB->GetHeader(header)) m_MapSize = header.mapSize;
    m_Plain = (m_DB->GetOptions() & kPlainDistances) != 0;
    // Kept apart because m_Group.group.ships shrinks with each ship sent, while Range needs the
    // number at the start.
    m_StartShips = m_Group.group.ships;
    const float speed = CalcShipSpeed(m_Group.shipType, m_Group.group);
    m_Candidates = ReachablePlanets(*m_DB, m_Group.planet, m_Group.planetLink, speed, m_Group.planet);
    for (const S_REACHABLEPLANET& p : m_Candidates)
        if (IsFree(*m_DB, p.link)) ++m_ToServe;
    return true;
}

bool CGroupsDistributorCore::MoveGroupOnward(CGameDB& db, const S_STORAGELINK& from, int depth, std::u16string& text) {
    if (depth <= 0) return false;
    // Ships go on from the smallest group of the type in orbit there.
    DROP::S_DROPGROUP there;
    if (!GetSmallestGroupAtPlanet(db, m_Race, from, m_Group.shipType, there)) return false;
    if (there.group.number == m_Group.group.number) return false;
    CTurnReader reader(db);
    DROP::S_DROPPLANET q;
    if (!reader.GetPlanet(from, q)) return false;
    const float speed = CalcShipSpeed(there.shipType, there.group);
    std::vector<S_REACHABLEPLANET> onward = ReachablePlanets(db, q.planet, from, speed, m_Group.planet);
    // Only outwards: never back towards the start of the run.
    const float fromOrigin = Distance(q.planet.x - m_Group.planet.x, q.planet.y - m_Group.planet.y);
    std::erase_if(onward, [&](const S_REACHABLEPLANET& r) { return r.fromOrigin < fromOrigin; });
    for (const S_REACHABLEPLANET& r : onward) {
        if (m_Served >= m_ToServe) break;
        // Lines gathered in this step are not in the database yet, so IsFree cannot see them; this
        // mark keeps a planet from being chosen twice. It is taken back when the planet's own
        // group cannot move on.
        if (!m_Visited.insert(r.link).second) continue;
        const bool free = IsFree(db, r.link);
        std::u16string deeper;
        if (!free && !MoveGroupOnward(db, r.link, depth - 1, deeper)) {
            m_Visited.erase(r.link);
            continue;
        }
        DROP::S_DROPPLANET target;
        if (!reader.GetPlanet(r.link, target)) continue;
        // The deeper lines come first, so the farther group's ship is ordered off before another
        // is sent to take its place.
        text += deeper + SendLine(there.group.number, target.planet.number, there.group.ships > 1);
        if (free) {
            // Both counts rise together, so the number of planets still to serve, which decides
            // when the run ends, is unchanged.
            ++m_Served;
            ++m_ToServe;
        }
        return true;
    }
    return false;
}

bool CGroupsDistributorCore::Step() {
    if (m_Next >= m_Candidates.size() || m_Group.group.ships <= 0 || m_Served >= m_ToServe) return false;
    const S_REACHABLEPLANET p = m_Candidates[m_Next++];
    bool free = false;
    {
        CObjectLock<CGameDB> lock(m_DB.Get());
        const float speed = CalcShipSpeed(m_Group.shipType, m_Group.group);
        // Limits the chain of moves: a map of 200 at speed 30 allows 6, while speed 80 would give
        // 2 and is raised to 3.
        const int depth = std::max(3, speed > 0 ? int(m_MapSize / speed) : 3);
        free = IsFree(*m_DB, p.link);
        // A step that gives no ship keeps the lines of groups it moved on; the next one imports them.
        if (!free && !MoveGroupOnward(*m_DB, p.link, depth, m_Text)) return true;
        // An onward move may already have sent a ship here. True only means that the run goes on,
        // not that a ship was sent.
        if (m_Visited.count(p.link)) return true;
        CTurnReader reader(*m_DB);
        DROP::S_DROPPLANET planet;
        if (!reader.GetPlanet(p.link, planet)) return true;
        m_Visited.insert(p.link);
        // Written before the count drops, so the last ship is sent as a whole group.
        m_Text += SendLine(m_Group.group.number, planet.planet.number, m_Group.group.ships > 1);
        --m_Group.group.ships;
    }
    // A planet cleared by an onward move was not among the free ones counted in Start, so it does
    // not count as served here.
    if (free) ++m_Served;
    m_Written += m_Text;
    if (m_Import) m_Import(m_Text);
    m_Text.clear();
    return true;
}
