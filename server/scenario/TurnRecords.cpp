/*
 * Parses and formats the turns a rule applies to, and moves conditions, counters, actions and
 * messages between their fields and one storage node. Each record starts with its turns; then a
 * kind looked up from a word, or a destination set before the call, decides which other values are
 * used. A field added to a Load needs its counterpart in Save. The code must suit storages that
 * leave a variable unchanged for a missing value as well as the XML one, which raises
 * CStorageError instead.
 */
#include "server/scenario/TurnRecords.h"

#include <algorithm>
#include <cstdint>

#include "server/scenario/NumberText.h"
#include "server/scenario/ScenarioException.h"
#include "server/scenario/ScenarioWords.h"
#include "server/scenario/StorageError.h"

namespace SCENARIO {
namespace {

using TurnsRanges = TurnRecords::TurnsRanges;

[[noreturn]] void Raise(const char* text) { throw CScenarioException(std::string(text)); }

bool IsScanSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// One unsigned number as "%u" scans it: white space, an optional sign (a minus
// wraps the value), decimal digits.
bool ScanUnsigned(const std::u16string& s, size_t& pos, uint32_t& value) {
    while (pos < s.size() && IsScanSpace(s[pos])) ++pos;
    bool negative = false;
    if (pos < s.size() && (s[pos] == u'+' || s[pos] == u'-')) {
        negative = s[pos] == u'-';
        ++pos;
    }
    if (pos >= s.size() || s[pos] < u'0' || s[pos] > u'9') return false;
    uint64_t v = 0;
    while (pos < s.size() && s[pos] >= u'0' && s[pos] <= u'9') {
        // Clamping at each digit keeps the sum within 64 bits however long the number is:
        // 4294967296 becomes 4294967295 and stays there for further digits.
        v = std::min<uint64_t>(v * 10 + (s[pos] - u'0'), UINT32_MAX);
        ++pos;
    }
    value = static_cast<uint32_t>(v);
    // Negation modulo 2^32: "-5" gives 4294967291, which Normalize orders as -5 because it
    // compares signed.
    if (negative) value = 0u - value;
    return true;
}

void LoadTurns(IStorageAccess& s, TurnsRanges& turns) {
    std::u16string text;
    s.ReadString(u"turns", text);
    turns.Parse(text);
}

void SaveTurns(IStorageAccess& s, const TurnsRanges& turns) {
    std::u16string text;
    turns.ToText(text);
    s.WriteString(u"turns", text);
}

std::u16string OwnText(IStorageAccess& s) {
    std::u16string text;
    s.GetText(text);
    return text;
}

void ReadChildTexts(IStorageAccess& s, const char16_t* name, std::vector<std::u16string>& texts) {
    StoragePtr items = s.SelectChildren(name, false);
    // The size set here tells ReadTextItems how many items to read; with no items the list ends up
    // empty.
    texts.resize(items->GetCount());
    TurnRecords::ReadTextItems(*items, texts);
}

}  // namespace

TurnsRanges::Range ParseTurnRange(const std::u16string& item) {
    size_t pos = 0;
    uint32_t first = 0;
    if (!ScanUnsigned(item, pos, first)) Raise("Invalid turns range defintion.");
    uint32_t last = first;
    // The dash must follow the first number directly. "3-8" gives {3, 8} and "7" gives {7, 7}; a
    // dash with no number after it, as in "5-", also leaves a single turn, {5, 5}.
    if (pos < item.size() && item[pos] == u'-') {
        ++pos;
        uint32_t second = 0;
        if (ScanUnsigned(item, pos, second)) last = second;
    }
    return {first, last};
}

bool TurnsRanges::Parse(const std::u16string& text) {
    std::u16string copy = text;
    // One separator is enough for the split below. A blank separates too, so "1-3, 7" yields "1-3"
    // and "7", while "1 - 3" yields a lone "-", which raises.
    for (char16_t& c : copy)
        if (c == u';' || c == u' ' || c == u'\t' || c == u'.' || c == u',') c = u'\n';
    uint8_t mode = 0;
    if (FindWord(VORLAX_KERNEL::g_TurnRangeModesByName(), copy, mode)) {
        special = mode;
        return true;
    }
    special = 0;
    size_t start = 0;
    while (start <= copy.size()) {
        size_t end = copy.find(u'\n', start);
        if (end == std::u16string::npos) end = copy.size();
        // Neighbouring separators and a trailing one give empty pieces, which are skipped, so the
        // final comma written by ToText does no harm when the text is read back.
        if (end > start) ranges.push_back(ParseTurnRange(copy.substr(start, end - start)));
        start = end + 1;
    }
    Normalize();
    return true;
}

bool TurnsRanges::ToText(std::u16string& text) const {
    text.clear();
    if (special != 0) {
        text = WordOf(VORLAX_KERNEL::g_TurnRangeModesByValue(), special);
        return true;
    }
    for (const auto& [first, last] : ranges) {
        // The ranges {1, 3} and {7, 7} become "1-3,7,".
        text += AsciiToWide(std::to_string(first));
        if (first != last) text += u"-" + AsciiToWide(std::to_string(last));
        text += u",";
    }
    return true;
}

// Sorting first means each range needs comparing only with the last merged one. Turns are compared
// as signed numbers throughout, and the sort and the merge must agree on that.
void TurnsRanges::Normalize() {
    std::stable_sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) {
        return static_cast<int32_t>(a.first) < static_cast<int32_t>(b.first);
    });
    if (ranges.empty()) return;
    std::vector<Range> merged;
    merged.push_back(ranges.front());
    for (size_t i = 1; i < ranges.size(); ++i) {
        // Taken anew in each pass, because push_back may move the elements and leave an older
        // reference dangling.
        Range& c = merged.back();
        const Range& n = ranges[i];
        // The + 1 joins neighbours: {1, 3} and {4, 6} become {1, 6}, while {1, 3} and {5, 6} stay
        // apart. The 64-bit sum cannot overflow when the range ends at the largest 32-bit turn.
        if (int64_t(int32_t(n.first)) <= int64_t(int32_t(c.second)) + 1) {
            // A range inside the current one must not shorten it: {1, 10} followed by {2, 4} stays
            // {1, 10}.
            if (int32_t(n.second) > int32_t(c.second)) c.second = n.second;
        } else {
            merged.push_back(n);
        }
    }
    ranges = std::move(merged);
}

// The caller sizes texts to the selection beforehand; a longer list would select an item that does
// not exist.
void TurnRecords::ReadTextItems(IStorageAccess& items, std::vector<std::u16string>& texts) {
    for (size_t i = 0; i < texts.size(); ++i) {
        items.SelectItem(static_cast<int>(i));
        items.GetText(texts[i]);
    }
}

void TurnRecords::WriteTextItems(IStorageAccess& s, const std::u16string& name,
                                 const std::vector<std::u16string>& texts) {
    for (const auto& text : texts) {
        // The child is created before its text is set, so an empty text still yields a child and
        // the number of items survives a round trip.
        StoragePtr child = s.AddChild(name, false);
        child->SetText(text);
    }
}

bool TurnRecords::Condition::Load(IStorageAccess& s) {
    LoadTurns(s, *this);
    std::u16string word;
    s.ReadString(u"type", word);
    s.ReadString(u"comment", comment);
    if (!FindWord(VORLAX_KERNEL::g_ConditionKindsByName(), word, type)) Raise("Unspecified conditions type");
    // The node's own text has one meaning per kind: plain text for 6 to 10, a number for 1 to 5.
    // For other kinds it is not read, and text and value keep what they had.
    if (type >= 6 && type <= 10)
        text = OwnText(s);
    else if (type >= 1 && type <= 5)
        value = LeadingDouble(OwnText(s));
    return true;
}

bool TurnRecords::Condition::Save(IStorageAccess& s) const {
    SaveTurns(s, *this);
    s.WriteString(u"type", WordOf(VORLAX_KERNEL::g_ConditionKindsByValue(), type));
    s.WriteString(u"comment", comment);
    if (type >= 6 && type <= 10)
        s.SetText(text);
    else if (type >= 1 && type <= 5)
        s.SetText(FormatShort(value));
    return true;
}

bool TurnRecords::Counter::Load(IStorageAccess& s) {
    LoadTurns(s, *this);
    std::u16string word;
    s.ReadString(u"type", word);
    if (!FindWord(VORLAX_KERNEL::g_CounterKindsByName(), word, type)) Raise("Unspecified counters type");
    // SetDestination must have been called with 3 before loading; the default of 0 raises here.
    if (destination != 3) Raise("Unspecified counters destination");
    ReadFiniteReal(s, u"multiplier", multiplier);
    // Only kinds 1 to 6 use the node's text as a planet; for the others the field is left alone,
    // and Save writes no text.
    if (type >= 1 && type <= 6) planet = OwnText(s);
    return true;
}

bool TurnRecords::Counter::Save(IStorageAccess& s) const {
    SaveTurns(s, *this);
    s.WriteString(u"type", WordOf(VORLAX_KERNEL::g_CounterKindsByValue(), type));
    if (destination != 3) Raise("Unspecified counters destination");
    s.WriteReal(u"multiplier", multiplier);
    if (type >= 1 && type <= 6) s.SetText(planet);
    return true;
}

bool TurnRecords::Action::Load(IStorageAccess& s) {
    LoadTurns(s, *this);
    std::u16string word;
    s.ReadString(u"type", word);
    if (!FindWord(VORLAX_KERNEL::g_ActionTriggerKindsByName(), word, target)) Raise("Unspecified actions type");
    // Without this, a storage that ignores missing values would leave the trigger word in place,
    // and it would be looked up as the action.
    word.clear();
    s.ReadString(u"action", word);
    if (!FindWord(VORLAX_KERNEL::g_ActionKindsByName(), word, action)) Raise("Unspecified action");
    if (destination < 1 || destination > 4) Raise("Unspecified actions destination");
    if (destination == 1) {
        text = OwnText(s);
        // The check keeps the attribute optional on the XML storage, where reading a missing one
        // raises. The role is a narrow string, the only form HasKey sees in a tree storage.
        if (s.HasKey(u"filter_by_role")) s.ReadString(u"filter_by_role", role);
        return true;
    }
    // Destination 2 has no values beyond its turns, trigger and action.
    if (destination == 2) return true;
    if (destination == 4) {
        if (action == 10) {
            // Action 10 keeps its vertices in the same list that other actions use for their "to"
            // items, so code using that list must look at the action first.
            ReadChildTexts(s, u"vertex", to);
            StoragePtr types = s.SelectChildren(u"type", false);
            if (types->GetCount() > 0) {
                types->SelectItem(0);
                uint8_t value = 0;
                // With no "type" child, or a word not in the table, flag keeps its earlier value.
                if (FindWord(VORLAX_KERNEL::g_BooleanWordsByName(), OwnText(*types), value)) flag = value != 0;
            }
        } else {
            ReadChildTexts(s, u"from", from);
            ReadChildTexts(s, u"to", to);
        }
        ReadChildTexts(s, u"value", values);
    }
    // Reached by destinations 3 and 4; 1 and 2 have returned above.
    planet = OwnText(s);
    return true;
}

bool TurnRecords::Action::Save(IStorageAccess& s) const {
    SaveTurns(s, *this);
    s.WriteString(u"type", WordOf(VORLAX_KERNEL::g_ActionTriggerKindsByValue(), target));
    s.WriteString(u"action", WordOf(VORLAX_KERNEL::g_ActionKindsByValue(), action));
    if (destination < 1 || destination > 4) Raise("Unspecified actions destination");
    if (destination == 1) {
        s.SetText(text);
        s.WriteString(u"filter_by_role", role);
        return true;
    }
    if (destination == 2) return true;
    if (destination == 4) {
        if (action == 10) {
            WriteTextItems(s, u"vertex", to);
        } else {
            WriteTextItems(s, u"from", from);
            WriteTextItems(s, u"to", to);
        }
        WriteTextItems(s, u"type", {WordOf<uint8_t>(VORLAX_KERNEL::g_BooleanWordsByValue(), flag ? 1 : 0)});
        WriteTextItems(s, u"value", values);
    }
    // On the XML storage SetText replaces only text nodes, so the child elements written above
    // stay.
    s.SetText(planet);
    return true;
}

// Values after the first do not count here.
double TurnRecords::Action::GetValue() const { return values.empty() ? 0.0 : LeadingDouble(values.front()); }

bool TurnRecords::Message::Load(IStorageAccess& s) {
    LoadTurns(s, *this);
    text = OwnText(s);
    if (kind < 1 || kind > 4) Raise("Unsupported messages type");
    if (kind == 2) {
        std::u16string word;
        // Either kind of storage ends with an empty word when the value is missing, and wall_type
        // then keeps its value.
        try {
            s.ReadString(u"type", word);
        } catch (const CStorageError&) {
            // The XML storage raises for a missing value; a missing wall type counts as empty.
        }
        if (!word.empty() && !FindWord(VORLAX_KERNEL::g_WallKindsByName(), word, wall_type))
            Raise("Unspecified walls type");
    } else if (kind == 3) {
        s.ReadInteger(u"race", race);
    } else if (kind == 4) {
        s.ReadString(u"planet", planet);
        s.ReadString(u"from", from);
    }
    return true;
}

bool TurnRecords::Message::Save(IStorageAccess& s) const {
    SaveTurns(s, *this);
    s.SetText(text);
    if (kind < 1 || kind > 4) Raise("Unsupported messages type");
    if (kind == 2) {
        // Kind 0 is written as no attribute at all, which Load accepts as a missing wall type.
        if (wall_type != 0) s.WriteString(u"type", WordOf(VORLAX_KERNEL::g_WallKindsByValue(), wall_type));
    } else if (kind == 3) {
        s.WriteInteger(u"race", race);
    } else if (kind == 4) {
        s.WriteString(u"planet", planet);
        s.WriteString(u"from", from);
    }
    return true;
}

}  // namespace SCENARIO
