#pragma once
// Placing the groups and heroes that a race took from its scenario. The
// kernel does not link the scenario engine: the member template below is
// instantiated by the caller with the scenario's race record and exception.
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "server/kernel/Race.h"

namespace VORLAX_KERNEL {

// A scenario group or hero as placement needs it: its design name and location.
struct ScenarioPlacementEntry {
    std::string typeName;
    int32_t location = 0;
};

template <class Exception, class ScenarioRace>
void Race::PlaceScenarioGroups(const ScenarioRace& scenarioRace, bool relative) {
    std::vector<ScenarioPlacementEntry> groupEntries, heroEntries;
    for (const auto& g : scenarioRace.groups) groupEntries.push_back({g.name, g.location});
    for (const auto& h : scenarioRace.heroes) heroEntries.push_back({h.name, h.location});
    const std::string fault = PlaceGroups(groupEntries, heroEntries, relative);
    if (!fault.empty()) throw Exception(CodePage::ToUtf16(fault, CodePage::Cp866));
}

}  // namespace VORLAX_KERNEL
