/*
 * Makes one turn of a game by running a fixed series of timed phases that change the Game in
 * place. Battles are fought before and after movement, bombing comes before production, and
 * clean-up, scenario events and elections close the turn. The order matters, since phases pass
 * state on through the game: speed factors are reset before each pass of actions, and
 * TurnLocations first collects bomb arrivals and later holds the stored explosions. ITurnHost
 * supplies the folders and takes the log and messages. The turn number goes up only at the end, so
 * all phases see the old one.
 */
#include "server/turn/TurnEngine.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <chrono>
#include <map>

#include "server/kernel/Game.h"
#include "server/kernel/KernelFunctors.h"
#include "server/kernel/KernelTables.h"
#include "server/kernel/KernelText.h"
#include "server/kernel/ModifierContext.h"
#include "server/turn/Battle.h"
#include "server/turn/Elections.h"
#include "server/turn/Explosions.h"
#include "server/turn/OrderArguments.h"
#include "server/turn/ScenarioEvents.h"

namespace VORLAX_TURN {

using namespace VORLAX_KERNEL;

namespace {

// Times one phase and logs it with its duration.
class PhaseTimer {
public:
    // Host and game are held by reference and must outlive the timer.
    PhaseTimer(ITurnHost& host, const Game& game) : m_host(host), m_game(game) {}
    template <class Fn>
    void operator()(int number, const char* name, Fn&& fn) {
        // The steady clock keeps the duration right when the system time is changed during a
        // phase. The line is logged after the work, so a phase that throws leaves none.
        const auto start = std::chrono::steady_clock::now();
        fn();
        const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        m_host.Log(m_game, StringPrintf("* Turn %d phase %d (%s): %.1f ms\n", m_game.Turn, number, name, ms));
    }

private:
    ITurnHost& m_host;
    const Game& m_game;
};

void ForLiving(Game& game, void (Race::*step)()) {
    for (Race& r : game.Races)
        if (!r.isOut) (r.*step)();
}

void MergeAll(Game& game) {
    for (Race& r : game.Races) r.MergeGroups();
}

// Scenario actions multiply these factors, so without a reset before each pass the effects would
// pile up.
void ResetSpeedFactors(Game& game) {
    for (Race& r : game.Races)
        if (!r.isOut)
            for (Group& g : r.groups) g.speedFactor = 1.0;
}

// A race whose idle counter reached 10 leaves; its bombs go off first (their
// places are noted as turn locations, which the caller turns into explosions).
void StartOfTurn(Game& game, Race& r) {
    if (!r.isOut && r.sleepTime >= 10) {
        if (game.HasBombs())
            for (const Group& g : r.groups) g.RegisterBomb();
        // Leaving by idleness is the game's own rule: the race keeps no wipe turn, which only a scenario gives.
        r.Quit();
    }
    // The battle lists have to last until here, because the orders given between turns read them
    // to see which ship types fought.
    r.battlesRound1.clear();
    r.battlesRound2.clear();
    r.bombedPlanets.clear();
    r.ready = false;
    std::for_each(r.groups.begin(), r.groups.end(), ShipTypeUnmark(r));
    // Types retired by a rename leave here, which is why RenameShipTypeOrder offers their name for
    // the next turn only.
    for (ShipType& t : r.shipTypes) t.DeleteIfRetired();
    // Taken before the angry mode phase, which may overwrite the relations.
    r.previousRelations = r.relations;
}

// Bomb arrivals the movement step noted become explosions.
void TakeArrivedBombs(Game& game, size_t from) {
    // Only entries added since `from` was noted are turned into explosions, and then they are cut
    // off. With 2 entries before and 5 now, entries 2, 3 and 4 are used and the size returns to 2.
    for (size_t i = from; i < game.TurnLocations.size(); ++i) {
        const SLocation key = game.TurnLocations[i].key;
        AddExplosion(game, key.planet, key.race, key.group);
    }
    game.TurnLocations.resize(from);
}

// The stored form of the turn's explosions, as the game database keeps them.
void StoreExplosions(Game& game) {
    game.TurnLocations.clear();
    for (const Explosion& x : game.Explosions) {
        STurnLocation loc(x.place);
        loc.Weight = x.fraction;
        loc.Distance = x.distance;
        // The stored form knows these values by position alone, so their order has to stay.
        const double values[8] = {x.sizeLost,    x.resourcesGained, x.populationLost, x.colonistsLost,
                                  x.capitalLost, x.industryLost,    x.materialsLost,  x.shipMass};
        std::copy(std::begin(values), std::end(values), loc.extra);
        loc.flag = x.destroyed ? 1 : 0;
        loc.Observers = {x.owners.begin(), x.owners.end()};
        game.TurnLocations.push_back(loc);
    }
}

// The groups of all races fill the table before any planet suffers, so no planet changes while the
// bombing is still being added up.
void Bombing(Game& game) {
    BombingTable table;
    std::for_each(game.Races.begin(), game.Races.end(), LiveRaceGroupStep(table));
    for (Planet& p : game.Planets) p.SufferBombing(table);
}

// The conversion throws when the folder's bytes cannot be read as text. An empty name will do
// then, as the battle callback ignores this form and uses the path itself.
std::u16string WideFolder(const std::filesystem::path& folder) {
    try {
        return folder.u16string();
    } catch (const std::exception&) {
        return {};
    }
}

size_t GroupCount(const Game& game) {
    size_t n = 0;
    for (const Race& r : game.Races) n += r.groups.size();
    return n;
}

// The battles of a round at every planet. A battle that hands an artefact to
// another race adds a group, which may move that race's groups: the list of
// groups by planet is then taken again.
void FightBattles(Game& game, int round, const std::filesystem::path& data) {
    // Must be in step with the races' groups, since each battle gets its planet's entry from here.
    auto present = GroupsInBattlePosition(game);
    size_t groups = GroupCount(game);
    BattleFilePacker packer(game, data);
    // The protocol files go to the data folder as the engine has it: its bytes
    // need not be text the wide form can hold.
    auto battle = [&](Planet& p, int32_t r, const std::u16string&) {
        const bool fought = FightBattle(game, p, r, data, present[p.number], &packer);
        // A changed total is the sign that a group was added, so the list is taken again before
        // the next planet.
        if (GroupCount(game) != groups) {
            present = GroupsInBattlePosition(game);
            groups = GroupCount(game);
        }
        return fought;
    };
    std::for_each(game.Planets.begin(), game.Planets.end(),
                  BattleRoundStep<decltype(battle)>(round, WideFolder(data), battle));
    packer.Finish();
}

}  // namespace

// Works in two passes: the context first gathers from all races and only then is applied to any,
// so no race is modified on the strength of a half-filled context. ProcessTurn calls it before
// each round of battles, the second time after movement has changed who is where.
void UpdateHeroModifiers(Game& game) {
    ModifierContext context;
    for (const Race& r : game.Races) r.ApplyGroupStep(context);
    for (Race& r : game.Races) r.ApplyGroupModifiers(context);
}

// For each race, loads its groups in orbit over its own planets, then sends loaded and empty
// groups along the planets' routes. Loading comes first because it asks for groups still in orbit,
// and the route depends on what was loaded. Groups in fleets are left alone.
void RunCargoRoutes(Game& game) {
    for (Race& race : game.Races) {
        if (race.isOut) continue;
        for (Group& g : race.groups) {
            if (g.ships <= 0 || g.state != In_Orbit || g.IsInFleet() || !(g.cargo > 0)) continue;
            const double capacity = g.GetCargoCapacity();
            if (!(g.cargoLoad < capacity)) continue;
            Planet* p = game.PlanetAt(g.destination);
            if (!p || p->owner != race.number) continue;
            // Colonists are tried first, then capital, then materials. Goods without a route from
            // this planet are not loaded.
            const int kinds[] = {2, 0, 1};
            for (int kind : kinds) {
                double& stock = kind == 0 ? p->capital : kind == 1 ? p->materials : p->colonists;
                // A group with goods aboard may only add more of the same kind; an empty one, or
                // one with cargo type 3, takes any.
                const bool compatible = g.cargoType == 3 || g.cargoLoad <= 0 || g.cargoType == kind;
                if (p->GetRoute(kind) < 0 || !(stock > 0) || !compatible) continue;
                // Load and capacity are per ship, the stock is for the whole planet. Five ships
                // with capacity 10 and load 4 have room for 30; from a stock of 20 they take 20,
                // and each ship rises to 8. Groups earlier in the list draw on the stock first.
                const double amount = std::min(stock, (capacity - g.cargoLoad) * g.ships);
                stock -= amount;
                g.cargoLoad += amount / g.ships;
                g.cargoType = kind;
                // One kind of goods for each group; the first that fits ends the search.
                break;
            }
        }
        for (Group& g : race.groups) {
            if (g.ships <= 0 || g.state != In_Orbit || g.IsInFleet() || !(g.cargo > 0)) continue;
            const Planet* p = game.PlanetAt(g.destination);
            if (!p || p->owner != race.number || !(g.GetOwnSpeed() > 0)) continue;
            // Route 3 is the one for groups that carry nothing.
            const int kind = g.cargoLoad > 0 && g.cargoType >= 0 && g.cargoType <= 2 ? g.cargoType : 3;
            const int route = p->GetRoute(kind);
            if (route >= 0) g.SendTo(route);
        }
    }
}

// Collects the lower-case race names from order files for the next three turns. At turn 12,
// "13_Abc.ord" gives "abc", while a file for turn 16 is ignored. A folder that cannot be opened
// gives an empty set.
std::set<std::string> RacesWithPendingOrders(const std::filesystem::path& pendingFolder, int turn) {
    std::set<std::string> names;
    DIR* dir = ::opendir(pendingFolder.c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string file = entry->d_name;
        bool wanted = false;
        for (int k = 1; k <= 3; ++k)
            wanted = wanted || ::fnmatch((std::to_string(turn + k) + "_*.ord").c_str(), file.c_str(), 0) == 0;
        struct stat st {};
        // A directory with a matching name is no order file, and an entry that cannot be read by
        // stat is passed over.
        if (!wanted || ::stat((pendingFolder / file).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        const std::string title = file.substr(0, file.size() - 4);
        // The cut is at the first underscore, so a race name may have its own: "13_a_b.ord" gives
        // "a_b".
        names.insert(AsciiLower(title.substr(title.find('_') + 1)));
    }
    ::closedir(dir);
    return names;
}

// Returns true when the turn number has moved on, false when no turn was made. A game with
// Anonymizer set only counts the turn and runs no phase.
bool ProcessTurn(Game& game, ITurnHost& host) {
    if (game.Anonymizer) {
        ++game.Turn;
        return true;
    }
    if (game.IsCompleted() || game.IsWaitingForPlayers()) return false;
    game.WallMessageCount = 0;
    // A turn made because all races were ready uses up one later call. If all are ready at turn 5
    // it runs and sets the flag; the next call with someone not ready only clears the flag, and
    // the one after that makes turn 6.
    if (game.AreAllRacesReady()) {
        game.EarlyTurnMade = true;
    } else if (game.EarlyTurnMade) {
        game.EarlyTurnMade = false;
        return false;
    }
    const std::filesystem::path data = host.DataFolder(game);
    const std::filesystem::path pending = host.PendingFolder(game);
    PhaseTimer phase(host, game);
    game.TurnLog.clear();

    phase(0, "universe", [&] { DrawUniverseEvents(game); });
    const bool unstable = game.IsUniverseUnstableNow();
    // A disaster phase runs only when the universe is unstable this turn and its number is the one
    // drawn in phase 0, so at most one kind strikes.
    auto disaster = [&](int n) { return unstable && game.UnfavourableEvent == n; };

    phase(1, "explosions emptied", [&] {
        game.Explosions.clear();
        game.TurnLocations.clear();
        game.BattleFileTexts.Clear();
    });
    phase(2, "speed factors", [&] { ResetSpeedFactors(game); });
    phase(3, "actions 1", [&] { ApplyActions(game, true, false); });
    phase(4, "start of turn", [&] {
        const size_t before = game.TurnLocations.size();
        for (Race& r : game.Races)
            if (!r.isOut) StartOfTurn(game, r);
        TakeArrivedBombs(game, before);
    });
    phase(5, "planet battle records", [&] {
        std::for_each(game.Planets.begin(), game.Planets.end(),
                      PlanetBattleReset(static_cast<int32_t>(game.Races.size())));
        for (Planet& p : game.Planets) p.battleInRound1 = p.battleInRound2 = 0;
    });
    phase(6, "hero modifiers", [&] { UpdateHeroModifiers(game); });
    phase(7, "disorganization", [&] {
        if (disaster(6)) ForLiving(game, &Race::Disorganization);
    });
    phase(8, "peaceful mode", [&] {
        if (disaster(10)) ForLiving(game, &Race::PeacefulMode);
    });
    phase(9, "angry mode", [&] {
        if (!disaster(11)) return;
        for (Race& r : game.Races)
            if (!r.isOut && !r.favoured) {
                // The list is sized to the number of races, so each race number is a valid index;
                // all entries are 0 but the race's own.
                r.relations.assign(game.Races.size(), 0);
                r.relations[r.number] = 1;
            }
    });
    phase(10, "metal fatigue", [&] {
        if (disaster(8)) ForLiving(game, &Race::MetalFatigue);
    });
    phase(11, "drank navigators", [&] {
        if (disaster(13)) ForLiving(game, &Race::DrankNavigators);
    });
    phase(12, "merge", [&] { MergeAll(game); });
    phase(13, "battles 1", [&] { FightBattles(game, 1, data); });
    phase(14, "merge", [&] { MergeAll(game); });
    // Comes before movement, so groups sent along a route set off in this same turn.
    phase(15, "cargo routes", [&] { RunCargoRoutes(game); });
    // Cargo routes have just sent more groups on their way. The factors start again from 1 and the
    // speed actions are repeated, so that these groups are covered and the others are not speeded
    // up twice.
    phase(16, "speed factors", [&] { ResetSpeedFactors(game); });
    phase(17, "actions 1 again", [&] { ApplyActions(game, true, true); });
    phase(18, "movement", [&] {
        const size_t before = game.TurnLocations.size();
        ForLiving(game, &Race::MoveGroups);
        TakeArrivedBombs(game, before);
    });
    phase(19, "merge", [&] { MergeAll(game); });
    phase(20, "hero modifiers", [&] { UpdateHeroModifiers(game); });
    phase(21, "battles 2", [&] { FightBattles(game, 2, data); });
    phase(22, "merge", [&] { MergeAll(game); });
    phase(23, "explosions", [&] {
        if (game.HasBombs()) ResolveExplosions(game);
        // Runs with or without bombs, so TurnLocations always ends up matching this turn's
        // explosions.
        StoreExplosions(game);
    });
    phase(24, "bombing", [&] { Bombing(game); });
    // Must come before the production phases, so that it records what each planet was set to make
    // this turn. Orders that delete a type or science look at this record.
    phase(25, "previous production", [&] {
        for (Planet& p : game.Planets) p.RememberProduction();
    });
    phase(26, "turbo research", [&] {
        if (game.IsTurboTechnologies())
            for (Planet& p : game.Planets) p.ResearchTurbo();
    });
    phase(27, "ship production", [&] {
        for (Planet& p : game.Planets) p.BuildShips();
    });
    phase(28, "planet movement", [&] {
        if (game.IsPlanetsMovement())
            for (Planet& p : game.Planets)
                if (p.IsMoveSubject()) p.Move();
    });
    phase(29, "production", [&] {
        for (Planet& p : game.Planets) p.Produce();
    });
    phase(30, "merge", [&] { MergeAll(game); });
    // Until here upgrading groups are not in orbit by their state, which kept them out of this
    // turn's cargo routes.
    phase(31, "upgrades done", [&] {
        for (Race& r : game.Races)
            for (Group& g : r.groups)
                if (g.state == Upgrade) g.state = In_Orbit;
    });
    phase(32, "death of spies", [&] {
        if (disaster(5)) ForLiving(game, &Race::DeathOfSpies);
    });
    phase(33, "route unloading", [&] { ForLiving(game, &Race::UnloadAtRouteDestinations); });
    phase(34, "goods dropped", [&] {
        if (disaster(12)) ForLiving(game, &Race::DropGoods);
    });
    std::set<std::string> waiting;
    // Read before the groups are tidied, because TidyGroups is given these names.
    phase(35, "pending orders", [&] { waiting = RacesWithPendingOrders(pending, game.Turn); });
    phase(36, "groups compacted", [&] {
        for (Race& r : game.Races)
            if (!r.isOut) r.TidyGroups(waiting);
    });
    phase(37, "production available", [&] {
        for (Planet& p : game.Planets) {
            p.L = p.GetProductionPower();
            p.spentProduction = 0;
        }
    });
    phase(38, "end of turn", [&] {
        for (Race& r : game.Races) r.StartTurn(game.IsFlamesLimitation());
    });
    // Planets may have moved in phase 28, so groups between two planets need their distance worked
    // out again.
    phase(39, "distances", [&] {
        if (!game.IsPlanetsMovement()) return;
        for (Race& r : game.Races)
            if (!r.isOut)
                for (Group& g : r.groups)
                    if (g.ships > 0 && g.destination != g.origin) g.RecomputeDistance();
    });
    phase(40, "actions 2", [&] { ApplyActions(game, false, false); });
    phase(41, "counters", [&] { ApplyCounters(game); });
    phase(42, "visibility", [&] { game.UpdatePlanetVisibility(); });
    phase(43, "messages", [&] { SendMessages(game, host); });
    phase(44, "elections", [&] { RunElections(game); });
    phase(45, "game over messages", [&] {
        // The game was not completed when the turn began, so if it is now, it ended in this turn
        // and the final messages go out once.
        if (game.IsCompleted()) SendFinalMessages(game, host);
    });
    // The log takes whole lines.
    for (const std::string& line : game.TurnLog) host.Log(game, line + "\n");
    game.TurnLog.clear();
    ++game.Turn;
    // Compared with the new turn number: when the turn goes from 7 to 8, a password with lastTurn
    // 8 is removed and one with 9 stays. Taking the iterator from erase keeps the loop valid.
    for (auto it = game.TempPasswords.begin(); it != game.TempPasswords.end();)
        it = it->second.lastTurn <= game.Turn ? game.TempPasswords.erase(it) : std::next(it);
    return true;
}

}  // namespace VORLAX_TURN
