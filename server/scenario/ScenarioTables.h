#pragma once
// The words of a scenario and the small codes they stand for. Built once on
// first use and never changed, so they are read from any thread without a lock.
// Two-way tables: byName serves the readers (exact match), byValue the writers
// (where several names share a value, the name that sorts first).
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace SCENARIO {

template <typename V>
struct WordTable {
    std::map<std::u16string, V> byName;
    std::map<V, std::u16string> byValue;

    // The value of the name, or false.
    bool Find(const std::u16string& name, V& value) const {
        auto it = byName.find(name);
        if (it == byName.end())
            return false;
        value = it->second;
        return true;
    }
    // The name of the value, or an empty text.
    std::u16string NameOf(V value) const {
        auto it = byValue.find(value);
        return it == byValue.end() ? std::u16string() : it->second;
    }
};

const WordTable<uint8_t>& BooleanWords();
const WordTable<int32_t>& WeekDayNames();
const WordTable<uint8_t>& ConditionKinds();
const WordTable<uint8_t>& CounterKinds();
const WordTable<uint8_t>& ActionTriggerKinds();
const WordTable<uint8_t>& ActionKinds();
const WordTable<uint8_t>& WallKinds();
const WordTable<uint8_t>& TurnRangeModes();
const WordTable<uint8_t>& HeroKinds();
const WordTable<uint8_t>& HeroesTypeKinds();

// One-way tables searched in array order.
template <typename Name, typename V>
struct NamedValue {
    Name name;
    V value;
};
extern const NamedValue<std::string_view, uint8_t> g_GameTypeNames[3];   // narrow, compared ignoring case
extern const NamedValue<std::string_view, int32_t> g_RaceSlotTypes[3];   // narrow, compared ignoring case
extern const NamedValue<std::string_view, int32_t> g_CargoKindNames[4];  // narrow, compared ignoring case
extern const NamedValue<std::u16string_view, int32_t> g_ProductionKindNames[4];  // compared exactly
extern const NamedValue<std::u16string_view, uint8_t> g_DestinationNames[4];
extern const NamedValue<std::u16string_view, uint8_t> g_MessageKindNames[4];
extern const NamedValue<std::u16string_view, uint8_t> g_ScheduleModeNames[2];

// ASCII letters compared without regard to case; other bytes exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// Linear search: the value of the first entry whose name matches, or false.
template <typename Name, typename V, size_t N, typename Text, typename Eq>
bool FindNamed(const NamedValue<Name, V> (&table)[N], const Text& name, V& value, Eq eq) {
    for (const auto& entry : table) {
        if (eq(entry.name, name)) {
            value = entry.value;
            return true;
        }
    }
    return false;
}

// The name of the first entry with the value, or false.
template <typename Name, typename V, size_t N, typename Out>
bool NameOfValue(const NamedValue<Name, V> (&table)[N], V value, Out& name) {
    for (const auto& entry : table) {
        if (entry.value == value) {
            name = Out(entry.name);
            return true;
        }
    }
    return false;
}

}  // namespace SCENARIO
