/*
 * Assembles the games host from its parts and puts their operations behind the interface that the
 * C functions at the end hand out. Start builds the parts in the order they need each other, from
 * the log and the mail queue through the games manager to the network services, and launches the
 * worker threads last. Stop first ends what runs and then frees the objects, the manager before
 * the queue it points to. Calls about a game turn its name into the manager's handle, where 0
 * means no game, and act on that. Calls that can make a turn fall due sooner, such as received
 * orders or a changed schedule, wake the scheduler, and a new, opened or advanced game is offered
 * to the automated players.
 */
#include "server/host/KorbastHost.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>

#include "platform/net/Sock.h"
#include "server/host/AutomatedPlayers.h"
#include "server/host/ChatService.h"
#include "server/host/ControlCommands.h"
#include "server/host/ControlSocket.h"
#include "server/host/DirectListener.h"
#include "server/host/HostMailQueue.h"
#include "server/host/HostWorkers.h"
#include "server/host/Locator.h"
#include "server/host/MailIntake.h"
#include "server/host/ManagerDirectService.h"
#include "server/manager/BredoGenerator.h"
#include "server/manager/Clock.h"
#include "server/manager/GamesManager.h"
#include "server/manager/ManagerHelpers.h"
#include "server/manager/NewGameSizeRules.h"
#include "server/scenario/Scenario.h"
#include "server/scenario/XMLWrapper.h"

namespace fs = std::filesystem;
using namespace VORLAX_KERNEL;

namespace KORBAST_HOST {

namespace {
// In a game's folder on a personal server: the game's automated races are played there.
constexpr const char* kOwnPlayersMark = "ownplayers";

// The answer comes from the last check alone, so a folder that existed before counts as made. Its
// mode is replaced by owner-only access too, and that applies to drop, archive and backup folders
// named in the settings as well.
bool MakePrivateFolder(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    fs::permissions(path, fs::perms::owner_all, ec);
    return fs::is_directory(path, ec);
}
}  // namespace

KorbastHost::KorbastHost(HostConfig config) : m_config(std::move(config)) {}

// Stop copes with parts that do not exist, so this also serves a host that was never started or
// whose Start gave up halfway.
KorbastHost::~KorbastHost() { Stop(); }

void KorbastHost::Log(const std::string& line) { m_log.Log(line); }

void KorbastHost::SetNoticeSink(NoticeSink sink) { m_log.SetNoticeSink(std::move(sink)); }

void KorbastHost::WakeScheduler() { m_workers.WakeScheduler(); }

int KorbastHost::PollMailboxOnce() { return m_intake ? m_intake->PollMailboxOnce() : 0; }

int KorbastHost::ScanDropFolderOnce() { return m_intake ? m_intake->ScanDropFolderOnce() : 0; }

// Looks up the address of this very function to find the binary that contains it, whether a
// library or a program. Links are resolved, so files installed beside the real binary are found.
// The result ends in a slash for a file name to be appended directly; it is empty when the binary
// cannot be located.
std::string KorbastHost::ModuleFolder() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&KorbastHost::ModuleFolder), &info) == 0 || !info.dli_fname) return {};
    std::error_code ec;
    const fs::path module = fs::canonical(fs::path(info.dli_fname), ec);
    if (ec) return {};
    return module.parent_path().string() + "/";
}

// A dictionary in the root is preferred to the one beside the module. It is loaded into a new
// object without the lock and swapped in under it, so CreateGameDirectly, which draws under the
// same lock, meets either the old dictionary or the whole new one.
void KorbastHost::LoadNames() {
    std::string path = m_config.root + "/names.dic";
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) path = ModuleFolder() + "names.dic";
    auto names = std::make_unique<CBredoGenerator>();
    names->Load(path);
    if (names->Levels().empty()) Log("! The name dictionary \"" + path + "\" is missing or empty.\n");
    std::lock_guard lock(m_namesLock);
    m_names = std::move(names);
}

bool KorbastHost::Start(std::string& error) {
    // The manager's pointer doubles as the mark of a running host, here and in the calls below.
    if (m_manager) {
        error = "the host is already running";
        return false;
    }
    if (!MakePrivateFolder(m_config.root)) {
        error = "can't create the root folder \"" + m_config.root + "\"";
        return false;
    }
    m_log.Open(m_config.root + "/korbast.log");
    // The settings were read before there was a log, so their warning waited in the config until
    // now.
    if (!m_config.warning.empty()) Log(m_config.warning);
    m_workFolder = m_config.root + "/.host";
    if (!MakePrivateFolder(m_workFolder)) {
        error = "can't create the host's folders under \"" + m_config.root + "\"";
        return false;
    }
    {
        // Copies of mail and uploads a killed host was working on: their
        // sources (the mailbox, the peer) still hold what was not handed over.
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(m_workFolder, ec)) {
            const std::string name = entry.path().filename().string();
            // The prefixes pick out work files; ProcessMailFile, for one, writes names like
            // "request4711_3.txt". Entries with other names stay.
            if (name.rfind("mail", 0) == 0 || name.rfind("direct", 0) == 0 || name.rfind("request", 0) == 0 ||
                name.rfind("ai", 0) == 0)
                fs::remove(entry.path(), ec);
        }
    }
    LoadNames();
    // Made before the manager, which is handed a bare pointer to it. Its sending thread is not
    // started until further down.
    m_mailQueue = std::make_unique<HostMailQueue>(
        m_config.root + "/MailQueue", m_config.smtp, [this](const std::string& l) { Log(l); },
        m_config.smtp.retrySeconds);
    // Turns held back while mail could not be sent are made once it goes again.
    m_mailQueue->SetRecoveredSink([this] { WakeScheduler(); });

    SManagerInit init;
    init.MakeOnHold = m_config.makeOnHold;
    init.DesktopMode = m_desktopMode;
    init.RootFolder = m_config.root;
    init.Holidays = m_config.holidays;
    init.Statistics = m_config.statistics;
    init.HistoryDepth = m_config.historyDepth;
    // The log stream, the mail queue and the settings are passed as plain pointers and must
    // outlive the manager.
    init.LogStream = &m_log.ManagerStream();
    init.MailQueue = m_mailQueue.get();
    init.HostSettings = &m_config;
    m_manager = std::make_unique<GamesManager>(init);
    // Roots made before the server's own mail folders were kept received mail in "Input".
    const std::string oldDrop = m_config.root + "/Input";
    std::error_code renamed;
    // The old folder is renamed only when the settings name no drop folder and the new input
    // folder does not exist yet. If both exist, the old one is left to MoveOldDropFiles below.
    if (m_config.dropFolder.empty() && fs::is_directory(oldDrop, renamed) &&
        !fs::exists(m_manager->Table().GetInputFolder(), renamed))
        fs::rename(oldDrop, m_manager->Table().GetInputFolder(), renamed);
    // The server's mail folders: received mail waits in "input" and goes to "processed" once handed over.
    const ServerFolders folders = m_manager->Table().PrepareServerFolders();
    const std::string dropFolder = m_config.dropFolder.empty() ? folders.input : m_config.dropFolder;
    if (dropFolder.empty() || folders.processed.empty() || !MakePrivateFolder(dropFolder) ||
        !MakePrivateFolder(folders.processed) || !MakePrivateFolder(folders.output)) {
        error = "can't create the server's mail folders under \"" + m_config.root + "\"";
        // Without this the host would pass for a running one, and another Start would be refused.
        m_manager.reset();
        return false;
    }
    // The intake hands each mail back through ProcessMailFile, so mail from the mailbox or the
    // drop folder takes the same way as a file given by the owner's program.
    m_intake = std::make_unique<MailIntake>(
        m_config.pop3, *m_manager, MailIntake::Folders{m_workFolder, dropFolder, folders.processed},
        [this](const std::string& path, const std::string& sender) { return ProcessMailFile(path, sender); },
        [this](const std::string& l) { Log(l); });
    if (m_config.dropFolder.empty()) m_intake->MoveOldDropFiles(oldDrop);
    m_service = std::make_unique<ManagerDirectService>(
        *m_manager, m_workFolder, [this] { WakeScheduler(); }, [this](const std::string& game) { GameStarted(game); });
    // Games whose making a stop cut short: whole ones send their mail, half-made ones go.
    m_manager->Creator().FinishInterruptedCreations();
    // Interrupted creations and archives are settled before the loop below goes through the root,
    // so that it does not open a game that is still half made or half moved.
    m_manager->Lifecycle().FinishInterruptedArchives(m_config.root, ArchiveFolder());
    m_intake->ResolveJournals();
    // The scheduler knows only open games: every game of the root is opened
    // now, so turns fall due (and a turn stopped by a crash is finished)
    // without waiting for a player to come by.
    {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(m_config.root, ec)) {
            const std::string name = entry.path().filename().string();
            // The "data" folder inside tells a game from the root's other folders, such as
            // "MailQueue", whose names alone might pass the name check.
            if (entry.is_directory(ec) && IsValidGameName(name) && fs::is_directory(entry.path() / "data", ec))
                m_manager->Table().OpenGame(name);
        }
    }

    if (m_config.listen) {
        m_listener = std::make_unique<DirectListener>(*m_service, [this](const std::string& l) { Log(l); });
        DirectListener::Settings settings;
        settings.address = m_config.listenAddress;
        settings.port = m_config.listenPort;
        // The owner's own program reaches a personal server through a local
        // socket too, whoever holds the TCP port.
        if (m_desktopMode) settings.localPath = net::DirectSocketPath(m_config.root);
        if (!m_listener->Start(settings)) {
            error = "can't listen on " + m_config.listenAddress + ":" + std::to_string(m_config.listenPort);
            if (!m_desktopMode) {
                // The manager and the services exist by now, so everything is taken down again and
                // the host counts as not running. Stop leaves the reason in error untouched.
                Stop();
                return false;
            }
            // A player's own server still runs its games when another program
            // holds the port: only the direct connections are missing.
            const bool local = m_listener->LocalListening();
            // The listener's Start can fail while its local socket is up. The listener is then
            // kept, and DirectPort goes on answering with the configured port.
            if (!m_listener->Port() && !local) m_listener.reset();
            const std::string line =
                "! The personal server " + error +
                (local ? " (another program uses the port): its games run, and only this user's programs "
                         "connect to them directly.\n"
                       : " (another program uses the port): its games run, but no program can "
                         "connect to them directly.\n");
            if (!m_listener || !m_listener->Port()) Log(line);  // the owner hears of it too
            // Start goes on and may still succeed, so the caller must not find a reason left over
            // from the port.
            error.clear();
        }
    }
    if (m_config.locator) {
        // Only a port the listener holds itself is announced.
        m_locator = std::make_unique<Locator>(static_cast<uint16_t>(m_listener ? m_listener->Port() : 0));
        in_addr address{};
        // inet_pton gives 1 only for a dotted IPv4 address; a host name or an IPv6 address gives
        // something else, and Bind is then not tried. A locator that fails is logged and dropped,
        // and the host runs on without it.
        if (::inet_pton(AF_INET, m_config.locatorAddress.c_str(), &address) != 1 ||
            !m_locator->Bind(m_config.locatorPort, address.s_addr)) {
            Log("! The LAN locator can't bind " + m_config.locatorAddress + ":" + std::to_string(m_config.locatorPort) +
                ".\n");
            m_locator.reset();
        }
    }
    StartChat();
    {
        AutomatedPlayers::Settings players;
        players.commands = m_config.aiPlayers;
        // A configured command takes the place of the programs found beside the module.
        players.defaultCommand = m_config.aiPlayer.empty() ? DefaultAutomatedPlayer() : m_config.aiPlayer;
        players.timeLimitSeconds = m_config.aiTimeLimitSeconds;
        m_players = std::make_unique<AutomatedPlayers>(
            *m_manager, players, m_workFolder,
            // The orders go in like received mail; the scheduler wakes when they make the game ready.
            [this](const std::string& orders) { ProcessMailFile(orders, ""); },
            [this](const std::string& l) { Log(l); });
        m_players->Start();
        // Games whose automated races were not fed before the last stop.
        std::vector<std::string> open;
        m_manager->Queries().ListGames(open);
        // Requests made earlier in Start, while m_players was still null, were dropped by
        // StartAutomatedPlayers; going through the open games here makes up for them.
        for (const std::string& name : open) StartAutomatedPlayers(m_manager->Table().FindOpenGame(name));
    }
    // The sending thread starts after the folder and port checks, so a Start refused by one of
    // those never launches it.
    m_mailQueue->Start();
    {
        // The operator's way in; a second host over the same root is refused.
        m_commands = std::make_unique<ControlCommands>(*this);
        m_control = std::make_unique<ControlSocket>(
            ControlSocket::PathForRoot(m_config.root),
            [this](const std::vector<std::string>& words) { return m_commands->Run(words); },
            [this](const std::string& l) { Log(l); });
        std::string why;
        if (!m_control->Start(why)) {
            m_control.reset();
            // A server that cannot be commanded does not run at all, whereas a personal one only
            // loses its command line and goes on.
            if (!m_desktopMode) {
                error = why;
                Stop();
                return false;
            }
            Log("! The personal server takes no commands from korbast ctl: " + why + ".\n");
        }
    }
    HostWorkers::Work work;
    work.config = &m_config;
    work.manager = m_manager.get();
    work.mailQueue = m_mailQueue.get();
    work.intake = m_intake.get();
    // Runs on the scheduler's thread after a turn it made: the owner gets the new status, then the
    // automated races get the new turn to play.
    work.turnMade = [this](int32_t id) {
        NotifyState(id);
        StartAutomatedPlayers(id);
    };
    work.maintain = [this] { MaintainOnce(); };
    work.log = [this](const std::string& l) { Log(l); };
    // Last of the parts, because the loops use the manager, the queue and the intake at once and
    // without testing for null. The pointers stay valid until Stop has joined the threads.
    m_workers.Start(std::move(work));
    // Where the host can be reached: an operator or a player's program is pointed there.
    std::string started = "* Korbast started over \"" + m_config.root + "\"";
    if (m_listener) started += "; direct connections on " + m_config.listenAddress + ":" + std::to_string(DirectPort());
    if (m_locator)
        started += "; the LAN locator on " + m_config.locatorAddress + ":" + std::to_string(LocatorPort()) + " (UDP)";
    if (m_chat) started += "; the chat server on " + m_config.chatAddress + ":" + std::to_string(ChatPort());
    Log(started + ".\n");
    return true;
}

// Works in two rounds: first the parts that run threads or take connections are ended, then the
// objects are freed. The split matters because the parts call each other, for example the
// automated players hand their orders to ProcessMailFile, which uses the manager. Each step allows
// for a missing part, so a second call or one after a failed Start does no harm.
void KorbastHost::Stop() {
    // No command comes in any more; those in hand finish first.
    m_control.reset();
    m_workers.Stop();
    if (m_players) m_players->Stop();
    if (m_listener) m_listener->Stop();
    m_locator.reset();
    m_chat.reset();
    if (m_mailQueue) m_mailQueue->Stop();
    // Noted before the manager goes, so that the closing log line is written only for a host that
    // had one.
    const bool wasRunning = m_manager != nullptr;
    m_listener.reset();
    m_service.reset();
    m_players.reset();
    m_intake.reset();
    m_manager.reset();  // saves every open game
    // Freed after the manager, which holds a bare pointer to it. Mail not yet sent stays in the
    // queue's folder for the next start.
    m_mailQueue.reset();
    if (wasRunning) Log("* Korbast stopped.\n");
}

bool KorbastHost::QueueOutgoingMail(const std::string& subject, const std::string& filePath,
                                    const std::string& addresses, const std::string& codePage,
                                    const std::string& archiver) {
    return m_mailQueue && m_mailQueue->QueueOutgoingMail(subject, filePath, addresses, codePage, archiver);
}

namespace {
// The kinds of new-game request a received mail may carry.
constexpr const char* kRequestKinds[] = {"#newgame",  "#charter-party", "#randomenmity",
                                         "#teamgame", "#captains",      "#anonymizer"};

// The bytes of a received mail from its first line that is not blank, when
// that line begins with a new-game request's kind; nothing otherwise.
std::optional<std::string> NewGameRequest(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const size_t start = text.find_first_not_of(" \t\r\n");
    // An empty, blank or unreadable file is no request and goes on to the ordinary mail
    // processing.
    if (start == std::string::npos) return std::nullopt;
    // From the start of that line: blanks before the kind are the request's own.
    const size_t line = text.find_last_of("\r\n", start);
    const size_t from = line == std::string::npos ? 0 : line + 1;
    const size_t end = text.find_first_of(" \t\r\n", start);
    // The first word must match a kind as a whole, in either case of letters. With "\n\n  #NewGame
    // Alpha", start is at the "#", from at the two blanks before it, and the word becomes
    // "#newgame"; the text returned begins with those blanks. "#newgames" matches nothing.
    std::string word = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* kind : kRequestKinds)
        if (word == kind) return text.substr(from);
    return std::nullopt;
}
}  // namespace

// Takes mail from the intake, the automated players and the owner's program. A new-game request is
// turned into a game and the result tells whether one was made; anything else goes to the
// manager's message processing, whose answer is passed on.
bool KorbastHost::ProcessMailFile(const std::string& path, const std::string& sender) {
    if (!m_manager) return false;
    bool delivered = false, reportRequested = false, anonymous = false;
    if (const std::optional<std::string> request = NewGameRequest(path)) {
        // A request builds a game; it carries no orders or messages.
        const std::string copy =
            m_workFolder + "/request" + std::to_string(::getpid()) + "_" + std::to_string(++m_requests) + ".txt";
        {
            std::ofstream out(copy, std::ios::binary | std::ios::trunc);
            out << *request;
        }
        // The stream's block has ended, so the copy is closed and fully written before it is read
        // back.
        std::string name;
        const bool made = CreateGameFromRequest(copy, "", name);
        std::error_code ec;
        // The copy goes whether or not a game was made; one that a killed host leaves behind is
        // swept up by the next Start.
        fs::remove(copy, ec);
        return made;
    }
    try {
        const bool quiet = m_manager->Messages().ProcessFile(path, sender, delivered, reportRequested, anonymous);
        // Orders may have made a game ready for its next turn.
        WakeScheduler();
        return quiet;
    } catch (const std::exception& e) {
        // Caught here so that one bad mail does not end the thread that delivered it; the mail
        // counts as not processed.
        Log(std::string("! Unhandled exception in ProcessFile: ") + e.what() + "\n");
        return false;
    }
}

// Makes the turn on the calling thread, loading the game first if it is not open. The notice and
// the automated players follow even when no turn was made, and both ignore a handle of 0.
bool KorbastHost::MakeTurn(const std::string& game, int& turn) {
    if (!m_manager) return false;
    int32_t t = 0;
    const int32_t id = m_manager->Table().OpenGame(game);
    const bool made = m_manager->Turns().MakeTurn(id, t);
    turn = t;
    NotifyState(id);
    StartAutomatedPlayers(id);
    return made;
}

// Builds the description from the players first and the automated races after them, numbered on in
// one sequence, and leaves the making to the manager.
bool KorbastHost::CreateGameDirectly(const SNewGame& game) {
    if (!m_manager) return false;
    SGameDescription description;
    description.name = game.name;
    description.options = game.options;
    description.size = game.size;
    description.planets = game.planets;
    // Players without a name get one from the name dictionary, drawn again
    // while the game already has it; a slot no name can be drawn for is left
    // unfilled, and the game is made with the others.
    std::set<std::string> used;
    // All the given names are reserved before the first draw, so a drawn name cannot clash with a
    // player who comes later in the list.
    for (const SNewGamePlayer& p : game.players) used.insert(p.name);
    int32_t number = 0;
    for (const SNewGamePlayer& p : game.players) {
        std::string name = p.name;
        std::lock_guard lock(m_namesLock);
        // insert reports false for a name already in use, and the loop draws again, up to 100
        // times. An empty draw means the dictionary has nothing to offer, so it ends the loop at
        // once.
        for (int tries = 0; name.empty() && m_names && tries < 100; ++tries) {
            const std::string drawn = m_names->Generate();
            if (drawn.empty()) break;
            if (used.insert(drawn).second) name = drawn;
        }
        if (name.empty()) {
            Log("! The new game \"" + game.name +
                "\" has a player without a name, and no name could be drawn: " + "the slot is left unfilled.\n");
            // The number is not used up by a skipped slot: with players "A", no name and "B" and
            // no dictionary, A gets 0 and B gets 1.
            continue;
        }
        SPlayerEntry entry(number++, name, p.password);
        entry.address = p.address;
        entry.codepage = p.codePage;
        entry.archiver = p.archiver;
        description.players.push_back(entry);
    }
    // Counts the players that were filled in, not the automated races. With the two players above,
    // races is 2 and the first automated race gets number 2.
    description.races = static_cast<int32_t>(description.players.size());
    for (const std::string& name : game.automated) description.automated.emplace_back(number++, name, "");
    const int32_t id = m_manager->Creator().CreateGameDirectly(game.name, description);
    if (id != 0 && m_desktopMode && !game.automated.empty()) {
        // The owner's own game: its automated races are played here, now and after a restart.
        std::ofstream mark(m_manager->Table().GetGameRootFolder(m_manager->Queries().GetGameName(id)) + kOwnPlayersMark,
                           std::ios::binary | std::ios::trunc);
        mark << "The automated races of this game are played by the personal server.\n";
    }
    StartAutomatedPlayers(id);
    return id != 0;
}

// The two ways to fail are told apart: anything thrown while the file is loaded or the scenario is
// run is reported as unreadable with its reason, while a handle of 0 means the manager refused to
// play it and the log has the details.
bool KorbastHost::CreateScenarioGame(const std::string& scenarioFile, std::string& gameName, std::string& error) {
    gameName.clear();
    error.clear();
    if (!m_manager) {
        error = "the host is not running";
        return false;
    }
    std::error_code ec;
    if (!fs::is_regular_file(scenarioFile, ec)) {
        error = "the scenario file \"" + scenarioFile + "\" does not exist";
        return false;
    }
    int32_t id = 0;
    try {
        SCENARIO::CScenario scenario;
        SCENARIO::CXMLWrapper storage(fs::path(scenarioFile), u"scenario");
        scenario.Load(storage);
        id = m_manager->Creator().RunScenario(scenario);
    } catch (const std::exception& e) {
        error = "can't read the scenario \"" + scenarioFile + "\": " + e.what();
        return false;
    }
    if (id == 0) {
        error = "the scenario \"" + scenarioFile + "\" can't be played (see the log)";
        return false;
    }
    gameName = m_manager->Queries().GetGameName(id);
    StartAutomatedPlayers(id);
    return true;
}

// Turns a name or a folder path into a game name. An empty result means refused, with the reason
// in error, which is left alone on success. Over a root "/srv/games", "/srv/games/x/../Alpha"
// gives "Alpha", while "/srv/games/Alpha/data" is refused because its parent is not the root.
std::string KorbastHost::RequestedGameName(const std::string& game, std::string& error) const {
    std::string name = game;
    if (game.find('/') != std::string::npos) {
        // A folder path: only a folder directly inside the root names a game,
        // whatever links or ".." the path goes through.
        std::error_code ec;
        const fs::path folder = fs::weakly_canonical(fs::path(game), ec);
        const fs::path root = fs::weakly_canonical(fs::path(m_config.root), ec);
        // A path that ends in a slash has an empty last part, so the game's folder is one level
        // up: for "/srv/games/Alpha/" the first parent_path gives "/srv/games/Alpha" and the
        // second "/srv/games".
        fs::path parent = folder.has_filename() ? folder.parent_path() : folder.parent_path().parent_path();
        if (ec || parent != root) {
            error = "the folder \"" + game + "\" is not a game folder of the server";
            return {};
        }
        name = folder.has_filename() ? folder.filename().string() : folder.parent_path().filename().string();
    }
    // Plain names and names taken from a path go through the same check before they are used to
    // look for a game.
    if (!IsValidGameName(name)) {
        error = "\"" + game + "\" is not a game name";
        return {};
    }
    return name;
}

bool KorbastHost::OpenGame(const std::string& game, std::string& gameName, std::string& error) {
    gameName.clear();
    error.clear();
    if (!m_manager) {
        error = "the host is not running";
        return false;
    }
    const std::string name = RequestedGameName(game, error);
    if (name.empty()) return false;
    const int32_t id = m_manager->Table().OpenGame(name);
    if (id == 0) {
        error = "there is no game \"" + name + "\" on the server, or it cannot be loaded";
        return false;
    }
    // Asked of the manager, because the game's own name may differ from the folder name it was
    // opened by.
    gameName = m_manager->Queries().GetGameName(id);
    // The game just opened may have a turn due already, and the scheduler may be in the middle of
    // a wait.
    WakeScheduler();
    StartAutomatedPlayers(id);
    return true;
}

bool KorbastHost::CloseGame(const std::string& game, std::string& error) {
    error.clear();
    if (!m_manager) {
        error = "the host is not running";
        return false;
    }
    // Looks among the open games only; OpenGame would load a game from disk just to close it
    // again.
    const int32_t id = IsValidGameName(game) ? m_manager->Table().FindOpenGame(game) : 0;
    if (id == 0) {
        error = "the game \"" + game + "\" is not open";
        return false;
    }
    if (!m_manager->Lifecycle().CloseGame(id)) {
        error = "the game \"" + game + "\" could not be saved and stays open";
        return false;
    }
    return true;
}

bool KorbastHost::EraseGamesData(const std::string& game, std::string& error) {
    error.clear();
    if (!m_manager) {
        error = "the host is not running";
        return false;
    }
    if (!IsValidGameName(game)) {
        error = "\"" + game + "\" is not a game name";
        return false;
    }
    // A game not open is loaded first: the manager erases what it knows.
    const int32_t id = m_manager->Table().OpenGame(game);
    if (id == 0) {
        error = "there is no game \"" + game + "\" on the server";
        return false;
    }
    // Fetched before the erasure, since the handle has no game to name afterwards.
    const std::string name = m_manager->Queries().GetGameName(id);
    if (!m_manager->Lifecycle().EraseGame(id)) {
        error = "the game \"" + game + "\" could not be erased";
        return false;
    }
    Log("* The game \"" + name + "\" was erased.\n");
    return true;
}

bool KorbastHost::MessageToRace(const std::string& game, const std::string& text, const std::vector<std::string>& races,
                                int type) {
    if (!m_manager || text.empty() || game.empty()) return false;
    const int32_t id = m_manager->Table().FindOpenGame(game);
    if (id == 0) return false;
    // Types 1 to 3 work as a filter on the kind of game: type 2 sent to a game that is not a
    // charter game ends here with nothing sent, while type 0 passes for any game.
    if ((type == 1 && !m_manager->Table().IsRegularGame(id)) || (type == 2 && !m_manager->Table().IsCharterGame(id)) ||
        (type == 3 && !m_manager->Table().IsEnglishGame(id)))
        return false;
    m_manager->Messages().SendGMMessage(id, text, races);
    return true;
}

bool KorbastHost::QueryInformation(const std::string& game, const std::vector<std::string>& path,
                                   std::map<std::string, std::string>& values) {
    if (!m_manager) return false;
    return m_manager->Queries().QueryInformation(GameId(game), path, values);
}

bool KorbastHost::UpdateInformation(const std::string& game, const std::vector<std::string>& path,
                                    std::map<std::string, std::string>& values) {
    if (!m_manager) return false;
    return m_manager->Queries().UpdateInformation(GameId(game), path, values);
}

// Finds the handle for the calls below, loading the game when it is not open. It gives 0 for a
// host that is not running, for a text that is not a game name and for a game that cannot be
// opened, so a caller that has tested for 0 may use the manager without a test of its own.
int32_t KorbastHost::GameId(const std::string& game) {
    return m_manager && IsValidGameName(game) ? m_manager->Table().OpenGame(game) : 0;
}

// The turn is -1 until the manager reports one, so that is what the caller sees for a game that
// was not found. The status notice goes out after a failed roll-back too.
bool KorbastHost::Rollback(const std::string& game, int& turn) {
    turn = -1;
    const int32_t id = GameId(game);
    if (id == 0) return false;
    int32_t t = -1;
    const bool rolled = m_manager->Turns().Rollback(id, t);
    turn = t;
    NotifyState(id);
    Log(rolled ? "* The game \"" + PrintableName(game) + "\" is back at turn " + std::to_string(t) + ".\n"
               : "! The game \"" + PrintableName(game) + "\" could not be rolled back.\n");
    return rolled;
}

bool KorbastHost::MakeFullReport(const std::string& game) {
    const int32_t id = GameId(game);
    if (id == 0) return false;
    m_manager->Turns().MakeFullReport(id);  // its result says nothing
    return true;
}

bool KorbastHost::ToHold(const std::string& game, const std::string& hold) {
    const int32_t id = GameId(game);
    if (id == 0) return false;
    m_manager->Turns().ToHold(id, hold.c_str());
    // The scheduler may be in a wait of up to a minute that was worked out from the old schedule;
    // waking it makes it ask again.
    WakeScheduler();
    return true;
}

bool KorbastHost::SetSchedulingParameters(const std::string& game, int weekday, const std::string& times,
                                          const std::string& period, bool instantTurn) {
    // The weekday is tested first, so -1 or 7 is refused without loading a game.
    const int32_t id = weekday >= 0 && weekday <= 6 ? GameId(game) : 0;
    if (id == 0) return false;
    m_manager->Turns().SetSchedulingParameters(id, weekday, times.c_str(), period.c_str(), instantTurn);
    WakeScheduler();
    return true;
}

bool KorbastHost::GetSchedulingParameters(const std::string& game, int weekday, std::string& times, std::string& period,
                                          std::string& hold, bool& instantTurn) {
    // Cleared before any check, so the texts come back empty when the answer is false; instantTurn
    // then keeps the caller's value.
    times.clear();
    period.clear();
    hold.clear();
    const int32_t id = weekday >= 0 && weekday <= 6 ? GameId(game) : 0;
    if (id == 0) return false;
    m_manager->Turns().GetSchedulingParameters(id, weekday, times, period, hold, instantTurn);
    return true;
}

bool KorbastHost::ReadyToNextTurn(const std::string& game, const std::string& race) {
    const int32_t id = GameId(game);
    if (id == 0 || !m_manager->Turns().ReadyToNextTurn(id, race)) return false;
    // Of three races, the first two change nothing for the scheduler; the word of the third wakes
    // it, so that the turn need not wait for its next look.
    if (m_manager->Turns().AreAllRacesReadyById(id)) WakeScheduler();
    return true;
}

// More than a query: it can load the game, start one whose seats are all taken and set its
// automated races to work.
std::string KorbastHost::QueryGamesInfo(const std::string& game) {
    const int32_t id = GameId(game);
    if (id == 0) return {};
    if (m_manager->Queries().IsWaitingForPlayers(id) && m_manager->Creator().StartWaitingGame(id))
        GameStarted(m_manager->Queries().GetGameName(id));
    StartAutomatedPlayers(id);
    // Read last, so the answer already shows a game that this very call has started.
    return m_manager->Queries().GetGameStatus(id, nullptr, nullptr);
}

bool KorbastHost::UserAuthentication(const std::string& game, const std::string& race, const std::string& password) {
    const int32_t id = GameId(game);
    return id != 0 && m_manager->Creator().AuthenticateUser(id, race, password);
}

bool KorbastHost::GMAuthentication(const std::string& game, const std::string& password) {
    const int32_t id = GameId(game);
    return id != 0 && m_manager->Queries().GMAuthenticate(id, password);
}

bool KorbastHost::CreateGameFromRequest(const std::string& requestFile, const std::string& mapFile,
                                        std::string& gameName) {
    // The interface has no place for the reason, so it is dropped here; the overload below has
    // logged it when the manager refused the request.
    std::string error;
    return CreateGameFromRequest(requestFile, mapFile, gameName, error);
}

bool KorbastHost::CreateGameFromRequest(const std::string& requestFile, const std::string& mapFile,
                                        std::string& gameName, std::string& error) {
    gameName.clear();
    error.clear();
    if (!m_manager) {
        error = "the host is not running";
        return false;
    }
    const int32_t id = m_manager->Creator().CreateGameFromFiles(requestFile, mapFile, &error);
    if (id == 0) {
        // Keeps the log line and the caller's message from ending without a reason when the
        // manager gave none.
        if (error.empty()) error = "see the log";
        Log("! The new-game request \"" + PrintableName(requestFile) + "\" made no game: " + error + ".\n");
        return false;
    }
    gameName = m_manager->Queries().GetGameName(id);
    Log("* The game \"" + PrintableName(gameName) + "\" was made from a new-game request.\n");
    m_log.Notify(1, gameName);
    WakeScheduler();
    StartAutomatedPlayers(id);
    return true;
}

// Start and MaintainOnce both take the folder from here, so an archiving cut short by a stop is
// finished in the folder it was begun in.
std::string KorbastHost::ArchiveFolder() const {
    return m_config.archiveFolder.empty() ? m_config.root + "/Archive" : m_config.archiveFolder;
}

// Called about once a minute by the maintenance worker. Idle games are looked at on each pass;
// archiving and backup happen at most once a day, and not at all on a personal server. Returns the
// names of the games archived by this pass, which is an empty list on most of them.
std::vector<std::string> KorbastHost::MaintainOnce() {
    std::vector<std::string> archived;
    if (!m_manager) return archived;
    // Keeps a pass of the worker and one called from another thread from overlapping, and guards
    // m_nextArchive.
    std::lock_guard lock(m_maintenanceLock);
    m_manager->Lifecycle().DetachIdleGames();
    if (m_desktopMode) return archived;
    const int64_t now = ServerNow();
    if (now < m_nextArchive) return archived;
    // Set before the work is tried, so folders that cannot be made are reported once a day and not
    // every minute.
    m_nextArchive = now + 86400;
    const std::string archive = ArchiveFolder();
    const std::string backup = m_config.backupFolder.empty() ? m_config.root + "/Backup" : m_config.backupFolder;
    if (!MakePrivateFolder(archive) || !MakePrivateFolder(backup)) {
        Log("! Can't create the archive folder \"" + archive + "\" or the backup folder \"" + backup + "\".\n");
        return archived;
    }
    m_manager->Lifecycle().ArchiveFinishedGames(m_config.root, archive, archived);
    for (const std::string& name : archived) {
        Log("* The finished game \"" + PrintableName(name) + "\" was moved to \"" + archive + "\".\n");
        m_log.Notify(2, name);
    }
    // Comes after the archiving, so the backup meets the root without the games just moved out.
    m_manager->Lifecycle().BackupAllGames(backup);
    return archived;
}

int KorbastHost::GetMinimumPlanets(const std::string& options, int races) const {
    // The namespace must be spelled out: the bare name would find this member function instead of
    // the size rules. Without options there is no rule to apply, and the answer is 0.
    return options.empty() ? 0 : VORLAX_KERNEL::GetMinimumPlanets(options, races);
}

int KorbastHost::GetMinimumMapSize(const std::string& options, int planets, int races) const {
    return options.empty() ? 0 : VORLAX_KERNEL::GetMinimumMapSize(options, planets, races);
}

int KorbastHost::DirectPort() const {
    if (!m_listener) return 0;
    if (m_listener->Port()) return m_listener->Port();
    // Another program holds the TCP port: the owner's programs come in through the local socket instead.
    return m_listener->LocalListening() ? m_config.listenPort : 0;
}

int KorbastHost::LocatorPort() const { return m_locator ? m_locator->Port() : 0; }

// Sends the owner the game's status line as notice 3. A handle of 0 is ignored, so callers can
// pass on the result of a failed open as it is.
void KorbastHost::NotifyState(int32_t id) {
    if (m_manager && id != 0) m_log.Notify(3, m_manager->Queries().GetGameStatus(id, nullptr, nullptr));
}

// Follows up a game whose last seat was taken, whether that came to light in the direct service or
// in QueryGamesInfo. It relies on a running host, since the manager is used without a test.
void KorbastHost::GameStarted(const std::string& game) {
    Log("* The game \"" + PrintableName(game) + "\" has all its players and starts.\n");
    const int32_t id = m_manager->Table().FindOpenGame(game);
    NotifyState(id);
    WakeScheduler();
    StartAutomatedPlayers(id);
}

// Only puts the game in the players' queue. Does nothing while m_players is null, that is early in
// Start and after Stop.
void KorbastHost::StartAutomatedPlayers(int32_t id) {
    if (!m_players || id == 0) return;
    if (m_desktopMode) {
        // A player's own server plays the automated races only of the games
        // its owner made with them; the games others join are played elsewhere.
        std::error_code ec;
        if (!fs::is_regular_file(
                m_manager->Table().GetGameRootFolder(m_manager->Queries().GetGameName(id)) + kOwnPlayersMark, ec))
            return;
    }
    m_players->Queue(id);
}

// Both programs must lie beside the module, otherwise there is no default and the result is empty.
// Each path is quoted so that blanks in the folder do not split it: "/opt/my games/" gives
// "/opt/my games/tromlet" and "/opt/my games/teldplay", each in its own quotes.
std::string KorbastHost::DefaultAutomatedPlayer() {
    const std::string folder = ModuleFolder();
    std::error_code ec;
    if (folder.empty() || !fs::is_regular_file(folder + "tromlet", ec) || !fs::is_regular_file(folder + "teldplay", ec))
        return {};
    return "\"" + folder + "tromlet\" \"" + folder + "teldplay\"";
}

int KorbastHost::ChatPort() const { return m_chat ? m_chat->Port() : 0; }

void KorbastHost::StartChat() {
    if (m_desktopMode || !m_config.chat) return;
    m_chat = std::make_unique<CChatService>(m_config, *m_manager, [this](const std::string& l) { Log(l); });
    std::string error;
    if (!m_chat->Start(error)) {
        Log("! The chat server can't start: " + error + ".");
        // The host runs on without its chat; with the pointer gone, ChatPort gives 0 and the line
        // logged at the end of Start leaves the chat out.
        m_chat.reset();
    }
}

}  // namespace KORBAST_HOST

// A path given by the caller must load. The default path is read only if it exists, and without it
// the host gets the built-in settings; a default file that exists but cannot be read is an error
// like any other. The host is only created here and runs nothing before its Start.
extern "C" KORBAST_HOST::IKorbastHost* korbast_create_host(const char* iniPath, char* error, unsigned errorSize) {
    KORBAST_HOST::HostConfig config;
    const std::string path = iniPath && *iniPath ? iniPath : KORBAST_HOST::HostConfig::DefaultPath();
    std::string why;
    if ((iniPath && *iniPath) || fs::exists(path)) {
        if (!config.Load(path, &why)) {
            // A reason longer than the buffer is cut and still ends in a null byte. A null buffer
            // or a size of 0 just means that the caller gets no reason.
            if (error && errorSize) std::snprintf(error, errorSize, "%s", why.c_str());
            return nullptr;
        }
    }
    return new KORBAST_HOST::KorbastHost(std::move(config));
}

// Runs the destructor and so Stop: a host still running is shut down and its games are saved
// before this returns. A null pointer does nothing.
extern "C" void korbast_destroy_host(KORBAST_HOST::IKorbastHost* host) { delete host; }
