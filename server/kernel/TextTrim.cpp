/*
 * Trims characters from both ends of a text and replaces characters unfit for a name, byte by
 * byte.
 */
#include "server/kernel/TextTrim.h"

#include <cstring>

namespace SCENARIO {

void TrimAny(std::string& text, const std::string& set) {
    size_t first = text.find_first_not_of(set);
    // Erasing up to npos would empty a text made of set characters alone.
    if (first != std::string::npos) text.erase(0, first);
    size_t last = text.find_last_not_of(set);
    if (last == std::string::npos) return;
    text.erase(last + 1);
}

void TrimBlanks(std::string& text) { TrimAny(text, " \t"); }

char SafeNameChar(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u == 0) return c;
    // Works per byte, so a two-byte UTF-8 letter becomes two underscores.
    if (u >= 0x80) return '_';
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) return c;
    static const char kKept[] = "_#-.+<>*@!:{}$";
    return std::strchr(kKept, c) != nullptr ? c : '_';
}

}  // namespace SCENARIO
