#pragma once
// New games: built from descriptions, requests and scenarios, games waiting
// for their players, the markers that let a making cut short by a stop be
// finished or undone, and the welcome letters. Owned by the games manager;
// callable from any thread while it lives.
#include "server/manager/ManagerRecords.h"

namespace VORLAX_KERNEL {

class GameCreator {
public:
    explicit GameCreator(GamesManager& manager) : m_manager(manager) {}
    GameCreator(const GameCreator&) = delete;
    GameCreator& operator=(const GameCreator&) = delete;

    // ---- new games ----
    // Fills the game object (named, with its manager) from the description:
    // folders, races, teams, the map (from a MAP file, or generated), the
    // statistics turns and the start notice; a game short of players is kept
    // as waiting. False (logged) when the game cannot be built.
    bool BuildGame(Game& game, SGameDescription description, std::FILE* mapFile, GameSchedule& schedule);
    // Reads the MKG text of an open request file (behind its header lines):
    // counts, options and the race blocks; false for a text outside its rules
    // or the server's bounds. Logs nothing.
    static bool ReadGameDescription(CSecureFile& request, SGameDescription& description);
    // The MKG text of an open request file (behind its header lines) with the given teams.
    bool CreateGameFromDescription(Game& game, CSecureFile& request, std::FILE* mapFile,
                                   const std::vector<std::vector<std::string>>& teams, GameSchedule& schedule);
    // A new-game request ("#newgame", "#charter-party", "#randomenmity",
    // "#teamgame", "#captains", "#anonymizer", the game's name, then its
    // description): built, welcomed, saved and entered. The handle, 0 for
    // nothing made; the reason is logged and, when why is given, put there.
    int32_t CreateGameFromRequest(CSecureFile& request, std::FILE* mapFile, std::string* why = nullptr);
    int32_t CreateGameFromFiles(const std::string& requestPath, const std::string& mapPath, std::string* why = nullptr);
    bool BuildAnonymizer(Game& game, CSecureFile& request, GameSchedule& schedule);
    // Builds, saves and enters a new game; its races get their welcome letters
    // and first reports. The handle, 0 when the name is taken or the game cannot be built.
    int32_t CreateGameDirectly(const std::string& name, const SGameDescription& description);
    // The making of a game cut short by a stop: a game saved before it has
    // its held mail queued (once); a game not saved has its half-made folder
    // removed, so the name is free to make it again. The host calls it at start.
    void FinishInterruptedCreations();

    // ---- games waiting for players ----
    // Starts a waiting game whose players are complete (letters and first
    // reports sent); false when it is not waiting or still short of players.
    bool StartWaitingGame(int32_t id);
    // Checks a login; while the game waits, an unknown name registers as a new player.
    bool AuthenticateUser(int32_t id, const std::string& raceName, const std::string& password);

    // ---- games from scenarios ----
    // "<root>/<game>/<game>.scn": the scenario of a game that gathers players.
    std::string GetScenarioFile(const std::string& gameName) const;
    // Makes the game (named, with its manager) from the scenario: with a free
    // race it only gets its folders and its scenario file and waits for
    // players; otherwise races, teams, map, events, statistics and start
    // notices, saved as turn 0. False (logged; the folders this call made are
    // removed) on any failure, also when the scenario file cannot be written.
    bool CreateScenarioGame(Game& game, const SCENARIO::CScenario& scenario, GameSchedule& schedule);
    // Makes, welcomes, saves and enters a game from a scenario, named by the
    // scenario itself (charter scenarios) or by its id and a free number. The
    // handle, 0 when the scenario cannot be played (logged) or its name is taken.
    int32_t RunScenario(const SCENARIO::CScenario& scenario);
    // The planets a new-game request would get, generated in memory: no
    // folders, files, log lines or mail. False for a request that cannot be built.
    bool PreviewRequestMap(const std::string& requestPath, std::vector<Planet>& planets);
    bool PreviewGameFromDescription(Game& game, CSecureFile& request,
                                    const std::vector<std::vector<std::string>>& teams, GameSchedule& schedule);
    // Fills the game's races, teams and a generated map; writes nothing. False
    // when the description is outside the server's bounds or no map could be made.
    bool GenerateScenarioMap(Game& game, SScenarioMapDescription description);

    // ---- welcome letter and game-start notice ----
    bool SendWelcomeLetter(Race& race, GameSchedule schedule);
    bool WriteStartNotice(Game& game);

private:
    GamesManager& m_manager;
    // The making of a game, marked on disk while it lasts ("<root>/.<folder>.creating",
    // its held mail in "<root>/.<folder>.creating.mail/"). Begin refuses a name
    // being made at the moment and clears what a cut-short making of it left;
    // the token names the mail. Saved writes the held mail into the marker and
    // queues it; End drops the marker (after a failed making too).
    bool BeginCreation(const std::string& name, std::string& token);
    void CreationSaved(const std::string& name, const std::string& token,
                       const std::vector<OutgoingMailHold::Mail>& mails);
    void EndCreation(const std::string& name, const std::string& token);
    // The start of a game that waited for its players, marked the same way:
    // Begin notes what the game's folder holds before the start (a start cut
    // short before its save leaves the game waiting, and what it added goes);
    // Saving writes the held mail and the database's stamp into the marker
    // just before the one save that starts the game, so a stop after that
    // save still sends the mail, once.
    bool BeginStart(const std::string& name, std::string& token);
    void StartSaving(const std::string& name, const std::string& token,
                     const std::vector<OutgoingMailHold::Mail>& mails);
    // Queues held mail under the keys of the making or start named by the token.
    void QueueHeldMail(const std::string& name, const std::string& token,
                       const std::vector<OutgoingMailHold::Mail>& mails);
    std::string CreationMarker(const std::string& name) const;
    std::string CreationMailFolder(const std::string& name) const;
    // Settles one marker left by a stop (m_creationLock held).
    void SettleCreationMarker(const std::string& marker);
    std::mutex m_creationLock;
    std::set<std::string> m_creating;
};

}  // namespace VORLAX_KERNEL
