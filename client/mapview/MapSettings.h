#pragma once
// S_DRAWMAPMODE: the map settings every map window shares (the three bytes of
// map switches, object size, zoom step, drawing quality and the number of
// reach circles). The application fills it from its settings at start and
// writes it back at exit; the map windows toggle switch bits in memory. The
// switch bytes are atomics: the windows change them while picture workers read
// them. Also the table of the map's switch commands.
#include <array>
#include <atomic>
#include <cstdint>

class CProfile;

struct S_DRAWMAPMODE {
    std::array<std::atomic<uint8_t>, 3> mapFlags{};
    std::atomic<int> objectsSize{5};
    std::atomic<int> zoomStep{5};
    std::atomic<int> mapQuality{1};
    std::atomic<int> radiusNum{4};

    S_DRAWMAPMODE() { SetFlags(0x0F, 0x62, 0x02); }
    void SetFlags(uint8_t b0, uint8_t b1, uint8_t b2) {
        mapFlags[0] = b0;
        mapFlags[1] = b1;
        mapFlags[2] = b2;
    }
    bool Bit(int byte, uint8_t bit) const { return (mapFlags[size_t(byte)].load() & bit) != 0; }
    void Toggle(int byte, uint8_t bit) { mapFlags[size_t(byte)].fetch_xor(bit); }
    // "Settings": "MapFlags" (3 bytes), "ObjectsSize", "ZoomStep", "MapQuality", "RadiusNum".
    void Load(const CProfile& profile);
    void Save(CProfile& profile) const;
};

// The program's one record.
extern S_DRAWMAPMODE g_DrawMapMode;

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
