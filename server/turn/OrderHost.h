#pragma once
// What the order parser needs of the games manager that runs it: the root of
// the game folders, the server tag of mail subjects, the zombies log, the
// outgoing-mail queue, the clock, the game's instant-turn flag, and the two
// orders the manager answers itself ("O" options, "Z" report request).
// Called on the caller's thread with the game's lock held.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace VORLAX_KERNEL {
class Game;
class Race;
}  // namespace VORLAX_KERNEL

namespace VORLAX_TURN {

class IOrderHost {
public:
    virtual ~IOrderHost() = default;

    virtual std::filesystem::path RootFolder() const = 0;
    virtual std::string ServerTag() const = 0;
    // One whole line for the zombies log; dropped while the log is not open.
    virtual void WriteZombiesLog(const std::string& line) = 0;
    // Hands a written file to the outgoing-mail queue; archiver empty for none.
    virtual bool QueueOutgoingMail(const std::string& subject, const std::filesystem::path& file,
                                   const std::string& address, const std::string& codepage,
                                   const std::string& archiver) = 0;
    virtual std::time_t Now() const { return std::time(nullptr); }
    // "#FINISH" works only in games that make their turn as soon as every race is ready.
    virtual bool IsInstantTurn(const VORLAX_KERNEL::Game& game) const = 0;

    // The orders the games manager owns. Until it provides them they are unrecognised.
    virtual std::string OptionsOrder(VORLAX_KERNEL::Game& game, VORLAX_KERNEL::Race& race,
                                     std::vector<std::string>& words, const std::string& sender,
                                     const std::string& temporaryPassword);
    virtual std::string ReportOrder(VORLAX_KERNEL::Game& game, VORLAX_KERNEL::Race& race,
                                    std::vector<std::string>& words);
};

}  // namespace VORLAX_TURN
