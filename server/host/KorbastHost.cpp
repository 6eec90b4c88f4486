#include "server/host/KorbastHost.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <set>

#include "platform/net/MailAddresses.h"
#include "platform/net/POP3.h"
#include "server/host/DirectListener.h"
#include "server/host/HostMailQueue.h"
#include "server/host/Locator.h"
#include "server/host/ManagerDirectService.h"
#include "server/kernel/CriticalSectionGuard.h"
#include "server/manager/BredoGenerator.h"
#include "server/manager/GamesManager.h"
#include "server/manager/NewGameSizeRules.h"

namespace fs = std::filesystem;
using namespace VORLAX_KERNEL;

namespace KORBAST_HOST {

namespace {
int SecondsOfDayNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

bool MakePrivateFolder(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    fs::permissions(path, fs::perms::owner_all, ec);
    return fs::is_directory(path, ec);
}
}  // namespace

KorbastHost::KorbastHost(HostConfig config) : m_config(std::move(config)) {}

KorbastHost::~KorbastHost() { Stop(); }

void KorbastHost::SetTurnEngine(const TurnEngineHooks& hooks) {
    m_turnEngine = std::make_unique<TurnEngineHooks>(hooks);
}

void KorbastHost::Log(const std::string& line) {
    std::lock_guard lock(m_logLock);
    if (m_logFile.is_open()) {
        m_logFile << line;
        if (line.empty() || line.back() != '\n') m_logFile << '\n';
        m_logFile.flush();
    }
    std::cerr << line << (line.empty() || line.back() != '\n' ? "\n" : "");
}

int64_t KorbastHost::SecondsToDailyRun(int secondsOfDay) {
    constexpr int kRunAt = 60;  // 00:01
    return secondsOfDay < kRunAt ? kRunAt - secondsOfDay : 86400 - secondsOfDay + kRunAt;
}

bool KorbastHost::Start(std::string& error) {
    if (m_manager) {
        error = "the host is already running";
        return false;
    }
    if (!MakePrivateFolder(m_config.root)) {
        error = "can't create the root folder \"" + m_config.root + "\"";
        return false;
    }
    {
        std::lock_guard lock(m_logLock);
        m_logFile.open(m_config.root + "/korbast.log", std::ios::app | std::ios::binary);
    }
    if (!m_config.warning.empty()) Log(m_config.warning);
    m_workFolder = m_config.root + "/.host";
    m_dropFolder = m_config.dropFolder.empty() ? m_config.root + "/Input" : m_config.dropFolder;
    if (!MakePrivateFolder(m_workFolder) || !MakePrivateFolder(m_dropFolder)) {
        error = "can't create the host's folders under \"" + m_config.root + "\"";
        return false;
    }
    m_mailQueue = std::make_unique<HostMailQueue>(m_config.root + "/MailQueue", m_config.smtp,
                                                  [this](const std::string& l) { Log(l); });

    SManagerInit init;
    init.MakeOnHold = m_config.makeOnHold;
    init.RootFolder = m_config.root;
    init.Holidays = m_config.holidays;
    init.Statistics = m_config.statistics;
    init.HistoryDepth = m_config.historyDepth;
    init.LogStream = &m_logFile;
    init.MailQueue = m_mailQueue.get();
    init.HostSettings = &m_config;
    if (m_turnEngine) init.TurnEngine = *m_turnEngine;
    m_manager = std::make_unique<GamesManager>(init);
    m_service = std::make_unique<ManagerDirectService>(*m_manager, m_workFolder, [this] { WakeScheduler(); });

    if (m_config.listen) {
        m_listener = std::make_unique<DirectListener>(*m_service, [this](const std::string& l) { Log(l); });
        DirectListener::Settings settings;
        settings.address = m_config.listenAddress;
        settings.port = m_config.listenPort;
        if (!m_listener->Start(settings)) {
            error = "can't listen on " + m_config.listenAddress + ":" + std::to_string(m_config.listenPort);
            Stop();
            return false;
        }
    }
    if (m_config.locator) {
        m_locator = std::make_unique<Locator>(static_cast<uint16_t>(DirectPort()));
        in_addr address{};
        if (::inet_pton(AF_INET, m_config.locatorAddress.c_str(), &address) != 1 ||
            !m_locator->Bind(m_config.locatorPort, address.s_addr)) {
            Log("! The LAN locator can't bind " + m_config.locatorAddress + ":" + std::to_string(m_config.locatorPort) +
                ".\n");
            m_locator.reset();
        }
    }
    m_mailQueue->Start();
    {
        std::lock_guard lock(m_stopLock);
        m_stopping = false;
    }
    m_workers.emplace_back([this] { SchedulerLoop(); });
    m_workers.emplace_back([this] { MailLoop(); });
    m_workers.emplace_back([this] { DailyLoop(); });
    Log("* Korbast started over \"" + m_config.root + "\".\n");
    return true;
}

void KorbastHost::Stop() {
    {
        std::lock_guard lock(m_stopLock);
        m_stopping = true;
    }
    m_stopSignal.notify_all();
    for (std::thread& t : m_workers)
        if (t.joinable()) t.join();
    m_workers.clear();
    if (m_listener) m_listener->Stop();
    m_locator.reset();
    if (m_mailQueue) m_mailQueue->Stop();
    const bool wasRunning = m_manager != nullptr;
    m_listener.reset();
    m_service.reset();
    m_manager.reset();  // saves every open game
    m_mailQueue.reset();
    if (wasRunning) Log("* Korbast stopped.\n");
}

bool KorbastHost::WaitStop(int64_t seconds) {
    std::unique_lock lock(m_stopLock);
    return m_stopSignal.wait_for(lock, std::chrono::seconds(std::max<int64_t>(seconds, 0)),
                                 [this] { return m_stopping; });
}

bool KorbastHost::WaitSchedulerTurn(int64_t seconds) {
    std::unique_lock lock(m_stopLock);
    m_stopSignal.wait_for(lock, std::chrono::seconds(std::max<int64_t>(seconds, 0)),
                          [this] { return m_stopping || m_wakeScheduler; });
    m_wakeScheduler = false;
    return m_stopping;
}

void KorbastHost::WakeScheduler() {
    {
        std::lock_guard lock(m_stopLock);
        m_wakeScheduler = true;
    }
    m_stopSignal.notify_all();
}

bool KorbastHost::QueueOutgoingMail(const std::string& subject, const std::string& filePath,
                                    const std::string& addresses, const std::string& codePage,
                                    const std::string& archiver) {
    return m_mailQueue && m_mailQueue->QueueOutgoingMail(subject, filePath, addresses, codePage, archiver);
}

bool KorbastHost::ProcessMailFile(const std::string& path, const std::string& sender) {
    if (!m_manager) return false;
    bool delivered = false, reportRequested = false, anonymous = false;
    try {
        const bool quiet = m_manager->ProcessFile(path, sender, delivered, reportRequested, anonymous);
        // Orders may have made a game ready for its next turn.
        WakeScheduler();
        return quiet;
    } catch (const std::exception& e) {
        Log(std::string("! Unhandled exception in ProcessFile: ") + e.what() + "\n");
        return false;
    }
}

bool KorbastHost::MakeTurn(const std::string& game, int& turn) {
    if (!m_manager) return false;
    int32_t t = 0;
    const bool made = m_manager->MakeTurn(m_manager->OpenGame(game), t);
    turn = t;
    return made;
}

bool KorbastHost::CreateGameDirectly(const SNewGame& game) {
    if (!m_manager) return false;
    SGameDescription description;
    description.name = game.name;
    description.options = game.options;
    description.size = game.size;
    description.planets = game.planets;
    description.races = static_cast<int32_t>(game.players.size());
    // Players without a name get one from the name dictionary ("names.dic" in
    // the root folder), drawn again while the game already has it.
    CBredoGenerator names;
    names.Load(m_config.root + "/names.dic");
    std::set<std::string> used;
    for (const SNewGamePlayer& p : game.players) used.insert(p.name);
    int32_t number = 0;
    for (const SNewGamePlayer& p : game.players) {
        std::string name = p.name;
        for (int tries = 0; name.empty() && tries < 100; ++tries) {
            const std::string drawn = names.Generate();
            if (drawn.empty()) break;
            if (used.insert(drawn).second) name = drawn;
        }
        if (name.empty()) {
            Log("! The new game \"" + game.name + "\" has a player without a name, and no name could be drawn.\n");
            return false;
        }
        SPlayerEntry entry(number++, name, p.password);
        entry.address = p.address;
        entry.codepage = p.codePage;
        entry.archiver = p.archiver;
        description.players.push_back(entry);
    }
    return m_manager->CreateGameDirectly(game.name, description) != 0;
}

bool KorbastHost::MessageToRace(const std::string& game, const std::string& text, const std::vector<std::string>& races,
                                int type) {
    if (!m_manager || text.empty() || game.empty()) return false;
    const int32_t id = m_manager->FindOpenGame(game);
    if (id == 0) return false;
    if ((type == 1 && !m_manager->IsRegularGame(id)) || (type == 2 && !m_manager->IsCharterGame(id)) ||
        (type == 3 && !m_manager->IsEnglishGame(id)))
        return false;
    m_manager->SendGMMessage(id, text, races);
    return true;
}

bool KorbastHost::QueryInformation(const std::string& game, const std::vector<std::string>& path,
                                   std::map<std::string, std::string>& values) {
    if (!m_manager) return false;
    const SmartPtr<GameSlot> slot = m_manager->GetGameSlot(m_manager->OpenGame(game));
    if (!slot.IsValid()) return false;
    CriticalSectionGuard<Game> locked(&slot->game);
    return m_manager->ListGameInformation(*locked, path, values);
}

bool KorbastHost::UpdateInformation(const std::string& game, const std::vector<std::string>& path,
                                    std::map<std::string, std::string>& values) {
    if (!m_manager) return false;
    const SmartPtr<GameSlot> slot = m_manager->GetGameSlot(m_manager->OpenGame(game));
    if (!slot.IsValid()) return false;
    CriticalSectionGuard<Game> locked(&slot->game);
    return m_manager->EditGameInformation(*locked, path, values);
}

int KorbastHost::GetMinimumPlanets(const std::string& options, int races) const {
    return options.empty() ? 0 : VORLAX_KERNEL::GetMinimumPlanets(options, races);
}

int KorbastHost::GetMinimumMapSize(const std::string& options, int planets, int races) const {
    return options.empty() ? 0 : VORLAX_KERNEL::GetMinimumMapSize(options, planets, races);
}

int KorbastHost::DirectPort() const { return m_listener ? m_listener->Port() : 0; }

int KorbastHost::LocatorPort() const { return m_locator ? m_locator->Port() : 0; }

void KorbastHost::SchedulerLoop() {
    while (!WaitStop(0)) {
        std::string name;
        uint32_t seconds = 60;
        try {
            seconds = m_manager->NextDueGame(name);
            if (!name.empty() && seconds == 0) {
                if (m_manager->PrepareDueTurn(name)) {
                    int32_t turn = 0;
                    m_manager->MakeTurn(m_manager->OpenGame(name), turn);
                }
                // A game that stays due after a failed turn is tried again a little later.
                seconds = 1;
            }
        } catch (const std::exception& e) {
            Log(std::string("! Unhandled exception in the turn scheduler: ") + e.what() + "\n");
        }
        if (WaitSchedulerTurn(std::clamp<int64_t>(seconds, 1, 60))) return;
    }
}

void KorbastHost::MailLoop() {
    for (;;) {
        try {
            ScanDropFolderOnce();
            PollMailboxOnce();
        } catch (const std::exception& e) {
            Log(std::string("! Unhandled exception in the mail receiver: ") + e.what() + "\n");
        }
        if (WaitStop(m_config.pop3.server.empty() ? 5 : std::min(5, m_config.pop3.intervalSeconds))) return;
    }
}

void KorbastHost::DailyLoop() {
    while (!WaitStop(SecondsToDailyRun(SecondsOfDayNow()))) {
        try {
            m_manager->MailTurnsLog(m_config.reportsAddress.c_str());
            m_manager->MailZombiesLog();
        } catch (const std::exception& e) {
            Log(std::string("! Unhandled exception in the daily logs: ") + e.what() + "\n");
        }
    }
}

int KorbastHost::ScanDropFolderOnce() {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(m_dropFolder, ec))
        if (entry.is_regular_file(ec) && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    int processed = 0;
    for (const fs::path& file : files) {
        ProcessMailFile(file.string(), "");
        fs::remove(file, ec);
        ++processed;
    }
    return processed;
}

int KorbastHost::PollMailboxOnce() {
    const SPop3Settings& account = m_config.pop3;
    if (account.server.empty()) return 0;
    net::CPOP3 client(account.server, account.port, account.user, account.password);
    client.SetTimeout(60000);
    if (!client.Login()) {
        Log("! Can't read the mailbox of \"" + account.user + "\" at \"" + account.server + ":" +
            std::to_string(account.port) + "\".\n");
        client.Close();
        return 0;
    }
    const int count = std::min(client.GetMessageCount(), 500);
    int processed = 0;
    for (int i = 0; i < count; ++i) {
        net::CPOP3::HeaderMap headers;
        if (!client.GetHeaders(headers, i)) break;
        std::string sender = headers["from:"];
        net::ExtractMailAddresses(sender);
        sender = net::NextMailAddress(sender);
        const std::string path = m_workFolder + "/mail" + std::to_string(::getpid()) + "_" + std::to_string(i) + ".eml";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) break;
        const bool whole = client.Retrieve(i, file) == 1;
        std::fclose(file);
        if (whole) {
            ProcessMailFile(path, sender);
            // Deleted only once handed over, so a mail is never lost.
            client.Delete(i);
            ++processed;
        }
        std::error_code ec;
        fs::remove(path, ec);
        if (!whole) break;
    }
    client.Quit();
    return processed;
}

}  // namespace KORBAST_HOST

extern "C" KORBAST_HOST::IKorbastHost* korbast_create_host(const char* iniPath, char* error, unsigned errorSize) {
    KORBAST_HOST::HostConfig config;
    const std::string path = iniPath && *iniPath ? iniPath : KORBAST_HOST::HostConfig::DefaultPath();
    std::string why;
    if ((iniPath && *iniPath) || fs::exists(path)) {
        if (!config.Load(path, &why)) {
            if (error && errorSize) std::snprintf(error, errorSize, "%s", why.c_str());
            return nullptr;
        }
    }
    return new KORBAST_HOST::KorbastHost(std::move(config));
}

extern "C" void korbast_destroy_host(KORBAST_HOST::IKorbastHost* host) { delete host; }
