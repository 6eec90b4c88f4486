#pragma once
// S_DRAWMAPMODE: the map settings every map window shares (the three bytes of
// map switches, object size, zoom step, drawing quality and the number of
// reach circles). The application's settings own the one record: they fill it
// at start, the options dialog and the map windows change it in memory, and it
// is written back at exit. The values are atomics: the windows change them
// while picture workers read them.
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
    // Sets or clears the bit.
    void SetBit(int byte, uint8_t bit, bool on) {
        if (on)
            mapFlags[size_t(byte)].fetch_or(bit);
        else
            mapFlags[size_t(byte)].fetch_and(uint8_t(~bit));
    }
    // "Settings": "MapFlags" (3 bytes; a shorter value sets the bytes it has, a
    // longer one its first three), "ObjectsSize", "ZoomStep", "MapQuality",
    // "RadiusNum"; a value not stored gives the default.
    void Load(const CProfile& profile);
    void Save(CProfile& profile) const;
};
