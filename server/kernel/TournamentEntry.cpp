/*
 * Turns a game's races into a text report and copies race results into small records.
 * TournamentsReport builds one entry per race, splits them into those in play and those out, sorts
 * each part with operator< and prints it in its own form. The sorting works on the entries, so
 * game.Races keeps its order.
 */
#include "server/kernel/TournamentEntry.h"

#include <algorithm>
#include <functional>
#include <locale>
#include <sstream>
#include <vector>

#include "server/kernel/Game.h"

namespace VORLAX_KERNEL {

TournamentEntry::TournamentEntry(const Race& race)
    : number(race.number),
      name(race.GetReportName()),
      out(race.isOut),
      wipeTurn(race.quitTurn),
      winScore(race.winScore),
      punishScore(race.punishScore) {}

bool TournamentEntry::operator<(const TournamentEntry& o) const {
    if (out != o.out) return out;
    // A negative wipeTurn, printed as wiped by the rules, sorts ahead of turn 0 and later.
    if (out) return wipeTurn < o.wipeTurn;
    return GetTotalScore() < o.GetTotalScore();
}

void TournamentEntry::PrintScore(std::ostream& out) const {
    out << name << " : total score " << GetTotalScore() << " (by win " << winScore << " and by punish " << punishScore
        << ")\n";
}

void TournamentEntry::PrintDeadRace(std::ostream& out) const {
    out << name << " : ";
    if (wipeTurn < 0)
        out << "wiped by games rules.\n";
    else
        out << "wiped by scenario at " << wipeTurn << " turn.\n";
}

std::string TournamentsReport(const Game& game) {
    std::ostringstream out;
    // Keeps the numbers free of the global locale's digit grouping and decimal comma.
    out.imbue(std::locale::classic());
    out << "\n\t\tTournaments report\n\n";
    std::vector<TournamentEntry> entries;
    for (const Race& r : game.Races) entries.emplace_back(r);
    // Races still in the game first, by total score from the lowest; then the
    // races out of it, by the turn they were wiped, from the earliest.
    auto firstOut = std::stable_partition(entries.begin(), entries.end(), TournamentEntry::IsOut{false});
    // Within a part the out flags are equal, so operator< compares scores here and wipe turns in
    // the next sort; ties keep the order of game.Races.
    std::stable_sort(entries.begin(), firstOut);
    std::stable_sort(firstOut, entries.end());
    for (auto it = entries.begin(); it != firstOut; ++it) it->PrintScore(out);
    if (firstOut != entries.end()) {
        out << "\n\t\tDead races\n\n";
        for (auto it = firstOut; it != entries.end(); ++it) it->PrintDeadRace(out);
    }
    return out.str();
}

FinalRaceState::FinalRaceState(const Race& race) : name(race.GetReportName()), role(race.role), out(race.isOut) {}

}  // namespace VORLAX_KERNEL
