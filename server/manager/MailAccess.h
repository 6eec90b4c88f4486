#pragma once
// The game access every mail command follows: open the named game, copy its
// schedule, lock it and make sure it is in memory, do the work; then, when the
// command saves, stamp the access time, save, unlock and write the access time
// (and, for orders, the all-ready flag) back into the live schedule.
#include <string>

#include "server/kernel/CriticalSectionGuard.h"
#include "server/manager/GamesManager.h"
#include "server/manager/ManagerHelpers.h"

namespace VORLAX_KERNEL {

enum class MailSave { No, Yes, WithReadyFlag };

// work(Game&, GameSchedule&) -> reply text.
template <class Work>
std::string WithMailGame(GamesManager& manager, const std::string& name, MailSave save, Work work) {
    const int32_t id = manager.Table().OpenGame(name);
    if (id == 0) {
        const std::string reply = "Unknown game " + PrintableName(name) + ".\n";
        manager.WriteLog(IsValidGameName(name) ? name : std::string(), "%s", reply.c_str());
        return reply;
    }
    SmartPtr<GameSlot> slot = manager.Table().GetGameSlot(id);
    if (!slot.IsValid()) return "";
    GameSchedule schedule = slot->schedule.Get();
    std::string reply;
    {
        CriticalSectionGuard<Game> game(&slot->game);
        manager.Table().EnsureGameAttached(*game);
        if (game->DatabaseState != DbLoaded)
            return manager.Messages().Subject(*game, " The game is not available now.\n");
        reply = work(*game, schedule);
        if (save == MailSave::No) return reply;
        schedule.UpdateLastAccess();
        manager.Table().SaveGameDatabase(*game, schedule);
    }
    CriticalSectionGuard<GameSchedule> live(&slot->schedule);
    live->lastAccessTime = schedule.lastAccessTime;
    if (save == MailSave::WithReadyFlag) live->allRacesReady = schedule.allRacesReady;
    return reply;
}

}  // namespace VORLAX_KERNEL
