/*
 * Plans are stored by planet number, and the current plan is only a number that GetCurrent looks
 * up in that map. The map and the number have separate locks, so SetCurrent and SetAll store the
 * plan first and move the number afterwards. The changed callback runs last, with neither lock
 * held, and can read the new plan.
 */
#include "client/document/DocumentPlanetDevelopments.h"

#include "client/foundation/Text.h"
#include "client/turndata/GameDBRegistry.h"

bool CDocumentPlanetDevelopments::Get(int32_t planet, CPlanetDevElement& out) const {
    CObjectLock lock(&m_Elements);
    auto it = m_Elements.Value().find(planet);
    if (it == m_Elements.Value().end()) return false;
    out = it->second;
    return true;
}

void CDocumentPlanetDevelopments::Set(int32_t planet, const CPlanetDevElement& element) {
    CObjectLock lock(&m_Elements);
    m_Elements.Value()[planet] = element;
}

std::map<int32_t, CPlanetDevElement> CDocumentPlanetDevelopments::All() const { return m_Elements.Get(); }

void CDocumentPlanetDevelopments::SetCurrent(const CPlanetDevElement& e) {
    m_Current.Set(e.planet.number);
    Set(e.planet.number, e);
    m_Changed();
}

void CDocumentPlanetDevelopments::SetAll(std::vector<CPlanetDevElement>& list) {
    // An empty list changes nothing: the current planet stays and no one is told.
    if (list.empty()) return;
    const uint32_t options = m_GameOptions();
    // Without GO_OPTIONSREAD the terraforming bit does not count, and the game is treated as not
    // terraforming.
    const bool terraforming = (options & GO_OPTIONSREAD) && (options & GO_TERRAFORMING);
    for (auto& e : list) {
        if (e.planet.production == 2 || e.planet.production == 3) {
            // Only production 2 can be kept; production 3 becomes 5 in every game.
            const bool keep =
                terraforming && e.planet.production == 2 &&
                WStringToCString(e.production).compare(QStringLiteral("_Terraforming"), Qt::CaseInsensitive) == 0;
            // Written into the caller's list too, which therefore shows what was stored.
            if (!keep) e.planet.production = 5;
        }
        Set(e.planet.number, e);
    }
    m_Current.Set(list.front().planet.number);
    m_Changed();
}

bool CDocumentPlanetDevelopments::GetCurrent(CPlanetDevElement& out) const {
    const int32_t planet = CurrentPlanet();
    if (planet < 0) return false;
    // Also false when the current planet has no plan in the map; out is then left as it was.
    return Get(planet, out);
}
