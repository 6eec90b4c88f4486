/*
 * Converts battle side numbers to letters and back, names relation states, and holds the name
 * tables behind the script containers. A container looks a member or method name up through Code
 * and switches on the number it gets, so a code here and its case in the templates must change
 * together. The same tables fill the lists of names and signatures that scripts can ask for.
 */
#include "client/script/SimulatorAccess.h"

std::u16string CSimulatorSideConverter::ToText(uint8_t side) {
    std::u16string text;
    // The leading letter counts from 1, the last from 0: 53 gives 64 + 2 and 65 + 1, so BB.
    if (side > 25) text += char16_t(64 + side / 26);
    text += char16_t(65 + side % 26);
    return text;
}

uint8_t CSimulatorSideConverter::FromText(const std::u16string& text) {
    if (text.empty()) return 0;
    auto upper = [](char16_t c) { return int(QChar(c).toUpper().unicode()); };
    // A character below A goes negative and wraps: the digit 1 gives 49 - 65 = -16, so 240.
    if (text.size() == 1) return uint8_t(unsigned(upper(text[0]) - 65) & 0xFF);
    // IV gives 9 * 26 + 21 = 255, undoing ToText; ZZ gives 701, which wraps to 189.
    return uint8_t(unsigned((upper(text[0]) - 64) * 26 + (upper(text[1]) - 65)) & 0xFF);
}

std::u16string SimulatorRelationStateName(int32_t state) {
    return NameTables::Lookup(NameTables::SimulatorRelationWords(), state);
}

namespace SimulatorAccessDetail {

const NameTables::NameToCode& ArrayMembers() {
    static const NameTables::NameToCode t{
        {u"size", 0}, {u"item", 1}, {u"is_end", 2}, {u"is_begin", 3}, {u"is_empty", 4}};
    return t;
}
const NameTables::NameToCode& ArrayMethods() {
    static const NameTables::NameToCode t{{u"begin", 0}, {u"end", 1}, {u"next", 2}, {u"prev", 3}};
    return t;
}
const NameTables::NameToCode& MapMembers() {
    static const NameTables::NameToCode t{{u"size", 0}, {u"keys", 5}};
    return t;
}
const NameTables::NameToCode& MapMethods() {
    static const NameTables::NameToCode t{{u"find", 4}};
    return t;
}
int ArrayParams(int32_t) { return 0; }
// Code 4 is find, whose one argument is the key.
int MapParams(int32_t code) { return code == 4 ? 1 : 0; }

int32_t Code(const NameTables::NameToCode& table, const std::u16string& name, const char* reason) {
    auto it = table.find(name);
    if (it == table.end()) throw CPostfixProcException(reason);
    return it->second;
}

void NamesArray(S_VARIABLE& result, const NameTables::NameToCode& table) {
    result = S_VARIABLE(VK_ARRAY);
    auto& elements = result.GetElements();
    elements.clear();
    for (const auto& entry : table) elements.push_back(entry.first);
}

void SignaturesArray(S_VARIABLE& result, const NameTables::NameToCode& table, int (*params)(int32_t)) {
    result = S_VARIABLE(VK_ARRAY);
    auto& elements = result.GetElements();
    elements.clear();
    // The count comes from the same params function that CallMethod checks against, so the listed
    // signature and the accepted call agree.
    for (const auto& entry : table)
        elements.push_back(IObjectsAccess::MethodSignature(entry.first, params(entry.second)));
}

}  // namespace SimulatorAccessDetail
