// The tables' catalog as an object of its own: every owner's catalog keeps
// its column sets, table names and named filters apart from any other, and
// its look-ups add only what they say they add.
#include <gtest/gtest.h>

#include <QString>

#include "client/script/TableCatalog.h"

namespace {

constexpr int32_t kTable = 9401;

CTableHeader Columns(int count) {
    CTableHeader h;
    for (int i = 0; i < count; ++i) h.SetColumn(i, S_BUILTINCOLUMN{9410 + i, 0, 0, 0, 0, 0, 40});
    h.Rebuild();
    return h;
}

size_t Entries(const CTableCatalog& catalog) {
    CObjectLock lock(&catalog.headers);
    return catalog.headers.Value().size();
}

// What one owner puts in its catalog never shows in another's: the column
// sets, the table names and the named filters are each the owner's own.
TEST(TableCatalog, TwoCatalogsAreIndependent) {
    CTableCatalog first, second;
    first.SetHeader(kTable, Columns(3));
    {
        CObjectLock lock(&first.names);
        first.names.Value()[u"planets"] = kTable;
    }
    CTableCatalog::FilterSet set;
    set[QStringLiteral("big")].SetExpression(&first, u"1>0", kTable, true);
    first.SetFilters(kTable, set);

    EXPECT_EQ(first.FindHeader(kTable).m_columns.size(), 3u);
    EXPECT_EQ(first.FindTableId(u"Planets"), kTable);
    EXPECT_EQ(first.Filters(kTable).size(), 1u);
    S_COMPILEDEXPRESSION out;
    EXPECT_TRUE(first.CopyFilter(kTable, QStringLiteral("big"), out));

    EXPECT_TRUE(second.FindHeader(kTable).m_columns.empty());
    EXPECT_EQ(second.FindTableId(u"planets"), -1);
    EXPECT_TRUE(second.Filters(kTable).empty());
    EXPECT_FALSE(second.CopyFilter(kTable, QStringLiteral("big"), out));

    // And the other way round: a change in the second leaves the first as it was.
    second.SetHeader(kTable, Columns(1));
    EXPECT_EQ(first.FindHeader(kTable).m_columns.size(), 3u);
}

// Header keeps an empty set for a table without one (it is written back with
// the others); FindHeader only reads.
TEST(TableCatalog, OnlyHeaderAddsAnEmptySet) {
    CTableCatalog catalog;
    EXPECT_TRUE(catalog.FindHeader(kTable).m_columns.empty());
    EXPECT_EQ(Entries(catalog), 0u);
    EXPECT_TRUE(catalog.Header(kTable).m_columns.empty());
    EXPECT_EQ(Entries(catalog), 1u);
}

// The default columns go in only where the table has none or could not read
// its set back (a saved line that did not parse leaves a column without a
// name); a user's set read back whole stays.
TEST(TableCatalog, DefaultColumnsFillOnlyAMissingEmptyOrUnreadSet) {
    struct Case {
        const char* name;
        int before;   // -1: no entry at all
        bool unread;  // the set's second column could not be read back
        size_t after;
    };
    for (const Case& c : {Case{"missing", -1, false, 4u}, Case{"empty", 0, false, 4u},
                          Case{"the user's own", 2, false, 2u}, Case{"an unread column", 2, true, 4u}}) {
        CTableCatalog catalog;
        if (c.before >= 0) {
            CTableHeader set = Columns(c.before);
            if (c.unread) set.m_columns[1] = S_TABLECELLHEADER();
            catalog.SetHeader(kTable, set);
        }
        catalog.InstallDefaultHeader(kTable, Columns(4));
        const CTableHeader found = catalog.FindHeader(kTable);
        EXPECT_EQ(found.m_columns.size(), c.after) << c.name;
        for (const S_TABLECELLHEADER& column : found.m_columns) EXPECT_FALSE(column.m_name.isEmpty()) << c.name;
    }
}

}  // namespace
