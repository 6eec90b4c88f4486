/*
 * First takes stock of the whole race: open targets, ships owned, forces, technology and bombing
 * losses. These may make the race angry and set the limits for what follows. Then each own planet
 * is visited once and the rules are tried in a fixed order; the first that gives an order ends the
 * planet's turn, so it gets one at most. The outpost, drone and carrier counts rise with each
 * order, so planets early in the list use up the quotas. Moving a rule also shifts the random
 * draws of those after it.
 */
#include <algorithm>
#include <cmath>

#include "aiplayer/Filters.h"
#include "aiplayer/ForceCensus.h"
#include "aiplayer/Generators.h"
#include "aiplayer/ProcessorRandom.h"
#include "aiplayer/RaceAIState.h"
#include "aiplayer/RaceSurvey.h"

namespace TELD {

namespace {

// No battleship design is chosen by this player: rules that need one give no order.
std::shared_ptr<IShipType> ChooseBattleshipType(IRace&, IPlanet&) { return nullptr; }

// Whole ships of this mass per turn: 100 at mass 30 gives 3, and 20 gives 0. A zero mass gives
// infinity or NaN, which fail the range test and also return 0.
int32_t PerTurn(float pm, float mass) {
    const double n = std::trunc(static_cast<double>(pm) / mass);
    return n >= 1 && n < 2147483647.0 ? static_cast<int32_t>(n) : 0;
}

// The draws choose among drives, weapons and shields only, so cargo technology would never rise and every cargo
// ship would stay as small as the first: when the drawn technology is ahead of cargo, cargo is researched instead.
int CargoWhenLagging(IRace& race, int drawn) {
    const float level = drawn == 0 ? race.DrivesTech() : drawn == 1 ? race.WeaponsTech() : race.ShieldsTech();
    // Only a level strictly ahead gives way: drives 1.5 with cargo 1.2 returns 3, while equal
    // levels keep the drawn kind.
    return level > race.CargoTech() ? 3 : drawn;
}

}  // namespace

void PlanProduction(IRaceSection& section, IRace& race, int32_t turn, CProcessorRandom& random, CRaceAIState& state) {
    TargetTable table;
    BuildTargetTable(section, race, table);
    int32_t outpostQuota = 0, droneQuota = 0;
    for (const auto& [number, entry] : table) {
        if (IsVisitedVacancy(entry)) ++outpostQuota;
        if (IsUnvisitedTarget(entry)) ++droneQuota;
    }
    // On the opening turn five outposts are allowed beyond the vacancies already visited.
    if (turn < 2) outpostQuota += 5;
    droneQuota = std::min(droneQuota, 49);

    const QString name = race.Name();
    const QString ownFilter = FormatFilter("{Owner}==\"%s\"", name);
    auto carriers = race.SelectGroups(
        QStringLiteral("{Status}==\"InOrbit\" &&                    GetShipType({Owner},{Name},\"Drives\")>10 &&      "
                       "              GetShipType({Owner},{Name},\"Cargo\")>2 &&                    {Count}>0"));
    auto ownList = section.SelectPlanets(ownFilter);
    // The list may have no other owner, so its count is read in the same statement, before the
    // temporary pointer goes.
    const int32_t planetCount = Need(section.SelectPlanets(QString())).Count();
    const int32_t raceCount = Need(section.SelectRaces(QString())).Count();
    int32_t carrierShips = 0;
    for (int i = 1; i <= Need(carriers).Count(); ++i) carrierShips += Need(carriers->Item(i)).Ships();

    int32_t outposts = CountOneCargoShips(section, race);
    int32_t drones = CountDrones(section, race);
    // The force census covers all the race's groups, but only its own planets' yards.
    const ForceCensus census = TakeForceCensus(race.SelectGroups(QString()), ownList);
    const bool balanced = ForcesBalanced(census);
    const TechLevels factors = TechFactors(SurveyRaces(section.SelectRaces(QString())).maxTech, TechLevelsOf(race));
    const int32_t fleets = Need(race.SelectFleets(QString())).Count();
    const BombingLosses losses = CountBombingLosses(section.SelectBombings(FormatFilter("{Victim}==\"%s\"", name)));

    if (race.DrivesTech() >= 2.0f && !state.NeedDrive()) {
        const float s = factors.drives + factors.weapons + factors.shields + factors.cargo;
        // Both ends are excluded, so a sum of exactly 4.5 or 5 changes nothing.
        if (4.5f < s && s < 5.0f) {
            // The first test is 15 percent of the weight: at weight 1000, a counterweight under
            // 150. The second needs losses above 10 there, and calls BecomeAngry even when the
            // race is angry already.
            if (race.Counterweight() < race.Weight() * 300 / 2000 && !state.Angry())
                state.BecomeAngry(random);
            else if (losses.total > race.Weight() / 100)
                state.BecomeAngry(random);
        }
    }

    // A section without races cannot happen for a playing race; the limit is then 0 rather than a division by zero.
    const int32_t outpostLimit = raceCount > 0 ? planetCount / raceCount / 2 : 0;
    IPlanetList& own = Need(ownList);
    for (int i = 1; i <= own.Count(); ++i) {
        IPlanet& planet = Need(own.Item(i));
        const float pm = planet.ProducibleMass(1);
        // Planets that can make next to nothing are passed over before any draw.
        if (pm < 0.01f) continue;
        const int32_t number = planet.Number();
        const bool bombed = losses.planets.count(number) != 0;
        const bool fortified = census.fortified.count(number) != 0;
        if (bombed || (pm > 99 && !fortified && turn > 15)) {
            if (auto type = ChooseBattleshipType(race, planet)) {
                planet.ProduceShips(*type);
                continue;
            }
            // A bombed planet with no battleship type gets no order at all; one that only lacks
            // fortification goes on to the rules below.
            if (bombed) continue;
        }
        const float population = planet.Population();
        const float industry = planet.Industry();
        if (population > industry) {
            if (planet.CapitalFlag()) {
                // With population 1000, industry 700 always leads to the cargo order and industry
                // 900 does so two times in three. The draw is made only from 0.8 up. Population is
                // above industry here, which keeps the divisor from being zero.
                if (industry / population < 0.8f || random.Integer(3) != 0) {
                    planet.ProduceCargo(0);
                    continue;
                }
            } else if (industry / population < 0.8f || random.Integer(2) != 0) {
                // Without the capital flag the planet is left with no production call: always
                // below 0.8, and half the time above it.
                continue;
            }
        }
        const float outlay = planet.Outlay();
        // The limit is half of an even share of the planets, rounded down twice: 100 planets and 8
        // races give 12, then 6.
        if (outlay > 100 && outposts < std::min(outpostQuota, outpostLimit)) {
            if (auto type = OutpostType(section, planet, race, outpostQuota - outposts)) {
                planet.ProduceShips(*type);
                outposts += PerTurn(pm, type->Mass());
                continue;
            }
        }
        // The draw stands first, so every planet that gets this far uses one, whatever the turn.
        // It lets through one planet in ten, on odd turns with more than 39 producible. The other
        // branch is true on turn 2 alone, as 5 is no longer below 5.
        if (((random.Integer(10) == 9 && turn % 2 == 1 && pm > 39) || (turn % 3 == 2 && turn < 5)) &&
            droneQuota - drones > 0) {
            if (auto type = DroneType(section, planet, race)) {
                planet.ProduceShips(*type);
                // Drones are counted as one unit of mass each, so 40.7 producible adds 40.
                drones += static_cast<int32_t>(std::trunc(pm));
                continue;
            }
        }
        // Each true comparison adds one: 2 on turn 1, 3 on turns 2 and 3, 4 on turns 4 and 5, and
        // 5 from turn 6.
        const int32_t carrierLimit = 2 + (turn > 5) + (turn > 3) + (turn > 1);
        if (outlay >= 400 && carrierShips < carrierLimit && race.Counterweight() > 300) {
            // The load is held to what the yard and the people allow: 400 producible gives 200,
            // but a stock of 100 and a population of 500 give 50 + 100, so 150 is used.
            const float size = std::min(pm * 0.5f, planet.ColonistStock() * 0.5f + population * 0.2f);
            if (auto type = ColonizerType(section, planet, race, size, random)) {
                planet.ProduceShips(*type);
                // Counted at once, so the next planets see these carriers against the limit.
                carrierShips += PerTurn(pm, type->Mass());
                continue;
            }
        }
        if ((fleets > 0 || balanced) && turn > 5 && !fortified) {
            if (auto type = ChooseBattleshipType(race, planet)) {
                if ((random.Integer(2) != 0 || turn > 15) && outlay >= population * 0.75f) {
                    planet.ProduceShips(*type);
                    continue;
                }
            }
        }
        int kind = 0;
        // Kind 0 comes up half the time and kinds 1 and 2 a quarter each, before cargo may take
        // their place; the second draw is made only if the first is 0.
        if (random.Integer(2) == 0) kind = random.Integer(2) != 0 ? 1 : 2;
        planet.ProduceTechnology(CargoWhenLagging(race, kind));
    }
}

}  // namespace TELD
