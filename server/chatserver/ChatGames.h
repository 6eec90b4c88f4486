#pragma once
// What the chat service asks of the games it serves: which games are open,
// a race's password, a game's roster, and the race records the games
// manager fills in (FillChatRaceStates). The host implements it over its
// games manager; every call may come from the chat server's thread while
// other threads use the games.
#include <cstdint>
#include <string>
#include <vector>

namespace CHAT {

// The race record that the chat server hands to FillChatRaceStates.
struct S_CHAT_RACE_STATE {
    std::string RaceName;
    std::string GameName;
    bool IsOut = false;   // written by the games manager
    int32_t Number = -1;  // written by the games manager
};

struct S_CHAT_ROSTER_RACE {
    std::string Name;
    int32_t Number = 0;
    bool IsOut = false;
};

struct S_CHAT_ROSTER {
    int32_t Turn = 0;
    std::vector<S_CHAT_ROSTER_RACE> Races;
    // One line per team: its races' names, the captain first.
    std::vector<std::vector<std::string>> Teams;
};

class IChatGames {
public:
    virtual ~IChatGames() = default;
    // Names of the open games.
    virtual std::vector<std::string> ListGames() = 0;
    // The race's password; false when the game is not open or has no such race.
    virtual bool GetRacePassword(const std::string& game, const std::string& race, std::string& password) = 0;
    // False when the game is not open.
    virtual bool GetRoster(const std::string& game, S_CHAT_ROSTER& roster) = 0;
    // Fills each record's out flag and number; unknown games and races stay as they are.
    virtual void FillChatRaceStates(std::vector<S_CHAT_RACE_STATE>& records) = 0;
};

}  // namespace CHAT
