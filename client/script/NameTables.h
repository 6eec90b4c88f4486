#pragma once
// The program's fixed name tables: script member and method names to codes,
// codes to display words, and the fixed character sets. Each table is built
// once on first use from constants and only read afterwards; any thread.
#include <cstdint>
#include <map>
#include <string>

namespace NameTables {

using NameToCode = std::map<std::u16string, int32_t>;
using CodeToText = std::map<int32_t, std::u16string>;
using CodeToCount = std::map<int32_t, int32_t>;

// "members" 0, "methods" 1: answered by every script object.
const NameToCode& CommonMembers();
// Table rows: members "size", "is_selected", "is_important", "appendix";
// method "CELL" with one parameter.
const NameToCode& TableRowMembers();
const NameToCode& TableRowMethods();
const CodeToCount& TableRowMethodParams();

// Words of the calculator proxies.
const CodeToText& CargoKinds();
const CodeToText& GroupStates();
const CodeToText& RaceRelations();

const CodeToText& SimulatorRelationWords();
const CodeToText& ChatConnectionStates();
const NameToCode& ChatColorItems();
const CodeToText& RaceStatusImageKeys();
const CodeToText& CodePagesShort();
const NameToCode& GameInfoSections();
const CodeToText& RelationKinds();

// The text of a code, empty when the table does not hold it.
std::u16string Lookup(const CodeToText& table, int32_t code);

// Report section letters that the report-layout order accepts (case-sensitive).
inline constexpr char16_t kReportSectionLetters[] = u"AWvsStTBbmiharwpPFGguZL";
// Characters that end a word for the statement and expression tokenizers.
inline constexpr char16_t kStopCharacters[] = u"(){}[],\t \"+-*/=&|!<>^%:~;\n\r";
// Separators of a word list read by the order tools.
inline constexpr char16_t kOrderWordSeparators[] = u", \t\"";

}  // namespace NameTables
