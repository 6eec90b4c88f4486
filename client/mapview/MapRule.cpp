/*
 * Stores one display rule in an archive and guards a view's set of rules with a lock. Serialize
 * walks a single sequence of fields for both directions, with the version byte deciding which
 * groups a read expects. The block's accessors hold the recursive lock for one call only, so a
 * caller that needs several of them to agree takes m_cs around the whole group.
 */
#include "client/mapview/MapRule.h"

#include "platform/Archive.h"

namespace {
void Text(CArchive& ar, std::u16string& text) {
    if (ar.IsStoring())
        ar.WriteString(text);
    else
        text = ar.ReadString(::S_MAPRULE::kMaxTextUnits);
}
}  // namespace

void S_MAPRULE::Serialize(CArchive& ar) {
    uint8_t version = 3;
    if (ar.IsStoring()) {
        ar << version;
    } else {
        version = ar.ReadValue<uint8_t>();
        if (version < 1 || version > 3) throw CArchiveException(CArchiveException::badSchema, "map rule version");
    }
    // Newer fields stand ahead of older ones: a version 3 record goes on with the radii, version 2
    // with showFlagIf, version 1 with the name. Reordering the groups would make stored documents
    // unreadable.
    if (version >= 3) {
        Text(ar, radius);
        Text(ar, radius2);
        Text(ar, radiusColor);
        Text(ar, radiusColor2);
    }
    if (version >= 2) {
        Text(ar, showFlagIf);
        Text(ar, flagName);
        Text(ar, colorExpression);
        ar.Serialize(colorMode);
        ar.Serialize(color);
    }
    Text(ar, name);
    ar.Serialize(hotKey);
    Text(ar, expression);
    Text(ar, showIf);
    if (ar.IsStoring()) {
        ar << uint32_t(1) << flags;
        return;
    }
    // The flags are stored as a counted run of bytes; a count of 0 has no byte after it and reads
    // as no flags.
    const uint32_t count = ar.ReadValue<uint32_t>();
    if (count >= 2) throw CArchiveException(CArchiveException::badSchema, "map rule flag bytes");
    flags = count == 1 ? ar.ReadValue<uint8_t>() : uint8_t(0);
}

// The reference points into the map and outlives the lock taken here, so the caller holds m_cs for
// as long as it uses it.
S_MAPRULE& CMapRuleBlock::Lookup(const std::u16string& name) {
    CSingleLock lock(m_cs);
    auto [it, inserted] = m_Rules.try_emplace(name);
    if (inserted) it->second.name = name;
    return it->second;
}

S_MAPRULE CMapRuleBlock::CopyRule(const std::u16string& name) {
    CSingleLock lock(m_cs);
    return Lookup(name);
}

void CMapRuleBlock::SetRule(const S_MAPRULE& rule) {
    CSingleLock lock(m_cs);
    m_Rules[rule.name] = rule;
}

bool CMapRuleBlock::RemoveRule(const std::u16string& name) {
    CSingleLock lock(m_cs);
    return m_Rules.erase(name) != 0;
}

MAPRULEMAP CMapRuleBlock::Rules() const {
    CSingleLock lock(m_cs);
    return m_Rules;
}

void CMapRuleBlock::SetRules(const MAPRULEMAP& rules) {
    CSingleLock lock(m_cs);
    m_Rules = rules;
}

std::u16string CMapRuleBlock::CurrentName() const {
    CSingleLock lock(m_cs);
    return m_CurrentName;
}

void CMapRuleBlock::SetCurrentName(const std::u16string& name) {
    CSingleLock lock(m_cs);
    m_CurrentName = name;
}

bool CMapRuleBlock::IsOn() const {
    CSingleLock lock(m_cs);
    return m_On;
}

void CMapRuleBlock::SetOn(bool on) {
    CSingleLock lock(m_cs);
    m_On = on;
}

bool CMapRuleBlock::IsRuleInForce() const {
    CSingleLock lock(m_cs);
    return m_On && !m_CurrentName.empty();
}
