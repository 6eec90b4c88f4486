#pragma once
// The turn data the automated player reads and the orders it writes, as
// interfaces: a turn store holding the games' data, one race's section of a
// turn, and the objects and lists inside it. Objects are shared: a list or a
// caller keeps what it holds alive. Lists count from 1 to Count inclusive.
// Every failure is a CComError carrying a code and a text; a missing object
// where one is needed is E_POINTER. Objects are used on one thread at a time.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace TELD {

using HRESULT = int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
// A file or folder that cannot be read or written.
inline constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
inline constexpr HRESULT E_FILENOTFOUND = static_cast<HRESULT>(0x80070002u);
// Data that does not have the form it must have (a report that does not parse, a filter with an error).
inline constexpr HRESULT E_BADDATA = static_cast<HRESULT>(0x8007000Du);

class CComError : public std::runtime_error {
public:
    CComError(HRESULT code, const QString& text) : std::runtime_error(text.toStdString()), m_code(code), m_text(text) {}
    HRESULT Code() const { return m_code; }
    const QString& Text() const { return m_text; }

private:
    HRESULT m_code;
    QString m_text;
};

[[noreturn]] void Raise(HRESULT code, const QString& text = {});

// The object itself; raises E_POINTER when there is none.
template <class T>
T& Need(const std::shared_ptr<T>& p) {
    if (!p) Raise(E_POINTER);
    return *p;
}

template <class T>
class TList {
public:
    TList() = default;
    explicit TList(std::vector<std::shared_ptr<T>> items) : m_items(std::move(items)) {}
    virtual ~TList() = default;
    int Count() const { return static_cast<int>(m_items.size()); }
    // Items 1 to Count; any other index is E_INVALIDARG.
    std::shared_ptr<T> Item(int i) const {
        if (i < 1 || i > Count()) Raise(E_INVALIDARG, QStringLiteral("list index %1 out of 1..%2").arg(i).arg(Count()));
        return m_items[static_cast<size_t>(i - 1)];
    }

protected:
    std::vector<std::shared_ptr<T>> m_items;
};

class IRace;
class IPlanet;

class IShipType {
public:
    virtual ~IShipType() = default;
    virtual QString Name() = 0;
    virtual float Drives() = 0;
    virtual int32_t Arm() = 0;
    virtual float Weapons() = 0;
    virtual float Shields() = 0;
    virtual float Cargo() = 0;
    virtual float Mass() = 0;
};

class IPlanet {
public:
    virtual ~IPlanet() = default;
    virtual QString Name() = 0;
    // Renames the planet: an order of the race.
    virtual void SetName(const QString& name) = 0;
    virtual int32_t Number() = 0;
    // The distance from the nearest planet of the playing race; 0 for its own planets.
    virtual float Range() = 0;
    virtual float Size() = 0;
    virtual float Population() = 0;
    virtual float Industry() = 0;
    virtual float CapitalStock() = 0;
    virtual float ColonistStock() = 0;
    // The ship mass the planet can build in the given number of turns.
    virtual float ProducibleMass(int turns) = 0;
    virtual float Outlay() = 0;
    virtual bool IsOwnedBy(IRace& race) = 0;
    virtual bool UpgradeAllowed() = 0;
    virtual bool ScoutHold() = 0;
    virtual bool Vacant() = 0;
    virtual bool CapitalFlag() = 0;
    // The ship type the planet builds; none when it builds something else.
    virtual std::shared_ptr<IShipType> Producing() = 0;
    // Cargo kinds: 0 CAP, 1 MAT, 2 COL, 3 EMP. A null destination removes the route.
    virtual void SetRoute(int kind, const std::shared_ptr<IPlanet>& destination) = 0;
    virtual void ProduceShips(IShipType& type) = 0;
    // Kind 0: capital; 1: materials.
    virtual void ProduceCargo(int kind) = 0;
    // Kind 0: drives; 1: weapons; 2: shields; 3: cargo.
    virtual void ProduceTechnology(int kind) = 0;
};

class IGroup {
public:
    virtual ~IGroup() = default;
    virtual std::shared_ptr<IShipType> ShipType() = 0;
    // The planet the group is heading for, or stands at when in orbit.
    virtual std::shared_ptr<IPlanet> Destination() = 0;
    virtual int32_t Ships() = 0;
    // The cargo of the whole group.
    virtual float Quantity() = 0;
    // The cargo one ship can carry.
    virtual float Capacity() = 0;
    virtual float DrivesTech() = 0;
    virtual float WeaponsTech() = 0;
    virtual float ShieldsTech() = 0;
    virtual float CargoTech() = 0;
    virtual QString GetText(const QString& field) = 0;
    virtual double GetNumber(const QString& field) = 0;
    // Ship count 0 is the whole group.
    virtual void Send(IPlanet& planet, int ships) = 0;
    virtual void LoadCargo(int kind, int ships, float amount) = 0;
    virtual void Unload(int ships, float amount) = 0;
    // Kind 0..3 one technology (drives, weapons, shields, cargo), 4 all; level 0 = the race's level.
    virtual void Upgrade(int kind, int ships, float level) = 0;
};

class IFleet {
public:
    virtual ~IFleet() = default;
    virtual QString Name() = 0;
};

using IGroupList = TList<IGroup>;
using IShipTypeList = TList<IShipType>;
using IFleetList = TList<IFleet>;
using IPlanetList = TList<IPlanet>;

class IRace {
public:
    virtual ~IRace() = default;
    virtual QString Name() = 0;
    virtual float DrivesTech() = 0;
    virtual float WeaponsTech() = 0;
    virtual float ShieldsTech() = 0;
    virtual float CargoTech() = 0;
    virtual double GetNumber(const QString& field) = 0;
    virtual std::shared_ptr<IGroupList> SelectGroups(const QString& filter) = 0;
    virtual std::shared_ptr<IShipTypeList> SelectShipTypes(const QString& filter) = 0;
    virtual std::shared_ptr<IFleetList> SelectFleets(const QString& filter) = 0;
    virtual float Weight() = 0;
    virtual float Counterweight() = 0;
    virtual float Strength() = 0;
    virtual int32_t Excluded() = 0;
    virtual int32_t Eligible() = 0;
    virtual float DistanceTo(IRace& other) = 0;
    virtual void DeclareWar() = 0;
    virtual void DeclarePeace() = 0;
};

class IRaceCollection : public TList<IRace> {
public:
    using TList<IRace>::TList;
    // The race of exactly that name; none when the list has no such race.
    std::shared_ptr<IRace> Find(const QString& name) const;
};

class IBattle {
public:
    virtual ~IBattle() = default;
    virtual std::shared_ptr<IPlanet> Planet() = 0;
    // 3: the race lost ships there; 2: it fought and lost none; 1: it was not in the battle.
    virtual int16_t ResultFor(IRace& race) = 0;
};

class IBombing {
public:
    virtual ~IBombing() = default;
    virtual std::shared_ptr<IRace> Attacker() = 0;
    virtual std::shared_ptr<IPlanet> Planet() = 0;
    virtual float Amount() = 0;
};

class IRoute {
public:
    virtual ~IRoute() = default;
    virtual void Remove() = 0;
};

using IBattleList = TList<IBattle>;
using IBombingList = TList<IBombing>;
using IRouteList = TList<IRoute>;

class IOrderSheet {
public:
    virtual ~IOrderSheet() = default;
    // The section's orders, each line ended by a line feed.
    virtual QString Text() = 0;
};

// The automated player's own memory of one race, kept between turns.
class IAIStore {
public:
    virtual ~IAIStore() = default;
    virtual QString GetValue(const QString& key) = 0;
    virtual void SetValue(const QString& key, const QString& text) = 0;
    // A stored byte array; none when the block was never stored as one.
    virtual std::optional<QByteArray> GetBlock(int index) = 0;
    virtual void SetBlock(int index, const QByteArray& bytes) = 0;
};

class IRaceSection {
public:
    virtual ~IRaceSection() = default;
    virtual std::shared_ptr<IRaceCollection> SelectRaces(const QString& filter) = 0;
    virtual std::shared_ptr<IPlanetList> SelectPlanets(const QString& filter) = 0;
    virtual std::shared_ptr<IBombingList> SelectBombings(const QString& filter) = 0;
    virtual std::shared_ptr<IBattleList> SelectBattles(const QString& filter) = 0;
    virtual std::shared_ptr<IRouteList> SelectRoutes(const QString& filter) = 0;
    virtual void DesignShipType(const QString& name, float drives, int32_t arm, float weapons, float shields,
                                float cargo) = 0;
    virtual void AddOrderLine(const QString& text) = 0;
    virtual void ClearOrders() = 0;
    virtual std::shared_ptr<IOrderSheet> Orders() = 0;
};

struct S_FILEIDENTITY {
    QString game;
    QString race;
    int32_t turn = 0;
    // 1 or 2: a turn report to be played; 3: a file only to be taken into the game data; 0: neither.
    int kind = 0;
};

class ITurnStore {
public:
    virtual ~ITurnStore() = default;
    virtual void OpenGameFolder(const QString& folder, const QString& game) = 0;
    virtual S_FILEIDENTITY IdentifyFile(const QString& path) = 0;
    virtual std::shared_ptr<IRaceSection> LoadReport(const QString& path) = 0;
    virtual void ImportFile(const QString& path) = 0;
    virtual std::shared_ptr<IRaceSection> GetRaceSection(const QString& race, int32_t turn) = 0;
    virtual std::shared_ptr<IAIStore> AIData() = 0;
    virtual int16_t GameOption() = 0;
};

}  // namespace TELD
