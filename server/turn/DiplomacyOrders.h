#pragma once
// The diplomacy orders: war (W), peace (A) and vote or role (V). Each race
// keeps its own relation vector, so neither needs the other's consent.
#include <string>

#include "server/turn/OrderArguments.h"

namespace VORLAX_KERNEL {
class Race;
}

namespace VORLAX_TURN {

std::string WarOrder(VORLAX_KERNEL::Race& race, OrderWords& words);
std::string PeaceOrder(VORLAX_KERNEL::Race& race, OrderWords& words);
std::string VoteOrder(VORLAX_KERNEL::Race& race, OrderWords& words);

}  // namespace VORLAX_TURN
