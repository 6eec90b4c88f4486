/*
 * Checks the script's number conversions and its variable type with GoogleTest, each case against
 * fixed expected results. The ScriptNumber tests settle how text becomes a number and a number
 * becomes text; the S_VARIABLE tests show the same rules at work in reads, writes, indexing,
 * sorting, references and copies. Tests share no state: each builds its own values, often through
 * Str or Container. Order inside a test matters, because some reads change the value: GetString
 * turns a number into a string and takes an element off a stack or queue.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "client/script/PostfixProcException.h"
#include "client/script/ScriptNumber.h"
#include "client/script/TableCell.h"
#include "client/script/Variable.h"

namespace {

S_VARIABLE Str(const char16_t* s) { return S_VARIABLE(std::u16string(s)); }

// Puts the items straight into the element list, so no write rule of SetText or SetElement applies
// to them. For a stack the last item is the top; for a queue the first item is the front.
S_VARIABLE Container(int kind, std::vector<std::u16string> items) {
    S_VARIABLE v(kind);
    v.GetElements() = std::move(items);
    return v;
}

// Each text has two answers: whether all of it is a number, and the value of its leading numeric
// part. Leading blanks are accepted before digits, trailing ones are not, so "12 " is no whole
// number yet still gives 12. An exponent without digits is left out ("1e" gives 1), and "0x10"
// stops at the x and gives 0. Empty text counts as the number 0, blanks alone do not.
TEST(ScriptNumberTest, WholeTextNumberGrammar) {
    struct Case {
        const char16_t* text;
        bool number;
        double value;
    } cases[] = {
        {u"", true, 0},      {u"007", true, 7},     {u"1e3", true, 1000},    {u" 12", true, 12},
        {u"12 ", false, 12}, {u"1.5x", false, 1.5}, {u"-2.25", true, -2.25}, {u"+4", true, 4},
        {u".5", true, 0.5},  {u"5.", true, 5},      {u"1e", false, 1},       {u"abc", false, 0},
        {u"inf", false, 0},  {u"nan", false, 0},    {u"0x10", false, 0},     {u"-", false, 0},
        {u"   ", false, 0},  {u"12abc", false, 12}, {u"1e-2", true, 0.01},
    };
    for (const auto& c : cases) {
        // Names the failing text, since all cases share the same two checks. Copying each UTF-16
        // unit into a char works because the texts are plain ASCII.
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        EXPECT_EQ(ScriptNumber::IsWholeNumber(c.text), c.number);
        EXPECT_DOUBLE_EQ(ScriptNumber::WToF(c.text), c.value);
    }
}

// A whole value is written without a point, anything else with exactly two decimals, so 2.5 gives
// "2.50". 1e10 is whole but beyond the 32-bit integer range and therefore gets decimals too;
// 2147483520 is the largest float below 2^31 and still prints as an integer. Negative zero loses
// its sign.
TEST(ScriptNumberTest, FormatsWholeNumbersAndTwoDecimals) {
    struct Case {
        // The literal is rounded to float before Format sees it, which decides the near-halves:
        // 99.995f is stored slightly above 99.995 and goes up to 100.00, while 9.995f goes down.
        float value;
        const char16_t* text;
    } cases[] = {
        {3.0f, u"3"},
        {-7.0f, u"-7"},
        {3.25f, u"3.25"},
        {3.256f, u"3.26"},
        {2.5f, u"2.50"},
        {1.0f / 3, u"0.33"},
        {-0.5f, u"-0.50"},
        {0.0f, u"0"},
        {-0.0f, u"0"},
        {1e10f, u"10000000000.00"},
        {2147483520.0f, u"2147483520"},
        // Exact halves round away from zero.
        {0.125f, u"0.13"},
        {-0.125f, u"-0.13"},
        {9.995f, u"9.99"},  // not an exact half in binary: below it
        {0.375f, u"0.38"},
        {-1.875f, u"-1.88"},
        {99.995f, u"100.00"},
    };
    for (const auto& c : cases) EXPECT_EQ(ScriptNumber::Format(c.value), c.text) << c.value;
}

// Casting NaN or an out-of-range double to int is undefined in C++, so ToInt is expected to answer
// 0 for NaN and the nearest limit for values too large or too small.
TEST(ScriptNumberTest, IntegerConversionsAreDefinedForEveryFloat) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(ScriptNumber::ToInt(std::nan("")), 0);
    EXPECT_EQ(ScriptNumber::ToInt(inf), INT32_MAX);
    EXPECT_EQ(ScriptNumber::ToInt(-inf), INT32_MIN);
    EXPECT_EQ(ScriptNumber::ToInt(1e20), INT32_MAX);
    EXPECT_EQ(ScriptNumber::ToInt(-1.5), -1);
    // The plain % operator is undefined here, because the matching quotient does not fit an int; a
    // zero divisor, below, must give 0 as well. Otherwise the remainder takes the sign of the
    // dividend.
    EXPECT_EQ(ScriptNumber::Remainder(INT32_MIN, -1), 0);
    EXPECT_EQ(ScriptNumber::Remainder(-7, 2), -1);
    EXPECT_EQ(ScriptNumber::Remainder(7, 0), 0);
    // Whole arguments: 0.5 added, then truncated toward zero.
    EXPECT_EQ(ScriptNumber::RoundAddHalf(2.5), 3);
    EXPECT_EQ(ScriptNumber::RoundAddHalf(-0.7), 0);
    EXPECT_EQ(ScriptNumber::RoundAddHalf(-1.5), -1);
    // The two roundings differ on negative halves: adding 0.5 to -2.5 and truncating would give
    // -2, while this one gives -3.
    EXPECT_EQ(ScriptNumber::RoundHalfAway(-2.5), -3);
    EXPECT_EQ(ScriptNumber::WToI(u"99999999999"), INT32_MAX);
    EXPECT_EQ(ScriptNumber::WToI(u" -12x"), -12);
}

// The text decides the kind, even on a value created as a string. Text that is only partly numeric
// stays a string, and GetNumber then reads its leading part: "1.5x" gives 1.5.
TEST(VariableTest, SetTextTurnsWholeNumbersIntoNumbers) {
    struct Case {
        const char16_t* text;
        int kind;
        float number;
    } cases[] = {{u"", VK_NUMBER, 0}, {u"007", VK_NUMBER, 7}, {u"1.5x", VK_STRING, 1.5f}, {u"12 ", VK_STRING, 12}};
    for (const auto& c : cases) {
        S_VARIABLE v(VK_STRING);
        v.SetText(c.text);
        EXPECT_EQ(v.Kind(), c.kind);
        EXPECT_FLOAT_EQ(v.GetNumber(), c.number);
    }
}

TEST(VariableTest, ReadingTheTextOfANumberMakesItAStringForGood) {
    S_VARIABLE whole(3.0f), frac(3.25f), round(3.256f);
    EXPECT_EQ(whole.GetString(), u"3");
    EXPECT_EQ(frac.GetString(), u"3.25");
    EXPECT_EQ(round.GetString(), u"3.26");
    EXPECT_EQ(round.Kind(), VK_STRING);
    // The number now comes from the two-decimal text, so the third decimal of 3.256 is lost.
    EXPECT_FLOAT_EQ(round.GetNumber(), 3.26f);
    S_VARIABLE c(12.5f);
    // Counting a number counts the characters of its text: 12.5 becomes "12.50", which has five.
    EXPECT_EQ(c.Count(), 5u);
}

TEST(VariableTest, ContainersReadAsText) {
    EXPECT_EQ(Container(VK_ARRAY, {u"a", u"b", u"c"}).GetString(), u"a,b,c");
    EXPECT_EQ(Container(VK_ARRAY, {}).GetString(), u"");

    // Reading a stack or queue as text removes the element it returns, the last of a stack and the
    // first of a queue. An empty stack gives empty text instead of failing.
    S_VARIABLE stack = Container(VK_STACK, {u"x", u"y"});
    EXPECT_EQ(stack.GetString(), u"y");
    EXPECT_EQ(stack.GetElements(), std::vector<std::u16string>{u"x"});
    S_VARIABLE queue = Container(VK_QUEUE, {u"x", u"y"});
    EXPECT_EQ(queue.GetString(), u"x");
    EXPECT_EQ(queue.GetElements(), std::vector<std::u16string>{u"y"});
    EXPECT_EQ(Container(VK_STACK, {}).GetString(), u"");

    S_VARIABLE map(VK_MAP);
    // The keys go in as b, a but are read back in key order.
    map.GetPairs()[u"b"] = u"2";
    map.GetPairs()[u"a"] = u"1";
    EXPECT_EQ(map.GetString(), u"a=1,b=2");
    EXPECT_EQ(map.Count(), 2u);
    EXPECT_EQ(S_VARIABLE(static_cast<IBasicAccess*>(nullptr)).GetString(), u"<Object>");
}

// Writing to a queue adds an element and keeps the kind. Numbers are stored as formatted text,
// hence "2.50" for 2.5.
TEST(VariableTest, StacksAndQueuesAppendWrittenText) {
    S_VARIABLE q(VK_QUEUE);
    q.SetText(u"12");
    q.SetNumber(2.5f);
    q.SetInteger(4);
    EXPECT_EQ(q.Kind(), VK_QUEUE);
    EXPECT_EQ(q.GetElements(), (std::vector<std::u16string>{u"12", u"2.50", u"4"}));
}

// Indexes count from 1, and -1 means the last element. Index 0 gives the whole text of a string
// but the first element of an array. A fraction is rounded when reading, so 1.5 selects element 2.
// An index past the end or a key that is no number gives empty text.
TEST(VariableTest, ElementOfStringArrayAndMap) {
    struct Case {
        const char16_t* key;
        const char16_t* fromString;
        const char16_t* fromArray;
    } cases[] = {
        {u"2", u"b", u"y"}, {u"0", u"abc", u"x"}, {u"-1", u"c", u"z"},
        {u"4", u"", u""},   {u"1.5", u"b", u"y"}, {u"key", u"", u""},
    };
    for (const auto& c : cases) {
        S_VARIABLE s = Str(u"abc");
        S_VARIABLE a = Container(VK_ARRAY, {u"x", u"y", u"z"});
        EXPECT_EQ(s.GetElement(c.key), c.fromString);
        EXPECT_EQ(a.GetElement(c.key), c.fromArray);
    }
    S_VARIABLE number(123.0f);
    EXPECT_EQ(number.GetElement(u"2"), u"2");
    // The last character of an empty string is an error, whereas the last element of an empty
    // array is just empty text.
    EXPECT_THROW(Str(u"").GetElement(u"-1"), CPostfixProcException);
    EXPECT_EQ(Container(VK_ARRAY, {}).GetElement(u"-1"), u"");

    S_VARIABLE map(VK_MAP);
    // Reading a missing key inserts it with empty text, so a lookup can make the map grow.
    EXPECT_EQ(map.GetElement(u"x"), u"");
    ASSERT_EQ(map.GetPairs().count(u"x"), 1u);
    EXPECT_EQ(map.GetPairs().at(u"x"), u"");
}

TEST(VariableTest, SetElementGrowsInsertsAndAppends) {
    S_VARIABLE a(VK_ARRAY);
    // Writing past the end fills the gap with empty elements.
    a.SetElement(u"3", u"z");
    EXPECT_EQ(a.GetElements(), (std::vector<std::u16string>{u"", u"", u"z"}));
    // Index 0 inserts at the front and -1 appends, so {"", "", "z"} becomes {"first", "", "", "z",
    // "last"}; index 2.9 then overwrites the second element.
    a.SetElement(u"0", u"first");
    a.SetElement(u"-1", u"last");
    a.SetElement(u"2.9", u"two");  // writing truncates the index
    a.SetElement(u"x", u"ignored");
    EXPECT_EQ(a.GetElements(), (std::vector<std::u16string>{u"first", u"two", u"", u"z", u"last"}));
    // A script cannot make an array allocate without bound.
    a.SetElement(u"1e9", u"huge");
    EXPECT_EQ(a.GetElements().size(), 5u);

    S_VARIABLE m(VK_MAP);
    m.SetElement(u"k", u"v");
    EXPECT_EQ(m.GetPairs().at(u"k"), u"v");
    // Writing an element of a string is ignored without an error.
    S_VARIABLE s = Str(u"abc");
    s.SetElement(u"1", u"z");
    EXPECT_EQ(s.Text(), u"abc");
}

// Elements compare as text, so "10" comes before "2" because '1' is less than '2'. Sorting leaves
// a stack as it is.
TEST(VariableTest, SortsAsTextByCodeUnits) {
    S_VARIABLE a = Container(VK_ARRAY, {u"10", u"9", u"2"});
    a.SortAscending();
    EXPECT_EQ(a.GetElements(), (std::vector<std::u16string>{u"10", u"2", u"9"}));
    a.SortDescending();
    EXPECT_EQ(a.GetElements(), (std::vector<std::u16string>{u"9", u"2", u"10"}));
    S_VARIABLE stack = Container(VK_STACK, {u"b", u"a"});
    stack.SortAscending();
    EXPECT_EQ(stack.GetElements(), (std::vector<std::u16string>{u"b", u"a"}));
}

TEST(VariableTest, AddNumberAndMakeNumeric) {
    S_VARIABLE abc = Str(u"abc"), four = Str(u"4");
    // Text that is no number counts as 0, so adding 1 to "abc" gives 1 and the text is gone.
    abc.AddNumber(1);
    four.AddNumber(1);
    EXPECT_EQ(abc.Kind(), VK_NUMBER);
    EXPECT_FLOAT_EQ(abc.Number(), 1);
    EXPECT_FLOAT_EQ(four.Number(), 5);

    S_VARIABLE text = Str(u"x"), num = Str(u"2.5");
    // True means the value could not be made a number and keeps its text; false means it is a
    // number now.
    EXPECT_TRUE(text.MakeNumeric());
    EXPECT_EQ(text.Text(), u"x");
    EXPECT_FALSE(num.MakeNumeric());
    EXPECT_EQ(num.Kind(), VK_NUMBER);
    EXPECT_FLOAT_EQ(num.Number(), 2.5f);
}

// The kind before the write decides the precision: a string takes 1/3 as 0.33, a number keeps the
// full float.
TEST(VariableTest, SetNumberOnAStringRoundsToTwoDecimals) {
    S_VARIABLE s = Str(u"x");
    s.SetNumber(1.0f / 3);
    EXPECT_EQ(s.Kind(), VK_NUMBER);
    EXPECT_FLOAT_EQ(s.Number(), 0.33f);
    S_VARIABLE n(1.0f);
    n.SetNumber(1.0f / 3);
    EXPECT_FLOAT_EQ(n.Number(), 1.0f / 3);
}

TEST(VariableTest, ReferencesAreReadThroughAndDroppedOnWrite) {
    S_VARIABLE shared(5.0f);
    S_VARIABLE local;
    local.SetReference(&shared);
    EXPECT_FLOAT_EQ(local.GetNumber(), 5);
    EXPECT_TRUE(local.IsNumber());
    // SetTextThrough writes to the referenced variable and keeps the link. SetText, below, cuts
    // the link first and changes only the local value.
    local.SetTextThrough(u"hello");
    EXPECT_EQ(shared.Text(), u"hello");
    EXPECT_EQ(local.GetString(), u"hello");
    local.SetText(u"7");
    EXPECT_EQ(local.Reference(), nullptr);
    EXPECT_EQ(shared.Text(), u"hello");

    S_VARIABLE arrayHolder;
    S_VARIABLE ref;
    ref.SetReference(&arrayHolder);
    // SetArray also writes through the reference, so the target becomes the array.
    ref.SetArray({u"a"});
    EXPECT_EQ(arrayHolder.Kind(), VK_ARRAY);
    EXPECT_EQ(arrayHolder.GetString(), u"a");

    // A cycle left by a faulty owner ends the walk instead of hanging.
    S_VARIABLE a(1.0f), b(2.0f);
    a.SetReference(&b);
    b.SetReference(&a);
    (void)a.GetNumber();
}

TEST(VariableTest, AssignmentCopiesContainersOnlyFromContainers) {
    S_VARIABLE target = Container(VK_ARRAY, {u"keep"});
    target.SecondText() = u"second";
    S_VARIABLE number(1.0f);
    // The kind changes to number, but the old elements stay because the source has none to copy. A
    // container source does hand over its elements, though not its second text.
    target = number;
    EXPECT_EQ(target.Kind(), VK_NUMBER);
    EXPECT_EQ(target.GetElements(), std::vector<std::u16string>{u"keep"});
    S_VARIABLE source = Container(VK_QUEUE, {u"q"});
    source.SecondText() = u"not copied";
    S_VARIABLE copy(source);
    EXPECT_EQ(copy.GetElements(), std::vector<std::u16string>{u"q"});
    EXPECT_EQ(copy.SecondText(), u"");
}

TEST(VariableTest, ValuesFromCells) {
    S_TABLECELL text, empty, integer, frac, date;
    text.SetText(u"Alpha");
    empty.SetText(u"");
    integer.SetInt(12);
    frac.SetFloat(2.5f);
    date.SetTime(0);
    S_VARIABLE t(text), e(empty), i(integer), f(frac), d(date);
    EXPECT_EQ(t.Kind(), VK_STRING);
    EXPECT_EQ(t.Text(), u"Alpha");
    // An empty text cell stays a string, unlike SetText with empty text, which makes the number 0.
    EXPECT_EQ(e.Kind(), VK_STRING);
    EXPECT_EQ(i.Kind(), VK_NUMBER);
    EXPECT_EQ(i.Text(), u"12");
    EXPECT_EQ(f.Kind(), VK_NUMBER);
    EXPECT_FLOAT_EQ(f.Number(), 2.5f);
    EXPECT_EQ(f.Text(), u"2.50");
    EXPECT_TRUE(integer.m_textValid);
    EXPECT_EQ(d.Kind(), VK_STRING);
    // Compared with the cell's own text instead of a literal, so the test does not depend on how a
    // date is written. Time 0 must still give some text.
    EXPECT_EQ(d.Text(), date.m_text);
    EXPECT_FALSE(d.Text().empty());
}

}  // namespace
