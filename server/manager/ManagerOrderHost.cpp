/*
 * Passes the order parser's requests on to the manager's mail, turn and log parts, keeping no
 * state but the manager reference, so the manager must outlive it.
 */
#include "server/manager/ManagerOrderHost.h"

#include "server/kernel/Game.h"
#include "server/manager/Clock.h"
#include "server/manager/GamesManager.h"

namespace VORLAX_KERNEL {

std::filesystem::path ManagerOrderHost::RootFolder() const { return m_manager.GetRootFolder(); }

std::string ManagerOrderHost::ServerTag() const { return m_manager.ServerTag; }

void ManagerOrderHost::WriteZombiesLog(const std::string& line) { m_manager.GetZombiesLog().Write(line); }

bool ManagerOrderHost::QueueOutgoingMail(const std::string& subject, const std::filesystem::path& file,
                                         const std::string& address, const std::string& codepage,
                                         const std::string& archiver) {
    return m_manager.Messages().QueueMail(subject, file.string(), address, codepage, archiver);
}

// Takes the time from the server's own clock, so the parser sees the same time as other users of
// ServerNow.
std::time_t ManagerOrderHost::Now() const { return static_cast<std::time_t>(ServerNow()); }

bool ManagerOrderHost::IsInstantTurn(const Game& game) const { return game.ListNotFinished; }

// The words go on by reference, so changes the handler makes to them are visible to the parser
// afterwards.
std::string ManagerOrderHost::OptionsOrder(Game& game, Race& race, std::vector<std::string>& words,
                                           const std::string& sender, const std::string& temporaryPassword) {
    return m_manager.Turns().OptionsOrder(game, race, words, sender, temporaryPassword);
}

std::string ManagerOrderHost::ReportOrder(Game& game, Race& race, std::vector<std::string>& words) {
    return m_manager.Turns().ReportOrder(game, race, words);
}

}  // namespace VORLAX_KERNEL
