/*
 * Checks the script tables from the single cell up to the saved column set. Small builders make
 * cells and rows whose formatting, number detection, ordering and script access are then compared
 * with fixed expectations. The row memory tests create rows while an arena is current, drop them
 * on one or several threads, and compare the block counters with a baseline taken first, since
 * those counters are shared by the whole process. The header tests start from three built-in
 * columns and follow moves, custom columns and a round trip through an ini file. The last test
 * covers how a rasterizing job treats its marked rows when its key changes.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <QTemporaryDir>
#include <algorithm>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <thread>

#include "client/foundation/SmartPtr.h"
#include "client/foundation/StringTable.h"
#include "client/script/PostfixProcException.h"
#include "client/script/ScriptNumber.h"
#include "client/script/TableHeader.h"
#include "client/script/TableItem.h"
#include "client/script/TableRasterizatorsContext.h"
#include "platform/Profile.h"

namespace {

// SetText also reads the number at the start of the text, so a text cell already has m_int and
// m_float filled; its kind stays text until DetectNumber is called.
S_TABLECELL TextCell(const char16_t* t) {
    S_TABLECELL c;
    c.SetText(t);
    return c;
}
S_TABLECELL IntCell(int v) {
    S_TABLECELL c;
    c.SetInt(v);
    return c;
}
S_TABLECELL FloatCell(float v) {
    S_TABLECELL c;
    c.SetFloat(v);
    return c;
}
S_TABLECELL TimeCell(int64_t t) {
    S_TABLECELL c;
    c.SetTime(t);
    return c;
}
// Goes through SetText, so the kind becomes CK_EMPTY rather than CK_TEXT; the comparison tests
// rely on that difference.
S_TABLECELL EmptyCell() { return TextCell(u""); }

// Cells take the column order of the list. The important flag belongs to the row, not to a cell,
// and Compare looks at it before any cell.
CTableItem Row(std::vector<S_TABLECELL> cells, int important = 0) {
    CTableItem r;
    r.m_cells.assign(cells.begin(), cells.end());
    r.m_important = important;
    return r;
}

TEST(TableCellTest, FormatsEveryKindWithAPoint) {
    // The user's locale never changes how numbers are written.
    QLocale::setDefault(QLocale(QLocale::German));
    // Where this locale is not installed, setlocale returns null and leaves the C locale as it
    // was; the Qt default set above still applies.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    S_TABLECELL mixed = IntCell(3);
    // An integer cell whose float differs from its integer has to show the float: 3 with 3.5
    // beside it gives "3.50", while a plain 3 gives "3" without decimals.
    mixed.m_float = 3.5f;
    struct Case {
        S_TABLECELL cell;
        const char16_t* text;
    } cases[] = {
        {IntCell(3), u"3"},
        {IntCell(-42), u"-42"},
        {mixed, u"3.50"},
        {FloatCell(3.0f), u"3.00"},
        {FloatCell(1.0f / 3), u"0.33"},
        {EmptyCell(), u""},
        {TextCell(u"12.50"), u"12.50"},
    };
    for (auto& c : cases) {
        c.cell.UpdateText();
        EXPECT_EQ(c.cell.m_text, c.text);
        EXPECT_TRUE(c.cell.m_textValid);
    }
    // Both locale settings are process-wide, so they are set to C here for the tests that follow.
    // The checks above use EXPECT, not ASSERT, so a failed one still reaches these lines.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
}

TEST(TableCellTest, DateTimeCellsFormatAndAbsurdTimesGiveEmptyText) {
    S_TABLECELL ok = TimeCell(1700000000);
    ok.UpdateText();
    EXPECT_FALSE(ok.m_text.empty());
    // So many seconds lie beyond any date the calendar functions can express; the expected answer
    // is an empty text, not a failure or a wrapped date.
    S_TABLECELL bad = TimeCell(INT64_MAX);
    bad.UpdateText();
    EXPECT_TRUE(bad.m_text.empty());
}

// Follows the kind through the two stages: SetText tells only empty from text, and DetectNumber
// then turns the cell into a number if the whole text is one. An empty cell becomes the integer 0,
// "12.50" a float, "7" an integer, and "7x" stays text although it starts with a digit.
TEST(TableCellTest, SetTextAndDetectNumber) {
    S_TABLECELL empty = EmptyCell();
    EXPECT_EQ(empty.m_kind, S_TABLECELL::CK_EMPTY);
    empty.DetectNumber();
    EXPECT_EQ(empty.m_kind, S_TABLECELL::CK_INT);
    EXPECT_EQ(empty.m_int, 0);

    S_TABLECELL frac = TextCell(u"12.50");
    EXPECT_EQ(frac.m_kind, S_TABLECELL::CK_TEXT);
    EXPECT_EQ(frac.m_int, 12);
    EXPECT_FLOAT_EQ(frac.m_float, 12.5f);
    frac.DetectNumber();
    EXPECT_EQ(frac.m_kind, S_TABLECELL::CK_FLOAT);
    // Marks the cached text as stale, so that the "12.50" expected next has to be written again
    // from the float 12.5, with both decimals.
    frac.m_textValid = 0;
    frac.UpdateText();
    EXPECT_EQ(frac.m_text, u"12.50");

    S_TABLECELL whole = TextCell(u"7");
    whole.DetectNumber();
    EXPECT_EQ(whole.m_kind, S_TABLECELL::CK_INT);
    S_TABLECELL word = TextCell(u"7x");
    word.DetectNumber();
    EXPECT_EQ(word.m_kind, S_TABLECELL::CK_TEXT);

    // 3e12 does not fit in 32 bits; the integer stops at the largest value instead of wrapping.
    S_TABLECELL big = FloatCell(3e12f);
    EXPECT_EQ(big.m_int, INT32_MAX);
}

// A cell's numbers follow the script's conversions exactly, also where the
// cell takes a short way (texts starting with a letter, floats out of range).
TEST(TableCellTest, NumbersOfTextsAndFloatsFollowTheScriptRules) {
    // The mix covers the places where a quick exit could go wrong: leading blanks and tabs, a sign
    // alone, a bare point, an exponent with and without digits before it, a letter outside ASCII,
    // and integers beyond 32 bits on both sides.
    const std::u16string texts[] = {u"",   u"Zorgons",    u"abc12", u"  12", u"12abc", u"-3.5x",      u".5",
                                    u"e5", u"+7",         u"\t9",   u"-",    u"1e3",   u"9999999999", u"-9999999999",
                                    u"Z1", u"\u00c4rger", u"_1",    u"1.",   u"(5)"};
    for (const auto& t : texts) {
        S_TABLECELL c = TextCell(t.c_str());
        EXPECT_EQ(c.m_int, ScriptNumber::WToI(t)) << QString::fromStdU16String(t).toStdString();
        // Narrowed to float first, because the cell stores a float and a text such as "-3.5x" must
        // match at that precision, not at that of the script's wider result.
        EXPECT_EQ(c.m_float, float(ScriptNumber::WToF(t))) << QString::fromStdU16String(t).toStdString();
    }
    const float inf = std::numeric_limits<float>::infinity();
    // The values sit on both sides of the 32-bit limits. 2147483520 is the largest float below
    // 2^31 and still fits, 2147483648 is the first that does not; -2147483648 is exactly
    // INT32_MIN, and -2147483904 is the next float below it. Infinities and NaN have no integer
    // value at all, so there the two conversions must agree by rule.
    const float floats[] = {0.0f,           -0.0f, 1.9f,   -1.9f, 2147483520.0f, 2147483648.0f, -2147483648.0f,
                            -2147483904.0f, 3e12f, -3e12f, inf,   -inf,          std::nanf("")};
    for (float f : floats) EXPECT_EQ(FloatCell(f).m_int, ScriptNumber::ToInt(f)) << f;
}

// A date shares its bytes with the numbers: a cell that changes kind, and
// its copies, read the value of the kind it has now; a date reads as the
// number 0 wherever numbers are summed or compared.
TEST(TableCellTest, EveryKindKeepsItsValueThroughTheBytesItShares) {
    // Chosen by their bit patterns: 2^32 is the first positive date with a bit in the upper half,
    // -1 has every bit set, and the two extremes fill the full 64 bits.
    const int64_t dates[] = {0, 1, 86400, 1700000000, int64_t(1) << 32, -1, -86400 * 365, INT64_MAX, INT64_MIN};
    // The numeric values show up in the trace text as two digits: "13" means a float was set first
    // and a date after it.
    enum Step { kInt, kFloat, kText, kDate };
    struct Case {
        Step first, then;
    } cases[] = {{kDate, kInt},   {kDate, kFloat}, {kDate, kText}, {kInt, kDate},
                 {kFloat, kDate}, {kText, kDate},  {kDate, kDate}};
    for (const int64_t date : dates)
        for (const Case& c : cases) {
            S_TABLECELL cell;
            auto apply = [&](Step step) {
                switch (step) {
                    case kInt:
                        cell.SetInt(-123456);
                        break;
                    case kFloat:
                        cell.SetFloat(-2.75f);
                        break;
                    case kText:
                        cell.SetText(u"12.5 units");
                        break;
                    case kDate:
                        cell.SetTime(date);
                        break;
                }
            };
            // The first step leaves bytes of another kind behind; the second must overwrite or
            // clear what its own kind reads. With date then int, a forgotten half of the date
            // would show in m_float or in Number().
            apply(c.first);
            apply(c.then);
            S_TABLECELL copy = cell;
            // The copy gets the same checks as the cell, since a copy that moved only the integer
            // and float of a date, or only its 64-bit value for a number, would lose a part.
            for (const S_TABLECELL* x : {&cell, &copy}) {
                SCOPED_TRACE(std::to_string(date) + " " + std::to_string(int(c.first)) + std::to_string(int(c.then)));
                switch (c.then) {
                    case kInt:
                        EXPECT_EQ(x->m_kind, S_TABLECELL::CK_INT);
                        EXPECT_EQ(x->m_int, -123456);
                        EXPECT_EQ(x->m_float, -123456.0f);
                        EXPECT_EQ(x->Number(), -123456.0f);
                        break;
                    case kFloat:
                        EXPECT_EQ(x->m_kind, S_TABLECELL::CK_FLOAT);
                        EXPECT_EQ(x->m_int, -2);
                        EXPECT_EQ(x->m_float, -2.75f);
                        EXPECT_EQ(x->Number(), -2.75f);
                        break;
                    // "12.5 units" is no number as a whole, yet its leading part is read: 12 for
                    // the integer and 12.5 for the float.
                    case kText:
                        EXPECT_EQ(x->m_kind, S_TABLECELL::CK_TEXT);
                        EXPECT_EQ(x->m_int, 12);
                        EXPECT_EQ(x->m_float, 12.5f);
                        EXPECT_EQ(x->m_text, u"12.5 units");
                        break;
                    case kDate:
                        EXPECT_EQ(x->m_kind, S_TABLECELL::CK_DATETIME);
                        EXPECT_EQ(x->m_time, date);
                        EXPECT_EQ(x->Number(), 0.0f);
                        // The dates a table shows leave the float +0 for readers that do not ask the kind.
                        if (date >= 0 && date < (int64_t(1) << 32)) {
                            // Below 2^32 the upper 32 bits of the date are zero, and an all-zero
                            // pattern is the float +0. Larger or negative dates set bits there, so
                            // for them only Number() is held to 0.
                            EXPECT_EQ(x->m_float, 0.0f);
                            // Needed beside the comparison above, because -0.0f equals 0.0f and
                            // would pass it.
                            EXPECT_FALSE(std::signbit(x->m_float));
                        }
                        break;
                }
            }
            // Dates compare as the number 0, never by the bytes they share.
            S_TABLECELL zero = IntCell(0), one = IntCell(1);
            // Even INT64_MAX counts as 0 here, so the integer 1 is greater than any of the dates,
            // and neither side is greater when the other is 0.
            if (c.then == kDate) {
                EXPECT_FALSE(S_TABLECELL::IsGreater(cell, zero));
                EXPECT_FALSE(S_TABLECELL::IsGreater(zero, cell));
                EXPECT_TRUE(S_TABLECELL::IsGreater(one, cell));
            }
            // All three views are read after the reset, as clearing just the integer and the float
            // might leave part of a date behind.
            cell.Reset();
            EXPECT_EQ(cell.m_int, 0);
            EXPECT_EQ(cell.m_float, 0.0f);
            EXPECT_EQ(cell.m_time, 0);
        }
}

// Two numbers compare by value, so 10 is greater than 2. As soon as one side is text both compare
// as text, and "2" beats "10" because the character '2' comes after '1'.
TEST(TableCellTest, IsGreaterByNumberUnlessEitherIsText) {
    S_TABLECELL two = IntCell(2), ten = FloatCell(10), t2 = TextCell(u"2"), t10 = TextCell(u"10");
    EXPECT_TRUE(S_TABLECELL::IsGreater(ten, two));
    EXPECT_FALSE(S_TABLECELL::IsGreater(two, ten));
    EXPECT_TRUE(S_TABLECELL::IsGreater(t2, t10));
    EXPECT_TRUE(S_TABLECELL::IsGreater(two, t10));  // "2" > "10" as texts

    // A number beside a text compares by the text it shows, with two decimals.
    const S_TABLECELL half = FloatCell(2.5f), halfText = TextCell(u"2.5");
    EXPECT_TRUE(S_TABLECELL::IsGreater(half, halfText));  // "2.50" > "2.5"
    EXPECT_FALSE(S_TABLECELL::IsGreater(halfText, half));
    // The comparison has to format the number somewhere other than in the cell: its arguments are
    // const and may be shared, so the cached text must stay marked as missing.
    EXPECT_FALSE(half.m_textValid) << "a shared cell keeps its unformatted text";
    // Texts compare case-sensitively: every lower-case letter after every capital.
    EXPECT_TRUE(S_TABLECELL::IsGreater(TextCell(u"a"), TextCell(u"B")));
    // 'B' is 66 and 'a' is 97, so the capital comes first. CTableItem::Compare in the next test
    // ignores case instead; the two orders are not interchangeable.
    EXPECT_FALSE(S_TABLECELL::IsGreater(TextCell(u"B"), TextCell(u"a")));
}

// The result is a sort position, not a plain comparison: larger values come first, so 1 against 2
// gives 1 (after) and 5 against 2 gives -1 (before). A text against an integer compares as text,
// which puts "9" before 10. Empty cells go after the filled ones shown here, numbers and times
// alike.
TEST(TableItemTest, CompareEveryKindPair) {
    struct Case {
        const char* name;
        S_TABLECELL a, b;
        int expected;
    } cases[] = {
        {"int < int", IntCell(1), IntCell(2), 1},
        {"int > int", IntCell(5), IntCell(2), -1},
        {"int == int", IntCell(5), IntCell(5), 0},
        {"float", FloatCell(1.5f), FloatCell(1.25f), -1},
        {"int vs float", IntCell(1), FloatCell(1.5f), 1},
        {"text ignores case", TextCell(u"abc"), TextCell(u"ABC"), 0},
        {"text", TextCell(u"apple"), TextCell(u"Banana"), 1},
        {"text vs int as text", TextCell(u"9"), IntCell(10), -1},
        {"empty vs empty", EmptyCell(), EmptyCell(), 0},
        {"empty vs int", EmptyCell(), IntCell(3), 1},
        {"time", TimeCell(100), TimeCell(200), 1},
        {"time vs empty", TimeCell(100), EmptyCell(), -1},
        {"empty vs time", EmptyCell(), TimeCell(100), 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTableItem a = Row({c.a}), b = Row({c.b});
        EXPECT_EQ(a.Compare(0, b, false), c.expected);
        // Fresh rows for the inverted call, so that nothing the first Compare may have left in the
        // cells, such as a formatted text, can help the second.
        CTableItem a2 = Row({c.a}), b2 = Row({c.b});
        int inverted = a2.Compare(0, b2, true);
        EXPECT_EQ(inverted, -c.expected);
    }
}

// The important flag decides before the column and is not turned round by the inverted order: the
// row with 1 stays ahead of the one with 100 both ways. A column that one of the rows lacks, or a
// negative one, compares as equal, so rows of unequal length can be sorted together.
TEST(TableItemTest, ImportantRowsFirstAndMissingColumnsEqual) {
    CTableItem important = Row({IntCell(1)}, 1), plain = Row({IntCell(100)});
    EXPECT_EQ(important.Compare(0, plain, false), -1);
    EXPECT_EQ(important.Compare(0, plain, true), -1);
    EXPECT_EQ(plain.Compare(0, important, true), 1);
    CTableItem shortRow = Row({IntCell(1)}), longRow = Row({IntCell(1), IntCell(2)});
    EXPECT_EQ(shortRow.Compare(1, longRow, false), 0);
    EXPECT_EQ(shortRow.Compare(-1, longRow, false), 0);
}

TEST(TableItemTest, SortingByCompareIsStable) {
    std::vector<AUTO::CSmartPtr<CTableItem>> rows;
    const int values[] = {3, 1, 3, 2, 1, 3};
    for (int i = 0; i < 6; ++i) {
        AUTO::CSmartPtr<CTableItem> r;
        r.CreateNew();
        r->GetCell(0).SetInt(values[i]);
        // The letter records the insertion order: 3a, 1b, 3c, 2d, 1e, 3f, with e marked important.
        r->m_appendix = std::u16string(1, char16_t(u'a' + i));
        r->m_important = i == 4;
        rows.push_back(r);
    }
    // The test for less than zero makes equal rows answer false in both directions, as stable_sort
    // requires. The flag puts e first, the three 3s keep their order a, c, f, then come 2d and 1b,
    // giving "eacfdb".
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& x, const auto& y) { return x->Compare(0, *y, false) < 0; });
    std::u16string order;
    for (const auto& r : rows) order += r->m_appendix;
    // Important first, then descending, ties in insertion order.
    EXPECT_EQ(order, u"eacfdb");
}

// A positive index past the end fills the gap, so asking for cell 2 of an empty row makes cells 0
// to 2. Index -1 appends: the next cell becomes number 3. A caller that only wants to look must
// therefore check the size first.
TEST(TableItemTest, GetCellGrowsAndAppends) {
    CTableItem r;
    r.GetCell(2).SetInt(7);
    EXPECT_EQ(r.m_cells.size(), 3u);
    r.GetCell(-1).SetInt(9);
    EXPECT_EQ(r.m_cells.size(), 4u);
    EXPECT_EQ(r.m_cells[3].m_int, 9);
}

// Rows and cell arrays made while an arena is active: they stay whole after
// the arena ends, are freed on other threads, and every block goes back once
// its last row is gone.
TEST(TableRowMemoryTest, RowsOutliveTheirArenaAndAreFreedOnAnyThread) {
    // A baseline rather than zero, because rows alive elsewhere in the process count too.
    const int64_t before = CTableRowArena::BlocksInUse();
    std::vector<AUTO::CSmartPtr<CTableItem>> rows;
    {
        // The constructor makes this arena the current one, and the end of the scope takes it away
        // again. The row list is declared outside, so its rows are still alive after that.
        CTableRowArena arena;
        EXPECT_EQ(CTableRowArena::Current(), &arena);
        for (int i = 0; i < 3000; ++i) {
            AUTO::CSmartPtr<CTableItem> row;
            row.CreateNew();
            row->m_cells.reserve(4);
            // Gives 3 to 9 cells against a reserve of 4, so rows with five or more have to move to
            // a larger array while the arena is active.
            for (int k = 0; k < 3 + i % 7; ++k) row->GetCell(-1).SetInt(i * 10 + k);  // some arrays grow
            row->GetCell(0).SetText(u"row number " + std::u16string(size_t(i % 13), u'x'));
            rows.push_back(row);
        }
        EXPECT_GT(CTableRowArena::BlocksInUse(), before);
    }
    EXPECT_EQ(CTableRowArena::Current(), nullptr);
    // A copy made outside the arena is a row of its own.
    CTableItem copy = *rows[5];
    for (size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i]->m_cells.size(), 3 + i % 7);
        // The last cell was set with k = 2 + i % 7. For row 5 that is k = 7, so eight cells and a
        // last value of 57.
        ASSERT_EQ(rows[i]->m_cells.back().m_int, int(i * 10 + 2 + i % 7)) << i;
        ASSERT_EQ(reinterpret_cast<uintptr_t>(rows[i]->m_cells.data()) % 64, 0u);
    }
    // The odd rows are dropped by another thread while this one drops the even ones.
    std::vector<AUTO::CSmartPtr<CTableItem>> odd;
    for (size_t i = 1; i < rows.size(); i += 2) odd.push_back(std::move(rows[i]));
    std::thread other([&] { odd.clear(); });
    rows.clear();
    // The count below is settled only after the other thread has dropped its last row.
    other.join();
    // The copy is still alive at this point, so the equal count also shows that it holds no arena
    // block.
    EXPECT_EQ(CTableRowArena::BlocksInUse(), before);
    EXPECT_EQ(copy.m_cells.size(), 8u);
    // Row 5 was written with 5 % 13 = 5 letters after the prefix; the original is gone by now, so
    // the copy must own its text as well as its cells.
    EXPECT_EQ(copy.m_cells[0].m_text, u"row number xxxxx");
}

// The blocks of dropped rows serve the next refills: rows made while older
// rows are dropped on other threads keep their own values, round after round.
TEST(TableRowMemoryTest, RowsMadeWhileOthersAreDroppedKeepTheirValues) {
    const int64_t before = CTableRowArena::BlocksInUse();
    // The rows leave the function while the arena ends with it, so what the caller gets has
    // already outlived its arena. The step of 16 per row leaves room for the 12 cells, which gives
    // each cell of a batch a value of its own.
    auto make = [](int seed) {
        std::vector<AUTO::CSmartPtr<CTableItem>> rows;
        CTableRowArena arena;
        for (int i = 0; i < 4000; ++i) {
            AUTO::CSmartPtr<CTableItem> row;
            row.CreateNew();
            for (int k = 0; k < 12; ++k) row->GetCell(k).SetInt(seed + i * 16 + k);
            rows.push_back(row);
        }
        return rows;
    };
    auto intact = [](const std::vector<AUTO::CSmartPtr<CTableItem>>& rows, int seed) {
        for (size_t i = 0; i < rows.size(); ++i)
            for (int k = 0; k < 12; ++k)
                if (rows[i]->m_cells[size_t(k)].m_int != seed + int(i) * 16 + k) return false;
        return true;
    };
    // One batch reaches at most 3999 * 16 + 11 = 63995, well below the 2^20 between the two seeds.
    // Rounds lie 2^22 apart, so a cell left over from another batch or an earlier round cannot
    // pass for a right one.
    std::vector<AUTO::CSmartPtr<CTableItem>> a = make(0), b = make(1 << 20);
    for (int round = 1; round <= 4; ++round) {
        std::vector<AUTO::CSmartPtr<CTableItem>> oldA = std::move(a), oldB = std::move(b);
        // Frees the previous round's blocks while two threads, this one and the maker below, are
        // asking for new ones; that overlap is what the test is after.
        std::thread dropper([&] {
            oldA.clear();
            oldB.clear();
        });
        // Writes b directly, so this thread must leave b alone until the join.
        std::thread maker([&] { b = make(round * (1 << 22) + (1 << 20)); });
        a = make(round * (1 << 22));
        // Both threads hold references to locals of this round, and b is read just below, so both
        // have to end before the checks and before the loop goes on.
        maker.join();
        dropper.join();
        ASSERT_TRUE(intact(a, round * (1 << 22))) << round;
        ASSERT_TRUE(intact(b, round * (1 << 22) + (1 << 20))) << round;
    }
    a.clear();
    b.clear();
    EXPECT_EQ(CTableRowArena::BlocksInUse(), before);
}

// Rows of 12.5 KiB of cells each, cut from one arena; cell 199 of each holds seed + its index.
std::vector<AUTO::CSmartPtr<CTableItem>> MakeLargeRows(int count, int seed) {
    std::vector<AUTO::CSmartPtr<CTableItem>> rows;
    CTableRowArena arena;
    for (int i = 0; i < count; ++i) {
        AUTO::CSmartPtr<CTableItem> row;
        row.CreateNew();
        // This is 12800 bytes in whole cells. Index 199 below exists as long as a cell takes no
        // more than 64 bytes: 12800 / 64 = 200. A larger cell type would need a smaller index here
        // and in the tests that read it.
        row->m_cells.resize((size_t(25) << 9) / sizeof(S_TABLECELL));
        row->m_cells[199].SetInt(seed + i);
        rows.push_back(row);
    }
    return rows;
}

// A refill far larger than the memory kept for the next ones: once its rows
// are gone, the blocks beyond that go back to the system, and a refill after
// it still gets whole rows.
TEST(TableRowMemoryTest, FreeBlocksBeyondTheKeptAmountGoBack) {
    // Two counters matter here: BlocksInUse must return to the baseline when the rows are gone,
    // while BlocksKept tells how many free blocks stay ready for later refills and is held to
    // 1024.
    const int64_t before = CTableRowArena::BlocksInUse();
    std::vector<AUTO::CSmartPtr<CTableItem>> rows = MakeLargeRows(8000, 0);  // about 100 MiB
    EXPECT_GT(CTableRowArena::BlocksInUse(), before + 1024);
    rows.clear();
    EXPECT_EQ(CTableRowArena::BlocksInUse(), before);
    EXPECT_LE(CTableRowArena::BlocksKept(), 1024);
    // A different seed, so that a cell still carrying the first refill's value i would differ from
    // the expected 7 + i.
    rows = MakeLargeRows(3000, 7);
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(rows[size_t(i)]->m_cells[199].m_int, 7 + i);
    rows.clear();
    EXPECT_EQ(CTableRowArena::BlocksInUse(), before);
}

// Released (a game closed), the kept blocks go back to the system but those
// of a region that still holds a row; the rows left keep their cells, and
// rows made afterwards are whole.
TEST(TableRowMemoryTest, ReleasedKeptBlocksGoBackAndTheRowsLeftStayWhole) {
    // Empties the store of free blocks first; otherwise blocks kept by earlier tests would count
    // towards the numbers checked below.
    CTableRowArena::ReleaseKept();
    const int64_t before = CTableRowArena::BlocksInUse();
    std::vector<AUTO::CSmartPtr<CTableItem>> rows = MakeLargeRows(2000, 0);  // about 25 MiB
    // One row of the first and one of the last block stay.
    std::vector<AUTO::CSmartPtr<CTableItem>> left = {rows.front(), rows.back()};
    rows.clear();
    EXPECT_GT(CTableRowArena::BlocksKept(), 300);
    // Must pass over the regions that hold the two rows: their cells are read right after it.
    CTableRowArena::ReleaseKept();
    // At most the free blocks of the regions the rows left hold (a row and its cells may lie in two).
    EXPECT_LE(CTableRowArena::BlocksKept(), 3 * 32);
    EXPECT_EQ(left[0]->m_cells[199].m_int, 0);
    EXPECT_EQ(left[1]->m_cells[199].m_int, 1999);
    // Made while the two old rows are still held, so new rows may share regions with them; seed 7
    // again tells new values from old ones.
    rows = MakeLargeRows(500, 7);
    for (int i = 0; i < 500; ++i) ASSERT_EQ(rows[size_t(i)]->m_cells[199].m_int, 7 + i);
    rows.clear();
    left.clear();
    // With the last rows gone, no region is held any more, and the store is emptied again for the
    // next test.
    CTableRowArena::ReleaseKept();
    EXPECT_EQ(CTableRowArena::BlocksInUse(), before);
}

TEST(TableRowMemoryTest, ArenasNestAndLargeRowsTakeTheirOwnMemory) {
    const int64_t before = CTableRowArena::BlocksInUse();
    // Declared outside both arenas so that it outlives them; its cell array is asked for while the
    // inner one is current.
    CTableItem big;
    {
        CTableRowArena outer;
        {
            CTableRowArena inner;
            EXPECT_EQ(CTableRowArena::Current(), &inner);
            // Grows the row to 20001 cells in one step. The row is still alive when the blocks are
            // counted, so the equal count shows that this memory is not part of an arena block.
            big.GetCell(20000).SetInt(4);  // larger than any block
            CTableItem small;
            small.GetCell(3).SetInt(1);
        }
        // The end of the inner arena has to bring back the outer one, not leave the thread without
        // any; the row made next then takes its cells from the outer one.
        EXPECT_EQ(CTableRowArena::Current(), &outer);
        CTableItem nothing;
        nothing.GetCell(1);
    }
    EXPECT_EQ(CTableRowArena::BlocksInUse(), before);
    EXPECT_EQ(big.m_cells.size(), 20001u);
    EXPECT_EQ(big.m_cells[20000].m_int, 4);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(big.m_cells.data()) % 64, 0u);
}

// A piece asked with a skew has that byte on a line start, cut from an
// arena or taken from the heap alike, and goes back whole.
TEST(TableRowMemoryTest, PiecesPutTheByteAtTheirSkewOnALineStart) {
    const int64_t before = CTableRowArena::BlocksInUse();
    for (const bool inArena : {true, false}) {
        // The optional lets one loop body run both ways: emplace starts an arena for the first
        // pass, and for the second the pieces come from the heap.
        std::optional<CTableRowArena> arena;
        if (inArena) arena.emplace();
        std::vector<void*> pieces;
        for (const size_t skew : {0, 16, 32, 48, 64 + 16})
            for (const size_t bytes : {1, 24, 120, 1000}) {
                char* p = static_cast<char*>(TableMemory::Allocate(bytes, skew));
                // The skew is the offset of the byte to align, not of the piece itself. With a
                // skew of 16 the piece starts 48 bytes into a line, since 48 + 16 = 64; a skew of
                // 80 wraps past a line and gives the same start.
                EXPECT_EQ((reinterpret_cast<uintptr_t>(p) + skew) % 64, 0u) << inArena << " " << skew << " " << bytes;
                std::memset(p, 0x5a, bytes);
                pieces.push_back(p);
            }
        // Free gets the pointer alone, without size, skew or origin, so it has to find out by
        // itself where the piece came from.
        for (void* p : pieces) TableMemory::Free(p);
    }
    EXPECT_EQ(CTableRowArena::BlocksInUse(), before);
}

// A row made as the program makes its rows starts a cache line, with its
// cell array's pointers inside one line (a filter reads that line of every
// row), and in an arena its cells are cut in the lines right after it
// (unless the row took the last room of a block: its cells start the next).
TEST(TableRowMemoryTest, RowsStartALineHoldingTheirCellPointers) {
    for (const bool inArena : {true, false}) {
        std::optional<CTableRowArena> arena;
        if (inArena) arena.emplace();
        int cutAfter = 0;
        for (int i = 0; i < 300; ++i) {
            AUTO::CSmartPtr<CTableItem> row;
            row.CreateNew();
            // Taken between the row and its cells: if reserving the cells raises the count, they
            // began a new block and the distance check below does not apply.
            const int64_t blocks = CTableRowArena::BlocksInUse();
            row->m_cells.reserve(12);
            const bool sameBlock = CTableRowArena::BlocksInUse() == blocks;
            row->GetCell(3).SetInt(i);
            const auto start = reinterpret_cast<uintptr_t>(row.Get());
            const auto pointers = reinterpret_cast<uintptr_t>(&row->m_cells);
            ASSERT_EQ(start % 64, 0u) << inArena << " " << i;
            // Compares the line of the first byte with that of the last. An array object of 24
            // bytes at offset 40 ends at byte 63 and passes; at offset 48 it would end at 71, in
            // the next line. A new field placed before m_cells can break this.
            ASSERT_EQ(pointers / 64, (pointers + sizeof(row->m_cells) - 1) / 64) << inArena << " " << i;
            ASSERT_EQ(reinterpret_cast<uintptr_t>(row->m_cells.data()) % 64, 0u) << inArena << " " << i;
            if (inArena && sameBlock) {
                const uintptr_t cells = reinterpret_cast<uintptr_t>(row->m_cells.data());
                ASSERT_GT(cells, start) << i;
                // Two lines are 128 bytes: the cells must begin no later than that after the start
                // of the row, so the row itself has to fit in them.
                ASSERT_LE(cells - start, 2 * 64u) << i;
                ++cutAfter;
            }
            ASSERT_EQ(row->m_cells[3].m_int, i);
        }
        // Only the few rows at the end of a block have their cells elsewhere.
        if (inArena) {
            // Out of 300 rows, at most ten may have had their cells begin a new block.
            EXPECT_GE(cutAfter, 290);
        }
    }
}

// Script indexes count from 1: 2 gives the second cell. Fractions round, so 1.6 also means 2. Past
// the end the last cell answers, 0 and -1 give the first, and -2 gives the last again. No index
// throws.
TEST(TableItemTest, GetItemIndexRule) {
    CTableItem r = Row({TextCell(u"zero"), IntCell(1), FloatCell(2.5f)});
    struct Case {
        float index;
        const char16_t* text;
    } cases[] = {{0, u"zero"}, {1, u"zero"}, {2, u"1"},     {3, u"2.50"},
                 {7, u"2.50"}, {1.6f, u"1"}, {-1, u"zero"}, {-2, u"2.50"}};
    for (const auto& c : cases) {
        S_VARIABLE idx(c.index), out;
        r.GetItem(out, idx);
        EXPECT_EQ(out.GetString(), c.text) << c.index;
    }
    S_VARIABLE number, idx(3.0f);
    r.GetItem(number, idx);
    EXPECT_EQ(Row({}).m_cells.size(), 0u);
    // With no cell to fall back on, the answer is the number 0, so a script reading an empty row
    // goes on.
    CTableItem empty;
    S_VARIABLE out;
    empty.GetItem(out, idx);
    EXPECT_EQ(out.Kind(), VK_NUMBER);
    EXPECT_FLOAT_EQ(out.Number(), 0);
}

// Covers what a script can reach on a row. CELL counts from 1, so CELL(1) is the cell holding 4,
// and its name is matched without regard to case. GetCommonMember knows just the shared names:
// asked for "size" it answers 0, although the row has two cells.
TEST(TableItemTest, ScriptMembersAndMethods) {
    CTableItem r = Row({IntCell(4), TextCell(u"x")});
    r.m_selected = 1;
    r.m_appendix = u"note";
    S_VARIABLE v;
    r.GetMember(v, u"size");
    EXPECT_FLOAT_EQ(v.GetNumber(), 2);
    r.GetMember(v, u"is_selected");
    EXPECT_FLOAT_EQ(v.GetNumber(), 1);
    r.GetMember(v, u"is_important");
    EXPECT_FLOAT_EQ(v.GetNumber(), 0);
    r.GetMember(v, u"appendix");
    EXPECT_EQ(v.GetString(), u"note");

    r.GetCommonMember(v, u"members");
    EXPECT_EQ(v.GetString(), u"size,is_selected,is_important,appendix");
    r.GetCommonMember(v, u"methods");
    EXPECT_EQ(v.GetString(), u"CELL(a)");
    r.GetCommonMember(v, u"size");
    EXPECT_EQ(v.Kind(), VK_NUMBER);
    EXPECT_FLOAT_EQ(v.Number(), 0);
    EXPECT_TRUE(r.IsCommonMember(u"members"));
    EXPECT_FALSE(r.IsContainer());

    VARIABLE_LIST one{S_VARIABLE(1.0f)};
    r.CallMethod(v, u"CELL", one);
    EXPECT_EQ(v.GetString(), u"4");
    r.CallMethod(v, u"cell", one);
    EXPECT_EQ(v.GetString(), u"4");
    EXPECT_EQ(r.GetMethodParamCount(u"CELL"), 1);

    // Runs the call and compares the whole message, prefix included, so a change in its wording
    // fails here. ADD_FAILURE records a failure without throwing, so the handler below does not
    // catch it.
    auto expectThrow = [](auto&& fn, const char* text) {
        try {
            fn();
            ADD_FAILURE() << "no exception, expected " << text;
        } catch (const CPostfixProcException& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Runtime error: ") + text);
        }
    };
    VARIABLE_LIST none, two{S_VARIABLE(1.0f), S_VARIABLE(2.0f)};
    expectThrow([&] { r.GetMember(v, u"name"); }, "Invalid members name.");
    expectThrow([&] { r.CallMethod(v, u"CELL", none); }, "Invalid numver of parameters.");
    expectThrow([&] { r.CallMethod(v, u"CELL", two); }, "Invalid numver of parameters.");
    expectThrow([&] { r.CallMethod(v, u"ROW", one); }, "Invalid methods name.");
    expectThrow([&] { r.GetMethodParamCount(u"ROW"); }, "Invalid methods name.");
}

// Overrides just the two member look-ups, so whatever else the next test calls on it is answered
// by the interface's own defaults.
class PlainObject : public IObjectsAccess {
public:
    void GetMembers(S_VARIABLE& result) override {
        result = S_VARIABLE(VK_ARRAY);
        result.GetElements() = {u"a"};
    }
    void GetMember(S_VARIABLE& result, const std::u16string&) override { result = S_VARIABLE(1.0f); }
};

// An object that overrides no methods lists none, answers any call with a number and reports zero
// parameters. Indexing is the exception: it throws with code 1, because the object is no
// container. Signatures name their parameters by letter, so two of them give "m(a,b)".
TEST(ObjectsAccessTest, DefaultsOfTheInterface) {
    PlainObject o;
    S_VARIABLE v;
    o.GetMethods(v);
    EXPECT_EQ(v.Kind(), VK_ARRAY);
    EXPECT_TRUE(v.GetElements().empty());
    VARIABLE_LIST args;
    o.CallMethod(v, u"anything", args);
    EXPECT_EQ(v.Kind(), VK_NUMBER);
    EXPECT_EQ(o.GetMethodParamCount(u"x"), 0);
    S_VARIABLE idx(1.0f);
    try {
        o.GetItem(v, idx);
        ADD_FAILURE();
    } catch (const CPostfixProcException& e) {
        EXPECT_STREQ(e.what(), "Runtime error: This object is not a container");
        EXPECT_EQ(e.m_code, 1);
    }
    EXPECT_EQ(o.GetObjectType(), 0);
    EXPECT_EQ(IObjectsAccess::MethodSignature(u"m", 2), u"m(a,b)");
}

// Gives each header test three built-in columns in cells 0 to 2, the last two of them in one
// group. The texts go into the string table before SetColumn, which takes the column names from
// there by id.
class TableHeaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        CStringTable::Set(41001, QStringLiteral("Name"));
        CStringTable::Set(41002, QStringLiteral("Mass"));
        CStringTable::Set(41003, QStringLiteral("Speed"));
        CStringTable::Set(41100, QStringLiteral("Drive"));
        const S_BUILTINCOLUMN builtins[] = {
            {41001, 0, 1, 0, 0, 0, 80},
            {41002, 41100, 0, 0, 1, 0, 40},
            {41003, 41100, 0, 1, 1, 5, 40},
        };
        for (int i = 0; i < 3; ++i) header.SetColumn(i, builtins[i]);
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (const auto& c : header.m_columns) out.push_back(c.m_name.toStdString());
        return out;
    }
    CTableHeader header;
};

// Look-ups by id and by name answer a miss with cell index -1 instead of failing. Names are
// case-sensitive, so "mass" is a miss. Two columns share the group "Drive", yet it is collected
// once.
TEST_F(TableHeaderTest, BuiltInColumnsAndLookups) {
    EXPECT_EQ(Names(), (std::vector<std::string>{"Name", "Mass", "Speed"}));
    EXPECT_EQ(header.GetCellIndex(41003), 2);
    EXPECT_EQ(header.GetCellIndex(1), -1);
    EXPECT_EQ(header.GetColumnByName(QStringLiteral("Mass")).m_width, 40);
    EXPECT_EQ(header.GetColumnByName(QStringLiteral("mass")).m_cellIndex, -1);
    EXPECT_EQ(header.FindColumnByCellIndex(2).m_name, QStringLiteral("Speed"));
    EXPECT_EQ(header.m_groupTexts.at(41100), QStringLiteral("Drive"));
    QStringList groups;
    header.CollectGroupTexts(groups);
    EXPECT_EQ(groups, QStringList{QStringLiteral("Drive")});
}

// The look-up by string id answers as the id index does after every change of
// the set: ids near and far from the table's, custom columns (id -1), moved,
// removed and re-loaded columns, copies, and a set whose ids lie far apart.
TEST_F(TableHeaderTest, CellIndexFollowsEveryChangeOfTheSet) {
    auto expectIndexes = [](const CTableHeader& h, std::vector<std::pair<int, int>> cases, const char* when) {
        for (auto [id, cell] : cases) EXPECT_EQ(h.GetCellIndex(id), cell) << when << ": id " << id;
    };
    // Neighbours of the used ids, ids between and around them, and both 32-bit extremes, where an
    // offset from the lowest id worked out in 32 bits would overflow.
    const std::vector<std::pair<int, int>> missing = {{41000, -1}, {41004, -1},     {41099, -1},
                                                      {40900, -1}, {41200, -1},     {0, -1},
                                                      {-5, -1},    {INT32_MAX, -1}, {INT32_MIN, -1}};
    expectIndexes(header, {{41001, 0}, {41002, 1}, {41003, 2}}, "built-in");
    expectIndexes(header, missing, "built-in");

    // Custom columns have no string id and are found under -1. The first one takes cell 3, right
    // after the three built-in ones.
    header.AddCustomColumn(QStringLiteral("Ratio"), 0);
    expectIndexes(header, {{-1, 3}, {41003, 2}}, "custom column");

    header.MoveColumns(2, 2, 0);  // the column keeps its cell when it moves
    expectIndexes(header, {{41001, 0}, {41002, 1}, {41003, 2}, {-1, 3}}, "moved");

    // The copy needs an index of its own: removing the custom column from the original must not
    // change what the copy answers.
    const CTableHeader copy = header;
    header.RemoveCustomColumns();
    expectIndexes(header, {{-1, -1}, {41003, 2}}, "custom removed");
    expectIndexes(copy, {{-1, 3}, {41003, 2}}, "copy taken before");

    // Columns whose ids lie far apart still answer, through the map.
    CStringTable::Set(7, QStringLiteral("Low"));
    CStringTable::Set(900000, QStringLiteral("High"));
    CTableHeader spread;
    spread.SetColumn(0, S_BUILTINCOLUMN{7, 0, 0, 0, 0, 0, 10});
    spread.SetColumn(1, S_BUILTINCOLUMN{900000, 0, 0, 0, 0, 0, 10});
    expectIndexes(spread, {{7, 0}, {900000, 1}, {8, -1}, {899999, -1}, {-1, -1}}, "spread ids");

    // A column whose cell index is edited in place is read as it now stands.
    ASSERT_EQ(header.m_columns[1].m_nameId, 41001);
    // The index may remember where a column stands but not its cell number: the 7 written here has
    // to show without a rebuild.
    header.m_columns[1].m_cellIndex = 7;
    expectIndexes(header, {{41001, 7}}, "cell index edited");
    // A set emptied without rebuilding its indexes answers -1, never a stale column.
    header.m_columns.clear();
    expectIndexes(header, {{41001, -1}, {41002, -1}}, "columns cleared");
}

TEST_F(TableHeaderTest, MoveColumnsAndRestoreOrder) {
    for (int i = 0; i < 5; ++i) header.AddCustomColumn(QStringLiteral("C%1").arg(i), i);
    ASSERT_EQ(header.m_columns.size(), 8u);
    auto before = Names();
    // The first two numbers are the range to move, ends included, and the third is the position to
    // put it before. A target inside the range, or a range running past the eight columns, must
    // leave the order alone.
    header.MoveColumns(2, 3, 2);
    header.MoveColumns(2, 3, 3);
    header.MoveColumns(2, 9, 0);
    EXPECT_EQ(Names(), before);
    // The target counts in the order before the move. Speed and C0 at positions 2 and 3 go in
    // front of the column then at 6, C3, so C1 and C2 slide forward to fill the gap.
    header.MoveColumns(2, 3, 6);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Name", "Mass", "C1", "C2", "Speed", "C0", "C3", "C4"}));
    EXPECT_EQ(header.GetColumnByName(QStringLiteral("Speed")).m_cellIndex, 2);
    header.MoveColumns(5, 5, 0);
    EXPECT_EQ(Names()[0], "C0");
    // True means that something had to be moved back; the second call finds the order already
    // right and answers false.
    EXPECT_TRUE(header.RestoreOrder());
    EXPECT_EQ(Names(), before);
    EXPECT_FALSE(header.RestoreOrder());
}

// Custom columns stay numbered without gaps, and their cells follow the built-in ones: Ratio, Sum
// and Diff take cells 3, 4 and 5. Removing number 0 shifts the rest down, so the renamed Total
// becomes number 0 in cell 3 and Diff moves to cell 4. Code that keeps a custom number or cell
// index across a removal has to look it up again.
TEST_F(TableHeaderTest, CustomColumns) {
    header.AddCustomColumn(QStringLiteral("Ratio"), 0);
    header.AddCustomColumn(QStringLiteral("Sum"), 1);
    header.AddCustomColumn(QStringLiteral("Diff"), 2);
    EXPECT_EQ(header.GetColumnByName(QStringLiteral("Sum")).m_cellIndex, 4);
    EXPECT_EQ(header.GetColumnByName(QStringLiteral("Sum")).m_width, 20);
    header.RenameCustomColumn(1, QStringLiteral("Total"));
    EXPECT_EQ(header.GetColumnByName(QStringLiteral("Total")).m_customNumber, 1);
    header.RemoveCustomColumn(0);
    EXPECT_EQ(header.GetColumnByName(QStringLiteral("Total")).m_customNumber, 0);
    EXPECT_EQ(header.GetColumnByName(QStringLiteral("Total")).m_cellIndex, 3);
    EXPECT_EQ(header.GetColumnByName(QStringLiteral("Diff")).m_cellIndex, 4);
    header.RemoveCustomColumns();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Name", "Mass", "Speed"}));
}

TEST_F(TableHeaderTest, Substitutions) {
    header.SetSubstitution(QStringLiteral("Drive"), QStringLiteral("Engine"));
    EXPECT_EQ(header.GetSubstitution(QStringLiteral("Drive")), QStringLiteral("Engine"));
    // A null text takes the substitution away again, and the look-up then answers with an empty
    // string.
    header.SetSubstitution(QStringLiteral("Drive"), QString());
    EXPECT_TRUE(header.GetSubstitution(QStringLiteral("Drive")).isEmpty());
}

TEST_F(TableHeaderTest, ProfileRoundTripIsLanguageAndLocaleIndependent) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ZELK.ini"));
    // The commas in this name and in the substitution below matter, because columns are saved as
    // comma-separated lines; the 4.5 in the rule tests the decimal point likewise.
    header.AddCustomColumn(QStringLiteral("Free cargo, per ship"), 0);
    S_TABLECELLHEADER& custom = header.m_columns.back();
    custom.m_fgRule.m_text = u"{Mass}>4.5*{Speed}";
    custom.m_fgRule.m_userValue = 3;
    custom.m_fgMode = 0;
    custom.m_fgColor = 0x123456;
    custom.m_bgMode = 2;
    header.m_columns[1].m_keepWidth = 1;
    header.m_columns[1].m_flag2 = 1;
    header.SetSubstitution(QStringLiteral("Drive"), QStringLiteral("Engine, main"));
    const QString section = CTableHeader::ProfileSection(40149);
    EXPECT_EQ(section, QStringLiteral("Columns\\40149"));
    {
        // The profile lives in a block of its own and is synced, so the set loaded later comes
        // from the file and not from this object.
        auto profile = CProfile::FromFile(path);
        header.SerializeProfile(*profile, true, section);
        profile->Sync();
    }
    // A new language must not lose the saved set: nothing is keyed by a translated text.
    CStringTable::Set(41002, QStringLiteral("Masse"));
    CStringTable::Set(41100, QStringLiteral("Antrieb"));
    CTableHeader loaded;
    {
        auto profile = CProfile::FromFile(path);
        loaded.SerializeProfile(*profile, false, section);
    }
    ASSERT_EQ(loaded.m_columns.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const auto& a = header.m_columns[i];
        const auto& b = loaded.m_columns[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(b.m_name, a.m_name);
        EXPECT_EQ(b.m_groupTextId, a.m_groupTextId);
        EXPECT_EQ(b.m_cellIndex, a.m_cellIndex);
        EXPECT_EQ(b.m_nameId, a.m_nameId);
        EXPECT_EQ(b.m_hidden, a.m_hidden);
        EXPECT_EQ(b.m_flag2, a.m_flag2);
        EXPECT_EQ(b.m_keepWidth, a.m_keepWidth);
        EXPECT_EQ(b.m_alignment, a.m_alignment);
        EXPECT_EQ(b.m_displayOption, a.m_displayOption);
        EXPECT_EQ(b.m_width, a.m_width);
        EXPECT_EQ(b.m_customNumber, a.m_customNumber);
        EXPECT_EQ(b.m_fgMode, a.m_fgMode);
        EXPECT_EQ(b.m_fgColor, a.m_fgColor);
        EXPECT_EQ(b.m_bgMode, a.m_bgMode);
        EXPECT_EQ(b.m_bgColor, a.m_bgColor);
        EXPECT_EQ(b.m_fgRule.m_text, a.m_fgRule.m_text);
        EXPECT_EQ(b.m_fgRule.m_userValue, a.m_fgRule.m_userValue);
    }
    EXPECT_EQ(loaded.GetSubstitution(QStringLiteral("Drive")), QStringLiteral("Engine, main"));
    EXPECT_EQ(loaded.GetColumnByName(QStringLiteral("Free cargo, per ship")).m_customNumber, 0);
    // Group texts follow the language in use.
    EXPECT_EQ(loaded.m_groupTexts.at(41100), QStringLiteral("Antrieb"));

    // Saving a smaller set leaves no stale columns behind.
    loaded.RemoveCustomColumns();
    {
        auto profile = CProfile::FromFile(path);
        loaded.SerializeProfile(*profile, true, section);
    }
    CTableHeader again;
    {
        auto profile = CProfile::FromFile(path);
        again.SerializeProfile(*profile, false, section);
    }
    EXPECT_EQ(again.m_columns.size(), 3u);
    // The string table is shared by the whole process, so the texts changed above are put back.
    CStringTable::Set(41002, QStringLiteral("Mass"));
    CStringTable::Set(41100, QStringLiteral("Drive"));
}

// A line that cannot be read in full leaves a fresh column in its place, so the later columns keep
// their positions. Its empty name is also what the catalog goes by when InstallDefaultHeader
// decides whether a saved set was read back whole.
TEST(TableHeaderProfileTest, DamagedLinesLeaveNewColumns) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.ini"));
    {
        auto p = CProfile::FromFile(path);
        p->WriteInt(QStringLiteral("Columns\\7"), QStringLiteral("Count"), 3);
        p->WriteString(QStringLiteral("Columns\\7"), QStringLiteral("0"),
                       QStringLiteral("0,0,41001,0,0,0,0,50,-1,1,Name"));
        p->WriteString(QStringLiteral("Columns\\7"), QStringLiteral("1"),
                       QStringLiteral("0,1,x,0,0,0,0,50,-1,1,Broken"));
        p->WriteString(QStringLiteral("Columns\\7"), QStringLiteral("2"), QStringLiteral("0,2,41003,0,0,0,0,50,-1,1,"));
        p->WriteString(QStringLiteral("Columns\\7\\0\\cf"), QStringLiteral("Color"), QStringLiteral("0,oops"));
    }
    CTableHeader h;
    auto p = CProfile::FromFile(path);
    h.SerializeProfile(*p, false, QStringLiteral("Columns\\7"));
    ASSERT_EQ(h.m_columns.size(), 3u);
    EXPECT_EQ(h.m_columns[0].m_name, QStringLiteral("Name"));
    EXPECT_EQ(h.m_columns[0].m_keepWidth, 1);
    // The leading 0 of "0,oops" would be a valid mode by itself; the value is taken whole or not
    // at all, so the mode stays at 1.
    EXPECT_EQ(h.m_columns[0].m_fgMode, 1);  // a colour value that does not parse changes nothing
    EXPECT_EQ(h.m_columns[1].m_cellIndex, -1);
    EXPECT_TRUE(h.m_columns[1].m_name.isEmpty());
    // The third line has good numbers but no name, and that alone rejects it: the cell index is
    // -1, not the 2 in the line.
    EXPECT_EQ(h.m_columns[2].m_cellIndex, -1);
}

TEST(RasterizingJobTest, ChangingTheKeyForgetsMarkedRows) {
    AUTO::CSmartPtr<IBaseViewMode> mode;
    // Attach takes over the reference the new object starts with. The job then adds its own, hence
    // the count of 2 below.
    mode.Attach(new S_DEFAULTMODE);
    TABLE_RASTERIZATOR::CTableRasterizatorsContext job(1, 40149, nullptr, mode);
    EXPECT_EQ(mode.UseCount(), 2);
    job.SetKey(S_GAMEKEY(5, 0, u"Zorg"));
    job.m_selection.marked.insert(S_STORAGELINK(3, 1));
    // The name in the key is compared without regard to case, so this counts as the same game and
    // the mark survives. Changing the first number from 5 to 6 does make a new key, which clears
    // the marks and sets the first row back to -1.
    job.SetKey(S_GAMEKEY(5, 0, u"ZORG"));
    EXPECT_EQ(job.m_selection.marked.size(), 1u);
    job.SetKey(S_GAMEKEY(6, 0, u"Zorg"));
    EXPECT_TRUE(job.m_selection.marked.empty());
    EXPECT_EQ(job.m_selection.first, -1);
}

}  // namespace
