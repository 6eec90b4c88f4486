// The application's settings against its profile: what a fresh profile is
// written back as, the built-in group filters, list counts, and that stores
// which were never read are never written.
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include "client/foundation/FontsAndColors.h"
#include "client/foundation/NamedExpressions.h"
#include "client/foundation/StringTable.h"
#include "client/script/TableCatalog.h"
#include "client/script/TableHeader.h"
#include "client/script/statements/TableFilters.h"
#include "client/shell/base/AppSettings.h"
#include "platform/Profile.h"

namespace {

struct AppSettingsTest : ::testing::Test {
    QTemporaryDir dir;
    QString ini;
    // Declared after the folder, so it is destroyed first, while the folder that holds its file
    // still exists.
    std::unique_ptr<CProfile> profile;

    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works with a
        // missing folder.
        ASSERT_TRUE(dir.isValid());
        ini = dir.filePath(QStringLiteral("ZELK.ini"));
        profile = CProfile::FromFile(ini);
        // Puts into the string table the word that the tests below store as the old translated
        // count name, and that a save must not use as a key.
        CStringTable::Set(40007, QStringLiteral("Num"));
    }

    // Reads the written file back as plain INI.
    QSettings Written() {
        // The profile may hold values that are not on disk yet. The QSettings opened next reads
        // the file on its own, so it would miss them without this.
        profile->Sync();
        return QSettings(ini, QSettings::IniFormat);
    }

    // The columns the built-in group filters refer to, in the four group tables of the catalog.
    static void InstallGroupColumns(CTableCatalog& catalog) {
        // The nine names take the string ids 9900 to 9908 in this order; "Mass", at index 5,
        // becomes string 9905. The loop's limit has to match the length of this array.
        const char* names[] = {"DrivesTech", "MaxSpeed", "Capacity", "Count",      "CargoTech",
                               "Mass",       "Attack",   "Arm",      "WeaponsTech"};
        CTableHeader header;
        for (int i = 0; i < 9; ++i) {
            CStringTable::Set(9900 + i, QLatin1String(names[i]));
            // The column carries the id of its name, not the text, which is why the string is set
            // just before.
            header.SetColumn(i, S_BUILTINCOLUMN{9900 + i, 0, 0, 0, 0, 0, 50});
        }
        // All the group tables get the same header, so a filter finds its columns whichever table
        // it is compiled for.
        for (int32_t table : kGroupFilterTables) catalog.SetHeader(table, header);
    }
};

TEST_F(AppSettingsTest, FreshProfileIsWrittenBackComplete) {
    CAppSettings s;
    // The columns go in before the tables are loaded, because the built-in group filters refer to
    // them by name.
    InstallGroupColumns(s.tableCatalog);
    s.LoadFolders(*profile, dir.filePath(QStringLiteral("data")));
    s.LoadSettings(*profile);
    s.LoadTables(*profile);
    // Three entries are enough to show below that the list is filled up when it is saved.
    s.history.Store(40123, {QStringLiteral("{Mass}>1"), QStringLiteral("{Mass}>2"), QStringLiteral("x")});
    s.Save(*profile);
    QSettings w = Written();

    // All 18 fonts and 35 colours, in their stored forms.
    w.beginGroup(QStringLiteral("Fonts"));
    // childKeys lists each key directly in the group, so the number also shows that nothing
    // besides the fonts, such as a count, is stored there.
    EXPECT_EQ(w.childKeys().size(), 18);
    EXPECT_EQ(w.value(QStringLiteral("Font.0")).toString(), QStringLiteral("11\tnormal\tnormal\tVerdana"));
    EXPECT_EQ(w.value(QStringLiteral("Font.1")).toString(), QStringLiteral("7\tbold\tnormal\tVerdana"));
    EXPECT_EQ(w.value(QStringLiteral("Font.14")).toString(), QStringLiteral("10\tnormal\tnormal\tCourier"));
    // Without this the later keys would be looked up inside "Fonts".
    w.endGroup();
    w.beginGroup(QStringLiteral("Colors"));
    EXPECT_EQ(w.childKeys().size(), 35);
    EXPECT_EQ(w.value(QStringLiteral("Color.0")).toString(), QStringLiteral("#000000,#FFFFFF"));
    EXPECT_EQ(w.value(QStringLiteral("Color.34")).toString(), QStringLiteral("#8F00EF,#000000"));
    w.endGroup();

    // The ten group filters in the four group tables, counted under "Count".
    EXPECT_EQ(w.value(QStringLiteral("Filters/Count")).toInt(), 4);
    QStringList ids;
    // The keys 1 to 4 hold table ids, and each id names a section of its own, which is read in the
    // loop below.
    for (int n = 1; n <= 4; ++n) ids << w.value(QStringLiteral("Filters/%1").arg(n)).toString();
    EXPECT_EQ(ids, (QStringList{"40000", "40123", "40210", "40425"}));
    for (const QString& id : ids) {
        EXPECT_EQ(w.value(QStringLiteral("Filters/%1/Count").arg(id)).toInt(), 10) << id.toStdString();
        // The count may go out only under "Count"; "Num" is the translated name the fixture put
        // into the string table.
        EXPECT_FALSE(w.contains(QStringLiteral("Filters/%1/Num").arg(id)));
    }
    EXPECT_FALSE(w.contains(QStringLiteral("Filters/Num")));

    // A history list always goes out with 50 entries.
    EXPECT_EQ(w.value(QStringLiteral("History/Count")).toInt(), 1);
    EXPECT_EQ(w.value(QStringLiteral("History/40123/Count")).toInt(), 50);
    EXPECT_EQ(w.value(QStringLiteral("History/40123/2")).toString(), QStringLiteral("{Mass}>2"));
    // A missing key would read as an empty text too, so it is the count of 50 above that shows the
    // filling up.
    EXPECT_EQ(w.value(QStringLiteral("History/40123/50")).toString(), QString());

    // The "Settings" values and folders; the chat folder is never written.
    EXPECT_EQ(w.value(QStringLiteral("Settings/Flags")).toString(), QStringLiteral("02"));
    // The length is given with the bytes. These are the same three values that
    // ScalarSettingsReadAsStored expects when nothing is stored.
    EXPECT_EQ(w.value(QStringLiteral("Settings/MapFlags")).toByteArray(), QByteArray("\x0F\x62\x02", 3));
    // One zero byte. Built from the literal "\0" without a length, the array would be empty and
    // the comparison would fail.
    EXPECT_EQ(w.value(QStringLiteral("Settings/Confirmations")).toByteArray(), QByteArray(1, '\0'));
    EXPECT_EQ(w.value(QStringLiteral("Settings/RadiusNum")).toInt(), 4);
    // Only the end is compared, since the temporary folder's path differs from run to run.
    EXPECT_TRUE(w.value(QStringLiteral("Settings/DB")).toString().endsWith(QLatin1String("data/Games/")));
    EXPECT_FALSE(w.contains(QStringLiteral("Settings/ChatStorage")));
    // An empty list still writes its count, here and for the rules.
    EXPECT_EQ(w.value(QStringLiteral("Hotkeys/Count")).toInt(), 0);
    EXPECT_EQ(w.value(QStringLiteral("Rules/Count")).toInt(), 0);
}

TEST_F(AppSettingsTest, BuiltInGroupFiltersAllCompile) {
    CAppSettings s;
    InstallGroupColumns(s.tableCatalog);
    // Each returned message would tell of a filter that failed; they are joined so that a failing
    // test shows them all.
    const QStringList messages = s.InstallDefaultFilters();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    // Held to the end of the test, because the sets below are references into the guarded map.
    CObjectLock lock(&s.tableCatalog.filters);
    for (int32_t table : kGroupFilterTables) {
        const FILTER_SET& set = s.tableCatalog.filters.Value()[table];
        // Indexing the map makes an empty set for a table that has none, so a missing table fails
        // here with size 0.
        ASSERT_EQ(set.size(), 10u) << table;
        for (const auto& [name, e] : set) EXPECT_TRUE(e.IsCompiled()) << name.toStdString() << " in " << table;
    }
}

TEST_F(AppSettingsTest, StoredFiltersReplaceTheBuiltInOnes) {
    profile->WriteInt(QStringLiteral("Filters"), QStringLiteral("Count"), 1);
    // The outer section only lists the table; the filter itself goes into the table's own section
    // below.
    profile->WriteString(QStringLiteral("Filters"), QStringLiteral("1"), QStringLiteral("40124"));
    FILTER_SET one;
    // A separate catalog compiles the expression, so the settings under test start without any
    // filter.
    CTableCatalog compiled;
    // "1>0" names no column, so this catalog needs no header.
    one[QStringLiteral("big")].SetExpression(&compiled, u"1>0", 40124, false);
    SerializeFilters(*profile, FilterSection(40124), one, true);
    CAppSettings s;
    s.LoadFilters(*profile);
    CObjectLock lock(&s.tableCatalog.filters);
    // One table in all means the built-in filters were not added beside the stored one. The size
    // is checked before the indexing below, which could itself add a table.
    EXPECT_EQ(s.tableCatalog.filters.Value().size(), 1u);
    EXPECT_EQ(s.tableCatalog.filters.Value()[40124].count(QStringLiteral("big")), 1u);
}

TEST_F(AppSettingsTest, ListCountsWrittenUnderTheOldTranslatedNameAreRead) {
    profile->WriteInt(QStringLiteral("History"), QStringLiteral("Num"), 1);
    profile->WriteString(QStringLiteral("History"), QStringLiteral("1"), QStringLiteral("40125"));
    // The backslash separates nested sections in the profile; the plain INI reader below finds the
    // same list under "History/40125".
    profile->WriteList(QStringLiteral("History\\40125"), {QStringLiteral("a"), QStringLiteral("b")});
    CAppSettings s;
    s.LoadHistory(*profile);
    // Saved into the profile it was loaded from, so the old count has to be removed and not merely
    // left unwritten.
    s.SaveHistory(*profile);
    QSettings w = Written();
    EXPECT_EQ(w.value(QStringLiteral("History/Count")).toInt(), 1);
    EXPECT_FALSE(w.contains(QStringLiteral("History/Num")));
    EXPECT_EQ(w.value(QStringLiteral("History/40125/1")).toString(), QStringLiteral("a"));
}

TEST_F(AppSettingsTest, HistoryOfSixtyIsSavedWithItsFirstFifty) {
    QStringList sixty;
    for (int i = 1; i <= 60; ++i) sixty << QString::number(i);
    CAppSettings saved;
    saved.history.Store(7, std::vector<QString>(sixty.begin(), sixty.end()));
    saved.SaveHistory(*profile);
    CAppSettings loaded;
    loaded.LoadHistory(*profile);
    // The entries "1" to "50"; the ten stored last are the ones dropped.
    const QStringList first = sixty.mid(0, 50);
    EXPECT_EQ(loaded.history.Copy(7), std::vector<QString>(first.begin(), first.end()));
}

// The custom expression columns of each table come back after a restart as they were
// saved, also when a list shrank since the last save or was written under the old count name.
TEST_F(AppSettingsTest, CustomColumnsOfEveryTableSurviveASaveAndLoad) {
    using Lists = std::map<int32_t, std::vector<S_NAMEDEXPRESSION>>;
    // Two tables, one of them with two columns, and a name with quotation marks that has to
    // survive the file's own quoting.
    const Lists first = {
        {40123,
         {{QStringLiteral("Growth"), u"Population * 2", 0}, {QStringLiteral("Rich \"ore\""), u"Resources > 5", 1}}},
        {40124, {{QStringLiteral("Fast"), u"Speed >= 10", 3}}}};
    // Leaves out table 40124 and the second column of 40123 and changes the first expression, so
    // anything left over from the first save would show.
    const Lists second = {{40123, {{QStringLiteral("Growth"), u"Population * 3", 0}}}};
    // Both passes use the same profile in this order; the second one has to remove what the first
    // one wrote.
    for (const Lists& saved : {first, second}) {
        CAppSettings written;
        written.tables.customColumns.Set(saved);
        written.SaveTrailers(*profile);
        // The second profile reads the file from disk, so the first must have written it out. This
        // plays the part of a restart.
        profile->Sync();
        auto reread = CProfile::FromFile(ini);
        CAppSettings loaded;
        loaded.LoadTrailers(*reread);
        EXPECT_EQ(loaded.tables.customColumns.Get(), saved);
    }
    QSettings w = Written();
    // One table is left of the two that the first pass saved.
    EXPECT_EQ(w.value(QStringLiteral("Trailers/Count")).toInt(), 1);
    EXPECT_EQ(w.value(QStringLiteral("Trailers/40123/1/Expression")).toString(), QStringLiteral("Population * 3"));

    // A list counted under the old translated name.
    profile->RemoveSection(QStringLiteral("Trailers"));
    // The section was just emptied, so no "Count" of the passes above can be found in place of
    // "Num". Both levels, the list of tables and the table's columns, use the old name.
    profile->WriteInt(QStringLiteral("Trailers"), QStringLiteral("Num"), 1);
    profile->WriteString(QStringLiteral("Trailers"), QStringLiteral("1"), QStringLiteral("40060"));
    profile->WriteInt(QStringLiteral("Trailers\\40060"), QStringLiteral("Num"), 1);
    profile->WriteString(QStringLiteral("Trailers\\40060\\1"), QStringLiteral("Name"), QStringLiteral("Old"));
    profile->WriteString(QStringLiteral("Trailers\\40060\\1"), QStringLiteral("Expression"), QStringLiteral("1"));
    CAppSettings old;
    old.LoadTrailers(*profile);
    Lists lists = old.tables.customColumns.Get();
    ASSERT_EQ(lists.size(), 1u);
    // The sizes are asserted first, because the lines below index the first element without a
    // check.
    ASSERT_EQ(lists[40060].size(), 1u);
    EXPECT_EQ(lists[40060][0].name, QStringLiteral("Old"));
    // No id was stored for this column, and a missing id loads as -1.
    EXPECT_EQ(lists[40060][0].id, -1);
}

TEST_F(AppSettingsTest, ScalarSettingsReadAsStored) {
    struct S_CASE {
        const char* flags;
        QByteArray mapFlags;
        uint8_t wantFlags;
        std::array<uint8_t, 3> wantMap;
    };
    // "0A" is read as two hexadecimal digits, 0x0A. "zz" is no number and "A" is one digit short,
    // so both give the default 0x02. Of five map bytes the first three are taken; a single 7F
    // replaces the first byte and leaves the defaults 62 and 02 behind it.
    const S_CASE cases[] = {
        {"0A", QByteArray(), 0x0A, {0x0F, 0x62, 0x02}},
        {"zz", QByteArray(), 0x02, {0x0F, 0x62, 0x02}},
        {"A", QByteArray(), 0x02, {0x0F, 0x62, 0x02}},
        {"", QByteArray("\x01\x02\x03\x04\x05", 5), 0x02, {0x01, 0x02, 0x03}},
        {"", QByteArray("\x7F", 1), 0x02, {0x7F, 0x62, 0x02}},
    };
    for (const S_CASE& c : cases) {
        auto p = CProfile::FromFile(dir.filePath(QStringLiteral("case.ini")));
        // Every case opens the same file, so what the case before it stored has to go first.
        p->RemoveSection(QStringLiteral("Settings"));
        // An empty text leaves the key out altogether, which tests the default and not an empty
        // value.
        if (*c.flags) p->WriteString(QStringLiteral("Settings"), QStringLiteral("Flags"), QLatin1String(c.flags));
        if (!c.mapFlags.isEmpty()) p->WriteBinary(QStringLiteral("Settings"), QStringLiteral("MapFlags"), c.mapFlags);
        CAppSettings s;
        s.LoadSettings(*p);
        EXPECT_EQ(s.flags, c.wantFlags) << c.flags;
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(s.drawMapMode.mapFlags[i], c.wantMap[i]) << c.flags << " byte " << i;
    }
}

TEST_F(AppSettingsTest, StoresNeverReadAreNeverWritten) {
    // What the user set stays when the program ended before reading it.
    profile->WriteString(QStringLiteral("Fonts"), QStringLiteral("Font.0"), QStringLiteral("20\tbold\tnormal\tMine"));
    profile->WriteString(QStringLiteral("Settings"), QStringLiteral("Flags"), QStringLiteral("0B"));
    profile->Sync();
    CAppSettings s;
    // None of the load functions has run on this object, so the save has nothing it may write.
    s.Save(*profile);
    QSettings w = Written();
    EXPECT_EQ(w.value(QStringLiteral("Fonts/Font.0")).toString(), QStringLiteral("20\tbold\tnormal\tMine"));
    EXPECT_EQ(w.value(QStringLiteral("Settings/Flags")).toString(), QStringLiteral("0B"));
    EXPECT_FALSE(w.contains(QStringLiteral("Colors/Color.0")));
    EXPECT_FALSE(w.contains(QStringLiteral("Filters/Count")));
}

TEST_F(AppSettingsTest, HotKeysAndMailRulesRoundTrip) {
    CAppSettings saved;
    // The two keys cover both kinds: a command with a destination and no text of its own, and a
    // command of -1 with a script text.
    saved.hotKeys[0x20041] = S_HOTKEYDEFINITION{7586, 32812, QString()};
    saved.hotKeys[0x10042] = S_HOTKEYDEFINITION{-1, 0, QStringLiteral("print(1)")};
    S_MAILRULE rule;
    rule.Name = QStringLiteral("To the game master");
    rule.Folder = QStringLiteral("GM");
    rule.Turn = 7;
    // The second rule has nothing but default values and must still come back as a rule of its
    // own.
    saved.mailRules.Set({rule, S_MAILRULE{}});
    saved.SaveHotkeys(*profile);
    saved.SaveRules(*profile);
    CAppSettings loaded;
    loaded.hotKeys[0x30043] = S_HOTKEYDEFINITION{};  // loading empties the table first
    loaded.LoadHotkeys(*profile);
    loaded.LoadRules(*profile);
    // Asserted before the loop, since indexing with a missing code would add it. An equal size
    // also shows that the entry put in before loading is gone.
    ASSERT_EQ(loaded.hotKeys.size(), saved.hotKeys.size());
    for (const auto& [code, d] : saved.hotKeys) {
        EXPECT_EQ(loaded.hotKeys[code].command, d.command);
        EXPECT_EQ(loaded.hotKeys[code].destination, d.destination);
        EXPECT_EQ(loaded.hotKeys[code].custom, d.custom);
    }
    EXPECT_EQ(loaded.mailRules.Get(), saved.mailRules.Get());
}

TEST_F(AppSettingsTest, FoldersEndInASlashAndAreCreated) {
    // Stored without a final slash, which the loaded folder must have.
    profile->WriteString(QStringLiteral("Settings"), QStringLiteral("DB"), dir.filePath(QStringLiteral("mine/games")));
    CAppSettings s;
    s.LoadFolders(*profile, dir.filePath(QStringLiteral("root")));
    EXPECT_EQ(s.folders.db.Get(), dir.filePath(QStringLiteral("mine/games/")));
    // Nothing is stored for this folder, so it falls back to a name under the given root.
    EXPECT_EQ(s.folders.server.Get(), dir.filePath(QStringLiteral("root/SrvRoot/")));
    EXPECT_EQ(s.folders.chatStorage.Get(), dir.filePath(QStringLiteral("root/ChatStorage/")));
    EXPECT_TRUE(s.CreateFolders().isEmpty());
    const S_APPFOLDERS& all = s.folders;
    // Pointers, because an initializer list cannot hold references and the folders need not be
    // copied.
    for (const CSyncString* f :
         {&all.db, &all.archive, &all.server, &all.transport, &all.macro, &all.aiData, &all.chatStorage})
        EXPECT_TRUE(QDir(f->Get()).exists()) << f->Get().toStdString();
}

}  // namespace
