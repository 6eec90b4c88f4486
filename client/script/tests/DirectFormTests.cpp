// The direct form of filter expressions must answer exactly as the general
// evaluator does, on every kind of cell, and hand over to it whenever a value
// needs converting; a table filtered in one call must match row by row.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "client/foundation/SmartPtr.h"
#include "client/foundation/StringTable.h"
#include "client/foundation/Text.h"
#include "client/script/CompiledExpression.h"
#include "client/script/DirectProgram.h"
#include "client/script/TableCatalog.h"
#include "client/script/TableItem.h"

namespace {

constexpr int32_t kTable = 9301;

std::string Narrow(const std::u16string& s) { return WStringToCString(s).toStdString(); }

class DirectFormTest : public ::testing::Test {
protected:
    // The column set the expressions compile against.
    CTableCatalog tables;

    void SetUp() override {
        const char* names[] = {"I", "F", "T", "E", "N", "Q", "D", "M"};
        CTableHeader h;
        for (int i = 0; i < 8; ++i) {
            CStringTable::Set(9401 + i, QString::fromLatin1(names[i]));
            h.SetColumn(i, S_BUILTINCOLUMN{9401 + i, 0, 0, 0, 0, 0, 40});
        }
        CObjectLock lock(&tables.headers);
        tables.headers.Value()[kTable] = h;
    }

    // Rows with every kind of cell: integer, float, text, empty text, a
    // text that starts with a number, NaN, a date not yet formatted, and a
    // negative integer. The short row lacks most columns.
    std::vector<CTableItem> Rows() {
        std::vector<CTableItem> rows(4);
        for (int r = 0; r < 3; ++r) {
            CTableItem& row = rows[size_t(r)];
            row.GetCell(0).SetInt(10 + r);
            row.GetCell(1).SetFloat(r == 2 ? 10.0f : 40.5f);
            row.GetCell(2).SetText(r == 1 ? u"Zorg" : u"Earth");
            row.GetCell(3).SetText(u"");
            row.GetCell(4).SetText(u"12abc");
            row.GetCell(5).SetFloat(std::numeric_limits<float>::quiet_NaN());
            row.GetCell(6).SetTime(86400 * 365);
            row.GetCell(7).SetInt(-3 - r);
        }
        rows[3].GetCell(0).SetInt(7);
        return rows;
    }

    S_COMPILEDEXPRESSION Compile(const std::u16string& text) {
        S_COMPILEDEXPRESSION e;
        e.SetExpression(&tables, text, kTable, true);
        return e;
    }

    // The general evaluator's answers, which the entry points must match.
    struct Answer {
        bool truth = false;
        std::u16string text;
        bool failed = false;
    };
    static Answer General(const S_COMPILEDEXPRESSION& e, CTableItem& row) {
        VALUE_STACK st;
        Answer a;
        try {
            e.Run(st, &row, kTable, nullptr, nullptr);
        } catch (const std::exception&) {
            a.failed = true;
            return a;
        }
        if (st.empty()) return a;
        S_VARIABLE top = st.back();
        a.truth = top.IsNumber() ? top.GetNumber() != 0 : !S_VARIABLE(top).GetString().empty();
        a.text = top.GetString();
        return a;
    }
};

TEST_F(DirectFormTest, AnswersAsTheGeneralEvaluatorOnEveryKindOfCell) {
    struct Case {
        const char16_t* text;
        bool direct;  // whether the expression has a direct form at all
    } cases[] = {
        {u"{I}>{F}", true},
        {u"{I}>5 && {F}<50", true},
        {u"{I}>50 || {T}==\"Zorg\"", true},
        {u"{T}==\"Zorg\" || {T}==\"Earth\" || {I}<0", true},
        {u"len({T})>4 && {T}!=\"Mars\"", true},
        {u"{T}>=\"E\" && {T}<=\"Z\"", true},
        {u"{Q}=={Q}", true},
        {u"{Q}!={Q} && 1", true},
        {u"{Q}<1 || {Q}>=1", true},
        {u"{E}==\"\"", true},
        {u"{M}<0 && {Nope}==0", true},
        // Mixed kinds hand over to the general evaluator (a number's text).
        {u"{T}>1", true},
        {u"{I}==\"10\"", true},
        {u"len({I})", true},
        {u"{D}==\"x\"", true},
        // ... unless the left side already decided.
        {u"0 && {T}>1", true},
        {u"1 || len({I})", true},
        {u"{I}>100 && {D}==\"x\"", true},
        // Arithmetic, remainders, bits and the pure functions.
        {u"{I}*2+{F}/2-1", true},
        {u"{I}%3 + {M}%0", true},
        {u"{N}%5", true},
        {u"{N}+1", true},
        {u"1+{N}", true},
        {u"{I}&6 | 1 ^ {M}", true},
        {u"{I} ^^ {E}", true},
        {u"-{I} + !{E}", true},
        {u"-{T}", true},
        {u"!{N}", true},
        {u"abs({M}) + round({F}) + int({F})", true},
        {u"abs({T})", true},
        {u"round({N})", true},
        {u"len({T})+len({E})", true},
        {u"({I}>5) + ({F}>5)", true},
        {u"{I}>5 && ({T}==\"Zorg\" || {F}>20)", true},
        {u"{T}", true},
        {u"{E}", true},
        {u"{I}/0", true},
        // Beyond the direct form.
        {u"{T}:\"!\"", false},
        {u"mkupr({T})", false},
        {u"x+1", false},
        {u"if({I}>5,1,2)", false},
    };
    std::vector<CTableItem> rows = Rows();
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        S_COMPILEDEXPRESSION e = Compile(c.text);
        ASSERT_TRUE(e.IsCompiled()) << Narrow(c.text);
        EXPECT_EQ(e.m_direct != nullptr, c.direct) << Narrow(c.text);
        for (size_t r = 0; r < rows.size(); ++r) {
            // The general answer comes from a copy of the row: reading a date
            // formats its text, which the direct form must not depend on.
            CTableItem copy = rows[r];
            const Answer want = General(e, copy);
            EXPECT_FALSE(want.failed && e.m_direct) << "row " << r;
            VALUE_STACK st;
            EXPECT_EQ(e.IsTrue(st, &rows[r], kTable, nullptr, nullptr), want.truth) << Narrow(c.text) << " row " << r;
            EXPECT_EQ(Narrow(e.EvaluateToString(st, &rows[r], kTable, nullptr, nullptr)), Narrow(want.text))
                << Narrow(c.text) << " row " << r;
            EXPECT_EQ(Narrow(e.Evaluate(st, &rows[r], kTable, nullptr, nullptr).GetString()),
                      want.failed ? "0" : Narrow(want.text))
                << Narrow(c.text) << " row " << r;
            if (!want.failed) {
                EXPECT_TRUE(st.empty());
            }
        }
    }
}

TEST_F(DirectFormTest, CopiesAndByteFormsKeepItAndHandEditsDropIt) {
    S_COMPILEDEXPRESSION e = Compile(u"{I}>5 && {T}==\"Earth\"");
    ASSERT_NE(e.m_direct, nullptr);
    S_COMPILEDEXPRESSION copy = e;
    EXPECT_EQ(copy.m_direct, e.m_direct);
    S_COMPILEDEXPRESSION loaded;
    const auto bytes = e.ToBytes();
    ASSERT_TRUE(loaded.FromBytes(bytes.data(), bytes.size()));
    EXPECT_NE(loaded.m_direct, nullptr);

    std::vector<CTableItem> rows = Rows();
    VALUE_STACK st;
    for (auto* x : {&e, &copy, &loaded}) {
        EXPECT_TRUE(x->IsTrue(st, &rows[0], kTable, nullptr, nullptr));
        EXPECT_FALSE(x->IsTrue(st, &rows[1], kTable, nullptr, nullptr));
    }
    // A program shortened by hand runs as it now stands: "{I}>5 &&" leaves
    // too little for "&&", which the general evaluator reports.
    copy.m_program.erase(copy.m_program.begin() + 3, copy.m_program.begin() + 6);
    EXPECT_FALSE(copy.IsTrue(st, &rows[0], kTable, nullptr, nullptr));
}

// The batch filter decides a flat filter's terms over blocks of rows, with
// numbers compared straight on the cells and texts compared by length
// first (a short literal unit by unit), reading the cells unchecked in a
// block whose rows all have them: every operator on every pair of operand
// kinds must answer as the general evaluator does, on rows of every kind
// of cell, rows that lack columns and empty pointers, across several
// blocks, some of whole rows only.
TEST_F(DirectFormTest, FilteringInBlocksAnswersAsTheGeneralEvaluator) {
    std::vector<CTableItem> kinds = Rows();
    // Texts of the literal's length that differ in a unit, a long text kept
    // apart from its cell, and numbers that compare equal though written apart.
    kinds.push_back(kinds[0]);
    kinds.back().GetCell(2).SetText(u"Zorh");
    kinds.back().GetCell(1).SetFloat(-0.0f);
    kinds.back().GetCell(0).SetInt(0);
    kinds.push_back(kinds[1]);
    kinds.back().GetCell(2).SetText(u"Proxima Centauri");
    kinds.back().GetCell(4).SetText(u"Proxima Centaurj");
    kinds.back().GetCell(1).SetFloat(11.0f);
    kinds.back().GetCell(0).SetInt(11);
    // Texts of one, two and eight units (the longest compared unit by unit),
    // one of nine kept apart from its cell, and a number whose shown text
    // is a literal's.
    kinds.push_back(kinds[2]);
    kinds.back().GetCell(2).SetText(u"Io");
    kinds.back().GetCell(4).SetText(u"Z");
    kinds.push_back(kinds[0]);
    kinds.back().GetCell(2).SetText(u"Zorgon12");
    kinds.back().GetCell(4).SetText(u"Zorgon123");
    kinds.push_back(kinds[1]);
    kinds.back().GetCell(2).SetInt(1234);
    kinds.back().GetCell(2).UpdateText();
    kinds.back().GetCell(4).SetText(u"Zorgon13");
    const std::vector<CTableItem> whole(kinds.begin() + 4, kinds.end());
    for (size_t k = 0; k < 3; ++k) kinds.push_back(kinds[k]);
    kinds.push_back(CTableItem());  // no cells at all
    std::vector<AUTO::CSmartPtr<CTableItem>> table;
    // Two blocks of rows that have every column, then rows of every kind.
    for (size_t i = 0; i < 128; ++i) {
        table.emplace_back();
        table.back().CreateNew();
        *table.back() = whole[i % whole.size()];
    }
    for (size_t i = 0; i < 203; ++i) {
        AUTO::CSmartPtr<CTableItem> p;
        if (i % 31 != 7) {
            p.CreateNew();
            *p = kinds[i % kinds.size()];
        }
        table.push_back(p);
    }
    // Short texts written over longer ones in place: a buffer kept apart
    // from the cell, and units of the longer text left past the end of a
    // short one held in the cell itself.
    for (size_t i = 0; i < table.size(); ++i) {
        if (!table[i] || table[i]->m_cells.size() < 3) continue;
        S_TABLECELL& t = table[i]->GetCell(2);
        const char16_t* first[] = {u"Zorgons", u"Zorg", u"Zorgons", u"Zora"};
        const char16_t* then[] = {u"Zorg", u"Zo", u"Zo", u""};
        if (i % 13 < 4) {
            t.SetText(first[i % 13]);
            t.SetText(then[i % 13]);
        }
    }
    const char16_t* filters[] = {
        u"{I}>{F}",
        u"{I}<{F}",
        u"{I}>={F}",
        u"{I}<={F}",
        u"{I}=={F}",
        u"{I}!={F}",
        u"{Q}>{I}",
        u"{Q}<{I}",
        u"{Q}>={Q}",
        u"{Q}<={Q}",
        u"{Q}=={Q}",
        u"{Q}!={Q}",
        u"{I}>10.5",
        u"11<={I}",
        u"{F}==0",
        u"0!={F}",
        u"{M}<0",
        u"{Nope}==0",
        u"{Nope}>=1",
        u"{T}==\"Zorg\"",
        u"{T}!=\"Zorg\"",
        u"\"Earth\"=={T}",
        u"{T}==\"Proxima Centauri\"",
        u"{T}=={N}",
        u"{T}!={N}",
        u"{T}>{N}",
        u"{T}<=\"Mars\"",
        u"{E}==\"\"",
        u"{E}!=\"\"",
        u"len({T})>4",
        u"len({T})==16",
        u"len({E})<1",
        u"3<len({N})",
        u"len({I})>1",
        u"{T}>1",
        u"{I}==\"10\"",
        u"{D}==\"x\"",
        u"{D}>0",
        u"{T}=={I}",
        u"{I}>10 && {T}==\"Zorg\"",
        u"{I}>11 || {T}!=\"Earth\"",
        u"{F}>20 && len({T})>3 && {Q}!=1",
        u"{I}<11 || {D}==\"x\" || {T}==\"Zorh\"",
        u"{T}==\"Io\"",
        u"\"Z\"!={N}",
        u"{T}==\"1234\"",
        u"{T}!=\"1234\"",
        u"\"Zorgon12\"=={T}",
        u"{N}==\"Zorgon123\"",
        u"{N}!=\"Zorgon13\"",
        u"len({T})<=8",
        u"{I}>11 || len({T})==2 || {T}==\"Io\"",
        u"{F}<=40.5 && {T}!=\"Io\" && len({N})>=5 && {N}!=\"Z\"",
        u"{Q}=={Q} || {I}>=11 || {N}==\"Zorgon123\"",
        u"{T}==\"Zo\"",
        u"{T}!=\"Zo\"",
        u"\"Zor\"=={T}",
        u"{T}==\"\"",
        u"{T}!=\"Zora\" && {T}!=\"Zorg\"",
    };
    for (const char16_t* text : filters) {
        SCOPED_TRACE(Narrow(text));
        S_COMPILEDEXPRESSION e = Compile(text);
        ASSERT_TRUE(e.IsCompiled());
        ASSERT_NE(FlatDirectForm(e), nullptr);
        VALUE_STACK st;
        std::vector<uint8_t> pass(5, 9);
        const size_t n = e.FilterRows(st, table.data(), table.size(), kTable, nullptr, nullptr, pass);
        ASSERT_EQ(pass.size(), table.size());
        size_t expected = 0;
        for (size_t i = 0; i < table.size(); ++i) {
            bool want = false;
            if (table[i]) {
                CTableItem copy = *table[i];
                const Answer a = General(e, copy);
                want = !a.failed && a.truth;
            }
            EXPECT_EQ(int(pass[i]), int(want)) << "row " << i;
            expected += want;
        }
        EXPECT_EQ(n, expected);
    }
}

TEST_F(DirectFormTest, FilteringATableInOneCallMatchesRowByRow) {
    const std::vector<CTableItem> base = Rows();
    std::vector<AUTO::CSmartPtr<CTableItem>> table;
    // Enough rows to cross the blocks the table is read in, with empty
    // pointers and rows that need the general evaluator among them.
    for (size_t i = 0; i < 517; ++i) {
        AUTO::CSmartPtr<CTableItem> p;
        if (i % 97 != 5) {
            p.CreateNew();
            *p = base[i % base.size()];
            p->GetCell(0).SetInt(int(i % 23));
        }
        table.push_back(p);
    }
    for (const char16_t* text : {u"{I}>11 && {T}==\"Earth\"", u"{I}>11 || {D}==\"x\"", u"{T}:\"\"", u"{T}>1"}) {
        S_COMPILEDEXPRESSION e = Compile(text);
        VALUE_STACK st;
        std::vector<uint8_t> pass;
        const size_t n = e.FilterRows(st, table.data(), table.size(), kTable, nullptr, nullptr, pass);
        ASSERT_EQ(pass.size(), table.size());
        size_t expected = 0;
        for (size_t i = 0; i < table.size(); ++i) {
            const bool want = e.IsTrue(st, table[i].Get(), kTable, nullptr, nullptr);
            EXPECT_EQ(pass[i] != 0, want) << Narrow(text) << " row " << i;
            expected += want;
        }
        EXPECT_EQ(n, expected) << Narrow(text);
        EXPECT_GT(n, 0u) << Narrow(text);
    }
    std::vector<uint8_t> pass{1, 1};
    S_COMPILEDEXPRESSION e = Compile(u"1");
    VALUE_STACK st;
    EXPECT_EQ(e.FilterRows(st, nullptr, 0, kTable, nullptr, nullptr, pass), 0u);
    EXPECT_TRUE(pass.empty());
}

// The rows are read a block ahead of the block whose first term runs, and
// that two blocks ahead of the block the other terms decide: every table
// size around the block's edges, with rows that lack the columns read (the
// short row) and empty pointers at the ends, gives each row the answer it
// gets alone.
TEST_F(DirectFormTest, FilteringAtTheEdgesOfTheRowBlocks) {
    const std::vector<CTableItem> base = Rows();
    constexpr size_t kBlock = CDirectProgram::kRowBlock;
    for (const size_t count : {size_t(0), size_t(1), kBlock - 1, kBlock, kBlock + 1, 2 * kBlock - 1, 2 * kBlock + 1,
                               3 * kBlock - 1, 3 * kBlock, 3 * kBlock + 1, 4 * kBlock + 1, 7 * kBlock - 1}) {
        std::vector<AUTO::CSmartPtr<CTableItem>> table;
        for (size_t i = 0; i < count; ++i) {
            AUTO::CSmartPtr<CTableItem> p;
            // The first and the last row of a block are left empty now and then.
            if (i % kBlock != 0 || i % 3 != 0) {
                p.CreateNew();
                *p = base[(i * 7) % base.size()];
                if (p->m_cells.size() > 4) p->GetCell(0).SetInt(int(i % 29));
            }
            table.push_back(p);
        }
        for (const char16_t* text :
             {u"{I}>11 && {T}==\"Zorg\"", u"{I}>20 || len({T})==5", u"{M}<0 && {I}>=7 && {T}!=\"Earth\""}) {
            S_COMPILEDEXPRESSION e = Compile(text);
            ASSERT_NE(FlatDirectForm(e), nullptr);
            VALUE_STACK st;
            std::vector<uint8_t> pass(3, 1);
            const size_t n = e.FilterRows(st, table.data(), table.size(), kTable, nullptr, nullptr, pass);
            ASSERT_EQ(pass.size(), count);
            size_t expected = 0;
            for (size_t i = 0; i < count; ++i) {
                const bool want = e.IsTrue(st, table[i].Get(), kTable, nullptr, nullptr);
                EXPECT_EQ(pass[i] != 0, want) << Narrow(text) << " rows " << count << " row " << i;
                expected += want;
            }
            EXPECT_EQ(n, expected) << Narrow(text) << " rows " << count;
        }
    }
}

}  // namespace
