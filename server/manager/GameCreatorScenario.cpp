// Games made from scenarios: the game itself (waiting for players, or started
// at turn 0) and the run of a scenario as a new game of the server.
#include <exception>
#include <filesystem>

#include "platform/CodePage.h"
#include "server/kernel/CSLock.h"
#include "server/kernel/KernelRandom.h"
#include "server/kernel/KernelTables.h"
#include "server/manager/GamesManager.h"
#include "server/manager/ManagerHelpers.h"
#include "server/manager/ManagerTurnHost.h"
#include "server/manager/RandomMaps.h"
#include "server/manager/ScenarioConverter.h"
#include "server/scenario/Scenario.h"
#include "server/scenario/ScenarioException.h"
#include "server/scenario/StructuredStorage.h"
#include "server/turn/ScenarioEvents.h"
#include "server/turn/TurnEngine.h"

namespace VORLAX_KERNEL {

namespace {

constexpr int kMapAttempts = 1000;
// Numbers drawn for the name of a scenario game before giving up.
constexpr int kNameAttempts = 1000;

}  // namespace

std::string GameCreator::GetScenarioFile(const std::string& gameName) const {
    const std::string folder = m_manager.Table().GetGameRootFolder(gameName);
    if (folder.empty()) return "";
    return folder + NameToPathComponent(gameName) + ".scn";
}

bool GameCreator::CreateScenarioGame(Game& game, const SCENARIO::CScenario& scenario, GameSchedule& schedule) {
    const std::string folder = m_manager.Table().GetGameRootFolder(game.Name);
    if (m_manager.GetRootFolder().empty() || folder.empty()) return false;
    // A game that waited for its players keeps its folder and scenario file
    // when it cannot start; a new game leaves nothing behind.
    const bool wasWaiting = game.WaitingForPlayers;
    if (!m_manager.Table().CreateGameFolder(game, folder)) return false;
    auto fail = [&] {
        if (wasWaiting) {
            for (const Race& race : game.Races)
                if (const std::string raceFolder = m_manager.Table().GetRaceFolder(game, race); !raceFolder.empty())
                    RemoveFolderTree(raceFolder);
            game.Races.clear();
            game.Planets.clear();
            game.Teams.clear();
            game.WaitingForPlayers = true;
        } else {
            RemoveFolderTree(folder);
        }
        return false;
    };
    if (!m_manager.Table().CreateGameSubfolders(game, folder)) return fail();
    const std::string scenarioFile = GetScenarioFile(game.Name);

    if (scenario.HasFreeRace()) {
        game.WaitingForPlayers = true;
        CSLock lock(&ScenarioLock());
        try {
            SCENARIO::CStructuredStorage storage(scenarioFile, true);
            scenario.Save(storage);
            m_manager.WriteLog(game.Name, "*** Waiting for players... ***\n");
            storage.Commit();
        } catch (const std::exception& e) {
            // Without its scenario file the game could never take a player.
            m_manager.WriteLog(game.Name, "%s\n", e.what());
            game.WaitingForPlayers = wasWaiting;
            return fail();
        }
        return true;
    }

    game.WaitingForPlayers = false;
    ScenarioConverter converter(scenario);
    try {
        converter.Check();
        m_manager.WriteLog(game.Name, "Running scenario with id=\"%s\"\n", PrintableName(scenario.id).c_str());
        m_manager.WriteLog(game.Name, "Race number: %i\n", static_cast<int>(scenario.races.size()));
        m_manager.WriteLog(game.Name, "Planets number: %i\n", scenario.planets_num);
        m_manager.WriteLog(game.Name, "Vorlax size: %.02f\n", scenario.mapsize);
        game.Options = scenario.options;
        game.Size = scenario.mapsize;
        m_manager.Table().LogGameOptions(game);

        converter.MakeRaces(game);
        const int32_t races = game.GetRaceCount();
        SetUpRace setUp(m_manager, game, races, game.IsFlamesLimitation(), game.IsTerraformingVersion());
        for (Race& race : game.Races)
            if (!setUp(race)) return fail();
        for (const STeam& team : game.Teams)
            for (int32_t a : team.members)
                for (int32_t b : team.members)
                    if (a != b) game.GetRace(a).relations[b] = game.GetRace(a).previousRelations[b] = 1;

        if (!converter.HasOwnMap()) {
            m_manager.WriteLog(game.Name, "Generate the random map.\n");
            RandomMapGenerator generator(
                [&](const std::string& text) { m_manager.WriteLog(game.Name, "%s", text.c_str()); });
            bool made = false;
            for (int attempt = 1; attempt <= kMapAttempts && !made; ++attempt)
                made = generator.Generate(game, scenario.planets_num, attempt == kMapAttempts);
            if (!made) {
                m_manager.WriteLog(game.Name,
                                   "Error in the internal map-generator. You should try to increase the map size.\n");
                return fail();
            }
        } else {
            converter.MakePlanets(game);
        }
        InitRacePeace peace(races);
        for (Race& race : game.Races) peace(race);
        for (Race& race : game.Races) race.CountVotes();
        converter.PlaceGroups(game);
        converter.MakeEvents(game);
    } catch (const std::exception& e) {
        m_manager.WriteLog(game.Name, "%s\n", e.what());
        return fail();
    }

    schedule.SetLastTurnTime(0);
    game.StatisticsTurns = ParseStatisticsTurns(m_manager.Statistics);
    game.JoinedPlayers.clear();
    game.PresetPlayers.clear();
    game.DatabaseState = DbLoaded;
    m_manager.Turns().WriteStatistics(game);
    WriteStartNotice(game);
    ManagerTurnHost host(m_manager);
    VORLAX_TURN::ApplyActions(game, false, false);
    VORLAX_TURN::ApplyCounters(game);
    if (m_manager.TurnEngine.updateHeroModifiers)
        m_manager.TurnEngine.updateHeroModifiers(game);
    else
        VORLAX_TURN::UpdateHeroModifiers(game);
    game.UpdatePlanetVisibility();
    VORLAX_TURN::SendMessages(game, host);
    // A game that waited is saved once by its start, with its letters and
    // reports: a stop before that save leaves it waiting.
    if (wasWaiting) return true;
    if (!m_manager.Table().SaveGameDatabase(game, schedule)) {
        m_manager.WriteLog(game.Name, "Binary data save error.\n");
        return fail();
    }
    // Only a saved game gives up the scenario it could otherwise start again from.
    CSLock lock(&ScenarioLock());
    std::error_code ec;
    std::filesystem::remove(scenarioFile, ec);
    return true;
}

int32_t GameCreator::RunScenario(const SCENARIO::CScenario& scenario) {
    std::string name;
    if (scenario.type == 2) {
        name = LowerGameName(CodePage::FromUtf16(scenario.name, CodePage::Cp866));
        if (!IsValidGameName(name)) {
            m_manager.WriteLog("", "Invalid game name \"%s\" is refused.\n", PrintableName(name).c_str());
            return 0;
        }
        // Two games must never share one folder and database.
        CriticalSectionGuard<GameIdMap> ids(&m_manager.Table().Ids());
        if (ids->count(name)) {
            m_manager.WriteLog(name, "A game of this name is open already; the scenario is refused.\n");
            return 0;
        }
    } else {
        CriticalSectionGuard<GameIdMap> ids(&m_manager.Table().Ids());
        for (int attempt = 0; attempt < kNameAttempts && name.empty(); ++attempt) {
            const std::string candidate = LowerGameName(scenario.id + "_" + std::to_string(RandomIntBetween(1, 10000)));
            if (!IsValidGameName(candidate)) break;
            if (!ids->count(candidate) && m_manager.Table().IsGameNameFree(candidate)) name = candidate;
        }
        if (name.empty()) {
            m_manager.WriteLog("", "No free game name for the scenario with id=\"%s\".\n",
                               PrintableName(scenario.id).c_str());
            return 0;
        }
    }

    // The making is one step for a stop: a game cut short before its save is
    // removed at the next start, and its mail leaves only once it is saved.
    std::string token;
    if (!BeginCreation(name, token)) {
        m_manager.WriteLog(name, "Failed to run the scenario with id=\"%s\".\n", PrintableName(scenario.id).c_str());
        return 0;
    }
    struct Ending {
        GamesManager& manager;
        const std::string& name;
        const std::string& token;
        ~Ending() { manager.Creator().EndCreation(name, token); }
    } ending{m_manager, name, token};
    GameSchedule schedule(scenario);
    schedule.gameName = name;
    SmartPtr<GameSlot> slot;
    if (!slot.Create()) return 0;
    std::vector<OutgoingMailHold::Mail> held;
    {
        OutgoingMailHold hold;
        hold.folder = CreationMailFolder(name);
        CriticalSectionGuard<Game> guard(&slot->game);
        Game& game = *guard;
        game.Manager = &m_manager;
        game.Name = name;
        game.GameType = 3;
        game.GMAddress = scenario.gm.address;
        game.GMPassword = scenario.gm.password;
        game.ListNotFinished = scenario.finish;
        if (!CreateScenarioGame(game, scenario, schedule)) {
            m_manager.WriteLog(name, "Failed to run the scenario with id=\"%s\".\n",
                               PrintableName(scenario.id).c_str());
            return 0;
        }
        game.DatabaseState = DbLoaded;
        game.UpdatePlanetVisibility();
        for (Race& race : game.Races) {
            SendWelcomeLetter(race, schedule);
            m_manager.Turns().WriteRaceReport(race, kRaceReportLayout);
        }
        // A waiting game is saved here for the first time: it must open again after a restart.
        if (!m_manager.Table().SaveGameDatabase(game, schedule)) {
            m_manager.WriteLog(name, "Binary data save error.\n");
            RemoveFolderTree(m_manager.Table().GetGameRootFolder(name));
            return 0;
        }
        held = std::move(hold.mails);
    }
    CreationSaved(name, token, held);
    const int32_t id = m_manager.Table().RegisterNewGame(name, slot, schedule);
    if (id == 0) {
        // Another thread entered the name meanwhile (it may be this game's
        // folder, opened from disk): the files stay, this object is dropped.
        m_manager.WriteLog(name, "The game was entered meanwhile by another operation.\n");
        return 0;
    }
    m_manager.Turns().StampAccessTime(*slot.Get());
    return id;
}

}  // namespace VORLAX_KERNEL
