/*
 * Checks how named table filters are saved to a profile, loaded again, renamed, deleted and
 * compiled. SerializeFilters works both ways, chosen by its last argument: true writes the set,
 * false adds the section's filters to the set passed in. A section holds a count, numbered entries
 * with the names, and one subsection per filter for its expression. The fixture gives each of its
 * tests a profile in a fresh temporary directory, while the TableFilterSet tests work in memory.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "client/foundation/StringTable.h"
#include "client/script/TableCatalog.h"
#include "client/script/statements/TableFilters.h"
#include "platform/Profile.h"

namespace {

// Sets only the text and the user value. That is enough for saving and loading; CompileFilters has
// to run before the condition counts as compiled.
S_COMPILEDEXPRESSION Condition(const std::u16string& text, int32_t userValue = 0) {
    S_COMPILEDEXPRESSION e;
    e.m_text = text;
    e.m_userValue = userValue;
    return e;
}

class TableFilters : public ::testing::Test {
protected:
    void SetUp() override { m_profile = CProfile::FromFile(m_dir.filePath(QStringLiteral("zelk.ini"))); }
    // Syncs first, so that the second profile reads from the file what the first one has written.
    std::unique_ptr<CProfile> Reopen() {
        m_profile->Sync();
        return CProfile::FromFile(m_dir.filePath(QStringLiteral("zelk.ini")));
    }
    // Declared before the profile, so the profile is destroyed first, while its directory still
    // exists.
    QTemporaryDir m_dir;
    std::unique_ptr<CProfile> m_profile;
};

TEST_F(TableFilters, RoundTripThroughTheProfile) {
    // Three of the names hold a slash, a backslash, two dots or a percent sign, which a path or a
    // key could give a meaning of its own. They must come back unchanged.
    FILTER_SET saved{{QStringLiteral("Big"), Condition(u"{Mass} > 100", 3)},
                     {QStringLiteral("Armed"), Condition(u"{Attack} > 0")},
                     {QStringLiteral("a/b\\c"), Condition(u"1")},
                     {QStringLiteral(".."), Condition(u"2")},
                     {QStringLiteral("50%"), Condition(u"3")}};
    const QString section = FilterSection(40101);
    EXPECT_EQ(section, QStringLiteral("Filters\\40101"));
    SerializeFilters(*m_profile, section, saved, true);

    auto profile = Reopen();
    // The count sits under a fixed key, names in name order.
    EXPECT_EQ(profile->GetInt(section, QStringLiteral("Count")), 5);
    // The dot sorts before digits and letters, so ".." gets number 1.
    EXPECT_EQ(profile->GetString(section, QStringLiteral("1")), QStringLiteral(".."));
    // Names never nest or leave the table's section.
    EXPECT_EQ(profile->Subsections(QStringLiteral("Filters")), QStringList{QStringLiteral("40101")});
    EXPECT_EQ(profile->Subsections(section).size(), 5);

    FILTER_SET loaded;
    SerializeFilters(*profile, section, loaded, false);
    ASSERT_EQ(loaded.size(), saved.size());
    for (const auto& [name, condition] : saved) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_EQ(loaded.count(name), 1u);
        EXPECT_EQ(loaded[name].m_text, condition.m_text);
        EXPECT_EQ(loaded[name].m_userValue, condition.m_userValue);
    }
}

TEST_F(TableFilters, SavingAgainDropsDeletedFilters) {
    const QString section = FilterSection(7);
    FILTER_SET filters{{QStringLiteral("a"), Condition(u"1")}, {QStringLiteral("b"), Condition(u"2")}};
    SerializeFilters(*m_profile, section, filters, true);
    DeleteFilter(filters, QStringLiteral("a"));
    // The second save has to remove the subsection of "a" as well as write "b"; otherwise the old
    // subsection would still be listed.
    SerializeFilters(*m_profile, section, filters, true);
    EXPECT_EQ(m_profile->Subsections(section), QStringList{QStringLiteral("b")});
    FILTER_SET loaded;
    SerializeFilters(*m_profile, section, loaded, false);
    EXPECT_EQ(loaded.size(), 1u);
}

TEST_F(TableFilters, GapsInTheNumberingAreSkipped) {
    const QString section = FilterSection(7);
    // The count is 3 but entry 2 is missing. Loading must go on to the count, since stopping at
    // the first gap would lose "third".
    m_profile->WriteInt(section, QStringLiteral("Count"), 3);
    m_profile->WriteString(section, QStringLiteral("1"), QStringLiteral("first"));
    m_profile->WriteString(section + QStringLiteral("\\first"), QStringLiteral("Expression"), QStringLiteral("1"));
    m_profile->WriteString(section, QStringLiteral("3"), QStringLiteral("third"));
    m_profile->WriteString(section + QStringLiteral("\\third"), QStringLiteral("Expression"), QStringLiteral("3"));
    // Loading adds to the set: "kept" stays beside "first" and "third", which makes three.
    FILTER_SET loaded{{QStringLiteral("kept"), Condition(u"0")}};
    SerializeFilters(*m_profile, section, loaded, false);
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[QStringLiteral("third")].m_text, u"3");
}

TEST_F(TableFilters, ProfileWithTheOldTranslatedCountKeyStillLoads) {
    // The older count key is the text of a string table entry, so that text is set before the
    // count is written under it. No "Count" key exists here.
    CStringTable::Set(40007, QStringLiteral("Filters count"));
    const QString section = FilterSection(9);
    m_profile->WriteInt(section, QStringLiteral("Filters count"), 1);
    m_profile->WriteString(section, QStringLiteral("1"), QStringLiteral("old"));
    m_profile->WriteString(section + QStringLiteral("\\old"), QStringLiteral("Expression"), QStringLiteral("5"));
    FILTER_SET loaded;
    SerializeFilters(*m_profile, section, loaded, false);
    EXPECT_EQ(loaded.count(QStringLiteral("old")), 1u);
}

TEST(TableFilterSet, RenameDeleteAndCollect) {
    FILTER_SET filters{{QStringLiteral("a"), Condition(u"1")}, {QStringLiteral("b"), Condition(u"2")}};
    RenameFilter(QStringLiteral("a"), filters, QStringLiteral("b"));  // replaces b, removes a
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[QStringLiteral("b")].m_text, u"1");
    // Unknown names must change nothing, and renaming "b" to itself must not erase it, as storing
    // under the new name and then removing the old one would.
    RenameFilter(QStringLiteral("missing"), filters, QStringLiteral("c"));
    DeleteFilter(filters, QStringLiteral("missing"));
    RenameFilter(QStringLiteral("b"), filters, QStringLiteral("b"));
    ASSERT_EQ(filters.size(), 1u);
    RenameFilter(QStringLiteral("b"), filters, QStringLiteral("c"));
    EXPECT_EQ(filters.count(QStringLiteral("c")), 1u);

    QStringList names{QStringLiteral("c"), QStringLiteral("x")};
    filters[QStringLiteral("d")] = Condition(u"3");
    // "c" is already listed and is not added twice, "x" stays though no filter has that name, and
    // "d" goes to the end.
    CollectFilterNames(filters, names);
    EXPECT_EQ(names, (QStringList{QStringLiteral("c"), QStringLiteral("x"), QStringLiteral("d")}));
    DeleteFilter(filters, QStringLiteral("c"));
    EXPECT_EQ(filters.size(), 1u);
}

TEST(TableFilterSet, CompileMarksConditionsThatDoNotCompile) {
    FILTER_SET filters{{QStringLiteral("good"), Condition(u"1 + 2")}, {QStringLiteral("bad"), Condition(u"a\tb")}};
    CTableCatalog tables;
    // "bad" comes before "good" in name order, so its failure must not stop the conditions after
    // it from being compiled.
    CompileFilters(tables, filters, 7);
    EXPECT_TRUE(filters[QStringLiteral("good")].IsCompiled());
    EXPECT_FALSE(filters[QStringLiteral("bad")].IsCompiled());
}

}  // namespace
