#pragma once
// A scenario: a prepared game with its title and pages, map, races and teams,
// game master, turn schedule and the rules the turn engine applies in given
// turns. Filled by Load and written by Save through any storage back end;
// otherwise read by the games manager, which creates games from it. Used by
// one thread at a time; the games manager holds the scenario lock around the
// load and save of a game's scenario file.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "server/scenario/ScenarioRecords.h"
#include "server/scenario/ScenarioTeam.h"
#include "server/scenario/StorageAccess.h"
#include "server/scenario/TurnRecords.h"

namespace SCENARIO {

class CScenario : public ScenarioRecords, public TurnRecords {
public:
    CScenario() = default;
    virtual ~CScenario() = default;
    CScenario(const CScenario&) = default;
    CScenario& operator=(const CScenario&) = default;

    // Fills this new scenario from a storage whose current node is the top
    // node and checks it. Returns true or raises CScenarioException (the XML
    // storage also lets its CStorageError through); a scenario whose loading
    // raised must be discarded.
    bool Load(IStorageAccess& storage);
    // Writes every section, also empty ones, into an empty storage. Returns
    // true or raises CScenarioException from a record writer.
    bool Save(IStorageAccess& storage) const;

    // True when some race is an empty slot still waiting for a player.
    bool HasFreeRace() const;
    // Lets a player take a race slot. The credential is the text a player logs
    // in with: the race name, "_" and the password. A credential without that
    // prefix is taken as the bare password. True when the player is known
    // already or took the first empty slot; false when the name is taken with
    // another credential, no slot is free, or the name or password is empty.
    // The caller saves after true.
    bool RegisterPlayer(const std::string& playerName, const std::string& credential);

    // Every stored field (races compared without their position and team number).
    bool SameContent(const CScenario& o) const;

    std::u16string name;
    std::string id;
    std::string options;
    std::string on_hold;
    int32_t order = 0;
    int32_t planets_num = 0;
    double mapsize = 0.0;
    std::map<int32_t, std::u16string> pages;
    std::u16string title;
    uint8_t type = 0;  // g_GameTypeNames: 0 single, 1 multi, 2 charter
    std::vector<Race> races;
    std::vector<Planet> planets;
    std::vector<ScenarioTeam> teams;
    std::vector<Condition> conditions;
    std::vector<Counter> counters;
    std::vector<Action> actions;
    std::vector<Action> preactions;
    std::vector<Message> messages;
    GMAccount gm;
    std::vector<ScheduleEntry> schedule;
    bool finish = false;
    bool not_on_hold = true;  // set by Load from on_hold, used by Save

private:
    void LoadScheduler(IStorageAccess& storage);
    void LoadTeams(IStorageAccess& storage);
    void CheckRaceIds() const;
    void CheckReferences() const;
    void CheckPlanetNames() const;
};

}  // namespace SCENARIO
