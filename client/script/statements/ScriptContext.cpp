/*
 * Interns expressions into a list by linear search, so that equal entries share one index, picks
 * the heaviest entry of a weighted map and wraps the float cosine and sine.
 */
#include "client/script/statements/ScriptContext.h"

#include <algorithm>
#include <cmath>

namespace {

uint16_t Intern(const S_EXPRESSIONENTRY& entry, EXPRESSION_ENTRIES& entries) {
    auto it = std::find(entries.begin(), entries.end(), entry);
    if (it != entries.end()) return uint16_t(it - entries.begin());
    // The search comes first, so a full list still finds what it holds.
    if (entries.size() >= kNoIndex) return kNoIndex;
    entries.push_back(entry);
    return uint16_t(entries.size() - 1);
}

}  // namespace

uint16_t InternDefaultExpression(const std::u16string& text, EXPRESSION_ENTRIES& entries) {
    return Intern({text, 0, 1}, entries);
}

uint16_t InternTableExpression(const std::u16string& text, EXPRESSION_ENTRIES& entries, int32_t tableId) {
    return Intern({text, tableId, 0}, entries);
}

void PickHeaviest(const WEIGHTED_MAP& map, S_HEAVIEST& result) {
    result = S_HEAVIEST{};
    bool taken = false;
    float weight = 0.0f;
    for (const auto& [key, entry] : map) {
        // taken lets the first entry win whatever its weight: a lone entry weighing -2 is still
        // picked.
        if (!taken || entry.second > weight) {
            result.key = key;
            result.value = entry.first;
            weight = entry.second;
            taken = true;
        }
    }
}

float Cos(float angle) { return std::cos(angle); }
float Sin(float angle) { return std::sin(angle); }
