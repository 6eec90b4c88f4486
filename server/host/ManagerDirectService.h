#pragma once
// The direct protocol's view of the games manager: the game list, logins,
// information, report and message files all go through the manager's own
// queries (a login while a game waits for players takes a seat, and a listing
// starts a waiting game whose seats are all taken); uploads go through the
// same path as mail.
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
    // afterProcessed runs after each upload (orders may make a game's turn
    // due); started runs with the game's name when a waiting game starts.
    ManagerDirectService(VORLAX_KERNEL::GamesManager& manager, std::string workFolder,
                         std::function<void()> afterProcessed = {},
                         std::function<void(const std::string&)> started = {});

    std::vector<SDirectGameLine> ListGames() override;
    bool Login(const std::string& game, const std::string& race, const std::string& password) override;
    bool QueryInfo(const std::string& game, const std::string& race, const std::string& password, int& turn,
                   int& prep) override;
    std::vector<std::string> ListMessages(const std::string& game, const std::string& race,
                                          const std::string& password) override;
    std::optional<std::string> ReportFile(const std::string& game, const std::string& race, const std::string& password,
                                          int turn, int prep) override;
    std::optional<std::string> MessageFile(const std::string& game, const std::string& race,
                                           const std::string& password, const std::string& name) override;
    bool SubmitText(const std::string& game, const std::string& race, const std::string& text) override;

    // Games listed at most.
    static constexpr int kMaxListed = 500;

    // The keys of a status line ("name?k=v&k=v"); the name under "".
    static std::map<std::string, std::string> StatusKeys(const std::string& status);

private:
    // The handle of a game of the server folder (opened when needed); 0 for none.
    int32_t GameId(const std::string& name);
    // A waiting game whose seats are all taken starts now.
    void StartIfComplete(int32_t id);

    VORLAX_KERNEL::GamesManager& m_manager;
    std::string m_work;
    std::function<void()> m_afterProcessed;
    std::function<void(const std::string&)> m_started;
    std::mutex m_uploadLock;
    unsigned m_upload = 0;
};

}  // namespace KORBAST_HOST
