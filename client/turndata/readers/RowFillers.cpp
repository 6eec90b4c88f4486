#include "client/turndata/readers/RowFillers.h"

#include <climits>
#include <cmath>

#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/ShipFormulas.h"
#include "client/turndata/readers/ReaderSupport.h"
#include "client/turndata/readers/RowCells.h"
#include "client/turndata/readers/ViewReaders.h"

using READERS::CTextCache;

namespace {

// Per-ship figures of a group and its ship type.
struct S_GROUPFIGURES {
    double emptyMass = 0;
    double shipMass = 0;
    double capacity = 0;
    double attack = 0;
    double effectiveAttack = 0;
    float defence = 0;
    float speedEmpty = 0;
    float speedLoaded = 0;
    float speedFull = 0;
    double upgrade = 0;
};

S_GROUPFIGURES GroupFigures(const CGameDBView& view, const S_GROUPTECHSTATE& g, const S_SHIPTYPERECORD& t) {
    S_GROUPFIGURES f;
    f.emptyMass = EmptyShipMass(t);
    f.shipMass = CalcShipMass(t, g);
    f.capacity = FORMULA::HoldCapacity(t, g);
    f.attack = double(g.tech[1]) * t.weapons;
    f.effectiveAttack = f.attack > 0 ? f.attack * t.armament * (std::sqrt(f.attack) * 0.1 + 1) : 0.0;
    f.defence = CalcShipDefence(t, g);
    f.speedEmpty = float(FORMULA::EmptySpeed(t, g.tech[0]));
    f.speedLoaded = CalcShipSpeed(t, g);
    f.speedFull = ShipSpeedFullyLoaded(t, g);
    if (const S_RACESTATE* owner = view.Newest<RK_RACE>(S_STORAGELINK(g.owner))) {
        const FourBlocks current{g.tech[0], g.tech[1], g.tech[2], g.tech[3]};
        const FourBlocks target{owner->tech[0], owner->tech[1], owner->tech[2], owner->tech[3]};
        FourBlocks costs{};
        ComputeUpgradeCosts(current, target, t, costs);
        f.upgrade = double(costs[0]) + costs[1] + costs[2] + costs[3];
    }
    return f;
}

S_SHIPTYPERECORD TypeOf(const CGameDBView& view, const S_GROUPTECHSTATE& g, std::u16string* name = nullptr) {
    const S_SHIPTYPERECORD* t = view.Newest<RK_SHIPTYPE>(S_STORAGELINK(g.shipType));
    if (name) *name = t ? CTextCache::Read(view, t->name) : std::u16string();
    return t ? *t : S_SHIPTYPERECORD();
}

void PlanetCells(const CGameDBView& view, CRowCells& cells, const S_STORAGELINK& link, int nameId, int numberId) {
    const S_PLANETSTATE* p = view.Newest<RK_PLANET>(link);
    cells.Text(nameId, p ? CTextCache::Read(view, p->name) : std::u16string());
    cells.Int(numberId, p ? int32_t(p->number) : 0);
}

double RaceProduction(uint32_t options, const S_RACESTATE& r) {
    return FORMULA::Production(options, r.population, r.industry);
}

double TechSum(const S_RACESTATE& r) { return double(r.tech[0]) + r.tech[1] + r.tech[2]; }

double Score(uint32_t options, const S_RACESTATE& r) { return RaceProduction(options, r) * 0.25 * TechSum(r); }

// Strength estimate against the averages of the header; false when it cannot be computed.
bool Strength(uint32_t options, const S_RACESTATE& r, const S_GAMEDBHEADER& h, double& out) {
    const double p = RaceProduction(options, r);
    const double q = h.averageProduction;
    if (!(p > 0) || !(q > 0)) return false;
    const double a = double(h.averageTech[0]) + h.averageTech[1] + h.averageTech[2];
    const double k = (options & GO_HASHNUMBERSARENAMES) ? 12 : 10;
    const double v = (TechSum(r) - a) * 5000 + k * (p - q);
    out = v < 0 ? v / p : v / q;
    return true;
}

std::u16string RelationText(int32_t relation) {
    switch (relation) {
        case 0:
            return u"War";
        case 1:
            return u"Peace";
        case 2:
            return u"-";
        default:
            return {};
    }
}

std::u16string TeamName(const CGameDBView& view, const S_RACESTATE& r) {
    const S_TEAMRECORD* t = view.Newest<RK_TEAM>(S_STORAGELINK(r.team));
    return t ? CTextCache::Read(view, t->name) : std::u16string();
}

}  // namespace

std::u16string CargoKindText(int32_t cargo) {
    switch (cargo) {
        case 0:
            return u"CAP";
        case 1:
            return u"MAT";
        case 2:
            return u"COL";
        default:
            return u"-";
    }
}

std::u16string GroupStateText(int32_t state) {
    switch (state) {
        case GS_INORBIT:
            return u"InOrbit";
        case GS_LAUNCHED:
            return u"Launched";
        case GS_INSPACE:
            return u"InSpace";
        case GS_UPGRADE:
            return u"Upgrade";
        case GS_INBATTLE:
            return u"InBattle";
        case GS_OUTOFBATTLE:
            return u"OutOfBattle";
        case GS_FROMBATTLE:
            return u"FromBattle";
        case GS_TRANSFERRED:
            return u"Transferred";
        default:
            return {};
    }
}

int32_t ArrivalTurn(int32_t turn, float range, float speed) {
    // A huge range at a tiny speed is not a turn anyone reaches: it stays at
    // the largest turn instead of a conversion that does not fit.
    const double turns = std::trunc((double(range) - 0.005) / double(speed)) + double(turn) + 1;
    if (!(turns < double(INT32_MAX))) return std::isnan(turns) ? turn : INT32_MAX;
    return turns > double(INT32_MIN) ? int32_t(turns) : INT32_MIN;
}

float ProducibleShipMass(float freeProduction, float materials, float resources) {
    const double l = freeProduction, m = materials, r = resources;
    double t = l * 0.2;
    if (t >= m) {
        t = m;
        if (r != 0) t = m + (l - 5 * m) / (1 / r + 5);
    }
    return float(t);
}

void FillBattleRow(const CGameDBView& view, const S_BATTLERECORD& battle, CTableItem& row, const CTableHeader& header) {
    CRowCells cells(row, header);
    const S_PLANETSTATE* p = view.Newest<RK_PLANET>(S_STORAGELINK(battle.planet));
    cells.Text(40010, p && p->state == 2 ? CTextCache::RaceName(view, S_STORAGELINK(p->owner)) : std::u16string());
    cells.Int(40011, p ? int32_t(p->number) : 0);
    cells.Text(40012, p ? CTextCache::Read(view, p->name) : std::u16string());
    cells.Int(40178, battle.indexAtPlanet + 1);
    cells.Int(40047, battle.shotLines);
    cells.Float(40179, battle.sideAMass);
    cells.Float(40180, battle.sideBMass);
    cells.Float(40181, battle.sideALoss);
    cells.Float(40182, battle.sideBLoss);
}

void FillGroupInBattleRow(const CGameDBView& view, const S_GROUPTECHSTATE& g, CTableItem& row,
                          const CTableHeader& header, bool totals) {
    CRowCells cells(row, header);
    std::u16string typeName;
    const S_SHIPTYPERECORD t = TypeOf(view, g, &typeName);
    const S_GROUPFIGURES f = GroupFigures(view, g, t);
    const double n = totals ? double(g.ships) : 1.0;
    cells.Text(40010, CTextCache::RaceName(view, S_STORAGELINK(g.owner)));
    cells.Int(40007, g.ships);
    cells.Int(40185, g.shipsLeft);
    cells.Text(40012, typeName);
    cells.Float(40013, f.shipMass * n);
    PlanetCells(view, cells, S_STORAGELINK(g.destination), 40021, 40070);
    for (int i = 0; i < 4; ++i) cells.Float(40014 + i, g.tech[i]);
    cells.Float(40018, f.capacity * n);
    cells.Text(40019, CargoKindText(g.cargo));
    cells.Float(40020, double(g.load) * n);
    cells.Int(40022, int32_t(double(t.armament) * n));
    cells.Float(40023, f.attack);
    cells.Float(40024, f.defence);
    cells.Float(40036, f.effectiveAttack * n);
    cells.Float(40026, f.speedEmpty);
    cells.Float(40027, g.speed);
    cells.Float(40028, f.speedFull);
    if (g.state == GS_INBATTLE || g.state == GS_OUTOFBATTLE) cells.Text(40034, GroupStateText(g.state));
    cells.Float(40035, f.upgrade * n);
}

void FillShipTypeRow(CGameDBView& view, const S_SHIPTYPERECORD& t, CTableItem& row, const CTableHeader& header) {
    CRowCells cells(row, header);
    const std::u16string race = CTextCache::RaceName(view, S_STORAGELINK(t.owner));
    const std::u16string name = CTextCache::Read(view, t.name);
    cells.Text(40010, race);
    cells.Text(40012, name);
    cells.Float(40136, t.drive);
    cells.Int(40022, t.armament);
    cells.Float(40137, t.weapons);
    cells.Float(40138, t.shields);
    cells.Float(40038, t.cargo);
    cells.Float(40013, EmptyShipMass(t));
    int32_t ships = 0, planets = 0;
    S_STORAGELINK found;
    view.FindShipTypeOfRace(race, name, found);  // refills the race's ship-type cache
    if (AUTO::CSmartPtr<CRaceEntry> entry = view.FindRaceEntry(race)) {
        auto it = entry->m_ShipTypes.find(name);
        if (it != entry->m_ShipTypes.end()) {
            ships = it->second.ships;
            planets = it->second.planets;
        }
    }
    cells.Int(40139, ships);
    cells.Int(40140, planets);
}

void FillScienceRow(CGameDBView& view, const S_SCIENCERECORD& s, CTableItem& row, const CTableHeader& header) {
    CRowCells cells(row, header);
    cells.Text(40010, CTextCache::RaceName(view, S_STORAGELINK(s.owner)));
    cells.Text(40012, CTextCache::Read(view, s.name));
    for (int i = 0; i < 4; ++i) cells.Float(40014 + i, s.shares[i]);
}

void FillFleetRow(const CGameDBView& view, const S_FLEETRECORD& f, CTableItem& row, const CTableHeader& header,
                  int32_t turn, S_STORAGELINK* origin, S_STORAGELINK* destination) {
    CRowCells cells(row, header);
    const S_STORAGELINK to = f.destination, from = f.origin;
    if (!to.IsNone()) PlanetCells(view, cells, to, 40021, 40070);
    if (!from.IsNone()) PlanetCells(view, cells, from, 40002, 40069);
    if (origin) *origin = from;
    if (destination) *destination = to;
    cells.Text(40010, CTextCache::RaceName(view, S_STORAGELINK(f.owner)));
    cells.Text(40012, CTextCache::Read(view, f.name));
    cells.Float(40013, f.mass);
    cells.Float(40029, f.speedEmpty);
    cells.Float(40030, f.speedCurrent);
    cells.Float(40031, f.speedLoaded);
    cells.Float(40025, f.range);
    const bool moving = f.state == GS_LAUNCHED || f.state == GS_INSPACE || f.state == GS_TRANSFERRED;
    if (moving && f.speedCurrent > 0)
        cells.Int(40032, ArrivalTurn(turn, f.range, f.speedCurrent));
    else
        cells.Empty(40032);
    cells.Float(40036, f.attack);
    if (f.state <= GS_UPGRADE && f.state >= GS_INORBIT)
        cells.Text(40034, GroupStateText(f.state));
    else if (f.state == GS_TRANSFERRED)
        cells.Text(40034, GroupStateText(f.state));
}

void FillGroupRow(const CGameDBView& view, const S_GROUPTECHSTATE& g, CTableItem& row, const CTableHeader& header,
                  int32_t turn, bool totals, S_STORAGELINK* origin, S_STORAGELINK* destination) {
    CRowCells cells(row, header);
    const S_STORAGELINK to = g.destination, from = g.origin;
    if (!to.IsNone()) PlanetCells(view, cells, to, 40021, 40070);
    if (!from.IsNone()) PlanetCells(view, cells, from, 40002, 40069);
    if (origin) *origin = from;
    if (destination) *destination = to;
    std::u16string typeName;
    const S_SHIPTYPERECORD t = TypeOf(view, g, &typeName);
    const S_GROUPFIGURES f = GroupFigures(view, g, t);
    const double n = totals ? double(g.ships) : 1.0;
    cells.Text(40010, CTextCache::RaceName(view, S_STORAGELINK(g.owner)));
    cells.Int(40011, g.number);
    cells.Int(40007, g.ships);
    cells.Text(40012, typeName);
    cells.Float(40013, f.shipMass * n);
    for (int i = 0; i < 4; ++i) cells.Float(40014 + i, g.tech[i]);
    cells.Float(40018, f.capacity * n);
    cells.Text(40019, CargoKindText(g.cargo));
    cells.Float(40020, double(g.load) * n);
    cells.Int(40022, int32_t(double(t.armament) * n));
    cells.Float(40023, f.attack);
    cells.Float(40024, f.defence);
    cells.Float(40036, f.effectiveAttack * n);
    cells.Float(40025, g.range);
    cells.Float(40026, f.speedEmpty);
    cells.Float(40027, f.speedLoaded);
    cells.Float(40028, f.speedFull);
    const S_FLEETRECORD* fleet = view.Newest<RK_FLEET>(S_STORAGELINK(g.fleet));
    float speed = g.speed;
    if (fleet) {
        cells.Float(40029, fleet->speedEmpty);
        cells.Float(40030, fleet->speedCurrent);
        cells.Float(40031, fleet->speedLoaded);
        speed = fleet->speedCurrent;
    } else {
        cells.Float(40029, f.speedEmpty);
        cells.Float(40030, g.speed);
        cells.Float(40031, f.speedFull);
    }
    const bool moving = g.state == GS_LAUNCHED || g.state == GS_INSPACE || g.state == GS_TRANSFERRED;
    if (moving && speed > 0)
        cells.Int(40032, ArrivalTurn(turn, g.range, speed));
    else
        cells.Empty(40032);
    cells.Text(40033, fleet ? CTextCache::Read(view, fleet->name) : std::u16string(u"-"));
    switch (g.state) {
        case GS_INORBIT:
        case GS_LAUNCHED:
        case GS_INSPACE:
        case GS_UPGRADE:
        case GS_FROMBATTLE:
        case GS_TRANSFERRED:
            cells.Text(40034, GroupStateText(g.state));
            break;
        default:
            break;
    }
    cells.Float(40035, f.upgrade * n);
}

void FillRouteRow(const CGameDBView& view, const S_STORAGELINK& destination, const S_STORAGELINK& origin,
                  CTableItem& row, const CTableHeader& header, const std::u16string& routeText) {
    CRowCells cells(row, header);
    cells.Text(40142, routeText);
    PlanetCells(view, cells, origin, 40002, 40069);
    PlanetCells(view, cells, destination, 40021, 40070);
    const S_PLANETSTATE* a = view.Newest<RK_PLANET>(origin);
    const S_PLANETSTATE* b = view.Newest<RK_PLANET>(destination);
    double distance = 0;
    if (a && b) {
        const float dx = a->x - b->x, dy = a->y - b->y;
        const double d2 = (view.Options() & GO_ORIGINPOSITIONS)
                              ? double(dx) * dx + double(dy) * dy
                              : double(WrappedDistanceSquared(dx, dy, ViewMapSize(view)));
        distance = std::sqrt(d2);
    }
    cells.Float(40025, distance);
}

void FillRaceRow(const CGameDBView& view, const S_RACESTATE& r, CTableItem& row, const CTableHeader& header,
                 int32_t& relation, int32_t base) {
    CRowCells cells(row, header);
    const uint32_t options = view.Options();
    relation = r.relation;
    cells.Text(40012, CTextCache::Read(view, r.name));
    for (int i = 0; i < 4; ++i) cells.Float(40014 + i, r.tech[i]);
    cells.Float(40048, r.population);
    cells.Float(40049, r.industry);
    cells.Int(40061, r.planets);
    if (r.relation >= 0 && r.relation <= 2) cells.Text(40034, RelationText(r.relation));
    cells.Float(40062, r.votes);
    cells.Empty(40052);
    cells.Empty(40064);
    cells.Empty(40065);
    if (const S_GAMEDBHEADER* h = ViewHeader(view)) {
        if (h->totalVotes > 0) cells.Float(40052, double(r.votes) / h->totalVotes * 100);
        double strength = 0;
        if (Strength(options, r, *h, strength)) cells.Float(40065, strength);
        cells.Float(40064, Score(options, r));
    }
    cells.Empty(40066);
    if (uint16_t(r.quitAfter) != 0xFFFF) cells.Int(40066, base + int32_t(uint16_t(r.quitAfter)));
    cells.Float(40013, r.groupMass);
    cells.Float(40384, r.massLost);
    cells.Text(40067, TeamName(view, r));
}

void FillRaceComparisonRow(const CGameDBView& view, const S_RACESTATE& r, CGameDBView& baseView, CTableItem& row,
                           const CTableHeader& header, int32_t& relation, int32_t base) {
    CRowCells cells(row, header);
    const uint32_t options = view.Options();
    relation = r.relation;
    const std::u16string name = CTextCache::Read(view, r.name);
    cells.Text(40012, name);
    static const int kIds[8] = {40014, 40015, 40016, 40017, 40048, 40049, 40061, 40062};
    for (int id : kIds) cells.Empty(id);
    S_STORAGELINK otherLink;
    const S_RACESTATE* found = baseView.FindRace(name, otherLink);
    const S_RACESTATE* other = found ? baseView.Newest<RK_RACE>(otherLink) : nullptr;
    if (other) {
        const float mine[8] = {r.tech[0], r.tech[1], r.tech[2], r.tech[3], r.population, r.industry, 0, r.votes};
        const float theirs[8] = {
            other->tech[0], other->tech[1], other->tech[2], other->tech[3], other->population, other->industry, 0,
            other->votes};
        for (int i = 0; i < 8; ++i) {
            if (i == 6) {
                if (r.planets != other->planets) cells.Int(40061, int32_t(r.planets) - int32_t(other->planets));
            } else if (mine[i] != theirs[i]) {
                cells.Float(kIds[i], double(mine[i]) - double(theirs[i]));
            }
        }
    }
    if (r.relation >= 0 && r.relation <= 2) cells.Text(40034, RelationText(r.relation));
    cells.Empty(40052);
    cells.Empty(40064);
    cells.Empty(40065);
    const S_GAMEDBHEADER* h = ViewHeader(view);
    const S_GAMEDBHEADER* hb = ViewHeader(baseView);
    if (h && hb && other) {
        if (h->totalVotes > 0) {
            const double before = hb->totalVotes > 0 ? double(other->votes) / hb->totalVotes * 100 : 0.0;
            cells.Float(40052, double(r.votes) / h->totalVotes * 100 - before);
        }
        double strength = 0;
        if (Strength(options, r, *h, strength)) cells.Float(40065, strength);
        cells.Float(40064, Score(options, r) - Score(baseView.Options(), *other));
    }
    cells.Empty(40066);
    cells.Empty(40013);
    cells.Empty(40384);
    if (uint16_t(r.quitAfter) != 0xFFFF) cells.Int(40066, base + int32_t(uint16_t(r.quitAfter)));
    if (other) cells.Float(40013, double(r.groupMass) - double(other->groupMass));
    cells.Text(40067, TeamName(view, r));
}

void FillPlanetRow(const CGameDBView& view, const S_PLANETSTATE& p, CTableItem& row, const CTableHeader& header,
                   int32_t& displayKind) {
    CRowCells cells(row, header);
    row.x = p.x;
    row.y = p.y;
    cells.Empty(40010);
    displayKind = p.state;
    const bool inhabited = p.state == 2;
    if (inhabited) {
        if (const S_RACESTATE* owner = view.Newest<RK_RACE>(S_STORAGELINK(p.owner))) {
            cells.Text(40010, CTextCache::Read(view, owner->name));
            if (owner->relation == 0)
                displayKind = 3;
            else if (owner->relation == 1)
                displayKind = 4;
        }
    }
    cells.Int(40011, p.number);
    cells.Float(40045, p.x);
    cells.Float(40046, p.y);
    cells.Text(40012, CTextCache::Read(view, p.name));
    cells.Float(40047, p.size);
    cells.Float(40048, p.population);
    cells.Float(40049, p.industry);
    cells.Float(40050, p.resources);
    cells.Empty(40052);
    cells.Empty(40051);
    if (inhabited) {
        std::u16string text;
        float progress = 0;
        const bool ship = DescribeProduction(view, p, text, progress);
        cells.Text(40051, text);
        if (ship) cells.Float(40052, progress);
    }
    cells.Float(40053, p.capital);
    cells.Float(40054, p.materials);
    cells.Float(40055, p.colonists);
    cells.Float(40056, p.freeProduction);
    cells.Float(40025, p.nearestDistance);
    cells.Float(40057, p.ownMass);
    cells.Float(40058, p.peaceMass);
    cells.Float(40059, p.warMass);
    cells.Empty(40222);
    if (p.dataOrigin == 1) cells.Int(40222, p.olderTurn);
    cells.Float(40155, ProducibleShipMass(p.freeProduction, p.materials, p.resources));
    cells.Float(40154, double(p.population) * 0.01);
    cells.Float(40284, double(p.freeProduction) * p.resources);
}

void FillTeamRow(const CGameDBView& view, const S_TEAMRECORD& t, CTableItem& row, const CTableHeader& header) {
    CRowCells cells(row, header);
    cells.Text(40012, CTextCache::Read(view, t.name));
    cells.Int(40007, t.races);
    for (int i = 0; i < 4; ++i) cells.Float(40014 + i, t.tech[i]);
    cells.Float(40048, t.population);
    cells.Float(40049, t.industry);
    cells.Int(40061, t.planets);
    cells.Float(40062, t.votes);
}

void FillDamageRow(const CGameDBView& view, const S_DAMAGERECORD& d, CTableItem& row, const CTableHeader& header) {
    CRowCells cells(row, header);
    cells.Text(40469, CTextCache::RaceName(view, S_STORAGELINK(d.owner)));
    cells.Float(40025, d.r);
    cells.Float(40052, d.percent);
    PlanetCells(view, cells, S_STORAGELINK(d.planet), 40134, 40135);
    cells.Float(40047, d.size);
    cells.Float(40050, d.resources);
    cells.Float(40048, d.population);
    cells.Float(40049, d.industry);
    cells.Float(40053, d.capital);
    cells.Float(40054, d.materials);
    cells.Float(40055, d.colonists);
    cells.Float(40468, d.attack);
    cells.Text(40034, d.result == 1 ? u"damaged" : u"wiped");
}

void FillIncomingRow(const CGameDBView& view, const S_INCOMINGRECORD& r, CTableItem& row, const CTableHeader& header,
                     S_STORAGELINK* origin, S_STORAGELINK* destination) {
    CRowCells cells(row, header);
    if (origin) *origin = S_STORAGELINK();
    if (destination) *destination = S_STORAGELINK();
    const S_STORAGELINK from = r.origin, to = r.destination;
    if (!from.IsNone()) {
        PlanetCells(view, cells, from, 40002, 40069);
        if (origin) *origin = from;
    }
    if (!to.IsNone()) {
        PlanetCells(view, cells, to, 40021, 40070);
        if (destination) *destination = to;
    }
    cells.Float(40025, r.distance);
    cells.Float(40027, r.speed);
    cells.Float(40013, r.mass);
}

void FillBombingRow(const CGameDBView& view, const S_BOMBINGRECORD& b, CTableItem& row, const CTableHeader& header) {
    CRowCells cells(row, header);
    cells.Text(40132, CTextCache::RaceName(view, S_STORAGELINK(b.attacker)));
    cells.Text(40133, CTextCache::RaceName(view, S_STORAGELINK(b.owner)));
    PlanetCells(view, cells, S_STORAGELINK(b.planet), 40134, 40135);
    cells.Float(40048, b.population);
    cells.Float(40049, b.industry);
    cells.Text(40051, CTextCache::Read(view, b.production));
    cells.Float(40053, b.capital);
    cells.Float(40054, b.materials);
    cells.Float(40055, b.colonists);
    cells.Float(40023, b.attack);
    if (b.wiped == 1)
        cells.Text(40034, u"Wiped");
    else if (b.wiped == 0)
        cells.Text(40034, u"Damaged");
}
