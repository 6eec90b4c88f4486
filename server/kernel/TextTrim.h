#pragma once
// Small text helpers of the server: trimming in place and the character filter
// behind safe names.
#include <string>

namespace SCENARIO {

// Removes the characters of the set from both ends. A text made only of set
// characters is left unchanged (not emptied).
void TrimAny(std::string& text, const std::string& set);
// TrimAny with blank and tab.
void TrimBlanks(std::string& text);
// c itself for an ASCII letter or digit, one of "_#-.+<>*@!:{}$" or NUL; '_' otherwise.
char SafeNameChar(char c);

}  // namespace SCENARIO
