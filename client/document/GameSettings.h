#pragma once
// The game settings the options dialog shows and changes, taken from and
// given back to several parts of a game at once (CGameParts::GetGameSettings).
#include <map>
#include <string>
#include <vector>

#include "client/document/DocumentRecords.h"
#include "client/foundation/PlayerSettings.h"
#include "client/foundation/TurnSchedule.h"

struct S_GAMESETTINGS {
    uint32_t options = 0;
    S_BACKGROUNDIMAGE background;
    S_AISETTINGS ai;
    S_SCHEDULE schedule;
    S_TRANSPORT_CONNECTION_MODE connection;
    std::vector<S_RACEENTRY> races;
    std::map<std::u16string, S_RACECOLORS> colors;
};
