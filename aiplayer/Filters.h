#pragma once
// Filters the automated player passes to the turn data, with names inserted
// as string literals of the filter language (quotes and backslashes escaped),
// so a race name chosen by another player cannot change what a filter selects.
#include <QString>

namespace TELD {

// "text" as a string literal of the filter language.
QString FilterLiteral(const QString& text);
// The format with every %s replaced, in order, by the literal's inside (no quotes added: the format has them).
QString FormatFilter(const char* format, const QString& name);
// A number as C's %.2f or %f write it, whatever the user's locale.
QString Fixed(double value, int decimals);

}  // namespace TELD
