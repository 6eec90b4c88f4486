#include "client/turndata/report/ReportScan.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>

#include "client/foundation/TextScan.h"

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void SkipSpace(std::string_view s, size_t& i) {
    while (i < s.size() && IsSpace(s[i])) ++i;
}

// Writes each field straight into its typed target; a target of the wrong
// type ends the reading.
struct TargetSink {
    const ScanTarget* next;
    const ScanTarget* end;

    template <typename T>
    T* Take() {
        if (next == end) return nullptr;
        T* const* target = std::get_if<T*>(next);
        if (!target) return nullptr;
        ++next;
        return *target;
    }
    bool Integer(char conversion, int64_t value) {
        if (conversion == 'u') {
            uint32_t* u = Take<uint32_t>();
            if (u) *u = uint32_t(value);
            return u;
        }
        int32_t* d = Take<int32_t>();
        if (d) *d = int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
        return d;
    }
    bool Real(bool isLong, double value) {
        if (isLong) {
            double* d = Take<double>();
            if (d) *d = textscan::SaturateToDouble(value);
            return d;
        }
        float* f = Take<float>();
        if (f) *f = textscan::SaturateToFloat(value);
        return f;
    }
    bool Text(std::string_view word) {
        if (next != end)
            if (std::string_view* const* view = std::get_if<std::string_view*>(next)) {
                ++next;
                **view = word;
                return true;
            }
        std::string* s = Take<std::string>();
        if (s) s->assign(word);
        return s;
    }
};

}  // namespace

int ScanReportLine(std::string_view line, std::string_view format, std::initializer_list<ScanTarget> targets) {
    TargetSink sink{targets.begin(), targets.end()};
    return textscan::Scan(line, format, sink);
}

int ScanReportLine(std::string_view line, const textscan::CScanFormat& format,
                   std::initializer_list<ScanTarget> targets) {
    TargetSink sink{targets.begin(), targets.end()};
    return textscan::Scan(line, format, sink);
}

size_t S_REPORTLINEHASH::operator()(std::string_view line) const {
    auto mix = [](uint64_t h, uint64_t v) {
        h = (h ^ v) * 0x9E3779B97F4A7C15ull;
        return h ^ (h >> 29);
    };
    uint64_t h = line.size();
    size_t i = 0;
    for (; i + 8 <= line.size(); i += 8) {
        uint64_t v;
        std::memcpy(&v, line.data() + i, 8);
        h = mix(h, v);
    }
    if (i < line.size()) {
        uint64_t v = 0;
        std::memcpy(&v, line.data() + i, line.size() - i);
        h = mix(h, v);
    }
    return size_t(h);
}

int32_t ReportAtoi(std::string_view text) {
    size_t i = 0;
    SkipSpace(text, i);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t v = 0;
    while (i < text.size() && IsDigit(text[i])) {
        v = v * 10 + (text[i] - '0');
        if (v > int64_t(std::numeric_limits<int32_t>::max()) + 1) v = int64_t(std::numeric_limits<int32_t>::max()) + 1;
        ++i;
    }
    v = negative ? -v : v;
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

std::string ReportToLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

namespace {

// Eight bytes with their ASCII capitals lowered; every other byte (code-page
// letters above 0x7F included) as it is. No byte carries into the next: each
// sum below stays under 0x100.
uint64_t LowerAscii8(uint64_t bytes) {
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    const uint64_t low7 = bytes & ~kHigh;
    const uint64_t fromA = low7 + 0x3F3F3F3F3F3F3F3Full;  // high bit set from 'A' (0x41) up
    const uint64_t pastZ = low7 + 0x2525252525252525ull;  // high bit set from '[' (0x5B) up
    const uint64_t capital = fromA & ~pastZ & ~bytes & kHigh;
    return bytes | (capital >> 2);
}

uint64_t Load8(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// The 1 to 8 bytes at p in one number, by loads that overlap: two texts of the
// same length give equal numbers only when every byte is equal.
uint64_t LoadUpTo8(const char* p, size_t n) {
    if (n >= 4) {
        uint32_t first, last;
        std::memcpy(&first, p, 4);
        std::memcpy(&last, p + n - 4, 4);
        return first | uint64_t(last) << 32;
    }
    return uint8_t(p[0]) | uint64_t(uint8_t(p[n / 2])) << 8 | uint64_t(uint8_t(p[n - 1])) << 16;
}

}  // namespace

bool ReportEqualNoCase(std::string_view a, std::string_view b) {
    // Words of a report row (states, cargo, titles) are compared eight bytes at a time.
    const size_t n = a.size();
    if (n != b.size()) return false;
    if (n <= 8) return n == 0 || LowerAscii8(LoadUpTo8(a.data(), n)) == LowerAscii8(LoadUpTo8(b.data(), n));
    for (size_t i = 0; i + 8 < n; i += 8)
        if (LowerAscii8(Load8(a.data() + i)) != LowerAscii8(Load8(b.data() + i))) return false;
    return LowerAscii8(Load8(a.data() + n - 8)) == LowerAscii8(Load8(b.data() + n - 8));
}
