/*
 * Answers questions about the state of one game and updates what follows from it: lookups, map
 * distances, war and peace, votes, planet visibility, the choice of a firing group and the
 * scenario outcome. Lookups return null or -1 for what does not exist, and the relation tests
 * build on them, so a bad race number gives false. Visibility is derived from the races' presence
 * and from TurnLocations, so both must be up to date before UpdatePlanetVisibility runs.
 */
#include "server/kernel/Game.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>

#include "server/kernel/KernelFunctors.h"
#include "server/kernel/KernelRandom.h"
#include "server/kernel/KernelText.h"

namespace VORLAX_KERNEL {

// Letters are case-sensitive: 'T' and 't' are different options. The order here is the order of
// lines in OptionsText, and an entry with an empty text is never listed there.
const GameOptionInfo g_GameOptions[30] = {
    {'6', ""},
    {'3', "3 planets version."},
    {'K', "Clustered map."},
    {'L', "Drive limit enabled."},
    {'V', "V command disabled."},
    {'H', "Blind."},
    {'C', "Kill produce Cap version."},
    {'T', "Towing version."},
    {'F', "Terraforming version."},
    {'D', "Planet-defence version."},
    {'g', "GIFT command disabled."},
    {'A', "A command disabled."},
    {'S', "Super blind."},
    {'_', "Turbo-technologies."},
    {'U', "Hide changing of production."},
    {'M', "Planets movement."},
    {'W', "Nonlinear technologies."},
    {'B', "+1 of mass production."},
    {'P', "Poor map."},
    {'N', "Novice mode."},
    {'t', "Team mode."},
    {'R', "Researching disabled."},
    {'m', "Mass <= CargoTech."},
    {'b', "Bombs."},
    {'d', "Disabled trustee relations."},
    {'e', "Collecting experience."},
    {'f', "Flames limitation."},
    {'u', "Turbo-production."},
    {'2', "Without drones."},
    {'v', "Unstable Universe."},
};

// These three take the option string itself, so they need no Game.
bool OptionsHaveOption6(std::string_view options) { return options.find('6') != std::string_view::npos; }
bool OptionsAreThreePlanetsVersion(std::string_view options) { return options.find('3') != std::string_view::npos; }
bool OptionsAreClusteredMap(std::string_view options) { return options.find('K') != std::string_view::npos; }

std::string Game::OptionsText() const {
    std::string text;
    for (const auto& option : g_GameOptions)
        if (!option.text.empty() && HasOption(option.letter)) {
            text += option.text;
            text += '\n';
        }
    return text;
}

Planet* Game::PlanetAt(int i) { return i >= 0 && i < GetPlanetCount() ? &Planets[i] : nullptr; }
const Planet* Game::PlanetAt(int i) const { return i >= 0 && i < GetPlanetCount() ? &Planets[i] : nullptr; }
Race* Game::RaceAt(int i) { return i >= 0 && i < GetRaceCount() ? &Races[i] : nullptr; }
const Race* Game::RaceAt(int i) const { return i >= 0 && i < GetRaceCount() ? &Races[i] : nullptr; }

STeam* Game::GetTeam(int i) { return i >= 0 && i < GetTeamCount() ? &Teams[i] : nullptr; }
const STeam* Game::GetTeam(int i) const { return i >= 0 && i < GetTeamCount() ? &Teams[i] : nullptr; }

std::string Game::GetTeamName(int i) const {
    const STeam* team = GetTeam(i);
    return team ? team->name : std::string();
}

int Game::FindRaceId(const std::string& name) const {
    for (int i = 0; i < GetRaceCount(); ++i)
        if (Races[i].name == name) return i;
    return -1;
}

// A race's own password is tried before the temporary ones. The temporary flag is set only when a
// temporary password, valid for this turn, leads to an existing race.
int Game::FindRaceIdByPassword(const std::string& text, bool* temporary) const {
    if (temporary) *temporary = false;
    // Without this, empty text would match a race whose password is empty.
    if (text.empty()) return -1;
    for (int i = 0; i < GetRaceCount(); ++i)
        if (Races[i].password == text) return i;
    auto it = TempPasswords.find(text);
    if (it == TempPasswords.end() || !it->second.IsValidAt(Turn)) return -1;
    int id = FindRaceId(it->second.raceName);
    if (id >= 0 && temporary) *temporary = true;
    return id;
}

// Searches from the end, so among teams of equal name the last one is found, while FindRaceId
// returns the first.
int Game::FindTeam(const std::string& name) const {
    for (int i = GetTeamCount() - 1; i >= 0; --i)
        if (Teams[i].name == name) return i;
    return -1;
}

int Game::FindPlanetByName(const std::string& name) const {
    for (int i = 0; i < GetPlanetCount(); ++i)
        if (Planets[i].name == name) return i;
    return -1;
}

// A name starting with '#' is compared only with the number under which this race sees each
// planet; other names are compared with the planet's real name.
int Game::FindPlanetNumber(const std::string& name, const Race& race) const {
    bool numbered = !name.empty() && name[0] == '#';
    for (int i = 0; i < GetPlanetCount(); ++i) {
        if (numbered ? PlanetNumberText(race.GetVisiblePlanetNumber(i)) == name : Planets[i].name == name) return i;
    }
    return -1;
}

// An unready race holds up the turn only while its sleepTime is 2 or less; from 3 on it is passed
// over. At least one race must be ready, so a game where all are asleep or out gives false.
bool Game::AreAllRacesReady() const {
    bool anyReady = false;
    for (const Race& race : Races) {
        if (race.isOut) continue;
        if (race.ready)
            anyReady = true;
        else if (race.sleepTime <= 2)
            return false;
    }
    return anyReady;
}

std::vector<RaceRosterEntry> Game::GetRoster() const {
    std::vector<RaceRosterEntry> roster;
    roster.reserve(Races.size());
    for (const Race& race : Races) {
        RaceRosterEntry e;
        e.name = race.name;
        e.isOut = race.isOut ? 1 : 0;
        e.number = race.number;
        e.team = race.team;
        e.captainOf = race.captainOf;
        roster.push_back(std::move(e));
    }
    return roster;
}

// Shifts by one map width at most, so the point must lie less than a full Size outside. With Size
// 200, -3 becomes 197 and 203 becomes 3, while exactly 200 stays.
void Game::NormalizePoint(PointT<double>& point) const {
    if (point.x < 0)
        point.x += Size;
    else if (point.x > Size)
        point.x -= Size;
    if (point.y < 0)
        point.y += Size;
    else if (point.y > Size)
        point.y -= Size;
}

// The map wraps around, so each axis takes the shorter way: with Size 200, x values 10 and 190 are
// 20 apart, not 180. Both points must lie on the map. The result is squared, which is enough for
// comparing distances.
double Game::GetDistance2(const PointT<double>& a, const PointT<double>& b) const {
    double dx = std::fabs(a.x - b.x);
    if (dx >= Size - dx) dx = Size - dx;
    double dy = std::fabs(a.y - b.y);
    if (dy >= Size - dy) dy = Size - dy;
    return dx * dx + dy * dy;
}

double Game::GetDistance(const PointT<double>& a, const PointT<double>& b) const {
    return std::sqrt(GetDistance2(a, b));
}

namespace {
// A missing entry counts as 0, so a race with a short relations list is not at peace with the
// races beyond its end.
int32_t Entry(const std::vector<int32_t>& v, int j) { return j >= 0 && j < static_cast<int>(v.size()) ? v[j] : 0; }
}  // namespace

bool Game::IsAtPeace(int i, int j) const {
    const Race* a = RaceAt(i);
    return a && RaceAt(j) && Entry(a->relations, j) != 0;
}

bool Game::IsEngagedBy(int i, int j) const {
    const Race* a = RaceAt(i);
    return a && RaceAt(j) && Entry(a->engagedBy, j) != 0;
}

bool Game::IsPlanetSmaller(int first, int second) const {
    const Planet* a = PlanetAt(first);
    const Planet* b = PlanetAt(second);
    return a && b && b->size > a->size;
}

// Not symmetric. Race i is at war with j when i has not declared peace, or when j has not either
// and j's engagedBy marks i. If i alone is at peace and there is no such mark, (i, j) gives false
// but (j, i) gives true.
bool Game::AreAtWar(int i, int j) const {
    if (!RaceAt(i) || !RaceAt(j)) return false;
    return !IsAtPeace(i, j) || (!IsAtPeace(j, i) && IsEngagedBy(j, i));
}

bool Game::AreMutualVoters(int i, int j) const {
    const Race* a = RaceAt(i);
    const Race* b = RaceAt(j);
    return a && b && i != j && a->voteFor == j && b->voteFor == i;
}

// std::for_each returns the functor it was given, which carries the sum out of the loop.
double Game::CountVotesFor(int n) const {
    return std::for_each(Races.begin(), Races.end(), VoteCounter(*this, n)).Sum();
}

double Game::GetTotalVotes() const { return std::for_each(Races.begin(), Races.end(), VoteSum()).Sum() / 1000.0; }

void Game::UpdatePlanetVisibility() {
    const int raceCount = GetRaceCount();
    std::map<int, std::set<int32_t>> presence;
    for (const Race& race : Races) {
        if (race.isOut) continue;
        std::set<int32_t>& planets = presence[race.number];
        race.CollectPresencePlanets(planets);
        // -1 is no planet number, so it must not count as a presence.
        planets.erase(-1);
    }
    auto presentAt = [&](int race, int planet) {
        auto it = presence.find(race);
        return it != presence.end() && it->second.count(planet) != 0;
    };
    // Index the location list once per update instead of searching it per planet and race.
    std::set<std::pair<int, int>> seenAtZero;
    // Observers are merged per planet, because several locations can share a planet and differ in
    // race or group.
    std::map<int, std::set<int32_t>> observers;
    for (const STurnLocation& loc : TurnLocations) {
        if (loc.Distance == 0.0) seenAtZero.emplace(loc.key.planet, loc.key.race);
        if (!loc.Observers.empty()) observers[loc.key.planet].insert(loc.Observers.begin(), loc.Observers.end());
    }
    const bool teamMode = IsTeamMode();
    for (Planet& p : Planets) {
        // Starts again from 0 for each race, so sight from an earlier update does not linger.
        p.visibleTo.assign(raceCount, 0);
        for (int r = 0; r < raceCount; ++r) {
            bool sees = Completed || p.owner == r || seenAtZero.count({p.number, r}) != 0;
            if (!sees) {
                auto it = observers.find(p.number);
                sees = it != observers.end() && it->second.count(r) != 0;
            }
            // In team mode presence is judged through the team's member list: a planet is seen if
            // a member owns it or is present there.
            if (!sees && teamMode) {
                if (const STeam* team = GetTeam(Races[r].team))
                    for (int32_t member : team->members)
                        if (member == p.owner || presentAt(member, p.number)) {
                            sees = true;
                            break;
                        }
            } else if (!sees) {
                sees = presentAt(r, p.number);
            }
            p.visibleTo[r] = sees ? 1 : 0;
        }
    }
    // In a completed game each race already sees each planet, so trust has nothing to add.
    if (Completed) return;
    for (const Race& r : Races) {
        if (r.isOut) continue;
        for (int32_t t : r.trust) {
            if (t < 0 || t >= raceCount) continue;
            // Trusted races get mark 2, and only where they had 0. As only mark 1 is passed on,
            // trust does not chain: if A trusts B and B trusts C, what A sees reaches B but not C.
            for (Planet& p : Planets)
                if (p.visibleTo[r.number] == 1 && p.visibleTo[t] == 0) p.visibleTo[t] = 2;
        }
    }
}

namespace {
// TotalFiringWeight and ChooseFiringGroup must use this same test, or the draw would not match the
// weights.
bool CanFire(const Group* g) {
    return g && g->GetWeapons() != 0 && g->unfiredShips != 0 && g->ships != 0 && g->inBattle != 0;
}
}  // namespace

bool Game::IsSpeedAllowed(double speed) const {
    // One matching condition is enough to forbid the speed; with no conditions any speed is
    // allowed.
    for (const ScenarioCondition& c : Conditions)
        if (c.TestKinds2And3(Turn, speed)) return false;
    return true;
}

int64_t TotalFiringWeight(const std::vector<Group*>& groups) {
    int64_t total = 0;
    for (const Group* g : groups)
        if (CanFire(g)) total += g->unfiredShips;
    return total;
}

// Picks a group with a chance in proportion to its unfired ships. With 3 and 1 unfired ships the
// total is 4: a draw of 0 to 2 takes the first group and 3 the second. Returns -1 when no group
// can fire.
int ChooseFiringGroup(const std::vector<Group*>& groups) {
    int64_t total = TotalFiringWeight(groups);
    if (total <= 0) return -1;
    // The draw is bounded by an int; a larger total (never met in a real battle) is clamped.
    int bound = static_cast<int>(std::min<int64_t>(total, INT32_MAX));
    // The first group that has a game supplies that game's generator; RandomInt serves only groups
    // without one.
    Game* game = nullptr;
    for (const Group* g : groups)
        if (g && (game = g->GetParent())) break;
    int64_t r = game ? game->Random.Int(bound) : RandomInt(bound);
    int64_t sum = 0;
    for (size_t i = 0; i < groups.size(); ++i)
        if (CanFire(groups[i])) {
            sum += groups[i]->unfiredShips;
            if (r < sum) return static_cast<int>(i);
        }
    return -1;
}

// Keeps the keys unique: a location already listed is left as it is, with its observers.
void Game::AddTurnLocation(const SLocation& key) {
    for (const STurnLocation& loc : TurnLocations)
        if (loc.key == key) return;
    TurnLocations.emplace_back(key);
}

// The entry may be new or old, so it is searched for again by key before the observer is added.
void Game::AddTurnLocationWith(const SLocation& key, int race) {
    AddTurnLocation(key);
    for (STurnLocation& loc : TurnLocations)
        if (loc.key == key) {
            loc.Observers.insert(race);
            return;
        }
}

bool Game::TurnLocationIsAt(int planet, int race) const {
    for (const STurnLocation& loc : TurnLocations)
        if (loc.key.planet == planet && loc.key.race == race && loc.Distance == 0.0) return true;
    return false;
}

// Resolves conditions, counters and messages first, then looks through both action lists for a
// decided winner. The election shares and FinishByScenario are only ever set here, so a call
// without a winner leaves earlier values in place.
void Game::ResolveScenarioState() {
    for (auto& c : Conditions) c.Resolve(*this);
    for (auto& c : Counters) c.Resolve(*this);
    for (auto& m : ScenarioMessages) m.Resolve(*this);
    bool winnerA = false, winnerB = false;
    for (const auto* list : {&PreActions, &Actions})
        for (const auto& a : *list) {
            winnerA = winnerA || a.DecidesWinnerA();
            winnerB = winnerB || a.DecidesWinnerB();
        }
    if (winnerA) {
        ElectionShare1 = 1.0;
        ElectionShare2 = 1.0;
    }
    if (winnerB) FinishByScenario = true;
}

}  // namespace VORLAX_KERNEL
