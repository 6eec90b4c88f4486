/*
 * Checks the table of numbered texts and the log. Texts come from an XML file or from Set and are
 * looked up by id; Format then fills their placeholders from a list of strings. The table is
 * static, so entries made by one test stay for the next. The log test follows lines to a
 * replaceable sink and to the kept history.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "client/foundation/Log.h"
#include "client/foundation/StringTable.h"

namespace {

TEST(StringTable, LoadsByIdAndFormats) {
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("ZELK_eng.xml"));
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><strings>"
        "<s id=\"40098\">Invalid code page %s</s><s id=\"2\">Turn %d of %s, 100%%</s></strings>");
    f.close();
    ASSERT_TRUE(CStringTable::Load(p));
    EXPECT_EQ(CStringTable::Get(40098), QStringLiteral("Invalid code page %s"));
    EXPECT_EQ(CStringTable::Format(40098, {QStringLiteral("XX")}), QStringLiteral("Invalid code page XX"));
    // Arguments are strings, so %d and %s alike take the next one in order, and %% gives a single
    // percent sign.
    EXPECT_EQ(CStringTable::Format(2, {QStringLiteral("5"), QStringLiteral("G")}), QStringLiteral("Turn 5 of G, 100%"));
    // An unknown id gives a visible marker with its number instead of an empty text.
    EXPECT_EQ(CStringTable::Get(12345), QStringLiteral("#12345"));
    EXPECT_FALSE(CStringTable::Load(dir.filePath(QStringLiteral("missing.xml"))));
    EXPECT_TRUE(CStringTable::Has(40098)) << "a failed load keeps the table";
}

// Texts come from translated tables a player may edit: every placeholder form
// either takes an argument or stands as written, never reads outside the list.
TEST(StringTable, FormatsEveryPlaceholderFormWithinItsArguments) {
    struct S_CASE {
        QString text;
        QString expected;
    };
    const QStringList args{QStringLiteral("A"), QStringLiteral("B")};
    // With two arguments, a numbered or sequential placeholder beyond the list becomes empty, as
    // %9 and %u do. Forms that name no argument, such as %0, %x or a percent sign at the end, stay
    // as written.
    const S_CASE cases[] = {
        {QStringLiteral("%1-%2"), QStringLiteral("A-B")},
        {QStringLiteral("%2%1"), QStringLiteral("BA")},
        {QStringLiteral("%9|%3"), QStringLiteral("|")},
        {QStringLiteral("%s %d %u"), QStringLiteral("A B ")},
        {QStringLiteral("%0 and %%"), QStringLiteral("%0 and %")},
        {QStringLiteral("end %"), QStringLiteral("end %")},
        {QStringLiteral("%x"), QStringLiteral("%x")},
        {QString::fromUtf16(u"\u0660 %\u0660|"),
         QString::fromUtf16(u"\u0660 %\u0660|")},               // an Arabic-Indic zero numbers no argument
        {QString::fromUtf16(u"%\u0662"), QStringLiteral("B")},  // an Arabic-Indic two numbers the second
        {QString::fromUtf16(u"%\u0967"), QStringLiteral("A")},  // a Devanagari one the first
    };
    int id = 61000;
    for (const S_CASE& c : cases) {
        // Each case gets its own id, starting at 61001, in the shared table.
        CStringTable::Set(++id, c.text);
        EXPECT_EQ(CStringTable::Format(id, args), c.expected) << c.text.toStdString();
    }
}

TEST(Log, LinesReachTheSinkAndTheHistory) {
    ClearRecentLog();
    QStringList seen;
    // The sink writes to a local list by reference, so the old one must be put back before the
    // test ends.
    LogSink old = SetLogSink([&](const QString& l) { seen << l; });
    WriteLog(QStringLiteral("one"));
    WriteLog(QStringLiteral("! ended\n"));
    SetLogSink(old);
    // Written after the sink was restored, so it shows in the history but not in the captured
    // list.
    WriteLog(QStringLiteral("two"));
    // The pane takes whole lines: each ends, none twice.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("one\r\n"), QStringLiteral("! ended\n")}));
    // The history keeps the text as it was passed; the line ending is added only for the sink, and
    // only where the text has none.
    EXPECT_EQ(RecentLogLines(),
              (QStringList{QStringLiteral("one"), QStringLiteral("! ended\n"), QStringLiteral("two")}));
}

}  // namespace
