#pragma once
// The order language: reads an order file line by line, normalises each
// line's words, runs the order of its letter at once, and writes the
// translation listing (every line echoed with its verdict) into the race's
// folder, then queues it for mailing to the race.
//
// Threads: used by one thread with the game's lock held by the caller; keeps
// no state between calls. Never throws for bad input.
#include <filesystem>
#include <string>

#include "server/turn/OrderArguments.h"

namespace VORLAX_KERNEL {
class CSecureFile;
class Game;
class Race;
}  // namespace VORLAX_KERNEL

namespace VORLAX_TURN {

class IOrderHost;

// Listings a race may have in one turn (numbers 0 to 98).
inline constexpr int kMaxListingsPerTurn = 99;
// Words are cut to this length before anything reads them.
inline constexpr size_t kMaxOrderWordLength = 64;
// The sender text of orders filed earlier and processed by the turn driver.
inline constexpr const char* kPendingOrderSender = "PENDING_ORDER";

// Cuts, cleans and upper-cases the words of one line as every order expects them.
void NormalizeOrderWords(const VORLAX_KERNEL::Race& race, OrderWords& words);

// The verdict of one normalised order line (not "#END" or "#FINISH"); sets
// reportRequested after a "Z" order.
std::string ExecuteOrder(VORLAX_KERNEL::Game& game, IOrderHost* host, VORLAX_KERNEL::Race& race, OrderWords& words,
                         const std::string& sender, const std::string& temporaryPassword, bool& reportRequested);

// The echo of a line in the listing: each word and a blank, padded to 50
// columns, then the verdict.
std::string EchoLine(const OrderWords& words, const std::string& result);

class COrderParser {
public:
    COrderParser(VORLAX_KERNEL::Game& game, IOrderHost& host) : m_game(game), m_host(host) {}

    // The file is positioned behind the header line "#order <game> <password> [turn <n>]",
    // whose words are given. False when no race has the password or no listing was written.
    bool ProcessOrderFile(VORLAX_KERNEL::CSecureFile& file, const OrderWords& header, const std::string& sender,
                          bool& reportRequested, bool pending);
    bool ParseOrders(VORLAX_KERNEL::Race& race, VORLAX_KERNEL::CSecureFile& file, const std::string& sender,
                     bool& reportRequested, bool pending, const std::string& temporaryPassword);

    // Where the race's next listing of this turn goes.
    std::filesystem::path ListingPath(const VORLAX_KERNEL::Race& race) const;
    // The listing the last successful ParseOrders wrote.
    const std::filesystem::path& LastListing() const { return m_lastListing; }

private:
    void ReadOrders(VORLAX_KERNEL::Race& race, VORLAX_KERNEL::CSecureFile& file, std::string& out,
                    const std::string& sender, bool& reportRequested, const std::string& temporaryPassword);
    void Finish(VORLAX_KERNEL::Race& race, const OrderWords& words, std::string& out);

    VORLAX_KERNEL::Game& m_game;
    IOrderHost& m_host;
    std::filesystem::path m_lastListing;
};

// A whole order file as a mail brings it: the first line with words must be
// "#order <game> <password> [turn <n>]" (the game's name, any case). Writes
// the listing like ProcessOrderFile. On failure `error` says why.
bool ProcessOrderFileAt(VORLAX_KERNEL::Game& game, IOrderHost& host, const std::filesystem::path& orderFile,
                        const std::string& sender, std::string& error, std::filesystem::path* listing = nullptr);

}  // namespace VORLAX_TURN
