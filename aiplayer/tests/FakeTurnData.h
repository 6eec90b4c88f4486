/*
 * Lets rule code run against the turn data interfaces without report files. A test fills fields
 * and lists through World, runs the rules, then compares the log lines and the recorded filters
 * with what it expects. World owns the log, and section, races, planets and groups write to it
 * through raw pointers, so World has to outlive their order calls and an object built by hand
 * needs its log set first. No filter is evaluated here: lists are picked by exact text. Orders are
 * logged but not carried out, except that a renamed planet takes its new name.
 */
#pragma once
// An in-memory turn data component for the rule tests: objects with plain
// fields, lists handed out per filter text (every filter asked is recorded),
// and one log of every order-making call, in call order.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "aiplayer/TurnData.h"

namespace fake {

using namespace TELD;
using Log = std::vector<std::string>;

inline std::string S(const QString& s) { return s.toStdString(); }

struct ShipType : IShipType {
    QString name = QStringLiteral("T");
    float drives = 0, weapons = 0, shields = 0, cargo = 0, mass = 0;
    int32_t arm = 0;
    // Raised by the getters of drives, arm, weapons, shields and cargo but not by Name or Mass, so
    // a test can tell how often the rules read a design.
    int reads = 0;  // values read
    ShipType() = default;
    ShipType(float d, int32_t a, float w, float s, float c, float m = 0)
        : drives(d), weapons(w), shields(s), cargo(c), mass(m), arm(a) {}
    QString Name() override { return name; }
    float Drives() override { return ++reads, drives; }
    int32_t Arm() override { return ++reads, arm; }
    float Weapons() override { return ++reads, weapons; }
    float Shields() override { return ++reads, shields; }
    float Cargo() override { return ++reads, cargo; }
    float Mass() override { return mass; }
};

struct Planet : IPlanet {
    Log* log = nullptr;
    QString name, owner;
    int32_t number = 0;
    float range = 0, size = 0, population = 0, industry = 0, capital = 0, colonists = 0, producible = 0, outlay = 0;
    bool upgradeAllowed = true, scoutHold = false, vacant = false, capitalFlag = false;
    std::shared_ptr<IShipType> producing;
    std::function<float(int)> producibleFor;  // when set, ProducibleMass(k)
    QString Name() override { return name; }
    void SetName(const QString& n) override {
        log->push_back("N " + std::to_string(number) + " " + S(n));
        name = n;
    }
    int32_t Number() override { return number; }
    float Range() override { return range; }
    float Size() override { return size; }
    float Population() override { return population; }
    float Industry() override { return industry; }
    float CapitalStock() override { return capital; }
    float ColonistStock() override { return colonists; }
    // Without the callback the mass grows evenly with the turns: producible 2.5 over 4 turns gives
    // 10. A test that needs uneven growth sets producibleFor, and producible is then ignored.
    float ProducibleMass(int turns) override { return producibleFor ? producibleFor(turns) : producible * turns; }
    float Outlay() override { return outlay; }
    bool IsOwnedBy(IRace& race) override { return owner == race.Name(); }
    bool UpgradeAllowed() override { return upgradeAllowed; }
    bool ScoutHold() override { return scoutHold; }
    bool Vacant() override { return vacant; }
    bool CapitalFlag() override { return capitalFlag; }
    std::shared_ptr<IShipType> Producing() override { return producing; }
    // Numbers go into the log as passed, so planet 3 with kind 2 and target 5 logs "R 3 2 5"; a
    // null target logs "R 3 2 -".
    void SetRoute(int kind, const std::shared_ptr<IPlanet>& to) override {
        log->push_back("R " + std::to_string(number) + " " + std::to_string(kind) + " " +
                       (to ? std::to_string(to->Number()) : std::string("-")));
    }
    void ProduceShips(IShipType& t) override { log->push_back("P " + std::to_string(number) + " " + S(t.Name())); }
    void ProduceCargo(int kind) override {
        log->push_back("P " + std::to_string(number) + " cargo " + std::to_string(kind));
    }
    void ProduceTechnology(int kind) override {
        log->push_back("P " + std::to_string(number) + " tech " + std::to_string(kind));
    }
};

struct Group : IGroup {
    Log* log = nullptr;
    int number = 0;
    std::shared_ptr<IShipType> type;
    std::shared_ptr<IPlanet> destination;
    int32_t ships = 1;
    float quantity = 0, capacity = 0, drives = 0, weapons = 0, shields = 0, cargo = 0;
    std::map<QString, QString> texts;
    std::shared_ptr<IShipType> ShipType() override { return type; }
    std::shared_ptr<IPlanet> Destination() override { return destination; }
    int32_t Ships() override { return ships; }
    float Quantity() override { return quantity; }
    float Capacity() override { return capacity; }
    float DrivesTech() override { return drives; }
    float WeaponsTech() override { return weapons; }
    float ShieldsTech() override { return shields; }
    float CargoTech() override { return cargo; }
    // Looking up an unknown field with [] adds it with an empty text, so the answer is empty
    // rather than an error.
    QString GetText(const QString& f) override { return texts[f]; }
    // Quantity comes from the member of that name, even if texts holds an entry for it; other
    // fields are parsed from texts, where a missing or unreadable number gives 0.
    double GetNumber(const QString& f) override {
        return f == QStringLiteral("Quantity") ? quantity : texts[f].toDouble();
    }
    void Send(IPlanet& p, int n) override {
        log->push_back("S " + std::to_string(number) + " " + std::to_string(p.Number()) + " " + std::to_string(n));
    }
    // std::to_string writes six decimals, so an amount of 2.5 is logged as 2.500000, while Unload
    // logs it as 2.50. Expected lines must follow the format of their own call.
    void LoadCargo(int kind, int n, float amount) override {
        log->push_back("L " + std::to_string(number) + " " + std::to_string(kind) + " " + std::to_string(n) + " " +
                       std::to_string(amount));
    }
    void Unload(int n, float amount) override {
        char b[64];
        std::snprintf(b, sizeof b, "U %d %d %.2f", number, n, amount);
        log->push_back(b);
    }
    void Upgrade(int kind, int n, float level) override {
        char b[64];
        std::snprintf(b, sizeof b, "X %d %d %d %.1f", number, kind, n, level);
        log->push_back(b);
    }
};

struct Fleet : IFleet {
    QString Name() override { return QStringLiteral("F"); }
};

// Lists per filter text: an exact entry first, else the default; every filter asked is recorded.
template <class T>
struct Lists {
    // Keys are whole filter texts, so one more space makes another key. An entry with an empty
    // vector still counts as found and hides the fallback.
    std::map<QString, std::vector<std::shared_ptr<T>>> byFilter;
    std::vector<std::shared_ptr<T>> fallback;
    // World points the lists of the section and of its playing race at one record, which puts
    // their queries into one sequence; when null, nothing is recorded.
    std::vector<QString>* asked = nullptr;
    // The filter is noted before the lookup, so a miss is recorded too. The vector returned is a
    // copy, but its objects are shared, and changes made to them show in later answers.
    std::vector<std::shared_ptr<T>> For(const QString& filter) const {
        if (asked) asked->push_back(filter);
        auto it = byFilter.find(filter);
        return it == byFilter.end() ? fallback : it->second;
    }
};

struct Race : IRace {
    Log* log = nullptr;
    QString name;
    float drives = 1, weapons = 1, shields = 1, cargo = 1;
    float weight = 0, counterweight = 0, strength = 0;
    int32_t excluded = 0, eligible = 1;
    std::map<QString, float> distances;  // to other races by name
    Lists<IGroup> groups;
    Lists<IShipType> types;
    // Called at each query in place of byFilter and fallback, so it can return types added since
    // the last one.
    std::function<std::vector<std::shared_ptr<IShipType>>(const QString&)> typesFor;  // when set
    Lists<IFleet> fleets;
    QString Name() override { return name; }
    float DrivesTech() override { return drives; }
    float WeaponsTech() override { return weapons; }
    float ShieldsTech() override { return shields; }
    float CargoTech() override { return cargo; }
    double GetNumber(const QString& f) override { return f == QStringLiteral("DrivesTech") ? drives : 0; }
    std::shared_ptr<IGroupList> SelectGroups(const QString& f) override {
        return std::make_shared<IGroupList>(groups.For(f));
    }
    std::shared_ptr<IShipTypeList> SelectShipTypes(const QString& f) override {
        if (typesFor) {
            // This path goes round Lists::For, which does the recording, so the filter has to be
            // noted here.
            if (types.asked) types.asked->push_back(f);
            return std::make_shared<IShipTypeList>(typesFor(f));
        }
        return std::make_shared<IShipTypeList>(types.For(f));
    }
    std::shared_ptr<IFleetList> SelectFleets(const QString& f) override {
        return std::make_shared<IFleetList>(fleets.For(f));
    }
    float Weight() override { return weight; }
    float Counterweight() override { return counterweight; }
    float Strength() override { return strength; }
    int32_t Excluded() override { return excluded; }
    int32_t Eligible() override { return eligible; }
    float DistanceTo(IRace& other) override { return distances[other.Name()]; }
    void DeclareWar() override { log->push_back("W " + S(name)); }
    void DeclarePeace() override { log->push_back("A " + S(name)); }
};

struct Battle : IBattle {
    std::shared_ptr<IPlanet> planet;
    int16_t result = 1;
    std::shared_ptr<IPlanet> Planet() override { return planet; }
    int16_t ResultFor(IRace&) override { return result; }
};

struct Bombing : IBombing {
    std::shared_ptr<IRace> attacker;
    std::shared_ptr<IPlanet> planet;
    float amount = 0;
    std::shared_ptr<IRace> Attacker() override { return attacker; }
    std::shared_ptr<IPlanet> Planet() override { return planet; }
    float Amount() override { return amount; }
};

struct Route : IRoute {
    Log* log = nullptr;
    int id = 0;
    void Remove() override { log->push_back("remove route " + std::to_string(id)); }
};

struct OrderSheet : IOrderSheet {
    Log* log = nullptr;
    QString Text() override {
        QString out;
        // Reads the log at the time of the call, so a sheet fetched earlier shows later orders as
        // well. Each line ends in a newline, the last one included, and an empty log gives an
        // empty text.
        for (const std::string& line : *log) out += QString::fromStdString(line) + u'\n';
        return out;
    }
};

struct Section : IRaceSection {
    Log* log = nullptr;
    std::vector<QString> asked;
    Lists<IRace> races;
    Lists<IPlanet> planets;
    Lists<IBombing> bombings;
    Lists<IBattle> battles;
    Lists<IRoute> routes;
    std::function<void(const QString&, float, int32_t, float, float, float)> onDesign;
    // Fails (E_FAIL) at the order line with this text, when set.
    QString failAt;
    // Pointers to this object's own record are handed to its lists, so a copied Section would go
    // on recording into the one it was copied from.
    Section() {
        races.asked = planets.asked = &asked;
        bombings.asked = battles.asked = routes.asked = &asked;
    }
    std::shared_ptr<IRaceCollection> SelectRaces(const QString& f) override {
        return std::make_shared<IRaceCollection>(races.For(f));
    }
    std::shared_ptr<IPlanetList> SelectPlanets(const QString& f) override {
        return std::make_shared<IPlanetList>(planets.For(f));
    }
    std::shared_ptr<IBombingList> SelectBombings(const QString& f) override {
        return std::make_shared<IBombingList>(bombings.For(f));
    }
    std::shared_ptr<IBattleList> SelectBattles(const QString& f) override {
        return std::make_shared<IBattleList>(battles.For(f));
    }
    std::shared_ptr<IRouteList> SelectRoutes(const QString& f) override {
        return std::make_shared<IRouteList>(routes.For(f));
    }
    void DesignShipType(const QString& name, float d, int32_t a, float w, float s, float c) override {
        char b[160];
        std::snprintf(b, sizeof b, "D %s %.2f %d %.2f %.2f %.2f", name.toUtf8().constData(), d, a, w, s, c);
        log->push_back(b);
        // Runs after the line is logged; a test can use it to add the new type to a race, which
        // does not happen by itself.
        if (onDesign) onDesign(name, d, a, w, s, c);
    }
    void AddOrderLine(const QString& text) override {
        // Compared before the push, so a refused line does not reach the log. With failAt empty
        // the check is off.
        if (!failAt.isEmpty() && text == failAt) Raise(E_FAIL, QStringLiteral("refused"));
        log->push_back(S(text));
    }
    void ClearOrders() override { log->clear(); }
    std::shared_ptr<IOrderSheet> Orders() override {
        auto sheet = std::make_shared<OrderSheet>();
        sheet->log = log;
        return sheet;
    }
};

struct AIStore : IAIStore {
    std::map<QString, QString> values;
    std::map<int, QByteArray> blocks;
    // Notes the key or index of each set call but not the content; values put straight into the
    // maps by a test leave no trace here.
    std::vector<std::string> writes;
    QString GetValue(const QString& k) override { return values.count(k) ? values[k] : QString(); }
    void SetValue(const QString& k, const QString& t) override {
        writes.push_back("value " + S(k));
        values[k] = t;
    }
    // Nothing stored and an empty block stored are different answers: no value for the first, an
    // empty array for the second.
    std::optional<QByteArray> GetBlock(int i) override {
        if (!blocks.count(i)) return std::nullopt;
        return blocks[i];
    }
    void SetBlock(int i, const QByteArray& b) override {
        writes.push_back("block " + std::to_string(i));
        blocks[i] = b;
    }
};

struct Store : ITurnStore {
    std::shared_ptr<IRaceSection> section;
    std::shared_ptr<AIStore> ai = std::make_shared<AIStore>();
    int16_t option = 0;
    void OpenGameFolder(const QString&, const QString&) override {}
    S_FILEIDENTITY IdentifyFile(const QString&) override { return {}; }
    std::shared_ptr<IRaceSection> LoadReport(const QString&) override { return section; }
    void ImportFile(const QString&) override {}
    // The same section answers for whatever race and turn is asked, and it is null until the test
    // sets it.
    std::shared_ptr<IRaceSection> GetRaceSection(const QString&, int32_t) override { return section; }
    std::shared_ptr<IAIStore> AIData() override { return ai; }
    int16_t GameOption() override { return option; }
};

// A world for one test: the log, the section and the playing race.
struct World {
    // Declared before the race, whose initialiser calls NewRace and takes this member's address.
    // Because the objects keep that address, copying a World would leave the copy's objects
    // writing to the first log.
    Log log;
    std::shared_ptr<Section> section = std::make_shared<Section>();
    std::shared_ptr<Race> race = NewRace(QStringLiteral("Alpha"));
    World() {
        section->log = &log;
        // Races made later through NewRace are not connected here, so their filters go unrecorded
        // unless the test sets asked.
        race->groups.asked = &section->asked;
        race->types.asked = &section->asked;
        race->fleets.asked = &section->asked;
    }
    std::shared_ptr<Race> NewRace(const QString& name) {
        auto r = std::make_shared<Race>();
        r->log = &log;
        r->name = name;
        return r;
    }
    std::shared_ptr<Planet> NewPlanet(int number, const QString& owner = {}) {
        auto p = std::make_shared<Planet>();
        p->log = &log;
        p->number = number;
        p->owner = owner;
        return p;
    }
    std::shared_ptr<Group> NewGroup(int number, std::shared_ptr<IShipType> type, std::shared_ptr<IPlanet> at,
                                    int ships) {
        auto g = std::make_shared<Group>();
        g->log = &log;
        g->number = number;
        g->type = std::move(type);
        g->destination = std::move(at);
        g->ships = ships;
        return g;
    }
};

}  // namespace fake
