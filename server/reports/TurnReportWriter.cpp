/*
 * Writes the turn reports for a race and for the GMs, along with the tables of players, votes,
 * teams and peace terms and the closing text of a finished game. WriteRaceReportText and
 * WriteGMReportText write the heading lines and then pass this writer to the section dispatchers,
 * which are given the stream to go on with. One status table serves the race report, the GMs
 * report and the statistics, with a reader or without. Producing a report is not a read-only act:
 * totals and votes are recalculated on the way, and a race left with nothing is marked as out at
 * the end of its report.
 */
#include "server/reports/TurnReportWriter.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "server/kernel/GmSectionDispatcher.h"
#include "server/kernel/KernelFunctors.h"
#include "server/kernel/KernelRandom.h"
#include "server/kernel/KernelText.h"
#include "server/kernel/RaceSectionDispatcher.h"
#include "server/kernel/TournamentEntry.h"
#include "server/reports/ReportSectionHelpers.h"
#include "server/reports/ReportTable.h"

namespace VORLAX_KERNEL {

// The two numbers stand after the third and the eighth word: the kernel's
// version and the version of the game's rules.
const char* const kReportBanner = "\tVorlax ZANDO kernel 3.17 (Korbast server), rules version ";

namespace {

const char* const kHyphens = "--------------------------------------------------------------------------------\n";

// The sort key for the final list, lowest first. A role not named here, an empty one included,
// ranks 4 and comes last.
int RoleRank(const std::string& role) {
    if (role == "Emperor") return 0;
    if (role == "President") return 1;
    if (role == "Ally") return 2;
    if (role == "Majority") return 3;
    return 4;
}

}  // namespace

TurnReportWriter::TurnReportWriter(ReportWriterHooks hooks) : m_hooks(std::move(hooks)) {}

void TurnReportWriter::Log(const Game& game, const std::string& text) const {
    // The hooks may be left empty: without this one the message is dropped, and the clock and the
    // data folder have their own fallbacks below.
    if (m_hooks.log) m_hooks.log(game.Name, text);
}

// The text ends with its own line feed, so the heading lines that use it add none. A clock hook
// replaces the system time, which allows reports with a fixed time.
std::string TurnReportWriter::HeaderTime() const {
    const std::time_t now = m_hooks.clock ? m_hooks.clock() : std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // asctime_r needs room for at least 26 bytes. Like localtime_r it fills the caller's storage
    // and not a shared static one.
    char buffer[64];
    // asctime's form: "Sun Dec 13 10:20:30 2026\n", always in English.
    if (!asctime_r(&local, buffer)) return "Thu Jan  1 00:00:00 1970\n";
    return buffer;
}

std::filesystem::path TurnReportWriter::DataFolder(const Game& game) const {
    // The hook wins over the game's manager. With neither, the path is empty, and callers must be
    // ready for that.
    if (m_hooks.dataFolder) return m_hooks.dataFolder(game);
    if (game.Manager) return std::filesystem::path(game.Manager->GameDataFolder(game.Name));
    return {};
}

void TurnReportWriter::WriteSizeLine(const Game& game, std::ostream& out) const {
    // The banner ends just before the rules version, which completes the line. Both decimals on
    // these lines go through ReportFixed2, so precision settings on the stream do not alter them.
    out << kReportBanner << ReportFixed2(game.RulesVersion) << '\n';
    out << "\t\t" << Vocabulary::kSizeLabel << ' ' << ReportFixed2(game.Size) << "  Planets: " << game.GetPlanetCount()
        << "  Players: " << game.GetRaceCount() << '\n';
}

bool TurnReportWriter::WriteRaceReportText(Race& race, std::string_view layout, std::ostream& out) {
    // A race that is already out gets false, and nothing is written or logged.
    if (race.isOut) return false;
    Game& game = *race.GetParent();
    Log(game, "Generate report for " + race.name + ".\n");
    out << '\t' << race.name << ' ' << Vocabulary::kRaceReportWords << ' ' << game.Name << ' ' << Vocabulary::kTurnWord
        << ' ' << game.Turn << ' ' << HeaderTime();
    WriteSizeLine(game, out);
    WriteRaceSections(*this, race, out, layout);
    if (game.IsCompleted()) WriteClosingLines(race, out);
    // This check has to follow the sections, since some of them test isOut and would otherwise
    // treat the race as gone in its own last report. One planet or one group with ships is enough
    // to stay in. Reports written after this one see the new flag.
    bool holdsSomething = !race.ownedPlanets.empty();
    for (const Group& g : race.groups)
        if (g.ships > 0) holdsSomething = true;
    // From the next report on the race gets nothing and tables name it "_RIP".
    if (!holdsSomething) race.isOut = true;
    return true;
}

bool TurnReportWriter::WriteGMReportText(Game& game, std::ostream& out) {
    Log(game, "Generate GMs report for \"" + game.Name + "\" game.\n");
    out << "\tGMs Complete Report for Vorlax ZANDO " << game.Name << " Turn " << game.Turn << ' ' << HeaderTime();
    WriteSizeLine(game, out);
    WriteGmSections(*this, game, out);
    return true;
}

bool TurnReportWriter::WriteRaceMap(Race& race, std::ostream& out) {
    const Game& game = *race.GetParent();
    // The centre is the race's own position put through ToRelativeX and ToRelativeY, the same
    // conversion that the unidentified groups use, so the coordinates can be compared.
    out << "\n\t\tMap around (" << ReportFixed2(race.ToRelativeX(race.x)) << ','
        << ReportFixed2(race.ToRelativeY(race.y)) << ") size " << ReportFixed2(game.Size) << '\n'
        << kHyphens << kHyphens;
    return true;
}

bool TurnReportWriter::WriteGmMap(Game& game, std::ostream& out) {
    // There is no reader here to measure from, so the centre is written as a fixed 0.00,0.00.
    out << "\n\t\tMap around (0.00,0.00) size " << ReportFixed2(game.Size) << '\n' << kHyphens << kHyphens;
    return true;
}

// ---- game over ------------------------------------------------------------------------

bool WriteGameOver(const Game& game, std::ostream& out) {
    // The sort works on these separate states, so the order of game.Races does not change.
    std::vector<FinalRaceState> states;
    for (const Race& r : game.Races) states.emplace_back(r);
    // Role comes first, then races still in the game before those out, then the name. An Ally that
    // is out thus stands below an Ally still in, but above a Majority.
    std::stable_sort(states.begin(), states.end(), [](const FinalRaceState& a, const FinalRaceState& b) {
        const int ra = RoleRank(a.role), rb = RoleRank(b.role);
        if (ra != rb) return ra < rb;
        if (a.out != b.out) return !a.out;
        return a.name < b.name;
    });
    char turn[16];
    // Padded to three places so the frame stays straight: turn 42 becomes " 42". From turn 1000 on
    // the line grows by one character.
    std::snprintf(turn, sizeof turn, "%3d", game.Turn);
    out << "\n\t<<<           PLEASE ATTENTION!         >>>\n"
        << "\t<<<      AFTER " << turn << " INCREDIBLE YEARS     >>>\n"
        << "\t<<<           THE GAME IS OVER!         >>>\n\n"
        << "\t<<<      THE FINAL RACES STATES ARE:    >>>\n\n\n";
    for (const FinalRaceState& s : states) {
        std::string name = s.name;
        // Names are filled up to 24 bytes and longer ones are not cut. The test also keeps the
        // unsigned subtraction from wrapping.
        if (name.size() < 24) name.append(24 - name.size(), ' ');
        out << '\t' << name << '\t' << s.role << '\n';
    }
    return true;
}

void TurnReportWriter::WriteClosingLines(Race& race, std::ostream& out) const {
    WriteGameOver(*race.GetParent(), out);
    out << '\n';
    // The roles that RoleRank puts at 0 to 2 count as winners; Majority does not. The lines before
    // and after go to each race.
    if (race.role == "Emperor" || race.role == "Ally" || race.role == "President")
        out << "\n\t<<< Congratulations! You WON this game! >>>\n"
            << "\t<<<     Your name will live forever     >>>\n"
            << "\t<<<     in annals of  FERUND VORLAX     >>>\n\n";
    out << "\n\n\t<<<       WELCOME TO FUTURE GAME!       >>>\n";
}

// ---- players, votes and teams ------------------------------------------------------------

namespace {

// Races still in the game by name, then the races out of it by name.
std::vector<Race*> StatusOrder(Game& game) {
    // Pointers are sorted and not races, so game.Races keeps its own order. They hold good only
    // while that container does not change.
    std::vector<Race*> order;
    for (Race& r : game.Races) order.push_back(&r);
    std::stable_sort(order.begin(), order.end(), [](const Race* a, const Race* b) {
        if (a->isOut != b->isOut) return !a->isOut;
        return a->name < b->name;
    });
    return order;
}

// The status table as one reader sees it. The reports title it with the
// votes in the shortest form and show relations and teams; the statistics
// file titles it with two decimals and has no relation or team column.
void WriteStatusTable(Game& game, const Race* reader, bool statistics, std::ostream& out) {
    namespace C = Vocabulary::PlayersColumn;
    const double totalVotes = game.GetTotalVotes();
    ReportTable t(
        Vocabulary::PlayersStatusTitle(statistics ? ReportFixed2(totalVotes) : FormatG(RoundTo2(totalVotes))));
    // The cells below are added in exactly this order: name, four technologies, population,
    // industry, planets, relation, votes, then team and role where present. Each condition that
    // leaves out a column here has its match at the cell, and both must change together or the
    // rows shift.
    for (int c = 0; c < C::Count; ++c)
        if (!statistics || c != C::Relation)
            t.AddColumn(Vocabulary::kPlayersColumns[c].header, static_cast<int>(Vocabulary::kPlayersColumns[c].kind));
    const bool teams = !statistics && game.IsTeamMode();
    if (teams) t.AddColumn(' ', ReportTable::TextColumn);
    if (game.IsCompleted()) t.AddColumn(' ', ReportTable::TextColumn);
    // True only with a reader, so the code under this flag may use the pointer without a further
    // test. The GMs report and the statistics pass none and show full numbers even in a blind
    // game.
    const bool blind = reader && game.IsBlind();
    for (Race* rp : StatusOrder(game)) {
        Race& r = *rp;
        // The totals must be fresh before they are copied below. This writes to the race, which is
        // why the game is not const here.
        r.RecalculateTotals();
        r.CountVotes();
        double tech[4] = {r.drive, r.weapons, r.shields, r.cargo};
        double population = r.totalPopulation, industry = r.totalIndustry;
        int planets = static_cast<int>(r.ownedPlanets.size());
        if (blind && !r.isOut && r.number != reader->number) {
            // What the reader can tell of a rival from its ships and planets in sight.
            for (double& v : tech) v = 1;
            // Each technology shows the best value among the groups in sight and never less than
            // 1: drives of 2.1 and 3.4 in sight give 3.4, and no group in sight gives 1.
            for (const Group& g : r.groups) {
                if (g.ships <= 0 || g.state == In_Space || !reader->SeesPlanet(GroupPlanet(g))) continue;
                tech[0] = std::max(tech[0], g.GetDrive());
                tech[1] = std::max(tech[1], g.GetWeapons());
                tech[2] = std::max(tech[2], g.GetShields());
                tech[3] = std::max(tech[3], g.GetCargo());
            }
            // The sums start again from zero and take in just the planets in sight: a rival with
            // five planets of which two are seen shows 2.
            population = industry = 0;
            planets = 0;
            for (int32_t n : r.ownedPlanets)
                if (const Planet* p = game.PlanetAt(n); p && reader->SeesPlanet(n)) {
                    population += p->population;
                    industry += p->industry;
                    ++planets;
                }
        }
        t.AddCell(r.GetReportName());
        for (double v : tech) t.AddCell(v);
        t.AddCell(population).AddCell(industry).AddCell(planets);
        if (!statistics) {
            // The null test comes first, as the second half reads the reader. A table without a
            // reader shows a dash in each row, like the reader's own row.
            if (!reader || r.number == reader->number)
                t.AddCell("-");
            else
                t.AddCell(game.IsAtPeace(reader->number, r.number) ? "Peace" : "War");
        }
        // In a blind game still running, a rival that votes for itself has its own share taken
        // off, one vote per 1000 of population: 12 votes with a population of 5000 show as 7. The
        // full number would hint at the population hidden above. The race's real total is used
        // here, not the local figure already cut down to what is in sight.
        double votes = r.votes;
        if (blind && !game.IsCompleted() && r.number != reader->number && r.voteFor == r.number)
            votes -= r.totalPopulation / 1000.0;
        t.AddCell(votes);
        // An invalid team gives an empty cell, so every row keeps one cell per column.
        if (teams) t.AddCell(game.GetTeam(r.team) ? game.GetTeamName(r.team) : std::string());
        if (game.IsCompleted()) t.AddCell(r.role);
    }
    t.Print(out);
}

}  // namespace

bool TurnReportWriter::WritePlayersStatus(Race& reader, std::ostream& out) {
    WriteStatusTable(*reader.GetParent(), &reader, false, out);
    return true;
}

bool TurnReportWriter::WriteGmPlayersStatus(Game& game, std::ostream& out) {
    WriteStatusTable(game, nullptr, false, out);
    return true;
}

bool WriteStatisticsStatus(Game& game, std::ostream& out) {
    WriteStatusTable(game, nullptr, true, out);
    return true;
}

bool TurnReportWriter::WriteRaceVote(Race& reader, std::ostream& out) {
    Game& game = *reader.GetParent();
    reader.CountVotes();
    ReportTable t{std::string(Vocabulary::kVote)};
    t.AddColumns(Vocabulary::kVoteColumns);
    // A vote for a race that is not found is shown as a vote for the reader itself. The weight is
    // the population divided by 1000, so 12500 gives 12.5.
    const Race* target = game.RaceAt(reader.voteFor);
    t.AddCell(target ? target->GetReportName() : reader.GetReportName()).AddCell(reader.totalPopulation / 1000.0);
    t.Print(out);
    return true;
}

bool TurnReportWriter::WriteVotesReport(Game& game, std::ostream& out) {
    ReportTable t{std::string(Vocabulary::kVotesReport)};
    t.AddColumns(Vocabulary::kVotesReportColumns);
    for (const Race& r : game.Races) {
        // Unlike in WriteRaceVote, a target that is not found gives a dash. The votes are printed
        // as last counted, since nothing here recounts them.
        const Race* target = game.RaceAt(r.voteFor);
        t.AddCell(r.GetReportName()).AddCell(target ? target->GetReportName() : std::string("-")).AddCell(r.votes);
    }
    t.Print(out);
    return true;
}

bool TurnReportWriter::WriteRaceTeamsStatus(Race& race, std::ostream& out) {
    return WriteTeamsStatus(*race.GetParent(), out);
}

bool TurnReportWriter::WriteTeamsStatus(Game& game, std::ostream& out) {
    // Without teams nothing is written, and this still counts as success.
    if (!game.IsTeamMode()) return true;
    ReportTable t{std::string(Vocabulary::kTeamsStatus)};
    t.AddColumns(Vocabulary::kTeamsColumns);
    std::vector<std::pair<std::string, const STeam*>> teams;
    for (const STeam& team : game.Teams) teams.emplace_back(TeamNameOf(team), &team);
    // Sorting brings equal names next to each other, which the comparison with lastName below
    // relies on. Being stable, it keeps teams of one name in the order of game.Teams, and that
    // decides which of them is shown.
    std::stable_sort(teams.begin(), teams.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string lastName;
    bool any = false;
    for (const auto& [name, team] : teams) {
        // One row per name: the first team of that name that has members.
        std::vector<const Race*> members;
        for (int32_t n : team->members)
            if (const Race* r = game.RaceAt(n)) members.push_back(r);
        // The flag any is needed because lastName starts empty: without it, a first team with an
        // empty name would be taken for a repeat. A team without members does not set lastName, so
        // a later team of the same name still gets its row.
        if (members.empty() || (any && name == lastName)) continue;
        any = true;
        lastName = name;
        int living = 0, planets = 0;
        double tech[4] = {0, 0, 0, 0}, population = 0, industry = 0, votes = 0;
        // Members that are out still count in the sums and averages; just the living figure leaves
        // them out. The totals are read as stored and not recalculated here.
        for (const Race* r : members) {
            if (!r->isOut) ++living;
            tech[0] += r->drive;
            tech[1] += r->weapons;
            tech[2] += r->shields;
            tech[3] += r->cargo;
            population += r->totalPopulation;
            industry += r->totalIndustry;
            planets += static_cast<int>(r->ownedPlanets.size());
            votes += r->votes;
        }
        t.AddCell(name).AddCell(living);
        // Technologies are averaged while the other figures are sums: drives of 2 and 4 give 3.
        // The divisor is not zero, as teams without members were skipped.
        for (double v : tech) t.AddCell(v / static_cast<double>(members.size()));
        t.AddCell(population).AddCell(industry).AddCell(planets).AddCell(votes);
    }
    t.Print(out);
    return true;
}

bool TurnReportWriter::WritePlayersTerms(Game& game, std::ostream& out) {
    // The title goes out before the test for no races, so in that case the title is all that is
    // written and the result is false.
    out << "\n\t\t" << Vocabulary::kPlayersTerms << "\n\n";
    if (game.Races.empty()) return false;
    size_t width = 0;
    // The outer key is the race that holds the terms, the inner key the other race. Both maps sort
    // by report name, so rows and columns come in the same order without a further sort. The names
    // have to differ for each race to get its own row.
    std::map<std::string, std::map<std::string, bool>> terms;
    for (const Race& r : game.Races) {
        width = std::max(width, r.GetReportName().size());
        std::map<std::string, bool>& row = terms[r.GetReportName()];
        for (const Race& other : game.Races) row[other.GetReportName()] = game.IsAtPeace(r.number, other.number);
    }
    const std::string blanks(width, ' ');
    std::string steps;
    // The column names form a staircase: each stands one step lower and further right, behind the
    // bar of its own column, and the second line carries the bars on down. A step is six
    // characters wide, as is each cell of the rows below.
    for (const auto& [name, row] : terms) {
        out << blanks << "    | " << steps << name << '\n';
        out << blanks << "    | " << steps << '\n';
        steps += "    | ";
    }
    for (const auto& [name, row] : terms) {
        std::string padded = name;
        // The width is the longest of these names, so the count is at least 1: with width 9, a
        // name of 5 bytes gets 5 blanks.
        padded.append(width + 1 - name.size(), ' ');
        out << padded;
        // The three texts are six characters each and must stay so, or the columns would leave
        // their bars; the dash falls right under its bar.
        for (const auto& [other, peace] : row) out << (other == name ? "   -  " : peace ? " Peace" : "  War ");
        out << '\n';
    }
    out << '\n';
    return true;
}

}  // namespace VORLAX_KERNEL
