/*
 * Compiles short macro texts and compares the result word for word: the code, the names, the
 * expression blocks, the compile flags and, on failure, the message with its line. Code is one
 * flat list of 16-bit words, in which an instruction number is followed by its operands. An
 * operand can be an index into the names or the blocks, or a position in that same list. Positions
 * are absolute, so a change in the length of one instruction shifts the targets that lie behind
 * it.
 */
#include <gtest/gtest.h>

#include <memory>

#include "MacroTestSupport.h"
#include "client/foundation/StringIds.h"
#include "client/script/CompiledExpression.h"
#include "client/script/TableCatalog.h"
#include "client/script/statements/MacroCode.h"

namespace {

using Words = std::vector<uint16_t>;
// Stands in the expected code where a statement left out an optional operand. A bare return is
// {12, N}, while "return a + b" is {12, 0}, with block 0 as its value.
constexpr uint16_t N = 0xFFFF;

// The unique_ptr makes this struct move-only, and the catalog keeps its address when the struct is
// moved.
struct Compiled {
    QString error;
    S_MACRO macro;
    // The catalog the macro was compiled against; it stays with the macro.
    std::unique_ptr<CTableCatalog> tables = std::make_unique<CTableCatalog>();
};

// A proc or func line has to carry the macro's name, so the texts with such a line are written for
// the default name "test". Compile returns its message, empty on success, and leaves the line of
// an error in the macro.
Compiled CompileText(const std::u16string& text, const std::u16string& name = u"test") {
    Compiled c{QString(), MakeMacro(text, name)};
    c.error = c.macro.Compile(*c.tables);
    return c;
}

TEST(MacroCompiler, OneLineIfClosesAtItsLineEnd) {
    const auto c = CompileText(u"if a > 1 then print a\nx = 2");
    ASSERT_TRUE(c.error.isEmpty()) << c.error.toStdString();
    // The if fills words 0 to 3: condition in block 0, then=4, else=6. The print takes 4 and 5,
    // and the next line's assignment starts at 6, so the line end has settled the else target.
    // Only the assigned x is in the name list; a is merely read, inside expressions.
    EXPECT_EQ(c.macro.m_code, (Words{3, 0, 4, 6, 22, 1, 2, 0, 2}));
    EXPECT_EQ(c.macro.m_names, (std::vector<std::u16string>{u"x"}));
    EXPECT_EQ(c.macro.m_blocks.size(), 3u);
    EXPECT_EQ(c.macro.m_compiled, 1);
    EXPECT_EQ(c.macro.m_needsCompile, 0);
}

TEST(MacroCompiler, LoopWhileRepeat) {
    const auto c = CompileText(u"loop\nwhile i < 3 do\ni = i + 1\nrepeat\nloop\nuntil i do\nrepeat");
    ASSERT_TRUE(c.error.isEmpty()) << c.error.toStdString();
    // The loop line adds no words. repeat becomes a jump (11) back to the first word of its loop,
    // 0 for the first and 8 for the second. The while leaves to 8, just past its jump at 6 and 7,
    // and the until leaves to 13, the end of the code.
    EXPECT_EQ(c.macro.m_code, (Words{5, 0, 8, 2, 0, 1, 11, 0,  // first loop; exit after its jump
                                     6, 2, 13, 11, 8}));       // second loop, its own block
    EXPECT_EQ(c.macro.m_names, (std::vector<std::u16string>{u"i"}));
}

TEST(MacroCompiler, ForWithStepAndConditionIsOneInstructionOfEightWords) {
    const auto c = CompileText(u"for i = 1 to 10 step 2 until x\nprint i\nnext i");
    ASSERT_TRUE(c.error.isEmpty()) << c.error.toStdString();
    // for: name, start, limit, step, until, condition, exit; next: position of the for
    EXPECT_EQ(c.macro.m_code, (Words{4, 0, 0, 1, 2, 28, 3, 12, 22, 4, 7, 0}));
    const auto plain = CompileText(u"for i = 1 to 3\nnext i");
    // Without step and condition the instruction still has eight words, three of them N, so the
    // next stands at 8 and the exit is 10.
    EXPECT_EQ(plain.macro.m_code, (Words{4, 0, 0, 1, N, N, N, 10, 7, 0}));
}

// "end else" closes the then lines and opens the else lines at once. It writes the jump at 7,
// without which a true condition would run on into x = 2.
TEST(MacroCompiler, EndElseJumpsOverTheElseLines) {
    const auto c = CompileText(u"if a then\nx = 1\nend else\nx = 2\nend\ny = 3");
    ASSERT_TRUE(c.error.isEmpty()) << c.error.toStdString();
    // if(0) a then=4 else=9 | x=1 (4) | jump over else (7) -> 12 | x=2 (9) | y=3 (12)
    EXPECT_EQ(c.macro.m_code, (Words{3, 0, 4, 9, 2, 0, 1, 11, 12, 2, 0, 2, 2, 1, 3}));
}

// An if line without a then waits for one at the start of the next line. Equal code shows that the
// line break leaves no trace.
TEST(MacroCompiler, ThenOnTheNextLineBelongsToTheWaitingIf) {
    const auto sameLine = CompileText(u"if a then\nx = 1\nend");
    const auto nextLine = CompileText(u"if a\nthen\nx = 1\nend");
    ASSERT_TRUE(nextLine.error.isEmpty()) << nextLine.error.toStdString();
    EXPECT_EQ(nextLine.macro.m_code, sameLine.macro.m_code);
}

// The else target 5 is lower than the then target 7 because the else line is compiled first and a
// successful read has to skip it. The target of break, 11, lies behind the repeat at 9 and 10, so
// it is not known until the loop closes.
TEST(MacroCompiler, ElseOnTheLineAfterReadNext) {
    const auto c = CompileText(u"loop\nreadnext r from l\nelse break\nprint r\nrepeat");
    ASSERT_TRUE(c.error.isEmpty()) << c.error.toStdString();
    // readnext r l then=7 else=5 | break: jump -> after the loop | print r | repeat
    EXPECT_EQ(c.macro.m_code, (Words{31, 0, 1, 7, 5, 11, 11, 22, 0, 11, 0}));
}

// If one of these statements consumed the line end itself, the waiting if would not close there
// and would take y = 2 into its then part.
TEST(MacroCompiler, BranchEndingStatementsLeaveTheLineEndToTheIf) {
    for (const char16_t* line :
         {u"if a then print a", u"if a then update f v", u"if a then return", u"if a then x = 1"}) {
        SCOPED_TRACE(QString::fromStdU16String(line).toStdString());
        const auto c = CompileText(std::u16string(line) + u"\ny = 2");
        ASSERT_TRUE(c.error.isEmpty()) << c.error.toStdString();
        const Words& w = c.macro.m_code;
        // The else target is the assignment of the next line, which ends the code.
        EXPECT_EQ(w[3], w.size() - 3);
    }
}

// The outer if fills words 0 to 3, the inner one 4 to 7 and x = 1 fills 8 to 10, so in a code of
// 14 words both else targets must be 11. A single line end has to close both ifs, not just the
// inner one.
TEST(MacroCompiler, NestedOneLineIfsAllCloseAtTheLineEnd) {
    const auto c = CompileText(u"if a then if b then x = 1\ny = 2");
    ASSERT_TRUE(c.error.isEmpty()) << c.error.toStdString();
    const Words& w = c.macro.m_code;
    // Both else targets are the assignment of the next line.
    EXPECT_EQ(w[3], w.size() - 3);
    EXPECT_EQ(w[7], w.size() - 3);
}

// begin case adds no words, and the last branch needs no jump because the end follows it directly.
// Equal expressions share a block: x = 1 and case 1 both use block 1, so the 2 of the last
// assignment gets block 2 and not 3.
TEST(MacroCompiler, CaseBlocksJumpToTheEnd) {
    const auto c = CompileText(u"begin case\ncase a == 1\nx = 1\ncase 1\nx = 2\nend case");
    ASSERT_TRUE(c.error.isEmpty()) << c.error.toStdString();
    // case(0) next=8 | x=1 (3) | jump (6) -> 14 | case(8) next=14 | x=2 (11); "1" is one expression
    EXPECT_EQ(c.macro.m_code, (Words{16, 0, 8, 2, 0, 1, 11, 14, 16, 1, 14, 2, 0, 2}));
}

// Mode 1 is block 0 and timeout 5 is block 1. The else target 7 is the print itself and the then
// target 9 is the position after it. In the second text the colon sets the no-line-end word, and
// with no branches both targets are 7, right behind the instruction.
TEST(MacroCompiler, InputWithTimeoutAndElse) {
    const auto c = CompileText(u"input x, 1 for 5 else print t");
    ASSERT_TRUE(c.error.isEmpty()) << c.error.toStdString();
    // input name mode no-line-end timeout then else | print
    EXPECT_EQ(c.macro.m_code, (Words{32, 0, 0, 0, 1, 9, 7, 22, 2}));
    const auto noLineEnd = CompileText(u"in k, 0:");
    EXPECT_EQ(noLineEnd.macro.m_code, (Words{45, 0, 0, 1, N, 7, 7}));
}

TEST(MacroCompiler, DimCommonConvertOpenClose) {
    struct Case {
        const char16_t* text;
        Words code;
    };
    // Each text is compiled as a macro of its own, so names and blocks count from 0 in every row.
    // dim writes one instruction for each name, and common puts the number of names before them.
    // open without branches has N for both targets, but with a then it gets 5 and 8. Remarks leave
    // no code.
    const Case cases[] = {
        {u"dim a as array, b as map", {18, 0, 52, 18, 1, 55}},
        {u"dimension s as Stack", {18, 0, 53}},
        {u"common \"grp\" a b", {20, 0, 2, 0, 1}},
        {u"convert t to a using \",\"", {36, 0, 0, 1}},
        {u"convert t to a", {36, 0, 0, N}},
        {u"open f as input\nclose input", {38, 0, 8, N, N, 39, 8}},
        {u"open f as new then x = 1", {38, 0, 51, 5, 8, 2, 0, 1}},
        {u"cls\ncleol\ncleos\nstop", {26, 27, 28, 35}},
        {u"tclread t\nprompt \"?\"", {29, 0, 33, 0}},
        {u"print\ncrt x:\ntrace", {22, N, 40, 0, 47, N}},
        {u"update \"a b\" 5", {46, 0, 1}},
        {u"list.sort()", {50, 0}},
        {u"a[i] = 5", {19, 0, 0, 1}},
        {u"return", {12, N}},
        {u"rem nothing here\n* nor here\n! nor here", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromStdU16String(c.text).toStdString());
        const auto r = CompileText(c.text);
        ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
        EXPECT_EQ(r.macro.m_code, c.code);
    }
}

// The proc or func line writes no code; it sets the kind and the parameters. "proc Test" is
// accepted for the macro "test", so the name is compared without regard to case.
TEST(MacroCompiler, ProcAndFuncLines) {
    const auto proc = CompileText(u"proc Test\nprint 1");
    EXPECT_TRUE(proc.error.isEmpty());
    EXPECT_EQ(proc.macro.m_kind, 0);
    const auto func = CompileText(u"func test(a, b)\nreturn a + b");
    ASSERT_TRUE(func.error.isEmpty()) << func.error.toStdString();
    EXPECT_EQ(func.macro.m_kind, 1);
    EXPECT_EQ(func.macro.m_params, (std::vector<std::u16string>{u"a", u"b"}));
    EXPECT_EQ(func.macro.m_code, (Words{12, 0}));
}

// This is the text that CreateFunction gives a new macro1, so a fresh function has to compile
// before anybody edits it.
TEST(MacroCompiler, NewFunctionTemplateCompilesToAReturnWithoutValue) {
    S_MACRO macro;
    macro.m_name = u"macro1";
    macro.m_text = u"func macro1()\n* new function\n* enter your code below\n\nreturn\n";
    CTableCatalog tables;
    EXPECT_TRUE(macro.Compile(tables).isEmpty());
    EXPECT_EQ(macro.m_kind, 1);
    EXPECT_TRUE(macro.m_params.empty());
    EXPECT_EQ(macro.m_code, (Words{12, N}));
}

// a is missing from the names because it is only read in expressions, while X and x are assigned
// and stay two variables.
TEST(MacroCompiler, KeywordsIgnoreCaseNamesDoNot) {
    const auto c = CompileText(u"IF a Then PRINT a\nX = 1\nx = 2");
    ASSERT_TRUE(c.error.isEmpty());
    EXPECT_EQ(c.macro.m_names, (std::vector<std::u16string>{u"X", u"x"}));
}

// The open quote swallows the line end too, so neither y nor z is assigned and only the three
// words of x = 1 remain.
TEST(MacroCompiler, UnterminatedQuoteDropsTheRestSilently) {
    const auto c = CompileText(u"x = 1\ny = \"abc\nz = 2");
    EXPECT_TRUE(c.error.isEmpty());
    EXPECT_EQ(c.macro.m_code, (Words{2, 0, 0}));
}

TEST(MacroCompiler, PrintTextEndsAtTheFirstSemicolonEvenInQuotes) {
    const auto c = CompileText(u"print \"a;b\"");
    // The expression "\"a" leaves its literal open, which compiles; b" then is an unterminated quote.
    EXPECT_TRUE(c.error.isEmpty());
    EXPECT_EQ(c.macro.m_code, (Words{22, 0}));
}

// The code is set by hand and a real compile would replace it, so finding it unchanged shows that
// Compile left the record alone.
TEST(MacroCompiler, NothingHappensWithoutNeedToCompile) {
    S_MACRO macro = MakeMacro(u"x");
    macro.m_needsCompile = 0;
    macro.m_code = {35};
    CTableCatalog tables;
    EXPECT_TRUE(macro.Compile(tables).isEmpty());
    EXPECT_EQ(macro.m_code, (Words{35}));
}

// x = 1 is already written when the break outside a loop stops the compile. Whether a macro can
// run must therefore be read from m_compiled, not from m_code being filled.
TEST(MacroCompiler, FailedCompileKeepsNeedingCompilation) {
    S_MACRO macro = MakeMacro(u"x = 1\nbreak");
    CTableCatalog tables;
    EXPECT_FALSE(macro.Compile(tables).isEmpty());
    EXPECT_EQ(macro.m_compiled, 0);
    EXPECT_EQ(macro.m_needsCompile, 1);
    EXPECT_EQ(macro.m_code, (Words{2, 0, 0}));  // the partial code stays
    EXPECT_EQ(macro.m_blocks.size(), 1u);
}

// The line counts from 1, as m_errorLine does.
struct ErrorCase {
    const char16_t* text;
    int id;
    int line;
};

class CompileErrors : public ::testing::TestWithParam<ErrorCase> {};

// Message and line are joined into one string, so a failure shows both. MessageAt has to build the
// same form.
TEST_P(CompileErrors, ReportTheMessageAndItsLine) {
    const auto c = CompileText(GetParam().text);
    EXPECT_EQ(c.error.toStdString() + " @" + std::to_string(c.macro.m_errorLine),
              MessageAt(GetParam().id, GetParam().line));
}

INSTANTIATE_TEST_SUITE_P(
    Statements, CompileErrors,
    ::testing::Values(
        ErrorCase{u"x = 1\nfoo", STRID::SyntaxError, 2}, ErrorCase{u"a[ = 5", STRID::SyntaxError, 1},
        ErrorCase{u"f(x)", STRID::SyntaxError, 1}, ErrorCase{u"input x", STRID::SyntaxError, 1},
        ErrorCase{u"tclread", STRID::SyntaxError, 1}, ErrorCase{u"then", STRID::SyntaxError, 1},
        ErrorCase{u"else", STRID::SyntaxError, 1},
        ErrorCase{u"if a then x = 1 else y = 1 else z = 1", STRID::SyntaxError, 1},
        ErrorCase{u"for i\nnext i", STRID::SyntaxError, 1}, ErrorCase{u"input x, 1 for\nx = 1", STRID::SyntaxError, 1},
        ErrorCase{u"proc other", STRID::ScriptProcName, 1}, ErrorCase{u"proc", STRID::ScriptProcName, 1},
        ErrorCase{u"\nproc test", STRID::ScriptProcNotFirst, 2}, ErrorCase{u" proc test", STRID::ScriptProcNotFirst, 1},
        ErrorCase{u"for i = 1\nnext i", STRID::ScriptForWithoutTo, 1},
        ErrorCase{u"next i", STRID::ScriptNextWithoutFor, 1},
        ErrorCase{u"for i = 1 to 3\nnext j", STRID::ScriptNextVariable, 2},
        ErrorCase{u"for i = 1 to 3\nnext", STRID::ScriptNextVariable, 2},
        ErrorCase{u"if a\nelse\nthen", STRID::SyntaxError, 3}, ErrorCase{u"continue", STRID::ScriptContinueOutside, 1},
        ErrorCase{u"if a then\nbreak\nend", STRID::ScriptBreakOutside, 2},
        ErrorCase{u"end", STRID::ScriptEndWithoutBlock, 1}, ErrorCase{u"repeat", STRID::ScriptRepeatWithoutLoop, 1},
        ErrorCase{u"loop\nwhile i < 3\nrepeat", STRID::ScriptWhileWithoutDo, 2},
        ErrorCase{u"while i do", STRID::ScriptWhileOutsideLoop, 1},
        ErrorCase{u"until i do", STRID::ScriptUntilOutsideLoop, 1},
        ErrorCase{u"loop\nuntil i\nrepeat", STRID::ScriptUntilWithoutDo, 2},
        ErrorCase{u"case 1", STRID::ScriptCaseOutside, 1}, ErrorCase{u"begin x", STRID::ScriptCaseOutside, 1},
        ErrorCase{u"if a then\nend case", STRID::ScriptEndCaseMismatch, 2},
        ErrorCase{u"dim a", STRID::ScriptDimPair, 1}, ErrorCase{u"dim as array", STRID::ScriptDimPair, 1},
        ErrorCase{u"dim a as list", STRID::ScriptDimType, 1}, ErrorCase{u"common", STRID::ScriptCommonEmpty, 1},
        ErrorCase{u"common x", STRID::ScriptCommonNoNames, 1},
        ErrorCase{u"convert a b", STRID::ScriptConvertWithoutTo, 1},
        ErrorCase{u"open f", STRID::ScriptOpenWithoutAs, 1}, ErrorCase{u"open f as x", STRID::ScriptOpenMode, 1},
        ErrorCase{u"close x", STRID::ScriptOpenMode, 1}, ErrorCase{u"readnext r", STRID::ScriptReadWithoutFrom, 1},
        ErrorCase{u"readnext r from\nx = 1", STRID::ScriptReadEndsAfterFrom, 1},
        ErrorCase{u"select * to", STRID::ScriptQueryTarget, 1}));

TEST(MacroCompiler, PrintExpressionErrorsAreCompileErrors) {
    // The expected message is taken from the expression compiler itself, so the test does not
    // repeat its wording.
    S_COMPILEDEXPRESSION expression;
    ASSERT_FALSE(expression.SetExpression(nullptr, u"a\tb", S_MACRO::kDefaultTableId, true));
    const auto c = CompileText(u"x = 1\nprint a\tb");
    EXPECT_EQ(c.error, expression.m_message);
    EXPECT_EQ(c.macro.m_errorLine, 2);
    // Other statements store an expression that does not compile as empty.
    const auto other = CompileText(u"x = a\tb");
    EXPECT_TRUE(other.error.isEmpty());
    // The block exists although it is empty, so the assignment still has a valid block index.
    ASSERT_EQ(other.macro.m_blocks.size(), 1u);
    EXPECT_TRUE(other.macro.m_blocks[0].empty());
}

TEST(MacroCompiler, QueryErrorsComeFromTheQueryParser) {
    const auto c = CompileText(u"select * from nosuchtable to r");
    EXPECT_FALSE(c.error.isEmpty());
    EXPECT_EQ(c.macro.m_compiled, 0);
}

// Word 3 is the low word of the table id, the one MacroMapTest overwrites; here it is N because no
// table is named.
TEST(MacroCompiler, SelectWithoutTableTakesTheConsoleList) {
    const auto c = CompileText(u"select * to r");
    ASSERT_TRUE(c.error.isEmpty()) << c.error.toStdString();
    EXPECT_EQ(c.macro.m_code, (Words{30, N, N, N, 0, 0}));
}

TEST(MacroCompiler, CodeBeyondSixteenBitPositionsIsACompileError) {
    std::u16string text;
    for (int i = 0; i < 22000; ++i)  // three words each
        text += u"x = 1\n";
    const auto c = CompileText(text);
    EXPECT_EQ(c.error.toStdString(), StatementError::kCodeTooLong);
    EXPECT_EQ(c.macro.m_compiled, 0);
    EXPECT_LE(c.macro.m_code.size(), 0xFFFFu);
    EXPECT_EQ(c.macro.m_errorLine, 21846);
}

TEST(MacroCompiler, LiteralTooLongForItsStoredLengthIsACompileError) {
    const std::u16string literal = u"\"" + std::u16string(40000, u'a') + u"\"";
    const auto c = CompileText(u"x = 1\ny = " + literal);
    EXPECT_EQ(c.error.toStdString(), StatementError::kExpressionTooLong);
    EXPECT_EQ(c.macro.m_errorLine, 2);
    EXPECT_EQ(c.macro.m_compiled, 0);
    // One that fits is stored whole.
    const auto fits = CompileText(u"y = \"" + std::u16string(16000, u'a') + u"\"");
    ASSERT_TRUE(fits.error.isEmpty()) << fits.error.toStdString();
    ASSERT_EQ(fits.macro.m_blocks.size(), 1u);
    // 16000 characters of UTF-16 take 32000 bytes, so a block larger than that has room for the
    // whole literal.
    EXPECT_GT(fits.macro.m_blocks[0].size(), 32000u);
}

}  // namespace
