#include "client/turndata/orders/OrderContext.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

bool IsYour(const std::u16string& name) {
    if (name.size() != 4)
        return false;
    for (size_t i = 0; i < 4; ++i)
        if (char16_t(name[i] | 0x20) != u"your"[i])
            return false;
    return true;
}

int32_t LeadingNumber(std::u16string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        negative = s[i++] == u'-';
    int64_t v = 0;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9' && v < 0x80000000LL)
        v = v * 10 + (s[i++] - u'0');
    v = std::min<int64_t>(v, 0x7FFFFFFF);
    return int32_t(negative ? -v : v);
}

double EmptyMass(const S_SHIPTYPERECORD& t) {
    return double(t.drive) + (double(t.armament) + 1.0) * double(t.weapons) * 0.5 + double(t.shields) +
           double(t.cargo);
}

double LoadMass(const S_GROUPTECHSTATE& g) { return g.tech[3] > 0 ? double(g.load) / double(g.tech[3]) : 0.0; }

double Production(uint32_t options, double population, double industry) {
    if ((options & 0x10) && !(options & 0x10000))
        return 0.1 * population + 0.9 * industry;
    return 0.25 * population + 0.75 * industry;
}

}  // namespace

QString FormatFloat2(double value) {
    if (!std::isfinite(value))
        value = 0;
    return QString::number(value, 'f', 2);
}

COrderContext::COrderContext(CGameDBView& view) : m_View(view), m_Options(view.Options()) {}

const std::u16string& COrderContext::RaceName() const { return m_View.DB().GetRaceName(); }

S_STORAGELINK COrderContext::FindRace(const std::u16string& nameIn) {
    const std::u16string name = IsYour(nameIn) ? RaceName() : nameIn;
    S_STORAGELINK found;
    m_View.ForEachOfKind<RK_RACE>(kKeyReport, [&](const S_STORAGELINK& link, S_RACESTATE*) {
        if (const S_RACESTATE* r = m_View.Newest<RK_RACE>(link); r && m_View.ReadString(r->name) == name)
            found = link;
        return true;
    });
    return found;
}

S_STORAGELINK COrderContext::FindPlanet(const std::u16string& word) {
    if (word.empty() || word == u"-")
        return {};
    S_STORAGELINK found;
    const bool byNumber = !HasOption(OO_HASHNAMES) && word[0] == u'#';
    const int32_t number = byNumber ? LeadingNumber(std::u16string_view(word).substr(1)) : 0;
    m_View.ForEachOfKind<RK_PLANET>(kKeyReport, [&](const S_STORAGELINK& link, S_PLANETSTATE*) {
        const S_PLANETSTATE* p = m_View.Newest<RK_PLANET>(link);
        if (p && (byNumber ? p->number == number : m_View.ReadString(p->name) == word))
            found = link;
        return true;
    });
    return found;
}

S_STORAGELINK COrderContext::FindGroup(const S_STORAGELINK& groupChain, int32_t number) const {
    S_STORAGELINK found;
    m_View.ForEach<RK_GROUP>(groupChain, [&](const S_STORAGELINK& link, S_GROUPTECHSTATE*) {
        if (const S_GROUPTECHSTATE* g = m_View.Newest<RK_GROUP>(link); g && g->number == number)
            found = link;
        return true;
    });
    return found;
}

S_STORAGELINK COrderContext::FindFleet(const S_STORAGELINK& fleetChain, const std::u16string& name) const {
    S_STORAGELINK found;
    if (name == u"-")
        return found;
    m_View.ForEach<RK_FLEET>(fleetChain, [&](const S_STORAGELINK& link, S_FLEETRECORD*) {
        const S_FLEETRECORD* f = m_View.Newest<RK_FLEET>(link);
        if (f && m_View.ReadString(f->name) == name) {
            found = link;
            return false;
        }
        return true;
    });
    return found;
}

S_STORAGELINK COrderContext::FindShipType(const S_STORAGELINK& typeChain, const std::u16string& name,
                                          bool deleted) const {
    S_STORAGELINK found;
    m_View.ForEach<RK_SHIPTYPE>(typeChain, [&](const S_STORAGELINK& link, S_SHIPTYPERECORD*) {
        const S_SHIPTYPERECORD* t = m_View.Newest<RK_SHIPTYPE>(link);
        if (t && (t->status == DS_DELETED) == deleted && m_View.ReadString(t->name) == name)
            found = link;
        return true;
    });
    return found;
}

S_STORAGELINK COrderContext::FindScience(const S_STORAGELINK& scienceChain, const std::u16string& name) const {
    S_STORAGELINK found;
    m_View.ForEach<RK_SCIENCE>(scienceChain, [&](const S_STORAGELINK& link, S_SCIENCERECORD*) {
        const S_SCIENCERECORD* s = m_View.Newest<RK_SCIENCE>(link);
        if (s && m_View.ReadString(s->name) == name)
            found = link;
        return true;
    });
    return found;
}

namespace {
S_STORAGELINK& ChainField(S_RACESTATE& r, ERaceChain which) {
    switch (which) {
        case RC_SHIPTYPES:
            return r.shipTypes;
        case RC_SCIENCES:
            return r.sciences;
        case RC_GROUPS:
            return r.groups;
        default:
            return r.fleets;
    }
}
ERecordKind ChainKind(ERaceChain which) {
    switch (which) {
        case RC_SHIPTYPES:
            return RK_SHIPTYPE;
        case RC_SCIENCES:
            return RK_SCIENCE;
        case RC_GROUPS:
            return RK_GROUP;
        default:
            return RK_FLEET;
    }
}
}  // namespace

S_STORAGELINK COrderContext::RaceChain(const S_STORAGELINK& race, ERaceChain which) const {
    S_RACESTATE* r = InChain<RK_RACE>(race);
    if (!r)
        return {};
    const S_STORAGELINK chain = ChainField(*r, which);
    const S_PAGEHEADER* h = chain.IsNone() ? nullptr : m_View.PageOfEntry(chain);
    return h && h->kind == ChainKind(which) ? chain : S_STORAGELINK();
}

S_STORAGELINK COrderContext::StartRaceChain(const S_STORAGELINK& race, ERaceChain which) {
    S_STORAGELINK chain = RaceChain(race, which);
    if (!chain.IsNone() || !InChain<RK_RACE>(race))
        return chain;
    chain = m_View.StartChain(ChainKind(which), kKeyReport);
    if (chain.IsNone())
        return chain;
    // The link goes into the report's record and into every newer copy, so that
    // a reader of either finds the chain.
    S_STORAGELINK at = race;
    for (int hops = 0; hops < 64 && !at.IsNone(); ++hops) {
        S_RACESTATE* r = m_View.RecordAt<RK_RACE>(at);
        if (!r)
            break;
        ChainField(*r, which) = chain;
        at = r->newer;
    }
    DropRaceCaches(race);
    return chain;
}

int32_t COrderContext::MaxGroupNumber(const S_STORAGELINK& groupChain) const {
    int32_t highest = -1;
    m_View.ForEach<RK_GROUP>(groupChain, [&](const S_STORAGELINK& link, S_GROUPTECHSTATE*) {
        if (const S_GROUPTECHSTATE* g = m_View.Newest<RK_GROUP>(link))
            highest = std::max(highest, g->number);
        return true;
    });
    return highest;
}

S_STORAGELINK COrderContext::ChainLinkOf(int32_t kind, const S_STORAGELINK& chain, const S_STORAGELINK& copy) const {
    std::vector<S_STORAGELINK> links;
    m_View.CollectLinks(chain, links);
    for (auto it = links.rbegin(); it != links.rend(); ++it)
        if (m_View.NewestLink(kind, *it) == copy)
            return *it;
    return {};
}

float COrderContext::MapSize() const {
    const S_STORAGELINK entry = m_View.FindDirEntry(kKeyReport, RK_HEADER);
    const S_GAMEDBHEADER* h = m_View.RecordAt<RK_HEADER>(S_STORAGELINK(m_View.EntryPage(entry), 0));
    return h ? h->mapSize : 0.0f;
}

float COrderContext::DistanceSquared(float x1, float y1, float x2, float y2) const {
    double dx = double(x2) - x1, dy = double(y2) - y1;
    if (!HasOption(OO_PLAINDISTANCES)) {
        const double size = MapSize();
        dx = std::fabs(dx);
        dy = std::fabs(dy);
        if (dx > size * 0.5)
            dx -= size;
        if (dy > size * 0.5)
            dy -= size;
    }
    return float(dx * dx + dy * dy);
}

float COrderContext::Distance(float x1, float y1, float x2, float y2) const {
    return float(std::sqrt(double(DistanceSquared(x1, y1, x2, y2))));
}

float COrderContext::ShipMass(const S_GROUPTECHSTATE& g) const {
    const S_SHIPTYPERECORD* t = Newest<RK_SHIPTYPE>(g.shipType);
    return t ? float(EmptyMass(*t) + LoadMass(g)) : float(LoadMass(g));
}

float COrderContext::ShipSpeed(const S_GROUPTECHSTATE& g) const {
    const S_SHIPTYPERECORD* t = Newest<RK_SHIPTYPE>(g.shipType);
    if (!t)
        return 0;
    const double mass = EmptyMass(*t) + LoadMass(g);
    return mass > 0 ? float(20.0 * g.tech[0] * t->drive / mass) : 0.0f;
}

void COrderContext::RecomputeFleet(const S_STORAGELINK& fleet, const S_STORAGELINK& groupChain) {
    if (fleet.IsNone())
        return;
    struct Member {
        S_GROUPTECHSTATE g;
        S_SHIPTYPERECORD t;
    };
    std::vector<Member> members;
    m_View.ForEach<RK_GROUP>(groupChain, [&](const S_STORAGELINK& link, S_GROUPTECHSTATE*) {
        const S_GROUPTECHSTATE* g = m_View.Newest<RK_GROUP>(link);
        if (g && g->fleet == fleet && g->state != GS_GONE) {
            const S_SHIPTYPERECORD* t = Newest<RK_SHIPTYPE>(g->shipType);
            members.push_back({*g, t ? *t : S_SHIPTYPERECORD{}});
        }
        return true;
    });
    const bool transporting = HasOption(OO_FLEETTRANSPORTING);
    Change<RK_FLEET>(fleet, [&](S_FLEETRECORD& f) {
        f.speedLoaded = f.speedCurrent = f.speedEmpty = 0;
        f.mass = f.attack = f.range = 0;
        f.groups = 0;
        f.state = GS_GONE;
        double power = 0, massNow = 0, massEmpty = 0, massFull = 0;
        for (const Member& m : members) {
            const S_GROUPTECHSTATE& g = m.g;
            const S_SHIPTYPERECORD& t = m.t;
            if (f.groups == 0) {
                f.x = g.x;
                f.y = g.y;
                f.origin = g.origin;
                f.destination = g.destination;
                f.range = g.range;
                f.state = g.state;
            }
            ++f.groups;
            const double e = EmptyMass(t), load = LoadMass(g);
            const double tw = double(g.tech[1]) * t.weapons;
            f.attack = float(f.attack + (std::sqrt(std::max(0.0, tw)) * 0.1 + 1.0) * tw * t.armament);
            f.mass = float(f.mass + (e + load) * g.ships);
            const double full = g.tech[3] > 0 ? t.cargo + 0.05 * t.cargo * t.cargo : 0.0;
            const double drive = 20.0 * g.tech[0] * t.drive;
            if (!transporting) {
                const float speeds[3] = {float(e + full > 0 ? drive / (e + full) : 0),
                                         float(e + load > 0 ? drive / (e + load) : 0), float(e > 0 ? drive / e : 0)};
                if (f.groups == 1) {
                    f.speedLoaded = speeds[0];
                    f.speedCurrent = speeds[1];
                    f.speedEmpty = speeds[2];
                } else {
                    f.speedLoaded = std::min(f.speedLoaded, speeds[0]);
                    f.speedCurrent = std::min(f.speedCurrent, speeds[1]);
                    f.speedEmpty = std::min(f.speedEmpty, speeds[2]);
                }
            }
            power += double(g.tech[0]) * t.drive * g.ships;
            massNow += (e + load) * g.ships;
            massEmpty += e * g.ships;
            massFull += (e + full) * g.ships;
        }
        if (transporting && f.groups > 0) {
            f.speedCurrent = float(massNow > 0 ? 20.0 * power / massNow : 0);
            f.speedEmpty = float(massEmpty > 0 ? 20.0 * power / massEmpty : 0);
            f.speedLoaded = float(massFull > 0 ? 20.0 * power / massFull : 0);
        }
    });
}

void COrderContext::AddOwnMass(const S_STORAGELINK& planet, float mass) {
    if (mass != 0)
        Change<RK_PLANET>(planet, [&](S_PLANETSTATE& p) { p.ownMass += mass; });
}

bool COrderContext::GrowPlanet(const S_STORAGELINK& planet, const S_STORAGELINK& race, bool addToRace) {
    const S_PLANETSTATE* now = Newest<RK_PLANET>(planet);
    if (!now)
        return false;
    S_PLANETSTATE p = *now;
    const double p0 = p.population, i0 = p.industry;
    double gainPopulation = 0, gainIndustry = 0;
    if (p.population < p.size) {
        const double g = std::min((double(p.size) - p.population) * 0.125, double(p.colonists));
        p.colonists = float(p.colonists - g);
        gainPopulation = 8 * g;
        p.population = float(p.population + 8 * g);
    }
    if (i0 < p.population) {
        const double h = std::min(double(p.population) - i0, double(p.capital));
        p.capital = float(p.capital - h);
        gainIndustry = h;
        p.industry = float(p.industry + h);
    }
    if (gainPopulation <= 0 && gainIndustry <= 0)
        return false;
    p.freeProduction =
        float(p.freeProduction + Production(m_Options, p.population, p.industry) - Production(m_Options, p0, i0));
    Change<RK_PLANET>(planet, [&](S_PLANETSTATE& w) {
        w.colonists = p.colonists;
        w.population = p.population;
        w.capital = p.capital;
        w.industry = p.industry;
        w.freeProduction = p.freeProduction;
    });
    if (addToRace)
        Change<RK_RACE>(race, [&](S_RACESTATE& r) {
            r.population = float(r.population + gainPopulation);
            r.industry = float(r.industry + gainIndustry);
        });
    return true;
}

void COrderContext::DropGroupNumbers(const S_STORAGELINK& race) {
    for (auto& [name, entry] : m_View.DB().m_Races)
        if (entry && entry->m_Link == race) {
            entry->m_GroupNumbers.clear();
            entry->m_GroupNumbersStale = true;
        }
}

void COrderContext::DropRaceCaches(const S_STORAGELINK& race) {
    for (auto& [name, entry] : m_View.DB().m_Races)
        if (entry && entry->m_Link == race)
            entry->MarkStale();
}

void COrderContext::DropPlanetNames() {
    m_View.DB().m_PlanetNames.clear();
    m_View.DB().m_PlanetNamesStale = true;
}

void COrderContext::DropRaceAreas() {
    m_View.DB().m_RaceAreas.clear();
    m_View.DB().m_RaceAreasStale = true;
}

QString COrderContext::GroupWord(const S_STORAGELINK& group, int32_t number, int32_t highest) const {
    const S_GROUPTECHSTATE* report = InChain<RK_GROUP>(group);
    if (HasOption(OO_MAXINORDERS) && number == highest && report && report->state == GS_CREATEDBYORDER)
        return QStringLiteral("max");
    return QString::number(number);
}

QString COrderContext::ReportName(const S_STORAGELINK& planet) const {
    const S_PLANETSTATE* p = InChain<RK_PLANET>(planet);
    return p ? QText(p->name) : QString();
}

int32_t COrderContext::PlanetNumber(const S_STORAGELINK& planet) const {
    const S_PLANETSTATE* p = Newest<RK_PLANET>(planet);
    return p ? p->number : 0;
}

bool COrderContext::PlanetRenamed(const S_STORAGELINK& planet) const {
    const S_PLANETSTATE* p = Newest<RK_PLANET>(planet);
    return p && QText(p->name) != ReportName(planet);
}

QString COrderContext::PlanetWord(const S_STORAGELINK& planet, bool forSend) const {
    const QString name = ReportName(planet);
    const QString byNumber = QStringLiteral("#") + QString::number(PlanetNumber(planet));
    // A planet without a name in the report can only be named by its number.
    if (name.isEmpty())
        return byNumber;
    if (HasOption(OO_HASHNAMES))
        return name;
    if (HasOption(OO_PLANETSBYNUMBER) || PlanetRenamed(planet))
        return byNumber;
    if (forSend) {
        const S_PLANETSTATE* p = Newest<RK_PLANET>(planet);
        auto* self = const_cast<COrderContext*>(this);
        if (!p || p->state != 2 || p->owner == self->OwnRace() || p->dataOrigin == 1)
            return byNumber;
    }
    return name;
}
