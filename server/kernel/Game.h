#pragma once
// The whole state of one game on the server. Owns its planets, races, teams
// and records by value; objects refer to each other by number, and each race,
// planet, group and fleet links back to its game (ParentLink).
//
// Threads: a Game is used only under its own lock (Locked<Game> of the game's
// slot); none of these operations locks anything. GetPlanet/GetRace do not
// check their index (callers pass numbers they took from the game); the
// Find... look-ups and the *At accessors return -1/null for anything missing.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "server/kernel/BattleTexts.h"
#include "server/kernel/Explosion.h"
#include "server/kernel/GameRandom.h"
#include "server/kernel/GameRecords.h"
#include "server/kernel/IAccessToManager.h"
#include "server/kernel/KernelRecords.h"
#include "server/kernel/Planet.h"
#include "server/kernel/PointT.h"
#include "server/kernel/Race.h"
#include "server/kernel/ScenarioState.h"

namespace VORLAX_KERNEL {

enum DatabaseStateValue : int32_t { DbLoaded = 0, DbDetached = 1, DbClosed = 2, DbCorrupted = 3 };

// An option letter and its text in the game's description.
struct GameOptionInfo {
    char letter;
    std::string_view text;
};
// The options in the order of the option table; "6" has no text.
extern const GameOptionInfo g_GameOptions[30];

// The tests that also exist on a bare options text (map size from options).
bool OptionsHaveOption6(std::string_view options);
bool OptionsAreThreePlanetsVersion(std::string_view options);
bool OptionsAreClusteredMap(std::string_view options);

// Race roster entry for the chat server's list of a game's races.
struct RaceRosterEntry {
    std::string name;
    std::string spare;
    uint8_t isOut = 0;
    uint8_t zero = 0;
    int32_t number = 0;
    int32_t team = -1;
    std::set<int32_t> captainOf;
};

// Battle helpers over the groups of one battle: the total weight of the
// groups that can still fire (weapons, unfired ships, ships and in battle),
// and a draw of one of them weighted by its unfired ships (-1 when none).
int64_t TotalFiringWeight(const std::vector<Group*>& groups);
int ChooseFiringGroup(const std::vector<Group*>& groups);

class Game {
public:
    Game() = default;
    // Not copyable: every object of the game links back to it.
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;
    // A whole game moves (a load replaces the game it read into); the mover
    // links the objects back to the new place (Planet::SetParent, Race::AttachToGame).
    Game(Game&&) = default;
    Game& operator=(Game&&) = default;

    std::string GetName() const { return Name; }
    bool IsCompleted() const { return Completed; }
    bool IsWaitingForPlayers() const { return WaitingForPlayers; }
    bool IsFormatAtLeast(int32_t n) const { return FormatVersion >= n; }
    // Letters are case-sensitive ("t" team mode, "T" towing).
    bool HasOption(char letter) const { return Options.find(letter) != std::string::npos; }

    bool HasOption6() const { return HasOption('6'); }
    bool IsThreePlanetsVersion() const { return HasOption('3'); }
    bool IsClusteredMap() const { return HasOption('K'); }
    bool IsDriveLimitEnabled() const { return HasOption('L'); }
    bool IsVCommandDisabled() const { return HasOption('V'); }
    bool IsBlind() const { return HasOption('H'); }
    bool IsKillProduceCapVersion() const { return HasOption('C'); }
    bool IsTowingVersion() const { return HasOption('T'); }
    bool IsTerraformingVersion() const { return HasOption('F'); }
    bool IsPlanetDefenceVersion() const { return HasOption('D'); }
    bool IsGiftCommandDisabled() const { return HasOption('g'); }
    bool IsACommandDisabled() const { return HasOption('A'); }
    bool IsSuperBlind() const { return HasOption('S'); }
    bool IsTurboTechnologies() const { return HasOption('_'); }
    bool IsProductionChangeHidden() const { return HasOption('U'); }
    bool IsPlanetsMovement() const { return HasOption('M'); }
    bool IsNonlinearTechnologies() const { return HasOption('W'); }
    bool IsMassProductionBonus() const { return HasOption('B'); }
    bool IsPoorMap() const { return HasOption('P'); }
    bool IsNoviceMode() const { return HasOption('N'); }
    bool IsTeamMode() const { return HasOption('t'); }
    bool IsResearchingDisabled() const { return HasOption('R'); }
    bool IsMassLimitedByCargoTech() const { return HasOption('m'); }
    bool HasBombs() const { return HasOption('b'); }
    bool IsTrusteeDisabled() const { return HasOption('d'); }
    bool IsCollectingExperience() const { return HasOption('e'); }
    bool IsFlamesLimitation() const { return HasOption('f'); }
    bool IsTurboProduction() const { return HasOption('u'); }
    bool IsWithoutDrones() const { return HasOption('2'); }
    bool IsUnstableUniverse() const { return HasOption('v'); }
    // The options text of the games manager: each option's text and a line end.
    std::string OptionsText() const;

    // The "Unstable Universe." events of the turn: an artefact acts on the
    // favoured races, a disaster on the others. Each test below is consulted
    // only when IsUniverseUnstableNow.
    bool IsUniverseUnstableNow() const { return !(FavourableEvent == 6 && UnfavourableEvent == 14); }
    bool IsStarGate() const { return FavourableEvent == 0; }
    bool IsAcademy() const { return FavourableEvent == 1; }
    bool IsGoodQualityOfShips() const { return FavourableEvent == 2; }
    bool IsCloning() const { return FavourableEvent == 3; }
    bool IsShipsDuplicator() const { return FavourableEvent == 4; }
    bool IsAbsoluteGroundDefence() const { return FavourableEvent == 5; }
    bool IsPilotsWalkout() const { return UnfavourableEvent == 0; }
    bool IsSclerosisScientists() const { return UnfavourableEvent == 1; }
    bool IsBadQualityOfShips() const { return UnfavourableEvent == 2; }
    bool IsCastration() const { return UnfavourableEvent == 3; }
    bool IsWalkout() const { return UnfavourableEvent == 4; }
    bool IsHiroshima() const { return UnfavourableEvent == 7; }
    // False when a scenario condition of this turn bounds the speed of new ships and the speed is outside it.
    bool IsSpeedAllowed(double speed) const;

    Planet& GetPlanet(int i) { return Planets[i]; }
    const Planet& GetPlanet(int i) const { return Planets[i]; }
    Race& GetRace(int i) { return Races[i]; }
    const Race& GetRace(int i) const { return Races[i]; }
    // Checked access for numbers taken from data: null when out of range.
    Planet* PlanetAt(int i);
    const Planet* PlanetAt(int i) const;
    // True when planet `second` is strictly larger than planet `first`; false
    // for a number that is no planet of the game.
    bool IsPlanetSmaller(int first, int second) const;
    Race* RaceAt(int i);
    const Race* RaceAt(int i) const;
    int GetRaceCount() const { return static_cast<int>(Races.size()); }
    int GetPlanetCount() const { return static_cast<int>(Planets.size()); }
    int GetTeamCount() const { return static_cast<int>(Teams.size()); }
    STeam* GetTeam(int i);
    const STeam* GetTeam(int i) const;
    std::string GetTeamName(int i) const;

    int FindRaceId(const std::string& name) const;
    // An empty text never matches: a race without a password cannot be reached by one.
    int FindRaceIdByPassword(const std::string& text, bool* temporary = nullptr) const;
    int FindTeam(const std::string& name) const;
    int FindPlanetByName(const std::string& name) const;
    int FindPlanetNumber(const std::string& name, const Race& race) const;

    bool AreAllRacesReady() const;

    std::vector<RaceRosterEntry> GetRoster() const;

    // Geometry on the wrapped square map.
    void NormalizePoint(PointT<double>& point) const;
    double GetDistance2(const PointT<double>& a, const PointT<double>& b) const;
    double GetDistance(const PointT<double>& a, const PointT<double>& b) const;

    // Relations between races by number; false for a number that is no race.
    bool IsAtPeace(int i, int j) const;
    bool IsEngagedBy(int i, int j) const;
    bool AreAtWar(int i, int j) const;
    bool AreMutualVoters(int i, int j) const;
    double CountVotesFor(int n) const;
    // The population of all races in thousands: the total of votes.
    double GetTotalVotes() const;

    void UpdatePlanetVisibility();
    void AddTurnLocation(const SLocation& key);
    void AddTurnLocationWith(const SLocation& key, int race);
    // A record of the key's planet and race whose Distance is exactly 0.
    bool TurnLocationIsAt(int planet, int race) const;

    // Scenario state: copies resolved, and the election shares and the finish
    // flag decided by the deciding actions.
    void ResolveScenarioState();

    double RulesVersion = 3.0;
    int32_t FormatVersion = 31;
    int32_t ExtraValue = 0;
    std::string Options;
    bool Completed = false;
    std::string Name;
    double Size = 0;
    int32_t Turn = 0;
    int32_t WallMessageCount = 0;
    std::vector<Planet> Planets;
    std::vector<Race> Races;
    std::vector<STeam> Teams;
    IAccessToManager* Manager = nullptr;
    bool ListNotFinished = true;
    bool WaitingForPlayers = false;
    bool EarlyTurnMade = false;
    bool Anonymizer = false;
    std::vector<SPlayerEntry> JoinedPlayers;
    std::vector<SPlayerEntry> PresetPlayers;
    int32_t RequiredPlayers = 0;
    int32_t PlanetCount = 0;
    int32_t DatabaseState = DbDetached;
    std::string GMPassword;
    std::string GMAddress;
    std::string CreationText;
    std::set<int32_t> StatisticsTurns;
    std::vector<STreaty> Treaties;
    bool AddrDisabled = false;
    std::map<std::string, STempPassword> TempPasswords;
    int32_t GameType = 0;
    bool FinishByScenario = false;
    double ElectionShare1 = 0.67;
    double ElectionShare2 = 0.75;
    int32_t FavourableEvent = 6;
    int32_t UnfavourableEvent = 14;
    std::vector<ScenarioCondition> Conditions;
    std::vector<ScenarioCounter> Counters;
    std::vector<ScenarioAction> PreActions;
    std::vector<ScenarioAction> Actions;
    std::vector<ScenarioMessage> ScenarioMessages;
    std::vector<STurnLocation> TurnLocations;
    // The explosions of the turn, in the order they happened; emptied when the next turn starts.
    std::vector<Explosion> Explosions;
    // Every random draw of the game's turn steps goes through it.
    GameRandom Random;
    // Log lines ("* " or "! ") the turn steps leave for the turn engine to write; not stored.
    std::vector<std::string> TurnLog;
    // The texts of the last turn's battle files, for its reports; not stored.
    BattleTexts BattleFileTexts;
};

}  // namespace VORLAX_KERNEL
