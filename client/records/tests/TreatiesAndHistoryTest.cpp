/*
 * Checks treaties and race history in the forms they are stored and shown in: XML elements and a
 * file for treaties, table rows for both, and binary archives for the history and two keyed lists.
 * Small builders fill records with fixed values, a conversion is run, and the result is compared
 * with the source record or with exact text, cell kinds and sizes. The treaty file test is one
 * sequence on a single path, so its later steps depend on what earlier ones left on disk.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "client/foundation/Log.h"
#include "client/records/RaceHistory.h"
#include "client/records/Treaties.h"
#include "client/script/TableHeader.h"
#include "client/script/TableItem.h"
#include "platform/Archive.h"

namespace {

// Treaty dates are written to XML as local time. Building them from local time keeps the expected
// text the same in whatever time zone the test runs.
int64_t Local(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime).toSecsSinceEpoch();
}

// All three dates are set whatever the state, so a date cell left empty in a row is the effect of
// the state alone.
S_TREATY Treaty(uint32_t digest, int32_t state) {
    S_TREATY t;
    t.fromTurn = 3;
    t.turn = 5;
    t.digest = digest;
    t.created = Local(2024, 3, 2, 14, 5, 9);
    t.signedAt = Local(2024, 3, 4, 8, 0, 0);
    t.closed = Local(2024, 4, 1, 23, 59, 59);
    t.fromRace = u"Zorg";
    t.toRace = u"\u041C\u0438\u0440";
    t.text = u"Line one\r\nLine two";
    t.state = state;
    return t;
}

CTableHeader Columns(std::initializer_list<int> ids) {
    CTableHeader header;
    int position = 0;
    for (int id : ids) header.SetColumn(position++, {id, 0, 0, 0, 0, 0, 50});
    return header;
}

TEST(Treaties, ElementsCarryEveryFieldAndReadBack) {
    pugi::xml_document doc;
    pugi::xml_node e = doc.append_child("treaty");
    // This digest is above 2147483647, the largest signed 32-bit number, so handling it as signed
    // would turn it negative.
    WriteTreatyElement(Treaty(4000000000u, S_TREATY::Signed), e);
    std::vector<std::string> names;
    for (pugi::xml_attribute a : e.attributes()) names.push_back(a.name());
    EXPECT_EQ(names, (std::vector<std::string>{"from_turn", "turn", "digest", "created", "signed", "closed",
                                               "from_race", "to_race", "type"}));
    EXPECT_STREQ(e.attribute("created").value(), "03/02/2024 14:05:09");
    EXPECT_STREQ(e.attribute("digest").value(), "4000000000");
    EXPECT_STREQ(e.attribute("type").value(), "signed");
    // The element holds a bare newline. Reading restores the carriage return, since the record
    // read back must equal one whose text has both.
    EXPECT_STREQ(e.text().get(), "Line one\nLine two");
    S_TREATY back;
    ReadTreatyElement(back, e);
    EXPECT_EQ(back, Treaty(4000000000u, S_TREATY::Signed));

    e.attribute("type").set_value("Signed");
    S_TREATY kept;
    kept.state = 4;
    ReadTreatyElement(kept, e);
    EXPECT_EQ(kept.state, 4) << "a word in the wrong case leaves the state";

    pugi::xml_node odd = doc.append_child("treaty");
    WriteTreatyElement(Treaty(1, 9), odd);
    EXPECT_FALSE(odd.attribute("type")) << "no word for an unknown state";
    S_TREATY unknown;
    ReadTreatyElement(unknown, odd);
    EXPECT_EQ(unknown.digest, 1u) << "and it still reads back";
}

TEST(Treaties, TheFileLoadsWholeOrNotAtAll) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("game.misc/treaties.xml"));
    QDir().mkpath(dir.filePath(QStringLiteral("game.misc")));
    std::vector<S_TREATY> list;
    std::map<uint32_t, int> index;
    // A missing file counts as an empty list, so this load succeeds.
    EXPECT_TRUE(LoadTreaties(path, list, index));
    EXPECT_FALSE(QFile::exists(path)) << "loading never writes";
    ASSERT_TRUE(SaveTreaties(path, {Treaty(7, 1), Treaty(9, 3)}));
    ASSERT_TRUE(LoadTreaties(path, list, index));
    ASSERT_EQ(list.size(), 2u);
    // The index leads from a digest to its position in the list.
    EXPECT_EQ(index, (std::map<uint32_t, int>{{7, 0}, {9, 1}}));
    EXPECT_EQ(list[1], Treaty(9, 3));

    ASSERT_TRUE(SaveTreaties(path, {}));
    EXPECT_TRUE(LoadTreaties(path, list, index));
    EXPECT_TRUE(list.empty() && index.empty());

    struct Case {
        const char* name;
        const char* xml;
    };
    // The first case has a good treaty ahead of the bad one, yet the list must end empty: one bad
    // element refuses the whole file.
    const Case cases[] = {
        {"second lacks digest",
         "<root><treaty from_turn='1' turn='1' digest='1' created='' signed='' closed='' from_race='a' to_race='b' "
         "type='new'/><treaty from_turn='1' turn='1' created='' signed='' closed='' from_race='a' "
         "to_race='b'/></root>"},
        {"turn is not a number",
         "<root><treaty from_turn='x' turn='1' digest='1' created='' signed='' closed='' from_race='a' "
         "to_race='b'/></root>"},
        {"month 13",
         "<root><treaty from_turn='1' turn='1' digest='1' created='13/01/2024 00:00:00' signed='' closed='' "
         "from_race='a' to_race='b'/></root>"},
        {"not XML", "<root><treaty"},
    };
    for (const Case& c : cases) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.xml);
        f.close();
        // Filled beforehand, so an empty list afterwards proves that a failed load clears it.
        list = {Treaty(1, 1)};
        ClearRecentLog();
        EXPECT_FALSE(LoadTreaties(path, list, index)) << c.name;
        EXPECT_TRUE(list.empty() && index.empty()) << c.name;
        ASSERT_FALSE(RecentLogLines().isEmpty());
        EXPECT_TRUE(RecentLogLines().first().startsWith(QStringLiteral("Code = 80"))) << c.name;
    }
    // Saving over a file that cannot be read keeps it aside first.
    ASSERT_TRUE(SaveTreaties(path, {Treaty(3, 2)}));
    // The last case left the cut-off XML on disk, and the file set aside must hold exactly those
    // bytes.
    QFile kept(path + QStringLiteral(".damaged"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("<root><treaty"));
    ASSERT_TRUE(LoadTreaties(path, list, index));
    EXPECT_EQ(list.size(), 1u);
}

// Cells 5 to 7 hold the created, signed and closed dates, and dates says how many are shown: one
// for new, two for signed, three for broken or closed, none for an unknown state.
TEST(Treaties, RowsShowTheDatesOfTheirState) {
    const CTableHeader header = Columns({40256, 40187, 40257, 40258, 40034, 40259, 40260, 40261, 40141});
    struct Case {
        int32_t state;
        const char16_t* word;
        int dates;
    };
    const Case cases[] = {{1, u"new", 1}, {2, u"signed", 2}, {3, u"broken", 3}, {4, u"closed", 3}, {0, u"unknown", 0}};
    for (const Case& c : cases) {
        CTableItem row;
        FillTreatyRow(Treaty(77, c.state), row, header);
        EXPECT_EQ(row.page, 77);
        EXPECT_EQ(row.m_cells[0].m_int, 3);
        EXPECT_EQ(row.m_cells[3].m_text, u"\u041C\u0438\u0440");
        EXPECT_EQ(row.m_cells[4].m_text, c.word);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(row.m_cells[size_t(5 + i)].m_kind, i < c.dates ? S_TABLECELL::CK_DATETIME : S_TABLECELL::CK_EMPTY)
                << c.state << " " << i;
        EXPECT_EQ(row.m_cells[8].m_text, u"Line one\r\nLine two");
    }
    CTableItem narrow;
    FillTreatyRow(Treaty(1, 1), narrow, Columns({40034}));
    EXPECT_EQ(narrow.m_cells.size(), 1u) << "columns the table does not show are skipped";
}

// The lost mass is the same in both records compared, so a plain difference would give 0 instead
// of the expected 7.5.
S_RACEHISTORY History(float drive, float population, uint16_t planets, int32_t relation) {
    S_RACEHISTORY h;
    h.race.tech[0] = drive;
    h.race.population = population;
    h.race.planets = planets;
    h.race.relation = relation;
    h.race.groupMass = 100;
    h.race.massLost = 7.5f;
    return h;
}

TEST(RaceHistory, ChangesAndRows) {
    const S_RACEHISTORY before = History(1.0f, 100.0f, 5, 1);
    S_RACEHISTORY now = History(1.5f, 100.004f, 3, 2);
    ComputeRaceChanges(now, before);
    EXPECT_FLOAT_EQ(now.changes.tech[0], 0.5f);
    // 3 - 5 kept in 16 unsigned bits is 65534; the cast reads the same bits as -2.
    EXPECT_EQ(int16_t(now.changes.planets), -2);
    EXPECT_EQ(now.changes.massLost, 7.5f) << "copied, not a difference";

    const CTableHeader header = Columns({40187, 40014, 40048, 40061, 40034, 40013, 40384});
    CTableItem row;
    EXPECT_FALSE(FillRaceHistoryRow(now, row, header, 12)) << "changes still pending";
    EXPECT_TRUE(row.m_cells.empty());
    // ComputeRaceChanges leaves this mark set, and no row is filled until it is 0.
    now.pending = 0;
    ASSERT_TRUE(FillRaceHistoryRow(now, row, header, 12));
    EXPECT_EQ(row.m_cells[0].m_int, 12);
    EXPECT_FLOAT_EQ(row.m_cells[1].m_float, 0.5f);
    EXPECT_EQ(row.m_cells[2].m_kind, S_TABLECELL::CK_EMPTY) << "0.004 rounds to nothing";
    EXPECT_EQ(row.m_cells[3].m_int, -2);
    EXPECT_EQ(row.m_cells[4].m_text, u"-");
    EXPECT_EQ(row.m_cells[5].m_kind, S_TABLECELL::CK_EMPTY);
    EXPECT_FLOAT_EQ(row.m_cells[6].m_float, 7.5f);
    // At two decimals 0.006 rounds to 0.01 and is shown, where 0.004 gave 0.00 and an empty cell.
    // The cell keeps the unrounded number.
    now.changes.population = 0.006f;
    FillRaceHistoryRow(now, row, header, 12);
    EXPECT_FLOAT_EQ(row.m_cells[2].m_float, 0.006f);
}

TEST(RaceHistory, ArchiveFormsOfTheDocumentsLists) {
    S_RACEHISTORY h = History(2, 3, 4, 0);
    h.changes.votes = 1.25f;
    h.pending = 0;
    CMemStream out;
    {
        // The block ends the archive before the bytes are counted, so anything it writes on
        // closing is included in the size.
        CArchive ar(out, CArchive::store);
        SerializeRaceHistory(ar, h);
    }
    EXPECT_EQ(out.Bytes().size(), 2u + 9 * 4 + 2 + 4 + 9 * 4 + 2);
    S_RACEHISTORY back;
    {
        CMemStream in(out.Bytes());
        CArchive ar(in, CArchive::load);
        SerializeRaceHistory(ar, back);
    }
    EXPECT_EQ(back.pending, 0);
    EXPECT_EQ(back.race.tech[0], 2.0f);
    EXPECT_EQ(back.race.planets, 4);
    EXPECT_EQ(back.race.relation, 0);
    EXPECT_EQ(back.changes.votes, 1.25f);
    std::vector<uint8_t> v2 = out.Bytes();
    // The first byte belongs to the schema, so a 2 there must stop the load with badSchema.
    v2[0] = 2;
    CMemStream bad(v2);
    CArchive badAr(bad, CArchive::load);
    try {
        SerializeRaceHistory(badAr, back);
        ADD_FAILURE();
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::badSchema);
    }

    // Keys 5 and 9 do not survive the archive: the entries come back in key order as 1 and 2, so a
    // key is no lasting reference.
    std::map<int32_t, S_DATEDENTRY> entries{{5, {1, 10, u"a", {1.5, 2.5}}}, {9, {0, 20, u"b", {3, 4}}}};
    std::map<std::u16string, QString> texts{{u"k", QStringLiteral("v")}};
    CMemStream lists;
    {
        CArchive ar(lists, CArchive::store);
        SerializeDatedEntries(ar, entries);
        SerializeNamedTexts(ar, texts);
    }
    std::map<int32_t, S_DATEDENTRY> entriesBack;
    // This entry must be gone after the load, which shows that reading replaces the map instead of
    // adding to it.
    std::map<std::u16string, QString> textsBack{{u"stale", QString()}};
    {
        CMemStream in(lists.Bytes());
        CArchive ar(in, CArchive::load);
        SerializeDatedEntries(ar, entriesBack);
        SerializeNamedTexts(ar, textsBack);
    }
    ASSERT_EQ(entriesBack.size(), 2u);
    EXPECT_EQ(entriesBack.at(1), entries.at(5)) << "renumbered from 1 as they are read";
    EXPECT_EQ(entriesBack.at(2), entries.at(9));
    EXPECT_EQ(textsBack, texts);
}

}  // namespace
