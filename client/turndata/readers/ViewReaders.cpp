/*
 * Collects a record and what it refers to, such as names, owner, planet and production, into
 * structures that hold copies. The caller supplies the view; nothing here opens one. The readers
 * build on one another: incomings, damages and bombings use ReadPlanet and ReadRace, and ReadFleet
 * gathers its groups through CollectFleetGroups and ReadGroup. A true result does not prove that
 * the record exists: ReadRace, ReadScience, ReadPlanet, ReadGroup and ReadFleet return true in any
 * case, while the ship type, incoming, damage and bombing readers return false when there is
 * nothing to read.
 */
#include "client/turndata/readers/ViewReaders.h"

#include <cmath>

#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/report/PostImport.h"

namespace {

// The suffix must be given in lower case, because only the text is lowered. For "Drive_Research"
// and "_research" the comparison starts at 14 - 9 = 5, the underscore.
bool EndsWithNoCase(const std::u16string& text, std::u16string_view suffix) {
    if (text.size() < suffix.size()) return false;
    const size_t at = text.size() - suffix.size();
    for (size_t i = 0; i < suffix.size(); ++i) {
        char16_t c = text[at + i];
        // Folds A to Z only; any other character has to match exactly.
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

}  // namespace

// Null when the database has no header link or no record at it, so callers must test the result.
// The pointer comes from the view and is to be used only while that lives.
const S_GAMEDBHEADER* ViewHeader(const CGameDBView& view) {
    const S_STORAGELINK link = HeaderRecordLink(view);
    return link.IsNone() ? nullptr : view.RecordAt<RK_HEADER>(link);
}

// 0 stands for an unknown size when there is no header.
float ViewMapSize(const CGameDBView& view) {
    const S_GAMEDBHEADER* h = ViewHeader(view);
    return h ? float(h->mapSize) : 0.0f;
}

// raceLink is set even when there is no such race; the record and name are then reset, so a
// structure used again does not show the race read before. Several readers rely on this to clear
// an owner by passing an empty link.
bool ReadRace(const CGameDBView& view, const S_STORAGELINK& link, DROP::S_DROPRACE& out) {
    out.raceLink = link;
    if (const S_RACESTATE* r = view.Newest<RK_RACE>(link)) {
        out.race = *r;
        out.raceName = view.ReadString(r->name);
    } else {
        out.race = S_RACESTATE();
        out.raceName.clear();
    }
    return true;
}

// Takes a view that is not const because the lookup of the science by name refills a cache in it.
// The status is not tested, so a deleted science is read like any other.
bool ReadScience(CGameDBView& view, const S_STORAGELINK& link, DROP::S_DROPSCIENCE& out) {
    const S_SCIENCERECORD* s = view.Newest<RK_SCIENCE>(link);
    if (!s) {
        out.science = S_SCIENCERECORD();
        out.name.clear();
        ReadRace(view, S_STORAGELINK(), out.owner);
        out.planets = 0;
        out.firstPlanet.clear();
        return true;
    }
    out.science = *s;
    out.name = view.ReadString(s->name);
    ReadRace(view, S_STORAGELINK(s->owner), out.owner);
    out.planets = 0;
    out.firstPlanet.clear();
    S_STORAGELINK found;
    view.FindScienceOfRace(out.owner.raceName, out.name, found);  // refills the race's science cache
    // planets and firstPlanet come from the race's cached entry, not from the science record, so
    // this must follow the lookup above. If the race or the science is not found by name, they
    // stay 0 and empty.
    if (AUTO::CSmartPtr<CRaceEntry> entry = view.FindRaceEntry(out.owner.raceName)) {
        auto it = entry->m_Sciences.find(out.name);
        if (it != entry->m_Sciences.end()) {
            out.planets = it->second.planets;
            out.firstPlanet = it->second.firstPlanet;
        }
    }
    return true;
}

bool ReadShipType(CGameDBView& view, const S_STORAGELINK& link, DROP::S_DROPSHIPTYPE& out) {
    const S_SHIPTYPERECORD* t = view.Newest<RK_SHIPTYPE>(link);
    // Returns before out is touched, so on false the caller's structure still holds what it held
    // before.
    if (!t || t->status == DS_DELETED) return false;
    out.shipType = *t;
    out.name = view.ReadString(t->name);
    out.shipTypeLink = link;
    const S_STORAGELINK owner = t->owner;
    ReadRace(view, owner, out.owner);
    out.ships = 0;
    out.planets = 0;
    out.firstPlanet.clear();
    S_STORAGELINK found;
    view.FindShipTypeOfRace(out.owner.raceName, out.name, found);  // refills the race's ship-type cache
    // As with sciences, the counts are taken from the cache by race name and type name, after the
    // call that refills it, and stay at zero if either name is not found.
    if (AUTO::CSmartPtr<CRaceEntry> entry = view.FindRaceEntry(out.owner.raceName)) {
        auto it = entry->m_ShipTypes.find(out.name);
        if (it != entry->m_ShipTypes.end()) {
            out.ships = it->second.ships;
            out.planets = it->second.planets;
            out.firstPlanet = it->second.firstPlanet;
        }
    }
    return true;
}

// Returns true only for a ship type in production that has a record, the one case with a progress
// figure. Several paths leave text alone, such as an empty target, a tech number outside 0 to 3 or
// an unknown production, so callers clear it first.
bool DescribeProduction(const CGameDBView& view, const S_PLANETSTATE& planet, std::u16string& text, float& progress) {
    progress = 0;
    const S_STORAGELINK target = planet.productionTarget;
    switch (planet.production) {
        case 0:
            text = u"Capital";
            return false;
        case 1:
            text = u"Materials";
            return false;
        case 2:
            // The ending makes a science read like the fixed tech names below; ReadPlanet cuts it
            // off again.
            if (!target.IsNone())
                if (const S_SCIENCERECORD* s = view.Newest<RK_SCIENCE>(target))
                    text = view.ReadString(s->name) + u"_Research";
            return false;
        case 3: {
            static const char16_t* const kTech[4] = {u"Drive_Research", u"Weapons_Research", u"Shields_Research",
                                                     u"Cargo_Research"};
            if (planet.productionTech >= 0 && planet.productionTech < 4) text = kTech[planet.productionTech];
            return false;
        }
        case 4: {
            if (target.IsNone()) return false;
            const S_SHIPTYPERECORD* t = view.Newest<RK_SHIPTYPE>(target);
            if (!t) return false;
            text = view.ReadString(t->name);
            const double total = planet.productionCost;
            // A percentage of the cost: progress 20 of cost 50 gives 40. The test avoids dividing
            // by a zero cost, and the result is not limited to 100.
            progress = total > 0 ? float(double(planet.productionProgress) / total * 100.0) : 0.0f;
            return true;
        }
        default:
            return false;
    }
}

// State 2 is refined by the owner's relation: 0 gives 3, 1 gives 4, anything else stays 2, as does
// a planet whose owner has no record. Other states pass through unchanged. ReadPlanet has the same
// mapping written out, so a change here belongs there too.
int32_t PlanetDisplayKind(const CGameDBView& view, const S_PLANETSTATE& planet) {
    int32_t kind = planet.state;
    if (kind == 2)
        if (const S_RACESTATE* r = view.Newest<RK_RACE>(planet.owner)) {
            if (r->relation == 0)
                kind = 3;
            else if (r->relation == 1)
                kind = 4;
        }
    return kind;
}

bool ReadPlanet(const CGameDBView& view, const S_STORAGELINK& link, DROP::S_DROPPLANET& out) {
    out.planetLink = link;
    const S_PLANETSTATE* p = link.IsNone() ? nullptr : view.Newest<RK_PLANET>(link);
    if (!p) {
        out.name.clear();
        out.owner.raceName.clear();
        out.owner.raceLink = S_STORAGELINK();
        out.displayKind = 0;
        return true;
    }
    out.planet = *p;
    out.displayKind = p->state;
    out.name = view.ReadString(p->name);
    out.production.clear();
    float progress = 0;
    // The return value is not needed, since progress is 0 wherever no figure applies.
    DescribeProduction(view, out.planet, out.production, progress);
    out.productionFigure = progress;
    // A science researched shows by its own name.
    if (out.production.size() >= 9 && EndsWithNoCase(out.production, u"_research"))
        out.production.resize(out.production.size() - 9);
    out.moving = 0;
    out.arrival = 0;
    if (out.planet.state == 2) {
        // The owner is read before the movement part, which needs the race's drive tech from it.
        ReadRace(view, S_STORAGELINK(out.planet.owner), out.owner);
        if (out.owner.race.relation == 0)
            out.displayKind = 3;
        else if (out.owner.race.relation == 1)
            out.displayKind = 4;
    } else {
        out.owner.raceName.clear();
    }

    const uint32_t options = view.Options();
    const S_STORAGELINK target = out.planet.productionTarget;
    // rfind with position 0 tests only the start of the text, so this means "begins with Move", in
    // exactly that case. Movement also needs the game option, a science as production and a target
    // link.
    if (out.production.rfind(u"Move", 0) == 0 && (options & GO_PLANETSMOVEMENT) && out.planet.production == 2 &&
        !target.IsNone()) {
        // The next position starts as the present one, so the early returns below leave a planet
        // that stays where it is.
        out.nextX = out.planet.x;
        out.nextY = out.planet.y;
        out.moving = 1;
        const S_SCIENCERECORD* s = view.Newest<RK_SCIENCE>(target);
        // The first two shares of the science serve as the x and y the planet is heading for; they
        // are 0, 0 if the science has no record.
        const float tx = s ? float(s->shares[0]) : 0.0f;
        const float ty = s ? float(s->shares[1]) : 0.0f;
        const float drive = out.owner.race.tech[0];
        const double size = out.planet.size;
        double step = 0;
        if (size > 0)
            step = double(drive) * double(10.0f) * out.planet.freeProduction / size * (1 - size * double(0.0004f));
        // Written as a negation so that a NaN is caught as well as zero and negative steps. A size
        // of 0 ends here too, because step was never computed.
        if (!(step > 0)) {
            out.moving = 0;
            return true;
        }
        // With this option the planet still counts as moving, but no next position is worked out
        // and arrival stays 0.
        if (options & GO_ORIGINPOSITIONS) return true;
        const float mapSize = ViewMapSize(view);
        const float d2 = WrappedDistanceSquared(out.planet.x - tx, out.planet.y - ty, mapSize);
        // Squares are compared, so the root is taken only on arrival. With step 6 and distance 5,
        // 25 < 36 sets arrival and shortens the step to 5, which keeps the planet from
        // overshooting; with distance 10 the step stays 6.
        if (double(d2) < step * step) {
            out.arrival = 1;
            step = std::sqrt(double(d2));
        }
        S_POINT next;
        // The target goes in first and the present position second; swapping them would compute a
        // move starting from the target.
        MoveTowardsWrapped(S_POINT{tx, ty}, S_POINT{out.planet.x, out.planet.y}, float(step), mapSize, next);
        out.nextX = next.x;
        out.nextY = next.y;
    }
    return true;
}

bool ReadGroup(const CGameDBView& view, const S_STORAGELINK& link, DROP::S_DROPGROUP& out) {
    const S_GROUPTECHSTATE* g = view.Newest<RK_GROUP>(link);
    if (!g) {
        // Groups in battle share the layout and are read the same way.
        g = view.Newest<RK_BATTLEGROUP>(link);
    }
    // A link found in neither table gives a default group, and the rest is then read from that.
    out.group = g ? *g : S_GROUPTECHSTATE();
    const S_GROUPTECHSTATE& group = out.group;
    out.fleetName = view.NameOfFleet(S_STORAGELINK(group.fleet));
    out.shipTypeLink = group.shipType;
    if (const S_SHIPTYPERECORD* t = view.Newest<RK_SHIPTYPE>(S_STORAGELINK(group.shipType))) {
        out.shipType = *t;
        out.shipTypeName = view.ReadString(t->name);
    } else {
        out.shipType = S_SHIPTYPERECORD();
        out.shipTypeName.clear();
    }
    // A launched group is shown at the planet it leaves, any other at its destination. ReadFleet
    // treats GS_TRANSFERRED like launched as well; this line does not.
    const S_STORAGELINK planetLink = group.state == GS_LAUNCHED ? group.origin : group.destination;
    out.planetLink = planetLink;
    out.production.clear();
    out.productionFigure = 0;
    if (const S_PLANETSTATE* p = view.Newest<RK_PLANET>(planetLink)) {
        out.planet = *p;
        out.planetName = view.ReadString(p->name);
        // The text keeps its "_Research" ending here, unlike in ReadPlanet, so "Drive_Research"
        // stays whole.
        DescribeProduction(view, out.planet, out.production, out.productionFigure);
    } else {
        out.planet = S_PLANETSTATE();
        out.planetName.clear();
    }
    ReadRace(view, S_STORAGELINK(group.owner), out.owner);
    return true;
}

// Replaces the contents of groups with the groups on the chain that name this fleet, in the order
// of the chain. If none does, the list is empty.
void CollectFleetGroups(const CGameDBView& view, const S_STORAGELINK& groupChain, const S_STORAGELINK& fleet,
                        std::list<DROP::S_DROPGROUP>& groups) {
    groups.clear();
    view.ForEach<RK_GROUP>(groupChain, [&](const S_STORAGELINK& link, S_GROUPTECHSTATE*) {
        const S_GROUPTECHSTATE* g = view.Newest<RK_GROUP>(link);
        if (g && S_STORAGELINK(g->fleet) == fleet) {
            // The element is added first and filled in place, which saves copying a large
            // structure into the list.
            groups.emplace_back();
            ReadGroup(view, link, groups.back());
        }
        return true;
    });
}

bool ReadFleet(const CGameDBView& view, const S_STORAGELINK& link, DROP::S_DROPFLEET& out) {
    const S_FLEETRECORD* f = view.Newest<RK_FLEET>(link);
    out.fleet = f ? *f : S_FLEETRECORD();
    out.name = f ? view.ReadString(f->name) : std::u16string();
    // Must come before the groups are collected, because the chain to walk is taken from the
    // owner's race record.
    ReadRace(view, S_STORAGELINK(out.fleet.owner), out.owner);
    const S_STORAGELINK planet = (out.fleet.state == GS_LAUNCHED || out.fleet.state == GS_TRANSFERRED)
                                     ? out.fleet.origin
                                     : out.fleet.destination;
    out.planetLink = planet;
    if (const S_PLANETSTATE* p = view.Newest<RK_PLANET>(planet)) {
        out.planet = *p;
        out.planetName = view.ReadString(p->name);
    } else {
        out.planet = S_PLANETSTATE();
        out.planetName.clear();
    }
    // The chain holds the owner's groups, not just this fleet's, so the fleet's own link is passed
    // along to pick out its members.
    CollectFleetGroups(view, S_STORAGELINK(out.owner.race.groups), link, out.groups);
    return true;
}

// On false nothing in out has changed. Once the record is found the result is true, even if a
// planet at either end has no record.
bool ReadIncoming(const CGameDBView& view, const S_STORAGELINK& link, S_INCOMINGITEM& out) {
    const S_INCOMINGRECORD* r = view.RecordAt<RK_INCOMING>(link);
    if (!r) return false;
    out.x = r->x;
    out.y = r->y;
    out.origin = r->origin;
    out.destination = r->destination;
    out.distance = r->distance;
    out.speed = r->speed;
    out.mass = r->mass;
    out.link = link;
    ReadPlanet(view, out.origin, out.originPlanet);
    ReadPlanet(view, out.destination, out.destinationPlanet);
    return true;
}

bool ReadDamage(const CGameDBView& view, const S_STORAGELINK& link, S_DAMAGEITEM& out) {
    const S_DAMAGERECORD* r = view.RecordAt<RK_DAMAGE>(link);
    if (!r) return false;
    out.record = *r;
    out.link = link;
    // Set when r is below 0.01: 0.005 gives 1, 0.02 gives 0.
    out.wiped = out.record.r < 0.01f ? 1 : 0;
    ReadPlanet(view, S_STORAGELINK(out.record.planet), out.planet);
    ReadRace(view, S_STORAGELINK(out.record.owner), out.owner);
    return true;
}

// Reads two races, the attacker and the owner named in the record. If either has no record its
// name is left empty and the result is still true.
bool ReadBombing(const CGameDBView& view, const S_STORAGELINK& link, S_BOMBINGITEM& out) {
    const S_BOMBINGRECORD* r = view.RecordAt<RK_BOMBING>(link);
    if (!r) return false;
    out.record = *r;
    out.link = link;
    ReadPlanet(view, S_STORAGELINK(out.record.planet), out.planet);
    ReadRace(view, S_STORAGELINK(out.record.attacker), out.attacker);
    ReadRace(view, S_STORAGELINK(out.record.owner), out.owner);
    return true;
}
