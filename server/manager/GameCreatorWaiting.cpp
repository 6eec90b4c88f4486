// Games waiting for players: logins that register players, and the start of a complete game.
#include <exception>
#include <filesystem>
#include <optional>

#include "server/kernel/CSLock.h"
#include "server/kernel/KernelTables.h"
#include "server/manager/GamesManager.h"
#include "server/scenario/Scenario.h"
#include "server/scenario/StructuredStorage.h"

namespace VORLAX_KERNEL {

bool GameCreator::StartWaitingGame(int32_t id) {
    SmartPtr<GameSlot> slot = m_manager.Table().GetGameSlot(id);
    if (!slot.IsValid()) return false;
    GameSchedule schedule = slot->schedule.Get();
    {
        CriticalSectionGuard<Game> guard(&slot->game);
        Game& game = *guard;
        if (!game.IsWaitingForPlayers()) return false;
        std::optional<SCENARIO::CScenario> scenario;
        if (game.GameType == 3) {
            CSLock lock(&ScenarioLock());
            try {
                scenario.emplace();
                SCENARIO::CStructuredStorage storage(GetScenarioFile(game.Name), false);
                scenario->Load(storage);
            } catch (const std::exception& e) {
                m_manager.WriteLog(game.Name, "%s\n", e.what());
                return false;
            }
            if (scenario->HasFreeRace()) return false;
        } else if (static_cast<int32_t>(game.JoinedPlayers.size()) < game.RequiredPlayers) {
            return false;
        }
        // The start is one step for a stop: one save starts the game, its
        // mail is held until then, and a start cut short before it leaves
        // the game waiting as it was.
        std::string token;
        if (!BeginStart(game.Name, token)) return false;
        struct Ending {
            GamesManager& manager;
            const std::string& name;
            const std::string& token;
            ~Ending() { manager.Creator().EndCreation(name, token); }
        } ending{m_manager, game.Name, token};
        std::optional<OutgoingMailHold> hold(std::in_place);
        hold->folder = CreationMailFolder(game.Name);
        if (scenario) {
            CSLock lock(&ScenarioLock());
            try {
                if (!CreateScenarioGame(game, *scenario, schedule)) return false;
            } catch (const std::exception& e) {
                m_manager.WriteLog(game.Name, "%s\n", e.what());
                return false;
            }
        } else if (!BuildGame(game, SGameDescription(game), nullptr, schedule)) {
            return false;
        }
        game.UpdatePlanetVisibility();
        for (Race& race : game.Races) {
            SendWelcomeLetter(race, schedule);
            m_manager.Turns().WriteRaceReport(race, kRaceReportLayout);
        }
        const std::vector<OutgoingMailHold::Mail> held = std::move(hold->mails);
        hold.reset();
        StartSaving(game.Name, token, held);
        if (!m_manager.Table().SaveGameDatabase(game, schedule))
            m_manager.WriteLog(game.Name, "Binary data save error.\n");
        QueueHeldMail(game.Name, token, held);
        if (scenario) {
            // Only a saved game gives up the scenario it could otherwise start again from.
            CSLock lock(&ScenarioLock());
            std::error_code ec;
            std::filesystem::remove(GetScenarioFile(game.Name), ec);
        }
    }
    m_manager.Turns().SetTurnDelay(*slot.Get(), 0);
    CriticalSectionGuard<GameSchedule> live(&slot->schedule);
    const int64_t last = live->lastTurnTime;
    *live = schedule;
    live->lastTurnTime = last;
    return true;
}

bool GameCreator::AuthenticateUser(int32_t id, const std::string& raceName, const std::string& password) {
    if (raceName.empty() || password.empty()) return false;
    return m_manager.Table().WithAttachedGame(id, false, [&](Game& game) {
        if (game.FindRaceId(raceName) < 0 && game.IsWaitingForPlayers() && game.GameType == 3) {
            // The players of a scenario game are kept in its scenario file at once.
            CSLock lock(&ScenarioLock());
            try {
                const std::string file = GetScenarioFile(game.Name);
                SCENARIO::CScenario scenario;
                {
                    SCENARIO::CStructuredStorage storage(file, false);
                    scenario.Load(storage);
                }
                if (!scenario.RegisterPlayer(raceName, password)) return false;
                SCENARIO::CStructuredStorage storage(file, true);
                scenario.Save(storage);
                storage.Commit();
                return true;
            } catch (const std::exception& e) {
                // A registration that could not be stored is no registration.
                m_manager.WriteLog(game.Name, "%s\n", e.what());
            }
        }
        if (game.FindRaceId(raceName) < 0 && game.IsWaitingForPlayers() && game.GameType != 3) {
            for (const SPlayerEntry& p : game.JoinedPlayers)
                if (p.name == raceName) return password == p.name + "_" + p.password;
            if (static_cast<int32_t>(game.JoinedPlayers.size()) >= kMaxRaces) return false;
            game.JoinedPlayers.emplace_back(static_cast<int32_t>(game.JoinedPlayers.size() + 1), raceName, password);
            // A seat is taken once it is on disk: a stop must not lose a seat its player was told he has.
            const SmartPtr<GameSlot> slot = m_manager.Table().GetGameSlot(id);
            if (slot.IsValid() && game.DatabaseState == DbLoaded &&
                m_manager.Table().SaveGameDatabase(game, slot->schedule.Get()))
                return true;
            game.JoinedPlayers.pop_back();
            m_manager.WriteLog(game.Name, "The seat of a new player could not be stored.\n");
            return false;
        }
        const Race* race = game.RaceAt(game.FindRaceIdByPassword(password));
        return race && race->name == raceName;
    });
}

}  // namespace VORLAX_KERNEL
