// The fill cycle's steps on small tables: sorting, manual lists, expression
// filters, totals, remembered marks, custom columns, colour rules, and a
// refill from a real turn database that a cancel stops within one row.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <thread>

#include "client/foundation/StringTable.h"
#include "client/script/TableCatalog.h"
#include "client/script/TableSettings.h"
#include "client/tables/TableFill.h"
#include "client/tables/TableOrder.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/readers/TurnRows.h"
#include "client/turndata/report/PostImport.h"
#include "client/turndata/report/ReportParser.h"
#include "platform/Event.h"
#include "testsupport/GeneratedReport.h"

using namespace TABLE_RASTERIZATOR;

namespace {

constexpr int32_t kTable = 9701;
// Columns: 0 "Num" (sum), 1 "Name" (min), 2 "Val" (max), 3 "Avg" (average), 4 "Cnt" (count).
constexpr int kColumns = 5;

class NoDescriptions : public IDescriptionsAccess {
public:
    void FillScriptContext(VARIABLE_SCOPE&) override {}
};

class FillCycleTest : public ::testing::Test {
protected:
    // The test's own tables' catalog (column sets, filters).
    CTableCatalog catalog;
    void SetUp() override {
        SetHeader([](CTableHeader&) {});
    }

    template <typename Fn>
    void SetHeader(Fn&& edit) {
        const char* names[kColumns] = {"Num", "Name", "Val", "Avg", "Cnt"};
        CTableHeader h;
        for (int i = 0; i < kColumns; ++i) {
            CStringTable::Set(9711 + i, QString::fromLatin1(names[i]));
            h.SetColumn(i, S_BUILTINCOLUMN{9711 + i, 0, 0, 0, 0, i + 1, 40});
        }
        h.Rebuild();
        edit(h);
        CObjectLock lock(&catalog.headers);
        catalog.headers.Value()[kTable] = h;
    }

    static TableRow Row(int num, const std::u16string& name, float val, int page = 0) {
        TableRow r;
        r.CreateNew();
        r->page = page;
        r->GetCell(0).SetInt(num);
        r->GetCell(1).SetText(name);
        r->GetCell(2).SetFloat(val);
        r->GetCell(3).SetInt(num);
        r->GetCell(4).SetInt(num);
        return r;
    }

    static std::vector<int> Nums(const TableRows& rows) {
        std::vector<int> out;
        for (auto& r : rows) out.push_back(r->m_cells[0].m_int);
        return out;
    }

    static TableDataPtr Data(std::initializer_list<TableRow> rows) {
        TableDataPtr d;
        d.CreateNew();
        d->rows.assign(rows.begin(), rows.end());
        return d;
    }

    S_TABLEVIEWDATA Pass(const TableDataPtr& data, const S_TABLEVIEWDATA& settings, CEvent* abort = nullptr) {
        CTableViewPass pass(catalog, 1, kTable, data, settings);
        pass.Run({}, abort, nullptr);
        return *pass.ViewData();
    }

    NoDescriptions m_Descriptions;
};

TEST_F(FillCycleTest, SortOrdersByOneOrTwoKeysBothWays) {
    struct Case {
        const char* name;
        int first, firstMode, second, secondMode;
        std::vector<int> expected;
    } cases[] = {
        {"fill order without a sort column", -1, 1, -1, 1, {2, 10, 9, 9}},
        {"integers, larger first", 0, 1, -1, 1, {10, 9, 9, 2}},
        {"integers, smaller first", 0, 0, -1, 0, {2, 9, 9, 10}},
        {"ties broken by the second key", 0, 1, 1, 0, {10, 9, 9, 2}},
        {"texts reversed alphabetically, case ignored", 1, 1, -1, 1, {10, 2, 9, 9}},
        {"texts alphabetically", 1, 0, -1, 1, {9, 2, 9, 10}},
        {"floats", 2, 1, -1, 1, {9, 2, 10, 9}},
    };
    // Num, Name, Val: the two 9s differ by name ("apple" < "Beta") only.
    auto data = Data({Row(2, u"beta", 3.5f), Row(10, u"Zed", 1.0f), Row(9, u"Beta", 7.25f), Row(9, u"apple", 0.5f)});
    for (const auto& c : cases) {
        S_TABLEVIEWDATA s;
        s.firstSortColumn = c.first, s.firstSortMode = uint8_t(c.firstMode);
        s.secondSortColumn = c.second, s.secondSortMode = uint8_t(c.secondMode);
        EXPECT_EQ(Nums(Pass(data, s).visibleRows), c.expected) << c.name;
    }
}

TEST_F(FillCycleTest, SortKeepsPinnedRowsFirstAndEqualRowsInFillOrder) {
    auto a = Row(5, u"a", 0), b = Row(5, u"b", 0), pinned = Row(1, u"p", 0), c = Row(7, u"c", 0);
    pinned->m_important = 1;
    for (uint8_t mode : {uint8_t(0), uint8_t(1)}) {
        S_TABLEVIEWDATA s;
        s.firstSortColumn = 0, s.firstSortMode = mode;
        auto rows = Pass(Data({a, b, pinned, c}), s).visibleRows;
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_EQ(rows[0], pinned);
        EXPECT_EQ(mode ? rows[1] : rows[3], c);
        // equal rows keep the order in which they were filled
        EXPECT_EQ(mode ? rows[2] : rows[1], a);
        EXPECT_EQ(mode ? rows[3] : rows[2], b);
    }
}

// Many rows sharing few texts (case variants, accents, empty cells, numbers,
// rows lacking the column), by text first and number second, both ways: the
// order is the one a direct comparison of the case-folded texts gives, with
// equal rows in fill order.
TEST_F(FillCycleTest, TextSortMatchesDirectComparisonOnLargeTables) {
    const std::u16string texts[] = {u"beta", u"Beta", u"apple", u"\u00c4rger", u"\u00e4rger", u"zed",
                                    u"Zed",  u"a",    u"",      u"Zorgons",    u"zorgonS",    u"\u00df"};
    TableRows rows;
    for (int i = 0; i < 600; ++i) {
        TableRow r = Row(i % 17, texts[size_t(i * 7 % 12)], 0);
        if (i % 29 == 0) r->m_cells[1].SetFloat(float(i % 5) / 2);
        if (i % 31 == 0) r->m_cells.resize(1);  // lacks the text column
        rows.push_back(r);
    }
    // The reference: lacking < empty < number < text; texts case-folded.
    auto key = [](const TableRow& r) {
        if (r->m_cells.size() < 2) return std::pair<int, QString>(0, QString());
        const S_TABLECELL& c = r->m_cells[1];
        if (c.m_kind == S_TABLECELL::CK_EMPTY) return std::pair<int, QString>(1, QString());
        if (c.m_kind == S_TABLECELL::CK_FLOAT)
            return std::pair<int, QString>(2, QString::number(double(c.m_float), 'f', 3).rightJustified(12));
        return std::pair<int, QString>(4, QString::fromStdU16String(c.m_text).toCaseFolded());
    };
    for (uint8_t mode : {uint8_t(0), uint8_t(1)}) {
        TableRows expected = rows;
        std::stable_sort(expected.begin(), expected.end(), [&](const TableRow& a, const TableRow& b) {
            auto ka = key(a), kb = key(b);
            if (ka != kb) return mode ? kb < ka : ka < kb;
            return mode ? b->m_cells[0].m_int < a->m_cells[0].m_int : a->m_cells[0].m_int < b->m_cells[0].m_int;
        });
        TableRows sorted = rows;
        CRowOrder(1, mode, 0, mode).Sort(sorted);
        ASSERT_EQ(sorted.size(), expected.size());
        for (size_t i = 0; i < sorted.size(); ++i)
            ASSERT_EQ(sorted[i], expected[i]) << "mode " << int(mode) << " row " << i;
    }
}

// Values at the edges of the number order, with dates, empty cells and pinned
// rows, sorted on two keys both ways: the order equals a stable sort by the
// rule itself (NaNs equal and after every number, -0 equal to 0, numbers
// before dates before texts, pinned rows first whatever the direction).
TEST_F(FillCycleTest, EdgeValuesSortByTheRule) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    const float values[] = {nan, inf, -inf, 0.0f, -0.0f, 1.5f, -1.5f, nan, 3e38f, -3e38f, 1e-45f, -1e-45f};
    TableRows rows;
    for (int i = 0; i < 60; ++i) {
        TableRow r = Row(i % 4, u"n", 0);
        S_TABLECELL& c = r->GetCell(2);
        if (i % 9 == 4)
            c.SetTime(int64_t(i) * 1000 - 20000);
        else if (i % 13 == 6)
            c.SetText(u"");
        else
            c.SetFloat(values[size_t(i) % std::size(values)]);
        r->m_important = i % 17 == 3;
        rows.push_back(r);
    }
    // class: 1 empty, 2 number, 3 date; then the value with NaN last.
    auto compare = [](const TableRow& a, const TableRow& b) {
        const S_TABLECELL &x = a->m_cells[2], &y = b->m_cells[2];
        auto cls = [](const S_TABLECELL& c) {
            return c.m_kind == S_TABLECELL::CK_EMPTY ? 1 : c.m_kind == S_TABLECELL::CK_DATETIME ? 3 : 2;
        };
        if (cls(x) != cls(y)) return cls(x) < cls(y) ? -1 : 1;
        if (cls(x) == 3) return x.m_time < y.m_time ? -1 : x.m_time > y.m_time;
        if (cls(x) == 1) return 0;
        if (std::isnan(x.m_float) || std::isnan(y.m_float)) return int(std::isnan(x.m_float)) - std::isnan(y.m_float);
        return x.m_float < y.m_float ? -1 : x.m_float > y.m_float;
    };
    for (uint8_t mode : {uint8_t(0), uint8_t(1)}) {
        TableRows expected = rows;
        std::stable_sort(expected.begin(), expected.end(), [&](const TableRow& a, const TableRow& b) {
            if (bool(a->m_important) != bool(b->m_important)) return bool(a->m_important);
            const int c = mode ? -compare(a, b) : compare(a, b);
            if (c != 0) return c < 0;
            return a->m_cells[0].m_int < b->m_cells[0].m_int;  // second key ascending
        });
        TableRows sorted = rows;
        CRowOrder(2, mode, 0, 0).Sort(sorted);
        ASSERT_EQ(sorted.size(), expected.size());
        for (size_t i = 0; i < sorted.size(); ++i)
            EXPECT_EQ(sorted[i], expected[i]) << "mode " << int(mode) << " row " << i;
    }
}

// Every field of a cell (the float bit for bit), `where` naming it.
void ExpectSameCell(const S_TABLECELL& x, const S_TABLECELL& y, const std::string& where) {
    EXPECT_EQ(x.m_text, y.m_text) << where;
    EXPECT_EQ(x.m_kind, y.m_kind) << where;
    EXPECT_EQ(x.m_int, y.m_int) << where;
    EXPECT_EQ(std::memcmp(&x.m_float, &y.m_float, sizeof x.m_float), 0) << where;
    EXPECT_EQ(x.m_time, y.m_time) << where;
    EXPECT_EQ(x.m_textColor, y.m_textColor) << where;
    EXPECT_EQ(x.m_background, y.m_background) << where;
    EXPECT_EQ(x.m_defaultTextColor, y.m_defaultTextColor) << where;
    EXPECT_EQ(x.m_defaultBackground, y.m_defaultBackground) << where;
    EXPECT_EQ(x.m_textValid, y.m_textValid) << where;
}

// The rule a two-key sort follows. Class: 0 lacking, 1 empty, 2 number,
// 3 date; numbers with NaN last.
int CompareByTheRule(const TableRow& a, const TableRow& b, size_t column) {
    auto cls = [&](const TableRow& r) {
        if (r->m_cells.size() <= column) return 0;
        const int kind = r->m_cells[column].m_kind;
        return kind == S_TABLECELL::CK_EMPTY ? 1 : kind == S_TABLECELL::CK_DATETIME ? 3 : 2;
    };
    const int ca = cls(a), cb = cls(b);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca < 2) return 0;
    const S_TABLECELL &x = a->m_cells[column], &y = b->m_cells[column];
    if (ca == 3) return x.m_time < y.m_time ? -1 : int(x.m_time > y.m_time);
    auto number = [](const S_TABLECELL& c) {
        return c.m_kind == S_TABLECELL::CK_INT ? double(c.m_int) : double(c.m_float);
    };
    const double u = number(x), v = number(y);
    if (std::isnan(u) || std::isnan(v)) return int(std::isnan(u)) - int(std::isnan(v));
    return u < v ? -1 : int(u > v);
}

// Sorting by the first two columns in every pair of directions gives a stable
// sort by the rule itself, pinned rows first.
void ExpectSortedByTheRule(const TableRows& rows, const char* what) {
    for (uint8_t firstMode : {uint8_t(0), uint8_t(1)})
        for (uint8_t secondMode : {uint8_t(0), uint8_t(1)}) {
            TableRows expected = rows;
            std::stable_sort(expected.begin(), expected.end(), [&](const TableRow& a, const TableRow& b) {
                if (bool(a->m_important) != bool(b->m_important)) return bool(a->m_important);
                if (const int k = CompareByTheRule(a, b, 0)) return firstMode ? k > 0 : k < 0;
                const int k = CompareByTheRule(a, b, 1);
                return secondMode ? k > 0 : k < 0;
            });
            TableRows sorted = rows;
            CRowOrder(0, firstMode, 1, secondMode).Sort(sorted);
            ASSERT_EQ(sorted.size(), expected.size());
            for (size_t i = 0; i < sorted.size(); ++i)
                ASSERT_EQ(sorted[i], expected[i])
                    << what << ", modes " << int(firstMode) << int(secondMode) << ", row " << i;
        }
}

// Thousands of rows whose two keys spread over every bit of their numbers
// (integers over the whole range, floats of random bits, dates far apart),
// with empty cells, rows lacking a column and pinned rows, in every pair of
// directions: the order equals a stable sort by the rule itself.
TEST_F(FillCycleTest, WidelySpreadKeysSortByTheRule) {
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        return seed;
    };
    TableRows rows;
    for (int i = 0; i < 3000; ++i) {
        TableRow r;
        r.CreateNew();
        for (int column = 0; column < 2; ++column) {
            S_TABLECELL& c = r->GetCell(column);
            const uint64_t bits = next();
            switch (bits % 7) {
                case 0:
                case 1:
                    c.SetInt(int32_t(uint32_t(bits >> 16)));
                    break;
                case 2:
                case 3: {
                    const uint32_t word = uint32_t(bits >> 24);
                    float f;
                    std::memcpy(&f, &word, sizeof f);
                    c.SetFloat(f);
                    break;
                }
                case 4:
                    c.SetTime(int64_t(bits >> 20) - (int64_t(1) << 42));
                    break;
                case 5:
                    c.SetText(u"");
                    break;
                default:
                    c.SetInt(int32_t(bits >> 40) % 5);  // ties for the second key
            }
        }
        if (i % 97 == 11) r->m_cells.resize(1);  // lacks the second column
        if (i % 101 == 7) r->m_cells.clear();    // lacks both
        r->m_important = i % 89 == 5;
        rows.push_back(r);
    }
    ExpectSortedByTheRule(rows, "widely spread keys");
}

// Columns of whole numbers (small or spread over the integers, floats that
// hold whole numbers, -0 beside 0, dates) and columns where a single value
// is not one (a fraction, a whole float beyond 2^53, an infinity, NaN) sort
// by the rule, pinned rows first and ties by the second key, both ways.
TEST_F(FillCycleTest, WholeNumberKeysSortByTheRule) {
    static const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    struct Case {
        const char* name;
        std::function<void(S_TABLECELL&, int)> set;
    } cases[] = {
        {"small whole numbers", [](S_TABLECELL& c, int i) { c.SetInt(i * 7919 % 601 - 300); }},
        {"whole numbers over the integers",
         [](S_TABLECELL& c, int i) {
             c.SetInt(i % 5 == 0 ? (i % 2 ? INT32_MIN : INT32_MAX) : int32_t(uint32_t(i) * 2654435761u));
         }},
        {"whole floats and -0",
         [](S_TABLECELL& c, int i) { c.SetFloat(i % 4 == 0 ? (i % 8 ? -0.0f : 0.0f) : float(i % 37 - 18) * 1024.0f); }},
        {"dates and numbers",
         [](S_TABLECELL& c, int i) {
             if (i % 3 == 0)
                 c.SetTime((int64_t(i) << 36) - (int64_t(1) << 44));
             else
                 c.SetInt(i % 11 - 5);
         }},
        {"a fraction among whole numbers", [](S_TABLECELL& c, int i) { c.SetFloat(i == 17 ? 2.5f : float(i % 13)); }},
        {"a whole float beyond 2^53",
         [](S_TABLECELL& c, int i) {
             c.SetFloat(i == 17 ? 3e17f : i == 18 ? -3e17f : float(i % 13));
         }},
        {"an infinity", [](S_TABLECELL& c, int i) { c.SetFloat(i == 17   ? inf
                                                               : i == 18 ? -inf
                                                                         : float(i % 13)); }},
        {"NaN", [](S_TABLECELL& c, int i) { c.SetFloat(i % 19 == 3 ? nan : float(i % 13)); }},
    };
    for (const Case& c : cases) {
        TableRows rows;
        for (int i = 0; i < 400; ++i) {
            TableRow r;
            r.CreateNew();
            // The second key: a few whole numbers, to tie many rows.
            r->GetCell(1).SetInt(i % 3);
            if (i % 41 == 9)
                r->GetCell(0).SetText(u"");
            else
                c.set(r->GetCell(0), i);
            if (i % 53 == 13) r->m_cells.resize(0);  // lacks both columns
            r->m_important = i % 31 == 4;
            rows.push_back(r);
        }
        ExpectSortedByTheRule(rows, c.name);
    }
}

TEST_F(FillCycleTest, MixedCellKindsSortConsistently) {
    // 10 < "1a" < 2 < 10 would be a cycle if numbers and texts compared both ways.
    TableRows rows;
    for (int i = 0; i < 300; ++i) {
        TableRow r;
        r.CreateNew();
        if (i % 3 == 0)
            r->GetCell(0).SetText(u"1a" + std::u16string(size_t(i % 7), u'x'));
        else if (i % 3 == 1)
            r->GetCell(0).SetInt(i);
        else if (i % 5 == 0)
            r->m_cells.clear();  // lacks the column
        else
            r->GetCell(0).SetFloat(float(i) / 3);
        rows.push_back(r);
    }
    for (uint8_t mode : {uint8_t(0), uint8_t(1)}) {
        TableRows sorted = rows;
        CRowOrder(0, mode, -1, 0).Sort(sorted);
        ASSERT_EQ(sorted.size(), rows.size());
        auto rank = [](const TableRow& r) {
            if (r->m_cells.empty()) return 0;
            return r->m_cells[0].m_kind == S_TABLECELL::CK_TEXT ? 2 : 1;
        };
        for (size_t i = 1; i < sorted.size(); ++i) {
            const int a = rank(sorted[i - 1]), b = rank(sorted[i]);
            EXPECT_TRUE(mode ? a >= b : a <= b) << i;
            if (a == 1 && b == 1) {
                const float x = sorted[i - 1]->m_cells[0].m_kind == S_TABLECELL::CK_INT
                                    ? float(sorted[i - 1]->m_cells[0].m_int)
                                    : sorted[i - 1]->m_cells[0].m_float;
                const float y = sorted[i]->m_cells[0].m_kind == S_TABLECELL::CK_INT ? float(sorted[i]->m_cells[0].m_int)
                                                                                    : sorted[i]->m_cells[0].m_float;
                EXPECT_TRUE(mode ? x >= y : x <= y) << i;
            }
        }
    }
}

TEST_F(FillCycleTest, ManualListsTreatMissingColumnsDifferently) {
    S_TABLECELL nine, beta, four;
    nine.SetInt(9);
    beta.SetText(u"beta");
    four.SetFloat(4.0f);
    struct Case {
        const char* name;
        std::vector<S_MANUALFILTER> first, second;
        std::vector<int> expected;
    } cases[] = {
        {"no lists", {}, {}, {2, 10, 9, 4}},
        {"a number matches an integer or a float", {{{nine, four}, 0}}, {}, {9, 4}},
        {"texts match exactly", {{{beta}, 1}}, {}, {2}},
        {"two entries must both match", {{{nine, four}, 0}, {{beta}, 1}}, {}, {}},
        {"first list: a column the rows lack is ignored", {{{nine}, 40}, {{nine}, -1}}, {}, {2, 10, 9, 4}},
        {"second list: a column the rows lack hides every row", {}, {{{nine}, 40}}, {}},
        {"second list matching", {}, {{{nine}, 0}}, {9}},
    };
    auto data = Data({Row(2, u"beta", 0), Row(10, u"Beta", 0), Row(9, u"x", 0), Row(4, u"y", 0)});
    for (const auto& c : cases) {
        S_TABLEVIEWDATA s;
        s.firstManualList = c.first;
        s.secondManualList = c.second;
        EXPECT_EQ(Nums(Pass(data, s).visibleRows), c.expected) << c.name;
    }
}

TEST_F(FillCycleTest, ExpressionFiltersApplyManualThenNamed) {
    auto data = Data({Row(2, u"a", 1), Row(10, u"b", 8), Row(9, u"c", 3), Row(4, u"d", 9)});
    struct Case {
        const char* name;
        std::u16string manual, named;
        bool manualOff;
        std::vector<int> expected;
    } cases[] = {
        {"manual only", u"{Num}>3", u"", false, {10, 9, 4}},
        {"both must hold", u"{Num}>3", u"{Val}>5", false, {10, 4}},
        {"a filter switched off passes every row", u"{Num}>3", u"", true, {2, 10, 9, 4}},
        {"a text column", u"{Name}==\"c\"", u"", false, {9}},
    };
    for (const auto& c : cases) {
        S_TABLEVIEWDATA s;
        if (!c.manual.empty()) {
            ASSERT_TRUE(s.manualFilter.SetExpression(&catalog, c.manual, kTable, false)) << c.name;
        }
        if (!c.named.empty()) {
            ASSERT_TRUE(s.namedFilter.SetExpression(&catalog, c.named, kTable, false)) << c.name;
        }
        if (c.manualOff) s.manualFilter.m_compiled = 0;
        EXPECT_EQ(Nums(Pass(data, s).visibleRows), c.expected) << c.name;
    }
}

// Filters the evaluator runs straight on the cells go over a large table in
// blocks of rows; others a row at a time with the row in the scope. Either
// way the view keeps the rows, in their order, that a row-by-row test keeps:
// across the edges of the blocks, past empty rows, with the manual lists.
TEST_F(FillCycleTest, LargeTablesFilterAsARowByRowTestAcrossBlocks) {
    TableDataPtr data;
    data.CreateNew();
    for (int i = 0; i < 5000; ++i)
        data->rows.push_back(i % 97 == 5 ? TableRow() : Row(i, i % 3 ? u"b" : u"abc", float(i % 17)));
    S_TABLECELL abc;
    abc.SetText(u"abc");
    struct Case {
        const char* name;
        std::u16string manual, named;
        bool list;
        std::function<bool(int num, bool abc, float val)> keeps;
    } cases[] = {
        {"manual", u"{Num}%7<3", u"", false, [](int n, bool, float) { return n % 7 < 3; }},
        {"manual and named", u"{Num}%7<3", u"{Val}>5", false, [](int n, bool, float v) { return n % 7 < 3 && v > 5; }},
        {"named", u"", u"{Val}>5", false, [](int, bool, float v) { return v > 5; }},
        {"with a list", u"{Num}%7<3", u"{Val}>5", true, [](int n, bool a, float v) { return n % 7 < 3 && v > 5 && a; }},
        {"a function the cells alone cannot answer", u"mkupr({Name})==\"ABC\"", u"{Val}>5", false,
         [](int, bool a, float v) { return a && v > 5; }},
    };
    for (const auto& c : cases) {
        S_TABLEVIEWDATA view;
        if (!c.manual.empty()) {
            ASSERT_TRUE(view.manualFilter.SetExpression(&catalog, c.manual, kTable, false)) << c.name;
        }
        if (!c.named.empty()) {
            ASSERT_TRUE(view.namedFilter.SetExpression(&catalog, c.named, kTable, false)) << c.name;
        }
        if (c.list) view.secondManualList = {S_MANUALFILTER{{abc}, 1}};
        ASSERT_TRUE(FilterRows(&m_Descriptions, kTable, *data, view, nullptr)) << c.name;
        std::vector<int> expected;
        for (const TableRow& r : data->rows)
            if (r && c.keeps(r->m_cells[0].m_int, r->m_cells[1].m_text == u"abc", r->m_cells[2].m_float))
                expected.push_back(r->m_cells[0].m_int);
        EXPECT_EQ(Nums(view.visibleRows), expected) << c.name;
    }
    // A cancelled pass says so.
    CEvent abort = CEvent::ManualReset();
    abort.Set();
    S_TABLEVIEWDATA view;
    ASSERT_TRUE(view.manualFilter.SetExpression(&catalog, u"{Num}>3", kTable, false));
    EXPECT_FALSE(FilterRows(&m_Descriptions, kTable, *data, view, &abort));
}

// Filters made only of comparisons of columns, their lengths and literals go
// over compact copies of the cells they read, made by the first pass over a
// refill's rows and kept for the next. Every pass keeps the rows, in order,
// that the general evaluator keeps row by row - past empty rows and rows
// lacking a column, where a comparison needs the general evaluator, after a
// cell changed in place (the copies dropped) and in a copy of the table whose
// rows were cut down.
TEST_F(FillCycleTest, FlatFiltersOnCompactColumnsKeepWhatTheGeneralEvaluatorKeeps) {
    TableDataPtr data;
    data.CreateNew();
    for (int i = 0; i < 3000; ++i) {
        data->rows.push_back(i % 89 == 7 ? TableRow() : Row(i, i % 3 ? u"b" : u"abc", float(i % 17)));
        if (i % 11 == 3 && data->rows.back()) data->rows.back()->m_cells.resize(3);  // no Avg, no Cnt
    }
    struct Case {
        const char* name;
        std::u16string manual, named;
    } cases[] = {
        {"numbers and a text, all of", u"{Num}>100 && {Name}==\"abc\" && {Val}<=9", u""},
        {"any of, with a length", u"{Val}>15 || len({Name})>2", u""},
        {"manual and named", u"{Num}>=2500", u"{Name}!=\"abc\""},
        {"named alone", u"", u"{Val}<{Num}"},
        {"a column some rows lack reads as 0", u"{Avg}<1", u""},
        {"the length of a number needs the general evaluator", u"len({Num})==3 && {Val}>3", u""},
        {"a number against a text needs the general evaluator", u"{Num}==\"12\" || {Val}>=16", u""},
        {"the general evaluator after a term that held", u"{Val}>3 && len({Num})==3 && {Name}==\"b\"", u""},
        {"the general evaluator after a term that did not decide", u"{Val}>=16 || {Num}==\"12\" || {Num}<5",
         u"{Val}!=0"},
    };
    // What the general evaluator keeps, a row at a time.
    auto reference = [&](const S_TABLEDATA& table, const S_TABLEVIEWDATA& view) {
        std::vector<int> kept;
        VALUE_STACK stack;
        for (const TableRow& r : table.rows) {
            bool keep = r.Get() != nullptr;
            for (const S_COMPILEDEXPRESSION* f : {&view.manualFilter, &view.namedFilter}) {
                if (!keep || f->m_text.empty()) continue;
                S_COMPILEDEXPRESSION general = *f;
                general.m_direct.reset();
                keep = general.IsTrue(stack, r.Get(), kTable, nullptr, nullptr);
                stack.clear();
            }
            if (keep) kept.push_back(r->m_cells[0].m_int);
        }
        return kept;
    };
    for (const auto& c : cases) {
        S_TABLEVIEWDATA settings;
        if (!c.manual.empty()) {
            ASSERT_TRUE(settings.manualFilter.SetExpression(&catalog, c.manual, kTable, false)) << c.name;
        }
        if (!c.named.empty()) {
            ASSERT_TRUE(settings.namedFilter.SetExpression(&catalog, c.named, kTable, false)) << c.name;
        }
        const std::vector<int> expected = reference(*data, settings);
        ASSERT_FALSE(expected.empty()) << c.name;
        for (int pass = 0; pass < 2; ++pass) {
            S_TABLEVIEWDATA view = settings.CopySettings();
            ASSERT_TRUE(FilterRows(&m_Descriptions, kTable, *data, view, nullptr)) << c.name;
            EXPECT_EQ(Nums(view.visibleRows), expected) << c.name << ", pass " << pass;
        }
    }
    S_TABLEVIEWDATA settings;
    ASSERT_TRUE(settings.manualFilter.SetExpression(&catalog, u"{Val}>15 || {Name}==\"abc\"", kTable, false));
    S_TABLEVIEWDATA first = settings.CopySettings();
    ASSERT_TRUE(FilterRows(&m_Descriptions, kTable, *data, first, nullptr));
    // A view changes cells in place and drops the copies: the next pass reads the new values.
    data->rows[1]->GetCell(2).SetFloat(16);
    data->rows[2]->GetCell(1).SetText(u"abc");
    data->compact.columns->Drop();
    S_TABLEVIEWDATA changed = settings.CopySettings();
    ASSERT_TRUE(FilterRows(&m_Descriptions, kTable, *data, changed, nullptr));
    EXPECT_EQ(Nums(changed.visibleRows), reference(*data, settings));
    EXPECT_EQ(Nums(changed.visibleRows).size(), Nums(first.visibleRows).size() + 2);
    // A copy of the table whose rows were cut down filters its own rows.
    S_TABLEDATA cut = *data;
    cut.rows.erase(cut.rows.begin(), cut.rows.begin() + 1000);
    S_TABLEVIEWDATA ofCut = settings.CopySettings();
    ASSERT_TRUE(FilterRows(&m_Descriptions, kTable, cut, ofCut, nullptr));
    EXPECT_EQ(Nums(ofCut.visibleRows), reference(cut, settings));
}

// The compact copy of a long text column outgrows the room first made for
// it (from the heap into large pages, then moving its pages as it grows),
// and a second table's copies reuse the memory the first one's left: every
// pass keeps exactly what the general evaluator keeps.
TEST_F(FillCycleTest, CompactTextsOfALongTableKeepEveryText) {
    auto text = [](int i) {
        std::u16string t;
        for (int k = 0; k < (i * 13) % 41; ++k) t.push_back(char16_t(u'a' + (i + k) % 7));
        return t;
    };
    auto reference = [](const S_TABLEDATA& table, const S_COMPILEDEXPRESSION& filter) {
        std::vector<int> kept;
        VALUE_STACK stack;
        S_COMPILEDEXPRESSION general = filter;
        general.m_direct.reset();
        for (const TableRow& r : table.rows)
            if (r && general.IsTrue(stack, r.Get(), kTable, nullptr, nullptr)) kept.push_back(r->m_cells[0].m_int);
        return kept;
    };
    const std::u16string filters[] = {
        u"{Name}==\"" + text(39999) + u"\" || {Name}==\"" + text(7) + u"\" || len({Name})>39",
        u"{Name}>\"gab\" && {Name}<\"gabd\"",
    };
    for (int table = 0; table < 2; ++table) {
        TableDataPtr data;
        data.CreateNew();
        for (int i = 0; i < 40000; ++i) data->rows.push_back(Row(i + table, text(i + table), 0));
        for (const auto& f : filters) {
            S_TABLEVIEWDATA settings;
            ASSERT_TRUE(settings.manualFilter.SetExpression(&catalog, f, kTable, false));
            const std::vector<int> expected = reference(*data, settings.manualFilter);
            ASSERT_GT(expected.size(), 2u);
            for (int pass = 0; pass < 2; ++pass) {
                S_TABLEVIEWDATA view = settings.CopySettings();
                ASSERT_TRUE(FilterRows(&m_Descriptions, kTable, *data, view, nullptr));
                EXPECT_EQ(Nums(view.visibleRows), expected) << "table " << table << ", pass " << pass;
            }
        }
    }
}

TEST_F(FillCycleTest, TotalsRowFollowsTheAggregateKinds) {
    auto data = Data({Row(2, u"beta", 3.5f), Row(10, u"Alpha", 1.0f), Row(9, u"gamma", 7.25f)});
    S_TABLEVIEWDATA v = Pass(data, {});
    CTableItem& t = v.totalsRow;
    ASSERT_EQ(t.m_cells.size(), size_t(kColumns));
    EXPECT_EQ(t.m_cells[0].m_kind, S_TABLECELL::CK_INT);  // 21.0 settles as an integer
    EXPECT_EQ(t.m_cells[0].m_int, 21);
    EXPECT_EQ(t.m_cells[1].m_text, u"Alpha");  // minimum of texts: plain character order
    EXPECT_FLOAT_EQ(t.m_cells[2].m_float, 7.25f);
    EXPECT_EQ(t.m_cells[3].m_kind, S_TABLECELL::CK_INT);  // the average 7.0 settles too
    EXPECT_EQ(t.m_cells[3].m_int, 7);
    CTableItem two;
    ComputeTotalsRow(catalog.Header(kTable), data->rows.data() + 1, data->rows.data() + 3, two);
    EXPECT_EQ(two.m_cells[3].m_kind, S_TABLECELL::CK_FLOAT);
    EXPECT_FLOAT_EQ(two.m_cells[3].m_float, 9.5f);
    EXPECT_EQ(two.m_cells[3].m_int, 9);
    EXPECT_EQ(t.m_cells[4].m_int, 3);

    // An empty view: sums and counts of 0, no minimum, maximum or average.
    CTableItem empty;
    empty.GetCell(2).SetInt(99);
    ComputeTotalsRow(catalog.Header(kTable), nullptr, nullptr, empty);
    ASSERT_EQ(empty.m_cells.size(), size_t(kColumns));
    EXPECT_EQ(empty.m_cells[0].m_kind, S_TABLECELL::CK_INT);
    EXPECT_EQ(empty.m_cells[0].m_int, 0);
    EXPECT_EQ(empty.m_cells[4].m_int, 0);
    for (int i : {1, 2, 3}) EXPECT_EQ(empty.m_cells[size_t(i)].m_kind, S_TABLECELL::CK_INT) << i;
    for (int i : {1, 2, 3}) EXPECT_EQ(empty.m_cells[size_t(i)].m_int, 0) << i;
}

// A summary made of runs of the rows (a large mark summed in steps) equals the
// one made of all of them at once, wherever the runs split them: sums whose
// rounding follows the order, extremes, averages and counts, rows lacking
// cells, and a row that is not there.
TEST_F(FillCycleTest, TotalsMadeInRunsEqualTotalsMadeAtOnce) {
    const float big[] = {1e30f, 1.0f, -1e30f, 3.0f, 0.5f, -2.25f};
    const std::u16string names[] = {u"beta", u"Alpha", u"", u"gamma"};
    TableRows rows;
    for (size_t i = 0; i < 23; ++i) {
        TableRow r = Row(int(i % 7) - 3, names[i % std::size(names)], float(i) / 3);
        r->GetCell(3).SetFloat(big[i % std::size(big)]);
        if (i % 9 == 4) r->m_cells.resize(2);
        rows.push_back(r);
    }
    rows.insert(rows.begin() + 11, TableRow());
    const CTableHeader header = catalog.Header(kTable);
    CTableItem once;
    ComputeTotalsRow(header, rows.data(), rows.data() + rows.size(), once);
    std::vector<size_t> everyRow;
    for (size_t i = 0; i <= rows.size(); ++i) everyRow.push_back(i);
    // Where each run ends (the last runs to the end of the rows).
    const std::vector<std::vector<size_t>> splits = {{}, {0}, {1}, {11}, {12}, {0, 0, 5, 5, 24}, everyRow};
    for (const auto& ends : splits) {
        CTotalsBuilder totals(header);
        size_t from = 0;
        for (const size_t to : ends) {
            totals.Add(rows.data() + from, rows.data() + to);
            from = to;
        }
        totals.Add(rows.data() + from, rows.data() + rows.size());
        CTableItem inRuns;
        totals.Finish(inRuns);
        ASSERT_EQ(inRuns.m_cells.size(), once.m_cells.size()) << ends.size() << " splits";
        for (size_t c = 0; c < once.m_cells.size(); ++c) {
            const S_TABLECELL &x = inRuns.m_cells[c], &y = once.m_cells[c];
            EXPECT_EQ(x.m_kind, y.m_kind) << ends.size() << " splits, cell " << c;
            EXPECT_EQ(x.m_int, y.m_int) << ends.size() << " splits, cell " << c;
            EXPECT_EQ(std::memcmp(&x.m_float, &y.m_float, sizeof x.m_float), 0) << ends.size() << " splits, cell " << c;
            EXPECT_EQ(x.m_text, y.m_text) << ends.size() << " splits, cell " << c;
        }
    }
}

// The totals a view pass shows equal a walk over the rows it shows, in their
// order, whether the refill's own sums serve (every row kept) or not: with
// custom cells made after the rows, rows lacking cells, sums whose rounding
// depends on the order, cells changed in place, and a cancelled refill.
TEST_F(FillCycleTest, TotalsOfARefillEqualAWalkOverTheShownRows) {
    SetHeader([](CTableHeader& h) {
        h.AddCustomColumn("Custom", 0);
        h.m_columns.back().m_cellIndex = kColumns;
        h.m_columns.back().m_displayOption = AG_SUM;
    });
    CTableSettings tables;
    tables.SetCustomColumns(kTable, {S_NAMEDEXPRESSION{"Custom", u"{Name}", -1}});
    const std::u16string names[] = {u"12", u"1.5", u"abc", u"", u"-7", u"1e30"};
    const float big[] = {1e30f, 1.0f, -1e30f, 3.0f, 0.5f, -2.25f};
    auto fill = [&](CTableFillContext& ctx, const S_TABLEFILLPARAMS& params, IDescriptionsAccess*) {
        ctx.SetGameKey(params);
        for (int i = 0; i < 40; ++i) {
            TableRow r = Row(i % 7 - 3, names[size_t(i) % std::size(names)], float(i) / 4);
            r->GetCell(3).SetFloat(big[size_t(i) % std::size(big)]);  // averaged: rounding follows the order
            if (i % 9 == 4) r->m_cells.resize(2);                     // lacks the later cells
            ctx.AddItem(r);
        }
    };
    auto walk = [this](const TableRows& rows) {
        CTableItem t;
        ComputeTotalsRow(catalog.Header(kTable), rows.data(), rows.data() + rows.size(), t);
        return t;
    };
    auto same = [](const CTableItem& a, const CTableItem& b, const char* name) {
        ASSERT_EQ(a.m_cells.size(), b.m_cells.size()) << name;
        for (size_t i = 0; i < a.m_cells.size(); ++i) {
            const S_TABLECELL &x = a.m_cells[i], &y = b.m_cells[i];
            EXPECT_EQ(x.m_kind, y.m_kind) << name << ", cell " << i;
            EXPECT_EQ(x.m_int, y.m_int) << name << ", cell " << i;
            EXPECT_EQ(std::memcmp(&x.m_float, &y.m_float, sizeof x.m_float), 0) << name << ", cell " << i;
            EXPECT_EQ(x.m_text, y.m_text) << name << ", cell " << i;
        }
    };
    struct Case {
        const char* name;
        const char16_t* filter;
        bool cancel;
    } cases[] = {
        {"no filter", u"", false},
        {"a filter keeping every row", u"{Num}>-100", false},
        {"a filter keeping some rows", u"{Num}>0", false},
        {"a cancelled refill", u"", true},
    };
    for (const auto& c : cases) {
        CEvent abort = CEvent::ManualReset();
        CTableFillContext context(catalog, kTable,
                                  [&](CTableFillContext& ctx, const S_TABLEFILLPARAMS& params, IDescriptionsAccess* d) {
                                      fill(ctx, params, d);
                                      if (c.cancel) abort.Set();
                                  },
                                  1, {});
        S_TABLEFILLPARAMS params;
        params.abort = &abort;
        params.tables = &tables;
        context.Run(params, &m_Descriptions);
        abort.Reset();
        const TableDataPtr& data = context.Output();
        S_TABLEVIEWDATA settings;
        settings.firstSortColumn = 0;  // the shown rows are sorted, the sums follow the refill's order
        if (*c.filter) {
            ASSERT_TRUE(settings.manualFilter.SetExpression(&catalog, c.filter, kTable, false)) << c.name;
        }
        S_TABLEVIEWDATA shown = Pass(data, settings);
        S_TABLEVIEWDATA unsorted = settings.CopySettings();
        ASSERT_TRUE(FilterRows(&m_Descriptions, kTable, *data, unsorted, nullptr)) << c.name;
        same(shown.totalsRow, walk(unsorted.visibleRows), c.name);
        if (c.cancel) continue;
        ASSERT_EQ(data->rows.size(), 40u) << c.name;
        EXPECT_FLOAT_EQ(data->rows[1]->m_cells[kColumns].m_float, 1.5f) << c.name;  // the custom cell
        // A view changes cells in place and drops what was made of them.
        for (const TableRow& r : data->rows) r->GetCell(0).SetFloat(r->m_cells[0].m_float * 3 + 1e20f);
        data->compact.columns->Drop();
        S_TABLEVIEWDATA changed = Pass(data, settings);
        unsorted = settings.CopySettings();
        ASSERT_TRUE(FilterRows(&m_Descriptions, kTable, *data, unsorted, nullptr)) << c.name;
        same(changed.totalsRow, walk(unsorted.visibleRows), c.name);
    }
    // The refill sums the cells up to the last column summed or averaged
    // ("Avg"); a column past it that the user sums after the refill ("Cnt",
    // a count until then) is summed by a walk.
    SetHeader([](CTableHeader&) {});
    CTableFillContext context(catalog, kTable, fill, 1, {});
    context.Run(S_TABLEFILLPARAMS(), &m_Descriptions);
    SetHeader([](CTableHeader& h) { h.m_columns[4].m_displayOption = AG_SUM; });
    S_TABLEVIEWDATA settings;
    const S_TABLEVIEWDATA shown = Pass(context.Output(), settings);
    same(shown.totalsRow, walk(context.Output()->rows), "a column summed after the refill");
    EXPECT_EQ(shown.totalsRow.m_cells[4].m_int, -7);  // the rows' i % 7 - 3 but the short rows
}

// Rows kept for refills take at most 64 MiB; a dropped record's rows beyond
// that go at once, and so do those of a view's record held elsewhere.
TEST_F(FillCycleTest, KeptRowsStayWithinTheirMemory) {
    TableRows aside;
    {
        CRowSource source;
        for (size_t n = KeptRowCount(); n > 0; --n) aside.push_back(source.Next());
    }
    constexpr size_t kRows = 1200, kCells = (size_t(75) << 20) / kRows / sizeof(S_TABLECELL);  // 75 MiB of cells
    TableRows shown;
    {
        TableDataPtr data;
        data.CreateNew();
        for (size_t i = 0; i < kRows; ++i) {
            TableRow r;
            r.CreateNew();
            r->m_cells.resize(kCells);
            data->rows.push_back(r);
        }
        shown.assign(data->rows.begin(), data->rows.begin() + 10);
    }
    const size_t kept = KeptRowCount();
    EXPECT_LE(KeptRowBytes(), size_t(64) << 20);
    EXPECT_GE(KeptRowBytes(), size_t(60) << 20);
    EXPECT_LT(kept, kRows - shown.size());
    for (const TableRow& r : shown) EXPECT_EQ(r.UseCount(), 1);
    {
        S_TABLEVIEWDATA view;
        view.visibleRows = shown;
    }
    EXPECT_EQ(KeptRowCount(), kept);
    // Taken for a refill, the rows give back their memory.
    {
        CRowSource source;
        for (size_t n = kept; n > 0; --n) aside.push_back(source.Next());
    }
    EXPECT_EQ(KeptRowCount(), 0u);
    EXPECT_EQ(KeptRowBytes(), 0u);
}

// Once a game closes its kept rows go, and the memory no row uses goes back
// to the system; rows still shown keep their cells, and a refill after it
// makes new rows.
TEST_F(FillCycleTest, ReleasedKeptRowsGoAndTheRowsShownStay) {
    ReleaseKeptTableMemory();
    TableRows shown;
    {
        TableDataPtr data;
        data.CreateNew();
        CTableRowArena arena;
        for (int i = 0; i < 300; ++i) {
            TableRow r;
            r.CreateNew();
            r->m_cells.resize(100);
            r->m_cells[99].SetInt(i);
            data->rows.push_back(r);
        }
        shown.assign(data->rows.begin(), data->rows.begin() + 10);
    }
    EXPECT_GE(KeptRowCount(), 290u);
    ReleaseKeptTableMemory();
    EXPECT_EQ(KeptRowCount(), 0u);
    EXPECT_EQ(KeptRowBytes(), 0u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(shown[size_t(i)]->m_cells[99].m_int, i);
    CRowSource source(size_t(100));
    const TableRow fresh = source.Next(100);
    ASSERT_EQ(fresh->m_cells.size(), 100u);
    EXPECT_EQ(fresh->m_cells[99].m_kind, S_TABLECELL::CK_INT);
    EXPECT_EQ(fresh->m_cells[99].m_int, 0);
}

// A row left out of a refill and put back comes out again as new, with its
// cells' memory kept; a source made for a header gives room for its cells.
TEST_F(FillCycleTest, ARowPutBackComesAgainAsNew) {
    CTableHeader header;
    for (int i = 0; i < 12; ++i) header.SetColumn(i, S_BUILTINCOLUMN{40007 + i, 0, 0, 0, 0, 1, 50});
    header.Rebuild();
    CRowSource source(header);
    TableRow row = source.Next();
    EXPECT_GE(row->m_cells.capacity(), 12u);
    row->m_cells.resize(12);
    row->m_cells[3].SetInt(7);
    row->m_important = 1;
    row->values[0] = 5;
    CTableItem* const taken = row.Get();
    source.PutBack(std::move(row));
    const TableRow again = source.Next();
    EXPECT_EQ(again.Get(), taken);
    EXPECT_TRUE(again->m_cells.empty());
    EXPECT_GE(again->m_cells.capacity(), 12u);
    EXPECT_EQ(again->m_important, CTableItem().m_important);
    EXPECT_EQ(again->values[0], CTableItem().values[0]);
    source.PutBack(TableRow());  // nothing to put back
}

// A kept row taken with a count of cells comes out as a new row holding
// that many new cells, whatever its cells and fields held before (texts,
// numbers, dates, colours a colour rule set, marks, an appendix).
TEST_F(FillCycleTest, ARowTakenWithItsCellsComesOutAsNew) {
    auto sameAsNew = [](const CTableItem& row, size_t cells, const char* name) {
        const CTableItem fresh;
        const S_TABLECELL cell;
        EXPECT_EQ(static_cast<const S_STORAGELINK&>(row), static_cast<const S_STORAGELINK&>(fresh)) << name;
        EXPECT_EQ(row.x, fresh.x) << name;
        EXPECT_EQ(row.y, fresh.y) << name;
        for (int i = 0; i < 5; ++i) EXPECT_EQ(row.values[i], fresh.values[i]) << name;
        EXPECT_EQ(row.flag, fresh.flag) << name;
        EXPECT_EQ(row.m_selected, fresh.m_selected) << name;
        EXPECT_EQ(row.m_important, fresh.m_important) << name;
        EXPECT_EQ(row.m_appendix, fresh.m_appendix) << name;
        ASSERT_EQ(row.m_cells.size(), cells) << name;
        for (size_t i = 0; i < cells; ++i)
            ExpectSameCell(row.m_cells[i], cell, std::string(name) + " " + std::to_string(i));
    };
    struct Case {
        const char* name;
        size_t held, asked;
    } cases[] = {{"as many cells", 12, 12}, {"fewer cells", 12, 5}, {"more cells", 5, 12}, {"none", 12, 0}};
    CRowSource source(size_t(16));
    for (const Case& c : cases) {
        TableRow row = source.Next(c.held);
        ASSERT_EQ(row->m_cells.size(), c.held) << c.name;
        sameAsNew(*row, c.held, c.name);
        static_cast<S_STORAGELINK&>(*row) = S_STORAGELINK(4, 2);
        row->x = row->y = 3;
        row->values[2] = 9;
        row->flag = 1;
        row->m_selected = row->m_important = 1;
        row->m_appendix = u"route";
        for (size_t i = 0; i < c.held; ++i) {
            S_TABLECELL& cell = row->m_cells[i];
            if (i % 3 == 0) cell.SetText(u"a text too long to be kept in place " + std::u16string(i, u'x'));
            if (i % 3 == 1) cell.SetTime(86400);
            if (i % 3 == 2) cell.SetFloat(2.5f), cell.UpdateText();
            cell.m_textColor = cell.m_background = 0x102030;
            cell.m_defaultTextColor = cell.m_defaultBackground = 0;
        }
        CTableItem* const taken = row.Get();
        source.PutBack(std::move(row));
        const TableRow again = source.Next(c.asked);
        EXPECT_EQ(again.Get(), taken) << c.name;
        sameAsNew(*again, c.asked, c.name);
        EXPECT_GE(again->m_cells.capacity(), 16u) << c.name;
        source.PutBack(again);
    }
}

TEST_F(FillCycleTest, ViewPassCopiesSettingsNotTheRowsOrSummaries) {
    auto data = Data({Row(2, u"a", 1), Row(10, u"b", 8)});
    data->key = S_GAMEKEY(12, 1, u"Zorgons");
    data->link = S_STORAGELINK(3, 4);
    S_TABLEVIEWDATA settings;
    settings.firstSortColumn = 0;
    settings.namedFilterName = "mine";
    settings.pendingSelection.push_back(S_STORAGELINK(7, 1));
    settings.visibleRows.push_back(Row(99, u"old", 0));
    settings.markedSummaryRow.GetCell(0).SetInt(5);
    CTableViewPass pass(catalog, 1, kTable, data, settings);
    settings.firstSortColumn = -1;  // a later change of the view's record does not reach the running pass
    pass.Run({}, nullptr, &m_Descriptions);
    const S_TABLEVIEWDATA& v = *pass.ViewData();
    EXPECT_EQ(Nums(v.visibleRows), (std::vector<int>{10, 2}));
    EXPECT_EQ(v.visibleRows[0], data->rows[1]);  // shared, not copied
    EXPECT_TRUE(v.key == data->key);
    EXPECT_TRUE(v.link == data->link);
    EXPECT_EQ(v.namedFilterName, "mine");
    EXPECT_EQ(v.pendingSelection.size(), 1u);
    EXPECT_TRUE(v.markedSummaryRow.m_cells.empty());
}

TEST_F(FillCycleTest, RememberedMarksSurviveOnlyTheSameTurnDatabase) {
    struct Case {
        const char* name;
        S_GAMEKEY fillKey;
        bool kept;
    } cases[] = {
        {"same turn", S_GAMEKEY(12, 0, u"Zorgons"), true},
        {"race name in another case", S_GAMEKEY(12, 0, u"ZORGONS"), true},
        {"another turn", S_GAMEKEY(13, 0, u"Zorgons"), false},
        {"another revision", S_GAMEKEY(12, 1, u"Zorgons"), false},
        {"another race", S_GAMEKEY(12, 0, u"Others"), false},
    };
    for (const auto& c : cases) {
        CTableFillContext context(catalog, kTable,
                                  [](CTableFillContext& ctx, const S_TABLEFILLPARAMS& params, IDescriptionsAccess*) {
                                      ctx.SetGameKey(params);
                                      for (int page = 0; page < 3; ++page) ctx.AddItem(Row(page, u"r", 0, page));
                                  },
                                  1, {});
        context.SetRememberedMarks(S_GAMEKEY(12, 0, u"Zorgons"), {S_STORAGELINK(1, 0), S_STORAGELINK(2, 0)});
        S_TABLEFILLPARAMS params;
        params.key = c.fillKey;
        context.Run(params, &m_Descriptions);
        const auto& rows = context.Output()->rows;
        ASSERT_EQ(rows.size(), 3u) << c.name;
        EXPECT_EQ(rows[0]->m_selected, 0) << c.name;
        EXPECT_EQ(rows[1]->m_selected, c.kept ? 1 : 0) << c.name;
        EXPECT_EQ(rows[2]->m_selected, c.kept ? 1 : 0) << c.name;
        EXPECT_TRUE(context.Output()->key == c.fillKey) << c.name;
    }
}

// A refill given the rows the view holds takes again each row it makes
// alike (record, cells, colours), found where it was or by its record, and
// makes anew only those that differ: never one previous row twice, nor a row
// of another turn database. The previous rows themselves are left as they were.
TEST_F(FillCycleTest, ARefillTakesAgainTheRowsItMakesAlike) {
    const S_GAMEKEY key(12, 0, u"Zorgons");
    struct S_MADE {
        int page, num;
        float val;
    };
    const S_MADE a{0, 1, 1.5f}, b{1, 2, 2.5f}, c{2, 3, 3.5f};
    struct Case {
        const char* name;
        std::vector<S_MADE> made;
        std::vector<int> taken;                          // for each row made, the previous row it is (-1: a new row)
        std::function<void(TableRows&)> meanwhile = {};  // what the previous rows went through
        S_GAMEKEY key = S_GAMEKEY(12, 0, u"Zorgons");
    } cases[] = {
        {"unchanged", {a, b, c}, {0, 1, 2}},
        {"one value changed", {a, {1, 2, 9.0f}, c}, {0, -1, 2}},
        {"in another order", {c, a, b}, {2, 0, 1}},
        {"one left out, one added", {a, c, {5, 6, 0.0f}}, {0, 2, -1}},
        {"one record made twice", {a, a, b}, {0, -1, 1}},
        {"another turn", {a, b, c}, {-1, -1, -1}, {}, S_GAMEKEY(13, 0, u"Zorgons")},
        {"numbers' texts formatted by a reader",
         {a, b, c},
         {0, 1, 2},
         [](TableRows& rows) {
             for (S_TABLECELL& cell : rows[1]->m_cells) cell.UpdateText();
         }},
        {"a number showing a text of its own",
         {a, b, c},
         {0, -1, 2},
         [](TableRows& rows) {
             rows[1]->GetCell(0).SetText(u"02");
             rows[1]->GetCell(0).DetectNumber();
         }},
        {"a row coloured", {a, b, c}, {0, 1, -1}, [](TableRows& rows) { rows[2]->values[0] = 0xFF; }},
        {"a cell coloured",
         {a, b, c},
         {-1, 1, 2},
         [](TableRows& rows) {
             rows[0]->GetCell(1).m_textColor = 5;
             rows[0]->GetCell(1).m_defaultTextColor = 0;
         }},
        {"a cell more", {a, b, c}, {0, 1, -1}, [](TableRows& rows) { rows[2]->GetCell(kColumns).SetInt(1); }},
    };
    const std::u16string names[] = {u"a", u"b", u"c", u"d", u"e", u"f"};
    auto rowOf = [&](const S_MADE& m) { return Row(m.num, names[m.page], m.val, m.page); };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        TableDataPtr previous = Data({rowOf(a), rowOf(b), rowOf(c)});
        previous->key = key;
        if (t.meanwhile) t.meanwhile(previous->rows);
        std::vector<std::vector<S_TABLECELL>> before;
        for (const TableRow& r : previous->rows) before.emplace_back(r->m_cells.begin(), r->m_cells.end());
        // The view's order hands its rows to the refill it makes.
        CTableOrder order(catalog, kTable, 1,
                          [&](CTableFillContext& ctx, const S_TABLEFILLPARAMS& params, IDescriptionsAccess*) {
                              ctx.SetGameKey(params);
                              for (const S_MADE& m : t.made) ctx.AddItem(rowOf(m));
                          });
        order.SetView(previous, S_TABLEVIEWDATA());
        AUTO::CSmartPtr<CTableTask> task = order.MakeTask();
        S_TABLEFILLPARAMS params;
        params.key = t.key;
        task->Run(params, &m_Descriptions);
        const TableRows& rows = static_cast<CTableFillContext*>(task.Get())->Output()->rows;
        ASSERT_EQ(rows.size(), t.made.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            if (t.taken[i] >= 0) {
                EXPECT_EQ(rows[i].Get(), previous->rows[size_t(t.taken[i])].Get()) << "row " << i;
                continue;
            }
            for (const TableRow& old : previous->rows) EXPECT_NE(rows[i].Get(), old.Get()) << "row " << i;
            const TableRow expected = rowOf(t.made[i]);
            ASSERT_EQ(rows[i]->m_cells.size(), expected->m_cells.size()) << "row " << i;
            for (size_t k = 0; k < expected->m_cells.size(); ++k)
                ExpectSameCell(rows[i]->m_cells[k], expected->m_cells[k], "row " + std::to_string(i));
        }
        for (size_t r = 0; r < previous->rows.size(); ++r) {
            ASSERT_EQ(previous->rows[r]->m_cells.size(), before[r].size());
            for (size_t k = 0; k < before[r].size(); ++k)
                ExpectSameCell(previous->rows[r]->m_cells[k], before[r][k], "previous row " + std::to_string(r));
        }
    }
}

// A row the view marked is taken again only when the refill marks it too
// (the marks the view keeps): the refill never changes a mark of a row the
// view shows, and a view that keeps no marks gets a new, unmarked row.
TEST_F(FillCycleTest, AMarkedRowIsTakenAgainOnlyWhenTheRefillMarksItToo) {
    const S_GAMEKEY key(12, 0, u"Zorgons");
    for (const bool remembered : {false, true}) {
        SCOPED_TRACE(remembered ? "marks kept" : "no marks kept");
        TableDataPtr previous = Data({Row(1, u"a", 1, 0), Row(2, u"b", 2, 1), Row(3, u"c", 3, 2)});
        previous->key = key;
        previous->rows[1]->m_selected = 1;
        CTableFillContext context(
            catalog, kTable,
            [](CTableFillContext& ctx, const S_TABLEFILLPARAMS& params, IDescriptionsAccess*) {
                ctx.SetGameKey(params);
                for (int page = 0; page < 3; ++page)
                    ctx.AddItem(Row(page + 1, std::u16string(1, char16_t(u'a' + page)), float(page + 1), page));
            },
            1, {});
        if (remembered) context.SetRememberedMarks(key, {S_STORAGELINK(1, 0)});
        context.SetPreviousRows(previous);
        S_TABLEFILLPARAMS params;
        params.key = key;
        context.Run(params, &m_Descriptions);
        const TableRows& rows = context.Output()->rows;
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].Get(), previous->rows[0].Get());
        EXPECT_EQ(rows[2].Get(), previous->rows[2].Get());
        EXPECT_EQ(rows[1].Get() == previous->rows[1].Get(), remembered);
        EXPECT_EQ(rows[1]->m_selected, remembered ? 1 : 0);
        EXPECT_EQ(previous->rows[1]->m_selected, 1);
    }
}

// Rows whose cells are written after the fill (custom columns, colour rules)
// are made anew: a row the view shows is never written by a refill.
TEST_F(FillCycleTest, RowsWrittenAfterTheFillAreNeverTakenAgain) {
    struct Case {
        const char* name;
        std::function<void(CTableHeader&)> header;
    } cases[] = {
        {"a custom column",
         [](CTableHeader& h) {
             h.AddCustomColumn("Custom", 0);
             h.m_columns.back().m_cellIndex = kColumns;
         }},
        {"a colour rule", [](CTableHeader& h) { h.m_columns[2].m_fgMode = 0; }},
    };
    CTableSettings tables;
    tables.SetCustomColumns(kTable, {S_NAMEDEXPRESSION{"Custom", u"{Name}", -1}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetHeader(c.header);
        auto fill = [](CTableFillContext& ctx, const S_TABLEFILLPARAMS& params, IDescriptionsAccess*) {
            ctx.SetGameKey(params);
            for (int page = 0; page < 3; ++page) ctx.AddItem(Row(page, u"r", 0, page));
        };
        S_TABLEFILLPARAMS params;
        params.key = S_GAMEKEY(12, 0, u"Zorgons");
        params.tables = &tables;
        CTableFillContext first(catalog, kTable, fill, 1, {});
        first.Run(params, &m_Descriptions);
        CTableFillContext second(catalog, kTable, fill, 1, {});
        second.SetPreviousRows(first.Output());
        second.Run(params, &m_Descriptions);
        ASSERT_EQ(second.Output()->rows.size(), 3u);
        for (size_t i = 0; i < 3; ++i) EXPECT_NE(second.Output()->rows[i].Get(), first.Output()->rows[i].Get()) << i;
    }
}

TEST_F(FillCycleTest, CustomColumnsSettleTheirKind) {
    // Custom column 0 is appended as cell 5; its expression comes from the row's "Name" cell.
    SetHeader([](CTableHeader& h) {
        h.AddCustomColumn("Custom", 0);
        h.m_columns.back().m_cellIndex = kColumns;
    });
    CTableSettings tables;
    tables.SetCustomColumns(kTable, {S_NAMEDEXPRESSION{"Custom", u"{Name}", -1}});
    struct Case {
        std::u16string text;
        int kind, intValue;
        float floatValue;
    } cases[] = {
        {u"12", S_TABLECELL::CK_INT, 12, 12.0f},
        {u"1.5", S_TABLECELL::CK_FLOAT, 1, 1.5f},
        {u"abc", S_TABLECELL::CK_TEXT, 0, 0.0f},
        {u"", S_TABLECELL::CK_INT, 0, 0.0f},
    };
    CTableFillContext context(catalog, kTable,
                              [&](CTableFillContext& ctx, const S_TABLEFILLPARAMS& params, IDescriptionsAccess*) {
                                  ctx.SetGameKey(params);
                                  for (const auto& c : cases) ctx.AddItem(Row(1, c.text, 0));
                              },
                              1, {});
    S_TABLEFILLPARAMS params;
    params.tables = &tables;
    context.Run(params, &m_Descriptions);
    const auto& rows = context.Output()->rows;
    ASSERT_EQ(rows.size(), std::size(cases));
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& cell = rows[i]->m_cells.at(kColumns);
        EXPECT_EQ(cell.m_kind, cases[i].kind) << i;
        EXPECT_EQ(cell.m_int, cases[i].intValue) << i;
        EXPECT_FLOAT_EQ(cell.m_float, cases[i].floatValue) << i;
        EXPECT_EQ(cell.m_text, cases[i].text) << i;
        EXPECT_TRUE(cell.m_textValid) << i;
    }
}

TEST_F(FillCycleTest, ColourRulesColourCellsByTextOrName) {
    constexpr COLORREF kRed = 0x0000FF, kColumnColor = 0x123456;
    CTableSettings tables;
    {
        CObjectLock lock(&tables.colorNames);
        tables.colorNames.Value()["crimson"] = kRed;
    }
    SetHeader([this](CTableHeader& h) {
        S_TABLECELLHEADER& c = h.m_columns[1];
        c.m_bgMode = 0;
        c.m_bgColor = kColumnColor;
        c.m_bgRule.m_text = u"{Name}";  // compiled by the refill, once
        c.m_bgRule.m_compiled = 1;
        S_TABLECELLHEADER& f = h.m_columns[2];
        f.m_fgMode = 0;
        f.m_fgColor = kColumnColor;
        f.m_fgRule.SetExpression(&catalog, u"\"#00FF00\"", kTable, false);
    });
    struct Case {
        std::u16string text;
        COLORREF expected;
    } cases[] = {
        {u"#FF0000", kRed}, {u"255,0,0", kRed}, {u"Crimson", kRed}, {u"nonsense", kColumnColor}, {u"", kColumnColor},
    };
    CTableFillContext context(catalog, kTable,
                              [&](CTableFillContext& ctx, const S_TABLEFILLPARAMS& params, IDescriptionsAccess*) {
                                  ctx.SetGameKey(params);
                                  for (const auto& c : cases) ctx.AddItem(Row(1, c.text, 0));
                              },
                              1, {});
    S_TABLEFILLPARAMS params;
    params.tables = &tables;
    context.Run(params, &m_Descriptions);
    const auto& rows = context.Output()->rows;
    ASSERT_EQ(rows.size(), std::size(cases));
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]->m_cells[1].m_defaultBackground, 0) << i;
        EXPECT_EQ(rows[i]->m_cells[1].m_background, cases[i].expected) << i;
        EXPECT_EQ(rows[i]->m_cells[2].m_textColor, 0x00FF00u) << i;
        EXPECT_EQ(rows[i]->m_cells[0].m_defaultBackground, 1) << i;  // a column without rules keeps the table colour
    }
}

// A real turn database: the refill reads every planet in one mapping, and a
// cancel set while it runs stops it before the next row.
class DatabaseFillTest : public FillCycleTest {
protected:
    void SetUp() override {
        FillCycleTest::SetUp();
        m_Registry.Attach(new CGameDBRegistry(m_Dir.path()));
        m_Registry->Create(u"Zorgons", 12, 0);
        m_Key = S_GAMEKEY(12, 0, u"Zorgons");
        auto db = m_Registry->Find(m_Key);
        benchreport::S_REPORTSHAPE shape = benchreport::ShapeOfScale(0.25);
        ASSERT_TRUE(ImportReport(*db, benchreport::MakeReport(shape)));
        CObjectLock<CGameDB> lock(db.Get());
        UpdateDerivedValues(*db);
        m_Planets = shape.planets;
    }

    FillRoutine PlanetRoutine(std::function<void(int)> afterRow = {}) {
        return [afterRow](CTableFillContext& ctx, const S_TABLEFILLPARAMS& params, IDescriptionsAccess*) {
            S_STORAGEITERATOR it;
            int n = 0;
            FillFromDatabase(
                ctx, params, [&](CGameDB& db) { it = CTurnReader(db).GetFirstPlanet(); },
                [&](CGameDB&, CTurnRows& rows, const CTableHeader& header, CTableItem& row) {
                    int32_t kind, marker;
                    if (n > 0 && afterRow) afterRow(n);
                    ++n;
                    return rows.GetNextPlanetRow(it, row, header, kind, marker);
                });
        };
    }

    S_TABLEFILLPARAMS Params(CEvent* abort) {
        S_TABLEFILLPARAMS p;
        p.key = m_Key;
        p.gameData = m_Registry;
        p.abort = abort;
        return p;
    }

    QTemporaryDir m_Dir;
    AUTO::CSmartPtr<CGameDBRegistry> m_Registry;
    S_GAMEKEY m_Key;
    int m_Planets = 0;
};

// A refill fills again the rows a dropped record held alone: whatever those
// rows held (marks, pins, colours, appendix, more cells, long texts), the
// rows come out as a refill of new rows makes them. A row another record
// still holds is neither taken nor changed.
TEST_F(DatabaseFillTest, RefillsOfKeptRowsEqualRefillsOfNewRows) {
    auto refill = [&] {
        CTableFillContext context(catalog, kTable, PlanetRoutine(), 1, {});
        context.Run(Params(nullptr), &m_Descriptions);
        return context.Output();
    };
    // The rows kept by earlier tests are put aside: the first refill makes new rows.
    TableRows aside;
    {
        CRowSource source;
        for (size_t n = KeptRowCount(); n > 0; --n) aside.push_back(source.Next());
    }
    ASSERT_EQ(KeptRowCount(), 0u);
    const TableDataPtr made = refill();
    ASSERT_EQ(made->rows.size(), size_t(m_Planets));
    TableRow held;
    {
        TableDataPtr dropped = refill();
        for (const TableRow& r : dropped->rows) {
            r->page = 77, r->slot = 5, r->x = 1.5f, r->y = -2;
            r->values[0] = r->values[4] = 0xABCDEF, r->flag = 1;
            r->m_selected = 1, r->m_important = 1;
            r->m_appendix = u"an appendix longer than a string holds in itself";
            for (S_TABLECELL& c : r->m_cells) {
                c.SetText(u"a cell text longer than a string holds in itself");
                c.m_textColor = 0x123456, c.m_defaultTextColor = 0, c.m_background = 0x654321;
            }
            r->GetCell(int(r->m_cells.size()) + 5).SetTime(123456);
        }
        held = dropped->rows[3];
    }
    EXPECT_EQ(KeptRowCount(), size_t(m_Planets) - 1);
    EXPECT_GT(KeptRowBytes(), 0u);
    const TableDataPtr again = refill();
    EXPECT_EQ(KeptRowCount(), 0u);
    ASSERT_EQ(again->rows.size(), made->rows.size());
    for (size_t i = 0; i < made->rows.size(); ++i) {
        const CTableItem &a = *made->rows[i], &b = *again->rows[i];
        ASSERT_NE(&a, held.Get());
        ASSERT_NE(&b, held.Get());
        EXPECT_TRUE(static_cast<const S_STORAGELINK&>(a) == static_cast<const S_STORAGELINK&>(b)) << i;
        EXPECT_EQ(a.x, b.x) << i;
        EXPECT_EQ(a.y, b.y) << i;
        EXPECT_TRUE(std::equal(std::begin(a.values), std::end(a.values), std::begin(b.values))) << i;
        EXPECT_EQ(a.flag, b.flag) << i;
        EXPECT_EQ(a.m_selected, b.m_selected) << i;
        EXPECT_EQ(a.m_important, b.m_important) << i;
        EXPECT_EQ(a.m_appendix, b.m_appendix) << i;
        ASSERT_EQ(a.m_cells.size(), b.m_cells.size()) << i;
        for (size_t k = 0; k < a.m_cells.size(); ++k)
            ExpectSameCell(a.m_cells[k], b.m_cells[k], std::to_string(i) + ", cell " + std::to_string(k));
    }
    // The row still held elsewhere kept what it held.
    EXPECT_EQ(held.UseCount(), 1);
    EXPECT_EQ(held->page, 77);
    EXPECT_EQ(held->m_appendix, u"an appendix longer than a string holds in itself");
    EXPECT_EQ(held->m_cells.front().m_text, u"a cell text longer than a string holds in itself");
}

TEST_F(DatabaseFillTest, FillsEveryPlanetAndStopsWithinOneRowOfACancel) {
    CEvent abort = CEvent::ManualReset();
    {
        CTableFillContext full(catalog, kTable, PlanetRoutine(), 1, {});
        full.Run(Params(&abort), &m_Descriptions);
        EXPECT_EQ(int(full.Output()->rows.size()), m_Planets);
        EXPECT_TRUE(full.Output()->key == m_Key);
        for (const auto& r : full.Output()->rows) EXPECT_GE(r->page, 0);
    }
    CTableFillContext cut(catalog, kTable, PlanetRoutine([&](int n) {
                              if (n == 7) abort.Set();
                          }),
                          1, {});
    S_TABLEFILLPARAMS p = Params(&abort);
    cut.Run(p, &m_Descriptions);
    EXPECT_EQ(cut.Output()->rows.size(), 8u);

    // No database for the key: no rows, the new key.
    abort.Reset();
    CTableFillContext none(catalog, kTable, PlanetRoutine(), 1, {});
    p.key = S_GAMEKEY(40, 0, u"Zorgons");
    none.Run(p, &m_Descriptions);
    EXPECT_TRUE(none.Output()->rows.empty());
    EXPECT_TRUE(none.Output()->key == p.key);
}

TEST_F(DatabaseFillTest, CancelFromAnotherThreadEndsAFillAndItsPass) {
    CEvent abort = CEvent::ManualReset();
    std::atomic<int> rowsSeen{0};
    CTableFillContext ctx(catalog, kTable, PlanetRoutine([&](int n) {
                              rowsSeen = n;
                              if (n == 20) {
                                  std::thread setter([&] { abort.Set(); });
                                  setter.join();
                              }
                          }),
                          1, {});
    const S_TABLEFILLPARAMS p = Params(&abort);
    std::thread worker([&] { ctx.Run(p, &m_Descriptions); });
    worker.join();
    EXPECT_EQ(ctx.Output()->rows.size(), 21u);
    CTableViewPass pass(catalog, 1, kTable, ctx.Output(), S_TABLEVIEWDATA());
    pass.Run(p.gameData, &abort, &m_Descriptions);
    EXPECT_TRUE(pass.Cancelled());
    EXPECT_TRUE(pass.ViewData()->visibleRows.empty());
}

}  // namespace
