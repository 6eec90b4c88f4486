/*
 * Walks a format and a text side by side and collects what the conversions match as strings.
 * ScanText stops at the first mismatch and returns how many items it has stored by then; ScanAll
 * counts the storing conversions of the same format and compares the two numbers.
 */
#include "transport/core/TextScan.h"

#include <cctype>

namespace {
bool IsBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') ||
           c == QLatin1Char('\v') || c == QLatin1Char('\f');
}
}  // namespace

int ScanText(const QString& input, const char* format, QStringList& items) {
    items.clear();
    qsizetype i = 0;
    const qsizetype n = input.size();
    int done = 0;
    for (const char* f = format; *f;) {
        if (std::isspace(static_cast<unsigned char>(*f))) {
            while (i < n && IsBlank(input[i])) ++i;
            ++f;
            continue;
        }
        if (*f != '%') {
            if (i >= n || input[i] != QLatin1Char(*f)) return done;
            ++i;
            ++f;
            continue;
        }
        ++f;
        bool skip = false;
        if (*f == '*') {
            skip = true;
            ++f;
        }
        int width = 0;
        while (std::isdigit(static_cast<unsigned char>(*f))) width = width * 10 + (*f++ - '0');
        const char conv = *f++;
        while (i < n && IsBlank(input[i])) ++i;
        if (i >= n) return done;
        const qsizetype start = i;
        if (conv == 's') {
            while (i < n && !IsBlank(input[i]) && (width == 0 || i - start < width)) ++i;
        } else if (conv == 'd') {
            // The sign counts towards the width, because start lies before it: "%3d" on "-1234"
            // yields "-12". A sign without a digit after it is a mismatch.
            if (input[i] == QLatin1Char('-') || input[i] == QLatin1Char('+')) ++i;
            const qsizetype digits = i;
            while (i < n && input[i].isDigit() && input[i].unicode() < 128 && (width == 0 || i - start < width)) ++i;
            if (i == digits) return done;
        } else {
            return done;
        }
        if (!skip) {
            items.append(input.mid(start, i - start));
            ++done;
        }
    }
    return done;
}

bool ScanAll(const QString& input, const char* format, QStringList& items) {
    int conversions = 0;
    for (const char* f = format; *f; ++f) {
        // "%*s" stores nothing, so it is not counted. Literal text after the last conversion does
        // not affect the result: "%d x" on "5 y" still gives true.
        if (*f == '%' && f[1] != '*') ++conversions;
    }
    return ScanText(input, format, items) == conversions;
}
