/*
 * Decides what the groups table's commands may do and builds the text or records they need,
 * without keeping state of its own. AddToConditions folds the marked groups into flags, and
 * Enabling turns those flags with the group count and game options into a map of command ids. The
 * line builders walk the groups in the order given and append one order per group that qualifies.
 * The side functions change the caller's map of simulator sides, with SideMenuIds fixing which id
 * a menu position means. The last two functions read the turn database and hold its lock while
 * they do.
 */
#include "client/objectviews/GroupCommands.h"

#include <algorithm>
#include <set>

#include "client/foundation/ObjectLock.h"
#include "client/records/SimulatorSide.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/readers/TurnReader.h"

namespace {

enum { IN_ORBIT = 0, LAUNCHED = 1, IN_SPACE = 2, UPGRADE = 3, TRANSFERRED = 10 };
enum { CARGO_COLONISTS = 2, CARGO_NONE = 3 };
constexpr int kUninhabited = 1;

// The array reference fixes the length at four. The order is drive, weapons, shields, cargo, which
// kNames and the index 3 in Capacity rely on.
FourBlocks Levels(const float (&tech)[4]) { return {tech[0], tech[1], tech[2], tech[3]}; }

double Sum(const FourBlocks& v) { return double(v[0]) + v[1] + v[2] + v[3]; }

}  // namespace

double CGroupCommands::Capacity(const DROP::S_DROPGROUP& g) {
    // Grows faster than the cargo block: a block of 10 gives 10 + 100 * 0.05 = 15, and a cargo
    // technology of 1.2 makes it 18. A type without a cargo block gets 0, which canCarry and
    // Carriers take as unable to carry.
    const double c = g.shipType.cargo;
    return (c + c * c * 0.05) * g.group.tech[3];
}

// Prices the way from the group's own levels to its race's present levels, block by block, and
// adds the four costs.
double CGroupCommands::UpgradeCost(const DROP::S_DROPGROUP& g) {
    FourBlocks costs{};
    ComputeUpgradeCosts(Levels(g.group.tech), Levels(g.owner.race.tech), g.shipType, costs);
    return Sum(costs);
}

bool CGroupCommands::AtOwnPlanet(const DROP::S_DROPGROUP& g) {
    // Both tests are needed: the planet must be in state 2 and its owner link must equal the link
    // of the group's race. Links are compared here, not race names.
    return g.planet.state == 2 && g.planet.owner == g.owner.raceLink;
}

CGroupCommands::S_CONDITIONS CGroupCommands::Conditions(const std::vector<DROP::S_DROPGROUP>& groups,
                                                        const std::u16string& race) {
    // The defaults suit a fold: flags that must hold for all groups start true, those that need
    // one group start false. With no groups the result still says own and movable, so Enabling has
    // to look at the count as well.
    S_CONDITIONS c;
    for (const auto& g : groups) AddToConditions(c, g, race);
    return c;
}

// Flags joined with && can only drop to false and those joined with || can only rise to true. The
// order of the groups therefore does not matter, and groups can be added one at a time, but a
// group cannot be taken out again without starting over.
void CGroupCommands::AddToConditions(S_CONDITIONS& c, const DROP::S_DROPGROUP& g, const std::u16string& race) {
    const int32_t state = g.group.state;
    c.own = c.own && g.owner.raceName == race;
    // A group without speed or in the transferred state makes the whole selection unmovable, which
    // disables sending and distributing.
    c.movable = c.movable && CalcShipSpeed(g.shipType, g.group) > 0 && state != TRANSFERRED;
    c.allInOrbit = c.allInOrbit && state == IN_ORBIT;
    c.allUpgrading = c.allUpgrading && state == UPGRADE;
    c.allAround = c.allAround && (state == IN_ORBIT || state == LAUNCHED || state == IN_SPACE);
    c.noneTransferred = c.noneTransferred && state != TRANSFERRED;
    c.canCarry = c.canCarry || Capacity(g) > 0;
    c.carries = c.carries || g.group.load > 0;
    const bool colonists = g.group.cargo == CARGO_COLONISTS;
    // One group with loaded colonists at a planet that is neither its race's own nor uninhabited
    // is enough to block the plain and token unloads for the whole selection.
    c.foreignColonists =
        c.foreignColonists || (colonists && g.group.load > 0 && !AtOwnPlanet(g) && g.planet.state != kUninhabited);
    // The ship count is tested before the division, so a group of no ships fails the condition and
    // does not divide by zero. A load of 0.5 on 40 ships is 0.0125 a ship and passes; on 100 ships
    // it is 0.005 and fails.
    c.tokenColonists = c.tokenColonists && colonists && g.planet.state == kUninhabited && g.group.ships > 0 &&
                       g.group.load / g.group.ships >= 0.01f;
    // The cost is worked out only for a group at its own planet, and no longer once an upgradable
    // group has been found.
    c.upgradable = c.upgradable || (AtOwnPlanet(g) && UpgradeCost(g) > 0);
    c.atOwnPlanet = c.atOwnPlanet || AtOwnPlanet(g);
    c.inFleets = c.inFleets && !g.fleetName.empty();
}

// Most rules need at least one marked group, all of them the player's own. Breaking and
// distributing on the map need exactly one, and the simulator command takes groups of any race.
std::map<int, bool> CGroupCommands::Enabling(int m, const S_CONDITIONS& c, uint32_t options) {
    const bool any = m >= 1, mine = any && c.own;
    return {
        {CMD_SEND, mine && c.movable},
        {CMD_SEND_DIRECTLY, mine && c.movable},
        {CMD_DISTRIBUTE, mine && c.movable},
        {CMD_DISTRIBUTE_ON_MAP, m == 1 && c.own && c.movable},
        {CMD_LOAD, mine && c.canCarry && c.allInOrbit},
        {CMD_UNLOAD, mine && c.carries && !c.foreignColonists && c.allInOrbit},
        {CMD_UNLOAD_TOKEN, mine && c.carries && !c.foreignColonists && c.allInOrbit},
        {CMD_UNLOAD_TOKEN_COLONISTS, mine && c.tokenColonists && c.allInOrbit},
        {CMD_UPGRADE, mine && c.upgradable && (c.allInOrbit || c.allUpgrading)},
        {CMD_UPGRADE_CHEAPEST, mine && c.atOwnPlanet && c.allInOrbit},
        {CMD_BREAK, m == 1 && c.own && c.noneTransferred},
        {CMD_KILL, mine && c.allInOrbit},
        {CMD_GIFT, mine && c.allAround && !(options & GO_GIFTDISABLED)},
        {CMD_FLEETS, mine && (c.allInOrbit || c.allUpgrading)},
        {CMD_SEND_FLEETS, mine && c.inFleets},
        {CMD_RENAME_TYPES, mine},
        {CMD_SIMULATOR_BY_RACE, any},
    };
}

std::u16string CGroupCommands::UnloadLines(const std::vector<DROP::S_DROPGROUP>& groups) {
    std::u16string out;
    // The cargo type decides, not the amount loaded.
    for (const auto& g : groups)
        if (g.group.cargo != CARGO_NONE) out += QString::asprintf("U %d\r\n", g.group.number).toStdU16String();
    return out;
}

std::u16string CGroupCommands::UnloadTokenLines(const std::vector<DROP::S_DROPGROUP>& groups) {
    std::u16string out;
    for (const auto& g : groups)
        if (g.group.cargo != CARGO_NONE) out += QString::asprintf("U %d 1 0.01\r\n", g.group.number).toStdU16String();
    return out;
}

std::u16string CGroupCommands::UnloadTokenColonistsLines(const std::vector<DROP::S_DROPGROUP>& groups) {
    std::u16string out;
    for (const auto& g : groups)
        if (g.group.cargo == CARGO_COLONISTS && g.group.load >= 0.01f && g.planet.state == kUninhabited)
            out += QString::asprintf("U %d 1 0.01\n", g.group.number).toStdU16String();
    return out;
}

// Copies the matches in their input order. Speed is not tested here, unlike in the movable
// condition.
std::vector<DROP::S_DROPGROUP> CGroupCommands::MovableOnMap(const std::vector<DROP::S_DROPGROUP>& groups,
                                                            const std::u16string& race) {
    std::vector<DROP::S_DROPGROUP> movable;
    for (const auto& g : groups)
        if ((g.group.state == GS_INORBIT || g.group.state == GS_LAUNCHED || g.group.state == GS_TRANSFERRED) &&
            g.owner.raceName == race)
            movable.push_back(g);
    return movable;
}

std::u16string CGroupCommands::KillLines(const std::vector<DROP::S_DROPGROUP>& groups) {
    std::u16string out;
    for (const auto& g : groups) out += QString::asprintf("K %d\n", g.group.number).toStdU16String();
    return out;
}

std::optional<std::u16string> CGroupCommands::UpgradeCheapestLines(const std::vector<DROP::S_DROPGROUP>& groups,
                                                                   bool confirm,
                                                                   const std::function<EAnswer(int32_t)>& ask) {
    static const char* const kNames[4] = {"DRIVE", "WEAPONS", "SHIELDS", "CARGO"};
    std::u16string out;
    // Starts as the confirm flag and is cleared by the first Yes, so later groups without a
    // cheapest step get their ALL line unasked.
    bool asking = confirm;
    for (const auto& g : groups) {
        const FourBlocks current = Levels(g.group.tech);
        // The cost of one step in each block the race's technology allows (0 where it does not).
        FourBlocks stepCosts{};
        for (int i = 0; i < 4; ++i) {
            // A block can be raised only when the race is at least one full step ahead: a group at
            // 1.50 with a race at 1.505 gets no step, with a race at 1.60 it does. A skipped block
            // keeps the cost 0.
            if (!(g.owner.race.tech[i] >= g.group.tech[i] + 0.01f)) continue;
            // Only one block differs between current and target, so the sum of the costs is the
            // price of that step alone.
            FourBlocks target = current;
            target[i] = current[i] + 0.01f;
            FourBlocks costs{};
            ComputeUpgradeCosts(current, target, g.shipType, costs);
            stepCosts[i] = float(Sum(costs));
        }
        const int best = FindCheapestUpgradeBlock(stepCosts);
        // The index serves both kNames and the technology array. Group 7 with 5 ships and weapons
        // at 1.20, weapons being cheapest, gives "X 7 WEAPONS 5 1.21".
        if (best >= 0) {
            out += QString::asprintf("X %d %s %d %.02f\n", g.group.number, kNames[best], g.group.ships,
                                     double(g.group.tech[best] + 0.01f))
                       .toStdU16String();
            continue;
        }
        if (asking) {
            // Without an ask function the answer counts as Yes.
            const EAnswer answer = ask ? ask(g.group.number) : YES;
            // Cancel also discards the lines already built for earlier groups. No skips just this
            // group, so answering No throughout may yield an empty text, which is not the same as
            // nothing.
            if (answer == CANCEL) return std::nullopt;
            if (answer == NO) continue;
            asking = false;
        }
        out += QString::asprintf("X %d ALL\n", g.group.number).toStdU16String();
    }
    return out;
}

std::vector<uint8_t> CGroupCommands::SideMenuIds(std::vector<uint8_t> ids) {
    // Sorting must come first: unique drops only neighbouring duplicates, and back() below has to
    // be the largest id. Gaps are not filled, so 0 and 2 become 0, 2, 3, and no ids become just 0.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    // No id is left after 255: the menu then offers the existing sides only.
    if (ids.empty())
        ids.push_back(0);
    else if (ids.back() < 255)
        ids.push_back(uint8_t(ids.back() + 1));
    return ids;
}

QString CGroupCommands::SideLetters(uint8_t id) {
    QString s;
    // Counts like spreadsheet columns: 0 gives " A", 25 gives " Z", 26 gives "AA" and 255 gives
    // "IV".
    s += id > 25 ? QChar(char16_t(id / 26 + 64)) : QChar(u' ');
    s += QChar(char16_t(id % 26 + 65));
    return s;
}

int32_t CGroupCommands::GroupCounter(const Sides& sides, int32_t documentCounter) {
    // Starting from the document's counter means the result is never below it, even when the sides
    // hold only smaller ids or none.
    int32_t counter = documentCounter;
    for (const auto& [id, side] : sides)
        for (const auto& g : side.groups) counter = std::max(counter, g.Id());
    return counter;
}

std::vector<uint8_t> CGroupCommands::AddBySide(Sides& sides, const std::vector<DROP::S_DROPGROUP>& groups,
                                               int32_t& counter) {
    std::vector<uint8_t> touched;
    // The map is ordered, so its last key is the highest id: sides 0 and 4 give 5. An int can
    // reach 256 and show that the ids have run out, where a uint8_t would wrap to 0.
    int next = sides.empty() ? 0 : sides.rbegin()->first + 1;
    for (const auto& g : groups) {
        CSimulatorSide* target = nullptr;
        uint8_t targetId = 0;
        // The search starts again at the lowest id for each group, over the sides as earlier
        // passes left them. The inner break leaves only the member loop, hence the second test of
        // target.
        for (auto& [id, side] : sides) {
            for (const auto& member : side.groups)
                if (member.data.owner.raceName == g.owner.raceName) {
                    target = &side;
                    targetId = id;
                    break;
                }
            if (target) break;
        }
        if (!target) {
            // Every id is taken: the group has no side to go to.
            if (next > 255) continue;
            targetId = uint8_t(next++);
            // A map keeps its elements in place when others are inserted, so the pointer stays
            // valid for the append below.
            target = &sides.emplace(targetId, CSimulatorSide(targetId)).first->second;
        }
        target->AppendGroup(g, counter);
        // Lists an id once, in the order in which the sides first received a group.
        if (std::find(touched.begin(), touched.end(), targetId) == touched.end()) touched.push_back(targetId);
    }
    return touched;
}

std::optional<uint8_t> CGroupCommands::AddToSideAt(Sides& sides, int position,
                                                   const std::vector<DROP::S_DROPGROUP>& groups, int32_t& counter) {
    // Leaving before the emplace below keeps an empty selection from creating an empty side.
    if (groups.empty() || position < 0) return std::nullopt;
    std::vector<uint8_t> existing;
    for (const auto& [id, side] : sides) existing.push_back(id);
    // The position is resolved through the same list the menu shows, so the sides must not have
    // changed since the menu was built. With sides 0 and 2, position 2 means new side 3 and
    // position 3 means nothing.
    const std::vector<uint8_t> ids = SideMenuIds(existing);
    if (size_t(position) >= ids.size()) return std::nullopt;
    const uint8_t id = ids[size_t(position)];
    // Emplace leaves an existing side as it is and returns it; a side is added only when the id is
    // not there yet.
    CSimulatorSide& side = sides.emplace(id, CSimulatorSide(id)).first->second;
    for (const auto& g : groups) side.AppendGroup(g, counter);
    return id;
}

std::vector<std::u16string> CGroupCommands::FleetNames(const std::vector<DROP::S_DROPGROUP>& groups) {
    std::vector<std::u16string> names;
    for (const auto& g : groups)
        if (!g.fleetName.empty() && std::find(names.begin(), names.end(), g.fleetName) == names.end())
            names.push_back(g.fleetName);
    return names;
}

QString CGroupCommands::MailRecipients(const std::vector<DROP::S_DROPGROUP>& groups) {
    // The set both removes duplicates and sorts, by UTF-16 code units and not by the rules of a
    // language.
    std::set<std::u16string> races;
    for (const auto& g : groups) races.insert(g.owner.raceName);
    QStringList list;
    for (const auto& r : races) list << QString::fromStdU16String(r);
    return list.join(QLatin1Char(';'));
}

std::vector<DROP::S_DROPGROUP> CGroupCommands::Carriers(const std::vector<DROP::S_DROPGROUP>& groups) {
    std::vector<DROP::S_DROPGROUP> out;
    for (const auto& g : groups)
        if (Capacity(g) > 0) out.push_back(g);
    return out;
}

bool CGroupCommands::OneShipType(const std::vector<DROP::S_DROPGROUP>& groups) {
    // front() is reached only inside the loop, so an empty list is not touched and counts as one
    // type.
    for (const auto& g : groups)
        if (!(g.shipTypeLink == groups.front().shipTypeLink)) return false;
    return true;
}

std::optional<std::list<DROP::S_DROPRACE>> CGroupCommands::TurnRaces(CGameDBRegistry* registry, const S_GAMEKEY& key) {
    // The smart pointer is declared before the lock and so destroyed after it, which keeps the
    // database alive until the lock is released. A missing registry is treated like a missing
    // turn.
    AUTO::CSmartPtr<CGameDB> db = registry ? registry->Find(key) : AUTO::CSmartPtr<CGameDB>();
    if (!db) return std::nullopt;
    std::list<DROP::S_DROPRACE> races;
    CObjectLock<CGameDB> lock(db.Get());
    CTurnReader reader(*db);
    S_STORAGEITERATOR it = reader.GetFirstRace();
    // A page of -1 ends the walk before anything is read. Each pass starts with a fresh record, so
    // no field of the previous race can linger.
    for (DROP::S_DROPRACE r; it.page != -1 && reader.GetNextRace(it, r); r = DROP::S_DROPRACE()) races.push_back(r);
    return races;
}

std::optional<std::vector<DROP::S_DROPFLEET>> CGroupCommands::FleetsAtGroups(
    CGameDBRegistry* registry, const S_GAMEKEY& key, const std::vector<DROP::S_DROPGROUP>& groups) {
    AUTO::CSmartPtr<CGameDB> db = registry ? registry->Find(key) : AUTO::CSmartPtr<CGameDB>();
    if (!db) return std::nullopt;
    std::vector<DROP::S_DROPFLEET> fleets;
    CObjectLock<CGameDB> lock(db.Get());
    CTurnReader reader(*db);
    S_STORAGEITERATOR it = reader.GetFirstFleetOfRace(key.raceName);
    // Fleets are matched to groups by planet name. A fleet is added once, however many of the
    // groups stand at its planet.
    for (DROP::S_DROPFLEET f; it.page != -1 && reader.GetNextFleet(it, f); f = DROP::S_DROPFLEET())
        if (std::any_of(groups.begin(), groups.end(), [&](const auto& g) { return g.planetName == f.planetName; }))
            fleets.push_back(f);
    return fleets;
}
