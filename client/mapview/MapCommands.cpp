#include "client/mapview/MapCommands.h"

#include <algorithm>
#include <cstring>

#include "client/foundation/GlobalHotKeys.h"
#include "client/foundation/StringTable.h"
#include "client/mapview/MapRule.h"

bool CMapBookmarks::Store(int virtualKey, const S_SNAPSHOT& position) {
    if (virtualKey < '0' || virtualKey > '9') return false;
    S_SNAPSHOT& slot = m_Slots[size_t(virtualKey - '0')];
    slot = position;
    slot.valid = true;
    return true;
}

std::optional<S_SNAPSHOT> CMapBookmarks::Recall(int virtualKey) const {
    if (virtualKey < '0' || virtualKey > '9') return std::nullopt;
    const S_SNAPSHOT& slot = m_Slots[size_t(virtualKey - '0')];
    if (!slot.valid) return std::nullopt;
    return slot;
}

int RuleHotKeyValue(int32_t storedKey) { return int(((uint32_t(storedKey) >> 8) & 0xFF) << 16 | (storedKey & 0xFF)); }

std::map<int, std::u16string> CollectRuleKeys(const CMapRuleBlock& rules) {
    std::map<int, std::u16string> keys;
    for (const auto& [name, rule] : rules.Rules())
        if ((rule.hotKey & 0xFF) != 0) keys[RuleHotKeyValue(rule.hotKey)] = name;
    return keys;
}

bool ApplyRuleHotKey(CMapRuleBlock& rules, const std::map<int, std::u16string>& ruleKeys, int hotKeyValue) {
    const auto it = ruleKeys.find(hotKeyValue);
    if (it == ruleKeys.end()) return false;
    CSingleLock lock(rules.m_cs);
    if (rules.CurrentName() != it->second) {
        rules.SetCurrentName(it->second);
        rules.SetOn(true);
    } else {
        rules.SetOn(!rules.IsOn());
    }
    return true;
}

uint32_t HotKeyFlagsToModifiers(uint32_t flags) {
    uint32_t m = 0;
    if (flags & HOTKEYF_SHIFT) m |= MOD_SHIFT;
    if (flags & HOTKEYF_CONTROL) m |= MOD_CONTROL;
    if (flags & HOTKEYF_ALT) m |= MOD_ALT;
    if (flags & HOTKEYF_EXT) m |= MOD_WIN;
    return m;
}

std::array<COLORREF, 16> CustomColorsFromProfile(const QByteArray& value) {
    std::array<COLORREF, 16> colors{};
    if (value.size() != 64) return colors;
    for (size_t i = 0; i < 16; ++i) {
        const auto* p = reinterpret_cast<const uint8_t*>(value.constData()) + i * 4;
        colors[i] = COLORREF(p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24));
    }
    return colors;
}

QByteArray CustomColorsToProfile(const std::array<COLORREF, 16>& colors) {
    QByteArray out(64, '\0');
    for (size_t i = 0; i < 16; ++i)
        for (size_t b = 0; b < 4; ++b) out[qsizetype(i * 4 + b)] = char((colors[i] >> (8 * b)) & 0xFF);
    return out;
}

std::array<float, 3> CombineSendSpeeds(const std::vector<std::array<float, 3>>& groupSpeeds) {
    if (groupSpeeds.empty()) return {0, 0, 0};
    std::array<float, 3> result = groupSpeeds.front();
    for (const auto& s : groupSpeeds) {
        result[0] = std::min(result[0], s[0]);
        result[1] = std::min(result[1], s[1]);
        result[2] = std::max(result[2], s[2]);
    }
    return result;
}

S_STRIPCHOICE ChooseStripLine(int mode, int dragKind, int count, int selectionSize, int dragShips) {
    S_STRIPCHOICE c;
    if (mode == 10 || mode == 11) {
        if (dragKind == 1) {
            c.line = 2;
            c.selected = selectionSize;
            c.remain = dragShips - selectionSize;
        } else {
            c.line = 0;
        }
        return c;
    }
    if (count == 1) {
        c.line = 0;
    } else if (count > 1) {
        c.line = 1;
        c.selected = count;
    }
    return c;
}

QString MapTitleSuffix(float scale, const std::u16string& ruleName, bool ruleOn) {
    const QString s = QString::number(double(scale), 'g', 6);
    if (ruleOn && !ruleName.empty())
        return CStringTable::Format(40285, {s, QString::fromUtf16(ruleName.data(), qsizetype(ruleName.size()))});
    return CStringTable::Format(40131, {s});
}

QString FormatDistance(double distance) {
    QString text = QString::asprintf("%.03f", distance);
    while (text.endsWith(u' ')) text.chop(1);
    return text;
}
