/*
 * Gives the race's planets uniform names, and runs a fleet selection only to check that a list
 * comes back.
 */
#include "aiplayer/Filters.h"
#include "aiplayer/Generators.h"

namespace TELD {

void NamePlanets(IRaceSection& section, IRace& race) {
    const QString name = race.Name();
    auto list = section.SelectPlanets(FormatFilter("{Owner}==\"%s\"", name));
    IPlanetList& planets = Need(list);
    for (int i = 1; i <= planets.Count(); ++i) {
        IPlanet& planet = Need(planets.Item(i));
        // The unsigned cast keeps a minus sign out of the name.
        const QString wanted = name + u'_' + QString::number(static_cast<uint32_t>(planet.Number()));
        // Planets already named this way get no further order.
        if (planet.Name() != wanted) planet.SetName(wanted);
    }
}

void SelectFleets(IRaceSection&, IRace& race) {
    Need(race.SelectFleets(QStringLiteral("{Status}==\"InOrbit\" || {Status}==\"Upgrade\"")));
}

}  // namespace TELD
