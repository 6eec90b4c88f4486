/*
 * Turns a race's report into a model that can be queried and given orders, and keeps reports, game
 * options and the player's memory on disk. The store parses a report into one S_SECTIONDATA, which
 * the section and the objects it hands out share. A selection parses its filter text once and
 * tests each record through CContext. Commands such as Send write an order line and also change
 * the model as the server would, so their sequence matters: later selections see earlier effects.
 * OpenGameFolder must come before loading, and a section must be open before AIData.
 */
#include "aiplayer/FileTurnStore.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <limits>

#include "aiplayer/FilterExpression.h"
#include "aiplayer/Filters.h"
#include "platform/CodePage.h"

namespace TELD {

namespace {

// ---- the data of one section, shared by every object handed out of it --------------------------

struct S_SECTIONDATA {
    // The model as it stands after the orders given so far, not as the report had it.
    S_REPORTMODEL model;
    std::vector<QString> orders;
    QString race;

    void Order(const QString& line) { orders.push_back(line); }
    // An empty owner marks a planet nobody holds, so it is ruled out before names are compared.
    bool IsOwn(const S_MPLANET& p) const { return !p.owner.isEmpty() && p.owner == race; }
    // The galaxy wraps at its edges, as the server measures it.
    float Distance(const S_MPLANET& a, const S_MPLANET& b) const {
        // Each axis takes the shorter way round on its own. In a galaxy 100 wide, x of 5 and 95
        // lie 90 apart directly but 100 - 90 = 10 across the edge, so dx becomes 10. A size of 0
        // turns the wrapping off.
        double dx = std::fabs(double(a.x) - b.x), dy = std::fabs(double(a.y) - b.y);
        const double size = model.gameSize;
        if (size > 0) {
            if (dx >= size - dx) dx = size - dx;
            if (dy >= size - dy) dy = size - dy;
        }
        return static_cast<float>(std::hypot(dx, dy));
    }
    // Whether the race's ships may fly there: its own planet, or within 40 × its drive technology of one.
    // Figures in the report carry two decimals, so a planet right at the edge is taken as out of reach.
    bool InReach(const S_MPLANET& p) {
        // Own planets pass before technology is looked at, so they stay reachable with drives at
        // 0. For others, a technology of 1.5 gives a limit of 60 - 0.02 = 59.98.
        if (IsOwn(p)) return true;
        const S_MRACE* r = model.Race(race);
        return r && Range(p) <= 40.0 * r->drives - 0.02;
    }
    // Distance to the nearest planet the race holds. If it holds none, the largest float is left,
    // which InReach finds too far.
    float Range(const S_MPLANET& p) const {
        if (IsOwn(p)) return 0;
        float best = std::numeric_limits<float>::max();
        for (const S_MPLANET& o : model.planets)
            if (IsOwn(o)) best = std::min(best, Distance(o, p));
        return best;
    }
    // Answers for the playing race alone. The raw state is compared, underscore included; a group
    // that Send or Upgrade has changed this turn has another state and no longer counts as
    // present.
    bool Present(int planet, const QString& raceName) const {
        if (raceName != race) return false;
        for (const S_MGROUP& g : model.groups)
            if (g.ships > 0 && g.destination == planet && g.state == QStringLiteral("In_Orbit")) return true;
        return false;
    }
    // Null when the model has no such type; callers then fall back to the group's own figures or
    // to 0.
    const S_MSHIPTYPE* TypeOf(const S_MGROUP& g) const { return model.ShipType(race, g.type); }
    // Orders name a planet by number, as in #12, which stays valid when SetName changes the name.
    static QString PlanetWord(int number) { return u'#' + QString::number(number); }
};
using Data = std::shared_ptr<S_SECTIONDATA>;

// Filters are written against states without underscores: UnloadCargo asks for InOrbit where the
// model holds In_Orbit.
QString Status(const QString& state) {
    QString s = state;
    s.remove(u'_');
    return s;
}

// Raises instead of giving a blank value, so a misspelt field stops the selection rather than
// quietly matching nothing. Being noreturn, it can end a Field function that has no value to
// return.
[[noreturn]] void UnknownField(const QString& kind, const QString& field) {
    Raise(E_BADDATA, QStringLiteral("filter: a %1 has no field {%2}").arg(kind, field));
}

QString Two(double v) { return Fixed(v, 2); }

// ---- objects ------------------------------------------------------------------------------------

class CShipTypeObj : public IShipType {
public:
    CShipTypeObj(Data d, size_t i) : m_d(std::move(d)), m_i(i) {}
    // An index is kept, not a reference, because DesignShipType appends to this list and that may
    // move its elements. Types are only added here, so an index goes on meaning the same type.
    const S_MSHIPTYPE& T() const { return m_d->model.shipTypes[m_i]; }
    QString Name() override { return T().name; }
    float Drives() override { return T().drives; }
    int32_t Arm() override { return T().arm; }
    float Weapons() override { return T().weapons; }
    float Shields() override { return T().shields; }
    float Cargo() override { return T().cargo; }
    float Mass() override { return T().mass; }

private:
    Data m_d;
    size_t m_i;
};

// Owner and name must both match, since two races may use the same type name. Null when none fits.
std::shared_ptr<IShipType> TypeObject(const Data& d, const QString& owner, const QString& name) {
    for (size_t i = 0; i < d->model.shipTypes.size(); ++i)
        if (d->model.shipTypes[i].owner == owner && d->model.shipTypes[i].name == name)
            return std::make_shared<CShipTypeObj>(d, i);
    return nullptr;
}

class CRaceObj;
std::shared_ptr<IRace> RaceObject(const Data& d, const QString& name);

// A planet known by its number alone. Setters write an order line and put the same change into the
// model, so two objects for one planet agree.
class CPlanetObj : public IPlanet {
public:
    CPlanetObj(Data d, int number) : m_d(std::move(d)), m_number(number) {}
    S_MPLANET& P() const {
        S_MPLANET* p = m_d->model.Planet(m_number);
        if (!p) Raise(E_POINTER, QStringLiteral("planet #%1 is gone").arg(m_number));
        return *p;
    }
    // Falls back to the number word for a nameless planet. Field gives the bare name instead, so a
    // filter on {Name} does not see #12.
    QString Name() override { return P().name.isEmpty() ? S_SECTIONDATA::PlanetWord(m_number) : P().name; }
    void SetName(const QString& name) override {
        m_d->Order(QStringLiteral("N %1 %2").arg(S_SECTIONDATA::PlanetWord(m_number), name));
        P().name = name;
    }
    int32_t Number() override { return m_number; }
    float Range() override { return m_d->Range(P()); }
    float Size() override { return P().size; }
    float Population() override { return P().population; }
    float Industry() override { return P().industry; }
    float CapitalStock() override { return P().capital; }
    float ColonistStock() override { return P().colonists; }
    // What the server's yard builds in that many turns of the planet's production power.
    float ProducibleMass(int turns) override {
        const S_MPLANET& p = P();
        // A negative number of turns counts as none. Mass whose materials lie in stock costs 10
        // power a unit; beyond that each unit costs 1 / resources more. With power 100, 2 turns, 5
        // materials and resources 0.5, the stock uses 50 of the 200 and the other 150 give 150 /
        // 12 = 12.5, so 17.5 in all.
        const double power = double(p.power) * std::max(turns, 0);
        if (power / 10 < p.materials) return static_cast<float>(power / 10);
        double mass = p.materials;
        // With resources at 0 nothing can be added to the stock, and the test avoids a division by
        // zero.
        if (p.resources > 0) mass += (power - p.materials * 10.0) / (1 / double(p.resources) + 10);
        return static_cast<float>(mass);
    }
    float Outlay() override { return P().power; }
    bool IsOwnedBy(IRace& race) override { return !P().owner.isEmpty() && P().owner == race.Name(); }
    bool UpgradeAllowed() override { return m_d->IsOwn(P()) && P().power > 0; }
    // A scout that stands at a foreign planet keeps watch there.
    bool ScoutHold() override { return !m_d->IsOwn(P()); }
    bool Vacant() override { return P().owner.isEmpty(); }
    // Capital can be made where the race holds the planet and it has production power.
    bool CapitalFlag() override { return m_d->IsOwn(P()) && P().power > 0; }
    // Reads the production word as a type name. Words that other production orders set, such as
    // Capital or DRIVE, give null unless the owner has a type of that name.
    std::shared_ptr<IShipType> Producing() override {
        return P().owner.isEmpty() ? nullptr : TypeObject(m_d, P().owner, P().producing);
    }
    // Kinds are 0 CAP, 1 MAT, 2 COL and 3 EMP. A null destination cancels the route with a line
    // such as R #12 COL; a set one gives R #12 COL #40.
    void SetRoute(int kind, const std::shared_ptr<IPlanet>& destination) override {
        static const char* const kinds[] = {"CAP", "MAT", "COL", "EMP"};
        if (kind < 0 || kind > 3) Raise(E_INVALIDARG, QStringLiteral("cargo kind %1").arg(kind));
        // A route the game would refuse (a destination out of reach) is not ordered.
        if (destination) {
            // Checked before the old route is erased, so a refused destination leaves the existing
            // route in force.
            const S_MPLANET* to = m_d->model.Planet(destination->Number());
            if (!to || !m_d->InReach(*to)) return;
        }
        auto& routes = m_d->model.routes;
        // The old route of this kind goes first, whether it is replaced or only cancelled, so the
        // model never holds two of one kind from this planet afterwards.
        std::erase_if(routes, [&](const S_MROUTE& r) { return r.from == m_number && r.kind == kind; });
        QString line = QStringLiteral("R %1 %2").arg(S_SECTIONDATA::PlanetWord(m_number), QLatin1String(kinds[kind]));
        if (destination) {
            const int to = destination->Number();
            line += u' ' + S_SECTIONDATA::PlanetWord(to);
            routes.push_back(S_MROUTE{m_number, kind, to});
        }
        m_d->Order(line);
    }
    void ProduceShips(IShipType& type) override {
        m_d->Order(QStringLiteral("P %1 %2").arg(S_SECTIONDATA::PlanetWord(m_number), type.Name()));
        P().producing = type.Name();
    }
    // Only capital (0) and materials (1) can be produced; colonists are a kind for routes and
    // loading but not here. The order carries the short word, the model the long one.
    void ProduceCargo(int kind) override {
        if (kind != 0 && kind != 1) Raise(E_INVALIDARG, QStringLiteral("cargo kind %1").arg(kind));
        const QString word = kind == 0 ? QStringLiteral("CAP") : QStringLiteral("MAT");
        m_d->Order(QStringLiteral("P %1 %2").arg(S_SECTIONDATA::PlanetWord(m_number), word));
        P().producing = kind == 0 ? QStringLiteral("Capital") : QStringLiteral("Materials");
    }
    void ProduceTechnology(int kind) override {
        // The order is that of the first four blocks in CGroupObj::Upgrade, so a kind number means
        // the same technology in both.
        static const char* const words[] = {"DRIVE", "WEAPONS", "SHIELDS", "CARGO"};
        if (kind < 0 || kind > 3) Raise(E_INVALIDARG, QStringLiteral("technology kind %1").arg(kind));
        m_d->Order(QStringLiteral("P %1 %2").arg(S_SECTIONDATA::PlanetWord(m_number), QLatin1String(words[kind])));
        P().producing = QLatin1String(words[kind]);
    }
    FilterValue Field(const QString& f) {
        const S_MPLANET& p = P();
        if (f == QStringLiteral("Owner")) return p.owner;
        if (f == QStringLiteral("Num") || f == QStringLiteral("Number")) return double(m_number);
        if (f == QStringLiteral("Name")) return p.name;
        if (f == QStringLiteral("Range")) return double(m_d->Range(p));
        if (f == QStringLiteral("Size")) return double(p.size);
        if (f == QStringLiteral("Population")) return double(p.population);
        if (f == QStringLiteral("Industry")) return double(p.industry);
        if (f == QStringLiteral("X")) return double(p.x);
        if (f == QStringLiteral("Y")) return double(p.y);
        UnknownField(QStringLiteral("planet"), f);
    }

private:
    Data m_d;
    int m_number;
};

// Null for an unknown number, so callers asking for a destination or a battle's planet must be
// ready for that.
std::shared_ptr<IPlanet> PlanetObject(const Data& d, int number) {
    return d->model.Planet(number) ? std::make_shared<CPlanetObj>(d, number) : nullptr;
}

// One of the playing race's groups, found by number. After a command for part of the ships, the
// object still stands for the old number and so shows the ships that stayed behind.
class CGroupObj : public IGroup {
public:
    CGroupObj(Data d, int number) : m_d(std::move(d)), m_number(number) {}
    // Searched anew at each call because Acting appends to the list, which may move its elements
    // and spoil an older reference.
    S_MGROUP& G() const {
        for (S_MGROUP& g : m_d->model.groups)
            if (g.number == m_number) return g;
        Raise(E_POINTER, QStringLiteral("group %1 is gone").arg(m_number));
    }
    std::shared_ptr<IShipType> ShipType() override { return TypeObject(m_d, m_d->race, G().type); }
    std::shared_ptr<IPlanet> Destination() override { return PlanetObject(m_d, G().destination); }
    int32_t Ships() override { return G().ships; }
    // The load is kept per ship, so a split needs no sharing out: 4 of 10 ships with 2 each take 8
    // along and leave 12.
    float Quantity() override { return G().loadPerShip * G().ships; }
    // The size of one ship's cargo block, not the load it can hold, which LoadCargo derives from
    // it. An unknown type gives 0 and so fails a {Capacity}>0 filter.
    float Capacity() override {
        const S_MSHIPTYPE* t = m_d->TypeOf(G());
        return t ? t->cargo : 0;
    }
    // A level counts only for a block the ship type has.
    float Level(float level, float block) const { return block > 0 ? level : 0; }
    // Without a known type the raw level is given, as there is no block to test it against. With
    // one, {DrivesTech}>0 also leaves out ships that have no drives.
    float DrivesTech() override {
        const S_MSHIPTYPE* t = m_d->TypeOf(G());
        return t ? Level(G().drives, t->drives) : G().drives;
    }
    float WeaponsTech() override {
        const S_MSHIPTYPE* t = m_d->TypeOf(G());
        return t ? Level(G().weapons, t->weapons) : G().weapons;
    }
    float ShieldsTech() override {
        const S_MSHIPTYPE* t = m_d->TypeOf(G());
        return t ? Level(G().shields, t->shields) : G().shields;
    }
    float CargoTech() override {
        const S_MSHIPTYPE* t = m_d->TypeOf(G());
        return t ? Level(G().cargo, t->cargo) : G().cargo;
    }
    QString GetText(const QString& field) override { return AsText(Field(field)); }
    double GetNumber(const QString& field) override { return AsNumber(Field(field)); }

    // Splits `ships` off into a new group (the whole group when 0 or all); returns the group that acts.
    S_MGROUP& Acting(int ships) {
        // A count at or above the group's own also means the whole group. A split-off part copies
        // everything, then takes the highest number plus 1: with groups 3 and 8 present it becomes
        // 9.
        S_MGROUP& g = G();
        if (ships <= 0 || ships >= g.ships) return g;
        S_MGROUP part = g;
        g.ships -= ships;
        part.ships = ships;
        int top = 0;
        for (const S_MGROUP& x : m_d->model.groups) top = std::max(top, x.number);
        part.number = top + 1;
        m_d->model.groups.push_back(part);
        // Returned from the list, not the local copy, so that the caller's changes reach the
        // model. The append may have made g invalid, so it is not used after it.
        return m_d->model.groups.back();
    }
    static QString Count(int ships) { return ships > 0 ? u' ' + QString::number(ships) : QString(); }

    void Send(IPlanet& planet, int ships) override {
        if (ships < 0) Raise(E_INVALIDARG, QStringLiteral("ship count %1").arg(ships));
        const int to = planet.Number();
        // A flight the game would refuse (out of reach) is not ordered.
        const S_MPLANET* target = m_d->model.Planet(to);
        if (!target || !m_d->InReach(*target)) return;
        // The line names the group that the ships leave, so it uses the object's own number and
        // not that of a split-off part: S 7 #12 4 sends four ships, S 7 #12 the whole group.
        m_d->Order(QStringLiteral("S %1 %2%3").arg(m_number).arg(S_SECTIONDATA::PlanetWord(to), Count(ships)));
        S_MGROUP& g = Acting(ships);
        // The old destination must be saved as the origin before it is overwritten. The state
        // Launched takes the group out of later InOrbit selections, so a following planning step
        // does not send it again.
        g.origin = g.destination;
        g.destination = to;
        g.state = QStringLiteral("Launched");
    }
    void LoadCargo(int kind, int ships, float amount) override {
        static const char* const kinds[] = {"CAP", "MAT", "COL"};
        if (kind < 0 || kind > 2) Raise(E_INVALIDARG, QStringLiteral("cargo kind %1").arg(kind));
        QString line = QStringLiteral("L %1 %2").arg(m_number).arg(QLatin1String(kinds[kind]));
        // The parts of the line go by position, so an amount without a count needs a 0 in the
        // count's place.
        if (ships > 0 || amount > 0) line += u' ' + QString::number(std::max(ships, 0));
        if (amount > 0) line += u' ' + Two(amount);
        m_d->Order(line);
        S_MGROUP& g = Acting(ships);
        S_MPLANET* p = m_d->model.Planet(g.destination);
        // Bound by reference so that the subtraction below reaches the planet's stock: the next
        // group to load finds only what this one left.
        float& stock = !p ? g.loadPerShip : kind == 0 ? p->capital : kind == 1 ? p->materials : p->colonists;
        // What one ship holds, as the server computes it: cargo technology × (C + C² / 20).
        const float hold = Capacity();
        // A block of 10 at cargo technology 1.2 holds 1.2 × (10 + 100 / 20) = 18 a ship.
        const float capacity = std::round(g.cargo * 100) / 100 * (hold + hold * hold / 20);
        float load = std::min(capacity * g.ships, stock);
        // An amount can only lower the load; it never takes it past the hold or the stock.
        if (amount > 0) load = std::min(load, amount);
        if (p) stock -= load;
        g.load = QLatin1String(kinds[kind]);
        g.loadPerShip = g.ships > 0 ? load / g.ships : 0;
    }
    void Unload(int ships, float amount) override {
        // The server takes an amount only above 0.01 a ship; a smaller one unloads everything.
        const int k = ships > 0 ? ships : G().ships;
        // The amount is for all acting ships together. 0.05 over 10 ships is 0.005 each and
        // unloads everything; 0.5 is 0.05 each and stays partial.
        const bool partial = amount > 0 && k > 0 && amount / k >= 0.01f;
        QString line = QStringLiteral("U %1").arg(m_number);
        if (ships > 0 || partial) line += u' ' + QString::number(std::max(ships, 0));
        if (partial) line += u' ' + Two(amount);
        m_d->Order(line);
        S_MGROUP& g = Acting(ships);
        const float all = g.loadPerShip * g.ships;
        const float unloaded = partial ? std::min(amount, all) : all;
        g.loadPerShip = g.ships > 0 ? (all - unloaded) / g.ships : 0;
        // Copied before the reset below, because Deliver chooses its branch by the kind of cargo.
        const QString load = g.load;
        if (g.loadPerShip <= 0) g.load = QStringLiteral("-");
        if (S_MPLANET* p = m_d->model.Planet(g.destination)) Deliver(*p, load, unloaded);
    }
    // What the cargo does to the planet, as the server settles it, so later orders of the turn see it.
    void Deliver(S_MPLANET& p, const QString& load, float amount) {
        // Capital becomes industry up to the population, and the excess goes to stock. With
        // population 100 and industry 95, 10 units raise industry to 100 and add 5 to the stock.
        if (load == QStringLiteral("CAP")) {
            p.industry += amount;
            if (p.industry > p.population) {
                p.capital += p.industry - p.population;
                p.industry = p.population;
            }
        } else if (load == QStringLiteral("MAT")) {
            p.materials += amount;
        } else if (load == QStringLiteral("COL")) {
            // One unit of colonists makes 8 population, and those already in stock settle with
            // them. At size 100, population 90 and an empty stock, 5 units make 130; the 30 above
            // the size go back to stock as 3.75 units.
            p.population += amount * 8 + p.colonists * 8;
            p.colonists = 0;
            if (p.size < p.population) {
                p.colonists = (p.population - p.size) / 8;
                p.population = p.size;
            }
            // Comes after the growth, since population caps industry: capital that lay idle can
            // now become industry, and what still exceeds the cap returns to stock.
            p.industry += p.capital;
            p.capital = 0;
            if (p.population < p.industry) {
                p.capital = p.industry - p.population;
                p.industry = p.population;
            }
            // Landing colonists makes a vacant planet the race's own in the model, so IsOwn and
            // InReach count it from the next order on.
            if (p.owner.isEmpty()) p.owner = m_d->race;
        }
    }
    void Upgrade(int kind, int ships, float level) override {
        static const char* const blocks[] = {"DRIVE", "WEAPONS", "SHIELDS", "CARGO", "ALL"};
        if (kind < 0 || kind > 4) Raise(E_INVALIDARG, QStringLiteral("upgrade kind %1").arg(kind));
        QString line = QStringLiteral("X %1 %2").arg(m_number).arg(QLatin1String(blocks[kind]));
        // A level goes with a single block; ALL (kind 4) ignores it and takes each technology from
        // the race.
        const bool withLevel = kind < 4 && level > 0;
        if (ships > 0 || withLevel) line += u' ' + QString::number(std::max(ships, 0));
        if (withLevel) line += u' ' + Two(level);
        m_d->Order(line);
        S_MGROUP& g = Acting(ships);
        // Like Launched, this state keeps the ships out of later InOrbit selections.
        g.state = QStringLiteral("Upgrade");
        if (S_MRACE* r = m_d->model.Race(m_d->race)) {
            if (kind == 0 || kind == 4) g.drives = withLevel ? level : r->drives;
            if (kind == 1 || kind == 4) g.weapons = withLevel ? level : r->weapons;
            if (kind == 2 || kind == 4) g.shields = withLevel ? level : r->shields;
            if (kind == 3 || kind == 4) g.cargo = withLevel ? level : r->cargo;
        }
    }
    FilterValue Field(const QString& f) {
        const S_MGROUP& g = G();
        const S_MSHIPTYPE* t = m_d->TypeOf(g);
        // The technology fields go through the methods above, so a level whose block the type
        // lacks reads 0 here too.
        if (f == QStringLiteral("DrivesTech")) return double(DrivesTech());
        if (f == QStringLiteral("WeaponsTech")) return double(WeaponsTech());
        if (f == QStringLiteral("ShieldsTech")) return double(ShieldsTech());
        if (f == QStringLiteral("CargoTech")) return double(CargoTech());
        if (f == QStringLiteral("Status")) return Status(g.state);
        if (f == QStringLiteral("Count") || f == QStringLiteral("Ships")) return double(g.ships);
        if (f == QStringLiteral("Arm")) return double(t ? t->arm : 0);
        if (f == QStringLiteral("Mass")) return double(g.massPerShip) * g.ships;
        if (f == QStringLiteral("Fleet")) return g.fleet;
        if (f == QStringLiteral("Load")) return g.load;
        if (f == QStringLiteral("Quantity")) return double(Quantity());
        if (f == QStringLiteral("Capacity")) return double(Capacity());
        if (f == QStringLiteral("Destination")) {
            // Destination is a text, the name or else a word such as #12, while #Destination is
            // the number that GetPlanet takes.
            const S_MPLANET* p = m_d->model.Planet(g.destination);
            return p && !p->name.isEmpty() ? p->name : S_SECTIONDATA::PlanetWord(g.destination);
        }
        if (f == QStringLiteral("#Destination")) return double(g.destination);
        if (f == QStringLiteral("Owner")) return m_d->race;
        if (f == QStringLiteral("Name") || f == QStringLiteral("Type")) return g.type;
        if (f == QStringLiteral("Number")) return double(g.number);
        if (f == QStringLiteral("Arrival")) {
            const int turn = m_d->model.turn;
            if (g.state == QStringLiteral("In_Orbit") || g.range <= 0) return double(turn);
            // A group with no speed does not arrive; a very late turn lets comparisons with real
            // turns still work.
            if (g.speed <= 0) return 1e9;
            // Part of a turn counts as a full one: range 25 at speed 10 in turn 5 gives 5 + 3 = 8.
            return double(turn) + std::ceil(double(g.range) / g.speed);
        }
        UnknownField(QStringLiteral("group"), f);
    }

private:
    Data m_d;
    int m_number;
};

class CFleetObj : public IFleet {
public:
    // Fleets are read but not changed here, so an index is enough to find one again.
    CFleetObj(Data d, size_t i) : m_d(std::move(d)), m_i(i) {}
    QString Name() override { return m_d->model.fleets[m_i].name; }
    FilterValue Field(const QString& f) {
        if (f == QStringLiteral("Name")) return Name();
        if (f == QStringLiteral("Status")) return Status(m_d->model.fleets[m_i].state);
        UnknownField(QStringLiteral("fleet"), f);
    }

private:
    Data m_d;
    size_t m_i;
};

// The filter context of one object: its fields and the store's functions.
template <class Obj>
class CContext : public IFilterContext {
public:
    // Both references must outlive the context. Matches builds it on the stack for a single test,
    // which keeps to that.
    CContext(const Data& d, Obj& obj) : m_d(d), m_obj(obj) {}
    FilterValue Field(const QString& name) override { return m_obj.Field(name); }
    FilterValue Call(const QString& function, const std::vector<FilterValue>& args) override {
        if (function == QStringLiteral("GetPlanet")) {
            if (args.size() != 2) Raise(E_BADDATA, QStringLiteral("filter: GetPlanet takes two arguments"));
            const int n = static_cast<int>(AsNumber(args[0]));
            // An unknown planet answers with an empty string instead of raising, so one group with
            // an odd destination does not end the whole selection.
            if (!m_d->model.Planet(n)) return QString();
            CPlanetObj planet(m_d, n);
            return planet.Field(AsText(args[1]));
        }
        if (function == QStringLiteral("GetShipType")) {
            if (args.size() != 3) Raise(E_BADDATA, QStringLiteral("filter: GetShipType takes three arguments"));
            const S_MSHIPTYPE* t = m_d->model.ShipType(AsText(args[0]), AsText(args[1]));
            // An unknown type answers 0 for any field, so the field name is checked only when the
            // type exists.
            if (!t) return 0.0;
            const QString f = AsText(args[2]);
            if (f == QStringLiteral("Drives")) return double(t->drives);
            if (f == QStringLiteral("Arm")) return double(t->arm);
            if (f == QStringLiteral("Weapons")) return double(t->weapons);
            if (f == QStringLiteral("Shields")) return double(t->shields);
            if (f == QStringLiteral("Cargo")) return double(t->cargo);
            if (f == QStringLiteral("Mass")) return double(t->mass);
            UnknownField(QStringLiteral("ship type"), f);
        }
        if (function == QStringLiteral("IsPresentOnPlanet")) {
            // Arguments past the second are accepted and ignored.
            if (args.size() < 2)
                Raise(E_BADDATA, QStringLiteral("filter: IsPresentOnPlanet takes a planet and a race"));
            return m_d->Present(static_cast<int>(AsNumber(args[0])), AsText(args[1])) ? 1.0 : 0.0;
        }
        Raise(E_BADDATA, QStringLiteral("filter: unknown function %1").arg(function));
    }

private:
    const Data& m_d;
    Obj& m_obj;
};

// Obj needs only a Field function, so records of different classes are filtered without a common
// base.
template <class Obj>
bool Matches(const CFilterExpression& filter, const Data& d, Obj& obj) {
    CContext<Obj> context(d, obj);
    return filter.Matches(context);
}

// Gives filters a ship type's fields without making a shared object for each type tested. It
// refers into the model, so it must not be kept while types are being added.
class CShipTypeFields {
public:
    explicit CShipTypeFields(const S_MSHIPTYPE& t) : m_t(t) {}
    FilterValue Field(const QString& f) {
        if (f == QStringLiteral("Name")) return m_t.name;
        if (f == QStringLiteral("Drives")) return double(m_t.drives);
        if (f == QStringLiteral("Arm")) return double(m_t.arm);
        if (f == QStringLiteral("Weapons")) return double(m_t.weapons);
        if (f == QStringLiteral("Shields")) return double(m_t.shields);
        if (f == QStringLiteral("Cargo")) return double(m_t.cargo);
        if (f == QStringLiteral("Mass")) return double(m_t.mass);
        if (f == QStringLiteral("Owner")) return m_t.owner;
        UnknownField(QStringLiteral("ship type"), f);
    }

private:
    const S_MSHIPTYPE& m_t;
};

// A race known by its name. Groups and fleets can be selected for the playing race alone and come
// back empty for others; ship types are matched by owner, so foreign ones can be found too.
class CRaceObj : public IRace {
public:
    CRaceObj(Data d, QString name) : m_d(std::move(d)), m_name(std::move(name)) {}
    // Raises for a name missing from the race table; RaceObject adds the name before it makes an
    // object.
    S_MRACE& R() const {
        S_MRACE* r = m_d->model.Race(m_name);
        if (!r) Raise(E_POINTER, QStringLiteral("race %1 is unknown").arg(m_name));
        return *r;
    }
    QString Name() override { return m_name; }
    float DrivesTech() override { return R().drives; }
    float WeaponsTech() override { return R().weapons; }
    float ShieldsTech() override { return R().shields; }
    float CargoTech() override { return R().cargo; }
    double GetNumber(const QString& field) override { return AsNumber(Field(field)); }
    std::shared_ptr<IGroupList> SelectGroups(const QString& text) override {
        const CFilterExpression filter(text);
        std::vector<std::shared_ptr<IGroup>> out;
        if (m_name == m_d->race) {
            // The result is a snapshot: groups split off by later commands are not in a list
            // already returned.
            std::vector<int> numbers;
            for (const S_MGROUP& g : m_d->model.groups) numbers.push_back(g.number);
            for (int n : numbers) {
                auto g = std::make_shared<CGroupObj>(m_d, n);
                if (Matches(filter, m_d, *g)) out.push_back(g);
            }
        }
        return std::make_shared<IGroupList>(std::move(out));
    }
    std::shared_ptr<IShipTypeList> SelectShipTypes(const QString& text) override {
        const CFilterExpression filter(text);
        std::vector<std::shared_ptr<IShipType>> out;
        for (size_t i = 0; i < m_d->model.shipTypes.size(); ++i) {
            const S_MSHIPTYPE& t = m_d->model.shipTypes[i];
            if (t.owner != m_name) continue;
            CShipTypeFields fields(t);
            if (Matches(filter, m_d, fields)) out.push_back(std::make_shared<CShipTypeObj>(m_d, i));
        }
        return std::make_shared<IShipTypeList>(std::move(out));
    }
    std::shared_ptr<IFleetList> SelectFleets(const QString& text) override {
        const CFilterExpression filter(text);
        std::vector<std::shared_ptr<IFleet>> out;
        if (m_name == m_d->race)
            for (size_t i = 0; i < m_d->model.fleets.size(); ++i) {
                auto f = std::make_shared<CFleetObj>(m_d, i);
                if (Matches(filter, m_d, *f)) out.push_back(f);
            }
        return std::make_shared<IFleetList>(std::move(out));
    }
    // The race's population.
    float Weight() override { return R().population; }
    // The room left on the race's known planets.
    float Counterweight() override {
        // An overfull planet counts as 0 rather than using up the room of others. RunDiplomacy
        // goes on to seek a target only when this sum is below 0.15 of Weight().
        float room = 0;
        for (const S_MPLANET& p : m_d->model.planets)
            if (p.owner == m_name) room += std::max(0.0f, p.size - p.population);
        return room;
    }
    // The race's industry.
    float Strength() override { return R().industry; }
    // At war with the playing race.
    int32_t Excluded() override { return R().relation == QStringLiteral("War") ? 1 : 0; }
    // Another living race with at least one planet the report shows.
    int32_t Eligible() override {
        // The _RIP ending is the mark that RunDiplomacy's filters test as well.
        if (m_name == m_d->race || m_name.endsWith(QStringLiteral("_RIP"))) return 0;
        for (const S_MPLANET& p : m_d->model.planets)
            if (p.owner == m_name) return 1;
        return 0;
    }
    // The shortest distance between a known planet of this race and one of the other.
    float DistanceTo(IRace& other) override {
        // Compares each planet of one race with each of the other. If either has no known planet
        // the largest float comes back, so RunDiplomacy sorts such a race last and finds it out of
        // reach.
        const QString them = other.Name();
        float best = std::numeric_limits<float>::max();
        for (const S_MPLANET& a : m_d->model.planets) {
            if (a.owner != m_name) continue;
            for (const S_MPLANET& b : m_d->model.planets)
                if (b.owner == them) best = std::min(best, m_d->Distance(a, b));
        }
        return best;
    }
    // The relation changes along with the order, so {Status} filters and Excluded() see the war in
    // the same turn.
    void DeclareWar() override {
        m_d->Order(QStringLiteral("W ") + m_name);
        R().relation = QStringLiteral("War");
    }
    void DeclarePeace() override {
        m_d->Order(QStringLiteral("A ") + m_name);
        R().relation = QStringLiteral("Peace");
    }
    FilterValue Field(const QString& f) {
        const S_MRACE& r = R();
        if (f == QStringLiteral("Name")) return r.name;
        if (f == QStringLiteral("Status")) return r.relation;
        if (f == QStringLiteral("DrivesTech")) return double(r.drives);
        if (f == QStringLiteral("WeaponsTech")) return double(r.weapons);
        if (f == QStringLiteral("ShieldsTech")) return double(r.shields);
        if (f == QStringLiteral("CargoTech")) return double(r.cargo);
        if (f == QStringLiteral("Population")) return double(r.population);
        if (f == QStringLiteral("Industry")) return double(r.industry);
        if (f == QStringLiteral("Planets")) return double(r.planets);
        UnknownField(QStringLiteral("race"), f);
    }

private:
    Data m_d;
    QString m_name;
};

// May append to the race table, so a reference to a race taken earlier must not be used after this
// call. The entry stays, and later race selections include it.
std::shared_ptr<IRace> RaceObject(const Data& d, const QString& name) {
    if (!d->model.Race(name)) {
        // A race the report names only in passing (an attacker, say) is known by its name alone.
        S_MRACE r;
        r.name = name;
        r.relation = QStringLiteral("Peace");
        d->model.races.push_back(r);
    }
    return std::make_shared<CRaceObj>(d, name);
}

class CBattleObj : public IBattle {
public:
    CBattleObj(Data d, size_t i) : m_d(std::move(d)), m_i(i) {}
    std::shared_ptr<IPlanet> Planet() override { return PlanetObject(m_d, m_d->model.battles[m_i].planet); }
    // 3: the race lost ships; 2: it fought and lost none; 1: it was not there.
    int16_t ResultFor(IRace& race) override {
        const auto& ships = m_d->model.battles[m_i].ships;
        // Each entry pairs the ships before the battle with those after it: 10 and 8 give 3, 10
        // and 10 give 2.
        auto it = ships.find(race.Name());
        if (it == ships.end()) return 1;
        return it->second.second < it->second.first ? 3 : 2;
    }
    FilterValue Field(const QString& f) {
        if (f == QStringLiteral("Num")) return double(m_d->model.battles[m_i].planet);
        UnknownField(QStringLiteral("battle"), f);
    }

private:
    Data m_d;
    size_t m_i;
};

class CBombingObj : public IBombing {
public:
    CBombingObj(Data d, size_t i) : m_d(std::move(d)), m_i(i) {}
    const S_MBOMBING& B() const { return m_d->model.bombings[m_i]; }
    std::shared_ptr<IRace> Attacker() override { return RaceObject(m_d, B().attacker); }
    std::shared_ptr<IPlanet> Planet() override { return PlanetObject(m_d, B().planet); }
    float Amount() override { return B().amount; }
    FilterValue Field(const QString& f) {
        // Filters may use either word for the race that was bombed.
        if (f == QStringLiteral("Victim") || f == QStringLiteral("Owner")) return B().victim;
        if (f == QStringLiteral("Attacker")) return B().attacker;
        if (f == QStringLiteral("Num")) return double(B().planet);
        if (f == QStringLiteral("Amount")) return double(B().amount);
        UnknownField(QStringLiteral("bombing"), f);
    }

private:
    Data m_d;
    size_t m_i;
};

// Carries its own copy of the route, because SetRoute erases entries from the model's list, which
// would shift an index or spoil a reference.
class CRouteObj : public IRoute {
public:
    CRouteObj(Data d, S_MROUTE r) : m_d(std::move(d)), m_r(r) {}
    void Remove() override {
        // Goes through the planet so that the order line and the model change together.
        if (auto p = PlanetObject(m_d, m_r.from)) p->SetRoute(m_r.kind, nullptr);
    }
    FilterValue Field(const QString& f) {
        if (f == QStringLiteral("Kind")) return double(m_r.kind);
        UnknownField(QStringLiteral("route"), f);
    }

private:
    Data m_d;
    S_MROUTE m_r;
};

class COrderSheet : public IOrderSheet {
public:
    explicit COrderSheet(Data d) : m_d(std::move(d)) {}
    // Built at each call from the shared lines, so a sheet taken early also shows orders given
    // later.
    QString Text() override {
        QString out;
        for (const QString& line : m_d->orders) out += line + u'\n';
        return out;
    }

private:
    Data m_d;
};

class CSection : public IRaceSection {
public:
    explicit CSection(Data d) : m_d(std::move(d)) {}
    std::shared_ptr<IRaceCollection> SelectRaces(const QString& text) override {
        const CFilterExpression filter(text);
        std::vector<QString> names;
        for (const S_MRACE& r : m_d->model.races) names.push_back(r.name);
        std::vector<std::shared_ptr<IRace>> out;
        for (const QString& name : names) {
            auto r = std::make_shared<CRaceObj>(m_d, name);
            if (Matches(filter, m_d, *r)) out.push_back(r);
        }
        return std::make_shared<IRaceCollection>(std::move(out));
    }
    std::shared_ptr<IPlanetList> SelectPlanets(const QString& text) override {
        const CFilterExpression filter(text);
        std::vector<std::shared_ptr<IPlanet>> out;
        std::vector<int> numbers;
        for (const S_MPLANET& p : m_d->model.planets) numbers.push_back(p.number);
        for (int n : numbers) {
            auto p = std::make_shared<CPlanetObj>(m_d, n);
            if (Matches(filter, m_d, *p)) out.push_back(p);
        }
        return std::make_shared<IPlanetList>(std::move(out));
    }
    std::shared_ptr<IBombingList> SelectBombings(const QString& text) override {
        return Select<IBombing, CBombingObj>(text, m_d->model.bombings.size());
    }
    std::shared_ptr<IBattleList> SelectBattles(const QString& text) override {
        return Select<IBattle, CBattleObj>(text, m_d->model.battles.size());
    }
    std::shared_ptr<IRouteList> SelectRoutes(const QString& text) override {
        const CFilterExpression filter(text);
        std::vector<std::shared_ptr<IRoute>> out;
        for (const S_MROUTE& r : m_d->model.routes) {
            const S_MPLANET* from = m_d->model.Planet(r.from);
            // Routes of planets the race does not hold are left out, so Remove is not offered for
            // them.
            if (!from || !m_d->IsOwn(*from)) continue;
            auto obj = std::make_shared<CRouteObj>(m_d, r);
            if (Matches(filter, m_d, *obj)) out.push_back(obj);
        }
        return std::make_shared<IRouteList>(std::move(out));
    }
    // Designs the game's rules refuse (a block between 0 and 1, guns without weapons, a name in use) are not ordered.
    void DesignShipType(const QString& name, float drives, int32_t arm, float weapons, float shields,
                        float cargo) override {
        auto part = [](float v) { return v == 0 || v >= 1; };
        // Rounded before the test to the two decimals of the order, so 0.996 counts as 1 and
        // passes while 0.99 is refused.
        const float d = std::round(drives * 100) / 100, w = std::round(weapons * 100) / 100;
        const float s = std::round(shields * 100) / 100, c = std::round(cargo * 100) / 100;
        // Blanks separate the parts of the D line, so a name must not hold any. Guns and weapons
        // are both 0 or both set. A refusal is silent; a caller learns of it by looking for the
        // type.
        if (name.isEmpty() || name.contains(QRegularExpression(QStringLiteral("\\s"))) || arm < 0 || !part(d) ||
            !part(w) || !part(s) || !part(c) || (arm == 0) != (w == 0) || m_d->model.ShipType(m_d->race, name))
            return;
        m_d->Order(QStringLiteral("D %1 %2 %3 %4 %5 %6").arg(name, Two(d)).arg(arm).arg(Two(w), Two(s), Two(c)));
        S_MSHIPTYPE t;
        t.owner = m_d->race;
        t.name = name;
        t.drives = d;
        t.arm = arm;
        t.weapons = w;
        t.shields = s;
        t.cargo = c;
        // Weapons weigh (arm + 1) / 2 times their size. With drives 10, shields 5, cargo 1, arm 3
        // and weapons 4 the mass is 16 + 4 × 4 / 2 = 24.
        t.mass = d + s + c + w * (arm + 1) / 2.0f;
        m_d->model.shipTypes.push_back(t);
    }
    // Leaves the model alone, so later selections do not see what such a line does.
    void AddOrderLine(const QString& text) override { m_d->Order(text); }
    // Clears the lines only. What the commands changed in the model remains, so planning afresh
    // needs a newly loaded section.
    void ClearOrders() override { m_d->orders.clear(); }
    std::shared_ptr<IOrderSheet> Orders() override { return std::make_shared<COrderSheet>(m_d); }

private:
    // For battles and bombings, which are told apart by position; nothing here changes those lists
    // after parsing.
    template <class I, class Obj>
    std::shared_ptr<TList<I>> Select(const QString& text, size_t count) {
        const CFilterExpression filter(text);
        std::vector<std::shared_ptr<I>> out;
        for (size_t i = 0; i < count; ++i) {
            auto obj = std::make_shared<Obj>(m_d, i);
            if (Matches(filter, m_d, *obj)) out.push_back(obj);
        }
        return std::make_shared<TList<I>>(std::move(out));
    }
    Data m_d;
};

QByteArray ReadWhole(const QString& path) {
    // The error code tells the caller whether the file is missing or merely cannot be opened.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        Raise(f.exists() ? E_ACCESSDENIED : E_FILENOTFOUND, QStringLiteral("%1: %2").arg(path, f.errorString()));
    return f.readAll();
}

void WriteWhole(const QString& path, const QByteArray& bytes) {
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failed write
    // leaves the earlier file as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        Raise(E_ACCESSDENIED, QStringLiteral("%1: %2").arg(path, f.errorString()));
}

}  // namespace

// ---- the store ----------------------------------------------------------------------------------

QString CFileTurnStore::SafeComponent(const QString& name) {
    // Works on UTF-8 bytes, so the result is plain ASCII: é becomes %C3%A9. Dots and slashes are
    // escaped too, which keeps a name to one path component, and so is the percent sign: a name
    // holding %20 becomes %2520 and does not meet one with a blank.
    const QByteArray utf8 = name.toUtf8();
    QString out;
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')
            out += QChar(c);
        else
            out += QStringLiteral("%%1").arg(c, 2, 16, QChar(u'0')).toUpper();
    }
    // An empty component would make the path point at the parent folder.
    return out.isEmpty() ? QStringLiteral("%00") : out;
}

// LoadReport stores the raw bytes, so a kept report passes through here again when GetRaceSection
// reads it.
QString CFileTurnStore::DecodeReport(const QByteArray& bytes) {
    const std::u16string text =
        CodePage::ToUtf16(std::string_view(bytes.constData(), size_t(bytes.size())), CodePage::AnsiCodePage());
    return QString::fromStdU16String(text);
}

// Methods that build their path from this raise when OpenGameFolder has not yet set the folder and
// game.
QString CFileTurnStore::GameFolder() const {
    if (m_folder.isEmpty()) Raise(E_INVALIDARG, QStringLiteral("no data folder is set"));
    if (m_game.isEmpty()) Raise(E_INVALIDARG, QStringLiteral("no game is open"));
    return QDir(m_folder).filePath(SafeComponent(m_game));
}

void CFileTurnStore::OpenGameFolder(const QString& folder, const QString& game) {
    if (folder.isEmpty()) Raise(E_INVALIDARG, QStringLiteral("no data folder is set"));
    if (game.isEmpty()) Raise(E_INVALIDARG, QStringLiteral("no game name"));
    // Set before the folder is made, because GameFolder() builds the path from these two members.
    m_folder = folder;
    m_game = game;
    if (!QDir().mkpath(GameFolder())) Raise(E_ACCESSDENIED, QStringLiteral("cannot make %1").arg(GameFolder()));
}

namespace {
const QString kOptionsFile = QStringLiteral("options.txt");
const QString kPeaceDisabled = QStringLiteral("A command disabled.");

// A game's welcome letter: "Welcome to new ... game <name>!" and "Your race: <race>".
bool ReadWelcomeLetter(const QString& text, QString& game, QString& race) {
    static const QRegularExpression welcome(QStringLiteral("^\\s*Welcome to new (?:Ferund Vorlax )?game (\\S+?)!"));
    static const QRegularExpression yourRace(QStringLiteral("^\\s*Your race: (\\S+)"),
                                             QRegularExpression::MultilineOption);
    // The first line with text decides: if it is no welcome, the search ends. A letter without a
    // race line is still accepted and leaves race untouched.
    for (const QString& line : text.left(4096).split(u'\n')) {
        if (line.trimmed().isEmpty()) continue;
        const auto m = welcome.match(line);
        if (!m.hasMatch()) return false;
        game = m.captured(1);
        const auto r = yourRace.match(text);
        if (r.hasMatch()) race = r.captured(1);
        return true;
    }
    return false;
}
}  // namespace

S_FILEIDENTITY CFileTurnStore::IdentifyFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        Raise(f.exists() ? E_ACCESSDENIED : E_FILENOTFOUND, QStringLiteral("%1: %2").arg(path, f.errorString()));
    S_FILEIDENTITY id;
    // The first 4096 bytes are enough for both tests. The report header is tried first; if neither
    // test fits, kind keeps the value S_FILEIDENTITY starts with.
    const QString head = DecodeReport(f.read(4096));
    if (ReadReportHeader(head, id.race, id.game, id.turn))
        id.kind = 1;
    else if (ReadWelcomeLetter(head, id.game, id.race))
        id.kind = 3;
    return id;
}

std::shared_ptr<IRaceSection> CFileTurnStore::SectionFromText(const QString& text) {
    auto d = std::make_shared<S_SECTIONDATA>();
    QString error;
    // A text that does not parse raises here, so no section is handed out with a half-filled
    // model.
    if (!ReadReport(text, d->model, error)) Raise(E_BADDATA, error);
    d->race = d->model.race;
    return std::make_shared<CSection>(d);
}

// Checks come before writing: the report must parse and its header must name the open game. Then
// the original bytes are stored by turn, such as 12.rep, in the race's folder. m_race is set last,
// so a failed load leaves AIData with the race it had.
std::shared_ptr<IRaceSection> CFileTurnStore::LoadReport(const QString& path) {
    const QByteArray bytes = ReadWhole(path);
    auto section = SectionFromText(DecodeReport(bytes));
    QString race, game;
    int turn = 0;
    ReadReportHeader(DecodeReport(bytes.left(4096)), race, game, turn);
    if (game != m_game)
        Raise(E_INVALIDARG, QStringLiteral("the report belongs to game %1, not to %2").arg(game, m_game));
    const QString folder = QDir(GameFolder()).filePath(SafeComponent(race));
    if (!QDir().mkpath(folder)) Raise(E_ACCESSDENIED, QStringLiteral("cannot make %1").arg(folder));
    WriteWhole(QDir(folder).filePath(QStringLiteral("%1.rep").arg(turn)), bytes);
    m_race = race;
    return section;
}

// A welcome letter gives the game's options: they are kept for the game's later turns.
void CFileTurnStore::ImportFile(const QString& path) {
    const QString text = DecodeReport(ReadWhole(path));
    QString game, race;
    if (!ReadWelcomeLetter(text, game, race)) Raise(E_BADDATA, QStringLiteral("%1 is no file to import").arg(path));
    QStringList options;
    bool inList = false;
    for (const QString& raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line == QStringLiteral("Options list:")) {
            inList = true;
            continue;
        }
        if (!inList) continue;
        // Blank lines before the first option are skipped; the first one after an option ends the
        // list.
        if (line.isEmpty()) {
            if (!options.isEmpty()) break;
            continue;
        }
        options << line;
    }
    // Replaces the options kept earlier. An empty list is written too, and GameOption then gives
    // 0.
    WriteWhole(QDir(GameFolder()).filePath(kOptionsFile), options.join(u'\n').toUtf8() + '\n');
}

int16_t CFileTurnStore::GameOption() {
    QFile f(QDir(GameFolder()).filePath(kOptionsFile));
    // Without an options file the game counts as one where the A command, which DeclarePeace
    // writes, is allowed.
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (QString::fromUtf8(line).trimmed() == kPeaceDisabled) return 1;
    return 0;
}

// Null when no report of that turn is stored, which is not an error; m_race then stays as it was.
std::shared_ptr<IRaceSection> CFileTurnStore::GetRaceSection(const QString& race, int32_t turn) {
    const QString path =
        QDir(QDir(GameFolder()).filePath(SafeComponent(race))).filePath(QStringLiteral("%1.rep").arg(turn));
    if (!QFileInfo::exists(path)) return nullptr;
    auto section = SectionFromText(DecodeReport(ReadWhole(path)));
    m_race = race;
    return section;
}

// The memory is kept per race, not per turn. Each call reads the file anew and each store writes
// back all it holds, so a caller should keep to one store while it changes values.
std::shared_ptr<IAIStore> CFileTurnStore::AIData() {
    if (m_race.isEmpty()) Raise(E_POINTER, QStringLiteral("no race section is open"));
    return std::make_shared<CFileAIStore>(QDir(GameFolder()).filePath(SafeComponent(m_race) + QStringLiteral(".ais")));
}

// ---- the player's memory ------------------------------------------------------------------------

namespace {
constexpr quint32 kAIStoreMagic = 0x5445'4C44;  // "TELD"
// The reader accepts this number alone, so raising it sets existing memories aside as if damaged.
// Any change to the layout must be made in Write() and in the constructor together.
constexpr quint32 kAIStoreVersion = 1;
}  // namespace

CFileAIStore::CFileAIStore(const QString& path) : m_path(path) {
    QFile f(path);
    // A missing file is a normal first start and leaves both maps empty.
    if (!f.exists()) return;
    if (!f.open(QIODevice::ReadOnly)) Raise(E_ACCESSDENIED, QStringLiteral("%1: %2").arg(path, f.errorString()));
    QDataStream in(&f);
    // Fixes how strings and byte arrays are encoded, so files stay readable under a newer Qt.
    // Write() must set the same version.
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, version = 0;
    quint32 values = 0, blocks = 0;
    in >> magic >> version >> values;
    bool good = in.status() == QDataStream::Ok && magic == kAIStoreMagic && version == kAIStoreVersion;
    for (quint32 i = 0; good && i < values; ++i) {
        QString key, text;
        in >> key >> text;
        // Checked after each pair, so a count larger than the data stops the loop at the end of
        // the file.
        good = in.status() == QDataStream::Ok;
        if (good) m_values[key] = text;
    }
    if (good) in >> blocks;
    for (quint32 i = 0; good && i < blocks; ++i) {
        qint32 index = 0;
        QByteArray bytes;
        in >> index >> bytes;
        good = in.status() == QDataStream::Ok;
        if (good) m_blocks[index] = bytes;
    }
    if (!good) {
        // A damaged memory is kept aside for a look and the race starts afresh.
        f.close();
        // QFile::rename does not overwrite, so an earlier set-aside file has to go first.
        QFile::remove(path + QStringLiteral(".damaged"));
        QFile::rename(path, path + QStringLiteral(".damaged"));
        // Drops the entries read before the damage showed, so the race does not go on with half a
        // memory.
        m_values.clear();
        m_blocks.clear();
    }
}

// A missing key and one with an empty text look the same to the caller, whereas GetBlock tells the
// two apart.
QString CFileAIStore::GetValue(const QString& key) {
    auto it = m_values.find(key);
    return it == m_values.end() ? QString() : it->second;
}

void CFileAIStore::SetValue(const QString& key, const QString& text) {
    m_values[key] = text;
    // The whole file is rewritten at each change, so the value is already stored when this
    // returns; a failed write raises.
    Write();
}

std::optional<QByteArray> CFileAIStore::GetBlock(int index) {
    auto it = m_blocks.find(index);
    if (it == m_blocks.end()) return std::nullopt;
    return it->second;
}

void CFileAIStore::SetBlock(int index, const QByteArray& bytes) {
    m_blocks[index] = bytes;
    Write();
}

void CFileAIStore::Write() {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    // The counts go before their entries, because the constructor reads by count and not up to an
    // end mark.
    out << kAIStoreMagic << kAIStoreVersion << quint32(m_values.size());
    for (const auto& [key, text] : m_values) out << key << text;
    out << quint32(m_blocks.size());
    for (const auto& [index, block] : m_blocks) out << qint32(index) << block;
    WriteWhole(m_path, bytes);
}

}  // namespace TELD
