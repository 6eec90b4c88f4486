/*
 * Reads up to five dictionary files from one folder and turns them into lookup tables. Load
 * fetches each text and passes it to that file's parser, which works line by line through Lines
 * and skips what it cannot read. Apart from ParseNames, which fills the caller's tables, the
 * parsers return a new container and need no CDictionaries object.
 */
#include "client/shell/base/ApplicationDictionaries.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

// Accepts both line endings: "a\r\nb\r\n" gives "a" and "b". Only the one empty piece after a
// final line break is dropped; other blank lines stay, because ParseLinks reads them as
// separators.
QStringList Lines(const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// On failure text keeps its former content, here that of the file read before, so Load parses it
// only after a true result.
bool ReadText(const QString& path, QString& text) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    text = QString::fromUtf8(f.readAll());
    return true;
}

}  // namespace

std::map<QString, COLORREF> CDictionaries::ParseColors(const QString& text) {
    std::map<QString, COLORREF> out;
    for (const QString& line : Lines(text)) {
        // "name red green blue": a name of at most 255 characters and three numbers.
        const QStringList f = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Fields after the fourth are ignored, and a name cannot contain spaces. If a name occurs
        // twice, the later line wins.
        if (f.size() < 4 || f[0].size() > 255) continue;
        bool ok[3] = {};
        const int r = f[1].toInt(&ok[0]), g = f[2].toInt(&ok[1]), b = f[3].toInt(&ok[2]);
        if (!ok[0] || !ok[1] || !ok[2]) continue;
        out[f[0]] = RGB(uint32_t(r), uint32_t(g), uint32_t(b));  // each number by its low byte
    }
    return out;
}

std::vector<S_LINK> CDictionaries::ParseLinks(const QString& text) {
    std::vector<S_LINK> out;
    for (const QString& line : Lines(text)) {
        if (line.trimmed().isEmpty()) {
            // Adds a separator only after a real link, so the menu neither starts with one nor
            // shows two in a row.
            if (!out.empty() && !out.back().text.isEmpty()) out.push_back({});
            continue;
        }
        // Splits at the first "=", so a target may contain more of them: "Docs=page?a=1" gives the
        // text "Docs" and the target "page?a=1".
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0) continue;
        out.push_back({line.left(eq).trimmed(), line.mid(eq + 1).trimmed(), 0});
    }
    while (!out.empty() && out.back().text.isEmpty()) out.pop_back();
    return out;
}

void CDictionaries::ParseNames(const QString& text, std::array<std::map<QString, QStringList>, 3>& tables) {
    int table = -1;
    QString list;
    for (const QString& raw : Lines(text)) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) continue;
        if (line.size() >= 4 && line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QChar digit = line[1];
            if (digit >= QLatin1Char('1') && digit <= QLatin1Char('3')) {
                table = digit.digitValue() - 1;
                // For "[2Planets]", 10 characters long, this takes 7 from index 2: "Planets",
                // which goes to tables[1]. The minimum length of 4 ensures a name of at least one
                // character.
                list = line.mid(2, line.size() - 3);
                // A header that appears again starts its list afresh.
                tables[size_t(table)][list].clear();
            } else {
                // With another character in the digit's place, the names that follow are dropped
                // until the next valid header.
                list.clear();
            }
            continue;
        }
        if (table >= 0 && !list.isEmpty()) tables[size_t(table)][list] << line;
    }
}

std::map<QString, FlagShape> CDictionaries::ParseFlags(const QString& text) {
    std::map<QString, FlagShape> out;
    for (const QString& line : Lines(text)) {
        FlagShape flag;
        if (ParseFlagLine(line, flag)) out[flag.name] = flag;
    }
    return out;
}

std::map<std::u16string, S_SHIPTEMPLATE> CDictionaries::ParseShipTemplates(const QString& text) {
    std::map<std::u16string, S_SHIPTEMPLATE> out;
    for (const QString& line : Lines(text)) {
        S_SHIPTEMPLATE tpl;
        if (ParseShipTemplate(tpl, line.toStdU16String())) out[tpl.name] = tpl;
    }
    return out;
}

// Colours and links are emptied first. Flags, name lists and ship templates are merged into what
// is already there, with entries of the same name replaced.
void CDictionaries::Load(const QString& folder) {
    const QDir dir(folder);
    QString text;
    colorNames.clear();
    if (ReadText(dir.filePath(QStringLiteral("colors.dic")), text)) colorNames = ParseColors(text);
    links.clear();
    if (ReadText(dir.filePath(QStringLiteral("links.dic")), text)) links = ParseLinks(text);
    if (ReadText(dir.filePath(QStringLiteral("flags.dic")), text))
        for (auto& [name, flag] : ParseFlags(text)) flagShapes[name] = flag;
    if (ReadText(dir.filePath(QStringLiteral("names.dic")), text)) ParseNames(text, nameTables);
    if (ReadText(dir.filePath(QStringLiteral("types.dic")), text))
        for (auto& [name, tpl] : ParseShipTemplates(text)) shipTemplates[name] = tpl;
}
