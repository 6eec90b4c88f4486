/*
 * Builds the message text for one or several unknown planet names and passes it to the base
 * exception as wide text.
 */
#include "server/scenario/ScenarioPlanetIsNotFound.h"

namespace SCENARIO {

std::u16string CScenarioPlanetIsNotFound::MessageFor(const std::u16string& planetName) {
    return u"The planet with name \"" + planetName + u"\" is not found in the custom planets list or duplicated.\n";
}

// Names appear in the set's sorted order, each followed by "; ", so A and B give "A; B; are not
// found".
std::u16string CScenarioPlanetIsNotFound::MessageFor(const std::set<std::u16string>& planetNames) {
    if (planetNames.size() == 1) return MessageFor(*planetNames.begin());
    std::u16string text = u"The follow planets: ";
    for (const auto& name : planetNames) text += name + u"; ";
    text += u"are not found in the custom planets list or duplicated.\n";
    return text;
}

CScenarioPlanetIsNotFound::CScenarioPlanetIsNotFound(const std::u16string& planetName)
    : CScenarioException(MessageFor(planetName)) {}

CScenarioPlanetIsNotFound::CScenarioPlanetIsNotFound(const std::set<std::u16string>& planetNames)
    : CScenarioException(MessageFor(planetNames)) {}

}  // namespace SCENARIO
