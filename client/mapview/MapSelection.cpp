/*
 * Turns the links selected on the map into plain records: planets, send speeds, owner races, or
 * links carried over to another turn. The functions that take a database hold its lock while they
 * read from it and hand back copies, so callers need no lock for the results. A link that
 * ReadPlanet refuses is passed over, not reported, so a result can be shorter than the selection.
 * MeasureMoveTarget needs no database: it works on planet records that were read earlier.
 */
#include "client/mapview/MapSelection.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "client/mapview/MapCommands.h"
#include "client/mapview/MapPainter.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/report/GroupAtPlanet.h"
#include "client/turndata/tools/PlanetSelection.h"
#include "client/turndata/tools/RaceLists.h"
#include "client/turndata/tools/SimulatorGroups.h"

namespace {
// A link to nowhere reads as no planet (the reader would hand back an empty record).
bool ReadPlanet(CTurnReader& reader, const S_STORAGELINK& link, DROP::S_DROPPLANET& planet) {
    return !link.IsNone() && reader.GetPlanet(link, planet);
}
}  // namespace

std::optional<S_HYPERCASTREQUEST> BuildHypercastRequest(CGameDB& db, const S_GAMEKEY& key,
                                                        const std::u16string& gameName, const DROP::S_DROPPLANET& from,
                                                        const std::list<S_STORAGELINK>& selection, bool several) {
    // The pick of one needs exactly one link, the pick of several at least one; this is settled
    // before the lock is taken.
    if (several ? selection.empty() : selection.size() != 1) return std::nullopt;
    S_HYPERCASTREQUEST request;
    request.key = key;
    request.gameName = gameName;
    request.from = from;
    {
        CSingleLock lock(db.m_cs);
        CTurnReader reader(db);
        for (const S_STORAGELINK& link : selection) {
            // A planet never sends the message to itself.
            if (several && link == from.planetLink) continue;
            DROP::S_DROPPLANET planet;
            if (ReadPlanet(reader, link, planet)) request.to.push_back(planet);
        }
    }
    // Works on the request's own copies, so the caller's sender record keeps its name.
    MakePlanetNamesFromNumbers(request.from, request.to);
    return request;
}

S_MOVETARGETPICK BuildMoveTargetPick(CGameDB& db, const S_GAMEKEY& key, const std::list<S_STORAGELINK>& selection) {
    S_MOVETARGETPICK pick;
    std::list<DROP::S_DROPGROUP> groups;
    {
        // The groups are read through a view of the file too: under the database's lock, as every view
        // (the map's render thread reads the same database meanwhile).
        CSingleLock lock(db.m_cs);
        {
            // The reader has its own block, so it is gone before the groups are read, while the
            // lock still covers both steps.
            CTurnReader reader(db);
            for (const S_STORAGELINK& link : selection) {
                DROP::S_DROPPLANET planet;
                if (ReadPlanet(reader, link, planet)) pick.planets.push_back(planet);
            }
        }
        // back() below needs at least one planet; without one the speeds stay 0.
        if (pick.planets.empty()) return pick;
        // Only the last planet that could be read supplies groups; the earlier ones are returned
        // but add no speeds.
        GetGroupsOfRaceAtPlanet(db, key.raceName, pick.planets.back().planetLink, groups);
    }
    std::vector<std::array<float, 3>> speeds;
    for (const DROP::S_DROPGROUP& g : groups) {
        // Groups bound for the planet are not there to be sent.
        if (!StandsAtPlanet(&g.group)) continue;
        std::array<float, 3> s{};
        ComputeGroupSpeeds(g.shipType, g.group, s);
        speeds.push_back(s);
    }
    pick.speeds = CombineSendSpeeds(speeds);
    return pick;
}

std::list<S_STORAGELINK> CarrySelection(CGameDB& current, CGameDB& remembered, const std::list<S_STORAGELINK>& links) {
    // The current turn's lock first, then the remembered one's.
    CSingleLock currentLock(current.m_cs);
    // Code that holds both locks must take them in this same order, or two threads could wait for
    // each other for good.
    CSingleLock rememberedLock(remembered.m_cs);
    std::list<S_SELECTEDPLANET> matched;
    MatchPlanetsByNumber(current, remembered, links, matched);
    std::list<S_STORAGELINK> out;
    for (const S_SELECTEDPLANET& planet : matched) out.push_back(planet.link);
    return out;
}

std::vector<std::pair<std::u16string, int32_t>> CollectSelectedRaces(CGameDB& db,
                                                                     const std::list<S_STORAGELINK>& selection) {
    std::vector<std::pair<std::u16string, int32_t>> races;
    CSingleLock lock(db.m_cs);
    CTurnReader reader(db);
    for (const S_STORAGELINK& link : selection) {
        DROP::S_DROPPLANET planet;
        if (!ReadPlanet(reader, link, planet) || planet.owner.raceName.empty()) continue;
        // The search keeps the order of first meeting: owners A, B, A give A, B. The relation kept
        // is the one read with the race's first planet.
        const bool known =
            std::any_of(races.begin(), races.end(), [&](const auto& r) { return r.first == planet.owner.raceName; });
        if (!known) races.emplace_back(planet.owner.raceName, planet.owner.race.relation);
    }
    return races;
}

std::u16string CollectOwnerNames(CGameDB& db, const std::list<S_STORAGELINK>& selection) {
    std::list<DROP::S_DROPRACE> owners;
    {
        CSingleLock lock(db.m_cs);
        GetOwnersOfPlanets(db, selection, owners);
    }
    std::u16string joined;
    for (const DROP::S_DROPRACE& owner : owners) {
        // Nameless owners are skipped before the separator is added, so A, an empty name and B
        // give "A;B" without an empty piece.
        if (owner.raceName.empty()) continue;
        if (!joined.empty()) joined += u';';
        joined += owner.raceName;
    }
    return joined;
}

std::vector<DROP::S_DROPPLANET> ReadSelectedPlanets(CGameDB& db, const std::list<S_STORAGELINK>& selection) {
    std::vector<DROP::S_DROPPLANET> planets;
    CSingleLock lock(db.m_cs);
    CTurnReader reader(db);
    for (const S_STORAGELINK& link : selection) {
        DROP::S_DROPPLANET planet;
        // Order is kept but gaps close up, so an index here need not match the position in the
        // selection.
        if (ReadPlanet(reader, link, planet)) planets.push_back(planet);
    }
    return planets;
}

std::optional<S_MOVETARGETREACH> MeasureMoveTarget(const std::vector<DROP::S_DROPPLANET>& planets, float x, float y,
                                                   float mapSize, uint32_t options) {
    if (planets.empty()) return std::nullopt;
    const bool lightMix = (options & 0x10) && !(options & 0x10000);
    const bool plain = options & 0x4;
    S_MOVETARGETREACH r;
    bool first = true;
    for (const DROP::S_DROPPLANET& planet : planets) {
        const float speed = PlanetMoveTravel(planet.planet.size, planet.planet.industry, planet.planet.population,
                                             planet.owner.race.tech[0], lightMix);
        const float dx = x - planet.planet.x, dy = y - planet.planet.y;
        const float distance = plain ? std::hypot(dx, dy) : std::sqrt(WrappedDistanceSquared(dx, dy, mapSize));
        // Distance 25 at speed 10 gives 3.5, cut to 3 turns; exactly 20 also gives 3. A planet
        // without speed gets 0 turns, and minTurns then drops to 0.
        const int turns = speed > 0 ? int(std::trunc(distance / speed + 1)) : 0;
        // The first planet sets both ends of each range; starting from the struct's zeros would
        // hold every minimum at 0.
        if (first) {
            r = S_MOVETARGETREACH{speed, speed, turns, turns, distance, distance};
            first = false;
        }
        r.minSpeed = std::min(r.minSpeed, speed);
        r.maxSpeed = std::max(r.maxSpeed, speed);
        r.minDistance = std::min(r.minDistance, distance);
        r.maxDistance = std::max(r.maxDistance, distance);
        r.minTurns = std::min(r.minTurns, turns);
        r.maxTurns = std::max(r.maxTurns, turns);
    }
    return r;
}
