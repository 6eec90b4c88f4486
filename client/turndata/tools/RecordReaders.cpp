/*
 * Turns records of a mapped view into self-contained DROP records. ReadPlanet, ReadGroup and
 * ReadScience each copy their own record, then resolve its links into names, and all three use
 * ReadRace for the owner. DescribeProduction supplies the production text for planets and, through
 * PlanetPart, for a group's planet. The copy comes first because the later steps read their links
 * from it.
 */
#include "client/turndata/tools/RecordReaders.h"

#include "client/turndata/GameFormulas.h"

#include <QString>
#include <cmath>

namespace TurnTools {

namespace {

// The length check must come first: the subtraction below would wrap for a text shorter than the
// suffix.
bool EndsWithNoCase(const std::u16string& text, const char16_t* suffix) {
    const std::u16string s(suffix);
    if (text.size() < s.size())
        return false;
    return QString::fromStdU16String(text.substr(text.size() - s.size()))
               .compare(QString::fromStdU16String(s), Qt::CaseInsensitive) == 0;
}

// The link is stored in every case. When it leads to no planet only the name is cleared; planet,
// production and progress keep what the caller had in them.
void PlanetPart(const CGameDBView& view, const S_STORAGELINK& link, S_PLANETSTATE& planet, S_STORAGELINK& planetLink,
                std::u16string& name, std::u16string& production, float& progress) {
    planetLink = link;
    if (link.IsNone()) {
        name.clear();
        return;
    }
    const S_PLANETSTATE* p = view.Newest<RK_PLANET>(link);
    if (!p) {
        name.clear();
        return;
    }
    planet = *p;
    name = view.ReadString(planet.name);
    DescribeProduction(view, planet, production, progress);
}

}  // namespace

float MapSize(const CGameDBView& view) {
    const S_STORAGELINK entry = view.FindDirEntry(kKeyReport, RK_HEADER);
    // The header record sits in slot 0 of the page its directory entry points to.
    const S_GAMEDBHEADER* h = view.RecordAt<RK_HEADER>(S_STORAGELINK(view.EntryPage(entry), 0));
    return h ? float(h->mapSize) : 0.0f;
}

bool ReadRace(const CGameDBView& view, const S_STORAGELINK& link, DROP::S_DROPRACE& out) {
    if (const S_RACESTATE* r = view.Newest<RK_RACE>(link)) {
        out.race = *r;
        out.raceName = view.ReadString(r->name);
    } else {
        out.raceName.clear();
    }
    out.raceLink = link;
    return true;
}

// Progress is always reset, but text is written only when there is something to name. Research
// without a target, a technology outside 0 to 3, a missing ship type or an unknown production code
// leave text as the caller passed it.
bool DescribeProduction(const CGameDBView& view, const S_PLANETSTATE& planet, std::u16string& text,
                        float& progress) {
    progress = 0;
    const S_STORAGELINK target = planet.productionTarget;
    switch (planet.production) {
        case 0: text = u"Capital"; return false;
        case 1: text = u"Materials"; return false;
        case 2:
            if (!target.IsNone())
                text = view.NameOfScience(target) + u"_Research";
            return false;
        case 3: {
            static const char16_t* const names[] = {u"Drive_Research", u"Weapons_Research", u"Shields_Research",
                                                    u"Cargo_Research"};
            // Guards the index into the four names.
            if (planet.productionTech >= 0 && planet.productionTech < 4)
                text = names[planet.productionTech];
            return false;
        }
        case 4: {
            if (target.IsNone())
                return false;
            const S_SHIPTYPERECORD* type = view.Newest<RK_SHIPTYPE>(target);
            if (!type)
                return false;
            text = view.ReadString(type->name);
            const float total = planet.productionCost;
            // 30 of a cost of 120 gives 25 percent; a cost of 0 gives 0 and no division.
            progress = total > 0 ? float(double(planet.productionProgress) / double(total) * 100.0) : 0.0f;
            return true;
        }
        default: return false;
    }
}

bool ReadPlanet(const CGameDBView& view, const S_STORAGELINK& link, DROP::S_DROPPLANET& out) {
    out.planetLink = link;
    // Only the name, owner name, owner link and display kind are reset on this path.
    if (link.IsNone() || !view.Newest<RK_PLANET>(link)) {
        out.name.clear();
        out.owner.raceName.clear();
        out.owner.raceLink.Clear();
        out.displayKind = 0;
        return true;
    }
    out.planet = *view.Newest<RK_PLANET>(link);
    // p refers to the copy in out, so the record must be copied before this point.
    const S_PLANETSTATE& p = out.planet;
    out.displayKind = p.state;
    out.name = view.ReadString(p.name);
    DescribeProduction(view, p, out.production, out.productionFigure);
    // "_research" has 9 characters: "Drive_Research" is shown as "Drive". The comparison ignores
    // case because the texts are built with a capital R.
    if (EndsWithNoCase(out.production, u"_research"))
        out.production.resize(out.production.size() - 9);
    out.moving = 0;
    if (p.state == 2) {
        ReadRace(view, p.owner, out.owner);
        // Relation 0 is shown as kind 3 and relation 1 as kind 4; with another relation the kind
        // stays 2. The owner must have been read just before.
        if (out.owner.race.relation == 0)
            out.displayKind = 3;
        else if (out.owner.race.relation == 1)
            out.displayKind = 4;
    } else {
        out.owner.raceName.clear();
    }

    const uint32_t options = view.Options();
    // A planet moves when it researches a science whose name begins with "Move" and option bit
    // 0x100 is set. The first two shares of that science then serve as the x and y of the goal.
    if (out.production.compare(0, 4, u"Move") == 0 && (options & 0x100u) && p.production == 2 &&
        !p.productionTarget.IsNone()) {
        out.nextX = p.x;
        out.nextY = p.y;
        out.moving = 1;
        const S_SCIENCERECORD* science = view.Newest<RK_SCIENCE>(p.productionTarget);
        const float tx = science ? science->shares[0] : 0.0f;
        const float ty = science ? science->shares[1] : 0.0f;
        float step = 0;
        // Tech 1, free production 100 and size 1000 give 1 * 10 * 100 / 1000 * (1 - 0.4) = 0.6.
        // The last factor turns negative for sizes above about 2500.
        if (p.size != 0)
            step = float(double(out.owner.race.tech[0]) * double(10.0f) * double(p.freeProduction) / double(p.size) *
                         (1.0 - double(p.size) * double(0.0004f)));
        // Written as a negation so that NaN is caught as well. The next position already equals
        // the present one.
        if (!(step > 0)) {
            out.moving = 0;
            return true;
        }
        // With this bit the planet still counts as moving, but its next position stays the present
        // one and arrival is not set.
        if (options & 0x4u)
            return true;
        const float size = MapSize(view);
        const float d2 = WrappedDistanceSquared(p.x - tx, p.y - ty, size);
        // The goal is closer than one step, so the step is cut to the remaining distance: with
        // step 5 and distance 3 the planet moves 3 and arrives. Comparing squares leaves the root
        // to this case alone.
        if (d2 < step * step) {
            out.arrival = 1;
            step = std::sqrt(d2);
        } else {
            out.arrival = 0;
        }
        S_POINT next;
        MoveTowardsWrapped(S_POINT{tx, ty}, S_POINT{p.x, p.y}, step, size, next);
        out.nextX = next.x;
        out.nextY = next.y;
    }
    return true;
}

bool ReadGroup(const CGameDBView& view, const S_STORAGELINK& link, DROP::S_DROPGROUP& out) {
    if (const S_GROUPTECHSTATE* g = view.Newest<RK_GROUP>(link))
        out.group = *g;
    // Everything below follows the links in out.group, so when the link finds no record the group
    // already in out is used.
    const S_GROUPTECHSTATE& g = out.group;
    out.fleetName = g.fleet.IsNone() ? std::u16string() : view.NameOfFleet(g.fleet);
    out.shipTypeLink = g.shipType;
    if (const S_SHIPTYPERECORD* t = view.Newest<RK_SHIPTYPE>(g.shipType)) {
        out.shipType = *t;
        out.shipTypeName = view.ReadString(t->name);
    } else {
        out.shipTypeName.clear();
    }
    const S_STORAGELINK planet = g.state == GS_LAUNCHED ? S_STORAGELINK(g.origin) : S_STORAGELINK(g.destination);
    PlanetPart(view, planet, out.planet, out.planetLink, out.planetName, out.production, out.productionFigure);
    ReadRace(view, g.owner, out.owner);
    return true;
}

bool ReadScience(CGameDBView& view, const S_STORAGELINK& link, DROP::S_DROPSCIENCE& out) {
    // Without a record out is left entirely untouched.
    const S_SCIENCERECORD* s = view.Newest<RK_SCIENCE>(link);
    if (!s)
        return true;
    out.science = *s;
    out.name = view.ReadString(out.science.name);
    ReadRace(view, out.science.owner, out.owner);
    out.planets = 0;
    out.firstPlanet.clear();
    // The entry is found by the owner's name, so the owner has to be read first. The counts were
    // zeroed above and stay so when the entry or the science is not found.
    if (AUTO::CSmartPtr<CRaceEntry> entry = view.FindRaceEntry(out.owner.raceName)) {
        // The cache is filled by the lookup of any science of the race.
        S_STORAGELINK found;
        view.FindScienceOfRace(out.owner.raceName, out.name, found);
        auto it = entry->m_Sciences.find(out.name);
        if (it != entry->m_Sciences.end()) {
            out.planets = it->second.planets;
            out.firstPlanet = it->second.firstPlanet;
        }
    }
    return true;
}

}  // namespace TurnTools
