#pragma once
// The public face of libkorbast.so for programs that host games in-process
// (the client's personal server) without linking the server: a plain C
// factory returns this interface. Every call may come from any thread.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace KORBAST_HOST {

// A new game as the personal server's dialog describes it. A player without a
// name gets one from the name dictionary. A race's password in the game is
// its name, "_" and the password given here (the welcome letter says so).
struct SNewGamePlayer {
    std::string name;
    std::string password;
    std::string address;
    std::string codePage = "KOI8";
    std::string archiver;
};
struct SNewGame {
    std::string name;
    std::string options;
    double size = 0;
    int planets = 0;
    std::vector<SNewGamePlayer> players;
    // Races the server's automated players play, by name ("" for a made-up
    // one; a name that begins with a number n is played by the program the
    // server's settings give number n).
    std::vector<std::string> automated;
};

class IKorbastHost {
public:
    virtual ~IKorbastHost() = default;

    // Brings the games manager and its workers up; false with the reason.
    virtual bool Start(std::string& error) = 0;
    // Stops every worker (bounded in time) and saves the open games.
    virtual void Stop() = 0;

    virtual bool QueueOutgoingMail(const std::string& subject, const std::string& filePath,
                                   const std::string& addresses, const std::string& codePage,
                                   const std::string& archiver) = 0;
    // Hands a received mail file (orders, messages, queries) to the games.
    virtual bool ProcessMailFile(const std::string& path, const std::string& sender) = 0;
    // Makes the next turn of a game now.
    virtual bool MakeTurn(const std::string& game, int& turn) = 0;
    // Builds, saves and starts a new game (welcome letters and first reports
    // sent); false when the name is taken or the game cannot be built.
    virtual bool CreateGameDirectly(const SNewGame& game) = 0;
    // A game-master message to the named races (all when none are named) of
    // an open game; type 1, 2 or 3 only for a regular, charter or English
    // game, any other type for every game. False when nothing was sent.
    virtual bool MessageToRace(const std::string& game, const std::string& text, const std::vector<std::string>& races,
                               int type) = 0;
    // The game's information list at a path, and its editing.
    virtual bool QueryInformation(const std::string& game, const std::vector<std::string>& path,
                                  std::map<std::string, std::string>& values) = 0;
    virtual bool UpdateInformation(const std::string& game, const std::vector<std::string>& path,
                                   std::map<std::string, std::string>& values) = 0;
    // The least planets and map size the size rules allow.
    virtual int GetMinimumPlanets(const std::string& options, int races) const = 0;
    virtual int GetMinimumMapSize(const std::string& options, int planets, int races) const = 0;
    virtual std::string GetGMAddress() const = 0;
    virtual std::string GetServerMailAddress() const = 0;
    virtual std::string GetStatAddress() const = 0;
    // Ports in use, 0 when not listening. The direct port is the one this
    // user's programs reach the games at: through the host's local socket
    // when another program holds the TCP port.
    virtual int DirectPort() const = 0;
    virtual int LocatorPort() const = 0;
    // Builds, saves and starts a game from a scenario file (XML): named by
    // the scenario (charter scenarios) or by its id and a free number, which
    // gameName receives; a scenario with free races waits for its players.
    // False, with the reason in error, when the file cannot be read or the
    // scenario cannot be played (the name taken, the map or races refused).
    virtual bool CreateScenarioGame(const std::string& scenarioFile, std::string& gameName, std::string& error) = 0;

    // Desktop mode, for a server hosted inside the client: the daily turns
    // and zombies logs are not kept on disk. Called before Start.
    virtual void SetDesktopMode() = 0;
    // Opens a game of the server folder (loaded from disk when it is not
    // open) by its name or its folder: a name, a folder name, or the path of
    // a folder directly inside the server folder. gameName receives the
    // game's own name. False, with the reason, for anything else.
    virtual bool OpenGame(const std::string& game, std::string& gameName, std::string& error) = 0;
    // Saves an open game and takes it out of memory; false when it is not
    // open, or when it could not be saved (it then stays open).
    virtual bool CloseGame(const std::string& game, std::string& error) = 0;
    // Removes a game of the server folder, open or not, with all its files.
    virtual bool EraseGamesData(const std::string& game, std::string& error) = 0;

    // Puts the game back to its previous turn; turn receives the game's turn
    // (-1 when the game is not open). False when nothing was rolled back.
    virtual bool Rollback(const std::string& game, int& turn) = 0;
    // Writes the game master's complete report of the turn and mails it to
    // the game's own game master when it has one. False for no such game.
    virtual bool MakeFullReport(const std::string& game) = 0;
    // Holds the game's turns until the date and time the text names.
    virtual bool ToHold(const std::string& game, const std::string& hold) = 0;
    // A weekday's (0 Sunday .. 6) turn times and period, and whether the
    // game lists the races that have not sent their orders.
    virtual bool SetSchedulingParameters(const std::string& game, int weekday, const std::string& times,
                                         const std::string& period, bool instantTurn) = 0;
    virtual bool GetSchedulingParameters(const std::string& game, int weekday, std::string& times, std::string& period,
                                         std::string& hold, bool& instantTurn) = 0;
    // A race says it is ready for the next turn.
    virtual bool ReadyToNextTurn(const std::string& game, const std::string& race) = 0;
    // The game's status line ("name?turn=..&status=.."), "" when there is no
    // such game; a game waiting for players whose seats are all taken starts.
    virtual std::string QueryGamesInfo(const std::string& game) = 0;
    // A player's login; while the game waits for players a new name takes a seat.
    virtual bool UserAuthentication(const std::string& game, const std::string& race, const std::string& password) = 0;
    virtual bool GMAuthentication(const std::string& game, const std::string& password) = 0;
    // Where the host tells its owner what happened without being asked, from
    // its own threads: code 1 a game was added, 2 one was archived (its
    // name), 3 a game's status
    // line after a turn, a roll-back or its start ("name?turn=..&status=..").
    // Set before Start; the sink must not wait for the host.
    using NoticeSink = std::function<void(uint32_t code, const std::string& text)>;
    virtual void SetNoticeSink(NoticeSink sink) = 0;
    // A new game from a request file ("#newgame" and its kin) and an optional
    // MAP file; gameName receives the new game's name. False when nothing was made.
    virtual bool CreateGameFromRequest(const std::string& requestFile, const std::string& mapFile,
                                       std::string& gameName) = 0;
};

}  // namespace KORBAST_HOST

// Creates a host over the settings file (empty: the default one); null with
// the reason in error (a buffer of errorSize bytes) when it cannot be read.
// The caller deletes the host with korbast_destroy_host.
extern "C" KORBAST_HOST::IKorbastHost* korbast_create_host(const char* iniPath, char* error, unsigned errorSize);
extern "C" void korbast_destroy_host(KORBAST_HOST::IKorbastHost* host);
