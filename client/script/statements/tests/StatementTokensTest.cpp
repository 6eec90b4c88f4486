#include <gtest/gtest.h>

#include "client/foundation/StringIds.h"
#include "client/script/statements/StatementMessages.h"
#include "client/script/statements/StatementTokens.h"

namespace {

using namespace StatementToken;

// "kind:text" per token, with the text cut from the source, joined by "|".
std::string Render(const std::u16string& source, const std::vector<S_STATEMENTTOKEN>& tokens) {
    std::string out;
    for (const auto& t : tokens) {
        if (!out.empty()) out += "|";
        out += std::to_string(t.kind);
        if (t.length > 0) {
            out += ":";
            out += QString::fromStdU16String(source.substr(t.start, t.length)).toStdString();
        }
    }
    return out;
}

struct TokenCase {
    const char16_t* source;
    const char* expected;
};

class TokenizeTable : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenizeTable, CutsTheTextIntoTokens) {
    const std::u16string source = GetParam().source;
    const S_TOKENLIST list = TokenizeStatements(source);
    EXPECT_EQ(Render(source, list.tokens), GetParam().expected);
    EXPECT_TRUE(list.error.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Statements, TokenizeTable,
    ::testing::Values(
        // Keywords in any case; a longer word is text.
        TokenCase{u"PRINT x", "20:PRINT|0: x|1"}, TokenCase{u"Print x", "20:Print|0: x|1"},
        TokenCase{u"printer = 1", "0:printer|0:1|1"},
        // An assignment: delimiters after a word are passed over.
        TokenCase{u"x = 1\n", "0:x|0:1|1"},
        // Several empty lines give one end of line; a comment line gives none.
        TokenCase{u"x = 1\n\n\r\n\ny = 2", "0:x|0:1|1|0:y|0:2|1"}, TokenCase{u"* note\nx = 1", "31:* note|0:x|0:1|1"},
        TokenCase{u"   ! note\r\nx", "31:! note|0:x|1"},
        // After a closing quote a "*" starts a comment.
        TokenCase{u"x = \"a\" * 2", "0:x|0:\"a\"|31:* 2|1"},
        // print and crt take the rest of the statement as one text, keywords and quotes included.
        TokenCase{u"print \"if then\"; x = 1", "20:print|0: \"if then\"|2|0:x|0:1|1"},
        TokenCase{u"crt a then b\nstop", "19:crt|0: a then b|1|5:stop|1"},
        // rem comments to the end of the line; its line break still counts.
        TokenCase{u"rem any text\nx = 1", "31:rem any text|1|0:x|0:1|1"},
        // An unterminated quote drops the rest without a final end of line.
        TokenCase{u"x = 1\ny = \"abc\nz = 2", "0:x|0:1|1|0:y"},
        // Apostrophes quote as well.
        TokenCase{u"x = 'a b'", "0:x|0:'a b'|1"},
        TokenCase{u"if a > 1 then print a\nx = 2", "33:if|0:a|0:1|38:then|20:print|0: a|1|0:x|0:2|1"},
        TokenCase{u"for i = 1 to 10 step 2", "34:for|0:i|0:1|35:to|0:10|36:step|0:2|1"},
        TokenCase{u"dim a as array, b as Dimension", "22:dim|0:a|49:as|52:array|0:b|49:as|22:Dimension|1"},
        TokenCase{u"", ""}));

TEST(TokenizeStatements, FinalEndOfLineSitsAtTheEndOfTheText) {
    const std::u16string source = u"x = 1";
    const auto tokens = TokenizeStatements(source).tokens;
    ASSERT_FALSE(tokens.empty());
    EXPECT_EQ(tokens.back(), (S_STATEMENTTOKEN{kEndOfLine, 5, 0}));
}

TEST(TokenizeStatements, SemicolonAndLineEndsHaveNoLength) {
    const auto tokens = TokenizeStatements(u"a;\r\n").tokens;
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[1], (S_STATEMENTTOKEN{kSemicolon, 1, 0}));
    EXPECT_EQ(tokens[2], (S_STATEMENTTOKEN{kEndOfLine, 2, 0}));
}

TEST(StatementKeywords, TableHoldsFiftyFourKeywordsOfFiftyThreeCodes) {
    const auto& table = StatementKeywords();
    EXPECT_EQ(table.size(), 54u);
    std::set<int32_t> codes;
    for (const auto& [word, code] : table) codes.insert(code);
    EXPECT_EQ(codes.size(), 53u);
    EXPECT_EQ(FindStatementKeyword(u"DIMENSION"), kDim);
    EXPECT_EQ(FindStatementKeyword(u"ReadNext"), kReadNext);
    EXPECT_EQ(FindStatementKeyword(u"printer"), -1);
}

struct SplitCase {
    const char16_t* statement;
    const char* expected;  // empty: the syntax error
};

class SplitTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTable, TakesTheStatementApart) {
    const std::u16string statement = GetParam().statement;
    const S_TOKENLIST list = SplitStatement(statement);
    const std::string expected = GetParam().expected;
    if (expected.empty()) {
        EXPECT_EQ(list.error, StatementMessageText(STRID::SyntaxError));
        EXPECT_TRUE(list.tokens.empty());
    } else {
        EXPECT_TRUE(list.error.isEmpty());
        EXPECT_EQ(Render(statement, list.tokens), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Statements, SplitTable,
    ::testing::Values(SplitCase{u"x = 1 + 2", "45:x|46:1 + 2"}, SplitCase{u"  x\t=  y ", "45:x|46:y"},
                      SplitCase{u"a[i+1] = 5", "47:a|48:i+1|46:5"}, SplitCase{u"x, 5", "45:x|46:5"},
                      SplitCase{u"obj.f(a, b)", "45:obj.f(a|46:b)"}, SplitCase{u" obj.run() ", "60:obj.run()"},
                      SplitCase{u"a[ = 5", ""}, SplitCase{u"f(x)", ""}, SplitCase{u"x", ""}));

}  // namespace
