// The rule block's form inside the game document's view states. Kept apart
// from the rule record itself because the document's records bring their own
// S_MAPRULE into the global namespace.
#include "client/document/DocumentRecords.h"
#include "client/mapview/MapRule.h"

// One lock spans the switch, the name and the rules, so the saved state is a single moment of the
// block. The old rules are cleared first, or rules deleted since the last save would stay in the
// document.
void CMapRuleBlock::SaveTo(DOCRECORDS::S_VIEWSTATE& state) const {
    CSingleLock lock(m_cs);
    state.areaFlag = m_On;
    state.ruleText = m_CurrentName;
    state.rules.clear();
    for (const auto& [key, rule] : m_Rules) state.rules[key] = ToDocumentRule(rule);
}

void CMapRuleBlock::RestoreFrom(const DOCRECORDS::S_VIEWSTATE& state) {
    // The rules are converted into a local map before the lock is taken, which keeps the locked
    // part short and lets other threads see either the old block or the complete new one.
    std::map<std::u16string, ::S_MAPRULE> rules;
    for (const auto& [key, stored] : state.rules) rules[key] = FromDocumentRule(stored);
    CSingleLock lock(m_cs);
    m_On = state.areaFlag;
    m_CurrentName = state.ruleText;
    m_Rules = std::move(rules);
}

DOCRECORDS::S_MAPRULE ToDocumentRule(const ::S_MAPRULE& rule) {
    DOCRECORDS::S_MAPRULE out;
    // The slots of texts are known only by position, so this order and the one in FromDocumentRule
    // must change together.
    out.texts[0] = rule.radius;
    out.texts[1] = rule.radius2;
    out.texts[2] = rule.radiusColor;
    out.texts[3] = rule.radiusColor2;
    out.texts[4] = rule.showFlagIf;
    out.texts[5] = rule.flagName;
    out.texts[6] = rule.colorExpression;
    out.a = rule.colorMode;
    out.b = int32_t(rule.color);
    out.text8 = rule.name;
    out.c = rule.hotKey;
    out.text9 = rule.expression;
    out.text10 = rule.showIf;
    out.bytes = {rule.flags};
    return out;
}

::S_MAPRULE FromDocumentRule(const DOCRECORDS::S_MAPRULE& stored) {
    ::S_MAPRULE rule;
    rule.radius = stored.texts[0];
    rule.radius2 = stored.texts[1];
    rule.radiusColor = stored.texts[2];
    rule.radiusColor2 = stored.texts[3];
    rule.showFlagIf = stored.texts[4];
    rule.flagName = stored.texts[5];
    rule.colorExpression = stored.texts[6];
    rule.colorMode = stored.a;
    rule.color = COLORREF(stored.b);
    rule.name = stored.text8;
    rule.hotKey = stored.c;
    rule.expression = stored.text9;
    rule.showIf = stored.text10;
    // An empty byte list means no flags; of a longer one only the first byte counts.
    rule.flags = stored.bytes.empty() ? uint8_t(0) : stored.bytes.front();
    return rule;
}
