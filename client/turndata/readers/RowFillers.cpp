/*
 * Turns records of a mapped game view into table rows. A filler follows the record's links with
 * view.Newest, reads names through CTextCache and writes each value to the cell of its column id.
 * Most rows are written through CRowCells. Group rows take their own path: FillGroupRow gets a
 * CGroupRowMemo, shared by a batch or made for the one row, which supplies the cell plan, the ship
 * type figures and the names, and CGroupCells sizes the row once before the first value goes in.
 */
#include "client/turndata/readers/RowFillers.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "client/foundation/ColumnIds.h"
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
    // Cost of raising one ship's four technologies to its owner's current ones; stays 0 when the
    // owner's record is not found.
    double upgrade = 0;
};

// Computes everything for a single ship; callers multiply by the ship count themselves.
// CGroupRowMemo shares the result between groups with the same type, owner, technologies and load,
// so a figure that reads another field of the group needs that field in the memo's key as well.
S_GROUPFIGURES GroupFigures(const CGameDBView& view, const S_GROUPTECHSTATE& g, const S_SHIPTYPERECORD& t) {
    S_GROUPFIGURES f;
    f.emptyMass = EmptyShipMass(t);
    f.shipMass = CalcShipMass(t, g);
    f.capacity = FORMULA::HoldCapacity(t, g);
    f.attack = double(g.tech[1]) * t.weapons;
    // The bonus grows with the root of the attack: attack 4 with armament 3 gives 4 * 3 * (2 * 0.1
    // + 1) = 14.4. Testing for a positive attack keeps negative values out of sqrt, which would
    // give NaN.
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

// Returns a copy, and a default record with an empty name when the type is not found, so callers
// compute figures without a null check.
S_SHIPTYPERECORD TypeOf(const CGameDBView& view, const S_GROUPTECHSTATE& g, std::u16string* name = nullptr) {
    const S_SHIPTYPERECORD* t = view.Newest<RK_SHIPTYPE>(S_STORAGELINK(g.shipType));
    if (name) *name = t ? CTextCache::Read(view, t->name) : std::u16string();
    return t ? *t : S_SHIPTYPERECORD();
}

// Both cells are written even when the planet is not found. Callers that want the cells left alone
// for an absent link test IsNone first, as the fleet and incoming rows do.
void PlanetCells(const CGameDBView& view, CRowCells& cells, const S_STORAGELINK& link, int nameId, int numberId) {
    const S_PLANETSTATE* p = view.Newest<RK_PLANET>(link);
    cells.Text(nameId, p ? CTextCache::Read(view, p->name) : std::u16string());
    cells.Int(numberId, p ? int32_t(p->number) : 0);
}

double RaceProduction(uint32_t options, const S_RACESTATE& r) {
    return FORMULA::Production(options, r.population, r.industry);
}

// Adds the first three technologies; the fourth, shown under CargoTech, counts neither for the
// score nor for the strength.
double TechSum(const S_RACESTATE& r) { return double(r.tech[0]) + r.tech[1] + r.tech[2]; }

double Score(uint32_t options, const S_RACESTATE& r) { return RaceProduction(options, r) * 0.25 * TechSum(r); }

// Strength estimate against the averages of the header; false when it cannot be computed.
bool Strength(uint32_t options, const S_RACESTATE& r, const S_GAMEDBHEADER& h, double& out) {
    const double p = RaceProduction(options, r);
    const double q = h.averageProduction;
    // Both values serve as divisors below, and the negated form also turns away NaN.
    if (!(p > 0) || !(q > 0)) return false;
    const double a = double(h.averageTech[0]) + h.averageTech[1] + h.averageTech[2];
    const double k = (options & GO_HASHNUMBERSARENAMES) ? 12 : 10;
    const double v = (TechSum(r) - a) * 5000 + k * (p - q);
    // A race below the average is divided by its own production, one above by the average. With
    // factor 10, average production 100 and equal technology sums, production 50 gives -500 / 50 =
    // -10 and production 200 gives 1000 / 100 = 10.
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

// Numbers other than 0, 1 and 2 give the dash; CargoKindValue counts on that when it asks for 3.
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

// Rounds the travel time up to whole turns but forgives 0.005 of range: at turn 10, range 100 and
// speed 50 give trunc(99.995 / 50) + 10 + 1 = 12, where an exact 100 / 50 would give 13. The row
// fillers call it with a speed above 0.
int32_t ArrivalTurn(int32_t turn, float range, float speed) {
    // A huge range at a tiny speed is not a turn anyone reaches: it stays at
    // the largest turn instead of a conversion that does not fit.
    const double turns = std::trunc((double(range) - 0.005) / double(speed)) + double(turn) + 1;
    // Written as a negated comparison so that NaN lands here too and gives the current turn
    // instead of reaching the cast.
    if (!(turns < double(INT32_MAX))) return std::isnan(turns) ? turn : INT32_MAX;
    return turns > double(INT32_MIN) ? int32_t(turns) : INT32_MIN;
}

// A unit of ship mass takes 5 production and 1 material. While the stock lasts the mass is
// production / 5; past it, each further unit also has its material produced, at 1 / resources.
// With production 100, materials 10 and resources 0.2, the stock makes 10 units for 50 production
// and the other 50 makes 50 / (5 + 5) = 5 more, so 15.
float ProducibleShipMass(float freeProduction, float materials, float resources) {
    const double l = freeProduction, m = materials, r = resources;
    double t = l * 0.2;
    if (t >= m) {
        // Zero resources would divide by zero, so the mass then stops at the stock of materials.
        t = m;
        if (r != 0) t = m + (l - 5 * m) / (1 / r + 5);
    }
    return float(t);
}

void FillBattleRow(const CGameDBView& view, const S_BATTLERECORD& battle, CTableItem& row, const CTableHeader& header) {
    CRowCells cells(row, header);
    const S_PLANETSTATE* p = view.Newest<RK_PLANET>(S_STORAGELINK(battle.planet));
    // An owner is shown just for a planet in state 2, which FillPlanetRow treats as inhabited.
    cells.Text(COLUMNID::Race,
               p && p->state == 2 ? CTextCache::RaceName(view, S_STORAGELINK(p->owner)) : std::u16string());
    cells.Int(COLUMNID::Number, p ? int32_t(p->number) : 0);
    cells.Text(COLUMNID::Name, p ? CTextCache::Read(view, p->name) : std::u16string());
    cells.Int(COLUMNID::BattleNumber, battle.indexAtPlanet + 1);
    cells.Int(COLUMNID::Size, battle.shotLines);
    cells.Float(COLUMNID::SideAMass, battle.sideAMass);
    cells.Float(COLUMNID::SideBMass, battle.sideBMass);
    cells.Float(COLUMNID::SideALoss, battle.sideALoss);
    cells.Float(COLUMNID::SideBLoss, battle.sideBLoss);
}

namespace {

// A text cell's value as SetText leaves it, made once for all the rows that
// show the same text: a row takes a copy of the text and the numbers read
// from it, as SetText would have given it.
struct S_TEXTVALUE {
    std::u16string text;
    int32_t number = 0;
    float real = 0.0f;
    int32_t kind = S_TABLECELL::CK_EMPTY;

    S_TEXTVALUE() = default;
    // A scratch cell's SetText derives the number and kind from the text, so this type needs no
    // parsing rules of its own.
    explicit S_TEXTVALUE(std::u16string value) {
        S_TABLECELL cell;
        cell.SetText(std::move(value));
        text = std::move(cell.m_text);
        number = cell.m_int;
        real = cell.m_float;
        kind = cell.m_kind;
    }
    // These members have to match what SetText leaves behind. If SetText comes to fill another
    // one, copy it here and in the constructor, or shared values would differ from cells written
    // directly.
    void WriteTo(S_TABLECELL& cell) const {
        cell.m_text = text;
        cell.m_int = number;
        cell.m_float = real;
        cell.m_kind = kind;
        cell.m_textValid = 1;
    }
};

const S_TEXTVALUE& CargoKindValue(int32_t cargo) {
    static const S_TEXTVALUE kinds[4] = {S_TEXTVALUE(CargoKindText(0)), S_TEXTVALUE(CargoKindText(1)),
                                         S_TEXTVALUE(CargoKindText(2)), S_TEXTVALUE(CargoKindText(3))};
    return kinds[cargo >= 0 && cargo <= 2 ? cargo : 3];
}

const S_TEXTVALUE& GroupStateValue(int32_t state) {
    static const auto values = [] {
        // One place for each state from 0 to GS_TRANSFERRED and a last, empty one that answers for
        // states outside that range. A state numbered above GS_TRANSFERRED shows as empty until
        // this bound moves.
        std::array<S_TEXTVALUE, GS_TRANSFERRED + 2> v;
        for (int32_t s = 0; s <= GS_TRANSFERRED; ++s) v[size_t(s)] = S_TEXTVALUE(GroupStateText(s));
        return v;
    }();
    return values[state >= 0 && state <= GS_TRANSFERRED ? size_t(state) : values.size() - 1];
}

// A total over a group's ships in a whole-number cell: millions of ships of a
// large armament pass the cell's 32 bits, and are held at its largest (or
// smallest, for a damaged file's negative figures).
int32_t SaturatedTotal(double total) {
    // NaN fails both comparisons below and would reach the cast, which is undefined for it. For
    // the upper limit, armament 1000 in 3,000,000 ships makes 3,000,000,000 and is shown as
    // 2147483647.
    if (std::isnan(total)) return 0;
    if (total >= double(INT32_MAX)) return INT32_MAX;
    return total <= double(INT32_MIN) ? INT32_MIN : int32_t(total);
}

// The cells a group has alike in the groups table and the groups of a battle:
// technologies, cargo and fighting figures (n ships when totals are shown, else 1).
template <typename CELLS>
void TechAndFightCells(CELLS& cells, const S_GROUPTECHSTATE& g, const S_SHIPTYPERECORD& t, const S_GROUPFIGURES& f,
                       double n) {
    // Counts on the four technology column ids following one another from DriveTech in the order
    // of g.tech.
    for (int i = 0; i < 4; ++i) cells.Float(COLUMNID::DriveTech + i, g.tech[i]);
    cells.Float(COLUMNID::Capacity, f.capacity * n);
    CargoKindValue(g.cargo).WriteTo(cells.Cell(COLUMNID::CargoType));
    cells.Float(COLUMNID::Load, double(g.load) * n);
    cells.Int(COLUMNID::Armament, SaturatedTotal(double(t.armament) * n));
    // Attack and Defence stay as they are for one ship even in totals; capacity, load, armament
    // and effective attack are multiplied by n.
    cells.Float(COLUMNID::Attack, f.attack);
    cells.Float(COLUMNID::Defence, f.defence);
    cells.Float(COLUMNID::EffectiveAttack, f.effectiveAttack * n);
}

}  // namespace

void FillGroupInBattleRow(const CGameDBView& view, const S_GROUPTECHSTATE& g, CTableItem& row,
                          const CTableHeader& header, bool totals) {
    CRowCells cells(row, header);
    std::u16string typeName;
    const S_SHIPTYPERECORD t = TypeOf(view, g, &typeName);
    const S_GROUPFIGURES f = GroupFigures(view, g, t);
    // With totals, 20 ships of mass 5 show a mass of 100, otherwise 5; speeds and ship counts are
    // not scaled.
    const double n = totals ? double(g.ships) : 1.0;
    cells.Text(COLUMNID::Race, CTextCache::RaceName(view, S_STORAGELINK(g.owner)));
    cells.Int(COLUMNID::Num, g.ships);
    cells.Int(COLUMNID::SurvivingShare, g.shipsLeft);
    cells.Text(COLUMNID::Name, typeName);
    cells.Float(COLUMNID::Mass, f.shipMass * n);
    PlanetCells(view, cells, S_STORAGELINK(g.destination), COLUMNID::Planet, COLUMNID::PlanetNumber);
    TechAndFightCells(cells, g, t, f, n);
    cells.Float(COLUMNID::SpeedEmpty, f.speedEmpty);
    // The speed recorded in the group, where FillGroupRow puts the computed loaded speed under the
    // same column.
    cells.Float(COLUMNID::Speed, g.speed);
    cells.Float(COLUMNID::SpeedFull, f.speedFull);
    if (g.state == GS_INBATTLE || g.state == GS_OUTOFBATTLE) cells.Text(COLUMNID::Status, GroupStateText(g.state));
    cells.Float(COLUMNID::UpgradeCost, f.upgrade * n);
}

// The view is not const because the ship and planet counts come from its race entry, whose cache
// the lookup below refills. They are found by race and type name, not by the record's link.
void FillShipTypeRow(CGameDBView& view, const S_SHIPTYPERECORD& t, CTableItem& row, const CTableHeader& header) {
    CRowCells cells(row, header);
    const std::u16string race = CTextCache::RaceName(view, S_STORAGELINK(t.owner));
    const std::u16string name = CTextCache::Read(view, t.name);
    cells.Text(COLUMNID::Race, race);
    cells.Text(COLUMNID::Name, name);
    cells.Float(COLUMNID::TypeDrive, t.drive);
    cells.Int(COLUMNID::Armament, t.armament);
    cells.Float(COLUMNID::TypeWeapons, t.weapons);
    cells.Float(COLUMNID::TypeShields, t.shields);
    cells.Float(COLUMNID::TypeCargo, t.cargo);
    cells.Float(COLUMNID::Mass, EmptyShipMass(t));
    int32_t ships = 0, planets = 0;
    S_STORAGELINK found;
    // Has to run before the map is read below; the link it gives back is not used.
    view.FindShipTypeOfRace(race, name, found);  // refills the race's ship-type cache
    if (AUTO::CSmartPtr<CRaceEntry> entry = view.FindRaceEntry(race)) {
        auto it = entry->m_ShipTypes.find(name);
        if (it != entry->m_ShipTypes.end()) {
            ships = it->second.ships;
            planets = it->second.planets;
        }
    }
    cells.Int(COLUMNID::Ships, ships);
    cells.Int(COLUMNID::Producers, planets);
}

void FillScienceRow(CGameDBView& view, const S_SCIENCERECORD& s, CTableItem& row, const CTableHeader& header) {
    CRowCells cells(row, header);
    cells.Text(COLUMNID::Race, CTextCache::RaceName(view, S_STORAGELINK(s.owner)));
    cells.Text(COLUMNID::Name, CTextCache::Read(view, s.name));
    // The four shares go under the technology columns, in the order of a race's technologies.
    for (int i = 0; i < 4; ++i) cells.Float(COLUMNID::DriveTech + i, s.shares[i]);
}

// The optional pointers receive both planet links, none links included, while planet cells are
// written just for links that are set.
void FillFleetRow(const CGameDBView& view, const S_FLEETRECORD& f, CTableItem& row, const CTableHeader& header,
                  int32_t turn, S_STORAGELINK* origin, S_STORAGELINK* destination) {
    CRowCells cells(row, header);
    const S_STORAGELINK to = f.destination, from = f.origin;
    if (!to.IsNone()) PlanetCells(view, cells, to, COLUMNID::Planet, COLUMNID::PlanetNumber);
    if (!from.IsNone()) PlanetCells(view, cells, from, COLUMNID::Source, COLUMNID::OriginNumber);
    if (origin) *origin = from;
    if (destination) *destination = to;
    cells.Text(COLUMNID::Race, CTextCache::RaceName(view, S_STORAGELINK(f.owner)));
    cells.Text(COLUMNID::Name, CTextCache::Read(view, f.name));
    cells.Float(COLUMNID::Mass, f.mass);
    // Ids and fields do not pair up by name: speedCurrent goes under SpeedLoaded and speedLoaded
    // under FleetSpeedFull. FillGroupRowBy pairs them the same way, so a change here belongs there
    // too.
    cells.Float(COLUMNID::FleetSpeedEmpty, f.speedEmpty);
    cells.Float(COLUMNID::SpeedLoaded, f.speedCurrent);
    cells.Float(COLUMNID::FleetSpeedFull, f.speedLoaded);
    cells.Float(COLUMNID::Range, f.range);
    // An arrival needs a moving state and a speed above 0, since ArrivalTurn divides by it;
    // otherwise the cell is emptied.
    const bool moving = f.state == GS_LAUNCHED || f.state == GS_INSPACE || f.state == GS_TRANSFERRED;
    if (moving && f.speedCurrent > 0)
        cells.Int(COLUMNID::Arrival, ArrivalTurn(turn, f.range, f.speedCurrent));
    else
        cells.Empty(COLUMNID::Arrival);
    cells.Float(COLUMNID::EffectiveAttack, f.attack);
    if (f.state <= GS_UPGRADE && f.state >= GS_INORBIT)
        cells.Text(COLUMNID::Status, GroupStateText(f.state));
    else if (f.state == GS_TRANSFERRED)
        cells.Text(COLUMNID::Status, GroupStateText(f.state));
}

namespace {

// What a group's row takes from its ship type: the type's record and name,
// and the figures that follow from the type, the group's technologies and
// load, and its owner's technologies.
struct S_GROUPTYPE {
    S_SHIPTYPERECORD type;
    S_TEXTVALUE name;
    S_GROUPFIGURES figures;
};

// A planet's name and number as its cells show them.
struct S_PLANETVALUE {
    S_TEXTVALUE name;
    int32_t number = 0;
};

// Where each value of a group's row goes for one column set: the cell of
// its column, or -1 when the set lacks the column (the value then goes to a
// new cell after all others, in writing order), and how many values a row
// appends that way.
struct S_GROUPPLAN {
    // Each id a group row writes has to lie in this span, because CGroupCells::Cell subtracts
    // kFirstId and indexes the table without a range check.
    static constexpr int kFirstId = COLUMNID::Source, kLastId = COLUMNID::PlanetNumber;
    int32_t cells = 0;  // the cells of every column of the set: its largest cell index + 1
    // Counted apart because planet, source and status cells are written for some groups and not
    // for others; FillGroupRowBy adds up the parts that apply to its row.
    int32_t appended = 0, appendedPlanet = 0, appendedSource = 0, appendedStatus = 0;
    int32_t index[kLastId - kFirstId + 1];

    explicit S_GROUPPLAN(const CTableHeader& header) {
        cells = int32_t(header.CellCount());
        std::fill(std::begin(index), std::end(index), -1);
        // Records the cell of one id and returns 1 when its column is missing, so sums of calls
        // count the cells to append.
        auto place = [&](int id) {
            const int32_t at = header.GetCellIndex(id);
            index[id - kFirstId] = at;
            return at < 0 ? 1 : 0;
        };
        appendedPlanet = place(COLUMNID::Planet) + place(COLUMNID::PlanetNumber);
        appendedSource = place(COLUMNID::Source) + place(COLUMNID::OriginNumber);
        appendedStatus = place(COLUMNID::Status);
        // The ids FillGroupRowBy writes for each row, those of TechAndFightCells included, listed
        // once each. An id written there but left out here would keep index -1 without being
        // counted, and CGroupCells would run past the end of the row's cells.
        static const int kAlways[] = {COLUMNID::Race,
                                      COLUMNID::Number,
                                      COLUMNID::Num,
                                      COLUMNID::Name,
                                      COLUMNID::Mass,
                                      COLUMNID::DriveTech,
                                      COLUMNID::WeaponsTech,
                                      COLUMNID::ShieldsTech,
                                      COLUMNID::CargoTech,
                                      COLUMNID::Capacity,
                                      COLUMNID::CargoType,
                                      COLUMNID::Load,
                                      COLUMNID::Armament,
                                      COLUMNID::Attack,
                                      COLUMNID::Defence,
                                      COLUMNID::EffectiveAttack,
                                      COLUMNID::Range,
                                      COLUMNID::SpeedEmpty,
                                      COLUMNID::Speed,
                                      COLUMNID::SpeedFull,
                                      COLUMNID::FleetSpeedEmpty,
                                      COLUMNID::SpeedLoaded,
                                      COLUMNID::FleetSpeedFull,
                                      COLUMNID::Arrival,
                                      COLUMNID::Fleet,
                                      COLUMNID::UpgradeCost};
        for (int id : kAlways) appended += place(id);
    }
};

// The values the groups' rows of one batch share, made once each: the
// groups of a table fly a few ship types at a few technologies, and name the
// same planets, races and fleets over and over. The names are kept by key
// for the whole batch (a table names thousands of planets and fleets); the
// types in a table of places, one place per key (the last value made there
// wins). A value is taken only for the very key asked for, so it is always
// the one the row would have made itself.
class CGroupRowMemo {
public:
    // 2^typeBits places of types, 2^nameBits of names to start with.
    CGroupRowMemo(int typeBits, int nameBits)
        : m_typeBits(typeBits), m_names(size_t(1) << nameBits), m_types(new S_TYPEPLACE[size_t(1) << m_typeBits]) {}

    // The batch's memo of the view, or null without a batch.
    static CGroupRowMemo* OfBatch(const CGameDBView& view) {
        // The address of this variable is the tag; its value is not read.
        static const char tag = 0;
        std::shared_ptr<void>* kept = CTextCache::Kept(view, &tag);
        if (!kept) return nullptr;
        // Room for a table's thousands of planets and fleets without growing.
        if (!*kept) *kept = std::make_shared<CGroupRowMemo>(8, 12);
        // The shared_ptr<void> made by make_shared still destroys the object as a CGroupRowMemo
        // when the cache drops it.
        return static_cast<CGroupRowMemo*>(kept->get());
    }

    // The plan of a column set. A set is not changed while a batch fills rows
    // with it: the plan is made again only for another set (or the same one
    // grown or rebuilt, its columns and index elsewhere).
    const S_GROUPPLAN& Plan(const CTableHeader& header) {
        const S_PLANSOURCE source{&header,
                                  header.m_columns.data(),
                                  header.m_columns.size(),
                                  header.m_idFlat.data(),
                                  header.m_idFlat.size(),
                                  header.m_idFlatBase};
        // Comparing raw bytes is enough: a difference that means nothing, such as in padding, just
        // costs a rebuild. The returned reference holds until another plan is built in its place.
        if (!m_plan || std::memcmp(&source, &m_planSource, sizeof source) != 0) {
            m_plan.emplace(header);
            m_planSource = source;
        }
        return *m_plan;
    }

    // Each answer holds until the next question of the same kind.
    const S_GROUPTYPE& Type(const CGameDBView& view, const S_GROUPTECHSTATE& g) {
        // Packed: the key's bytes are its fields, with no gaps to hash or compare.
        static_assert(sizeof(S_TYPEKEY) == 2 * sizeof(S_STORAGELINK) + 5 * sizeof(float));
        // The ship count is not part of the key: one value serves a group of 1 and a group of 5000
        // with the same technologies and load.
        S_TYPEKEY key;
        key.type = S_STORAGELINK(g.shipType);
        key.owner = S_STORAGELINK(g.owner);
        // Technologies are compared by their bytes, so 0 and -0 are different keys, which costs a
        // second computation but gives no wrong value.
        std::memcpy(key.tech, g.tech, sizeof key.tech);
        key.load = g.load;
        uint64_t h = 0;
        unsigned char bytes[sizeof key];
        std::memcpy(bytes, &key, sizeof key);
        for (size_t i = 0; i < sizeof key; i += 8) {
            uint64_t word = 0;
            std::memcpy(&word, bytes + i, std::min<size_t>(8, sizeof key - i));
            h = (h ^ word) * 0x9E3779B97F4A7C15ull;
        }
        // The top bits of the hash pick the place, 8 bits giving 0 to 255. With 0 bits the shift
        // would be by 64, which C++ leaves undefined, so the single place is named directly.
        S_TYPEPLACE& place = m_types[m_typeBits ? h >> (64 - m_typeBits) : 0];
        if (!place.used || std::memcmp(&place.key, &key, sizeof key) != 0) {
            std::u16string name;
            place.value.type = TypeOf(view, g, &name);
            place.value.name = S_TEXTVALUE(std::move(name));
            place.value.figures = GroupFigures(view, g, place.value.type);
            place.key = key;
            place.used = true;
        }
        return place.value;
    }
    // Planet, RaceName and Text share one table and one pattern: Place finds the key or a free
    // place, the value is filled in, and Taken marks it. A reference from any of the three may
    // dangle after the next new name, because the table can grow then; copy the value into its
    // cell first.
    const S_PLANETVALUE& Planet(const CGameDBView& view, const S_STORAGELINK& link) {
        S_NAMEPLACE* place = &Place(kPlanet, link);
        if (place->kind == kNone) {
            const S_PLANETSTATE* p = view.Newest<RK_PLANET>(link);
            place->value.name = S_TEXTVALUE(p ? CTextCache::Read(view, p->name) : std::u16string());
            // A planet that is not found is remembered as well, so it is not searched for again.
            place->value.number = p ? int32_t(p->number) : 0;
            // Taken may have moved the entry, so its answer replaces the old pointer.
            place = &Taken(*place, kPlanet, link);
        }
        return place->value;
    }
    const S_TEXTVALUE& RaceName(const CGameDBView& view, const S_STORAGELINK& race) {
        S_NAMEPLACE* place = &Place(kRace, race);
        if (place->kind == kNone) {
            place->value.name = S_TEXTVALUE(CTextCache::RaceName(view, race));
            place = &Taken(*place, kRace, race);
        }
        return place->value.name;
    }
    // The text at the link.
    const S_TEXTVALUE& Text(const CGameDBView& view, const S_STORAGELINK& link) {
        // Keyed by the link of the text itself, while RaceName uses the link of the race record;
        // the kind keeps equal links apart.
        S_NAMEPLACE* place = &Place(kText, link);
        if (place->kind == kNone) {
            place->value.name = S_TEXTVALUE(CTextCache::Read(view, link));
            place = &Taken(*place, kText, link);
        }
        return place->value.name;
    }

private:
    enum : int32_t { kNone = -1, kPlanet = 0, kRace = 1, kText = 2 };
#pragma pack(push, 1)
    struct S_TYPEKEY {
        S_STORAGELINK type;
        S_STORAGELINK owner;
        float tech[4];
        float load;
    };
#pragma pack(pop)
    struct S_TYPEPLACE {
        S_TYPEKEY key{};
        // Set once the place holds a value, so the default key of an untouched place is not taken
        // for a match.
        bool used = false;
        S_GROUPTYPE value;
    };
    struct S_NAMEPLACE {
        int32_t kind = kNone;
        S_STORAGELINK link;
        S_PLANETVALUE value;
    };
    // The place of the key: its own, or the free place it is to take (kind
    // kNone; Taken then marks it). Open addressing, the places after a taken
    // one tried in turn; the places double once half are taken.
    S_NAMEPLACE& Place(int32_t kind, const S_STORAGELINK& link) {
        // Works as a modulus because the size is a power of two: it starts as 1 << nameBits and
        // then doubles.
        const size_t mask = m_names.size() - 1;
        // The kind goes into the two low bits: page 3, slot 5, kind 1 gives (3 * 65536 + 5) * 4 +
        // 1 = 786453.
        const uint64_t key = (uint64_t(uint32_t(link.page)) << 16 | link.slot) * 4 + uint64_t(kind);
        // Ends because Taken keeps at least half of the places free, so the search meets its key
        // or a free place, passing from the last place to the first.
        for (size_t i = size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;; i = (i + 1) & mask) {
            S_NAMEPLACE& place = m_names[i];
            if (place.kind == kNone || (place.kind == kind && place.link == link)) return place;
        }
    }
    // The place, where it is now.
    S_NAMEPLACE& Taken(S_NAMEPLACE& place, int32_t kind, const S_STORAGELINK& link) {
        // Marked before the table grows, so that this entry is carried over with the others.
        place.kind = kind;
        place.link = link;
        // With 4096 places the 2048th name still fits and the 2049th doubles the table.
        if (++m_namesTaken * 2 <= m_names.size()) return place;
        std::vector<S_NAMEPLACE> old(m_names.size() * 2);
        // After the swap m_names is the larger, empty table and old holds the entries, which Place
        // then files again under the new mask.
        old.swap(m_names);
        for (S_NAMEPLACE& p : old)
            if (p.kind != kNone) Place(p.kind, p.link) = std::move(p);
        // Looked up anew: the place passed in belonged to the old table.
        return Place(kind, link);
    }

    struct S_PLANSOURCE {
        const CTableHeader* header;
        const S_TABLECELLHEADER* columns;
        size_t count;
        const int32_t* flat;
        size_t flatCount;
        int64_t flatBase;
    };
    std::optional<S_GROUPPLAN> m_plan;
    S_PLANSOURCE m_planSource{};
    int m_typeBits;
    std::vector<S_NAMEPLACE> m_names;
    size_t m_namesTaken = 0;
    // The array keeps its size, so growing names do not disturb a reference to a type; it is
    // overwritten when another key claims the place.
    std::unique_ptr<S_TYPEPLACE[]> m_types;
};

// The cells of one group's row laid out by a plan: the row gets all its
// cells at once (those of the set's columns, then the appended ones), and
// each value goes straight to its cell. The row ends as one written value by
// value through CRowCells would leave it.
class CGroupCells {
public:
    // The appended count has to cover each value the row writes for a missing column: too many
    // leaves unused cells, too few lets Cell run past the end.
    CGroupCells(CTableItem& row, const S_GROUPPLAN& plan, int32_t appended) : m_plan(plan) {
        TableCells& cells = row.m_cells;
        // Values without a column start after the set's cells, or after those the row already has
        // if there are more. A new row with 30 set cells and 2 to append gets 32, and the appended
        // values take cells 30 and 31.
        m_next = std::max(cells.size(), size_t(plan.cells));
        cells.resize(m_next + size_t(appended));
        // Taken after the one resize; resizing the row's cells while this object writes would
        // leave the pointer dangling.
        m_cells = cells.data();
    }
    S_TABLECELL& Cell(int id) {
        const int32_t at = m_plan.index[id - S_GROUPPLAN::kFirstId];
        // A missing column takes the next appended cell, so asking twice for such an id would use
        // up two.
        return m_cells[at >= 0 ? size_t(at) : m_next++];
    }
    void Int(int id, int32_t value) { Cell(id).SetInt(value); }
    void Float(int id, float value) { Cell(id).SetFloat(value); }
    void Float(int id, double value) { Cell(id).SetFloat(float(value)); }

private:
    const S_GROUPPLAN& m_plan;
    S_TABLECELL* m_cells;
    size_t m_next;
};

void PlanetCells(CGroupRowMemo& memo, const CGameDBView& view, CGroupCells& cells, const S_STORAGELINK& link,
                 int nameId, int numberId) {
    const S_PLANETVALUE& planet = memo.Planet(view, link);
    planet.name.WriteTo(cells.Cell(nameId));
    cells.Int(numberId, planet.number);
}

// Values for missing columns land in writing order, so moving a write changes which cell they get.
// A write added here needs its id in S_GROUPPLAN, so that the cell is counted before CGroupCells
// sizes the row.
void FillGroupRowBy(CGroupRowMemo& memo, const CGameDBView& view, const S_GROUPTECHSTATE& g, CTableItem& row,
                    const CTableHeader& header, int32_t turn, bool totals, S_STORAGELINK* origin,
                    S_STORAGELINK* destination) {
    const S_GROUPPLAN& plan = memo.Plan(header);
    const S_STORAGELINK to = g.destination, from = g.origin;
    // Settled before the cells exist, because the count of appended cells depends on it. The two
    // battle states are left out, so such a group gets no status cell.
    bool status = false;
    switch (g.state) {
        case GS_INORBIT:
        case GS_LAUNCHED:
        case GS_INSPACE:
        case GS_UPGRADE:
        case GS_FROMBATTLE:
        case GS_TRANSFERRED:
            status = true;
            break;
        default:
            break;
    }
    // Each condition repeats the one that guards the write below, and the two must agree.
    CGroupCells cells(row, plan,
                      plan.appended + (to.IsNone() ? 0 : plan.appendedPlanet) +
                          (from.IsNone() ? 0 : plan.appendedSource) + (status ? plan.appendedStatus : 0));
    if (!to.IsNone()) PlanetCells(memo, view, cells, to, COLUMNID::Planet, COLUMNID::PlanetNumber);
    if (!from.IsNone()) PlanetCells(memo, view, cells, from, COLUMNID::Source, COLUMNID::OriginNumber);
    if (origin) *origin = from;
    if (destination) *destination = to;
    const S_GROUPTYPE& type = memo.Type(view, g);
    const S_SHIPTYPERECORD& t = type.type;
    const S_GROUPFIGURES& f = type.figures;
    const double n = totals ? double(g.ships) : 1.0;
    memo.RaceName(view, S_STORAGELINK(g.owner)).WriteTo(cells.Cell(COLUMNID::Race));
    cells.Int(COLUMNID::Number, g.number);
    cells.Int(COLUMNID::Num, g.ships);
    type.name.WriteTo(cells.Cell(COLUMNID::Name));
    cells.Float(COLUMNID::Mass, f.shipMass * n);
    TechAndFightCells(cells, g, t, f, n);
    cells.Float(COLUMNID::Range, g.range);
    cells.Float(COLUMNID::SpeedEmpty, f.speedEmpty);
    cells.Float(COLUMNID::Speed, f.speedLoaded);
    cells.Float(COLUMNID::SpeedFull, f.speedFull);
    // A group outside a fleet, or whose fleet is not found, shows its own speeds in the fleet
    // columns.
    const S_FLEETRECORD* fleet = view.Newest<RK_FLEET>(S_STORAGELINK(g.fleet));
    float speed = g.speed;
    if (fleet) {
        cells.Float(COLUMNID::FleetSpeedEmpty, fleet->speedEmpty);
        cells.Float(COLUMNID::SpeedLoaded, fleet->speedCurrent);
        cells.Float(COLUMNID::FleetSpeedFull, fleet->speedLoaded);
        // A group in a fleet travels with it, so the arrival below divides the group's range by
        // the fleet's current speed.
        speed = fleet->speedCurrent;
    } else {
        cells.Float(COLUMNID::FleetSpeedEmpty, f.speedEmpty);
        cells.Float(COLUMNID::SpeedLoaded, g.speed);
        cells.Float(COLUMNID::FleetSpeedFull, f.speedFull);
    }
    const bool moving = g.state == GS_LAUNCHED || g.state == GS_INSPACE || g.state == GS_TRANSFERRED;
    if (moving && speed > 0)
        cells.Int(COLUMNID::Arrival, ArrivalTurn(turn, g.range, speed));
    else
        S_TEXTVALUE().WriteTo(cells.Cell(COLUMNID::Arrival));
    // A named static lets both branches of the conditional below yield a reference, so the text is
    // copied once, into the cell.
    static const S_TEXTVALUE noFleet(u"-");
    (fleet ? memo.Text(view, fleet->name) : noFleet).WriteTo(cells.Cell(COLUMNID::Fleet));
    if (status) GroupStateValue(g.state).WriteTo(cells.Cell(COLUMNID::Status));
    cells.Float(COLUMNID::UpgradeCost, f.upgrade * n);
}

}  // namespace

void FillGroupRow(const CGameDBView& view, const S_GROUPTECHSTATE& g, CTableItem& row, const CTableHeader& header,
                  int32_t turn, bool totals, S_STORAGELINK* origin, S_STORAGELINK* destination) {
    // Rows filled during a batch share its memo: the first group of a type pays for the figures
    // and later ones copy them while they keep their place.
    if (CGroupRowMemo* kept = CGroupRowMemo::OfBatch(view)) {
        FillGroupRowBy(*kept, view, g, row, header, turn, totals, origin, destination);
        return;
    }
    // A row filled alone makes its values itself (in a memo of one place of types).
    CGroupRowMemo own(0, 2);
    // The 4 name places double at most once, as a row asks for up to four names: two planets, a
    // race and a fleet.
    FillGroupRowBy(own, view, g, row, header, turn, totals, origin, destination);
}

// The most cells a row that starts empty can need, with both planets and the status counted in; a
// group without one of them may end up with fewer.
size_t GroupRowCells(const CTableHeader& header) {
    const S_GROUPPLAN plan(header);
    return size_t(plan.cells + plan.appended + plan.appendedPlanet + plan.appendedSource + plan.appendedStatus);
}

// The destination comes before the origin here. Both are plain links, so swapped arguments would
// compile and reverse the route.
void FillRouteRow(const CGameDBView& view, const S_STORAGELINK& destination, const S_STORAGELINK& origin,
                  CTableItem& row, const CTableHeader& header, const std::u16string& routeText) {
    CRowCells cells(row, header);
    cells.Text(COLUMNID::Type, routeText);
    PlanetCells(view, cells, origin, COLUMNID::Source, COLUMNID::OriginNumber);
    PlanetCells(view, cells, destination, COLUMNID::Planet, COLUMNID::PlanetNumber);
    const S_PLANETSTATE* a = view.Newest<RK_PLANET>(origin);
    const S_PLANETSTATE* b = view.Newest<RK_PLANET>(destination);
    double distance = 0;
    if (a && b) {
        const float dx = a->x - b->x, dy = a->y - b->y;
        // With GO_ORIGINPOSITIONS the straight line counts, so offsets 3 and 4 give 5; otherwise
        // WrappedDistanceSquared works with the map size. Either way d2 is a square until the root
        // below.
        const double d2 = (view.Options() & GO_ORIGINPOSITIONS)
                              ? double(dx) * dx + double(dy) * dy
                              : double(WrappedDistanceSquared(dx, dy, ViewMapSize(view)));
        distance = std::sqrt(d2);
    }
    cells.Float(COLUMNID::Range, distance);
}

void FillRaceRow(const CGameDBView& view, const S_RACESTATE& r, CTableItem& row, const CTableHeader& header,
                 int32_t& relation, int32_t base) {
    CRowCells cells(row, header);
    const uint32_t options = view.Options();
    relation = r.relation;
    cells.Text(COLUMNID::Name, CTextCache::Read(view, r.name));
    for (int i = 0; i < 4; ++i) cells.Float(COLUMNID::DriveTech + i, r.tech[i]);
    cells.Float(COLUMNID::Population, r.population);
    cells.Float(COLUMNID::Industry, r.industry);
    cells.Int(COLUMNID::Planets, r.planets);
    if (r.relation >= 0 && r.relation <= 2) cells.Text(COLUMNID::Status, RelationText(r.relation));
    cells.Float(COLUMNID::Votes, r.votes);
    // Emptied first, because no value follows without a header, or without votes or productions to
    // divide by.
    cells.Empty(COLUMNID::VotesPercent);
    cells.Empty(COLUMNID::Score);
    cells.Empty(COLUMNID::Strength);
    if (const S_GAMEDBHEADER* h = ViewHeader(view)) {
        if (h->totalVotes > 0) cells.Float(COLUMNID::VotesPercent, double(r.votes) / h->totalVotes * 100);
        double strength = 0;
        if (Strength(options, r, *h, strength)) cells.Float(COLUMNID::Strength, strength);
        cells.Float(COLUMNID::Score, Score(options, r));
    }
    cells.Empty(COLUMNID::QuitTurn);
    // The cast compares the stored 16 bits whatever the sign of the field; 0xFFFF leaves the cell
    // empty. With base 40 and 3 stored, the cell shows 43.
    if (uint16_t(r.quitAfter) != 0xFFFF) cells.Int(COLUMNID::QuitTurn, base + int32_t(uint16_t(r.quitAfter)));
    cells.Float(COLUMNID::Mass, r.groupMass);
    cells.Float(COLUMNID::ThisTurn, r.massLost);
    cells.Text(COLUMNID::Team, TeamName(view, r));
}

// Shows a race as differences from the race of the same name in baseView. The match goes by name
// because a link points into one view's own pages.
void FillRaceComparisonRow(const CGameDBView& view, const S_RACESTATE& r, CGameDBView& baseView, CTableItem& row,
                           const CTableHeader& header, int32_t& relation, int32_t base) {
    CRowCells cells(row, header);
    const uint32_t options = view.Options();
    relation = r.relation;
    const std::u16string name = CTextCache::Read(view, r.name);
    cells.Text(COLUMNID::Name, name);
    static const int kIds[8] = {COLUMNID::DriveTech,  COLUMNID::WeaponsTech, COLUMNID::ShieldsTech, COLUMNID::CargoTech,
                                COLUMNID::Population, COLUMNID::Industry,    COLUMNID::Planets,     COLUMNID::Votes};
    // Emptied up front, so that a value equal in both views, or a race with no counterpart, shows
    // blank and not 0.
    for (int id : kIds) cells.Empty(id);
    S_STORAGELINK otherLink;
    const S_RACESTATE* found = baseView.FindRace(name, otherLink);
    const S_RACESTATE* other = found ? baseView.Newest<RK_RACE>(otherLink) : nullptr;
    if (other) {
        // Parallel to kIds; the 0 at index 6 holds the place of the planet count, which is
        // compared and written as a whole number instead.
        const float mine[8] = {r.tech[0], r.tech[1], r.tech[2], r.tech[3], r.population, r.industry, 0, r.votes};
        const float theirs[8] = {
            other->tech[0], other->tech[1], other->tech[2], other->tech[3], other->population, other->industry, 0,
            other->votes};
        for (int i = 0; i < 8; ++i) {
            if (i == 6) {
                if (r.planets != other->planets)
                    cells.Int(COLUMNID::Planets, int32_t(r.planets) - int32_t(other->planets));
            } else if (mine[i] != theirs[i]) {
                cells.Float(kIds[i], double(mine[i]) - double(theirs[i]));
            }
        }
    }
    if (r.relation >= 0 && r.relation <= 2) cells.Text(COLUMNID::Status, RelationText(r.relation));
    cells.Empty(COLUMNID::VotesPercent);
    cells.Empty(COLUMNID::Score);
    cells.Empty(COLUMNID::Strength);
    const S_GAMEDBHEADER* h = ViewHeader(view);
    const S_GAMEDBHEADER* hb = ViewHeader(baseView);
    if (h && hb && other) {
        if (h->totalVotes > 0) {
            // A base view without votes counts as a share of 0. Now 30 of 200 votes against 10 of
            // 100 before show 15 - 10 = 5.
            const double before = hb->totalVotes > 0 ? double(other->votes) / hb->totalVotes * 100 : 0.0;
            cells.Float(COLUMNID::VotesPercent, double(r.votes) / h->totalVotes * 100 - before);
        }
        double strength = 0;
        if (Strength(options, r, *h, strength)) cells.Float(COLUMNID::Strength, strength);
        // Each score is computed with the options of its own view, while the strength above is
        // this view's figure and not a difference.
        cells.Float(COLUMNID::Score, Score(options, r) - Score(baseView.Options(), *other));
    }
    cells.Empty(COLUMNID::QuitTurn);
    cells.Empty(COLUMNID::Mass);
    cells.Empty(COLUMNID::ThisTurn);
    if (uint16_t(r.quitAfter) != 0xFFFF) cells.Int(COLUMNID::QuitTurn, base + int32_t(uint16_t(r.quitAfter)));
    // Written whenever there is a counterpart, so equal masses show 0 here, unlike the columns
    // compared above.
    if (other) cells.Float(COLUMNID::Mass, double(r.groupMass) - double(other->groupMass));
    cells.Text(COLUMNID::Team, TeamName(view, r));
}

// The display kind starts as the planet's state and becomes 3 for an inhabited planet whose owner
// has relation 0, or 4 for relation 1; other owners leave it at 2.
void FillPlanetRow(const CGameDBView& view, const S_PLANETSTATE& p, CTableItem& row, const CTableHeader& header,
                   int32_t& displayKind) {
    CRowCells cells(row, header);
    row.x = p.x;
    row.y = p.y;
    cells.Empty(COLUMNID::Race);
    displayKind = p.state;
    const bool inhabited = p.state == 2;
    if (inhabited) {
        if (const S_RACESTATE* owner = view.Newest<RK_RACE>(S_STORAGELINK(p.owner))) {
            cells.Text(COLUMNID::Race, CTextCache::Read(view, owner->name));
            if (owner->relation == 0)
                displayKind = 3;
            else if (owner->relation == 1)
                displayKind = 4;
        }
    }
    cells.Int(COLUMNID::Number, p.number);
    cells.Float(COLUMNID::X, p.x);
    cells.Float(COLUMNID::Y, p.y);
    cells.Text(COLUMNID::Name, CTextCache::Read(view, p.name));
    cells.Empty(COLUMNID::VotesPercent);
    cells.Empty(COLUMNID::Production);
    cells.Float(COLUMNID::Range, p.nearestDistance);
    cells.Float(COLUMNID::OwnMass, p.ownMass);
    cells.Float(COLUMNID::PeaceMass, p.peaceMass);
    cells.Float(COLUMNID::WarMass, p.warMass);
    cells.Empty(COLUMNID::Mark);
    if (p.dataOrigin == 1) cells.Int(COLUMNID::Mark, p.olderTurn);
    if (p.state == 0) {
        // Nothing but its place is known of an unidentified planet: its figures
        // say so instead of showing zeros (they still count 0 in totals and filters).
        static const S_TEXTVALUE unknown{std::u16string(kUnknownFigure)};
        // These are the figure columns that the rest of the function fills; a figure added below
        // needs its id here too.
        for (int id : {COLUMNID::Size, COLUMNID::Population, COLUMNID::Industry, COLUMNID::Resources, COLUMNID::Capital,
                       COLUMNID::Materials, COLUMNID::Colonists, COLUMNID::FreeProduction, COLUMNID::ShipMassPerTurn,
                       COLUMNID::Population100, COLUMNID::MaterialsPerTurn})
            unknown.WriteTo(cells.Cell(id));
        return;
    }
    cells.Float(COLUMNID::Size, p.size);
    cells.Float(COLUMNID::Population, p.population);
    cells.Float(COLUMNID::Industry, p.industry);
    cells.Float(COLUMNID::Resources, p.resources);
    if (inhabited) {
        std::u16string text;
        float progress = 0;
        const bool ship = DescribeProduction(view, p, text, progress);
        cells.Text(COLUMNID::Production, text);
        // The column that race rows use for the share of votes carries the progress here, and just
        // when DescribeProduction returns true.
        if (ship) cells.Float(COLUMNID::VotesPercent, progress);
    }
    cells.Float(COLUMNID::Capital, p.capital);
    cells.Float(COLUMNID::Materials, p.materials);
    cells.Float(COLUMNID::Colonists, p.colonists);
    cells.Float(COLUMNID::FreeProduction, p.freeProduction);
    cells.Float(COLUMNID::ShipMassPerTurn, ProducibleShipMass(p.freeProduction, p.materials, p.resources));
    cells.Float(COLUMNID::Population100, double(p.population) * 0.01);
    // The materials that the free production would yield, the same rate by which
    // ProducibleShipMass charges 1 / resources per unit.
    cells.Float(COLUMNID::MaterialsPerTurn, double(p.freeProduction) * p.resources);
}

// Copies the stored team figures without computing any; Num carries the number of races.
void FillTeamRow(const CGameDBView& view, const S_TEAMRECORD& t, CTableItem& row, const CTableHeader& header) {
    CRowCells cells(row, header);
    cells.Text(COLUMNID::Name, CTextCache::Read(view, t.name));
    cells.Int(COLUMNID::Num, t.races);
    for (int i = 0; i < 4; ++i) cells.Float(COLUMNID::DriveTech + i, t.tech[i]);
    cells.Float(COLUMNID::Population, t.population);
    cells.Float(COLUMNID::Industry, t.industry);
    cells.Int(COLUMNID::Planets, t.planets);
    cells.Float(COLUMNID::Votes, t.votes);
}

void FillDamageRow(const CGameDBView& view, const S_DAMAGERECORD& d, CTableItem& row, const CTableHeader& header) {
    CRowCells cells(row, header);
    cells.Text(COLUMNID::Last, CTextCache::RaceName(view, S_STORAGELINK(d.owner)));
    cells.Float(COLUMNID::Range, d.r);
    cells.Float(COLUMNID::VotesPercent, d.percent);
    PlanetCells(view, cells, S_STORAGELINK(d.planet), COLUMNID::TargetPlanet, COLUMNID::TargetPlanetNumber);
    cells.Float(COLUMNID::Size, d.size);
    cells.Float(COLUMNID::Resources, d.resources);
    cells.Float(COLUMNID::Population, d.population);
    cells.Float(COLUMNID::Industry, d.industry);
    cells.Float(COLUMNID::Capital, d.capital);
    cells.Float(COLUMNID::Materials, d.materials);
    cells.Float(COLUMNID::Colonists, d.colonists);
    cells.Float(COLUMNID::Value, d.attack);
    // A result other than 1 reads as wiped.
    cells.Text(COLUMNID::Status, d.result == 1 ? u"damaged" : u"wiped");
}

void FillIncomingRow(const CGameDBView& view, const S_INCOMINGRECORD& r, CTableItem& row, const CTableHeader& header,
                     S_STORAGELINK* origin, S_STORAGELINK* destination) {
    CRowCells cells(row, header);
    // Reset first, so the caller gets none links and not leftovers from an earlier row when the
    // record lacks a planet.
    if (origin) *origin = S_STORAGELINK();
    if (destination) *destination = S_STORAGELINK();
    const S_STORAGELINK from = r.origin, to = r.destination;
    if (!from.IsNone()) {
        PlanetCells(view, cells, from, COLUMNID::Source, COLUMNID::OriginNumber);
        if (origin) *origin = from;
    }
    if (!to.IsNone()) {
        PlanetCells(view, cells, to, COLUMNID::Planet, COLUMNID::PlanetNumber);
        if (destination) *destination = to;
    }
    cells.Float(COLUMNID::Range, r.distance);
    cells.Float(COLUMNID::Speed, r.speed);
    cells.Float(COLUMNID::Mass, r.mass);
}

void FillBombingRow(const CGameDBView& view, const S_BOMBINGRECORD& b, CTableItem& row, const CTableHeader& header) {
    CRowCells cells(row, header);
    cells.Text(COLUMNID::Attacker, CTextCache::RaceName(view, S_STORAGELINK(b.attacker)));
    cells.Text(COLUMNID::Owner, CTextCache::RaceName(view, S_STORAGELINK(b.owner)));
    PlanetCells(view, cells, S_STORAGELINK(b.planet), COLUMNID::TargetPlanet, COLUMNID::TargetPlanetNumber);
    cells.Float(COLUMNID::Population, b.population);
    cells.Float(COLUMNID::Industry, b.industry);
    // Here the production is a text stored with the bombing, not worked out from the planet as in
    // FillPlanetRow.
    cells.Text(COLUMNID::Production, CTextCache::Read(view, b.production));
    cells.Float(COLUMNID::Capital, b.capital);
    cells.Float(COLUMNID::Materials, b.materials);
    cells.Float(COLUMNID::Colonists, b.colonists);
    cells.Float(COLUMNID::Attack, b.attack);
    // A value other than 0 and 1 leaves the status cell unwritten.
    if (b.wiped == 1)
        cells.Text(COLUMNID::Status, u"Wiped");
    else if (b.wiped == 0)
        cells.Text(COLUMNID::Status, u"Damaged");
}
