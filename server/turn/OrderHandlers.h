#pragma once
// The handlers of the one-letter orders. Each takes the ordering race and the
// normalised words of the line (word 0 is the letter), changes the game at
// once, writes the arguments it accepted back in their normal form, and
// returns the verdict for the translation listing: " - OK", or an error text
// beginning with " - " that leaves the game as it was. None throws; none
// touches a group, planet or ship type the race does not have.
#include <string>

#include "server/turn/OrderArguments.h"

namespace VORLAX_KERNEL {
class Race;
}

namespace VORLAX_TURN {

class IOrderHost;

// Groups: split, unload, upgrade, dismount.
std::string SplitGroupOrder(VORLAX_KERNEL::Race& race, OrderWords& words);
std::string UnloadOrder(VORLAX_KERNEL::Race& race, OrderWords& words);
std::string UpgradeOrder(VORLAX_KERNEL::Race& race, OrderWords& words);
std::string DismountOrder(VORLAX_KERNEL::Race& race, OrderWords& words);

// Planets and designs.
std::string RenamePlanetOrder(VORLAX_KERNEL::Race& race, OrderWords& words);
std::string ShipTypeOrder(VORLAX_KERNEL::Race& race, OrderWords& words);
std::string ScienceOrder(VORLAX_KERNEL::Race& race, OrderWords& words);
std::string ProductionOrder(VORLAX_KERNEL::Race& race, OrderWords& words);
std::string RenameShipTypeOrder(VORLAX_KERNEL::Race& race, OrderWords& words);

// Movement and cargo. The gift order logs heavy gifts to the host's zombies log (host may be null).
std::string JoinFleetOrder(VORLAX_KERNEL::Race& race, OrderWords& words);
std::string SendOrder(VORLAX_KERNEL::Race& race, OrderWords& words);
std::string RouteOrder(VORLAX_KERNEL::Race& race, OrderWords& words);
std::string LoadOrder(VORLAX_KERNEL::Race& race, OrderWords& words);
std::string GiftOrder(VORLAX_KERNEL::Race& race, OrderWords& words, IOrderHost* host);

// Splits `count` ships (0 < count < ships) off the race's group into a new
// group outside any fleet; returns the new group's number.
int SplitGroup(VORLAX_KERNEL::Race& race, int group, int count);
// The asctime text of a time, cut at its line end.
std::string AscTimeLine(std::time_t t);

}  // namespace VORLAX_TURN
