/*
 * The playing race is looked up by name first, since everything after it works on that object. One
 * target table is built before any order is made and serves the scouts, terrorists and cargos,
 * while production builds its own later. The race's memory is loaded, given this turn's battles
 * and bombings, used by diplomacy and production, and saved as the last step.
 */
#include "aiplayer/OrderComposer.h"

#include "aiplayer/Filters.h"
#include "aiplayer/Generators.h"
#include "aiplayer/ProcessorRandom.h"
#include "aiplayer/RaceAIState.h"
#include "aiplayer/TargetTable.h"

namespace TELD {

// ComposeOrders picks these by index, so their order must match its calls.
const char* const kSectionHeaders[9] = {"# ---------------- Naming planets",
                                        "# ---------------- Upgradings of cargoships",
                                        "# ---------------- Scouts",
                                        "# ---------------- Terrorists",
                                        "# ---------------- Cargos",
                                        "# ---------------- Fleets",
                                        "# ---------------- Upgradings of battleships",
                                        "# ---------------- Routes System",
                                        "# ---------------- Prods"};

void ComposeOrders(CProcessorRandom& random, CRaceAIState& state, const std::shared_ptr<ITurnStore>& storeRef,
                   const std::shared_ptr<IRaceSection>& sectionRef, const QString& raceName, int32_t turn) {
    ITurnStore& store = Need(storeRef);
    IRaceSection& section = Need(sectionRef);
    std::shared_ptr<IRace> playing;
    {
        auto races = section.SelectRaces(QString());
        // The shared pointer is copied out because the collection is released at the end of this
        // block while the race is used to the end.
        playing = Need(races).Find(raceName);
    }
    IRace& race = Need(playing);

    TargetTable table;
    BuildTargetTable(section, race, table);
    const std::vector<PlanetEntry> candidates = CandidateList(table);

    state.Load(store.AIData());
    // The turn must be set before the battles are recorded, as RecordBattleTurn is given only a
    // planet number.
    state.SetCurrentTurn(turn);
    state.ClearTurnHistory();

    {
        auto list = section.SelectBattles(QString());
        IBattleList& battles = Need(list);
        for (int i = 1; i <= battles.Count(); ++i) {
            IBattle& battle = Need(battles.Item(i));
            auto planet = battle.Planet();
            // The planet is required only for result 3; a battle with another result may lack one.
            if (battle.ResultFor(race) == 3) state.RecordBattleTurn(Need(planet).Number());
        }
    }
    {
        auto list = section.SelectBombings(FormatFilter("{Victim}==\"%s\"", race.Name()));
        IBombingList& bombings = Need(list);
        for (int i = 1; i <= bombings.Count(); ++i) {
            IBombing& bombing = Need(bombings.Item(i));
            IRace& attacker = Need(bombing.Attacker());
            const QString name = attacker.Name();
            // Each bombing adds a tenth of its amount to its attacker's grievance, so two of 250
            // by one race add 25 twice.
            state.AddGrievance(name, static_cast<float>(static_cast<double>(bombing.Amount()) / 10));
        }
    }
    // Runs after both loops so that diplomacy sees this turn's grievances.
    state.RunDiplomacy(section, race, store.GameOption());

    // The header goes in before its generator runs, so it stands above the orders even when the
    // generator makes none or throws.
    auto header = [&](int i) { section.AddOrderLine(QString::fromLatin1(kSectionHeaders[i])); };
    header(0);
    NamePlanets(section, race);
    header(1);
    // This step, the battleship upgrades and production draw from one generator, so changing their
    // order changes a seeded game.
    UpgradeCargoShips(section, race, random);
    header(2);
    SendScouts(section, race, candidates);
    header(3);
    PlanTerrorists(section, race, table);
    header(4);
    PlanCargos(section, race, turn, table);
    header(5);
    SelectFleets(section, race);
    header(6);
    UpgradeBattleships(section, race, random);
    header(7);
    PlanRoutes(section, race, static_cast<uint32_t>(turn));
    header(8);
    PlanProduction(section, race, turn, random, state);

    state.Save(store.AIData());
}

}  // namespace TELD
