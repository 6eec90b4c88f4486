// Lookups by name and number, and the lookup caches they keep. Every cache is
// emptied before it is refilled, so counts are never added twice and names
// that left the file do not linger.
#include <algorithm>
#include <cstdint>
#include <map>

#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/RaceChains.h"

namespace {

// Folds only the ASCII letters A to Z, so "Your" and "YOUR" match whatever the locale.
// FindRaceEntry puts the database's own race name in place of this word.
bool IsYour(const std::u16string& name) {
    if (name.size() != 4) return false;
    const char16_t* your = u"your";
    for (size_t i = 0; i < 4; ++i) {
        char16_t c = name[i];
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
        if (c != your[i]) return false;
    }
    return true;
}

// The C library's wide atoi: blanks, sign, digits; anything else ends the
// number. ASCII bytes read as the units they widen to.
template <typename Char>
int32_t ParseIntPrefix(std::basic_string_view<Char> s) {
    // Text without digits gives 0 and trailing text is ignored: "12abc" gives 12, "#" with its
    // sign cut off by the caller gives 0.
    size_t i = 0;
    while (i < s.size() && (s[i] == Char(' ') || s[i] == Char('\t') || s[i] == Char('\n') || s[i] == Char('\r'))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == Char('+') || s[i] == Char('-'))) negative = s[i++] == Char('-');
    int64_t value = 0;
    for (; i < s.size() && s[i] >= Char('0') && s[i] <= Char('9'); ++i) {
        value = value * 10 + (s[i] - Char('0'));
        // The cap is one above INT32_MAX so that "-2147483648" still reaches INT32_MIN, and it
        // keeps the next multiplication by ten far inside 64 bits however many digits follow.
        // "4294967296" is capped at 2147483648 here, and the clamp below makes it 2147483647.
        if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;
    }
    value = negative ? -value : value;
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

// ---- Names of newest copies -------------------------------------------------------------

std::u16string CGameDBView::NameOfRace(const S_STORAGELINK& race) const {
    // The link names a record of the chain while the text comes from that record's newest copy, so
    // a renamed race shows its current name. An empty result means either no such record or an
    // empty name; the other NameOf methods work alike.
    const S_RACESTATE* r = Newest<RK_RACE>(race);
    return r ? ReadString(r->name) : std::u16string();
}
std::u16string CGameDBView::NameOfPlanet(const S_STORAGELINK& planet) const {
    const S_PLANETSTATE* p = Newest<RK_PLANET>(planet);
    return p ? ReadString(p->name) : std::u16string();
}
std::u16string CGameDBView::NameOfShipType(const S_STORAGELINK& type) const {
    const S_SHIPTYPERECORD* t = Newest<RK_SHIPTYPE>(type);
    return t ? ReadString(t->name) : std::u16string();
}
std::u16string CGameDBView::NameOfScience(const S_STORAGELINK& science) const {
    const S_SCIENCERECORD* s = Newest<RK_SCIENCE>(science);
    return s ? ReadString(s->name) : std::u16string();
}
std::u16string CGameDBView::NameOfFleet(const S_STORAGELINK& fleet) const {
    const S_FLEETRECORD* f = Newest<RK_FLEET>(fleet);
    return f ? ReadString(f->name) : std::u16string();
}

// ---- Races ------------------------------------------------------------------------------

void CGameDBView::RefillRaces() {
    // The caches of ship types, sciences and group numbers live inside the race entries, so
    // refilling the races replaces those too. Each entry keeps the link of the chain's record,
    // while its key is the name in the newest copy.
    m_DB.m_Races.clear();
    ForEachOfKind<RK_RACE>(kKeyReport, [&](const S_STORAGELINK& link, S_RACESTATE*) {
        AUTO::CSmartPtr<CRaceEntry> entry;
        entry.Attach(new CRaceEntry)->m_Link = link;
        m_DB.m_Races[NameOfRace(link)] = entry;  // a later record of the same name wins
        return true;
    });
    m_DB.m_RacesStale = false;
}

// Comes first in each lookup by race name, so "your" is understood by the searches for ship types,
// sciences and groups as well. Other names must match exactly, case included.
AUTO::CSmartPtr<CRaceEntry> CGameDBView::FindRaceEntry(const std::u16string& nameIn) {
    const std::u16string& name = IsYour(nameIn) ? m_DB.GetRaceName() : nameIn;
    if (m_DB.m_RacesStale) RefillRaces();
    auto it = m_DB.m_Races.find(name);
    return it == m_DB.m_Races.end() ? AUTO::CSmartPtr<CRaceEntry>() : it->second;
}

// The link is set only together with a record, so a caller may test either the pointer or the
// link. The other Find methods here keep the same rule by clearing the link before their first
// return.
S_RACESTATE* CGameDBView::FindRace(std::u16string name, S_STORAGELINK& link) {
    link.Clear();
    AUTO::CSmartPtr<CRaceEntry> entry = FindRaceEntry(name);
    if (!entry) return nullptr;
    S_RACESTATE* r = RecordAt<RK_RACE>(entry->m_Link);
    if (r) link = entry->m_Link;
    return r;
}

// ---- Planets ----------------------------------------------------------------------------

S_PLANETSTATE* CGameDBView::FindPlanetByNumber(int32_t number, S_STORAGELINK& link) {
    link.Clear();
    if (m_DB.m_PlanetNumbersStale) RefreshPlanetNumbers();
    const S_STORAGELINK* found = m_DB.m_PlanetNumbers.Find(number);
    if (!found) return nullptr;
    // The cache gives only a link; the record is fetched through this view at each call. It is the
    // record at that link and not its newest copy, so a caller that wants current values goes
    // through Newest, as RouteOf does.
    S_PLANETSTATE* p = RecordAt<RK_PLANET>(*found);
    if (p) link = *found;
    return p;
}

S_PLANETSTATE* CGameDBView::FindPlanet(const std::u16string& text, S_STORAGELINK& link) {
    link.Clear();
    // An empty text and a lone dash stand for no planet and are refused before any cache is
    // filled.
    if (text.empty() || text == u"-") return nullptr;
    // "#12" is looked up as number 12, unless the option flag makes such texts ordinary names;
    // then "#12" has to be a key of the name index.
    if (text[0] == u'#' && !(Options() & GO_HASHNUMBERSARENAMES))
        return FindPlanetByNumber(ParseIntPrefix(std::u16string_view(text).substr(1)), link);
    if (m_DB.m_PlanetNamesStale) RefreshPlanetNames();
    const S_STORAGELINK* found = m_DB.m_PlanetNames.Find(text);
    if (!found) return nullptr;
    S_PLANETSTATE* p = RecordAt<RK_PLANET>(*found);
    if (p) link = *found;
    return p;
}

S_PLANETSTATE* CGameDBView::FindPlanetByAsciiName(std::string_view name, S_STORAGELINK& link) {
    // As FindPlanet reads the widened text, without widening it.
    link.Clear();
    if (name.empty() || name == "-") return nullptr;
    // These tests must stay in step with those in FindPlanet, or the same text would find
    // different planets depending on its character width.
    if (name[0] == '#' && !(Options() & GO_HASHNUMBERSARENAMES))
        return FindPlanetByNumber(ParseIntPrefix(name.substr(1)), link);
    if (m_DB.m_PlanetNamesStale) RefreshPlanetNames();
    const S_STORAGELINK* found = m_DB.m_PlanetNames.FindAscii(name);
    if (!found) return nullptr;
    S_PLANETSTATE* p = RecordAt<RK_PLANET>(*found);
    if (p) link = *found;
    return p;
}

void CGameDBView::RefreshPlanetNumbers() {
    if (!m_DB.m_PlanetNumbersStale) return;
    m_DB.m_PlanetNumbers.clear();
    ForEachOfKind<RK_PLANET>(kKeyReport, [&](const S_STORAGELINK& l, S_PLANETSTATE*) {
        // The key is the number in the newest copy, but the stored link is that of the chain's
        // record. Links compared elsewhere, such as a battle's planet, depend on one form of link
        // being used throughout.
        if (const S_PLANETSTATE* p = Newest<RK_PLANET>(l)) m_DB.m_PlanetNumbers.Set(int32_t(p->number), l);
        return true;
    });
    m_DB.m_PlanetNumbersStale = false;
}

// The refreshes come first because the sizes mean nothing while an index is stale. With 500
// planets indexed and 20 more expected, room is made for 520, so that adding them through
// NotePlanetAppended need not enlarge the tables step by step.
void CGameDBView::PreparePlanetLookups(size_t more) {
    RefreshPlanetNames();
    RefreshPlanetNumbers();
    m_DB.m_PlanetNames.Reserve(m_DB.m_PlanetNames.size() + more);
    m_DB.m_PlanetNumbers.Reserve(m_DB.m_PlanetNumbers.size() + more);
}

// Keeps both indexes current after a planet is added, without a walk of the whole chain for each.
// The name must be the one the record holds, for it is not compared with the record here.
void CGameDBView::NotePlanetAppended(const S_STORAGELINK& link, std::u16string_view name) {
    // Finding them anew would walk the chain and let the last planet of a
    // name or number win: the new planet is that last one only where no
    // planet had its name or number before (a record with room for it before
    // the chain's end would come first). Anything else has them found anew.
    const S_PLANETSTATE* p = RecordAt<RK_PLANET>(link);
    // With a newer copy the valid name and number are in that copy and not in this record, so
    // nothing can be added from here and both indexes are left to the next refill.
    if (!p || !p->newer.IsNone()) {
        m_DB.m_PlanetNamesStale = m_DB.m_PlanetNumbersStale = true;
        return;
    }
    // An index already stale is left alone, since its refill will meet the new planet anyway. A
    // nameless planet is skipped just as the refill skips it, and does not make the names stale.
    if (!m_DB.m_PlanetNamesStale && !name.empty() && !m_DB.m_PlanetNames.TryAdd(name, link))
        m_DB.m_PlanetNamesStale = true;
    // If number 7 is already indexed, TryAdd refuses the second planet 7 and the index turns
    // stale; the next lookup walks the chain and settles which one wins. Names and numbers are
    // judged apart, so a clash in one leaves the other usable.
    if (!m_DB.m_PlanetNumbersStale && !m_DB.m_PlanetNumbers.TryAdd(int32_t(p->number), link))
        m_DB.m_PlanetNumbersStale = true;
}

void CGameDBView::RefreshPlanetNames() {
    if (!m_DB.m_PlanetNamesStale) return;
    m_DB.m_PlanetNames.clear();
    ForEachOfKind<RK_PLANET>(kKeyReport, [&](const S_STORAGELINK& l, S_PLANETSTATE*) {
        std::u16string name = NameOfPlanet(l);
        // Assignment lets the last planet of a name win, the order NotePlanetAppended counts on.
        // Nameless planets get no key, in line with FindPlanet refusing an empty text.
        if (!name.empty()) m_DB.m_PlanetNames[std::move(name)] = l;
        return true;
    });
    m_DB.m_PlanetNamesStale = false;
}

// ---- Ship types, sciences and groups of a race ------------------------------------------

void ForEachShipTypeOfRace(const CGameDBView& view, const S_STORAGELINK& race,
                           const std::function<void(std::u16string&& name, const S_STORAGELINK& link)>& each) {
    const S_RACESTATE* r = view.Newest<RK_RACE>(race);
    if (!r) return;
    view.ForEach<RK_SHIPTYPE>(r->shipTypes, [&](const S_STORAGELINK& l, S_SHIPTYPERECORD*) {
        const S_SHIPTYPERECORD* t = view.Newest<RK_SHIPTYPE>(l);
        // Deletion is read from the newest copy, so a type deleted later is passed over although
        // its first record is still in the chain. The link handed on is the chain record's.
        if (t && t->status != DS_DELETED) each(view.ReadString(t->name), l);
        return true;
    });
}

void ForEachScienceOfRace(const CGameDBView& view, const S_STORAGELINK& race,
                          const std::function<void(std::u16string&& name, const S_STORAGELINK& link)>& each) {
    const S_RACESTATE* r = view.Newest<RK_RACE>(race);
    if (!r) return;
    view.ForEach<RK_SCIENCE>(r->sciences, [&](const S_STORAGELINK& l, S_SCIENCERECORD*) {
        // There is no test for deletion here, and a science without a newest copy is still handed
        // on, with an empty name.
        each(view.NameOfScience(l), l);
        return true;
    });
}

namespace {

// Fills the cache in three passes: the race's own types give the links, its planets the production
// counts, its groups the ship totals. The last two may create entries for types outside the race's
// chain; these get no link here, which is why FindShipTypeOfRace tests the link as well as the
// name.
void RefillShipTypes(const CGameDBView& view, CRaceEntry& entry) {
    entry.m_ShipTypes.clear();
    const S_RACESTATE* race = view.Newest<RK_RACE>(entry.m_Link);
    if (race) {
        const S_STORAGELINK groups = race->groups;
        ForEachShipTypeOfRace(view, entry.m_Link, [&](std::u16string&& name, const S_STORAGELINK& l) {
            entry.m_ShipTypes[std::move(name)].link = l;
        });
        view.ForEachOfKind<RK_PLANET>(kKeyReport, [&](const S_STORAGELINK& l, S_PLANETSTATE*) {
            const S_PLANETSTATE* p = view.Newest<RK_PLANET>(l);
            // The owner is compared with the entry's own link, so it matches only when the planet
            // stores the link of the race's chain record. For production 4 the target is read as a
            // ship type; RefillSciences reads that of production 2 as a science.
            if (p && p->state == 2 && p->owner == entry.m_Link && p->production == 4 && !p->productionTarget.IsNone()) {
                S_SHIPTYPECACHEENTRY& e = entry.m_ShipTypes[view.NameOfShipType(p->productionTarget)];
                ++e.planets;
                // Keeps the first name in chain order; a planet with an empty name is counted but
                // leaves the place open for the next one.
                if (e.firstPlanet.empty()) e.firstPlanet = view.ReadString(p->name);
            }
            return true;
        });
        // Thousands of groups share a few ship types: each type's name is read
        // once (nothing changes while the cache is filled).
        std::map<S_STORAGELINK, S_SHIPTYPECACHEENTRY*> byType;
        view.ForEach<RK_GROUP>(groups, [&](const S_STORAGELINK& l, S_GROUPTECHSTATE*) {
            const S_GROUPTECHSTATE* g = view.Newest<RK_GROUP>(l);
            if (g && g->state != GS_GONE && !g->shipType.IsNone()) {
                // A new key starts as a null pointer, which marks a type whose name has not been
                // read yet. The pointers lead into m_ShipTypes, so its elements must stay in place
                // as others are added. Two types of one name share an entry and their ships add
                // up; 2147483000 and 1000 ships give 2147483647.
                S_SHIPTYPECACHEENTRY*& e = byType[g->shipType];
                if (!e) e = &entry.m_ShipTypes[view.NameOfShipType(g->shipType)];
                // A damaged or hostile database may hold any counts: the sum
                // stops at the largest, never wraps.
                e->ships = int32_t(std::clamp<int64_t>(int64_t(e->ships) + g->ships, INT32_MIN, INT32_MAX));
            }
            return true;
        });
    }
    // Cleared even when the race has no newest copy: the empty result then stands, and later
    // lookups do not repeat the work until something marks the cache stale again.
    entry.m_ShipTypesStale = false;
}

void RefillSciences(const CGameDBView& view, CRaceEntry& entry) {
    entry.m_Sciences.clear();
    if (view.Newest<RK_RACE>(entry.m_Link)) {
        ForEachScienceOfRace(view, entry.m_Link, [&](std::u16string&& name, const S_STORAGELINK& l) {
            entry.m_Sciences[std::move(name)].link = l;
        });
        view.ForEachOfKind<RK_PLANET>(kKeyReport, [&](const S_STORAGELINK& l, S_PLANETSTATE*) {
            const S_PLANETSTATE* p = view.Newest<RK_PLANET>(l);
            // Works as in RefillShipTypes: a science that is only a production target gets its
            // count and first planet but no link, and FindScienceOfRace then reports it as not
            // found.
            if (p && p->state == 2 && p->owner == entry.m_Link && p->production == 2 && !p->productionTarget.IsNone()) {
                S_SCIENCECACHEENTRY& e = entry.m_Sciences[view.NameOfScience(p->productionTarget)];
                ++e.planets;
                if (e.firstPlanet.empty()) e.firstPlanet = view.ReadString(p->name);
            }
            return true;
        });
    }
    entry.m_SciencesStale = false;
}

void RefillGroupNumbers(const CGameDBView& view, CRaceEntry& entry) {
    entry.m_GroupNumbers.clear();
    if (const S_RACESTATE* race = view.Newest<RK_RACE>(entry.m_Link)) {
        view.ForEach<RK_GROUP>(race->groups, [&](const S_STORAGELINK& l, S_GROUPTECHSTATE*) {
            // Groups in state GS_GONE are indexed too, unlike in the ship totals, so a lookup by
            // number can still return one and the caller has to look at its state.
            if (const S_GROUPTECHSTATE* g = view.Newest<RK_GROUP>(l)) entry.m_GroupNumbers.add(int32_t(g->number), l);
            return true;
        });
    }
    // Runs after the last add, and also when the race was missing, so that FindGroupOfRace
    // searches a sealed index in either case.
    entry.m_GroupNumbers.seal();
    entry.m_GroupNumbersStale = false;
}

}  // namespace

S_SHIPTYPERECORD* CGameDBView::FindShipTypeOfRace(const std::u16string& race, const std::u16string& type,
                                                  S_STORAGELINK& link) {
    link.Clear();
    AUTO::CSmartPtr<CRaceEntry> entry = FindRaceEntry(race);
    if (!entry) return nullptr;
    if (entry->m_ShipTypesStale) RefillShipTypes(*this, *entry);
    auto it = entry->m_ShipTypes.find(type);
    // A name can be in the cache without a link, entered only because a planet builds or a group
    // uses the type; there is no record of this race to return for it.
    if (it == entry->m_ShipTypes.end() || it->second.link.IsNone()) return nullptr;
    S_SHIPTYPERECORD* t = RecordAt<RK_SHIPTYPE>(it->second.link);
    if (t) link = it->second.link;
    return t;
}

S_SCIENCERECORD* CGameDBView::FindScienceOfRace(const std::u16string& race, const std::u16string& science,
                                                S_STORAGELINK& link) {
    link.Clear();
    AUTO::CSmartPtr<CRaceEntry> entry = FindRaceEntry(race);
    if (!entry) return nullptr;
    if (entry->m_SciencesStale) RefillSciences(*this, *entry);
    auto it = entry->m_Sciences.find(science);
    if (it == entry->m_Sciences.end() || it->second.link.IsNone()) return nullptr;
    S_SCIENCERECORD* s = RecordAt<RK_SCIENCE>(it->second.link);
    if (s) link = it->second.link;
    return s;
}

// The number is matched against the one in the group's newest copy, but the record returned is the
// one in the chain.
S_GROUPTECHSTATE* CGameDBView::FindGroupOfRace(const std::u16string& race, int32_t number, S_STORAGELINK& link) {
    link.Clear();
    AUTO::CSmartPtr<CRaceEntry> entry = FindRaceEntry(race);
    if (!entry) return nullptr;
    if (entry->m_GroupNumbersStale) RefillGroupNumbers(*this, *entry);
    const S_STORAGELINK* found = entry->m_GroupNumbers.find(number);
    if (!found) return nullptr;
    S_GROUPTECHSTATE* g = RecordAt<RK_GROUP>(*found);
    if (g) link = *found;
    return g;
}

// ---- Chain searches ----------------------------------------------------------------------

S_FLEETRECORD* CGameDBView::FindFleetInChain(const S_STORAGELINK& fleetChain, const std::u16string& name,
                                             S_STORAGELINK& link) {
    // Walks the chain at each call, as fleets have no cache. Names are those of the newest copies,
    // the first match ends the walk, and a lone dash means no fleet.
    link.Clear();
    S_FLEETRECORD* found = nullptr;
    if (name == u"-") return nullptr;
    ForEach<RK_FLEET>(fleetChain, [&](const S_STORAGELINK& l, S_FLEETRECORD* f) {
        if (NameOfFleet(l) != name) return true;
        found = f;
        link = l;
        return false;
    });
    return found;
}

// Finds a type by its five design values whatever its name. They are taken from the newest copy
// and compared exactly, without tolerance; deleted types do not count, and the first match in
// chain order wins.
S_SHIPTYPERECORD* CGameDBView::FindShipTypeByDesign(const S_STORAGELINK& typeChain, const S_SHIPTYPERECORD& design,
                                                    S_STORAGELINK& link) {
    link.Clear();
    S_SHIPTYPERECORD* found = nullptr;
    ForEach<RK_SHIPTYPE>(typeChain, [&](const S_STORAGELINK& l, S_SHIPTYPERECORD* record) {
        const S_SHIPTYPERECORD* t = Newest<RK_SHIPTYPE>(l);
        if (!t || t->status == DS_DELETED || t->armament != design.armament || t->drive != design.drive ||
            t->weapons != design.weapons || t->shields != design.shields || t->cargo != design.cargo)
            return true;
        found = record;
        link = l;
        return false;
    });
    return found;
}

S_BATTLERECORD* CGameDBView::FindBattleAtPlanet(const S_STORAGELINK& planet, int32_t indexAtPlanet,
                                                S_STORAGELINK& link) {
    link.Clear();
    S_BATTLERECORD* found = nullptr;
    ForEachOfKind<RK_BATTLE>(kKeyReport, [&](const S_STORAGELINK& l, S_BATTLERECORD* b) {
        // Compares the battle record itself and not a newest copy. The planet has to be given by
        // the same link the battle stores, since links are compared and not the planets behind
        // them.
        if (b->planet != planet || b->indexAtPlanet != indexAtPlanet) return true;
        found = b;
        link = l;
        return false;
    });
    return found;
}

// Walks the teams at each call and compares the newest names, so a renamed team is found by its
// new name only. The record returned is again the chain's own.
S_TEAMRECORD* CGameDBView::FindTeam(const std::u16string& name, S_STORAGELINK& link) {
    link.Clear();
    S_TEAMRECORD* found = nullptr;
    ForEachOfKind<RK_TEAM>(kKeyReport, [&](const S_STORAGELINK& l, S_TEAMRECORD* t) {
        const S_TEAMRECORD* newest = Newest<RK_TEAM>(l);
        if (!newest || ReadString(newest->name) != name) return true;
        found = t;
        link = l;
        return false;
    });
    return found;
}

// ---- Database forms ----------------------------------------------------------------------

S_STORAGELINK CGameDB::FindRace(const std::u16string& name) {
    CGameDBView view(*this, CGameDBView::ReadOnly);
    S_STORAGELINK link;
    if (view) view.FindRace(name, link);
    return link;
}

S_STORAGELINK CGameDB::FindPlanet(const std::u16string& text) {
    CGameDBView view(*this, CGameDBView::ReadOnly);
    S_STORAGELINK link;
    if (view) view.FindPlanet(text, link);
    return link;
}

S_STORAGELINK CGameDB::FindPlanetByNumber(int32_t number) {
    CGameDBView view(*this, CGameDBView::ReadOnly);
    S_STORAGELINK link;
    if (view) view.FindPlanetByNumber(number, link);
    return link;
}

S_STORAGELINK CGameDB::FindShipType(const std::u16string& race, const std::u16string& type) {
    CGameDBView view(*this, CGameDBView::ReadOnly);
    S_STORAGELINK link;
    if (view) view.FindShipTypeOfRace(race, type, link);
    return link;
}

S_STORAGELINK CGameDB::FindScience(const std::u16string& race, const std::u16string& science) {
    CGameDBView view(*this, CGameDBView::ReadOnly);
    S_STORAGELINK link, raceLink;
    // The race is settled first and the second search uses its stored name, so "your" arrives
    // there as the real name. An unknown race ends the search before any science cache is filled.
    if (view && view.FindRace(race, raceLink)) view.FindScienceOfRace(view.NameOfRace(raceLink), science, link);
    return link;
}

S_STORAGELINK CGameDB::FindGroup(const std::u16string& race, int32_t number) {
    CGameDBView view(*this, CGameDBView::ReadOnly);
    S_STORAGELINK link, raceLink;
    if (view && view.FindRace(race, raceLink)) view.FindGroupOfRace(view.NameOfRace(raceLink), number, link);
    return link;
}

S_STORAGELINK CGameDB::FindFleet(const std::u16string& race, const std::u16string& fleet) {
    CGameDBView view(*this, CGameDBView::ReadOnly);
    S_STORAGELINK link, raceLink;
    // The start of the fleet chain is read from the race's newest copy, because an older copy may
    // hold an outdated one.
    if (view && view.FindRace(race, raceLink))
        if (const S_RACESTATE* r = view.Newest<RK_RACE>(raceLink)) view.FindFleetInChain(r->fleets, fleet, link);
    return link;
}

S_STORAGELINK CGameDB::FindBattleAtPlanet(const S_STORAGELINK& planet, int32_t indexAtPlanet) {
    CGameDBView view(*this, CGameDBView::ReadOnly);
    S_STORAGELINK link;
    if (view) view.FindBattleAtPlanet(planet, indexAtPlanet, link);
    return link;
}

namespace {
S_STORAGELINK RouteOf(CGameDBView& view, const S_STORAGELINK& planet, int32_t routeKind) {
    // The kind is used directly as an index into the planet's four routes, so it is checked before
    // anything is read.
    if (routeKind < 0 || routeKind > 3) return {};
    const S_PLANETSTATE* p = view.Newest<RK_PLANET>(planet);
    return p ? p->routes[routeKind] : S_STORAGELINK();
}
}  // namespace

// The two results are separate: a planet that exists but has no such route comes back through the
// first argument while the returned link is empty. The argument is cleared even when the file
// cannot be mapped, so no earlier value lingers.
S_STORAGELINK CGameDB::GetRouteByNumber(S_STORAGELINK& planet, int32_t number, int32_t routeKind) {
    planet.Clear();
    CGameDBView view(*this, CGameDBView::ReadOnly);
    if (!view) return {};
    view.FindPlanetByNumber(number, planet);
    return RouteOf(view, planet, routeKind);
}

S_STORAGELINK CGameDB::GetRouteByName(S_STORAGELINK& planet, const std::u16string& text, int32_t routeKind) {
    planet.Clear();
    CGameDBView view(*this, CGameDBView::ReadOnly);
    if (!view) return {};
    view.FindPlanet(text, planet);
    return RouteOf(view, planet, routeKind);
}

bool CGameDB::IsHeroShipType(const std::u16string& name) {
    if (m_HeroesStale) {
        CGameDBView view(*this, CGameDBView::ReadOnly);
        // The stale flag stays set on this path, so the next call tries again instead of answering
        // from an empty cache. Once the cache is filled, no view is made at all.
        if (!view) return false;
        m_Heroes.clear();
        view.ForEachOfKind<RK_HERO>(kKeyReport, [&](const S_STORAGELINK& l, S_HERORECORD* h) {
            // A hero of a design the report did not show has its type's name in its own name.
            const std::u16string key =
                h->kind == 2 || h->shipType.IsNone() ? view.ReadString(h->name) : view.NameOfShipType(h->shipType);
            // Of heroes that share a key the last in the chain stays, its kind replacing the
            // earlier one.
            m_Heroes[key] = S_HEROENTRY{l, h->kind};
            return true;
        });
        m_HeroesStale = false;
    }
    auto it = m_Heroes.find(name);
    // Kind 2 is held in the cache under its own name, so finding the key is not enough and the
    // kind has to be tested too.
    return it != m_Heroes.end() && it->second.kind != 2;
}
