// New-game requests: regular, charter, random enmity, team, captains and anonymizer games.
#include <algorithm>
#include <cstdio>
#include <random>

#include "platform/CodePage.h"
#include "server/kernel/KernelRandom.h"
#include "server/kernel/SecureFile.h"
#include "server/kernel/TextTrim.h"
#include "server/manager/GamesManager.h"
#include "server/manager/ManagerHelpers.h"

namespace VORLAX_KERNEL {

namespace {

// A count line of a request: a number from 0 to the limit, else -1.
int32_t ReadCount(const std::string& line, int32_t limit) {
    // Only the first word of the line counts, so a limit of 10 takes "3 teams" as 3 and turns "11"
    // into -1. Zero passes, and a caller that needs at least one must check for that itself.
    const int32_t n = ParseUnsigned(SplitWords(line).empty() ? "" : SplitWords(line)[0]);
    return n < 0 || n > limit ? -1 : n;
}

// Paths are held as UTF-8, while the log is written in a code page of its own, so a path is
// converted before it goes into a log line.
std::string LogPath(const std::string& path) { return WideToCodePage(CodePage::Utf8ToUtf16(path), kLogPathCodePage); }

}  // namespace

// Opens the request and, if mapPath is not empty, the map, then leaves the work to
// CreateGameFromRequest. An empty mapPath means a null map, not an error. The result is the id of
// the new game, or 0 when none was made; why may be null.
int32_t GameCreator::CreateGameFromFiles(const std::string& requestPath, const std::string& mapPath, std::string* why) {
    CSecureFile request;
    if (!request.OpenNarrow(requestPath, "r")) {
        m_manager.WriteLog("", "The request \"%s\" cannot be opened.\n", PrintableName(requestPath).c_str());
        if (why) *why = "the request cannot be opened";
        return 0;
    }
    std::FILE* map = mapPath.empty() ? nullptr : std::fopen(mapPath.c_str(), "r");
    if (!mapPath.empty() && !map) {
        m_manager.WriteLog("", "The map \"%s\" cannot be opened.\n", PrintableName(mapPath).c_str());
        if (why) *why = "the map cannot be opened";
        return 0;
    }
    int32_t id = 0;
    // Reading errors end here as a log line and id 0, so the map is still closed below when the
    // request breaks off halfway.
    try {
        id = CreateGameFromRequest(request, map, why);
    } catch (const std::exception& e) {
        m_manager.WriteLog("", "The request \"%s\" was not read: %s\n", PrintableName(requestPath).c_str(), e.what());
        if (why) *why = std::string("the request was not read: ") + e.what();
    }
    if (map) std::fclose(map);
    return id;
}

// Reads the request strictly from top to bottom: kind, name, the lines special to that kind, then
// the description. The name is claimed before anything is built. The game is built, its letters
// written and its data saved under the game's lock; only then is the mail handed on and the game
// registered. Returns 0 on refusal.
int32_t GameCreator::CreateGameFromRequest(CSecureFile& request, std::FILE* mapFile, std::string* why) {
    // Every refusal is logged and, for the operator who asked, said.
    auto refuse = [&](const std::string& gameName, const std::string& reason) {
        m_manager.WriteLog(gameName, "The new-game request is refused: %s.\n", reason.c_str());
        if (why) *why = reason;
        return 0;
    };
    const std::string kind = AsciiLower(LeadingWord(RequestLine(request)));
    // The name is lowered before the lookups below, so "Alpha" and "alpha" are one and the same
    // game.
    std::string name = AsciiLower(RequestLine(request));
    SCENARIO::TrimBlanks(name);
    static const char* const kKinds[] = {"#newgame",  "#charter-party", "#randomenmity",
                                         "#teamgame", "#captains",      "#anonymizer"};
    if (std::find_if(std::begin(kKinds), std::end(kKinds), [&](const char* k) { return kind == k; }) ==
        std::end(kKinds))
        return refuse("",
                      "its first line is none of #newgame, #charter-party, #randomenmity, #teamgame, #captains "
                      "and #anonymizer");
    if (!IsValidGameName(name)) {
        m_manager.WriteLog("", "Invalid game name \"%s\" is refused.\n", PrintableName(name).c_str());
        return refuse("", "\"" + PrintableName(name.substr(0, 64)) + "\" is not a game name");
    }
    {
        // The guard on the ids lasts only for this block; the slow work of making the game must
        // not hold up other users of the table.
        CriticalSectionGuard<GameIdMap> ids(&m_manager.Table().Ids());
        if (ids->count(name)) return refuse(name, "a game named \"" + name + "\" exists already");
    }
    if (!m_manager.Table().IsGameNameFree(name)) return refuse(name, "a game named \"" + name + "\" exists already");
    std::string token;
    // The token filled in here goes with the name through CreationSaved and EndCreation, so both
    // must stay unchanged until the end.
    if (!BeginCreation(name, token))
        return refuse(name,
                      "the game \"" + name + "\" cannot be begun (it is being made already, or its folder is taken)");
    // Ends the creation on every way out from here on: refusal, exception or success. It holds
    // references, so name and token must be declared before it and outlive it.
    struct Ending {
        GamesManager& manager;
        const std::string& name;
        const std::string& token;
        ~Ending() { manager.Creator().EndCreation(name, token); }
    } ending{m_manager, name, token};
    SmartPtr<GameSlot> slot;
    if (!slot.Create()) return 0;
    GameSchedule schedule;
    schedule.gameName = name;
    // Declared outside the block because the mail has to outlive both the hold and the game's
    // lock.
    std::vector<OutgoingMailHold::Mail> held;
    {
        CriticalSectionGuard<Game> guard(&slot->game);
        Game& game = *guard;
        // The game's mail leaves only once the game is saved.
        OutgoingMailHold hold;
        hold.folder = CreationMailFolder(name);
        game.Manager = &m_manager;
        game.Name = name;
        bool built = false;
        const bool anonymizer = kind == "#anonymizer";
        if (kind == "#newgame" || kind == "#randomenmity" || kind == "#charter-party") {
            // A charter game has two more lines ahead of its description. They must be taken
            // first, or the description would start at the wrong line.
            if (kind == "#charter-party") {
                game.GameType = 1;
                game.GMAddress = RequestLine(request);
                game.GMPassword = RequestLine(request);
            }
            built = CreateGameFromDescription(game, request, mapFile, {}, schedule);
        } else if (kind == "#teamgame") {
            // Each of the next count lines is one team. A count of 2 followed by "red blue" and
            // "green" gives the teams {red, blue} and {green}; a count of 0 gives none.
            const int32_t count = ReadCount(RequestLine(request), kMaxRaces);
            if (count < 0) {
                m_manager.WriteLog(name, "Invalid teams number.\n");
                if (why) *why = "its number of teams is invalid";
                return 0;
            }
            std::vector<std::vector<std::string>> teams;
            for (int32_t t = 0; t < count; ++t) teams.push_back(SplitWords(RequestLine(request)));
            built = CreateGameFromDescription(game, request, mapFile, teams, schedule);
        } else if (kind == "#captains") {
            const int32_t count = ReadCount(RequestLine(request), kMaxRaces);
            if (count < 0) {
                m_manager.WriteLog(name, "Invalid captains number.\n");
                if (why) *why = "its number of captains is invalid";
                return 0;
            }
            std::vector<std::vector<std::string>> captains;
            // The captain lines stand before the description, so they are read now but kept as
            // words: names can be matched to races only once the game is built.
            for (int32_t c = 0; c < count; ++c) captains.push_back(SplitWords(RequestLine(request)));
            built = CreateGameFromDescription(game, request, mapFile, {}, schedule);
            if (built)
                for (const auto& words : captains) {
                    if (words.empty()) continue;
                    // A name that matches no race is skipped and does not refuse the game; the
                    // same holds for the members below.
                    Race* captain = game.RaceAt(game.FindRaceId(words[0]));
                    if (!captain) continue;
                    // A captain belongs to his own set. "red blue green" gives red the numbers of
                    // all three races, and a later line starting with red replaces that set.
                    captain->captainOf = {captain->number};
                    for (size_t w = 1; w < words.size(); ++w)
                        if (const Race* r = game.RaceAt(game.FindRaceId(words[w])))
                            captain->captainOf.insert(r->number);
                }
        } else {
            built = BuildAnonymizer(game, request, schedule);
        }
        if (!built) return refuse(name, "no game could be built from its description (see the lines before)");
        // Each round pairs a[i] with b[i], so a race gets at most two new enemies a round and four
        // in all. With a = {2,0,1} and b = {0,2,1}, races 2 and 0 become enemies, the repeated
        // pair is skipped, and race 1 meets itself and gains none. Hatred is entered on both
        // sides.
        if (kind == "#randomenmity") {
            const int n = game.GetRaceCount();
            std::vector<int> a(n), b(n);
            for (int i = 0; i < n; ++i) a[i] = b[i] = i;
            std::mt19937 engine(static_cast<uint32_t>(RandomInt(-1)));
            for (int round = 0; round < 2; ++round) {
                std::shuffle(a.begin(), a.end(), engine);
                std::shuffle(b.begin(), b.end(), engine);
                for (int i = 0; i < n; ++i) {
                    if (a[i] == b[i]) continue;
                    Race& x = game.GetRace(a[i]);
                    Race& y = game.GetRace(b[i]);
                    if (x.hatred.count(y.number) || y.hatred.count(x.number)) continue;
                    x.hatred.insert(y.number);
                    y.hatred.insert(x.number);
                }
            }
        }
        game.DatabaseState = DbLoaded;
        // Comes before the reports are written below. An anonymizer game gets neither visibility
        // nor reports, only the letters.
        if (!anonymizer) game.UpdatePlanetVisibility();
        for (Race& race : game.Races) {
            SendWelcomeLetter(race, schedule);
            if (!anonymizer) m_manager.Turns().WriteRaceReport(race, kRaceReportLayout);
        }
        if (!m_manager.Table().SaveGameDatabase(game, schedule)) return refuse(name, "the new game could not be saved");
        // Reached only after a successful save. The mails must be moved out before the closing
        // brace destroys the hold.
        held = std::move(hold.mails);
    }
    CreationSaved(name, token, held);
    return m_manager.Table().RegisterNewGame(name, slot, schedule);
}

// Sets up a game that has races and folders but no planets. The whole player list is read and
// checked before the first folder is made, so a bad list leaves nothing on disk.
bool GameCreator::BuildAnonymizer(Game& game, CSecureFile& request, GameSchedule& schedule) {
    game.GMAddress = LeadingWord(RequestLine(request));
    game.GMPassword = LeadingWord(RequestLine(request));
    game.Anonymizer = true;
    const int32_t players = ReadCount(RequestLine(request), kMaxRaces);
    // This line is read and dropped to bring the request to the first player's block.
    RequestLine(request);
    std::vector<SPlayerEntry> entries;
    for (int32_t b = 0; players > 0 && b < players; ++b) {
        std::string line;
        // Skips blank lines between blocks. At the end of the request the line stays empty and the
        // outer loop stops, so a count of 3 with two blocks leaves two entries and is refused
        // below.
        do {
            if (!request.IsOpen() || request.IsEof()) break;
            line = request.ReadLine();
        } while (line.empty() && !request.IsEof());
        if (line.empty()) break;
        SPlayerEntry e;
        // A block is number, name, password, address, code page, archiver and one unused line; the
        // order of these reads is the format.
        e.number = ParseInt(LeadingWord(line));
        e.name = AsciiLower(LeadingWord(RequestLine(request))).substr(0, 64);
        e.password = AsciiLower(LeadingWord(RequestLine(request))).substr(0, 64);
        MakeSafeName(e.name);
        MakeSafeName(e.password);
        e.address = RequestLine(request);
        e.codepage = LeadingWord(RequestLine(request));
        e.archiver = LeadingWord(RequestLine(request));
        RequestLine(request);
        entries.push_back(e);
    }
    std::sort(entries.begin(), entries.end());
    // One test covers an unreadable count (-1), a count of 0 and a list that is too short.
    if (players < 1 || static_cast<int32_t>(entries.size()) < players) {
        m_manager.WriteLog(game.Name, "Invalid MKG-file.\n");
        return false;
    }
    std::mt19937 engine(static_cast<uint32_t>(RandomInt(-1)));
    std::shuffle(entries.begin(), entries.end(), engine);
    // Numbers from the request do not survive: players 7, 9 and 12 shuffled to 12, 7, 9 become 1,
    // 2, 3.
    for (size_t i = 0; i < entries.size(); ++i) entries[i].number = static_cast<int32_t>(i + 1);
    game.Turn = 0;
    game.Size = 0;
    game.Options.clear();
    game.Completed = false;
    const std::string root = m_manager.GetRootFolder().empty()
                                 ? m_manager.GetRootFolder()
                                 : m_manager.GetRootFolder().substr(0, m_manager.GetRootFolder().size() - 1);
    if (!FolderExists(root)) {
        m_manager.WriteLog(game.Name, "Root game-database directory %s not found.\n", LogPath(root).c_str());
        return false;
    }
    const std::string folder = m_manager.Table().GetGameRootFolder(game.Name);
    // A folder that is already there is refused, so two games never mix their files.
    if (folder.empty() || FolderExists(folder)) {
        m_manager.WriteLog(game.Name, "This game is already exist.\n");
        return false;
    }
    // The folder path ends in a separator, which the joins below rely on; it is cut off only for
    // creating the folder.
    if (!CreateFolder(folder.substr(0, folder.size() - 1))) {
        m_manager.WriteLog(game.Name, "Create directory %s error.\n", game.Name.c_str());
        return false;
    }
    m_manager.WriteLog(game.Name, "Creating anonymizer \"%s\"\n", game.Name.c_str());
    m_manager.WriteLog(game.Name, "Players number: %i\n", players);
    for (const char* sub : {"-", "data"}) {
        const std::string path = folder + sub;
        if (!CreateFolder(path)) {
            m_manager.WriteLog(game.Name, "Create data directory %s error.\n", LogPath(path).c_str());
            return false;
        }
    }
    game.Races.clear();
    for (size_t i = 0; i < entries.size(); ++i) {
        const SPlayerEntry& e = entries[i];
        // The index counts from 0 and the number from 1. Name "red" with password "abc" is passed
        // as "red_abc", the form AuthenticateUser also compares for joined players.
        game.Races.emplace_back(&game, static_cast<int32_t>(i), e.name, e.name + "_" + e.password, e.address, "-",
                                std::to_string(i), e.number);
        Race& r = game.Races.back();
        r.pack = e.archiver;
        r.codepage = e.codepage;
        r.descriptionFlag = 1;
    }
    InitRacePeace peace(static_cast<int32_t>(entries.size()));
    // A second pass, because the peace and engagedBy entries are sized by the final number of
    // races.
    for (Race& r : game.Races) {
        r.AttachToGame(&game);
        peace(r);
        r.engagedBy.assign(entries.size(), 0);
        const std::string raceFolder = m_manager.Table().GetRaceFolder(game, r);
        if (FolderExists(raceFolder)) {
            m_manager.WriteLog(game.Name, "Directory %s (for race %s) already exists.\n", LogPath(raceFolder).c_str(),
                               r.name.c_str());
            return false;
        }
        if (!CreateFolder(raceFolder.substr(0, raceFolder.size() - 1))) {
            m_manager.WriteLog(game.Name, "Can't create race directory %s.\n", LogPath(raceFolder).c_str());
            return false;
        }
    }
    // The full player list came with the request, so no seat is left open and the game does not
    // wait.
    game.JoinedPlayers.clear();
    game.PresetPlayers.clear();
    game.WaitingForPlayers = false;
    (void)schedule;
    return true;
}

}  // namespace VORLAX_KERNEL
