/*
 * Feeds random input to the two ways an expression can come about, from text and from its byte
 * form, and evaluates what results. Both generators have fixed seeds, so a failing round comes
 * back on the next run; changing the pieces or the order of the draws changes the rounds that
 * follow.
 */
#include <random>

#include "ScriptFixture.h"
#include "client/script/TableCatalog.h"

namespace {

// Random texts from the language's own pieces: whatever a user types, the
// compiler and the evaluator answer without crashing or hanging.
TEST_F(ScriptTest, RandomExpressionsNeverCrash) {
    const std::vector<std::u16string> pieces = {
        u"1",    u"-",   u"!",       u"+",       u"*",      u"/",    u"%",     u"&",     u"|",      u"^",    u":",
        u"&&",   u"||",  u"==",      u"<",       u">=",     u"(",    u")",     u"[",     u"]",      u"{",    u"}",
        u",",    u" ",   u"\"",      u"\\",      u"x",      u"row",  u".",     u"size",  u"cell",   u"len(", u"left(",
        u"mid(", u"if(", u"filter(", u"expand(", u"twice(", u"str(", u"sort(", u"{Arm}", u"{Name}", u"item", u"sid",
        u"turn", u"2.5", u"1e30",    u"0",       u"\"ab\"", u"arr",  u"a[",    u"\r\n",  u"=",
    };
    scope[u"arr"] = S_VARIABLE(VK_ARRAY);
    std::mt19937 rng(20261213);
    for (int i = 0; i < 4000; ++i) {
        std::u16string text;
        const int n = 1 + int(rng() % 12);
        for (int k = 0; k < n; ++k) text += pieces[rng() % pieces.size()];
        S_COMPILEDEXPRESSION e;
        // The outcome is not checked: a text that does not compile still goes through evaluation
        // and the byte form below.
        e.SetExpression(&tables, text, kTable, true);
        VALUE_STACK st;
        e.IsTrue(st, &row, kTable, nullptr, &scope);
        // The second run has no scope, so variable names must be handled without one as well.
        VALUE_STACK st2;
        e.Evaluate(st2, &row, kTable, nullptr, nullptr);
        std::vector<uint8_t> bytes = e.ToBytes();
        S_COMPILEDEXPRESSION back;
        ASSERT_TRUE(back.FromBytes(bytes.data(), bytes.size())) << Narrow(text);
        // Comparing bytes checks the round trip without needing a comparison of expressions: what
        // was read back must write the same form again.
        EXPECT_EQ(back.ToBytes(), bytes);
    }
}

TEST(ByteFormTest, RandomBytesNeverCrash) {
    std::mt19937 rng(7);
    for (int i = 0; i < 3000; ++i) {
        std::vector<uint8_t> bytes(rng() % 64);
        for (auto& b : bytes) b = uint8_t(rng() % 16);  // small values hit the known kinds and lengths often
        S_COMPILEDEXPRESSION e;
        if (!e.FromBytes(bytes.data(), bytes.size())) {
            // Refused bytes must not leave a half-read program behind.
            EXPECT_TRUE(e.m_program.empty());
            continue;
        }
        CTableItem row;
        VALUE_STACK st;
        VARIABLE_SCOPE scope;
        e.Evaluate(st, &row, 1, nullptr, &scope);
    }
}

}  // namespace
