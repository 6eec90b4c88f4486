#pragma once
// Game-level records: treaties, temporary passwords and the per-turn location list.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "server/kernel/KernelRecords.h"

namespace VORLAX_KERNEL {

class GameDbReader;
class GameDbWriter;

struct STreatySignature {
    int64_t value = 0;
    int32_t a = 0;
    int32_t b = 0;
    int32_t c = 0;
    bool operator==(const STreatySignature&) const = default;
};

// Kept and stored here; its fields are given meaning by the treaty commands.
struct STreaty {
    std::vector<int32_t> members;
    std::vector<STreatySignature> signatures;
    int32_t value1 = 0;
    int32_t value2 = 0;
    bool operator==(const STreaty&) const = default;

    void Write(GameDbWriter& out) const;
    void Read(GameDbReader& in);
};

// Valid while firstTurn <= turn < lastTurn.
struct STempPassword {
    std::string raceName;
    std::string text;
    int32_t firstTurn = 0;
    int32_t lastTurn = 0;
    bool operator==(const STempPassword&) const = default;
    bool IsValidAt(int32_t turn) const { return firstTurn <= turn && turn < lastTurn; }

    // The game database entry: the key (the password), then the record.
    void Write(GameDbWriter& out, const std::string& key) const;
    std::string Read(GameDbReader& in);
};

// One record of the per-turn location list. Only a record whose Distance is
// exactly 0 makes its planet visible to the key's race.
struct STurnLocation {
    STurnLocation() = default;
    explicit STurnLocation(const SLocation& key) : key(key) {}

    SLocation key;
    double Weight = 1.0;
    double Distance = 0.0;
    double extra[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    uint8_t flag = 0;
    std::set<int32_t> Observers;

    void Write(GameDbWriter& out) const;
    void Read(GameDbReader& in);
};

}  // namespace VORLAX_KERNEL
