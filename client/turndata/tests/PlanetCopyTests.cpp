// Copying a planet's figures between turn databases (the turn merge): every
// byte of the record that is not the destination's own comes from the source,
// so a figure added to the record cannot be left behind.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "client/turndata/GameFormulas.h"

namespace {

#define OWN_FIELD(f) std::pair<size_t, size_t>(offsetof(S_PLANETSTATE, f), sizeof(S_PLANETSTATE::f))

TEST(PlanetCopy, FiguresComeFromTheSourceAndTheDestinationKeepsItsOwnFields) {
    // Where the planet is, what it links to and what the destination's file knows of it.
    const std::vector<std::pair<size_t, size_t>> own = {
        OWN_FIELD(x),       OWN_FIELD(y),          OWN_FIELD(newer),
        OWN_FIELD(routes),  OWN_FIELD(number),     OWN_FIELD(owner),
        OWN_FIELD(name),    OWN_FIELD(dataOrigin), OWN_FIELD(productionTarget),
        OWN_FIELD(battles), OWN_FIELD(olderTurn),  OWN_FIELD(nearestDistance),
    };
    S_PLANETSTATE source, destination;
    std::memset(static_cast<void*>(&source), 0xA5, sizeof source);
    std::memset(static_cast<void*>(&destination), 0x3C, sizeof destination);
    CopyPlanetState(source, destination);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&destination);
    for (size_t i = 0; i < sizeof destination; ++i) {
        bool isOwn = false;
        for (const auto& [offset, size] : own) isOwn = isOwn || (i >= offset && i < offset + size);
        EXPECT_EQ(bytes[i], isOwn ? 0x3C : 0xA5) << "byte " << i;
    }
}

}  // namespace
