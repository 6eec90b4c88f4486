// Maps generated for a request or a scenario without making a game.
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <locale>

#include "platform/CodePage.h"
#include "server/kernel/MaskedGameFile.h"
#include "server/kernel/SecureFile.h"
#include "server/kernel/TextTrim.h"
#include "server/manager/GamesManager.h"
#include "server/manager/ManagerHelpers.h"
#include "server/manager/RandomMaps.h"
#include "server/manager/ScenarioConverter.h"
#include "server/turn/Elections.h"

namespace VORLAX_KERNEL {

namespace {

constexpr int kMapAttempts = 1000;

// Every race at peace with its team mates; then peace with itself and its totals.
void SetUpRelations(Game& game) {
    // Race numbers index these vectors, so each gets one slot per race. Refilling them with 0
    // drops whatever relations a race brought along, such as those of a converted scenario record.
    const int32_t n = game.GetRaceCount();
    for (Race& r : game.Races) {
        r.relations.assign(static_cast<size_t>(n), 0);
        r.previousRelations.assign(static_cast<size_t>(n), 0);
        r.engagedBy.assign(static_cast<size_t>(n), 0);
    }
    // Both loops run over the same members, so peace is set in both directions: members 0 and 2
    // give 0 towards 2 and 2 towards 0. A team of one sets nothing.
    for (const STeam& team : game.Teams)
        for (int32_t a : team.members)
            for (int32_t b : team.members)
                if (a != b) game.GetRace(a).relations[b] = game.GetRace(a).previousRelations[b] = 1;
}

// Up to 1000 attempts of the generator the options choose, logging nothing.
bool GenerateSilently(Game& game, int32_t planets) {
    RandomMapGenerator generator;
    for (int attempt = 1; attempt <= kMapAttempts; ++attempt)
        if (generator.Generate(game, planets, attempt == kMapAttempts)) {
            InitRacePeace peace(game.GetRaceCount());
            for (Race& r : game.Races) peace(r);
            return true;
        }
    return false;
}

// The server's bounds on a map to be generated.
bool WithinBounds(const std::string& options, double size, int64_t planets, int64_t races) {
    // Option '3' triples the planets needed: 5 races then need at least 15 planets instead of 5.
    const int64_t perRace = options.find('3') != std::string::npos ? 3 : 1;
    if (races < 1 || races > kMaxRaces || planets > kMaxPlanets || planets < perRace * races) return false;
    // Option '6' lifts the limits on size only; the race and planet counts above still hold.
    return (size >= kMinMapSize && size <= kMaxMapSize) || options.find('6') != std::string::npos;
}

}  // namespace

bool GameCreator::PreviewRequestMap(const std::string& requestPath, std::vector<Planet>& planets) {
    try {
        CSecureFile request;
        if (!request.OpenNarrow(requestPath, "r")) return false;
        // The header lines are read strictly in order, since each read moves the request on and
        // the description must be next when the header is done.
        const std::string kind = AsciiLower(LeadingWord(RequestLine(request)).substr(0, 63));
        std::string name = AsciiLower(RequestLine(request));
        SCENARIO::TrimBlanks(name);
        if (kind != "#newgame" && kind != "#charter-party" && kind != "#randomenmity" && kind != "#teamgame" &&
            kind != "#captains")
            return false;
        Game game;
        game.Manager = &m_manager;
        game.Name = name;
        std::vector<std::vector<std::string>> teams;
        if (kind == "#teamgame" || kind == "#captains") {
            // The first word of this line is the number of teams, and one line per team follows.
            // Checking the count first keeps the loop from reading more than kMaxRaces lines.
            const std::vector<std::string> words = SplitWords(RequestLine(request));
            const int32_t count = ParseUnsigned(words.empty() ? "" : words[0]);
            if (count < 0 || count > kMaxRaces) return false;
            for (int32_t t = 0; t < count; ++t) teams.push_back(SplitWords(RequestLine(request)));
        } else if (kind == "#charter-party") {
            // These two lines must be consumed even for a preview, or the description would be
            // read starting from them.
            game.GameType = 1;
            game.GMAddress = RequestLine(request);
            game.GMPassword = RequestLine(request);
        }
        GameSchedule schedule;
        if (!PreviewGameFromDescription(game, request, teams, schedule)) return false;
        // The caller's vector is written only on success; after a false it still holds what it
        // held before.
        planets = game.Planets;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool GameCreator::PreviewGameFromDescription(Game& game, CSecureFile& request,
                                             const std::vector<std::vector<std::string>>& teams,
                                             GameSchedule& /*schedule*/) {
    SGameDescription d;
    if (!ReadGameDescription(request, d)) return false;
    if (!WithinBounds(d.options, d.size, d.planets, static_cast<int64_t>(d.players.size()))) return false;
    // Built in memory only: a preview makes no folder, report or mail, so the
    // request itself can still be made into a game later.
    game.Turn = 0;
    game.Options = d.options;
    game.Size = d.size;
    game.Races.clear();
    int32_t index = 0;
    for (const SPlayerEntry& e : d.players) {
        game.Races.emplace_back(&game, index, e.name, e.name + "_" + e.password, e.address, "-", std::to_string(index),
                                e.number);
        ++index;
    }
    // Attached only once the list is complete, because a growing vector may move its races to new
    // addresses.
    for (Race& r : game.Races) r.AttachToGame(&game);
    game.Teams.clear();
    for (const std::vector<std::string>& words : teams) {
        // A blank line makes no team and leaves no gap in the numbering: for "A x", "", "B y" race
        // y gets team 1.
        if (words.empty()) continue;
        STeam team(words[0]);
        for (size_t w = 1; w < words.size(); ++w) {
            Race* r = game.RaceAt(game.FindRaceId(words[w]));
            if (!r) return false;
            // The team is appended after its members are read, so the current size is the index it
            // will have.
            r->team = static_cast<int32_t>(game.Teams.size());
            team.members.push_back(r->number);
        }
        game.Teams.push_back(team);
    }
    SetUpRelations(game);
    return GenerateSilently(game, d.planets);
}

// A description out of bounds leaves the game untouched, but a later failure leaves it partly
// filled, so the game is not usable after a false.
bool GameCreator::GenerateScenarioMap(Game& game, SScenarioMapDescription d) {
    if (static_cast<int64_t>(d.raceRecords.size()) != d.races ||
        !WithinBounds(d.options, d.size, d.planets, static_cast<int64_t>(d.races)))
        return false;
    game.Turn = 0;
    game.Options = d.options;
    game.Size = d.size;
    game.Name = d.name;
    game.Races.clear();
    for (size_t i = 0; i < d.raceRecords.size(); ++i) {
        Race race = ScenarioConverter::ToKernelRace(d.raceRecords[i]);
        // A race is numbered by its place in raceRecords, whatever the record says, because the
        // member lists below look races up by that number.
        race.number = race.voteFor = static_cast<int32_t>(i);
        race.isOut = false;
        race.totalPopulation = race.totalIndustry = 0;
        // -1 marks a race without a team; the check for a second team below depends on it.
        race.team = -1;
        game.Races.push_back(race);
    }
    for (Race& r : game.Races) r.AttachToGame(&game);
    game.Teams.clear();
    for (const auto& [teamName, members] : d.teams) {
        STeam team(CodePage::FromUtf16(teamName, CodePage::Cp866));
        for (int32_t m : members) {
            Race* r = game.RaceAt(m);
            // A race keeps one team; a team of unknown races cannot be laid out.
            if (!r || r->team != -1) return false;
            r->team = static_cast<int32_t>(game.Teams.size());
            team.members.push_back(m);
        }
        game.Teams.push_back(team);
    }
    SetUpRelations(game);
    // The bounds check guarantees at least one planet, so the cast cannot wrap a negative count.
    game.Planets.assign(static_cast<size_t>(d.planets), Planet());
    return GenerateSilently(game, d.planets);
}

}  // namespace VORLAX_KERNEL
