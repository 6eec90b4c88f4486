#pragma once
// Display rules of the star map: S_MAPRULE, one named rule (a text under each
// planet, a condition that hides planets, a flag with its colour, two radius
// circles), its archive form inside the game document's file, and the rule
// block a map view keeps: the rules by name, the rule in force and whether
// rule display is on, behind the rule lock that the renderer also takes.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "client/foundation/FontsAndColors.h"
#include "platform/CriticalSection.h"

class CArchive;

namespace DOCRECORDS {
struct S_MAPRULE;
struct S_VIEWSTATE;
}  // namespace DOCRECORDS

struct S_MAPRULE {
    enum : uint8_t {
        FLAG_EXPRESSION = 0x01,  // the expression's text is written under the planet
        FLAG_SHOWIF = 0x02,      // planets for which showIf is false are hidden
        FLAG_SHOWFLAG = 0x04,    // planets for which showFlagIf is true carry the flag
    };
    enum : int32_t { COLOR_OWN = 0, COLOR_FIXED = 1, COLOR_EXPRESSION = 2 };
    // Longest text a stored rule may hold; a longer one is a damaged file.
    static constexpr size_t kMaxTextUnits = 1u << 16;

    std::u16string name;
    int32_t hotKey = 0;  // virtual key in bits 0-7, modifier flags in bits 8-15
    std::u16string expression;
    std::u16string showIf;
    std::u16string showFlagIf;
    std::u16string flagName = u"Normal";
    std::u16string colorExpression;
    std::u16string radius;
    std::u16string radius2;
    std::u16string radiusColor;
    std::u16string radiusColor2;
    int32_t colorMode = COLOR_OWN;
    COLORREF color = 0xFFFFFF;
    uint8_t flags = 0;

    // Writes version 3; reads versions 1 to 3 (fields an older version lacks
    // keep their defaults). Throws CArchiveException (badSchema) for another
    // version, two or more flag bytes or an over-long text.
    void Serialize(CArchive& ar);
    friend bool operator==(const S_MAPRULE&, const S_MAPRULE&) = default;
};

using MAPRULEMAP = std::map<std::u16string, ::S_MAPRULE>;

// The rule block of one map view. Every member is read and changed under
// m_cs; the accessors below take it themselves (it is recursive).
class CMapRuleBlock {
public:
    // The rule of that name, inserting a default rule under the name when it is missing.
    ::S_MAPRULE& Lookup(const std::u16string& name);
    // A copy of the named rule (inserted as a default when missing).
    ::S_MAPRULE CopyRule(const std::u16string& name);
    void SetRule(const ::S_MAPRULE& rule);
    bool RemoveRule(const std::u16string& name);
    MAPRULEMAP Rules() const;
    void SetRules(const MAPRULEMAP& rules);

    std::u16string CurrentName() const;
    void SetCurrentName(const std::u16string& name);
    bool IsOn() const;
    void SetOn(bool on);
    // True when a named rule is in force: a current name and rule display on.
    bool IsRuleInForce() const;

    // Into the map view's entry of the document's view states: the rule
    // switch, the rule name and a copy of the rules.
    void SaveTo(DOCRECORDS::S_VIEWSTATE& state) const;
    // Back from it; a stored rule is keyed by the name it was stored under.
    void RestoreFrom(const DOCRECORDS::S_VIEWSTATE& state);

    mutable CCriticalSection m_cs;

private:
    std::u16string m_CurrentName;
    bool m_On = false;
    MAPRULEMAP m_Rules;
};

// The document's stored form of a rule and back (the same fields, the same bytes).
DOCRECORDS::S_MAPRULE ToDocumentRule(const ::S_MAPRULE& rule);
::S_MAPRULE FromDocumentRule(const DOCRECORDS::S_MAPRULE& stored);
