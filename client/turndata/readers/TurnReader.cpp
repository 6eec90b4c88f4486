/*
 * Answers questions about one turn database by walking its record chains and copying what it finds
 * into structures the caller owns. A walk starts with a GetFirst... method, which yields a page
 * and slot position, and goes on through the matching GetNext... method, which moves that position
 * and fills one item. Since a position holds numbers and no pointer, it outlives the view it was
 * made from, while record pointers are good only inside the call that mapped the view. Chains that
 * belong to a race are entered through its race record, the others through their record kind.
 * Methods that need the current state of a record ask the view for its newest copy, and those that
 * need the record exactly as linked use RecordAt.
 */
#include "client/turndata/readers/TurnReader.h"

#include <algorithm>
#include <cmath>

#include "client/foundation/Text.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/readers/ReaderSupport.h"
#include "client/turndata/readers/ViewReaders.h"

using namespace READERS;

namespace {

// Picks the race's entry link for one kind of record and turns it into the start of a walk. A null
// race gives an empty iterator, so callers can pass a failed lookup straight in. The default case
// hands out the fleet link for RK_FLEET and for any kind without a case of its own, so another
// kind of race chain needs its own case here, or the fleet entry would be walked as records of
// that kind.
S_STORAGEITERATOR RaceChainAt(const CGameDBView& view, const S_RACESTATE* race, ERecordKind kind) {
    if (!race) return {};
    S_STORAGELINK entry;
    switch (kind) {
        case RK_SHIPTYPE:
            entry = race->shipTypes;
            break;
        case RK_SCIENCE:
            entry = race->sciences;
            break;
        case RK_GROUP:
            entry = race->groups;
            break;
        default:
            entry = race->fleets;
            break;
    }
    return FirstOfChain(view, entry, kind);
}

// The link that FindRace fills is dropped, as the chain entry is taken from the race state it
// returns. An unknown name arrives as a null race and ends as an empty iterator.
S_STORAGEITERATOR RaceChainByName(CGameDBView& view, const std::u16string& name, ERecordKind kind) {
    S_STORAGELINK link;
    return RaceChainAt(view, view.FindRace(name, link), kind);
}

// Compares the last four characters after folding only the letters a to z, so the result does not
// depend on the locale: "Foo_Rip" gives the tail "_Rip", which becomes "_RIP" and matches. The
// length test must come first, because size() - 4 would wrap around for a shorter name and substr
// would throw.
bool EndsWithRip(const std::u16string& name) {
    if (name.size() < 4) return false;
    std::u16string tail = name.substr(name.size() - 4);
    for (char16_t& c : tail)
        if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
    return tail == u"_RIP";
}

// The kind indexes the planet's four route links and must be 0 to 3.
bool HasRoute(const S_PLANETSTATE& p, int kind) { return !S_STORAGELINK(p.routes[kind]).IsNone(); }

}  // namespace

// ---- Iterators --------------------------------------------------------------------------

#define ZELK_FIRST_OF_KIND(Name, Kind)                               \
    S_STORAGEITERATOR CTurnReader::Name() {                          \
        CGameDBView view(m_DB, CGameDBView::ReadOnly);               \
        return view ? FirstOfKind(view, Kind) : S_STORAGEITERATOR(); \
    }
// These walks need no race or other parent record: the kind alone leads to the first record. Each
// line expands to one method, so a further kind of this sort takes one line here and a declaration
// in the class.
ZELK_FIRST_OF_KIND(GetFirstRace, RK_RACE)
ZELK_FIRST_OF_KIND(GetFirstPlanet, RK_PLANET)
ZELK_FIRST_OF_KIND(GetFirstBattle, RK_BATTLE)
ZELK_FIRST_OF_KIND(GetFirstUnidentifiedGroup, RK_UNIDENTIFIED)
ZELK_FIRST_OF_KIND(GetFirstTeam, RK_TEAM)
ZELK_FIRST_OF_KIND(GetFirstDamage, RK_DAMAGE)
ZELK_FIRST_OF_KIND(GetFirstIncoming, RK_INCOMING)
ZELK_FIRST_OF_KIND(GetFirstBombing, RK_BOMBING)
ZELK_FIRST_OF_KIND(GetFirstPlanetPair, RK_HYPERCHANNEL)
ZELK_FIRST_OF_KIND(GetFirstPlanetList, RK_FIELD)
#undef ZELK_FIRST_OF_KIND

S_STORAGEITERATOR CTurnReader::GetFirstGroupInBattle(const S_STORAGELINK& battle) {
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    if (!view) return {};
    const S_BATTLERECORD* b = view.RecordAt<RK_BATTLE>(battle);
    // A battle keeps its groups in a chain of RK_BATTLEGROUP records, a different kind from the
    // RK_GROUP records in a race's chain, so the two sorts of iterator cannot be exchanged.
    return b ? FirstOfChain(view, S_STORAGELINK(b->groups), RK_BATTLEGROUP) : S_STORAGEITERATOR();
}

S_STORAGEITERATOR CTurnReader::GetFirstShipTypeOfRace(const std::u16string& race) {
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    return view ? RaceChainByName(view, race, RK_SHIPTYPE) : S_STORAGEITERATOR();
}
S_STORAGEITERATOR CTurnReader::GetFirstShipTypeOfRaceAt(const S_STORAGELINK& race) {
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    return view ? RaceChainAt(view, view.RecordAt<RK_RACE>(race), RK_SHIPTYPE) : S_STORAGEITERATOR();
}
S_STORAGEITERATOR CTurnReader::GetFirstScienceOfRace(const std::u16string& race) {
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    return view ? RaceChainByName(view, race, RK_SCIENCE) : S_STORAGEITERATOR();
}
S_STORAGEITERATOR CTurnReader::GetFirstScienceOfRaceAt(const S_STORAGELINK& race) {
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    // Goes to the race's newest copy, so an older link still leads to the current science chain.
    // The ship type and fleet versions read the race record exactly at the link they are given.
    return view ? RaceChainAt(view, view.Newest<RK_RACE>(race), RK_SCIENCE) : S_STORAGEITERATOR();
}
S_STORAGEITERATOR CTurnReader::GetFirstFleetOfRace(const std::u16string& race) {
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    return view ? RaceChainByName(view, race, RK_FLEET) : S_STORAGEITERATOR();
}
S_STORAGEITERATOR CTurnReader::GetFirstFleetOfRaceAt(const S_STORAGELINK& race) {
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    return view ? RaceChainAt(view, view.RecordAt<RK_RACE>(race), RK_FLEET) : S_STORAGEITERATOR();
}
S_STORAGEITERATOR CTurnReader::GetFirstGroupOfRace(const DROP::S_DROPRACE& race) {
    // Tested before the view is mapped, so a race record without a link costs no access to the
    // file.
    if (race.raceLink.IsNone()) return {};
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    return view ? RaceChainAt(view, view.RecordAt<RK_RACE>(race.raceLink), RK_GROUP) : S_STORAGEITERATOR();
}

// Looks at each planet with At, which leaves the iterator in place, and moves on with Step only
// when the planet has no route. The iterator returned therefore still stands on the planet found,
// and the first GetNextRoute call delivers that planet instead of the one after it.
S_STORAGEITERATOR CTurnReader::GetFirstRoute() {
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    if (!view) return {};
    S_STORAGEITERATOR it = FirstOfKind(view, RK_PLANET);
    S_STORAGELINK link;
    while (At(view, it, link)) {
        if (const S_PLANETSTATE* p = view.Newest<RK_PLANET>(link))
            for (int kind = 0; kind < 4; ++kind)
                if (HasRoute(*p, kind)) {
                    // Kinds are tried in rising order, so a planet with routes of kinds 1 and 3
                    // reports 1.
                    it.spare = uint16_t(kind);
                    return it;
                }
        S_STORAGELINK skipped;
        Step(view, it, skipped);
    }
    return {};
}

// ---- Races ------------------------------------------------------------------------------

bool CTurnReader::GetNextRace(S_STORAGEITERATOR& it, DROP::S_DROPRACE& race) {
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    S_STORAGELINK link;
    // Step fills the link and moves the iterator before the race is read. False can thus mean the
    // end of the chain or a race that could not be read, and in the second case the iterator is
    // already past it.
    if (!view || !Step(view, it, link)) return false;
    return ReadRace(view, link, race);
}

bool CTurnReader::GetRace(const S_STORAGELINK& link, DROP::S_DROPRACE& race) {
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    return view && ReadRace(view, link, race);
}

bool CTurnReader::GetRaceByName(const std::u16string& name, DROP::S_DROPRACE& race) {
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    S_STORAGELINK link;
    if (!view || !view.FindRace(name, link)) return false;
    return ReadRace(view, link, race);
}

bool CTurnReader::GetRaceName(const S_STORAGELINK& link, std::u16string& name) {
    if (link.IsNone()) return false;
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    const S_RACESTATE* r = view ? view.Newest<RK_RACE>(link) : nullptr;
    // Both tests come before the assignment, so the caller's text changes only when a name was
    // really found.
    if (!r || S_STORAGELINK(r->name).IsNone()) return false;
    name = view.ReadString(r->name);
    return true;
}

void CTurnReader::GetRaceTechLevels(const std::u16string& name, float tech[4]) {
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    S_STORAGELINK link;
    if (!view || !view.FindRace(name, link)) return;
    if (const S_RACESTATE* r = view.Newest<RK_RACE>(link))
        for (int i = 0; i < 4; ++i) tech[i] = r->tech[i];
}

void CTurnReader::GetRaceNames(std::vector<std::u16string>& names, bool drop) {
    names.clear();
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    if (!view) return;
    // Both the caller's wish and the database option are needed; with either one missing, names
    // ending in "_RIP" stay in the list.
    const bool leaveOut = drop && (view.Options() & GO_OPTIONSREAD);
    view.ForEachOfKind<RK_RACE>(kKeyReport, [&](const S_STORAGELINK& link, S_RACESTATE*) {
        std::u16string name = view.NameOfRace(link);
        if (!(leaveOut && EndsWithRip(name))) names.push_back(std::move(name));
        return true;
    });
}

void CTurnReader::GetRaceScienceLinks(const std::u16string& name, std::list<S_STORAGELINK>& links) {
    links.clear();
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    if (!view) return;
    S_STORAGEITERATOR it = RaceChainByName(view, name, RK_SCIENCE);
    // Step is both the loop test and the move to the next record. The links are collected as they
    // stand in the chain, without opening the records, which is why deleted ones are among them.
    for (S_STORAGELINK link; Step(view, it, link);) links.push_back(link);
}

void CTurnReader::GetRaceShipTypeLinks(const std::u16string& name, std::list<S_STORAGELINK>& links) {
    links.clear();
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    if (!view) return;
    S_STORAGEITERATOR it = RaceChainByName(view, name, RK_SHIPTYPE);
    for (S_STORAGELINK link; Step(view, it, link);) links.push_back(link);
}

void CTurnReader::GetRaceScienceNames(const std::u16string& name, std::list<QString>& names) {
    names.clear();
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    if (!view) return;
    S_STORAGEITERATOR it = RaceChainByName(view, name, RK_SCIENCE);
    for (S_STORAGELINK link; Step(view, it, link);)
        if (const S_SCIENCERECORD* s = view.Newest<RK_SCIENCE>(link))
            if (!S_STORAGELINK(s->name).IsNone() && s->status != DS_DELETED)
                names.push_back(WStringToCString(view.ReadString(s->name)));
}

void CTurnReader::GetRaceShipTypeNames(const std::u16string& name, std::list<QString>& names) {
    names.clear();
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    if (!view) return;
    S_STORAGEITERATOR it = RaceChainByName(view, name, RK_SHIPTYPE);
    for (S_STORAGELINK link; Step(view, it, link);)
        if (const S_SHIPTYPERECORD* t = view.Newest<RK_SHIPTYPE>(link))
            if (!S_STORAGELINK(t->name).IsNone() && t->status != DS_DELETED)
                names.push_back(WStringToCString(view.ReadString(t->name)));
}

// ---- Sciences, ship types, fleets ----------------------------------------------------------

bool CTurnReader::GetScience(const S_STORAGELINK& link, DROP::S_DROPSCIENCE& science) {
    if (link.IsNone()) return false;
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    return view && ReadScience(view, link, science);
}

bool CTurnReader::GetShipType(const S_STORAGELINK& link, DROP::S_DROPSHIPTYPE& type) {
    if (link.IsNone()) return false;
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    return view && ReadShipType(view, link, type);
}

bool CTurnReader::GetNextShipType(S_STORAGEITERATOR& it, DROP::S_DROPSHIPTYPE& type) {
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    if (!view) return false;
    // ReadShipType refuses deleted ship types, so the loop goes on until one is accepted or the
    // chain ends. A refused record does not end the walk here, unlike in GetNextFleet or
    // GetNextGroup.
    for (S_STORAGELINK link; Step(view, it, link);) {
        if (ReadShipType(view, link, type)) {
            // This text is not part of what a walk delivers; emptying it also keeps a value from
            // an earlier use of the same structure from showing up. GetShipType leaves the field
            // as ReadShipType set it.
            type.firstPlanet.clear();
            return true;
        }
    }
    return false;
}

bool CTurnReader::GetNextScience(S_STORAGEITERATOR& it, DROP::S_DROPSCIENCE& science) {
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    if (!view) return false;
    for (S_STORAGELINK link; Step(view, it, link);) {
        const S_SCIENCERECORD* s = view.Newest<RK_SCIENCE>(link);
        // The status is tested here on the newest copy before anything is written to the output,
        // so passing over deleted sciences leaves the caller's structure alone.
        if (s && s->status != DS_DELETED) return ReadScience(view, link, science);
    }
    return false;
}

bool CTurnReader::GetFleet(const S_STORAGEITERATOR& it, DROP::S_DROPFLEET& fleet) {
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    if (!view) return false;
    // Only page and slot are taken from the iterator, so the same fleet can be read again, or
    // reached by a later GetNextFleet.
    return ReadFleet(view, S_STORAGELINK(it.page, it.slot), fleet);
}

bool CTurnReader::GetNextFleet(S_STORAGEITERATOR& it, DROP::S_DROPFLEET& fleet) {
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    S_STORAGELINK link;
    // The order of the conditions matters: Step has to succeed before the link holds anything to
    // read.
    return view && Step(view, it, link) && ReadFleet(view, link, fleet);
}

bool CTurnReader::GetFleetByName(const std::u16string& race, const std::u16string& name, DROP::S_DROPFLEET& fleet) {
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    S_STORAGELINK raceLink, fleetLink;
    const S_RACESTATE* r = view ? view.FindRace(race, raceLink) : nullptr;
    // The search stays within the chain of the named race, so two races may use the same fleet
    // name without being mixed up.
    if (!r || !view.FindFleetInChain(S_STORAGELINK(r->fleets), name, fleetLink)) return false;
    return ReadFleet(view, fleetLink, fleet);
}

// ---- Planets and groups ------------------------------------------------------------------------

bool CTurnReader::GetPlanet(const S_STORAGELINK& link, DROP::S_DROPPLANET& planet) {
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    return view && ReadPlanet(view, link, planet);
}

bool CTurnReader::GetPlanetWithRoutes(const S_STORAGELINK& link, S_PLANETROUTES& routes) {
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    if (!view || !ReadPlanet(view, link, routes.planets[0])) return false;
    // A reference into the output is fine here because the loop writes only to entries 1 to 4,
    // never to entry 0, from which the route links are read.
    const S_PLANETSTATE& p = routes.planets[0].planet;
    for (int kind = 0; kind < 4; ++kind)
        if (HasRoute(p, kind)) ReadPlanet(view, S_STORAGELINK(p.routes[kind]), routes.planets[kind + 1]);
    return true;
}

void CTurnReader::GetPlanetNames(std::vector<std::u16string>& names) {
    names.clear();
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    if (!view) return;
    view.ForEachOfKind<RK_PLANET>(kKeyReport, [&](const S_STORAGELINK& link, S_PLANETSTATE*) {
        // The walk lists the planets by their report entries, but the name is taken from the
        // newest copy, so a name changed by a later copy is the one returned. Planets without a
        // name are left out, and so positions in this list do not match positions in the planet
        // chain.
        if (const S_PLANETSTATE* p = view.Newest<RK_PLANET>(link))
            if (!S_STORAGELINK(p->name).IsNone()) names.push_back(view.ReadString(p->name));
        return true;
    });
}

bool CTurnReader::GetGroup(const S_STORAGELINK& link, DROP::S_DROPGROUP& group) {
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    return view && ReadGroup(view, link, group);
}

bool CTurnReader::GetNextGroup(S_STORAGEITERATOR& it, DROP::S_DROPGROUP& group) {
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    S_STORAGELINK link;
    return view && Step(view, it, link) && ReadGroup(view, link, group);
}

bool CTurnReader::GetNextPlanet(S_STORAGEITERATOR& it, DROP::S_DROPPLANET& planet) {
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    S_STORAGELINK link;
    return view && Step(view, it, link) && ReadPlanet(view, link, planet);
}

bool CTurnReader::GetNextRoute(S_STORAGEITERATOR& it, S_PLANETROUTES& routes) {
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    S_STORAGELINK link;
    // Planets without any route are delivered too, since only GetFirstRoute searches for one. A
    // caller that wants routes has to look at the planet's route links.
    if (!view || !Step(view, it, link)) return false;
    ReadPlanet(view, link, routes.planets[0]);
    const S_PLANETSTATE& p = routes.planets[0].planet;
    for (int kind = 0; kind < 4; ++kind) ReadPlanet(view, S_STORAGELINK(p.routes[kind]), routes.planets[kind + 1]);
    return true;
}

bool CTurnReader::GetNextUnidentifiedGroup(S_UNIDENTIFIEDGROUP& group, S_STORAGEITERATOR& it) {
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    S_STORAGELINK link;
    if (!view || !Step(view, it, link)) return false;
    const S_UNIDENTIFIEDRECORD* r = view.RecordAt<RK_UNIDENTIFIED>(link);
    if (!r) return false;
    // Copied by value, because the record lies in the mapped view, which ends with this call. The
    // link goes along so that the caller can find the record again.
    group.record = *r;
    group.link = link;
    return true;
}

// ---- Whole-turn queries ---------------------------------------------------------------------

void CTurnReader::GetFinalStates(std::vector<S_FINALSTATE>& states) {
    states.clear();
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    if (!view) return;
    view.ForEachOfKind<RK_RACEMARK>(kKeyReport, [&](const S_STORAGELINK&, S_RACEMARKRECORD* mark) {
        // The mark holds only a link to its race, so the name is looked up now, while the view is
        // mapped, and stored as text.
        states.push_back(S_FINALSTATE{mark->state, view.NameOfRace(S_STORAGELINK(mark->race)), mark->flag});
        return true;
    });
}

bool CTurnReader::HasBroadcast() {
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    const S_GAMEDBHEADER* h = view ? ViewHeader(view) : nullptr;
    return h && !S_STORAGELINK(h->broadcast).IsNone();
}

void CTurnReader::GetBroadcast(QString& text) {
    text.clear();
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    const S_GAMEDBHEADER* h = view ? ViewHeader(view) : nullptr;
    if (h && !S_STORAGELINK(h->broadcast).IsNone()) text = WStringToCString(view.ReadString(h->broadcast));
}

bool CTurnReader::IsGroupWithinReach(const S_STORAGELINK& groupLink, const std::list<S_STORAGELINK>& planets,
                                     int32_t turns, const S_ZONESET& zones) {
    // Settles the cases that need no travel first, then compares squared flight times with the
    // squared number of turns for one planet after another, stopping at the first that is near
    // enough. A group that is gone or cannot be read reaches nothing.
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    if (!view) return false;
    const S_GROUPTECHSTATE* gp = view.Newest<RK_GROUP>(groupLink);
    if (!gp) return false;
    const S_GROUPTECHSTATE g = *gp;
    if (g.state == GS_GONE) return false;
    // This test stands before those on turns and ship type, so a group whose destination is in the
    // list gives true even with turns 0 or an unreadable ship type.
    const S_STORAGELINK bound = g.destination;
    for (const S_STORAGELINK& p : planets)
        if (p == bound) return true;
    const S_SHIPTYPERECORD* tp = view.Newest<RK_SHIPTYPE>(S_STORAGELINK(g.shipType));
    if (turns <= 0 || !tp) return false;
    const double v = CalcShipSpeed(*tp, g);
    // Written as a negated comparison so that a speed that is not a number is turned away along
    // with zero and negative ones. The division further down relies on it.
    if (!(v > 0)) return false;
    // A launched group is measured from its origin, one in any other state from its destination
    // link.
    const S_STORAGELINK startLink = g.state == GS_LAUNCHED ? g.origin : g.destination;
    const S_PLANETSTATE* start = view.Newest<RK_PLANET>(startLink);
    // If the start planet cannot be read, the group's own coordinates stand in for it.
    const S_MAPPOINT from = start ? S_MAPPOINT{start->x, start->y} : S_MAPPOINT{g.x, g.y};
    // The range counts only for the two states in which the group is under way; for others it is
    // taken as 0, whatever the record holds.
    const double r = (g.state == GS_LAUNCHED || g.state == GS_INSPACE) ? double(g.range) : 0.0;
    const bool plain = (view.Options() & GO_ORIGINPOSITIONS) != 0;
    const float mapSize = ViewMapSize(view);
    // One factor is converted before multiplying, so the product is formed in floating point:
    // 50000 turns squared is 2,500,000,000, more than a 32-bit integer can hold.
    const double n2 = turns * double(turns);
    for (const S_STORAGELINK& link : planets) {
        const S_PLANETSTATE* p = view.Newest<RK_PLANET>(link);
        if (!p) continue;
        const S_MAPPOINT to{p->x, p->y};
        const double k = CalcPathZoneFactor(startLink, zones, from, link, to);
        const float dx = to.x - from.x, dy = to.y - from.y;
        // With the option set, the distance is the plain one on a flat map; otherwise the map size
        // enters the calculation, since the map then wraps round at its edges. Both forms stay
        // squared, which saves a square root for each planet.
        const double d = plain ? double(dx) * dx + double(dy) * dy : double(WrappedDistanceSquared(dx, dy, mapSize));
        if (!(k > 0)) continue;  // a zone that stops every move
        // Squared turns for the flight, with the zone factor k scaling the speed. For d = 900 (30
        // units), v = 10 and k = 1 this is 9, which 3 turns reach (9) and 2 turns do not (4). With
        // k = 0.5 it becomes 36 and takes 6 turns. Neither k nor v can be zero here, as both were
        // tested above.
        double m = d / (k * k * v * v);
        if (r > 0) {
            // Rounds up to whole turns: with v = 10, a range of 25 gives trunc(3.499) = 3 and a
            // range of 20 gives trunc(2.999) = 2. Adding 0.999 instead of 1 is what keeps an exact
            // multiple from being counted one turn too long.
            const double steps = std::trunc(r / v + 0.999);
            m += steps * steps;
        }
        if (m <= n2) return true;
    }
    return false;
}

// ---- Map figures --------------------------------------------------------------------------

bool CTurnReader::GetNextIncoming(S_STORAGEITERATOR& it, S_INCOMINGITEM& item) {
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    S_STORAGELINK link;
    return view && Step(view, it, link) && ReadIncoming(view, link, item);
}

bool CTurnReader::GetIncoming(const S_STORAGELINK& link, S_INCOMINGITEM& item) {
    // Answers for an empty link without mapping the file.
    if (link.IsNone()) return false;
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    return view && ReadIncoming(view, link, item);
}

bool CTurnReader::GetNextDamage(S_STORAGEITERATOR& it, S_DAMAGEITEM& item) {
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    S_STORAGELINK link;
    return view && Step(view, it, link) && ReadDamage(view, link, item);
}

bool CTurnReader::GetNextBombing(S_STORAGEITERATOR& it, S_BOMBINGITEM& item) {
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    S_STORAGELINK link;
    return view && Step(view, it, link) && ReadBombing(view, link, item);
}

bool CTurnReader::GetNextPlanetPair(S_STORAGEITERATOR& it, std::vector<S_MAPPOINT>& points, S_STORAGELINK& first,
                                    S_STORAGELINK& second) {
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    S_STORAGELINK link;
    if (!view || !Step(view, it, link)) return false;
    const S_HYPERCHANNELRECORD* r = view.RecordAt<RK_HYPERCHANNEL>(link);
    if (!r) return false;
    // A planet that cannot be read stands at the origin, not where the last pair's did.
    points.assign(2, S_MAPPOINT{});
    // The links are handed out even when a planet behind them cannot be read, and the call still
    // succeeds. A caller that must tell such a planet from one truly at the origin has to check it
    // through its link.
    first = r->first;
    second = r->second;
    if (const S_PLANETSTATE* p = view.Newest<RK_PLANET>(first)) points[0] = S_MAPPOINT{p->x, p->y};
    if (const S_PLANETSTATE* p = view.Newest<RK_PLANET>(second)) points[1] = S_MAPPOINT{p->x, p->y};
    return true;
}

bool CTurnReader::GetNextPlanetList(S_STORAGEITERATOR& it, std::vector<S_MAPPOINT>& points, uint8_t& flag) {
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    S_STORAGELINK link;
    if (!view || !Step(view, it, link)) return false;
    const S_FIELDRECORD* r = view.RecordAt<RK_FIELD>(link);
    if (!r) return false;
    flag = r->flag;
    // A damaged count cannot ask for more points than the file could hold items.
    const int64_t most = int64_t(view.PageCount()) * RecordKind<RK_FIELDITEM>::info.perPage;
    // The bound is the number of items that would fit if every page of the file held items: 10
    // pages of 50 items allow 500, so a count of 1,000,000 becomes 500 and a negative one becomes
    // 0. The sum is done in 64 bits so that it cannot overflow first.
    const int32_t count = int32_t(std::clamp<int64_t>(r->items, 0, most));
    points.resize(size_t(count));
    S_STORAGEITERATOR items;
    const S_STORAGELINK firstItem = r->firstItem;
    // The iterator is put together by hand because the list starts at the exact slot of its first
    // item, while the usual chain start is slot 0 of a page.
    items.page = firstItem.page;
    items.slot = firstItem.slot;
    items.kind = RK_FIELDITEM;
    // The count ends the list, not the end of the item chain; a chain that runs out sooner only
    // stops the loop early.
    for (int32_t i = 0; i < count; ++i) {
        S_STORAGELINK itemLink;
        if (!Step(view, items, itemLink)) break;
        const S_FIELDITEMRECORD* item = view.RecordAt<RK_FIELDITEM>(itemLink);
        if (!item) break;
        // The index moves on even when a planet cannot be read, so point i always belongs to item
        // i.
        if (const S_PLANETSTATE* p = view.Newest<RK_PLANET>(S_STORAGELINK(item->planet)))
            points[size_t(i)] = S_MAPPOINT{p->x, p->y};
    }
    return true;
}
