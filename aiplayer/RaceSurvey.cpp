/*
 * Reduces races, fleet masses, bombings and target entries to a few figures and yes-or-no answers.
 * The functions share no state: each works only on its arguments, and SurveyRaces uses
 * TechLevelsOf for every race it visits. Game lists are walked from 1 to Count().
 */
#include "aiplayer/RaceSurvey.h"

#include <algorithm>

namespace TELD {

TechLevels TechLevelsOf(IRace& race) {
    TechLevels t;
    t.drives = race.DrivesTech();
    t.weapons = race.WeaponsTech();
    t.shields = race.ShieldsTech();
    t.cargo = race.CargoTech();
    return t;
}

RaceSurvey SurveyRaces(const std::shared_ptr<IRaceCollection>& list) {
    IRaceCollection& races = Need(list);
    RaceSurvey survey;
    // Starting at 0 and comparing with >= lets a race valued 0 lead and gives a tie to the later
    // race. Strength 100 and weight 40 give 75 + 10 = 85.
    float best = 0;
    for (int i = 1; i <= races.Count(); ++i) {
        auto race = races.Item(i);
        const TechLevels t = TechLevelsOf(Need(race));
        survey.maxTech.drives = std::max(survey.maxTech.drives, t.drives);
        survey.maxTech.weapons = std::max(survey.maxTech.weapons, t.weapons);
        survey.maxTech.shields = std::max(survey.maxTech.shields, t.shields);
        survey.maxTech.cargo = std::max(survey.maxTech.cargo, t.cargo);
        if (race->Excluded() != 0) {
            const float v = race->Strength() * 0.75f + race->Weight() * 0.25f;
            if (v >= best) {
                survey.leader = race;
                best = v;
            }
        }
    }
    return survey;
}

// Squares each ratio a/b and never goes below 1: levels 3 and 2 give 2.25, while 1 and 2 give
// 0.25, raised to 1.
TechLevels TechFactors(const TechLevels& a, const TechLevels& b) {
    auto factor = [](float x, float y) {
        const float q = x / y;
        const float f = q * q;
        return f < 1 ? 1.0f : f;
    };
    return {factor(a.drives, b.drives), factor(a.weapons, b.weapons), factor(a.shields, b.shields),
            factor(a.cargo, b.cargo)};
}

bool ForcesBalanced(const ForceCensus& census) {
    const auto& c = census.classMass;
    // With the least masses that pass, 99 + 99 + 60 = 258, the last two classes must together
    // reach about 180.6.
    return c[0] + c[1] >= 99 && c[3] + c[4] >= 99 && c[2] >= 60 &&
           (c[0] + c[1] + c[2] + c[3] + c[4]) * 0.699999988079071f <= c[5] + c[6];
}

BombingLosses CountBombingLosses(const std::shared_ptr<IBombingList>& list) {
    IBombingList& bombings = Need(list);
    BombingLosses losses;
    for (int i = 1; i <= bombings.Count(); ++i) {
        losses.total += Need(bombings.Item(i)).Amount();
        auto planet = Need(bombings.Item(i)).Planet();
        // Keyed by number, so a planet bombed twice appears once, though both amounts enter the
        // total.
        losses.planets[Need(planet).Number()] = planet;
    }
    return losses;
}

bool IsUnvisitedTarget(const PlanetEntry& entry) { return !entry.taken && entry.range > 0; }

bool IsVisitedVacancy(const PlanetEntry& entry) {
    // The planet is asked for only after the cheaper tests pass, so an entry that fails them needs
    // no planet.
    return entry.taken && entry.range > 0 && entry.size > 0 && Need(entry.planet).Vacant();
}

}  // namespace TELD
