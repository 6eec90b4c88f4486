/*
 * Forms the title lines of a turn report and reads them back, and also extracts the race, game,
 * turn and map size from the heading lines. The title builders and ReadTitle work from the same
 * constants, so a change to the punctuation on one side must be made on the other. ReadTitle tries
 * the special forms first and the general "<owner> <what>" form last. The two readers that return
 * bool assign their outputs only after every check has passed, so a rejected line leaves the
 * caller's values as they were.
 */
#include "platform/report/ReportVocabulary.h"

#include <charconv>
#include <iterator>

namespace ReportVocabulary {

// Every position list names each column of its table once.
static_assert(std::size(kPlayersColumns) == PlayersColumn::Count);
// Only the lengths are compared, here 10 against 10. Two columns swapped in a list still compile,
// so the order has to be kept in step with the enum by hand.
static_assert(std::size(kTeamsColumns) == TeamsColumn::Count);
static_assert(std::size(kShipTypeColumns) == ShipTypeColumn::Count);
static_assert(std::size(kScienceColumns) == ScienceColumn::Count);
static_assert(std::size(kPlanetColumns) == PlanetColumn::Count);
static_assert(std::size(kUninhabitedColumns) == UninhabitedColumn::Count);
static_assert(std::size(kUnidentifiedColumns) == UnidentifiedColumn::Count);
static_assert(std::size(kProductionColumns) == ProductionColumn::Count);
static_assert(std::size(kRouteColumns) == RouteColumn::Count);
static_assert(std::size(kGroupColumns) == GroupColumn::Count);
static_assert(std::size(kRivalGroupColumns) == RivalGroupColumn::Count);
static_assert(std::size(kBattleGroupColumns) == BattleGroupColumn::Count);
static_assert(std::size(kIncomingColumns) == IncomingColumn::Count);
static_assert(std::size(kUnidentifiedGroupColumns) == PointColumn::Count);
static_assert(std::size(kFleetColumns) == FleetColumn::Count);
static_assert(std::size(kBombingColumns) == BombingColumn::Count);
static_assert(std::size(kVoteColumns) == VoteColumn::Count);
static_assert(std::size(kVotesReportColumns) == VotesReportColumn::Count);
static_assert(std::size(kHyperchannelColumns) == HyperchannelColumn::Count);
static_assert(std::size(kFieldColumns) == FieldColumn::Count);
static_assert(std::size(kUnreachableColumns) == UnreachableColumn::Count);
static_assert(std::size(kRoleStateColumns) == RoleStateColumn::Count);
static_assert(std::size(kDamageColumns) == DamageColumn::Count);
// Three lead columns plus four headers of four figures each make 19, which equals Figures (3) +
// 16.
static_assert(std::size(kHeroLeadColumns) + 4 * std::size(kHeroSetHeaders) == HeroColumn::Count);

// The owner should be a single word, because ReadTitle splits at the first blank and would not
// recognise "Big Beta Planets".
std::string OwnedTitle(std::string_view owner, std::string_view what) {
    std::string title;
    title.reserve(owner.size() + 1 + what.size());
    title.append(owner).append(1, ' ').append(what);
    return title;
}

std::string PlayersStatusTitle(std::string_view votes) {
    std::string title(kPlayersStatus);
    title.append(" (total ").append(votes).append(" votes)");
    return title;
}

// For 37 and "Bellatrix" this gives "Battle at (#37) Bellatrix". ReadTitle depends on the exact "
// (#" and on the closing parenthesis.
std::string BattleTitle(int planet, std::string_view name) {
    std::string title(kBattleAt);
    title.append(" (#").append(std::to_string(planet)).append(") ").append(name);
    return title;
}

namespace {

// Compares with four fixed characters, so neither the locale nor a byte above 127 in a name
// affects the result.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Narrows the view without copying; the result still points into the caller's text. A line of
// blanks becomes empty.
std::string_view Trimmed(std::string_view line) {
    while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
    while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
    return line;
}

struct FixedTitle {
    std::string_view text;
    Section section;
};
// Whole titles; the owned forms below would take some of them for a race's table.
constexpr FixedTitle kFixedTitles[] = {
    {kTeamsStatus, Section::TeamsStatus},     {kProduction, Section::Production},
    {kBombings, Section::Bombings},           {kVote, Section::Vote},
    {kVotesReport, Section::VotesReport},     {kPlayersTerms, Section::PlayersTerms},
    {kHyperchannels, Section::Hyperchannels}, {kFields, Section::Fields},
    {kUnreachable, Section::Unreachable},     {kHeroes, Section::Heroes},
    {kRoleState, Section::RoleState},         {kDamages, Section::Damages},
    {kBroadcast, Section::Broadcast},         {kBattleProtocol, Section::BattleProtocol},
};

struct OwnedForm {
    // Compared with everything after the first blank, which is why it may itself hold a blank, as
    // "Ship Types" does.
    std::string_view what;
    Section section;
};
constexpr OwnedForm kOwnedForms[] = {
    {kShipTypes, Section::ShipTypes}, {kSciences, Section::Sciences}, {kPlanets, Section::Planets},
    {kGroups, Section::Groups},       {kFleets, Section::Fleets},     {kRoutes, Section::Routes},
};

// The owner words that make a planet or group table belong to no race.
struct UnownedForm {
    std::string_view owner;
    Section of;  // the owned form it replaces
    Section section;
};
// Owner and replaced form are matched together: "Unidentified" leads to a different section for
// planets than for groups, and "Incoming" is special only before "Groups".
constexpr UnownedForm kUnownedForms[] = {
    {kUninhabited, Section::Planets, Section::UninhabitedPlanets},
    {kUnidentified, Section::Planets, Section::UnidentifiedPlanets},
    {kIncoming, Section::Groups, Section::IncomingGroups},
    {kUnidentified, Section::Groups, Section::UnidentifiedGroups},
};

// The next blank-separated word of the line, from pos on.
std::string_view NextWord(std::string_view line, size_t& pos) {
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    const size_t start = pos;
    while (pos < line.size() && !IsBlank(line[pos])) ++pos;
    // At the end of the line start equals line.size(), which substr accepts, so the caller gets an
    // empty word as the end signal.
    return line.substr(start, pos - start);
}

}  // namespace

// Race and game are one word each. "Beta Report for Vorlax ZANDO G1 Turn 12" gives "Beta", "G1"
// and 12, and whatever follows the turn is ignored.
bool ReadRaceReportHeading(std::string_view line, std::string& race, std::string& game, int& turn) {
    size_t pos = 0;
    const std::string_view raceWord = NextWord(line, pos);
    if (raceWord.empty()) return false;
    size_t fixed = 0;
    // Walks the fixed words and the line in step, each with its own position. A line that ends
    // early yields an empty word, which differs from the expected one and is rejected.
    for (std::string_view expected = NextWord(kRaceReportWords, fixed); !expected.empty();
         expected = NextWord(kRaceReportWords, fixed))
        if (NextWord(line, pos) != expected) return false;
    const std::string_view gameWord = NextWord(line, pos);
    if (gameWord.empty() || NextWord(line, pos) != kTurnWord) return false;
    const std::string_view turnWord = NextWord(line, pos);
    int value = 0;
    // A missing, non-numeric or overflowing turn sets ec and is rejected. Parsing stops at the
    // first non-digit, so "12," still reads as 12.
    if (std::from_chars(turnWord.data(), turnWord.data() + turnWord.size(), value).ec != std::errc()) return false;
    race = std::string(raceWord);
    game = std::string(gameWord);
    turn = value;
    return true;
}

bool ReadMapSize(std::string_view line, double& size) {
    // The label may stand anywhere in the line, so "\t\tSize: 250.5  Planets: 40" gives 250.5.
    const size_t at = line.find(kSizeLabel);
    if (at == std::string_view::npos) return false;
    size_t pos = at + kSizeLabel.size();
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    size_t end = pos;
    while (end < line.size() && ((line[end] >= '0' && line[end] <= '9') || line[end] == '.')) ++end;
    // Only digits and dots were collected, so a sign straight after the label, as in "Size: -5",
    // leaves nothing and fails here.
    if (end == pos) return false;
    double value = 0;
    if (std::from_chars(line.data() + pos, line.data() + end, value).ec != std::errc()) return false;
    size = value;
    return true;
}

Title ReadTitle(std::string_view line) {
    line = Trimmed(line);
    Title title;
    // Matched by prefix because the vote total after it varies; the rest of the line is not
    // checked.
    if (line.starts_with(kPlayersStatus)) {
        title.section = Section::PlayersStatus;
        return title;
    }
    for (const FixedTitle& f : kFixedTitles)
        if (line == f.text) {
            title.section = f.section;
            return title;
        }
    if (line.starts_with(kBattleAt) && line.substr(kBattleAt.size()).starts_with(" (#")) {
        // The 3 skips " (#", so "Battle at (#37) Bellatrix" leaves "37) Bellatrix".
        const std::string_view rest = line.substr(kBattleAt.size() + 3);
        int planet = -1;
        const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), planet);
        // The bounds test must come before *end is read, since digits may run to the end of the
        // line.
        if (ec == std::errc() && end != rest.data() && end < rest.data() + rest.size() && *end == ')') {
            title.section = Section::Battle;
            title.battlePlanet = planet;
            title.battleName = std::string(Trimmed(std::string_view(end + 1, rest.data() + rest.size() - (end + 1))));
        }
        // A battle title with a bad number ends here as Section::None and is not tried as an owned
        // form.
        return title;
    }
    // "<owner> <what>": the owner is one word.
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos || blank == 0) return title;
    const std::string_view owner = line.substr(0, blank), what = line.substr(blank + 1);
    for (const OwnedForm& f : kOwnedForms) {
        // The whole remainder must match: "Big Beta Planets" splits into "Big" and "Beta Planets",
        // which is no known form.
        if (what != f.what) continue;
        for (const UnownedForm& u : kUnownedForms)
            if (u.of == f.section && owner == u.owner) {
                // The owner stays empty here, as these tables belong to no race.
                title.section = u.section;
                return title;
            }
        title.section = f.section;
        title.owner = std::string(owner);
        return title;
    }
    return title;
}

}  // namespace ReportVocabulary
