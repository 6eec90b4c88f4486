#pragma once
// A race's own ship types and sciences by name, as its chains hold them: the
// race cache and the report import read them the same way (the newest copy
// of each, ship types marked deleted left out; where two share a name, the
// later one in the chain is handed over last).
#include <functional>
#include <string>

#include "client/turndata/GameDBRecords.h"

class CGameDBView;

void ForEachShipTypeOfRace(const CGameDBView& view, const S_STORAGELINK& race,
                           const std::function<void(std::u16string&& name, const S_STORAGELINK& link)>& each);
void ForEachScienceOfRace(const CGameDBView& view, const S_STORAGELINK& race,
                          const std::function<void(std::u16string&& name, const S_STORAGELINK& link)>& each);
