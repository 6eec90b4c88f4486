#pragma once
// The meanings of the map settings' switch bits (S_DRAWMAPMODE) and the table
// of the map's switch commands.
#include <array>
#include <cstdint>

#include "client/foundation/DrawMapMode.h"

// Switch bits by byte.
namespace MAPFLAGS {
constexpr uint8_t ROUTES = 0x01, UNIDENTIFIED = 0x02, INCOMING = 0x04, OWN_GROUPS = 0x08, SMALL_GROUPS_OFF = 0x10,
                  TRACKS = 0x20, GRID = 0x40, DIM_OUT_OF_REACH = 0x80;  // byte 0
constexpr uint8_t SHOW_HIDDEN = 0x01, LABELS = 0x02, NUMBERS = 0x04, TOOLTIPS = 0x10, RACE_COLORS = 0x20,
                  BATTLES = 0x40, SMOOTH_TEXT = 0x80;  // byte 1
constexpr uint8_t DASHED_SELECTION = 0x01, RIGHT_CLICK_CENTRES = 0x08, HYPOCENTRES = 0x10,
                  NO_SINGLE_BATTLES = 0x20;  // byte 2
}  // namespace MAPFLAGS

struct S_MAPSWITCH {
    int command;
    int byte;
    uint8_t bit;
};
// The commands that toggle one switch bit each.
const std::array<S_MAPSWITCH, 8>& MapSwitchCommands();
// The switch of a command; null for another command.
const S_MAPSWITCH* FindMapSwitch(int command);
