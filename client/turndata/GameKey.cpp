/*
 * Turns turn-database keys into file names and back, and orders them. Formatting admits only keys
 * whose numbers fit four digits and whose race name holds no dot, so parsing can cut the name at
 * fixed positions and at the first dot. Parsing does not check the race name again.
 */
#include "client/turndata/GameKey.h"

#include <QStringView>

int CompareRaceNamesNoCase(const std::u16string& a, const std::u16string& b) {
    return QStringView(a.data(), qsizetype(a.size()))
        .compare(QStringView(b.data(), qsizetype(b.size())), Qt::CaseInsensitive);
}

// Names that differ only in case leave both a < b and b < a false, so an ordered container treats
// such keys as one.
bool operator<(const S_GAMEKEY& a, const S_GAMEKEY& b) {
    if (a.turn != b.turn) return a.turn < b.turn;
    if (a.revision != b.revision) return a.revision < b.revision;
    return CompareRaceNamesNoCase(a.raceName, b.raceName) < 0;
}

bool IsValidRaceFileName(const std::u16string& raceName) {
    if (raceName.empty()) return false;
    for (char16_t c : raceName) {
        if (c < 0x20 || c == 0x7F || c == u'/' || c == u'\\' || c == u'.') return false;
    }
    return true;
}

QString FormatGameDBFileName(const S_GAMEKEY& key) {
    // Above 9999 a number would take five digits and push the race name off position 8. Turn 12,
    // revision 3 and race Abc give 00120003Abc.gdd.
    if (!key.IsValid() || key.turn > 9999 || key.revision > 9999 || !IsValidRaceFileName(key.raceName)) return {};
    return QString::asprintf("%04d%04d", int(key.turn), int(key.revision)) +
           QString::fromUtf16(key.raceName.data(), qsizetype(key.raceName.size())) + QStringLiteral(".gdd");
}

namespace {
// The C library's wide atoi on a short field: blanks, sign, digits; anything else stops it.
int ParseLeadingInt(QStringView s) {
    qsizetype i = 0;
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    int value = 0;
    for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) value = value * 10 + (s[i].unicode() - u'0');
    return negative ? -value : value;
}
}  // namespace

S_GAMEKEY ParseGameDBFileName(const QString& fileName) {
    const qsizetype dot = fileName.indexOf(u'.');
    // A missing dot gives -1 and ends here too; a dot at 8 would leave no race name.
    if (dot <= 8)  // also no "." at all
        return {};
    S_GAMEKEY key;
    // Four characters hold at most 9999, so the sum cannot overflow; a field without leading
    // digits reads as 0.
    key.turn = uint16_t(ParseLeadingInt(QStringView(fileName).mid(0, 4)));
    key.revision = uint16_t(ParseLeadingInt(QStringView(fileName).mid(4, 4)));
    const QString race = fileName.mid(8, dot - 8);
    key.raceName.assign(reinterpret_cast<const char16_t*>(race.utf16()), size_t(race.size()));
    return key;
}
