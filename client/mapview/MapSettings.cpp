/*
 * Ties command numbers to map display flags in one fixed table and looks up the row of a command.
 */
#include "client/mapview/MapSettings.h"

// Built on the first call and shared from then on; a new row also needs the array size changed
// here and in the declaration.
const std::array<S_MAPSWITCH, 8>& MapSwitchCommands() {
    static const std::array<S_MAPSWITCH, 8> table = {{{33086, 0, MAPFLAGS::ROUTES},
                                                      {33091, 0, MAPFLAGS::INCOMING},
                                                      {33089, 0, MAPFLAGS::OWN_GROUPS},
                                                      {33092, 0, MAPFLAGS::SMALL_GROUPS_OFF},
                                                      {33087, 0, MAPFLAGS::TRACKS},
                                                      {33093, 1, MAPFLAGS::LABELS},
                                                      {33094, 1, MAPFLAGS::BATTLES},
                                                      {33097, 2, MAPFLAGS::NO_SINGLE_BATTLES}}};
    return table;
}

// The pointer leads into the static table, so it stays valid and must not be freed; a command
// without a row gives null.
const S_MAPSWITCH* FindMapSwitch(int command) {
    for (const S_MAPSWITCH& s : MapSwitchCommands())
        if (s.command == command) return &s;
    return nullptr;
}
