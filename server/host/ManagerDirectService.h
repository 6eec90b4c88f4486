#pragma once
// The direct protocol's view of the games manager: logins check the race's
// password (or a temporary one) in the open game, reports and messages come
// from the race's folder, uploads go through the same path as mail.
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include "server/host/DirectGameService.h"
#include "server/manager/GamesManager.h"

namespace KORBAST_HOST {

class ManagerDirectService final : public IDirectGameService {
public:
    // Uploaded texts are kept in the work folder while they are processed;
    // afterProcessed runs after each upload (orders may make a game's turn due).
    ManagerDirectService(VORLAX_KERNEL::GamesManager& manager, std::string workFolder,
                         std::function<void()> afterProcessed = {});

    std::vector<SDirectGameLine> ListGames() override;
    bool Login(const std::string& game, const std::string& race, const std::string& password) override;
    bool QueryInfo(const std::string& game, const std::string& race, int& turn, int& prep) override;
    std::vector<std::string> ListMessages(const std::string& game, const std::string& race) override;
    std::optional<std::string> ReportFile(const std::string& game, const std::string& race, int turn,
                                          int prep) override;
    std::optional<std::string> MessageFile(const std::string& game, const std::string& race,
                                           const std::string& name) override;
    bool SubmitText(const std::string& game, const std::string& race, const std::string& text) override;

    // Games listed at most.
    static constexpr int kMaxListed = 500;

private:
    // Runs f on the named game (opened when needed) with its lock held;
    // nothing when the game cannot be had.
    template <class F>
    auto WithGame(const std::string& name, F f) -> std::optional<decltype(f(std::declval<VORLAX_KERNEL::Game&>()))> {
        using Answer = std::optional<decltype(f(std::declval<VORLAX_KERNEL::Game&>()))>;
        return m_manager.WithGame(m_manager.OpenGame(name), Answer(),
                                  [&](VORLAX_KERNEL::Game& game) -> Answer { return f(game); });
    }
    // The race's folder when it plays in the game; "" otherwise.
    std::string RaceFolder(const std::string& game, const std::string& race);

    VORLAX_KERNEL::GamesManager& m_manager;
    std::string m_work;
    std::function<void()> m_afterProcessed;
    std::mutex m_uploadLock;
    unsigned m_upload = 0;
};

}  // namespace KORBAST_HOST
