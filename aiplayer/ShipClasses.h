#pragma once
// Ship types sorted into eight classes by their design values, and the three
// kinds of stations (drive-less types that guard a planet). Pure tests.
#include <memory>

#include "aiplayer/TurnData.h"

namespace TELD {

using ShipClass = int;

ShipClass ShipClassOf(const std::shared_ptr<IShipType>& type);
bool IsGunStation(const std::shared_ptr<IShipType>& type);
bool IsBatteryStation(const std::shared_ptr<IShipType>& type);
bool IsShieldStation(const std::shared_ptr<IShipType>& type);

}  // namespace TELD
