/*
 * Hands the fields of a scanned report line to the caller's typed variables. Both ScanReportLine
 * overloads wrap the target list in a TargetSink and pass it to textscan::Scan, whose result they
 * return; they differ only in the form of the format. ReportAtoi and ReportToLower work on their
 * own, without the scanner.
 */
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
        // A failed take leaves next where it is, so running out of targets and meeting a wrong
        // type both come back as null and store nothing.
        if (next == end) return nullptr;
        T* const* target = std::get_if<T*>(next);
        if (!target) return nullptr;
        ++next;
        return *target;
    }
    bool Integer(char conversion, int64_t value) {
        if (conversion == 'u') {
            uint32_t* u = Take<uint32_t>();
            // The cast keeps the low 32 bits, so -1 is stored as 4294967295, while the signed
            // branch below clamps.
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
        // The view is tried before Take, which can only report a mismatch. It shares the line's
        // bytes, so it must not outlive them; the string target gets a copy.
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

int32_t ReportAtoi(std::string_view text) {
    size_t i = 0;
    SkipSpace(text, i);
    bool negative = false;
    // At most one sign is taken: "+-5" stops at the "-" and gives 0, as does text without digits.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t v = 0;
    while (i < text.size() && IsDigit(text[i])) {
        v = v * 10 + (text[i] - '0');
        // Holding v at 2147483648 keeps v * 10 from overflowing on long input, yet lets
        // "-2147483648" come out exact; without the minus, the check below lowers it to
        // 2147483647.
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
