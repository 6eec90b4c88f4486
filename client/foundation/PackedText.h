#pragma once
// A text of one to eight bytes in one number, for the tables that hash and
// compare short words (a report's planet names and fixed words) as numbers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace packedtext {

// The 1 to 8 bytes at p in one number, by picks that overlap (the first and
// the last four bytes, or the first, middle and last byte): two texts of the
// same length give equal numbers only when every byte is equal. The bytes go
// in little-endian order, so a constant word packs as the same text read at
// run time.
constexpr uint64_t PackUpTo8(const char* p, size_t n) {
    auto byte = [&](size_t i) { return uint64_t(uint8_t(p[i])); };
    if (std::is_constant_evaluated()) {
        if (n >= 4)
            return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24 | byte(n - 4) << 32 | byte(n - 3) << 40 |
                   byte(n - 2) << 48 | byte(n - 1) << 56;
    } else if (n >= 4) {
        uint32_t first, last;
        std::memcpy(&first, p, 4);
        std::memcpy(&last, p + n - 4, 4);
        if constexpr (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__) {
            first = __builtin_bswap32(first);
            last = __builtin_bswap32(last);
        }
        return first | uint64_t(last) << 32;
    }
    return byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16;
}

}  // namespace packedtext
