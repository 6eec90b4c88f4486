#pragma once
// What the direct TCP listener needs of the games: the game list shown on
// connect, the race login, and a race's turn, reports, messages and order
// upload. The host implements it over the games manager; tests use fakes.
// Every call may come from any connection's thread at the same time.
#include <optional>
#include <string>
#include <vector>

namespace KORBAST_HOST {

struct SDirectGameLine {
    std::string name;
    double size = 0;
    int planets = 0;
    int races = 0;
    int maxRaces = 0;
    std::string options;
    bool suspended = false;
};

class IDirectGameService {
public:
    virtual ~IDirectGameService() = default;

    virtual std::vector<SDirectGameLine> ListGames() = 0;
    // True when the race of the game has this password (names as typed,
    // 8-bit); while the game waits for players, a new name takes a seat. The
    // names and the password are then the ones the session keeps.
    virtual bool Login(const std::string& game, const std::string& race, const std::string& password) = 0;
    // The game's current turn and the number of its latest prep (-1: none).
    virtual bool QueryInfo(const std::string& game, const std::string& race, const std::string& password, int& turn,
                           int& prep) = 0;
    // Names of the messages waiting for the race.
    virtual std::vector<std::string> ListMessages(const std::string& game, const std::string& race,
                                                  const std::string& password) = 0;
    // The bytes of the race's report of a turn (prep < 0) or of a prep of
    // it; nothing when there is none or the password may not read it.
    virtual std::optional<std::string> ReportFile(const std::string& game, const std::string& race,
                                                  const std::string& password, int turn, int prep) = 0;
    // The bytes of a waiting message of the race by its name; nothing when none.
    virtual std::optional<std::string> MessageFile(const std::string& game, const std::string& race,
                                                   const std::string& password, const std::string& name) = 0;
    // Hands an uploaded text (orders or messages, as a mail body would carry
    // them) to the game as coming from the race; false when it was refused.
    virtual bool SubmitText(const std::string& game, const std::string& race, const std::string& text) = 0;
};

}  // namespace KORBAST_HOST
