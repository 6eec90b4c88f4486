/*
 * Converts bytes to Base64 text and back. Encoding takes three bytes at a time as one 24 bit
 * number and pads the remainder; decoding collects six bits per character and gives out a byte
 * whenever eight are ready. Both directions rest on one alphabet string, from which the reverse
 * table is computed at compile time.
 */
#include "platform/net/Base64.h"

#include <array>

namespace net {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<signed char, 256> MakeDecodeTable() {
    std::array<signed char, 256> table{};
    for (auto& v : table) v = -1;
    // Stops at 64 so that the string's closing zero keeps its -1.
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
    return table;
}
constexpr auto kDecode = MakeDecodeTable();
}  // namespace

std::string EncodeBase64String(std::string_view bytes, bool lineBreaks) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4 + bytes.size() / 57 * 2);
    int groups = 0;
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The casts keep bytes from 0x80 up from being sign-extended over their neighbours. "Man"
        // gives 19, 22, 5, 46, which is "TWFu".
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
        // Nineteen groups of four make the 76 characters.
        if (lineBreaks && ++groups == 19) {
            out += "\r\n";
            groups = 0;
        }
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        // One or two bytes remain: "M" becomes "TQ==" and "Ma" becomes "TWE=".
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string DecodeBase64String(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3);
    unsigned accumulator = 0;
    int bits = 0;
    for (const char c : text) {
        if (c == '\0') break;
        const int v = kDecode[static_cast<unsigned char>(c)];
        if (v < 0) continue;
        accumulator = (accumulator << 6) | static_cast<unsigned>(v);
        bits += 6;
        // At most 12 bits are pending, so a character yields at most one byte; leftover bits at
        // the end are dropped.
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((accumulator >> bits) & 0xFF);
        }
    }
    return out;
}

}  // namespace net
