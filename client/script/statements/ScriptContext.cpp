#include "client/script/statements/ScriptContext.h"

#include <algorithm>
#include <cmath>

#include "client/script/PostfixProcException.h"
#include "platform/Profile.h"
#include "platform/ThreadPriority.h"

void PopValue(VALUE_STACK& stack) {
    if (!stack.empty()) stack.pop_back();
}

void PopValueRequiringMore(VALUE_STACK& stack) {
    PopValue(stack);
    if (stack.empty()) throw CPostfixProcException(ScriptErrors::kStackEmpty);
}

namespace {

uint16_t Intern(const S_EXPRESSIONENTRY& entry, EXPRESSION_ENTRIES& entries) {
    auto it = std::find(entries.begin(), entries.end(), entry);
    if (it != entries.end()) return uint16_t(it - entries.begin());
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

void S_SAVEDEXPRESSION::SerializeProfile(CProfile& profile, bool save, const QString& section) {
    if (save) {
        profile.WriteString(section, QStringLiteral("Name"), m_name);
        profile.WriteString(section, QStringLiteral("Expression"), QString::fromStdU16String(m_expression));
        profile.WriteInt(section, QStringLiteral("ID"), m_id);
    } else {
        m_name = profile.GetString(section, QStringLiteral("Name"));
        m_expression = profile.GetString(section, QStringLiteral("Expression")).toStdU16String();
        m_id = profile.GetInt(section, QStringLiteral("ID"), -1);
    }
}

void PickHeaviest(const WEIGHTED_MAP& map, S_HEAVIEST& result) {
    result = S_HEAVIEST{};
    bool taken = false;
    float weight = 0.0f;
    for (const auto& [key, entry] : map) {
        if (!taken || entry.second > weight) {
            result.key = key;
            result.value = entry.first;
            weight = entry.second;
            taken = true;
        }
    }
}

std::thread StartThread(void* parameter, THREAD_ROUTINE routine, int priority) {
    return std::thread([parameter, routine, priority] {
        ThreadPriority::LowerCurrent(priority);
        routine(parameter);
    });
}

float Cos(float angle) { return std::cos(angle); }
float Sin(float angle) { return std::sin(angle); }
