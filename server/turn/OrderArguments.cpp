/*
 * Turns order words into numbers and numbers back into text. The parsers run the kernel's
 * conversions first and then settle what a zero or an extreme result means. StringPrintf formats
 * under a locale set for the calling thread alone and puts the previous one back before it
 * returns.
 */
#include "server/turn/OrderArguments.h"

#include <locale.h>

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "server/kernel/KernelRandom.h"
#include "server/kernel/KernelText.h"

namespace VORLAX_TURN {

namespace {
bool IsZeroText(std::string_view text) {
    for (char c : text)
        if (c != '-' && c != '.' && c != '+' && c != '0') return false;
    return true;
}
}  // namespace

int ParseSigned(std::string_view text) {
    const int v = VORLAX_KERNEL::ParseInt(text);
    if (v != 0) return v;
    // Zero is ambiguous here: "0.0" stays 0, while "abc" becomes -1, the same value as a typed -1.
    return IsZeroText(text) ? 0 : -1;
}

int ParseUnsigned(std::string_view text) {
    const int v = VORLAX_KERNEL::ParseInt(text);
    if (v == 0) return IsZeroText(text) ? 0 : -1;
    // INT_MIN has no positive counterpart in an int, so negating it would overflow.
    if (v == INT_MIN) return INT_MAX;
    return v < 0 ? -v : v;
}

double ParseReal(std::string_view text) {
    double x = std::fabs(VORLAX_KERNEL::ParseDouble(text));
    // NaN compares false with everything and would slip past the cap below.
    if (std::isnan(x)) return 0;
    if (x > 100000) x = 100000;
    x = VORLAX_KERNEL::RoundTo2(x);
    return x == 0 ? 0.0 : x;  // never a negative zero, which would print as "-0"
}

std::string RealToString(double value) {
    const double rounded = VORLAX_KERNEL::RoundTo2(value);
    return VORLAX_KERNEL::FormatG(rounded == 0 ? 0.0 : rounded);
}

bool IsAllowedName(std::string_view name) {
    if (name.empty()) return true;
    if (name == "-") return false;
    return !VORLAX_KERNEL::EqualsNoCase(name, "max") && !VORLAX_KERNEL::EqualsNoCase(name, "ship");
}

std::string AsciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string StringPrintf(const char* format, ...) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const locale_t previous = uselocale(cLocale);
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring pass uses up args, so the writing pass needs its own copy.
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    uselocale(previous);
    return text;
}

}  // namespace VORLAX_TURN
