/*
 * Cuts the usable part out of typed text and classifies mail lines. The three extractors share
 * FirstRun, which looks for a permitted first character and then extends the run while the second
 * test passes; they differ in the tests they hand over. The remaining functions work alone, and
 * nothing keeps state between calls.
 */
#include "client/foundation/NameFilters.h"

namespace {

// Compares plain ASCII ranges, so an accented letter does not count and ends a run.
bool IsAlnum(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

// The first run whose first character passes `first` and the rest `rest`
// (the leftmost match, taken as long as it goes).
template <typename First, typename Rest>
QString FirstRun(const QString& text, First first, Rest rest) {
    // For a name, "--My Race" skips both dashes, starts at "M" and stops at the blank, giving
    // "My"; later runs are not looked at.
    for (qsizetype start = 0; start < text.size(); ++start) {
        if (!first(text[start])) continue;
        qsizetype end = start + 1;
        while (end < text.size() && rest(text[end])) ++end;
        return text.mid(start, end - start);
    }
    return {};
}

bool NameChar(QChar c) { return IsAlnum(c) || QStringLiteral("_#$()%{}").contains(c); }

}  // namespace

QString ExtractValidName(const QString& text) { return FirstRun(text, IsAlnum, NameChar); }

QString ExtractValidGameName(const QString& text) {
    return FirstRun(text, IsAlnum, [](QChar c) { return NameChar(c) || c == QLatin1Char('-'); });
}

QString ExtractValidPassword(const QString& text) {
    // The length tested is that of the whole text, not of the run found in it.
    if (text.size() <= 3) return {};
    auto passwordChar = [](QChar c) { return IsAlnum(c) || c == QLatin1Char('_') || c == QLatin1Char('-'); };
    return FirstRun(text, passwordChar, passwordChar);
}

QString TrimFieldText(const QString& text) {
    static const QString set = QStringLiteral(" \t\r\n;:");
    qsizetype b = 0, e = text.size();
    while (b < e && set.contains(text[b])) ++b;
    while (e > b && set.contains(text[e - 1])) --e;
    return text.mid(b, e - b);
}

S_QUOTEDLINE ParseQuotedLine(const QString& line) {
    // The text is kept as given, leading white space included; only the test below works on the
    // stripped rest.
    S_QUOTEDLINE out{line, false};
    qsizetype b = 0;
    while (b < line.size() && line[b].isSpace()) ++b;
    const QString rest = line.mid(b);
    qsizetype marker = -1;
    for (qsizetype i = 0; i < rest.size(); ++i)
        if (rest[i] == QLatin1Char('>') || rest[i] == QLatin1Char(':')) {
            marker = i;
            break;
        }
    // "ab> hi" has its marker at 2 and is quoted; "Note: x" has it at 4 and is not; "a b: x" has
    // it at 3 but a blank stands before it.
    out.quoted = marker >= 0 && marker <= 3 && !rest.left(marker).contains(QLatin1Char(' '));
    return out;
}

int FindPasswordEntry(const QStringList& names, const QString& name) { return int(names.indexOf(name)); }
