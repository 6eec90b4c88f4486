/*
 * Collects the planets within drive reach into a table by number and marks as taken those the race
 * owns or is present on. CandidateList then copies out the free ones, nearest first.
 */
#include "aiplayer/TargetTable.h"

#include <algorithm>

#include "aiplayer/Filters.h"

namespace TELD {

PlanetEntry::PlanetEntry(const std::shared_ptr<IPlanet>& p) : planet(p) {
    // Without a planet the range stays 0, which keeps the entry out of CandidateList.
    if (!p) return;
    range = p->Range();
    sparePopulation = p->Population() - p->Industry();
    size = p->Size();
    freeRoom = size - p->Population();
    size = p->Size();
}

void BuildTargetTable(IRaceSection& section, IRace& race, TargetTable& table) {
    const QString name = race.Name();
    QString own = FormatFilter("{Owner}==\"%s\" || IsPresentOnPlanet({Num},\"%s\",\"\")", name);
    const double drives = race.GetNumber(QStringLiteral("DrivesTech"));
    const QString reach = QStringLiteral("{Range}<") + Fixed(drives * 40, 6);
    auto listA = section.SelectPlanets(own);
    auto listB = section.SelectPlanets(reach);
    IPlanetList& a = Need(listA);
    IPlanetList& b = Need(listB);
    // Cleared only after both lists are known to exist, so a missing list leaves the old table as
    // it was.
    table.clear();
    for (int i = 1; i <= b.Count(); ++i) {
        auto planet = b.Item(i);
        const int32_t number = Need(planet).Number();
        if (table.count(number)) continue;
        table.emplace(number, PlanetEntry(planet));
    }
    for (int i = 1; i <= a.Count(); ++i) {
        const int32_t number = Need(a.Item(i)).Number();
        // Planets beyond reach are not added here.
        if (auto it = table.find(number); it != table.end()) it->second.taken = true;
    }
}

std::vector<PlanetEntry> CandidateList(const TargetTable& table) {
    std::vector<PlanetEntry> out;
    for (const auto& [number, entry] : table)
        if (!entry.taken && entry.range != 0) out.push_back(entry);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace TELD
