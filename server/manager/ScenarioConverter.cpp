/*
 * Turns a parsed scenario into the game's own races, planets, groups and events. Check throws on
 * data the other steps could not index or store, and changes nothing. MakeRaces then fills the
 * race slots by id, MakePlanets replaces the planet vector and attaches it to those races, and
 * PlaceGroups runs over the races. MakeEvents turns the planet names in actions into numbers, so
 * the planets must already carry their names, whether they come from the scenario or from a
 * generated map. The scenario is only read; results go into the game passed in.
 */
#include "server/manager/ScenarioConverter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <set>

#include "platform/CodePage.h"
#include "server/manager/GamesManager.h"
#include "server/scenario/KernelShipTypes.h"
#include "server/scenario/NumberText.h"
#include "server/scenario/ScenarioException.h"
#include "server/scenario/ScenarioGroupPlacer.h"

namespace VORLAX_KERNEL {

namespace {

using SCENARIO::CScenario;
using SCENARIO::CScenarioException;

// Names of the map and of teams are kept in code page 866, as the generated maps name them.
std::string Dos(const std::u16string& text) { return CodePage::FromUtf16(text, CodePage::Cp866); }
// Narrow scenario texts come in the ANSI code page.
std::string AnsiToDos(const std::string& text) {
    return CodePage::Recode(text, CodePage::AnsiCodePage(), CodePage::Cp866);
}

// Does not return, so code after a failed test in Check may rely on the tested condition.
[[noreturn]] void Refuse(const std::string& text) { throw CScenarioException(text); }

std::string Quoted(const std::string& name) { return "\"" + PrintableName(name) + "\""; }

bool Finite(double x) { return std::isfinite(x); }

// Turn numbers are unsigned in the scenario and signed in the game. The clamp keeps a huge bound
// at the top of the range: 4294967295 becomes 2147483647, where a plain cast would give -1.
void CopyTurns(const SCENARIO::TurnRecords::TurnsRanges& from, ScenarioEntry& to) {
    to.Ranges.clear();
    for (const auto& [first, last] : from.ranges)
        to.Ranges.emplace_back(static_cast<int32_t>(std::min<uint32_t>(first, INT32_MAX)),
                               static_cast<int32_t>(std::min<uint32_t>(last, INT32_MAX)));
    // One number selects the special mode, so at most one of the three flags is set; a value
    // outside 1 to 3 leaves all of them 0.
    to.Suspended = from.special == 1 ? 1 : 0;
    to.OddTurns = from.special == 2 ? 1 : 0;
    to.EvenTurns = from.special == 3 ? 1 : 0;
}

// Names that match no planet are dropped and repeated names collapse into one number, so the
// result may be smaller than the list, or empty.
std::set<int32_t> PlanetSet(const Game& game, const std::vector<std::u16string>& names) {
    std::set<int32_t> numbers;
    for (const std::u16string& name : names)
        if (const int n = game.FindPlanetByName(Dos(name)); n >= 0) numbers.insert(n);
    return numbers;
}

// Looks names up at the moment of the call, so planets renamed or renumbered afterwards would
// leave the action pointing at the wrong ones.
ScenarioAction ToKernelAction(const Game& game, const CScenario::Action& a) {
    ScenarioAction k;
    CopyTurns(a, k);
    k.Kind = a.destination;
    k.SubKind = a.target;
    k.Operation = a.action;
    // The one number of an action: a percentage for the game's rules, the
    // speed multiplier of the group speed actions.
    k.Amount = a.destination == 1 ? SCENARIO::LeadingDouble(a.text) : a.GetValue();
    k.Factor = a.GetValue();
    k.Flag = a.flag ? 1 : 0;
    // Game actions carry their text as the node's own text, the others a planet name.
    const std::u16string& nameText = a.destination == 1 ? a.text : a.planet;
    // Vertices go into a list because their order and repeats matter for an outline: planets 7, 2,
    // 5 stay in that order, where a set would give 2, 5, 7.
    if (a.action == 10) {
        // An unknown vertex stays as -1, which the speed region skips.
        for (const std::u16string& vertex : a.to) k.Values.push_back(game.FindPlanetByName(Dos(vertex)));
    } else {
        k.Set1 = PlanetSet(game, a.from);
        k.Set2 = PlanetSet(game, a.to);
    }
    // Targets 16 and 17 keep the text itself. For the others a non-empty text is looked up as a
    // planet name, and an empty one leaves Target at its default.
    if (a.target == 16 || a.target == 17)
        k.Text = Dos(nameText);
    else if (!nameText.empty())
        k.Target = game.FindPlanetByName(Dos(nameText));
    return k;
}

}  // namespace

// The listed planets make up the map only when their count equals the declared number. With 5
// planets listed and 20 declared the map counts as generated; zero of both counts as an own map.
bool ScenarioConverter::HasOwnMap() const {
    return static_cast<int64_t>(m_scenario.planets.size()) == m_scenario.planets_num;
}

// Stops at the first problem found. The race count is tested first because the tables below are
// sized by it.
void ScenarioConverter::Check() const {
    const CScenario& s = m_scenario;
    const int64_t races = static_cast<int64_t>(s.races.size());
    if (races < 1) Refuse("The scenario has no races.");
    if (races > kMaxRaces) Refuse("Too many races (" + std::to_string(races) + ") in the scenario.");
    if (s.planets_num < 0 || s.planets_num > kMaxPlanets || s.planets.size() > static_cast<size_t>(kMaxPlanets))
        Refuse("Invalid planets number " + std::to_string(s.planets_num) + " in the scenario.");
    // The finiteness test is needed because NaN compares false with everything and would pass both
    // range tests.
    if (!Finite(s.mapsize) || s.mapsize <= 0 || s.mapsize > kMaxMapSize) Refuse("Invalid map size in the scenario.");
    if (!HasOwnMap()) {
        // A generated map needs room for every race's worlds.
        const int64_t perRace = s.options.find('3') != std::string::npos ? 3 : 1;
        // With option '3' four races need at least 12 planets, so 11 are refused; without it 4 are
        // enough.
        if (s.planets_num < perRace * races)
            Refuse("Invalid planets number " + std::to_string(s.planets_num) + " in the scenario.");
        if (s.mapsize < kMinMapSize && s.options.find('6') == std::string::npos)
            Refuse("Invalid map size in the scenario.");
    }

    std::vector<int> seen(static_cast<size_t>(races), 0);
    std::set<std::string> names;
    for (const CScenario::Race& r : s.races) {
        // The range tests come before the index, and the post-increment reads 0 on the first use
        // of an id. Ids that pass are exactly 0 to races - 1: with three races 2, 0, 1 is
        // accepted, while 0, 0, 2 and 0, 1, 3 are refused. MakeRaces relies on this to fill every
        // slot.
        if (r.id < 0 || r.id >= races || seen[static_cast<size_t>(r.id)]++)
            Refuse("Races IDs are duplicated or missed.");
        // Unnamed races are exempt, so several may have an empty name.
        if (!r.name.empty() && !names.insert(r.name).second) Refuse("Race name " + Quoted(r.name) + " is used twice.");
        // Both kinds of design share one limit because ToKernelRace puts them into one list; the
        // groups and heroes below are counted together for the same reason.
        if (r.shiptypes.size() + r.heroestypes.size() > kMaxScenarioDesigns)
            Refuse("Too many ship types in " + Quoted(r.name) + " description.");
        if (r.sciences.size() > kMaxScenarioSciences)
            Refuse("Too many sciences in " + Quoted(r.name) + " description.");
        if (r.groups.size() + r.heroes.size() > kMaxScenarioGroups)
            Refuse("Too many groups in " + Quoted(r.name) + " description.");
        // Ordinary groups and heroes are each looked up in their own table, so a hero that names
        // an ordinary design is refused.
        for (const auto& g : r.groups)
            if (!r.shiptypes.count(g.name))
                Refuse("Unspecified ship type " + Quoted(g.name) + " in " + Quoted(r.name) + " description.");
        for (const auto& h : r.heroes)
            if (!r.heroestypes.count(h.name))
                Refuse("Unspecified heroes type " + Quoted(h.name) + " in " + Quoted(r.name) + " description.");
        // Rejects negative locations on either kind of map. A group of zero ships passes.
        auto checkGroup = [&](const CScenario::Race::Group& g) {
            if (g.num < 0 || g.location < 0 || !Finite(g.cargo_weight) || g.cargo_weight < 0)
                Refuse("Invalid group in " + Quoted(r.name) + " description.");
        };
        // On the scenario's own map a location is a planet number.
        auto checkLocation = [&](const CScenario::Race::Group& g, const char* what) {
            // On an own map of 10 planets locations 0 to 9 pass and 10 is refused. On a generated
            // map no upper bound is tested here.
            if (HasOwnMap() && g.location >= s.planets_num)
                Refuse(std::string(what) + std::to_string(g.location) + " in " + Quoted(r.name) + " description.");
        };
        for (const auto& g : r.groups) checkLocation(g, "Invalid group location ");
        for (const auto& h : r.heroes) checkLocation(h, "Invalid heroes location ");
        for (const auto& g : r.groups) checkGroup(g);
        for (const auto& h : r.heroes) checkGroup(h);
    }

    std::set<std::string> planetNames;
    for (const CScenario::Planet& p : s.planets) {
        // An owner of -1 marks a planet without one.
        if (p.owner != -1 && (p.owner < 0 || p.owner >= races))
            Refuse("Planet " + Quoted(Dos(p.name)) + " has got an invalid owner.");
        // Compared after conversion, the form in which planets are stored and looked up, so two
        // texts that convert to the same bytes count as duplicates.
        const std::string name = Dos(p.name);
        if (!name.empty() && !planetNames.insert(name).second)
            Refuse("Planet name " + Quoted(name) + " is used twice.");
    }

    // Counts memberships per race; a race left at zero is accepted and stays without a team.
    std::vector<int> inTeam(static_cast<size_t>(races), 0);
    for (const auto& team : s.teams)
        for (const auto& [id, raceName] : team.members) {
            if (id < 0 || id >= races) Refuse("Team " + Quoted(Dos(team.name)) + " has got an invalid member.");
            // A race keeps one team; listed twice it would take two sets of home worlds.
            if (inTeam[static_cast<size_t>(id)]++)
                Refuse("Race #" + std::to_string(id) + " is a member of more than one team.");
        }

    for (const auto& m : s.messages)
        if (m.kind == 3 && m.race != -1 && (m.race < 0 || m.race >= races))
            Refuse("Private message has got an invalid race.");
    if (s.conditions.size() > kMaxScenarioEvents || s.counters.size() > kMaxScenarioEvents ||
        s.preactions.size() > kMaxScenarioEvents || s.actions.size() > kMaxScenarioEvents ||
        s.messages.size() > kMaxScenarioEvents)
        Refuse("Too many events in the scenario.");
}

// The race is built with a null game, and MakeRaces attaches it once it is in place. Its groups
// carry technology, numbers and cargo but no design or location; those stay in the scenario that
// PlaceGroups hands to the placer.
Race ScenarioConverter::ToKernelRace(const CScenario::Race& r) {
    Race race(nullptr, r.id, r.name, r.name + "_" + r.password, r.address, "-", std::to_string(r.id), 0);
    race.drive = r.drive;
    race.weapons = r.weapons;
    race.shields = r.shields;
    race.cargo = r.cargo;
    race.x = r.X;
    race.y = r.Y;
    race.pack = r.archive;
    race.codepage = r.codepage;
    // Each race starts out voting for itself.
    race.voteFor = r.id;
    race.isBot = r.type == 1;
    race.roleMode = r.role_state;
    for (const auto& [name, design] : r.shiptypes) race.shipTypes.push_back(SCENARIO::ToKernelShipType(name, design));
    for (const auto& [name, design] : r.heroestypes) race.shipTypes.push_back(SCENARIO::ToKernelShipType(name, design));
    for (const auto& [name, level] : r.sciences)
        race.sciences.emplace_back(name, level.drive, level.weapons, level.shields, level.cargo);
    auto toGroup = [](const CScenario::Race::Group& s) {
        Group g;
        g.drive = s.drive;
        g.weapons = s.weapons;
        g.shields = s.shields;
        g.cargo = s.cargo;
        g.ships = s.num;
        g.cargoType = s.cargo_type;
        g.cargoLoad = s.cargo_weight;
        return g;
    };
    for (const auto& s : r.groups) race.groups.push_back(toGroup(s));
    for (const auto& h : r.heroes) {
        Group g = toGroup(h);
        g.isHero = 1;
        g.heroKind = h.kind;
        g.initialShips = g.ships;
        g.friendsModifier = SCENARIO::ToModifier(h.to_friends);
        g.enemiesModifier = SCENARIO::ToModifier(h.to_enemies);
        race.groups.push_back(g);
    }
    return race;
}

Planet ScenarioConverter::ToKernelPlanet(const CScenario::Planet& s) {
    Planet p;
    p.x = s.X;
    p.y = s.Y;
    p.owner = s.owner;
    p.kind = s.idx3;
    p.size = s.size;
    p.population = s.pop;
    p.industry = s.ind;
    p.resources = s.res;
    p.capital = s.cap;
    p.materials = s.mat;
    p.colonists = s.col;
    p.L = s.L;
    p.name = Dos(s.name);
    // Current and previous production start equal, so comparing them shows no change at the start.
    p.productionKind = p.previousProductionKind = s.prod_type;
    p.productionSubject = p.previousProductionSubject = Dos(s.prod_name);
    return p;
}

void ScenarioConverter::MakeRaces(Game& game) const {
    const size_t n = m_scenario.races.size();
    game.Races.assign(n, Race());
    // Slots follow the id, not the order in the scenario: a race listed first with id 2 lands in
    // Races[2].
    for (const CScenario::Race& r : m_scenario.races) game.Races[static_cast<size_t>(r.id)] = ToKernelRace(r);
    // Attaching waits until each race sits in its final slot, since the assignment above would
    // overwrite anything set earlier.
    for (Race& r : game.Races) {
        r.team = -1;
        r.AttachToGame(&game);
    }
    game.Teams.clear();
    for (const auto& team : m_scenario.teams) {
        STeam kernelTeam(Dos(team.name));
        for (const auto& member : team.members) {
            kernelTeam.members.push_back(member.first);
            // The team is pushed after its members are handled, so the current size is its index:
            // 0 for the first team.
            game.Races[static_cast<size_t>(member.first)].team = static_cast<int32_t>(game.Teams.size());
        }
        game.Teams.push_back(kernelTeam);
    }
}

void ScenarioConverter::MakePlanets(Game& game) const {
    game.Planets.clear();
    game.Planets.reserve(m_scenario.planets.size());
    for (const CScenario::Planet& p : m_scenario.planets) game.Planets.push_back(ToKernelPlanet(p));
    // Ownership lists are emptied first, so that attaching starts from nothing and old entries do
    // not survive the replaced vector.
    for (Race& r : game.Races) r.ownedPlanets.clear();
    PlanetAttacher attach(game);
    // A separate pass over the finished vector, so no planet moves in memory while it is being
    // attached.
    for (Planet& p : game.Planets) attach(p);
    if (game.IsSuperBlind()) {
        HomeWorldSetter home(game);
        for (Planet& p : game.Planets) home(p);
    }
}

void ScenarioConverter::PlaceGroups(Game& game) const {
    std::for_each(game.Races.begin(), game.Races.end(), SCENARIO::ScenarioGroupPlacer(m_scenario));
}

// Replaces every event list rather than adding to it, so a repeated call does not double the
// events.
void ScenarioConverter::MakeEvents(Game& game) const {
    game.Conditions.clear();
    for (const auto& c : m_scenario.conditions) {
        ScenarioCondition k;
        CopyTurns(c, k);
        k.Comment = Dos(c.comment);
        k.Kind = c.type;
        k.Value = c.value;
        // Only types 6 to 10 use the text as a planet name; it is stored as a name, unlike in
        // actions, which hold numbers.
        if (c.type >= 6 && c.type <= 10) k.PlanetName = Dos(c.text);
        game.Conditions.push_back(k);
    }
    game.Counters.clear();
    for (const auto& c : m_scenario.counters) {
        ScenarioCounter k;
        CopyTurns(c, k);
        k.Kind = c.destination;
        k.SubKind = c.type;
        k.Value = c.multiplier;
        k.PlanetName = Dos(c.planet);
        game.Counters.push_back(k);
    }
    game.PreActions.clear();
    for (const auto& a : m_scenario.preactions) game.PreActions.push_back(ToKernelAction(game, a));
    game.Actions.clear();
    for (const auto& a : m_scenario.actions) game.Actions.push_back(ToKernelAction(game, a));
    game.ScenarioMessages.clear();
    for (const auto& m : m_scenario.messages) {
        ScenarioMessage k;
        CopyTurns(m, k);
        k.Kind = m.kind;
        k.SubKind = m.wall_type;
        k.Text = Dos(m.text);
        // Check has limited this race to -1 or a valid id, so it is copied as it stands.
        if (m.kind == 3) k.Target = m.race;
        if (m.kind == 4) {
            // A hypercast goes from the planet its sender names to the planet it names.
            k.PlanetName1 = AnsiToDos(m.from);
            k.PlanetName2 = AnsiToDos(m.planet);
        }
        game.ScenarioMessages.push_back(k);
    }
    // Comes last so that it sees all the lists filled.
    game.ResolveScenarioState();
}

}  // namespace VORLAX_KERNEL
