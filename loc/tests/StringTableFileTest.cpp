// The English string table against the client's sources: every id the code
// uses must have a non-empty text, and texts filled by Format must take as
// many values as their callers pass.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <map>
#include <set>

#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"

namespace {

const QString kEnglish = QStringLiteral(ZELK_LOC_DIR "/ZELK_eng.xml");

struct S_ENTRIES {
    std::map<int, QString> texts;
    std::set<int> duplicates;
    QString error;
};

S_ENTRIES ReadEntries(const QString& path) {
    S_ENTRIES e;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        e.error = QStringLiteral("cannot open ") + path;
        return e;
    }
    QXmlStreamReader xml(&f);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("s")) continue;
        bool ok = false;
        const int id = xml.attributes().value(QLatin1String("id")).toInt(&ok);
        const QString text = xml.readElementText();
        if (!ok) {
            e.error = QStringLiteral("entry without a numeric id at line %1").arg(xml.lineNumber());
            continue;
        }
        if (!e.texts.emplace(id, text).second) e.duplicates.insert(id);
    }
    if (xml.hasError()) e.error = xml.errorString() + QStringLiteral(" at line %1").arg(xml.lineNumber());
    return e;
}

// Where each string id appears in the client's program sources (tests excluded:
// they set their own texts). Ids are the five-digit numbers of the string
// ranges, whether written at the call, in a named constant, an enum or an array.
std::map<int, QString> UsedIds() {
    static const QRegularExpression idRe(QStringLiteral("(?<![\\w.])(4\\d{4}|5[0-2]\\d{3})(?![\\w.])"));
    std::map<int, QString> used;
    QDirIterator it(QStringLiteral(ZELK_SOURCE_DIR "/client"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QLatin1String("/tests/"))) continue;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) continue;
        int line = 0;
        while (!f.atEnd()) {
            const QString text = QString::fromUtf8(f.readLine());
            ++line;
            for (auto m = idRe.globalMatch(text); m.hasNext();) {
                const int id = m.next().captured(1).toInt();
                used.emplace(id,
                             path.mid(qsizetype(sizeof(ZELK_SOURCE_DIR))) + QLatin1Char(':') + QString::number(line));
            }
        }
    }
    return used;
}

// Sequential (%s %d %u) or highest positional (%1..%9) placeholders of a text.
int PlaceholderCount(const QString& text) {
    int sequential = 0, positional = 0;
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('%')) continue;
        const QChar c = text[i + 1];
        if (c == QLatin1Char('s') || c == QLatin1Char('d') || c == QLatin1Char('u'))
            ++sequential;
        else if (c.isDigit() && c != QLatin1Char('0'))
            positional = std::max(positional, c.digitValue());
        ++i;
    }
    return std::max(sequential, positional);
}

}  // namespace

TEST(EnglishTable, ParsesWithoutDuplicatesAndLoads) {
    const S_ENTRIES e = ReadEntries(kEnglish);
    ASSERT_TRUE(e.error.isEmpty()) << e.error.toStdString();
    EXPECT_TRUE(e.duplicates.empty()) << "ids given twice, first: " << *e.duplicates.begin();
    ASSERT_TRUE(CStringTable::Load(kEnglish));
    for (const auto& [id, text] : e.texts) EXPECT_EQ(CStringTable::Get(id), text) << id;
}

TEST(EnglishTable, EveryIdTheClientUsesHasText) {
    const S_ENTRIES e = ReadEntries(kEnglish);
    ASSERT_TRUE(e.error.isEmpty()) << e.error.toStdString();
    const auto used = UsedIds();
    ASSERT_FALSE(used.empty()) << "no ids found under " ZELK_SOURCE_DIR "/client";
    QStringList missing;
    for (const auto& [id, where] : used) {
        auto it = e.texts.find(id);
        if (it == e.texts.end() || it->second.trimmed().isEmpty())
            missing << QStringLiteral("%1 (%2)").arg(id).arg(where);
    }
    EXPECT_TRUE(missing.isEmpty()) << "ids without text: " << missing.join(QStringLiteral(", ")).toStdString();
}

// Ids the code reaches by adding an offset to a named base, so no scan sees them.
TEST(EnglishTable, IdsReachedFromABaseHaveText) {
    struct S_RANGE {
        const char* user;
        int first, last;
    };
    const S_RANGE ranges[] = {
        {"technology change columns of a group row", 40014, 40017},
        {"mail rule move variants", 40288, 40290},
        {"mail rule conditions", 40291, 40294},
    };
    const S_ENTRIES e = ReadEntries(kEnglish);
    for (const S_RANGE& r : ranges)
        for (int id = r.first; id <= r.last; ++id) {
            auto it = e.texts.find(id);
            EXPECT_TRUE(it != e.texts.end() && !it->second.isEmpty()) << r.user << ": " << id;
        }
}

// How many values the callers of Format pass for each id; 0 for texts read as
// they stand (a placeholder there would show up to the user as "%s").
TEST(EnglishTable, PlaceholdersMatchWhatCallersPass) {
    struct S_CASE {
        int id;
        int values;
    };
    const S_CASE cases[] = {
        {40044, 3},  // prompt, lower and upper bound of the number dialog
        {40230, 5},  // battle picture tip: type, owner, ships, attack, defence
        {40231, 7},  //   ... with attack and defence ranges
        {40397, 1},  // new account name number
        {40288, 1},
        {40289, 1},
        {40290, 1},  // mail rule folder
        {40291, 1},
        {40292, 1},
        {40293, 1},
        {40294, 1},  // mail rule condition value
        {40317, 1},
        {40318, 2},  // query: table; column and table
        {51726, 2},
        {51740, 1},  // expression compile errors
        {52131, 1},  // list variable name
        {40075, 1},
        {40076, 1},
        {40077, 1},
        {40078, 1},
        {40079, 1},
        {40080, 1},
        {40081, 1},
        {40082, 1},
        {40083, 2},
        {40084, 1},
        {40085, 1},
        {40086, 1},
        {40087, 1},
        {40088, 1},
        {40089, 1},
        {40091, 1},
        {40092, 1},
        {40093, 1},
        {40094, 1},
        {40095, 1},
        {40096, 1},
        {40097, 1},
        {46122, 2},  // number out of range: the word, the bound
        {46125, 1},  // wrong lines in the check dialog
        {46126, 2},  // names in orders: the name, the character
        {46127, 1},
        {46128, 1},
        {46129, 2},
        {40098, 1},
        {40099, 1},
        {40100, 1},
        {40101, 1},
        {40102, 1},
        {40103, 1},
        {40108, 3},
        {40111, 1},
        {40112, 1},
        {40378, 1},
        {40405, 1},
        {40409, 1},
        // read as they stand
        {40073, 0},
        {40090, 0},
        {40104, 0},
        {40105, 0},
        {40106, 0},
        {40107, 0},
        {40109, 0},
        {40311, 0},
        {40312, 0},
        {40007, 0},
        {40142, 0},
        {40176, 0},
        {40191, 0},
        {40211, 0},
        {40212, 0},
        {40213, 0},
        {40236, 0},
        {40272, 0},
        {40286, 0},
        {40287, 0},
        {40302, 0},
        {40315, 0},
        {40316, 0},
        {40321, 0},
        {51741, 0},
        // document questions and log line: the game or the folder
        {40391, 1},
        {40456, 1},
        {40217, 1},
        // simulator side figures and battle count
        {40193, 2},
        {40194, 2},
        {40246, 1},
        // the map's planet move target: speeds, turns and distances, smallest and largest
        {40382, 6},
    };
    const S_ENTRIES e = ReadEntries(kEnglish);
    for (const S_CASE& c : cases) {
        auto it = e.texts.find(c.id);
        ASSERT_TRUE(it != e.texts.end()) << c.id;
        EXPECT_EQ(PlaceholderCount(it->second), c.values) << c.id << ": " << it->second.toStdString();
    }
}

// The ids of an id header (ColumnIds.h, ViewIds.h) by the names the code
// writes them with (COLUMNID::Name, VIEWID::Name).
std::map<QString, int> IdNames(const char* header) {
    static const QRegularExpression re(QStringLiteral("^\\s*(\\w+) = (\\d{5}),"), QRegularExpression::MultilineOption);
    std::map<QString, int> names;
    QFile f(QStringLiteral(ZELK_SOURCE_DIR "/client/foundation/") + QLatin1String(header));
    if (!f.open(QIODevice::ReadOnly)) return names;
    const QString src = QString::fromUtf8(f.readAll());
    for (auto m = re.globalMatch(src); m.hasNext();) {
        const auto match = m.next();
        names.emplace(match.captured(1), match.captured(2).toInt());
    }
    return names;
}

// Column headers (the cells the row fillers write) are shown as they stand.
TEST(EnglishTable, ColumnHeadersHaveNoPlaceholders) {
    static const QRegularExpression cellRe(QStringLiteral(
        "cells\\.(?:Text|Int|Float)\\(\\s*(?:(\\d{5})|COLUMNID::(\\w+))|CellText\\([^,]+,[^,]+,\\s*(\\d{5})"));
    const std::map<QString, int> columns = IdNames("ColumnIds.h");
    ASSERT_FALSE(columns.empty()) << "no column ids in client/foundation/ColumnIds.h";
    const S_ENTRIES e = ReadEntries(kEnglish);
    QDirIterator it(QStringLiteral(ZELK_SOURCE_DIR "/client"), {QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    int seen = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QLatin1String("/tests/"))) continue;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QString src = QString::fromUtf8(f.readAll());
        for (auto m = cellRe.globalMatch(src); m.hasNext();) {
            const auto match = m.next();
            int id = 0;
            if (!match.captured(1).isEmpty())
                id = match.captured(1).toInt();
            else if (!match.captured(3).isEmpty())
                id = match.captured(3).toInt();
            else {
                const auto named = columns.find(match.captured(2));
                ASSERT_NE(named, columns.end())
                    << "COLUMNID::" << match.captured(2).toStdString() << " in " << path.toStdString();
                id = named->second;
            }
            ++seen;
            auto t = e.texts.find(id);
            if (t != e.texts.end()) {
                EXPECT_EQ(PlaceholderCount(t->second), 0) << id << " in " << path.toStdString();
            }
        }
    }
    EXPECT_GT(seen, 0) << "no column cells found: the pattern no longer matches the row fillers";
}

// Every named string id has a text, and each id has one name: a second name
// for an id, or a string name for a column or window id, would let two
// constants drift apart.
TEST(EnglishTable, EveryNamedStringIdHasTextAndOneName) {
    struct S_NAMED {
        const char* name;
        int id;
    };
    static const S_NAMED named[] = {
#define ZELK_STRID_CASE(name, id) {#name, STRID::name},
        ZELK_STRING_IDS(ZELK_STRID_CASE)
#undef ZELK_STRID_CASE
    };
    const S_ENTRIES e = ReadEntries(kEnglish);
    ASSERT_TRUE(e.error.isEmpty()) << e.error.toStdString();
    std::map<int, QString> owners;
    for (const char* header : {"ColumnIds.h", "ViewIds.h"}) {
        const auto names = IdNames(header);
        ASSERT_FALSE(names.empty()) << "no ids in " << header;
        for (const auto& [name, id] : names) owners.emplace(id, QLatin1String(header) + QLatin1Char(' ') + name);
    }
    for (const S_NAMED& n : named) {
        auto it = e.texts.find(n.id);
        EXPECT_TRUE(it != e.texts.end() && !it->second.trimmed().isEmpty()) << "STRID::" << n.name << " = " << n.id;
        const auto [owner, fresh] = owners.emplace(n.id, QStringLiteral("STRID::") + QLatin1String(n.name));
        EXPECT_TRUE(fresh) << "STRID::" << n.name << " = " << n.id << " is also " << owner->second.toStdString();
    }
}

TEST(EnglishTable, PlaceholderCounting) {
    struct S_CASE {
        const char* text;
        int count;
    };
    const S_CASE cases[] = {{"plain", 0}, {"%s and %d", 2}, {"100%% done", 0}, {"%2 of %1", 2}, {"end %", 0}};
    for (const S_CASE& c : cases) EXPECT_EQ(PlaceholderCount(QString::fromLatin1(c.text)), c.count) << c.text;
}
