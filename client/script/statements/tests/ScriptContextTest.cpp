/*
 * Checks the small helpers that a statement run builds on: the starting state of its context,
 * guarded pops from the value stack, the numbering of expressions, the choice of the heaviest map
 * entry and the float trigonometry wrappers. Each test builds its own data. Expression indexes
 * follow the order in which new entries arrive, so the expected numbers depend on the order of the
 * calls.
 */
#include <gtest/gtest.h>

#include "client/script/PostfixProcException.h"
#include "client/script/statements/ScriptContext.h"

namespace {

TEST(ScriptContext, NewContextIsEmptyWithTheConsoleTableId) {
    S_SCRIPTCONTEXT context;
    EXPECT_TRUE(context.m_stack.empty());
    EXPECT_TRUE(context.m_list.IsEmpty());
    EXPECT_TRUE(context.m_scope.empty());
    EXPECT_EQ(context.m_tableId, 40149);
}

TEST(PopValue, RequiringMoreThrowsWhenTheStackIsLeftEmpty) {
    VALUE_STACK stack;
    stack.emplace_back(1.0f);
    stack.emplace_back(2.0f);
    PopValueRequiringMore(stack);
    EXPECT_EQ(stack.size(), 1u);

    try {
        // The last value is removed before the throw, so the stack is already empty when the
        // exception is caught.
        PopValueRequiringMore(stack);
        FAIL() << "no exception";
    } catch (const CPostfixProcException& e) {
        EXPECT_STREQ(e.what(), "Runtime error: Stack is invalid or empty.");
    }
    EXPECT_TRUE(stack.empty());
    EXPECT_THROW(PopValueRequiringMore(stack), CPostfixProcException);
    PopValue(stack);  // an empty stack stays empty
    EXPECT_TRUE(stack.empty());
}

TEST(ExpressionEntries, EqualTriplesShareOneIndex) {
    EXPRESSION_ENTRIES entries;
    EXPECT_EQ(InternDefaultExpression(u"a > 1", entries), 0);
    EXPECT_EQ(InternDefaultExpression(u"b", entries), 1);
    EXPECT_EQ(InternDefaultExpression(u"a > 1", entries), 0);
    // The table id is part of the key: the same text takes index 2 for table 7 and index 3 for
    // table 8.
    EXPECT_EQ(InternTableExpression(u"a > 1", entries, 7), 2);
    EXPECT_EQ(InternTableExpression(u"a > 1", entries, 7), 2);
    EXPECT_EQ(InternTableExpression(u"a > 1", entries, 8), 3);
    EXPECT_EQ(InternDefaultExpression(u"A > 1", entries), 4);  // case-sensitive
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[2], (S_EXPRESSIONENTRY{u"a > 1", 7, 0}));
}

TEST(ExpressionEntries, AFullListHandsOutNoIndexThatMeansNone) {
    EXPRESSION_ENTRIES entries(0xFFFF, S_EXPRESSIONENTRY{u"x", 0, 1});
    // Table ids 1 to 65535 keep the filler entries distinct.
    for (size_t i = 0; i < entries.size(); ++i) entries[i].tableId = int32_t(i + 1);
    EXPECT_EQ(InternDefaultExpression(u"new", entries), kNoIndex);
    EXPECT_EQ(entries.size(), 0xFFFFu);
}

TEST(PickHeaviest, TiesGoToTheSmallestKey) {
    struct Case {
        WEIGHTED_MAP map;
        int key;
        int value;
    };
    // An empty map overwrites the result with -1 and 0. A single weight of -3 still wins, so the
    // search cannot start from a weight of zero.
    const Case cases[] = {
        {{}, -1, 0},
        {{{1, {10, 2.0f}}, {2, {20, 5.0f}}, {3, {30, 5.0f}}}, 2, 20},
        {{{4, {1, -3.0f}}}, 4, 1},
        {{{1, {10, 1.0f}}, {9, {90, 1.5f}}}, 9, 90},
    };
    for (const auto& c : cases) {
        S_HEAVIEST result{7, 7};
        PickHeaviest(c.map, result);
        EXPECT_EQ(result.key, c.key);
        EXPECT_EQ(result.value, c.value);
    }
}

TEST(Trigonometry, FloatWrappers) {
    EXPECT_FLOAT_EQ(Cos(0.0f), 1.0f);
    EXPECT_NEAR(Sin(3.14159265f / 2), 1.0f, 1e-6);
}

}  // namespace
