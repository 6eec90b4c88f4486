/*
 * Answers yes/no questions by turning names and numbers into links and then walking group chains
 * or checking planet records. HasGroup and BattleQuestion do the lookups for the public overloads
 * and pass the links on to the view-level functions, which do the walking. A lookup that fails
 * ends the question with false before any walk starts. The walks stop at the first match.
 * SerializeStringVector stands apart and only moves a string list through an archive.
 */
#include "client/turndata/tools/TurnPredicates.h"

#include <cctype>

#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/report/GroupAtPlanet.h"

namespace {

// Lets the number and name overloads share one path. byNumber decides which of the other two
// fields is read; the unused one is just a filler.
struct S_PLANETARG {
    bool byNumber;
    int32_t number;
    std::u16string name;
};

// The finders' own results are not passed on, so callers must test the returned link with IsNone
// to notice an unknown planet.
S_STORAGELINK FindPlanetLink(CGameDBView& view, const S_PLANETARG& arg) {
    S_STORAGELINK link;
    if (arg.byNumber)
        view.FindPlanetByNumber(arg.number, link);
    else
        view.FindPlanet(arg.name, link);
    return link;
}

bool HasGroup(CGameDB& db, const std::u16string& race, const S_PLANETARG& planet, const std::u16string& shipType) {
    CGameDBView view(db, CGameDBView::ReadOnly);
    if (!view) return false;
    S_STORAGELINK raceLink;
    if (!view.FindRace(race, raceLink)) return false;
    const S_STORAGELINK planetLink = FindPlanetLink(view, planet);
    if (planetLink.IsNone()) return false;
    S_STORAGELINK typeLink;
    // The type is searched under the name read back from the race link, not under the caller's
    // text, so an alias such as "your" works here too. With an empty type name the link stays
    // unset and the last argument below tells the walk to ignore it.
    if (!shipType.empty() && !view.FindShipTypeOfRace(view.NameOfRace(raceLink), shipType, typeLink)) return false;
    return FindRaceGroupAtPlanet(view, raceLink, planetLink, typeLink, !shipType.empty());
}

template <typename Walk>
bool BattleQuestion(CGameDB& db, const S_PLANETARG& planet, int32_t battle, const std::u16string& race, Walk&& walk) {
    CGameDBView view(db, CGameDBView::ReadOnly);
    if (!view) return false;
    const S_STORAGELINK planetLink = FindPlanetLink(view, planet);
    if (planetLink.IsNone()) return false;
    S_STORAGELINK battleLink, raceLink;
    // The race is looked up only once the battle is found, so walk receives links that were both
    // resolved. The battle number counts within this planet, not across the whole turn.
    if (!view.FindBattleAtPlanet(planetLink, battle, battleLink) || !view.FindRace(race, raceLink)) return false;
    return walk(view, battleLink, raceLink);
}

// Any group of the battle's chain of that owner (and, with inBattle, in state 4).
bool BattleGroupOfRace(const CGameDBView& view, const S_STORAGELINK& battle, const S_STORAGELINK& race, bool inBattle) {
    const S_BATTLERECORD* b = view.RecordAt<RK_BATTLE>(battle);
    if (!b || S_STORAGELINK(b->groups).IsNone()) return false;
    bool found = false;
    view.ForEach<RK_BATTLEGROUP>(b->groups, [&](const S_STORAGELINK& l, S_GROUPTECHSTATE*) {
        const S_GROUPTECHSTATE* g = view.Newest<RK_BATTLEGROUP>(l);
        // found is overwritten at each group, so the walk has to stop on the first match; going on
        // would let a later group turn a yes back into a no.
        found = g && g->owner == race && (!inBattle || g->state == GS_INBATTLE);
        return !found;
    });
    return found;
}

}  // namespace

bool IsAtWarWith(CGameDB& db, const std::u16string& race) {
    CGameDBView view(db, CGameDBView::ReadOnly);
    if (!view) return false;
    S_STORAGELINK link;
    if (!view.FindRace(race, link)) return false;
    const S_RACESTATE* r = view.Newest<RK_RACE>(link);
    // Relation 0 is war. A race without a readable record counts as not at war.
    return r && r->relation == 0;
}

bool HasRaceGroupAtPlanet(CGameDB& db, const std::u16string& race, int32_t number, const std::u16string& type) {
    return HasGroup(db, race, S_PLANETARG{true, number, {}}, type);
}
bool HasRaceGroupAtPlanet(CGameDB& db, const std::u16string& race, const std::u16string& name,
                          const std::u16string& type) {
    return HasGroup(db, race, S_PLANETARG{false, 0, name}, type);
}

bool IsRaceInBattle(CGameDB& db, int32_t number, int32_t battle, const std::u16string& race) {
    // BattleHasRace accepts the race's groups in any state, so a race that is present but not
    // fighting also gives true.
    return BattleQuestion(db, S_PLANETARG{true, number, {}}, battle, race, BattleHasRace);
}
bool IsRaceInBattle(CGameDB& db, const std::u16string& name, int32_t battle, const std::u16string& race) {
    return BattleQuestion(db, S_PLANETARG{false, 0, name}, battle, race, BattleHasRace);
}
bool IsRaceFighting(CGameDB& db, int32_t number, int32_t battle, const std::u16string& race) {
    // The stricter question: the same chain is walked, but a group counts only in the state
    // GS_INBATTLE.
    return BattleQuestion(db, S_PLANETARG{true, number, {}}, battle, race, IsRaceFightingInBattle);
}
bool IsRaceFighting(CGameDB& db, const std::u16string& name, int32_t battle, const std::u16string& race) {
    return BattleQuestion(db, S_PLANETARG{false, 0, name}, battle, race, IsRaceFightingInBattle);
}

bool AreAllPlanetsUnowned(CGameDB& db, const std::list<S_STORAGELINK>& planets) {
    CGameDBView view(db, CGameDBView::ReadOnly);
    // This comes before the list is looked at, so even an empty list gives false when the file
    // cannot be mapped.
    if (!view) return false;
    for (const S_STORAGELINK& link : planets) {
        const S_PLANETSTATE* p = view.Newest<RK_PLANET>(link);
        // A link without a planet record makes the whole answer false; it is not passed over.
        if (!p || (p->state != 0 && p->state != 1)) return false;
    }
    return true;
}

bool ArePlanetsOwnedBy(CGameDB& db, const std::u16string& race, const std::list<S_STORAGELINK>& planets) {
    CGameDBView view(db, CGameDBView::ReadOnly);
    if (!view) return false;
    for (const S_STORAGELINK& link : planets) {
        const S_PLANETSTATE* p = view.Newest<RK_PLANET>(link);
        // The name is compared exactly, case included, and "your" is not resolved here as it is by
        // FindRace, so the caller must pass the race's real name. The owner link is tested before
        // its name is read.
        if (!p || p->state != 2 || S_STORAGELINK(p->owner).IsNone() || view.NameOfRace(p->owner) != race) return false;
    }
    return true;
}

bool FindRaceGroupAtPlanet(const CGameDBView& view, const S_STORAGELINK& race, const S_STORAGELINK& planet,
                           const S_STORAGELINK& shipType, bool ofType) {
    const S_RACESTATE* r = view.Newest<RK_RACE>(race);
    if (!r || S_STORAGELINK(r->groups).IsNone()) return false;
    bool found = false;
    view.ForEach<RK_GROUP>(r->groups, [&](const S_STORAGELINK& l, S_GROUPTECHSTATE*) {
        const S_GROUPTECHSTATE* g = view.Newest<RK_GROUP>(l);
        // The state is not looked at, so a group still flying to the planet counts too. shipType
        // is compared only when ofType is set and may otherwise be an unset link.
        found = g && g->destination == planet && (!ofType || g->shipType == shipType);
        return !found;
    });
    return found;
}

bool BattleHasRace(const CGameDBView& view, const S_STORAGELINK& battle, const S_STORAGELINK& race) {
    return BattleGroupOfRace(view, battle, race, false);
}

bool IsRaceFightingInBattle(const CGameDBView& view, const S_STORAGELINK& battle, const S_STORAGELINK& race) {
    return BattleGroupOfRace(view, battle, race, true);
}

bool HasGroupAtPlanet(const CGameDBView& view, const S_STORAGELINK& planet) {
    bool found = false;
    view.ForEachOfKind<RK_RACE>(kKeyReport, [&](const S_STORAGELINK& raceLink, S_RACESTATE*) {
        const S_RACESTATE* r = view.Newest<RK_RACE>(raceLink);
        if (!r || S_STORAGELINK(r->groups).IsNone()) return true;
        view.ForEach<RK_GROUP>(r->groups, [&](const S_STORAGELINK& l, S_GROUPTECHSTATE*) {
            const S_GROUPTECHSTATE* g = view.Newest<RK_GROUP>(l);
            // StandsAtPlanet is asked first, and g is dereferenced only after it has agreed. It
            // narrows the match compared with FindRaceGroupAtPlanet, which takes a group on the
            // destination alone.
            found = StandsAtPlanet(g) && g->destination == planet;
            return !found;
        });
        // Passes the stop on to the outer walk; without it the next race would start over and
        // overwrite found.
        return !found;
    });
    return found;
}

void SerializeStringVector(CArchive& ar, std::vector<std::u16string>& strings) {
    if (ar.IsStoring()) {
        ar.WriteStringList(strings);
        return;
    }
    // The list is read in full before the vector is emptied, so if reading throws, the caller's
    // strings are still intact.
    std::vector<std::u16string> read = ar.ReadStringList();
    strings.clear();
    for (std::u16string& s : read) strings.push_back(std::move(s));
}
