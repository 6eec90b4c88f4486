/*
 * Answers the star map's questions about a turn database: its planets, pairs and lists, moving
 * objects, map lines and the area each race covers. Queries that read records map their own
 * read-only view, walk the directory of one record kind and mostly follow links to the newest
 * copy; when the view can't be mapped they return zero or leave their main output empty. The race
 * areas are the exception: they are kept in the database object and rebuilt from a view only while
 * its stale flag is set.
 */
#include "client/turndata/readers/StarMapQueries.h"

#include <algorithm>
#include <set>

#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/readers/ViewReaders.h"

namespace {

// Gathers the links of the kind's directory entry and counts those, so the cost grows with the
// number of records.
int32_t CountOfKind(const CGameDBView& view, int32_t kind) {
    int64_t n = 0;
    std::vector<S_STORAGELINK> links;
    view.CollectLinks(view.FindDirEntry(kKeyReport, kind), links);
    n = int64_t(links.size());
    return int32_t(n);
}

void ReadPairs(const CGameDBView& view, std::vector<S_PLANETPAIR>& pairs) {
    view.ForEachOfKind<RK_HYPERCHANNEL>(kKeyReport, [&](const S_STORAGELINK&, S_HYPERCHANNELRECORD* r) {
        // The record keeps the planet named second on the report line first;
        // a pair starts from the record's first link.
        S_PLANETPAIR pair;
        pair.first = r->second;
        pair.second = r->first;
        pair.value = r->value;
        // A planet that can't be read leaves its coordinates at the pair's initial values; the
        // pair is added anyway, so the output still has one entry per record.
        if (const S_PLANETSTATE* p = view.Newest<RK_PLANET>(S_STORAGELINK(pair.first))) {
            pair.x1 = p->x;
            pair.y1 = p->y;
        }
        if (const S_PLANETSTATE* p = view.Newest<RK_PLANET>(S_STORAGELINK(pair.second))) {
            pair.x2 = p->x;
            pair.y2 = p->y;
        }
        pairs.push_back(pair);
        return true;
    });
}

void ReadLists(const CGameDBView& view, std::vector<S_PLANETLIST>& lists) {
    // The number of items that would fill every page of the database. No genuine list can be
    // longer, so it bounds the walk when a record carries a bad count.
    const int64_t most = int64_t(view.PageCount()) * RecordKind<RK_FIELDITEM>::info.perPage;
    view.ForEachOfKind<RK_FIELD>(kKeyReport, [&](const S_STORAGELINK&, S_FIELDRECORD* r) {
        S_PLANETLIST list;
        list.value = r->value;
        list.flag = r->flag;
        // A negative count becomes 0 and gives a list without points, which is still added with
        // its value and flag.
        const int64_t count = std::clamp<int64_t>(r->items, 0, most);
        S_STORAGELINK at = r->firstItem;
        for (int64_t i = 0; i < count; ++i) {
            const S_FIELDITEMRECORD* item = view.RecordAt<RK_FIELDITEM>(at);
            // A link that leads to no item ends the walk early, and the list keeps the points
            // found so far.
            if (!item) break;
            // Items whose planet can't be read are skipped, so a list may hold fewer points than
            // its record's count.
            if (const S_PLANETSTATE* p = view.Newest<RK_PLANET>(S_STORAGELINK(item->planet)))
                list.points.push_back(S_MAPPOINT{p->x, p->y});
            const S_PAGEHEADER* h = view.Page(at.page);
            // Items lie in consecutive slots and go on at slot 0 of the next page. With 10 used
            // slots, slot 8 steps to 9, and slot 9 moves to the next page because 10 is not below
            // 10.
            if (at.slot + 1 < view.UsedSlots(h)) {
                ++at.slot;
            } else {
                at = S_STORAGELINK(h->next, 0);
            }
        }
        lists.push_back(std::move(list));
        return true;
    });
}

bool IsMoving(int32_t state) { return state == GS_LAUNCHED || state == GS_INSPACE || state == GS_TRANSFERRED; }

// Adds the unidentified and incoming records to the groups of every race that are in a moving
// state. The group list is entered through the newest copy of the race, and each group's state is
// likewise taken from its newest copy.
int32_t MovingObjects(const CGameDBView& view) {
    int64_t n = CountOfKind(view, RK_UNIDENTIFIED) + CountOfKind(view, RK_INCOMING);
    view.ForEachOfKind<RK_RACE>(kKeyReport, [&](const S_STORAGELINK& link, S_RACESTATE*) {
        const S_RACESTATE* r = view.Newest<RK_RACE>(link);
        if (!r) return true;
        view.ForEach<RK_GROUP>(S_STORAGELINK(r->groups), [&](const S_STORAGELINK& g, S_GROUPTECHSTATE*) {
            const S_GROUPTECHSTATE* group = view.Newest<RK_GROUP>(g);
            if (group && IsMoving(group->state)) ++n;
            return true;
        });
        return true;
    });
    return int32_t(n);
}

// Replaces the whole cache. Planets in state 2 are gathered by owner name, then each race's
// coordinates are reduced to one covering span per axis. Owners that resolve to the same name
// share an entry, which keeps the link of the last planet read.
void BuildRaceAreas(CGameDB& db, const CGameDBView& view) {
    db.m_RaceAreas.clear();
    struct Positions {
        S_STORAGELINK race;
        std::vector<float> xs, ys;
    };
    std::map<std::u16string, Positions> byRace;
    view.ForEachOfKind<RK_PLANET>(kKeyReport, [&](const S_STORAGELINK& link, S_PLANETSTATE*) {
        const S_PLANETSTATE* p = view.Newest<RK_PLANET>(link);
        if (!p || p->state != 2 || p->dataOrigin == 1) return true;
        Positions& entry = byRace[view.NameOfRace(S_STORAGELINK(p->owner))];
        entry.race = p->owner;
        entry.xs.push_back(float(p->x));
        entry.ys.push_back(float(p->y));
        return true;
    });
    const float size = ViewMapSize(view);
    // With GO_ORIGINPOSITIONS set no spans are calculated: an area then carries only its race, and
    // the other fields keep their initial values.
    const bool wraps = !(view.Options() & GO_ORIGINPOSITIONS);
    for (auto& [name, entry] : byRace) {
        S_RACEAREA area;
        area.race = entry.race;
        if (wraps) {
            std::sort(entry.xs.begin(), entry.xs.end());
            std::sort(entry.ys.begin(), entry.ys.end());
            float x0, x1, y0, y1;
            CalcCoveringArc(entry.xs, size, x0, x1);
            CalcCoveringArc(entry.ys, size, y0, y1);
            area.width = x1 - x0;
            area.height = y1 - y0;
            // The position is the centre of the span, not its corner: x0 = 10 and x1 = 30 give
            // width 20 and x = 20.
            area.x = x0 + area.width * 0.5f;
            area.y = y0 + area.height * 0.5f;
            area.computed = 1;
        }
        db.m_RaceAreas[name] = area;
    }
    // Cleared last, once the cache is complete; later queries then use it without mapping a view.
    db.m_RaceAreasStale = false;
}

// Lower case in the C locale: only A to Z change.
std::u16string LowerAscii(std::u16string text) {
    for (char16_t& c : text)
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    return text;
}

// The key is the lower-case name while the entry keeps the original spelling. "Terra" and "TERRA"
// both land on "terra", and the one added later overwrites every field, including an owner name
// that no longer applies.
void AddByName(const CGameDBView& view, const S_STORAGELINK& link, std::map<std::u16string, S_PLANETBYNAME>& map) {
    const S_PLANETSTATE* p = view.Newest<RK_PLANET>(link);
    if (!p) return;
    const std::u16string name = view.ReadString(p->name);
    S_PLANETBYNAME& entry = map[LowerAscii(name)];
    entry.number = p->number;
    entry.name = name;
    entry.kind = p->state;
    entry.ownerName = p->state == 2 ? view.NameOfRace(S_STORAGELINK(p->owner)) : std::u16string();
}

}  // namespace

void CStarMapQueries::GetHeader(S_GAMEDBHEADER& header) { m_DB.GetHeader(header); }

float CStarMapQueries::GetMapSize() {
    S_GAMEDBHEADER header;
    // Set beforehand so that the result is 0 if the header is left unfilled.
    header.mapSize = 0;
    m_DB.GetHeader(header);
    return header.mapSize;
}

int32_t CStarMapQueries::GetPlanetCount() {
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    return view ? CountOfKind(view, RK_PLANET) : 0;
}

void CStarMapQueries::GetPlanetPairs(std::vector<S_PLANETPAIR>& pairs) {
    pairs.clear();
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    if (view) ReadPairs(view, pairs);
}

void CStarMapQueries::GetPlanetLists(std::vector<S_PLANETLIST>& lists) {
    lists.clear();
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    if (view) ReadLists(view, lists);
}

void CStarMapQueries::GetZoneSet(S_ZONESET& zones) {
    zones.pairs.clear();
    zones.zones.clear();
    // One view serves both reads, so pairs and zones come from the same mapping.
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    if (!view) return;
    ReadPairs(view, zones.pairs);
    ReadLists(view, zones.zones);
}

int32_t CStarMapQueries::GetPlanetPairCount() {
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    return view ? CountOfKind(view, RK_HYPERCHANNEL) : 0;
}

int32_t CStarMapQueries::GetPlanetListCount() {
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    return view ? CountOfKind(view, RK_FIELD) : 0;
}

int32_t CStarMapQueries::GetMovingObjectCount() {
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    return view ? MovingObjects(view) : 0;
}

// Counts one line per moving object and one per route set on a planet, at most four each. Three
// moving objects and a planet with two routes give 5.
int32_t CStarMapQueries::GetMapLineCount() {
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    if (!view) return 0;
    int64_t n = MovingObjects(view);
    view.ForEachOfKind<RK_PLANET>(kKeyReport, [&](const S_STORAGELINK& link, S_PLANETSTATE*) {
        if (const S_PLANETSTATE* p = view.Newest<RK_PLANET>(link))
            for (int k = 0; k < 4; ++k)
                if (!S_STORAGELINK(p->routes[k]).IsNone()) ++n;
        return true;
    });
    return int32_t(n);
}

int32_t CStarMapQueries::GetWipedPlanetCount() {
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    if (!view) return 0;
    // A set, because several damage records may name the same planet, which must count once.
    std::set<S_STORAGELINK> planets;
    view.ForEachOfKind<RK_DAMAGE>(kKeyReport, [&](const S_STORAGELINK&, S_DAMAGERECORD* d) {
        if (d->r < 0.01f) planets.insert(S_STORAGELINK(d->planet));
        return true;
    });
    return int32_t(planets.size());
}

void CStarMapQueries::GetRaceAreas(std::vector<std::pair<std::u16string, S_RACEAREA>>& areas) {
    areas.clear();
    if (m_DB.m_RaceAreasStale) {
        CGameDBView view(m_DB, CGameDBView::ReadOnly);
        // The stale flag stays set here, so the next call tries the rebuild again.
        if (!view) return;
        BuildRaceAreas(m_DB, view);
    }
    for (const auto& [name, area] : m_DB.m_RaceAreas) areas.emplace_back(name, area);
}

int32_t CStarMapQueries::GetRaceAreaCount() {
    if (m_DB.m_RaceAreasStale) {
        CGameDBView view(m_DB, CGameDBView::ReadOnly);
        // Gives 0 even if the cache still holds areas from an earlier build, since those are out
        // of date.
        if (!view) return 0;
        BuildRaceAreas(m_DB, view);
    }
    return int32_t(m_DB.m_RaceAreas.size());
}

void CStarMapQueries::GetPlanetsByName(const std::list<S_STORAGELINK>& selection,
                                       std::map<std::u16string, S_PLANETBYNAME>& selectionMap,
                                       std::map<std::u16string, S_PLANETBYNAME>* allPlanets) {
    selectionMap.clear();
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    if (!view) return;
    for (const S_STORAGELINK& link : selection) AddByName(view, link, selectionMap);
    // Emptied only after the view is mapped: on failure the selection map comes back empty, but
    // this one keeps its previous content.
    if (allPlanets) {
        allPlanets->clear();
        view.ForEachOfKind<RK_PLANET>(kKeyReport, [&](const S_STORAGELINK& link, S_PLANETSTATE*) {
            AddByName(view, link, *allPlanets);
            return true;
        });
    }
}
