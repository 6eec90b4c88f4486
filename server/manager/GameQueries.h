#pragma once
// Queries and information: what the host, the direct protocol, the chat
// server and the automated players ask of the games, the game information
// lists, the answers to "#query" mail, status lines and report ranges. Owned
// by the games manager; callable from any thread while it lives.
#include "server/manager/ManagerRecords.h"

namespace VORLAX_KERNEL {

class GameQueries {
public:
    explicit GameQueries(GamesManager& manager) : m_manager(manager) {}
    GameQueries(const GameQueries&) = delete;
    GameQueries& operator=(const GameQueries&) = delete;

    // The status line, with the report ranges of a race when one is named.
    std::string GetGameStatus(int32_t id, const char* raceName, const char* password);

    // ---- status line, report ranges, daily logs ----
    std::string FormatGameStatus(const Game& game) const;
    void WriteGameAsScenario(SCENARIO::IStorageAccess& node, const Game& game) const;
    // "&range=..&racenum=..&messages=..&turnapp=.." for a race; "" when the
    // race is unknown, the game waits for players, or a password is given that
    // is neither the race's nor one of its temporary passwords.
    std::string FormatReportRanges(const Game& game, const std::string& raceName, const char* password) const;
    // The race's message files joined by CR LF ("" for a wrong name or password).
    std::string GetMessageFilesText(const Game& game, const std::string& raceName, const std::string& password) const;
    // The game a received mail is for: the second word of its first command
    // line; cannotOpen set when the file does not open.
    static std::string GetMailGameName(const std::string& mailFile, bool& cannotOpen);
    void MailTurnsLog(const char* address);
    void MailZombiesLog();
    std::string QueryCommand(std::vector<std::string> words, const std::string& sender, MailResult& result);

    // ---- host-facing queries ----
    bool GMAuthenticate(int32_t id, const std::string& password);
    std::string GetRacePassword(int32_t id, const std::string& raceName);
    bool IsWaitingForPlayers(int32_t id);
    std::string GetGameName(int32_t id);
    bool GetGameRoster(int32_t id, int32_t knownTurn, std::vector<RaceRosterEntry>& races, std::vector<STeam>& teams,
                       int32_t& turn);
    void ListGames(std::vector<std::string>& names);
    // Opens, in the holder, a race's report of a turn: part >= 0 that part, -1
    // the last existing part (written back; the whole report when none), below
    // -1 the whole report. False when the game, race or password do not match.
    bool OpenReportFile(CSecureFile& holder, int32_t id, const std::string& raceName, const std::string& password,
                        int32_t turn, int32_t& part);
    // Opens a message file of the race's folder: only a bare name of a message file kind.
    bool OpenMessageFile(CSecureFile& holder, int32_t id, const std::string& raceName, const std::string& password,
                         const std::string& fileName);
    std::string ListRaceMessages(int32_t id, const std::string& raceName, const std::string& password);
    bool QueryInformation(int32_t id, const std::vector<std::string>& path, std::map<std::string, std::string>& values);
    bool UpdateInformation(int32_t id, const std::vector<std::string>& path,
                           std::map<std::string, std::string>& values);
    int32_t FirstAutomatedRace(int32_t id);
    int32_t NextAutomatedRace(int32_t id, int32_t after);
    // The report to feed the automated player once per turn ("" when already fed or nothing to feed).
    std::string AutomatedRaceReportPath(int32_t id, int32_t raceIndex, int32_t& playerNumber);
    std::string AutomatedOrderHeader(int32_t id, int32_t raceIndex);
    // The race's report of this turn did not reach its player after all (the
    // host stopped first): it is fed again on the next call.
    void AutomatedRaceNotFed(int32_t id, int32_t raceIndex);
    void FillChatRaceStates(std::vector<ChatRaceRecord>& records);

    // ---- game information lists ----
    bool ListGameInformation(Game& game, const std::vector<std::string>& path,
                             std::map<std::string, std::string>& values);
    bool EditGameInformation(Game& game, const std::vector<std::string>& path,
                             std::map<std::string, std::string>& values);

    // ---- query answers ----
    // "game", "team" and "treaties" (words: "#query", subject, game, password).
    bool AnswerQuery(Game& game, const std::vector<std::string>& words, const GameSchedule& schedule);
    bool AnswerTreatyQuery(Game& game, const std::vector<std::string>& words);
    bool AnswerReportQuery(Game& game, const std::vector<std::string>& words);

private:
    GamesManager& m_manager;
};

}  // namespace VORLAX_KERNEL
