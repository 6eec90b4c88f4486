/*
 * Tests the path from a query text to the rows it yields. The parser splits the text into columns,
 * table, target and condition, checks names against the table catalog and compiles the condition,
 * which is then run against single rows. The second half fills an items list by hand and reads it
 * through its cursor, into map variables or back into table rows. Both halves use the six-column
 * table that the base fixture registers.
 */
#include "ScriptFixture.h"
#include "client/foundation/StringIds.h"
#include "client/script/ItemsList.h"
#include "client/script/QueryParser.h"
#include "client/script/TableCatalog.h"

namespace {

class QueryTest : public ScriptTest {
protected:
    // The parser takes its error texts from the string table, so short ones are set here for the
    // tests to compare with. The base SetUp runs first because it registers the table the queries
    // name.
    void SetUp() override {
        ScriptTest::SetUp();
        CStringTable::Set(STRID::QueryNoFrom, QStringLiteral("No from"));
        CStringTable::Set(STRID::QueryBadWord, QStringLiteral("Bad word"));
        CStringTable::Set(STRID::QueryNoTable, QStringLiteral("No table %s"));
        CStringTable::Set(STRID::QueryNoColumn, QStringLiteral("No column %s in %s"));
        CStringTable::Set(CItemsList::kNotMapTextId, QStringLiteral("Not a map"));
    }
};

TEST_F(QueryTest, ParsesClauses) {
    // The flag all is true only for a lone star: "*, Name" clears it and yields no columns, not
    // even Name. Without a from clause, which passes only when fromRequired is false, the table id
    // is -1. Both "where" and "if" start a condition, whose text is kept as typed.
    struct Case {
        const char16_t* text;
        bool fromRequired;
        std::vector<std::u16string> columns;
        const char16_t* table;
        const char16_t* target;
        int32_t tableId;
        bool all;
        const char16_t* condition;
    } cases[] = {
        {u"select Name, Owner from planets", true, {u"Name", u"Owner"}, u"planets", u"", kTable, false, u""},
        {u"select * from PLANETS to list all", true, {}, u"PLANETS", u"list", kTable, true, u""},
        {u"select *, Name from planets", true, {}, u"planets", u"", kTable, false, u""},
        {u"select from planets where {Arm}>4", true, {}, u"planets", u"", kTable, false, u"{Arm}>4"},
        {u"select Name from planets to out if {Arm} > 4",
         true,
         {u"Name"},
         u"planets",
         u"out",
         kTable,
         false,
         u"{Arm} > 4"},
        {u"list\tName;from planets", true, {u"Name"}, u"planets", u"", kTable, false, u""},
        {u"query", false, {}, u"", u"", -1, false, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        // A new parser for each text, so no clause of an earlier case can show up in a later one.
        CQueryParser q;
        ASSERT_TRUE(q.Parse(tables, c.text, c.fromRequired)) << q.m_error.toStdString();
        EXPECT_EQ(q.m_columns, c.columns);
        EXPECT_EQ(q.m_table, c.table);
        EXPECT_EQ(q.m_target, c.target);
        EXPECT_EQ(q.m_tableId, c.tableId);
        EXPECT_EQ(q.m_all != 0, c.all);
        EXPECT_EQ(q.m_condition.m_text, c.condition);
    }
}

// Table names are matched without regard to case, as PLANETS in the test above shows, but column
// names are not: "name" is refused where "Name" is accepted.
TEST_F(QueryTest, RefusesBadClauses) {
    struct Case {
        const char16_t* text;
        const char* error;
    } cases[] = {
        {u"select Name", "No from"},
        {u"select Name from planets sorted", "Bad word"},
        {u"select Name from moons", "No table moons"},
        {u"select name from planets", "No column name in planets"},
    };
    for (const auto& c : cases) {
        CQueryParser q;
        EXPECT_FALSE(q.Parse(tables, c.text, true)) << Narrow(c.text);
        EXPECT_EQ(q.m_error.toStdString(), c.error) << Narrow(c.text);
    }
    // The clauses are well formed here and the condition is what fails, so the parser hands on the
    // syntax error of the expression. The fixture sets no text for that id, hence the comparison
    // with whatever the string table returns.
    CQueryParser q;
    EXPECT_FALSE(q.Parse(tables, u"select Name from planets where (1,2)", true));
    EXPECT_EQ(q.m_error, CStringTable::Get(STRID::SyntaxError));
}

TEST_F(QueryTest, ConditionSelectsRowsThroughTheDocument) {
    CQueryParser q;
    ASSERT_TRUE(q.Parse(tables, u"select Name from planets where {Arm}>4", true));
    // Cell 0 belongs to the column Arm. The fixture's row holds 10 there and passes {Arm}>4, while
    // this one holds 2 and fails.
    CTableItem weak;
    weak.GetCell(0).SetInt(2);
    VALUE_STACK st;
    EXPECT_TRUE(q.m_condition.IsTrue(st, &row, q.m_tableId, nullptr, nullptr));
    EXPECT_FALSE(q.m_condition.IsTrue(st, &weak, q.m_tableId, nullptr, nullptr));
}

class ItemsListTest : public QueryTest {
protected:
    void SetUp() override {
        QueryTest::SetUp();
        // Has to follow the base SetUp, which puts the header of kTable into the catalog.
        header = tables.Header(kTable);
    }
    // Fills only cells 0 and 4, the columns Arm and Name; the other cells stay as a new row has
    // them.
    CTableItem MakeRow(const char16_t* name, int arm) {
        CTableItem r;
        r.GetCell(0).SetInt(arm);
        r.GetCell(4).SetText(name);
        return r;
    }
    // Writes a successful read as "Name/Arm" and a failed one as "-", so a single vector shows
    // both the order of the rows and where the list ran out. The same map variable receives one
    // entry after another.
    std::vector<std::string> Walk(CItemsList& list, bool forward, int reads) {
        std::vector<std::string> out;
        S_VARIABLE entry(VK_MAP);
        QString error;
        for (int i = 0; i < reads; ++i) {
            bool ok = forward ? list.ReadNext(entry, error) : list.ReadPrev(entry, error);
            out.push_back(ok ? Narrow(entry.GetPairs()[u"Name"]) + "/" + Narrow(entry.GetPairs()[u"Arm"]) : "-");
        }
        return out;
    }
    CTableHeader header;
};

TEST_F(ItemsListTest, WalksSelectedRowsForwardsAndBackwards) {
    // The columns are asked for in another case than the header's, yet both are selected and Walk
    // finds their values under Name and Arm.
    CItemsList list(header, {u"name", u"ARM"});
    EXPECT_EQ(list.SelectedCount(), 2);
    for (auto [name, arm] : {std::pair{u"Earth", 10}, {u"Mars", 3}, {u"Venus", 7}}) {
        CTableItem r = MakeRow(name, arm);
        list.AddRow(r);
    }
    // The fourth read fails at the end and also rewinds the cursor, so the fifth starts again with
    // Earth.
    EXPECT_EQ(Walk(list, true, 5), (std::vector<std::string>{"Earth/10", "Mars/3", "Venus/7", "-", "Earth/10"}));
    // A second list, so that the backward walk begins with a cursor that has not been moved: the
    // first ReadPrev gives the last row. Running off the front rewinds too, and Venus follows the
    // failed read.
    CItemsList back(header, {u"Name", u"Arm"});
    for (auto [name, arm] : {std::pair{u"Earth", 10}, {u"Mars", 3}, {u"Venus", 7}}) {
        CTableItem r = MakeRow(name, arm);
        back.AddRow(r);
    }
    EXPECT_EQ(Walk(back, false, 6),
              (std::vector<std::string>{"Venus/7", "Mars/3", "Earth/10", "-", "Venus/7", "Mars/3"}));
}

// With one row, reads alternate between success and failure. An empty list fails on each read in
// both directions, since rewinding finds nothing to return.
TEST_F(ItemsListTest, ListOfOneEntryAndEmptyList) {
    CItemsList one(header, {u"Name", u"Arm"});
    CTableItem r = MakeRow(u"Earth", 1);
    one.AddRow(r);
    EXPECT_EQ(Walk(one, false, 3), (std::vector<std::string>{"Earth/1", "-", "Earth/1"}));
    CItemsList none(header, {});
    EXPECT_EQ(Walk(none, true, 2), (std::vector<std::string>{"-", "-"}));
    EXPECT_EQ(Walk(none, false, 2), (std::vector<std::string>{"-", "-"}));
}

TEST_F(ItemsListTest, ReadingNeedsAMapVariable) {
    CItemsList list(header, {});
    CTableItem r = MakeRow(u"Earth", 1);
    list.AddRow(r);
    S_VARIABLE number(1.0f);
    QString error;
    // The refusal comes before anything is written or moved: the variable stays a number, and the
    // list's only row is still there for the read further down.
    EXPECT_FALSE(list.ReadNext(number, error));
    EXPECT_EQ(error, QStringLiteral("Not a map"));
    EXPECT_EQ(number.Kind(), VK_NUMBER);
    // A reference to a shared map receives the entry.
    S_VARIABLE shared(VK_MAP), local;
    // The entry is written through the reference, so it is the shared map that is checked
    // afterwards and not local.
    local.SetReference(&shared);
    error.clear();
    EXPECT_TRUE(list.ReadNext(local, error));
    EXPECT_EQ(shared.GetPairs()[u"Name"], u"Earth");
    // Naming no columns selects the whole header, so the entry has six pairs although the row set
    // only two cells.
    EXPECT_EQ(shared.GetPairs().size(), 6u);
}

TEST_F(ItemsListTest, ColumnsAndStoringBack) {
    CItemsList list(header, {u"Owner", u"Name"});
    std::vector<std::pair<int, std::u16string>> columns;
    list.GetColumns(columns);
    // GetColumns answers in header order with cell indexes, not in the order Owner, Name given to
    // the constructor.
    EXPECT_EQ(columns, (std::vector<std::pair<int, std::u16string>>{{4, u"Name"}, {5, u"Owner"}}));
    std::vector<std::u16string> wanted{u"Owner", u"Arm", u"Name"};
    std::vector<std::pair<int, std::u16string>> picked;
    // SelectColumns keeps the caller's order instead, and edits wanted in place: Arm is struck out
    // because this list does not carry it.
    list.SelectColumns(wanted, picked);
    EXPECT_EQ(wanted, (std::vector<std::u16string>{u"Owner", u"Name"}));
    EXPECT_EQ(picked, (std::vector<std::pair<int, std::u16string>>{{5, u"Owner"}, {4, u"Name"}}));

    CTableItem source = MakeRow(u"Earth", 1);
    source.GetCell(5).SetText(u"Zorg");
    list.AddRow(source);
    CTableItem target;
    // Copies the next row's selected cells to the same indexes of the target and moves on, so with
    // one row the second call has nothing to store and returns false.
    EXPECT_TRUE(list.StoreNext(target));
    EXPECT_EQ(target.GetCell(4).m_text, u"Earth");
    EXPECT_EQ(target.GetCell(5).m_text, u"Zorg");
    EXPECT_FALSE(list.StoreNext(target));
}

}  // namespace
