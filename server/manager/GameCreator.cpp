// New games from a description: MKG text, MAP files, generated maps and the direct creation.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>

#include "server/kernel/KernelRandom.h"
#include "server/kernel/SecureFile.h"
#include "server/manager/Clock.h"
#include "server/manager/GamesManager.h"
#include "server/manager/ManagerHelpers.h"
#include "server/manager/RandomMaps.h"
#include "server/manager/TextFile.h"
#include "server/reports/ReportTextHelpers.h"

namespace VORLAX_KERNEL {

namespace {

// How often BuildGame tries to generate a map; the last try is announced to the generator by its
// third argument.
constexpr int kMapAttempts = 1000;

// Cuts at the first blank or tab, so a line that begins with one gives an empty word.
std::string FirstWord(const std::string& line) {
    const size_t cut = line.find_first_of(" \t");
    return cut == std::string::npos ? line : line.substr(0, cut);
}

// One line of a request file, "" at its end; false at the end of the file.
bool NextLine(CSecureFile& file, std::string& line) {
    if (!file.IsOpen() || file.IsEof()) return false;
    line = file.ReadLine();
    // A last line without a line end still counts; only an empty rest at the end of the file does
    // not.
    return !(file.IsEof() && line.empty());
}

// Compares without regard to ASCII letter case; a word that is not known gives the fallback.
int ProductionKindOf(const std::string& word, int fallback) {
    const std::string upper = [&] {
        std::string u = word;
        for (char& c : u)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        return u;
    }();
    if (upper == "CAP") return ProduceCapital;
    if (upper == "MAT") return ProduceMaterials;
    if (upper == "RES") return ProduceResearch;
    if (upper == "SHIP") return ProduceShips;
    return fallback;
}

// The twelve fields of a MAP line into the planet; false when the line does not give them all.
bool ReadMapLine(const std::string& line, Planet& p) {
    const std::vector<std::string> f = SplitWords(line);
    if (f.size() < 12) return false;
    double values[8];
    // Column 4 holds the name and is left out, so values[4] comes from column 5. The loop stops
    // before the eighth slot.
    const int realFields[8] = {0, 1, 2, 3, 5, 6, 7, -1};
    for (int i = 0; i < 7; ++i) {
        const std::string& w = f[realFields[i]];
        char* end = nullptr;
        values[i] = std::strtod(w.c_str(), &end);
        // strtod also accepts "inf" and "nan", which must not become coordinates or sizes. A word
        // without a leading number is refused, but "12abc" passes as 12.
        if (end == w.c_str() || !std::isfinite(values[i])) return false;
    }
    for (int i : {10, 11}) {
        const std::string& w = f[i];
        if (w.empty() || w.find_first_not_of("-+0123456789") != std::string::npos) return false;
    }
    // The planet is written only after all checks have passed, so a refused line leaves it as it
    // was.
    p.x = values[0];
    p.y = values[1];
    p.resources = values[2];
    p.size = values[3];
    p.name = f[4].substr(0, 64);
    p.population = values[4];
    p.industry = values[5];
    p.L = values[6];
    p.productionKind = ProductionKindOf(f[8], p.productionKind);
    p.productionSubject = f[9].substr(0, 64);
    p.kind = ParseInt(f[10]);
    // Taken as it stands in the file; BuildGame turns an owner that matches no race into -1.
    p.owner = ParseInt(f[11]);
    return true;
}

}  // namespace

// Takes up the state that BuildGame stores in a suspended game: the seats wanted, the players
// joined so far and the automated ones. Members not listed here keep their defaults.
SGameDescription::SGameDescription(const Game& game)
    : name(game.Name),
      options(game.Options),
      size(game.Size),
      planets(game.PlanetCount),
      races(game.RequiredPlayers),
      players(game.JoinedPlayers),
      automated(game.PresetPlayers) {}

std::set<int32_t> ParseStatisticsTurns(const std::string& setting) {
    // Commas, blanks and tabs all become semicolons, so "5, 10-12" gives the turns 5, 10, 11 and
    // 12. A blank inside a range splits it: "10 - 12" gives only 10 and 12.
    std::string text = setting;
    std::replace(text.begin(), text.end(), ',', ';');
    std::replace(text.begin(), text.end(), ' ', ';');
    std::replace(text.begin(), text.end(), '\t', ';');
    std::set<int32_t> turns;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(start, end - start);
        start = end + 1;
        int a = 0, b = 0;
        const int n = std::sscanf(item.c_str(), "%d-%d", &a, &b);
        // Empty items, left by neighbouring separators, and items without a number are passed
        // over.
        if (n < 1) continue;
        if (n == 1) b = a;
        // Turns beyond the limit are no game's; a range is bounded by it too.
        a = std::max(a, 0);
        // Bounding the end keeps a range with a huge last turn from filling the set. A reversed
        // range such as "9-5" adds nothing.
        b = std::min(b, kMaxStatisticsTurn);
        for (int t = a; t <= b; ++t) turns.insert(t);
    }
    return turns;
}

// Reads races, size, planets and options from the first four lines, passes one line over and then
// reads one block per race. On false the description may be partly filled, so the caller must drop
// it.
bool GameCreator::ReadGameDescription(CSecureFile& request, SGameDescription& d) {
    std::string line;
    try {
        if (!NextLine(request, line)) return false;
        d.races = ParseUnsigned(FirstWord(line));
        if (!NextLine(request, line)) return false;
        d.size = ParseReal(FirstWord(line));
        if (!NextLine(request, line)) return false;
        d.planets = ParseUnsigned(FirstWord(line));
        // Checked before the blocks are read, because the race count decides how many the loop
        // below expects.
        if (d.races < 2 || d.races > kMaxRaces || d.size < kMinMapSize || d.size > kMaxMapSize || d.planets < d.races ||
            d.planets > kMaxPlanets)
            return false;
        if (!NextLine(request, line)) return false;
        d.options = FirstWord(line);
        // This line is not used. If the file ends here, the first read inside the block loop
        // reports it.
        NextLine(request, line);
        for (int32_t block = 1; block <= d.races; ++block) {
            do {
                if (!NextLine(request, line)) return false;
            } while (line.empty());
            // Blocks must be numbered 1, 2, 3 and so on without gaps, after any number of empty
            // lines.
            if (ParseInt(FirstWord(line)) != block) return false;
            SPlayerEntry entry;
            entry.number = block;
            std::string field[5];
            for (std::string& f : field)
                if (!NextLine(request, f)) return false;
            // Lowered and cut to 64 bytes first; MakeSafeName then replaces the characters that a
            // name may not hold. The address below is kept as the whole line.
            entry.name = AsciiLower(FirstWord(field[0])).substr(0, 64);
            entry.password = AsciiLower(FirstWord(field[1])).substr(0, 64);
            MakeSafeName(entry.name);
            MakeSafeName(entry.password);
            entry.address = field[2];
            entry.codepage = FirstWord(field[3]);
            entry.archiver = FirstWord(field[4]);
            // The line after a block is dropped. The result is not checked, because the last block
            // may end the file.
            NextLine(request, line);
            d.players.push_back(entry);
        }
    } catch (const std::exception&) {
        // An exception from reading or parsing counts as an invalid description, just like a
        // missing line.
        return false;
    }
    return true;
}

bool GameCreator::CreateGameFromDescription(Game& game, CSecureFile& request, std::FILE* mapFile,
                                            const std::vector<std::vector<std::string>>& teams,
                                            GameSchedule& schedule) {
    SGameDescription d;
    if (!ReadGameDescription(request, d)) {
        m_manager.WriteLog(game.Name, "Invalid MKG-file.\n");
        return false;
    }
    d.teams = teams;
    // Without a map the seats are drawn at random and numbered again from 1. With a map the order
    // must stay, because the last column of a MAP line names its owner by position in the race
    // list.
    if (!mapFile) {
        std::mt19937 engine(static_cast<uint32_t>(RandomInt(-1)));
        std::shuffle(d.players.begin(), d.players.end(), engine);
        for (size_t i = 0; i < d.players.size(); ++i) d.players[i].number = static_cast<int32_t>(i + 1);
    }
    return BuildGame(game, d, mapFile, schedule);
}

// Makes the game's folders and then either suspends the game, when players are missing, or builds
// races, teams and planets. True therefore does not mean that the game has started: a suspended
// game has WaitingForPlayers set and no planets built. The description is a copy, so the caller's
// stays unchanged.
bool GameCreator::BuildGame(Game& game, SGameDescription d, std::FILE* mapFile, GameSchedule& schedule) {
    const std::string folder = m_manager.Table().GetGameRootFolder(game.Name);
    // An empty name means that there is no folder to work in, so nothing may be created.
    if (m_manager.GetRootFolder().empty() || folder.empty()) return false;
    if (!m_manager.Table().CreateGameFolder(game, folder)) return false;
    game.Size = d.size;
    // Counted in 64 bits, so that neither the sum nor the product with perRace below can overflow.
    const int64_t racesTotal = static_cast<int64_t>(d.players.size()) + static_cast<int64_t>(d.automated.size());
    // Taken from the description, because game.Options is set only further down. With the option,
    // ten races need at least 30 planets.
    const int64_t perRace = d.options.find('3') != std::string::npos ? 3 : 1;
    // Bounds every request must keep: a game the server can hold and a map with room for its races.
    if (d.planets > kMaxPlanets || d.planets < 0 || (racesTotal > 0 && d.planets < perRace * racesTotal)) {
        m_manager.WriteLog(game.Name, "Invalid planets number %d.\n", d.planets);
        return false;
    }
    if (d.races > kMaxRaces || racesTotal > kMaxRaces || d.races < 0) {
        m_manager.WriteLog(game.Name, "Invalid races number %d.\n", d.races);
        return false;
    }
    // Written as a negated range so that a size that is not a number fails too. Option '6' lifts
    // the check.
    if (!(d.size >= kMinMapSize && d.size <= kMaxMapSize) && d.options.find('6') == std::string::npos) {
        m_manager.WriteLog(game.Name, "Invalid map size %.02f.\n", d.size);
        return false;
    }
    m_manager.WriteLog(game.Name, "Creating game \"%s\"\n", game.Name.c_str());
    m_manager.WriteLog(game.Name, "Race number: %i\n", static_cast<int>(racesTotal));
    m_manager.WriteLog(game.Name, "Planets number: %i\n", d.planets);
    m_manager.WriteLog(game.Name, "Vorlax size: %.02f\n", d.size);
    game.Options = d.options;
    m_manager.Table().LogGameOptions(game);
    if (!m_manager.Table().CreateGameSubfolders(game, folder)) return false;

    // Only the human players are compared with the races wanted; automated ones do not fill these
    // seats. What is known so far is kept in the game, from where SGameDescription can take it up
    // again, and the schedule is left alone.
    if (static_cast<int64_t>(d.players.size()) < d.races) {
        game.WaitingForPlayers = true;
        game.JoinedPlayers = d.players;
        game.PresetPlayers = d.automated;
        game.RequiredPlayers = d.races;
        game.PlanetCount = d.planets;
        m_manager.WriteLog(game.Name, "*** Suspended game. ***\n");
        return true;
    }
    game.WaitingForPlayers = false;

    // Holds only a map opened here. A map passed in by the caller stays the caller's to close, and
    // mapFile may point to either.
    std::FILE* ownMap = nullptr;
    // The MAP file the operator chose in the new-game dialog.
    if (!mapFile && !game.CreationText.empty()) mapFile = ownMap = std::fopen(game.CreationText.c_str(), "r");
    // Closes the operator's map on every return below, including the failing ones.
    struct CloseMap {
        std::FILE*& file;
        ~CloseMap() {
            if (file) std::fclose(file);
        }
    } closeMap{ownMap};

    game.Races.clear();
    const int32_t n = static_cast<int32_t>(racesTotal);
    SetUpRace setUp(m_manager, game, n, game.IsFlamesLimitation(), game.IsTerraformingVersion());
    // Runs on through both loops, so the automated races stand behind the human ones. The file
    // copying below relies on that order.
    int32_t index = 0;
    for (const SPlayerEntry& e : d.players) {
        game.Races.emplace_back(&game, index, e.name, e.name + "_" + e.password, e.address, "-", std::to_string(index),
                                e.number);
        Race& r = game.Races.back();
        r.pack = e.archiver;
        r.codepage = e.codepage;
        r.descriptionFlag = 1;
        ++index;
    }
    for (const SPlayerEntry& e : d.automated) {
        game.Races.emplace_back(&game, index, e.name, "", "", "-", std::to_string(index), index);
        Race& r = game.Races.back();
        r.isBot = true;
        r.descriptionFlag = 1;
        // The name of an automated player doubles as its configuration number; a negative number
        // becomes 0.
        r.aiConfig = std::max(ParseInt(e.name), 0);
        ++index;
    }
    // Done in a pass of its own once the list has stopped growing, so that all races are attached
    // before the first one is set up.
    for (Race& r : game.Races) r.AttachToGame(&game);
    for (Race& r : game.Races)
        if (!setUp(r)) return false;
    // The automated players' data files come from the configured data folder only.
    for (size_t a = 0; a < d.automated.size(); ++a) {
        Race& r = game.Races[d.players.size() + a];
        const std::string raceFolder = m_manager.Table().GetRaceFolder(game, r);
        // For an automated player the password field is a list of data files, separated by
        // semicolons or blanks. Backslashes are turned so that Windows paths split into folders as
        // well.
        std::string list = d.automated[a].password;
        std::replace(list.begin(), list.end(), '\\', '/');
        for (const std::string& path : SplitWords([&] {
                 std::string words = list;
                 std::replace(words.begin(), words.end(), ';', ' ');
                 return words;
             }())) {
            // Only the last part of a path is used: "x\y\a.dat" becomes "a.dat" and is looked up
            // in the data folder.
            const std::string file = std::filesystem::path(path).filename().string();
            if (m_manager.AIDataFolder.empty() || file.empty() || file == "." || file == "..") continue;
            std::error_code ec;
            // The error code is not looked at, so a file that cannot be copied does not stop the
            // creation.
            std::filesystem::copy_file(std::filesystem::path(m_manager.AIDataFolder) / file, raceFolder + file,
                                       std::filesystem::copy_options::overwrite_existing, ec);
        }
    }
    game.Teams.clear();
    for (size_t t = 0; t < d.teams.size(); ++t) {
        // The first word of a team is its name and the others are its races. Empty teams are
        // skipped, so a team's index comes from game.Teams and not from t.
        if (d.teams[t].empty()) continue;
        game.Teams.emplace_back(d.teams[t][0]);
        STeam& team = game.Teams.back();
        for (size_t w = 1; w < d.teams[t].size(); ++w) {
            Race* r = game.RaceAt(game.FindRaceId(d.teams[t][w]));
            if (!r) {
                m_manager.WriteLog(game.Name, "Can't find race %s.\n", PrintableName(d.teams[t][w]).c_str());
                return false;
            }
            r->team = static_cast<int32_t>(game.Teams.size() - 1);
            team.members.push_back(r->number);
        }
        // Sets the relation in both directions for each pair, leaving out a race's relation to
        // itself. The previous relations get the same value, so the two records agree from the
        // start.
        for (int32_t a : team.members)
            for (int32_t b : team.members)
                if (a != b) game.GetRace(a).relations[b] = game.GetRace(a).previousRelations[b] = 1;
    }

    if (mapFile) {
        // Planets start from defaults, and ownership is cleared below because the lines of the map
        // now decide it.
        game.Planets.assign(static_cast<size_t>(d.planets), Planet());
        for (Race& r : game.Races) {
            r.isOut = false;
            r.totalPopulation = r.totalIndustry = 0;
            r.ownedPlanets.clear();
        }
        int32_t read = 0;
        bool bad = false;
        char buffer[4096];
        int ordinal = 0;
        // Lines beyond the planet count are not read. One longer than the buffer arrives in
        // pieces, and each piece is treated as a line.
        while (read < d.planets && std::fgets(buffer, sizeof buffer, mapFile)) {
            std::string line = buffer;
            TrimLineEnd(line);
            if (line.empty()) continue;
            // Counts only lines that are not empty, so the number in the log can be lower than the
            // one an editor shows.
            ++ordinal;
            Planet& p = game.Planets[read];
            if (!ReadMapLine(line, p)) {
                m_manager.WriteLog(game.Name, "Invalid line %d in the MAP-file.\n", ordinal);
                bad = true;
                break;
            }
            p.SetParent(&game);
            p.number = read;
            // The owner is a position in game.Races, counted from 0 with the human players first.
            // Any other number leaves the planet without an owner.
            if (Race* owner = game.RaceAt(p.owner)) {
                owner->ownedPlanets.insert(read);
                // With several planets the race's position follows the last one read.
                owner->x = p.x;
                owner->y = p.y;
                // rfind from position 0 tests only the beginning of the name. If several planets
                // of a race match, the last one read becomes its home.
                if (game.IsSuperBlind() && p.name.rfind("HW", 0) == 0) {
                    owner->origin = {p.x, p.y};
                    owner->homePlanet = read;
                }
            } else {
                p.owner = -1;
            }
            ++read;
        }
        // A map may have fewer lines than planets; the rest stay at their defaults but still need
        // their parent and number.
        for (int32_t i = read; i < d.planets; ++i) {
            game.Planets[i].SetParent(&game);
            game.Planets[i].number = i;
        }
        // At least as many planets as races must have been read: with four races, four good lines
        // are enough even if ten planets were asked for.
        if (bad || read < n) {
            if (!bad) m_manager.WriteLog(game.Name, "The MAP-file is too short.\n");
            game.Size = 0;
            // Takes back the folder made at the start, so a failed creation leaves no half-built
            // game on disk.
            RemoveFolderTree(folder);
            return false;
        }
    } else {
        RandomMapGenerator generator(
            [&](const std::string& text) { m_manager.WriteLog(game.Name, "%s", text.c_str()); });
        bool made = false;
        // Stops at the first map that is accepted and gives up after the last try.
        for (int attempt = 1; attempt <= kMapAttempts && !made; ++attempt)
            made = generator.Generate(game, d.planets, attempt == kMapAttempts);
        if (!made) {
            game.Size = 0;
            RemoveFolderTree(folder);
            return false;
        }
    }
    InitRacePeace peace(n);
    for (Race& r : game.Races) peace(r);
    for (Race& r : game.Races) r.CountVotes();
    // Only a generated map is checked for equal starts; a MAP file may be uneven.
    if (!mapFile) {
        const double first = game.Races.empty() ? 0 : game.Races[0].totalPopulation;
        for (const Race& r : game.Races) {
            const double t = r.totalPopulation;
            // Three-planet games need a population from 1980 to 2020. In others a race may differ
            // from the first by about one percent: with 1000 there, roughly 990.1 to 1010.1
            // passes.
            const bool fair =
                game.IsThreePlanetsVersion() ? (t >= 1980 && t <= 2020) : (t * 0.99 <= first && first <= t * 1.01);
            if (!fair) {
                m_manager.WriteLog(game.Name, "tuk-tuk! %d", r.number);
                RemoveFolderTree(folder);
                return false;
            }
        }
    }
    schedule.HoldForWeek();
    schedule.SetLastTurnTime(0);
    game.StatisticsTurns = ParseStatisticsTurns(m_manager.Statistics);
    // The players now live on as races, so the waiting lists are emptied.
    game.JoinedPlayers.clear();
    game.PresetPlayers.clear();
    game.WaitingForPlayers = false;
    game.DatabaseState = DbLoaded;
    m_manager.Turns().WriteStatistics(game);
    // The result is not used: a notice that cannot be written is logged but does not undo the
    // game.
    WriteStartNotice(game);
    return true;
}

// Returns the new game's id, or 0 on any failure. The game is built and saved under the table's
// locks, then entered in the table, and only after that are its letters and reports written.
int32_t GameCreator::CreateGameDirectly(const std::string& name, const SGameDescription& description) {
    if (!IsValidGameName(name)) return 0;
    const std::string lower = LowerGameName(name);
    {
        // An early refusal under a short lock. The name is checked again below, since another
        // thread may take it in between.
        CriticalSectionGuard<GameIdMap> ids(&m_manager.Table().Ids());
        if (ids->count(lower)) return 0;
    }
    std::string token;
    if (!BeginCreation(lower, token)) return 0;
    // Ends the creation on every way out, the successful one included. It is declared before the
    // mail hold and so destroyed after it.
    struct Ending {
        GamesManager& manager;
        const std::string& name;
        const std::string& token;
        ~Ending() { manager.Creator().EndCreation(name, token); }
    } ending{m_manager, lower, token};
    SmartPtr<GameSlot> slot;
    int32_t id = 0;
    GameSchedule schedule;
    schedule.gameName = lower;
    // The game's mail leaves only once the game is saved whole.
    std::optional<OutgoingMailHold> hold(std::in_place);
    hold->folder = CreationMailFolder(lower);
    {
        // Locks are taken in the order ids, table, game; code that needs several of them must keep
        // to this order or risk a deadlock.
        CriticalSectionGuard<GameIdMap> ids(&m_manager.Table().Ids());
        CriticalSectionGuard<GameTableMap<GameSlot>> table(&m_manager.Table().Slots());
        if (ids->count(lower)) return 0;
        if (!slot.Create()) return 0;
        CriticalSectionGuard<Game> game(&slot->game);
        game->Manager = &m_manager;
        game->Name = lower;
        // The map travels as a path: BuildGame gets no open file and opens the one named in
        // CreationText.
        if (!description.mapFile.empty()) game->CreationText = description.mapFile;
        if (!BuildGame(*game, description, nullptr, schedule)) return 0;
        game->DatabaseState = DbLoaded;
        game->UpdatePlanetVisibility();
        // Needed for a suspended game, because BuildGame returns before it sets the schedule.
        schedule.SetLastTurnTime(0);
        schedule.HoldForWeek();
        // Saved before an id is drawn and the maps are filled, so a failed save leaves no entry
        // behind.
        if (!m_manager.Table().SaveGameDatabase(*game, schedule)) return 0;
        id = m_manager.Table().NextGameId();
        (*ids)[lower] = id;
        (*table)[id] = slot;
    }
    {
        // The local schedule is copied into the slot under the schedule's own lock, after the
        // table's locks have been released.
        CriticalSectionGuard<GameSchedule> live(&slot->schedule);
        *live = schedule;
    }
    {
        CriticalSectionGuard<Game> game(&slot->game);
        for (Race& race : game->Races) {
            // A letter that cannot be written is logged there and does not stop the other races.
            SendWelcomeLetter(race, schedule);
            m_manager.Turns().WriteRaceReport(race, kRaceReportLayout);
        }
        m_manager.Table().SaveGameDatabase(*game, schedule);
    }
    // Taken out before the reset, which destroys the hold together with its list.
    std::vector<OutgoingMailHold::Mail> held = std::move(hold->mails);
    hold.reset();
    CreationSaved(lower, token, held);
    m_manager.Turns().StampAccessTime(*slot.Get());
    return id;
}

// Writes the letter to a file in the race's folder and queues that file as mail. False means that
// nothing was queued and the reason is in the log.
bool GameCreator::SendWelcomeLetter(Race& race, GameSchedule schedule) {
    Game& game = *race.GetParent();
    const std::string gm = m_manager.GetGameGMAddress(game);
    const std::string server = m_manager.GetServerMailAddress();
    const std::string folder = m_manager.Table().GetRaceFolder(game, race);
    // An empty folder keeps the path empty, so the check below refuses it and no file lands in the
    // current folder.
    const std::string path = folder.empty() ? folder : folder + NameToPathComponent(race.name) + ".inv";
    TextFileWriter file;
    // The letter tells the race its password: only the server's user reads it.
    if (path.empty() || !file.Open(path, true, 0600)) {
        m_manager.WriteLog(game.Name, "Can't create the welcome letter \"%s\".\n", PrintableName(path).c_str());
        return false;
    }
    std::ostream& out = file.Stream();
    out << (game.Anonymizer ? "Welcome to new game " : "Welcome to new Ferund Vorlax game ") << game.Name << "!\n\n"
        << "Your race: " << race.name << "\nYour password: " << race.password << "\nYour address(es): " << race.address
        << "\nYour archiver: " << race.pack << "\nYour coding: " << race.codepage << "\n\n";
    if (!server.empty()) out << "Send Your orders and diplomatic messages to " << server << "\n";
    if (!gm.empty()) out << "With questions appeal to " << gm << "\n";
    out << "\n";
    if (!game.Anonymizer) {
        WriteOptionsList(game, out);
        out << "\n";
        if (m_manager.MakeOnHold) out << schedule.GetNextTurnNotice();
        out << "To get the turn schedule, send an e-mail with a single \"#query game " << game.Name << " "
            << race.password << "\" line to the server.\n";
    }
    // Buffered output may fail only when it is flushed, so the letter is queued only after a
    // successful close.
    if (!file.Close()) {
        m_manager.WriteLog(game.Name, "Can't write the welcome letter \"%s\".\n", PrintableName(path).c_str());
        return false;
    }
    m_manager.Messages().QueueMail(
        m_manager.Messages().Subject(game, " %s! Welcome to new %s game!!!", race.name.c_str(), game.Name.c_str()),
        path, race.address, race.codepage, "");
    return true;
}

bool GameCreator::WriteStartNotice(Game& game) {
    const std::string root = m_manager.Table().GetGameRootFolder(game.Name);
    // The path stays empty without a game folder; otherwise the notice goes into the folder's
    // statistics subfolder.
    const std::string path = root.empty() ? root : root + "statistics/" + NameToPathComponent(game.Name) + ".stn";
    TextFileWriter file;
    if (path.empty() || !file.Open(path)) {
        m_manager.WriteLog(game.Name, "Can't create the start notice \"%s\".\n", PrintableName(path).c_str());
        return false;
    }
    std::ostream& out = file.Stream();
    out << "\t*** Games start notify. ***\n\n"
        << "The game \"" << game.Name << "\" was started at " << CTimeText(ServerNow()) << "\n"
        << "Size: " << FormatG(game.Size) << " Planets: " << game.GetPlanetCount() << " Options: " << game.Options
        << "\n\n\tPlayers list:\n\n\t";
    std::vector<std::string> names;
    for (const Race& r : game.Races) names.push_back(r.GetReportName());
    // Sorted by report name, so the list does not follow the order of the races.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) out << name << "\n\t";
    out << "\nTotal: " << game.GetRaceCount() << "\n";
    if (!file.Close()) {
        m_manager.WriteLog(game.Name, "Can't write the start notice \"%s\".\n", PrintableName(path).c_str());
        return false;
    }
    std::string addresses = m_manager.GetStatAddress();
    // The separating blank is added only when there is an address before it.
    if (!game.GMAddress.empty()) addresses += (addresses.empty() ? "" : " ") + game.GMAddress;
    // Without any address the notice stays on disk unsent, and the call still succeeds.
    if (!SplitMailAddresses(addresses).empty())
        m_manager.Messages().QueueMail(m_manager.Messages().Subject(game, " Games start notification."), path,
                                       addresses, kServerMailCoding, "");
    return true;
}

}  // namespace VORLAX_KERNEL
