/*
 * Reads a server's information message line by line into an S_SERVERINFO and carries its weekly
 * turn times over to a game's schedule. Heading lines switch out.section, and that number decides
 * which patterns the following lines are tried against; lines before the first heading and lines
 * that match no pattern are passed over. Parsing ends early with a text in out.error, and loaded
 * is set only after the whole message and its names have passed.
 */
#include "client/document/ServerInfo.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>

#include "client/foundation/GameName.h"
#include "client/turndata/GameKey.h"

namespace {

constexpr qint64 kLongestLine = 4096;
constexpr int kLongestName = 64;
constexpr int kMostLines = 100000;

// Takes the month first, as the message writes its dates, and reads the result as local time. A
// day or time that does not exist, such as 2/30 or 24:00, gives an invalid date instead of a
// shifted one.
COleDateTime MakeDate(int month, int day, int year, int hour, int minute) {
    const QDate d(year, month, day);
    const QTime t(hour, minute);
    if (!d.isValid() || !t.isValid()) return COleDateTime{COleDateTime::invalid, 0.0};
    return COleDateTime::FromLocal(QDateTime(d, t, Qt::LocalTime));
}

}  // namespace

// The 14 characters are "info", six digits and ".prv": "info012003.prv" gives 12 and 3. The match
// is case-sensitive, and the outputs are left alone when it fails.
bool IsServerInfoFileName(const QString& path, int* first, int* second) {
    if (path.size() < 14) return false;
    static const QRegularExpression re(QStringLiteral("^info(\\d{3})(\\d{3})\\.prv$"));
    const auto m = re.match(path.right(14));
    if (!m.hasMatch()) return false;
    if (first) *first = m.captured(1).toInt();
    if (second) *second = m.captured(2).toInt();
    return true;
}

S_SERVERINFO& ParseServerInfo(const QString& path, S_SERVERINFO& out) {
    out = S_SERVERINFO();
    // The turn from the file name is a first value, which a "Turn:" line in the message replaces;
    // second has no other source.
    IsServerInfoFileName(path, &out.turn, &out.second);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return out;
    }
    static const QRegularExpression hold(
        QStringLiteral("^On hold to (\\d{1,2})/(\\d{1,2})/(\\d{1,4}) (\\d{1,2}):(\\d{1,2})"));
    // The first group takes any one to three characters, so a misspelt weekday still matches and
    // is refused below instead of being passed over. "Mon:", a tab and "at 18:30/2" add 1110
    // minutes with number 2 to schedule[1]; without "/2" the number is 0.
    static const QRegularExpression instant(QStringLiteral("^Instant turn generation mode: (\\S{1,9})"));
    static const QRegularExpression turnTime(
        QStringLiteral("^(.{1,3}):\\tat (-?\\d{1,9}):(-?\\d{1,9})(?:/(-?\\d{1,9}))?"));
    static const QRegularExpression game(QStringLiteral("^Game:\\t(\\S+)"));
    static const QRegularExpression race(QStringLiteral("^Race:\\t(\\S+)"));
    static const QRegularExpression turn(
        QStringLiteral("^Turn:\\t(-?\\d{1,9}) \\((\\d{1,2})/(\\d{1,2})/(\\d{1,4}) (\\d{1,2}):(\\d{1,2})\\)"));
    static const QRegularExpression uptime(QStringLiteral("^Current server uptime: (\\d{1,9}):(\\d{1,2}):(\\d{1,2})"));
    static const char* const days[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

    for (int count = 0; !file.atEnd(); ++count) {
        if (count > kMostLines) {
            out.error = QStringLiteral("%1: too many lines").arg(path);
            return out;
        }
        QByteArray raw = file.readLine(kLongestLine);
        if (raw.size() == kLongestLine - 1 && !raw.endsWith('\n')) {
            out.error = QStringLiteral("%1: a line is too long").arg(path);
            return out;
        }
        while (raw.endsWith('\n') || raw.endsWith('\r')) raw.chop(1);
        const QString line = QString::fromLatin1(raw);
        if (line == QStringLiteral("*** Schedule ***")) {
            out.section = 1;
            continue;
        }
        if (line == QStringLiteral("*** Information ***")) {
            out.section = 2;
            continue;
        }
        if (line == QStringLiteral("Options list:")) {
            out.section = 3;
            continue;
        }
        if (out.section == 1) {
            if (auto m = hold.match(line); m.hasMatch()) {
                out.holdDate = MakeDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                                        m.captured(4).toInt(), m.captured(5).toInt());
            } else if (auto m2 = instant.match(line); m2.hasMatch()) {
                // Any word but OFF, in whatever case, counts as on.
                out.instant = m2.captured(1).compare(QStringLiteral("OFF"), Qt::CaseInsensitive) != 0;
            } else if (auto m3 = turnTime.match(line); m3.hasMatch()) {
                const QString day = m3.captured(1);
                const auto it = std::find_if(std::begin(days), std::end(days),
                                             [&](const char* d) { return day == QLatin1String(d); });
                if (it == std::end(days)) {
                    out.error = QStringLiteral("%1: unknown weekday \"%2\"").arg(path, day);
                    return out;
                }
                S_SERVERTURNTIME t;
                t.minutes = m3.captured(2).toInt() * 60 + m3.captured(3).toInt();
                t.number = m3.captured(4).isEmpty() ? 0 : m3.captured(4).toInt();
                out.schedule[size_t(it - std::begin(days))].push_back(t);
            }
        } else if (out.section == 3) {
            if (line.isEmpty()) {
                // The first blank line after the heading is used up by optionsBlank and the second
                // ends the list, returning to the information section, where later lines can still
                // give the game, race, turn or uptime.
                if (out.optionsBlank)
                    out.optionsBlank = false;
                else
                    out.section = 2;
            } else if (out.options.size() < 1000) {
                // Past 1000 options the rest are dropped without an error, and a long one is cut
                // to 256 characters.
                out.options << line.left(256);
            }
        } else if (out.section == 2) {
            auto name = [](const QRegularExpressionMatch& m) {
                return m.captured(1).left(kLongestName).toStdU16String();
            };
            if (auto m = game.match(line); m.hasMatch()) {
                out.game = name(m);
            } else if (auto m2 = race.match(line); m2.hasMatch()) {
                out.race = name(m2);
            } else if (auto m3 = turn.match(line); m3.hasMatch()) {
                out.turn = m3.captured(1).toInt();
                out.turnDate = MakeDate(m3.captured(2).toInt(), m3.captured(3).toInt(), m3.captured(4).toInt(),
                                        m3.captured(5).toInt(), m3.captured(6).toInt());
            } else if (auto m4 = uptime.match(line); m4.hasMatch()) {
                out.uptime = m4.captured(1).toInt() * 3600 + m4.captured(2).toInt() * 60 + m4.captured(3).toInt();
            }
        }
    }
    // The names open or create a game's files: refuse what cannot be a file name.
    if ((!out.game.empty() && !IsValidGameName(out.game)) || (!out.race.empty() && !IsValidRaceFileName(out.race))) {
        out.error = QStringLiteral("%1: the game or race name cannot be used").arg(path);
        return out;
    }
    out.loaded = true;
    return out;
}

// Does not look at info.loaded, so the caller has to: a default S_SERVERINFO would empty all seven
// days.
void ApplyServerSchedule(S_SCHEDULE& schedule, const S_SERVERINFO& info) {
    // A message without a hold line carries the zero date, which is valid and so replaces the
    // schedule's date; only a hold line with an impossible date leaves the old one.
    if (info.holdDate.IsValid()) schedule.date = info.holdDate;
    for (size_t d = 0; d < 7; ++d) {
        auto& list = schedule.days[d];
        list.clear();
        for (const auto& t : info.schedule[d]) list.push_back(S_SCHEDULETIME{uint16_t(t.minutes), t.number, true});
        // Stable, so times at the same minute keep the order they had in the message.
        std::stable_sort(list.begin(), list.end(),
                         [](const S_SCHEDULETIME& a, const S_SCHEDULETIME& b) { return a.minutes < b.minutes; });
    }
}
