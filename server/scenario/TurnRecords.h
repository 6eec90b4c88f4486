#pragma once
// The rules of a scenario that act on some turns only: conditions, counters,
// actions (also pre-actions) and messages. Each keeps its turns in its
// TurnsRanges base and loads and saves itself on one node of a storage; the
// document sets a record's destination (or a message's kind) from the name of
// the node group before it loads it. Nested in CScenario through this base.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "server/scenario/StorageAccess.h"

namespace SCENARIO {

struct TurnRecords {
    class TurnsRanges {
    public:
        using Range = std::pair<uint32_t, uint32_t>;  // first and last turn, both included

        virtual ~TurnsRanges() = default;
        // "last", "odd", "even" set special; otherwise a list of numbers and
        // ranges "a-b" separated by ";", blank, tab, "." or ",". Raises
        // "Invalid turns range defintion." for an item that is no number.
        bool Parse(const std::u16string& text);
        // The special word, or every range followed by ",".
        bool ToText(std::u16string& text) const;
        // Sorts by first turn (stably) and merges overlapping and adjacent ranges.
        void Normalize();
        bool operator==(const TurnsRanges&) const = default;

        std::vector<Range> ranges;
        uint8_t special = 0;  // 0 ranges apply; TurnRangeModes: 1 last, 2 odd, 3 even
    };

    class Condition : public TurnsRanges {
    public:
        bool Load(IStorageAccess& storage);
        bool Save(IStorageAccess& storage) const;
        bool operator==(const Condition&) const = default;

        std::u16string comment;
        std::u16string text;  // kinds 6 to 10
        uint8_t type = 0;     // ConditionKinds
        double value = 0;     // kinds 1 to 5
    };

    class Counter : public TurnsRanges {
    public:
        void SetDestination(uint8_t value) { destination = value; }
        bool Load(IStorageAccess& storage);
        bool Save(IStorageAccess& storage) const;
        bool operator==(const Counter&) const = default;

        uint8_t destination = 0;  // g_DestinationNames; only 3 (race) is valid
        uint8_t type = 0;         // CounterKinds
        double multiplier = 1.0;
        std::u16string planet;
    };

    class Action : public TurnsRanges {
    public:
        void SetDestination(uint8_t value) { destination = value; }
        uint8_t GetDestination() const { return destination; }
        bool Load(IStorageAccess& storage);
        bool Save(IStorageAccess& storage) const;
        // The first value read as a number; 0.0 when there is none.
        double GetValue() const;
        bool operator==(const Action&) const = default;

        uint8_t destination = 0;  // g_DestinationNames
        uint8_t target = 0;       // ActionTriggerKinds
        uint8_t action = 0;       // ActionKinds
        std::u16string planet;
        std::vector<std::u16string> from;
        std::vector<std::u16string> to;  // for action 10 the vertices
        std::u16string text;
        std::vector<std::u16string> values;
        std::string role;
        bool flag = false;
    };

    class Message : public TurnsRanges {
    public:
        void SetDestination(uint8_t value) { kind = value; }
        bool Load(IStorageAccess& storage);
        bool Save(IStorageAccess& storage) const;
        bool operator==(const Message&) const = default;

        uint8_t kind = 0;       // g_MessageKindNames: 1 broadcast, 2 wall, 3 private, 4 hypercast
        uint8_t wall_type = 0;  // WallKinds, 0 none
        std::u16string text;
        int32_t race = -1;
        std::string from;
        std::string planet;
    };

    // The own texts of the items of a selection, one per element, in order.
    static void ReadTextItems(IStorageAccess& items, std::vector<std::u16string>& texts);
    // One child of the name per text, holding the text as its own text.
    static void WriteTextItems(IStorageAccess& storage, const std::u16string& name,
                               const std::vector<std::u16string>& texts);
};

// One item of a turns text: "n" or "a-b" (kept in the order written).
TurnRecords::TurnsRanges::Range ParseTurnRange(const std::u16string& item);

}  // namespace SCENARIO
