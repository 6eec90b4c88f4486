/*
 * Builds the text of filters; FormatFilter takes its escaping from FilterLiteral, so the two
 * cannot differ.
 */
#include "aiplayer/Filters.h"

#include <cstdio>

namespace TELD {

QString FilterLiteral(const QString& text) {
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        if (c == u'"' || c == u'\\') out += u'\\';
        out += c;
    }
    return out + u'"';
}

QString FormatFilter(const char* format, const QString& name) {
    const QString literal = FilterLiteral(name);
    // Takes off the outer quotes, as the format has its own: a"b goes in as a\"b.
    const QString inside = literal.mid(1, literal.size() - 2);
    QString out = QString::fromLatin1(format);
    out.replace(QStringLiteral("%s"), inside);
    return out;
}

QString Fixed(double value, int decimals) {
    // The largest double has 309 digits before the point, so 200 decimals still fit.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return QString::fromLatin1(buffer);
}

}  // namespace TELD
