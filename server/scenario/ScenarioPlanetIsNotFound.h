#pragma once
// Raised when a scenario rule names planets that the scenario's planet list lacks.
#include <set>
#include <string>

#include "server/scenario/ScenarioException.h"

namespace SCENARIO {

class CScenarioPlanetIsNotFound : public CScenarioException {
public:
    explicit CScenarioPlanetIsNotFound(const std::u16string& planetName);
    // A set of exactly one name gives the single-name message.
    explicit CScenarioPlanetIsNotFound(const std::set<std::u16string>& planetNames);

    static std::u16string MessageFor(const std::u16string& planetName);
    static std::u16string MessageFor(const std::set<std::u16string>& planetNames);
};

}  // namespace SCENARIO
