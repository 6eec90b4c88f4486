#pragma once
// Look-ups in the kernel's keyword tables as the scenario readers and writers
// make them: a reader's miss is reported by false, a writer's by an empty name.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "server/kernel/KernelTables.h"

namespace SCENARIO {

template <typename K, typename V>
bool FindWord(const std::map<K, V>& byName, const K& name, V& value) {
    auto it = byName.find(name);
    if (it == byName.end()) return false;
    value = it->second;
    return true;
}

template <typename K>
std::u16string WordOf(const std::map<K, std::u16string>& byValue, K value) {
    auto it = byValue.find(value);
    return it == byValue.end() ? std::u16string() : it->second;
}

// The name of a value in a table of (name, value) pairs.
template <typename V, size_t N>
bool NameOfValue(const VORLAX_KERNEL::KeywordPair<std::string_view, V> (&table)[N], V value, std::string& name) {
    for (const auto& entry : table) {
        if (entry.second == value) {
            name = std::string(entry.first);
            return true;
        }
    }
    return false;
}

// The node name of a code in a table of (code, name) pairs.
template <size_t N>
bool NodeNameOf(const VORLAX_KERNEL::KeywordPair<uint8_t, std::u16string_view> (&table)[N], uint8_t code,
                std::u16string& name) {
    for (const auto& entry : table) {
        if (entry.first == code) {
            name = std::u16string(entry.second);
            return true;
        }
    }
    return false;
}

}  // namespace SCENARIO
