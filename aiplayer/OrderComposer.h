#pragma once
// Writes one race's orders for one turn into its section of the turn data:
// brings the race's memory up to date with the turn's battles and bombings,
// runs diplomacy, then the nine order generators, each under its header line,
// and stores the memory back. A failure leaves the orders made so far in the
// section and does not store the memory.
#include <QString>
#include <memory>

#include "aiplayer/TurnData.h"

namespace TELD {

class CProcessorRandom;
class CRaceAIState;

// The nine section headers, in the order they are written.
extern const char* const kSectionHeaders[9];

void ComposeOrders(CProcessorRandom& random, CRaceAIState& state, const std::shared_ptr<ITurnStore>& store,
                   const std::shared_ptr<IRaceSection>& section, const QString& raceName, int32_t turn);

}  // namespace TELD
