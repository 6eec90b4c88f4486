#include "client/mapview/MapObjectBuilder.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <unordered_map>

#include "client/foundation/ObjectLock.h"
#include "client/mapview/MapParallel.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/readers/StarMapQueries.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/readers/ViewReaders.h"
#include "client/turndata/tools/DistributorQueries.h"
#include "platform/Memory.h"

namespace {

// Groups laid out by one thread at a time: small enough that two threads
// share a large turn's groups evenly, large enough that taking a run costs
// nothing beside it.
constexpr size_t kGroupsPerRun = 512;

struct S_BATTLESUM {
    double sum = 0;
    bool allSingle = true;
};

struct LinkHash {
    size_t operator()(const S_STORAGELINK& l) const { return std::hash<int64_t>()((int64_t(l.page) << 16) | l.slot); }
};

// The planet at a link as far as lines need it (its position); false when no planet is there.
bool ReadablePlanet(const CGameDBView& view, const S_STORAGELINK& link, DROP::S_DROPPLANET& out) {
    const S_PLANETSTATE* p = link.IsNone() ? nullptr : view.Newest<RK_PLANET>(link);
    if (!p) return false;
    out.planetLink = link;
    out.planet = *p;
    return true;
}

class CBuilder {
public:
    CBuilder(CGameDB& db, const S_MAPBUILDINPUT& input, S_MAPRENDERRESULT& result, S_MAPLAYOUTCONTEXT& ctx)
        : m_DB(db), m_In(input), m_Out(result), m_Ctx(ctx) {}

    EMapBuild Run() {
        const EMapBuild outcome = Passes();
        // The last build's records past the new ones are let go.
        if (m_Next < m_Out.objects.size())
            m_Out.objects.erase(m_Out.objects.begin() + std::ptrdiff_t(m_Next), m_Out.objects.end());
        return outcome;
    }

private:
    EMapBuild Passes() {
        {
            CObjectLock<CGameDB> lock(&m_DB);
            if (!Prepare()) return EMapBuild::Cancelled;
            {
                CGameDBView view(m_DB, CGameDBView::ReadOnly);
                if (view && !ViewPasses(view)) return EMapBuild::Cancelled;
            }
            if (!Links()) return EMapBuild::Cancelled;
            if (!Areas()) return EMapBuild::Cancelled;
            if (!Hypocentres()) return EMapBuild::Cancelled;
        }
        std::vector<S_MAPNOTE> notes;
        if (m_In.notes && !m_In.notes(notes)) return EMapBuild::NotesChanged;
        for (const S_MAPNOTE& note : notes) {
            if (Cancelled()) return EMapBuild::Cancelled;
            Put(LayoutNote(m_Ctx, note));
        }
        return Cancelled() ? EMapBuild::Cancelled : EMapBuild::Done;
    }

    bool Cancelled() const { return m_In.cancelled && m_In.cancelled(); }

    // The storage holds the records of the build before (the renderer builds
    // into the storage of a result it let go): they are taken over in place,
    // each by the next record made, rather than all destroyed first and the
    // same places made anew one by one. Records from m_Next on are the old ones.
    S_MAPOBJECT& Put(S_MAPOBJECT&& record) {
        if (m_Next < m_Out.objects.size())
            m_Out.objects[m_Next] = std::move(record);
        else
            m_Out.objects.push_back(std::move(record));
        return m_Out.objects[m_Next++];
    }
    S_MAPOBJECT& Put(const S_MAPOBJECT& record) {
        if (m_Next < m_Out.objects.size())
            m_Out.objects[m_Next] = record;
        else
            m_Out.objects.push_back(record);
        return m_Out.objects[m_Next++];
    }

    bool Prepare() {
        CStarMapQueries queries(m_DB);
        m_Next = 0;
        m_Out.tracks.clear();
        m_Out.mapSize = queries.GetMapSize();
        m_Ctx = S_MAPLAYOUTCONTEXT();
        m_Ctx.wrap.size = m_Out.mapSize;
        m_Ctx.wrap.noWrap = m_In.noWrap;
        m_Ctx.docScale = m_In.docScale > 0 ? m_In.docScale : 1.0f;
        m_Ctx.G = ObjectSizeUnit(m_In.objectsSize, m_Ctx.docScale);
        m_Ctx.flagFactor = m_In.flagFactor;
        m_Ctx.measurer = m_In.measurer;
        m_Ctx.colors = m_In.colors;
        m_Ctx.documentRaceColors = m_In.documentRaceColors;
        m_Ctx.raceColors = m_In.raceColors;
        ReadTipTexts(m_Ctx);
        m_Ctx.reach = GetOwnDriveReach(m_DB);
        {
            CGameDBView view(m_DB, CGameDBView::ReadOnly);
            S_STORAGELINK race;
            if (view && view.FindRace(m_DB.GetRaceName(), race)) {
                const S_RACESTATE* r = view.Newest<RK_RACE>(race);
                m_Ctx.ownRace = race;
                m_Ctx.ownPlanets = r && r->planets > 0;
            }
        }
        const int64_t planets = queries.GetPlanetCount();
        int64_t routes = 0, strangers = 0;
        if (!ReadMovingAndRoutes(routes, strangers)) return false;
        const int64_t moving = int64_t(m_Groups.size()) + strangers;
        // Records: three per planet, two per moving object (marker and course; an
        // unidentified group's first track step), one per cargo route (the map's
        // lines less the courses), one per wiped planet, two-planet link, area
        // and race hypocentre, and a margin for notes. Running past it would
        // move every record.
        const int64_t figures = int64_t(queries.GetWipedPlanetCount()) + queries.GetPlanetPairCount() +
                                queries.GetPlanetListCount() + queries.GetRaceAreaCount();
        const int64_t records = planets * 3 + moving * 2 + routes + figures;
        const size_t wanted = size_t(std::max<int64_t>(0, records + records / 16 + 256));
        const size_t had = m_Out.objects.capacity();
        // Storage too small is replaced: its records are not worth moving.
        if (had < wanted) m_Out.objects.clear();
        m_Out.objects.reserve(wanted);
        // Fresh storage is mapped in one step: tens of thousands of records fault
        // thousands of pages one by one otherwise, each a trap that costs a virtual machine dearly.
        // The margin is left to be mapped when it is used: a large turn's records are built
        // again while the last ones are shown, and a margin mapped ahead would count twice then.
        if (m_Out.objects.capacity() > had)
            Memory::MapNow(
                m_Out.objects.data(),
                std::min(m_Out.objects.capacity(), size_t(std::max<int64_t>(0, records))) * sizeof(S_MAPOBJECT));
        return !Cancelled();
    }

    // The figures of the races' groups in space, read once: they give the
    // count of moving objects the records are reserved for, and the groups'
    // records are laid out from them. Also the cargo routes of the turn's
    // planets (the map's lines less the courses) and the unidentified and
    // incoming groups (each a marker and a line). False when cancelled.
    bool ReadMovingAndRoutes(int64_t& routes, int64_t& strangers) {
        m_Groups.clear();
        m_Planets = 0;
        CGameDBView view(m_DB, CGameDBView::ReadOnly);
        if (!view) return true;
        view.ForEachOfKind<RK_PLANET>(kKeyReport, [&](const S_STORAGELINK& link, S_PLANETSTATE*) {
            ++m_Planets;
            if (const S_PLANETSTATE* p = view.Newest<RK_PLANET>(link))
                for (const auto& r : p->routes) routes += S_STORAGELINK(r).IsNone() ? 0 : 1;
            return true;
        });
        view.ForEachOfKind<RK_UNIDENTIFIED>(kKeyReport, [&](const S_STORAGELINK&, S_UNIDENTIFIEDRECORD*) {
            ++strangers;
            return true;
        });
        view.ForEachOfKind<RK_INCOMING>(kKeyReport, [&](const S_STORAGELINK&, S_INCOMINGRECORD*) {
            ++strangers;
            return true;
        });
        bool stop = false;
        view.ForEachOfKind<RK_RACE>(kKeyReport, [&](const S_STORAGELINK& raceLink, S_RACESTATE*) {
            const S_RACESTATE* race = view.Newest<RK_RACE>(raceLink);
            if (!race) return true;
            const int32_t relation = race->relation;
            view.ForEach<RK_GROUP>(S_STORAGELINK(race->groups), [&](const S_STORAGELINK& link, S_GROUPTECHSTATE*) {
                if ((stop = Cancelled())) return false;
                // Most groups stand at planets: their state is read before anything else.
                const S_GROUPTECHSTATE* group = view.Newest<RK_GROUP>(link);
                const int32_t state = group ? group->state : -1;
                if (state != GS_LAUNCHED && state != GS_INSPACE && state != GS_TRANSFERRED) return true;
                const S_SHIPTYPERECORD* type = view.Newest<RK_SHIPTYPE>(S_STORAGELINK(group->shipType));
                S_GROUPFIGURES& figures = m_Groups.emplace_back();
                figures.link = link;
                figures.x = group->x;
                figures.y = group->y;
                figures.number = group->number;
                figures.mass = GroupSpaceMass(*group, type ? *type : S_SHIPTYPERECORD());
                figures.relation = relation;
                const S_STORAGELINK destinationLink(group->destination);
                if (const S_PLANETSTATE* p =
                        destinationLink.IsNone() ? nullptr : view.Newest<RK_PLANET>(destinationLink)) {
                    figures.destinationRead = true;
                    figures.destinationX = p->x;
                    figures.destinationY = p->y;
                }
                return true;
            });
            return !stop;
        });
        return !stop;
    }

    // The groups' markers and courses, two records each in the groups' order,
    // into the records from at on, which are made already. They are most of
    // a large turn's records and need nothing but their figures and the
    // context's constant parts (no text is measured, no colour cached), so
    // runs of them are laid out by the pool's helpers while this thread lays
    // out the planets, and by both once it is done; a record comes out the
    // same on any thread.
    // Places below old (from at) hold the last build's records: each is
    // made anew where it lies by the thread that lays it out.
    std::unique_ptr<CRunsAside> BeginGroups(size_t at, size_t old) {
        S_MAPOBJECT* records = m_Out.objects.data() + at;
        const size_t stale = old > at ? old - at : 0;
        const S_MAPLAYOUTCONTEXT& ctx = m_Ctx;
        const std::vector<S_GROUPFIGURES>& groups = m_Groups;
        auto fresh = [records, stale](size_t k) -> S_MAPOBJECT& {
            S_MAPOBJECT* record = records + k;
            if (k < stale) {
                std::destroy_at(record);
                std::construct_at(record);
            }
            return *record;
        };
        return std::make_unique<CRunsAside>(groups.size(), kGroupsPerRun, MapHelperThreads(),
                                            [fresh, &ctx, &groups](size_t begin, size_t end) {
                                                for (size_t i = begin; i < end; ++i) {
                                                    LayoutGroup(ctx, groups[i], fresh(2 * i));
                                                    LayoutGroupCourse(ctx, groups[i], fresh(2 * i + 1));
                                                }
                                            });
    }

    bool ViewPasses(CGameDBView& view) {
        // Listed planets and battle sums, read once for every planet.
        std::set<S_STORAGELINK> listed;
        view.ForEachOfKind<RK_PLANETMARK>(kKeyReport, [&](const S_STORAGELINK&, S_PLANETMARKRECORD* m) {
            listed.insert(S_STORAGELINK(m->planet));
            return true;
        });
        std::unordered_map<S_STORAGELINK, S_BATTLESUM, LinkHash> battles;
        view.ForEachOfKind<RK_BATTLE>(kKeyReport, [&](const S_STORAGELINK&, S_BATTLERECORD* b) {
            S_BATTLESUM& s = battles[S_STORAGELINK(b->planet)];
            s.sum += double(b->sideALoss) + b->sideBLoss;
            if (b->shotLines != 1) s.allSingle = false;
            return true;
        });

        // 1. Damages: the damage map, and one wiped mark per wiped planet.
        std::unordered_map<S_STORAGELINK, S_PLANETDAMAGE, LinkHash> damages;
        bool stop = false;
        view.ForEachOfKind<RK_DAMAGE>(kKeyReport, [&](const S_STORAGELINK& link, S_DAMAGERECORD*) {
            if ((stop = Cancelled())) return false;
            S_DAMAGEITEM item;
            if (!ReadDamage(view, link, item)) return true;
            S_PLANETDAMAGE& d = damages[S_STORAGELINK(item.record.planet)];
            if (item.wiped) {
                if (!d.wiped) Put(LayoutWiped(m_Ctx, item.planet));
                d.wiped = true;
            } else {
                d.damaged = true;
            }
            return true;
        });
        if (stop) return false;

        // 2. Planets, each followed by its two radius records, and 3. the races'
        // groups in space with their courses (from the figures read while
        // preparing): the records of both are made at once, in the places
        // kept for them, the groups' laid out aside while the planets are.
        // The planets' places are assigned over; the last build's records in
        // the groups' places are made anew by the runs that lay them out.
        const size_t planetsAt = m_Next;
        const size_t groupsAt = planetsAt + 3 * m_Planets;
        const size_t groupsEnd = groupsAt + 2 * m_Groups.size();
        const size_t old = m_Out.objects.size();
        if (old < groupsEnd) m_Out.objects.resize(groupsEnd);
        std::unique_ptr<CRunsAside> groups = BeginGroups(groupsAt, old);
        size_t at = planetsAt;
        view.ForEachOfKind<RK_PLANET>(kKeyReport, [&](const S_STORAGELINK& link, S_PLANETSTATE*) {
            if ((stop = Cancelled())) return false;
            // The planets were counted under the same lock: none is past the places kept.
            if (at == groupsAt) return false;
            DROP::S_DROPPLANET planet;
            if (!ReadPlanet(view, link, planet)) return true;
            S_PLANETDAMAGE damage;
            if (auto it = damages.find(link); it != damages.end()) damage = it->second;
            S_BATTLESUM battle;
            if (auto it = battles.find(link); it != battles.end()) battle = it->second;
            S_MAPOBJECT& record = m_Out.objects[at] =
                LayoutPlanet(m_Ctx, planet, listed.count(link) != 0, damage, float(battle.sum), battle.allSingle);
            m_Out.objects[at + 1] = LayoutRadius(record, MAPOBJ_RADIUS);
            m_Out.objects[at + 2] = LayoutRadius(record, MAPOBJ_RADIUS2);
            at += 3;
            return true;
        });
        m_Next = at;
        if (stop) return false;
        groups->Finish();
        groups.reset();
        // Places of planets that could not be read are given up.
        if (at < groupsAt)
            m_Out.objects.erase(m_Out.objects.begin() + std::ptrdiff_t(at),
                                m_Out.objects.begin() + std::ptrdiff_t(groupsAt));
        m_Next = groupsEnd - (groupsAt - at);
        if (Cancelled()) return false;

        // 4. Unidentified groups and their tracks.
        view.ForEachOfKind<RK_UNIDENTIFIED>(kKeyReport, [&](const S_STORAGELINK& link, S_UNIDENTIFIEDRECORD* r) {
            if ((stop = Cancelled())) return false;
            S_UNIDENTIFIEDGROUP group;
            group.record = *r;
            group.link = link;
            Put(LayoutUnidentified(m_Ctx, group));
            std::vector<S_MAPOBJECT>& track = m_Out.tracks[link];
            const size_t steps = std::min<size_t>(group.record.candidates, 5);
            track.assign(steps, S_MAPOBJECT());
            for (size_t k = 0; k < steps; ++k) {
                const S_ROUTECANDIDATE& c = group.record.candidate[k];
                DROP::S_DROPPLANET from, to;
                const bool read = ReadablePlanet(view, S_STORAGELINK(c.first), from) &&
                                  ReadablePlanet(view, S_STORAGELINK(c.second), to);
                if (read) track[k] = LayoutTrackStep(m_Ctx, group, k, &from, &to);
            }
            if (!track.empty()) Put(track.front());
            return true;
        });
        if (stop) return false;

        // 5. Incoming groups: marker and course; origin line and course into the track map.
        view.ForEachOfKind<RK_INCOMING>(kKeyReport, [&](const S_STORAGELINK& link, S_INCOMINGRECORD*) {
            if ((stop = Cancelled())) return false;
            S_INCOMINGITEM item;
            if (!ReadIncoming(view, link, item)) return true;
            const bool destinationRead = !item.destination.IsNone() && view.Newest<RK_PLANET>(item.destination);
            const bool originRead = !item.origin.IsNone() && view.Newest<RK_PLANET>(item.origin);
            Put(LayoutIncoming(m_Ctx, item));
            S_MAPOBJECT course = LayoutIncomingCourse(m_Ctx, item, destinationRead);
            Put(course);
            std::vector<S_MAPOBJECT>& track = m_Out.tracks[link];
            track.clear();
            track.push_back(LayoutIncomingOrigin(m_Ctx, item, originRead));
            track.push_back(std::move(course));
            return true;
        });
        if (stop) return false;

        // 6. Cargo routes: one line per route kind with a destination.
        view.ForEachOfKind<RK_PLANET>(kKeyReport, [&](const S_STORAGELINK& link, S_PLANETSTATE*) {
            if ((stop = Cancelled())) return false;
            const S_PLANETSTATE* p = view.Newest<RK_PLANET>(link);
            if (!p) return true;
            bool any = false;
            for (const auto& r : p->routes) any = any || !S_STORAGELINK(r).IsNone();
            if (!any) return true;
            DROP::S_DROPPLANET planet;
            planet.planetLink = link;
            planet.planet = *p;
            for (const auto& r : p->routes) {
                const S_STORAGELINK destinationLink(r);
                if (destinationLink.IsNone()) continue;
                DROP::S_DROPPLANET destination;
                const bool read = ReadablePlanet(view, destinationLink, destination);
                Put(LayoutRouteLine(m_Ctx, planet, read ? &destination : nullptr));
            }
            return true;
        });
        if (stop) return false;

        // The links of the area records, in the order the area reader walks them.
        view.ForEachOfKind<RK_FIELD>(kKeyReport, [&](const S_STORAGELINK& link, S_FIELDRECORD*) {
            m_AreaLinks.push_back(link);
            return true;
        });
        return true;
    }

    // 7. Two-planet links (a report lists a few).
    bool Links() {
        CTurnReader reader(m_DB);
        S_STORAGEITERATOR it = reader.GetFirstPlanetPair();
        std::vector<S_MAPPOINT> points;
        S_STORAGELINK first, second;
        while (reader.GetNextPlanetPair(it, points, first, second)) {
            if (Cancelled()) return false;
            Put(LayoutLinkLine(m_Ctx, first, second, points));
        }
        return true;
    }

    // 8. Areas.
    bool Areas() {
        CTurnReader reader(m_DB);
        S_STORAGEITERATOR it = reader.GetFirstPlanetList();
        std::vector<S_MAPPOINT> points;
        uint8_t flag = 0;
        for (size_t i = 0; reader.GetNextPlanetList(it, points, flag); ++i) {
            if (Cancelled()) return false;
            const S_STORAGELINK link = i < m_AreaLinks.size() ? m_AreaLinks[i] : S_STORAGELINK();
            Put(LayoutArea(m_Ctx, link, points, flag == 1));
        }
        return true;
    }

    // 9. Race hypocentres.
    bool Hypocentres() {
        std::vector<std::pair<std::u16string, S_RACEAREA>> areas;
        CStarMapQueries(m_DB).GetRaceAreas(areas);
        for (const auto& [race, area] : areas) {
            if (Cancelled()) return false;
            Put(LayoutHypocentre(m_Ctx, race, area));
        }
        return true;
    }

    CGameDB& m_DB;
    const S_MAPBUILDINPUT& m_In;
    S_MAPRENDERRESULT& m_Out;
    S_MAPLAYOUTCONTEXT& m_Ctx;
    std::vector<S_STORAGELINK> m_AreaLinks;
    std::vector<S_GROUPFIGURES> m_Groups;
    size_t m_Planets = 0;  // the turn's planet records, each giving three map records
    size_t m_Next = 0;     // the place of the next record made (see Put)
};

}  // namespace

EMapBuild BuildMapObjects(CGameDB& db, const S_MAPBUILDINPUT& input, S_MAPRENDERRESULT& result,
                          S_MAPLAYOUTCONTEXT& ctx) {
    return CBuilder(db, input, result, ctx).Run();
}
