#pragma once
// What the order parser reaches of the games manager: the root folder, the
// server tag, the zombies log, the mail queue, the server clock and the
// game's instant-turn flag. One per order file, on the caller's thread, with
// the game's lock held.
#include "server/turn/OrderHost.h"

namespace VORLAX_KERNEL {

class GamesManager;

class ManagerOrderHost final : public VORLAX_TURN::IOrderHost {
public:
    explicit ManagerOrderHost(GamesManager& manager) : m_manager(manager) {}

    std::filesystem::path RootFolder() const override;
    std::string ServerTag() const override;
    void WriteZombiesLog(const std::string& line) override;
    bool QueueOutgoingMail(const std::string& subject, const std::filesystem::path& file, const std::string& address,
                           const std::string& codepage, const std::string& archiver) override;
    std::time_t Now() const override;
    bool IsInstantTurn(const Game& game) const override;
    std::string OptionsOrder(Game& game, Race& race, std::vector<std::string>& words, const std::string& sender,
                             const std::string& temporaryPassword) override;
    std::string ReportOrder(Game& game, Race& race, std::vector<std::string>& words) override;

private:
    GamesManager& m_manager;
};

}  // namespace VORLAX_KERNEL
