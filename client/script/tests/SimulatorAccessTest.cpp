/*
 * Checks how scripts see the simulator's containers: an array with a cursor and a map keyed by
 * side letters, both wrapped around ordinary standard containers. Small numbered items stand in
 * for the contents, and helpers turn an answer into an item number or an error text. The wrappers
 * get a pointer to the container, so it must outlive them, and changes made to it directly show
 * through.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "client/script/SimulatorAccess.h"

namespace {

// A script object that only says who it is.
struct Item : IObjectsAccess {
    explicit Item(int n = 0) : n(n) {}
    void GetMembers(S_VARIABLE& r) override { r = S_VARIABLE(VK_ARRAY); }
    void GetMember(S_VARIABLE& r, const std::u16string&) override { r = S_VARIABLE(float(n)); }
    int n;
};

using Array = CArrayWithObjectsAccess<std::vector<Item>, 3>;
using Map = CMapWithObjectsAccess<std::map<uint8_t, Item>, 2, CSimulatorSideConverter>;

// Gives the item's number, or 0 for the numeric zero that the containers return when there is no
// item. Anything else gives -999, which no item uses; the tests number their items from 1 up so
// that 0 stays unambiguous.
int Which(const S_VARIABLE& v) {
    if (v.Kind() != VK_OBJECT) return v.Kind() == VK_NUMBER && v.Number() == 0 ? 0 : -999;
    // The variable holds a base pointer, so the way down goes through IObjectsAccess. The casts
    // are unchecked: the object must really be an Item.
    return static_cast<Item*>(static_cast<IObjectsAccess*>(v.GetObject()))->n;
}

S_VARIABLE Call(IObjectsAccess& o, const char16_t* name, VARIABLE_LIST args = {}) {
    S_VARIABLE r;
    o.CallMethod(r, name, args);
    return r;
}

S_VARIABLE Member(IObjectsAccess& o, const char16_t* name) {
    S_VARIABLE r;
    o.GetMember(r, name);
    return r;
}

// Returns a fixed text when nothing is thrown, so a missing error shows up as a plain mismatch.
// Only the script exception is caught; another kind would leave the helper and fail the test.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const CPostfixProcException& e) {
        return e.what();
    }
    return "no error";
}

TEST(SimulatorSideLetters, NumbersAndTextsConvertBothWays) {
    struct Case {
        uint8_t side;
        const char16_t* text;
    };
    // Letters count from 1 and the side from 0, so there is no zero digit: AA is 1*26 + 1 - 1 =
    // 26, and IV is 9*26 + 22 - 1 = 255, the largest side a byte holds.
    const Case cases[] = {{0, u"A"}, {25, u"Z"}, {26, u"AA"}, {27, u"AB"}, {52, u"BA"}, {255, u"IV"}};
    for (const Case& c : cases) {
        EXPECT_EQ(CSimulatorSideConverter::ToText(c.side), c.text) << int(c.side);
        EXPECT_EQ(CSimulatorSideConverter::FromText(c.text), c.side) << int(c.side);
    }
    struct Back {
        const char16_t* text;
        uint8_t side;
    };
    // Texts that ToText would not produce for the side: case is ignored, a third letter is
    // dropped, so ABZ reads as AB, and an empty text is side 0. ZZ is 701, which wraps in the byte
    // to 189.
    const Back back[] = {{u"", 0},  {u"ab", 27},  {u"C", 2},
                         {u"c", 2}, {u"ABZ", 27}, {u"ZZ", uint8_t((26 * 26 + 25) % 256)}};
    for (const Back& b : back) EXPECT_EQ(CSimulatorSideConverter::FromText(b.text), b.side);
}

// States 0 and 3 share a name, so the state cannot be recovered from the text. An unknown state
// gives an empty one.
TEST(SimulatorSideLetters, RelationStatesHaveNames) {
    EXPECT_EQ(SimulatorRelationStateName(1), u"war");
    EXPECT_EQ(SimulatorRelationStateName(0), u"peace");
    EXPECT_EQ(SimulatorRelationStateName(3), u"peace");
    EXPECT_EQ(SimulatorRelationStateName(7), u"");
}

TEST(SimulatorArrayAccess, ItemPositionsCountFromOneAndClampToTheLast) {
    std::vector<Item> items{Item(1), Item(2), Item(3)};
    Array array(&items);
    struct Case {
        float position;
        int item;
    };
    // Positions are rounded, so 2.4 picks item 2 and 2.5 picks item 3; 0 counts as the first and 9
    // falls back to the last. A negative position means the last item, decided before rounding:
    // -0.2 would otherwise become 0 and give the first.
    const Case cases[] = {{0, 1}, {1, 1}, {2.4f, 2}, {2.5f, 3}, {3, 3}, {9, 3}, {-1, 3}, {-0.2f, 3}};
    for (const Case& c : cases) {
        S_VARIABLE index(c.position), r;
        array.GetItem(r, index);
        EXPECT_EQ(Which(r), c.item) << c.position;
    }
    std::vector<Item> none;
    Array empty(&none);
    S_VARIABLE index(1.0f), r;
    // An empty array has no last item to clamp to, so the answer is the number 0 and not an error.
    empty.GetItem(r, index);
    EXPECT_EQ(Which(r), 0);
    EXPECT_TRUE(array.IsContainer());
    EXPECT_EQ(array.GetObjectType(), 3);
}

// The cursor stands between items: next returns the item after it and then advances, prev steps
// back first and then returns. That is why next after begin gives item 1 again, and prev after end
// gives item 3.
TEST(SimulatorArrayAccess, TheCursorWalksForwardAndBack) {
    std::vector<Item> items{Item(1), Item(2), Item(3)};
    Array a(&items);
    EXPECT_EQ(Member(a, u"is_begin").Number(), 1);
    EXPECT_EQ(Which(Call(a, u"begin")), 1);
    EXPECT_EQ(Which(Call(a, u"next")), 1) << "begin does not advance";
    EXPECT_EQ(Which(Member(a, u"item")), 2);
    EXPECT_EQ(Which(Call(a, u"next")), 2);
    EXPECT_EQ(Which(Call(a, u"next")), 3);
    EXPECT_EQ(Member(a, u"is_end").Number(), 1);
    // Past the last item next returns 0 and leaves the cursor there, so is_end still holds.
    EXPECT_EQ(Which(Call(a, u"next")), 0);
    EXPECT_EQ(Member(a, u"is_end").Number(), 1);
    EXPECT_EQ(Which(Member(a, u"item")), 0);
    EXPECT_EQ(Which(Call(a, u"end")), 0);
    EXPECT_EQ(Which(Call(a, u"prev")), 3) << "prev right after end is the last";
    EXPECT_EQ(Which(Call(a, u"prev")), 2);
    EXPECT_EQ(Which(Call(a, u"prev")), 1);
    // At the front prev has nowhere to step and returns 0.
    EXPECT_EQ(Which(Call(a, u"prev")), 0);
    EXPECT_EQ(Member(a, u"size").Number(), 3);
    EXPECT_EQ(Member(a, u"is_empty").Number(), 0);
    // Clearing the vector behind the wrapper is seen at once, because the size is read from it on
    // each request.
    items.clear();
    EXPECT_EQ(Member(a, u"is_empty").Number(), 1);
    EXPECT_EQ(Which(Call(a, u"begin")), 0);
}

TEST(SimulatorArrayAccess, NamesAndErrors) {
    std::vector<Item> items{Item(1)};
    Array a(&items);
    S_VARIABLE r;
    a.GetMethods(r);
    EXPECT_EQ(r.GetElements(), (std::vector<std::u16string>{u"begin()", u"end()", u"next()", u"prev()"}));
    a.GetMembers(r);
    EXPECT_EQ(r.GetElements(), (std::vector<std::u16string>{u"is_begin", u"is_empty", u"is_end", u"item", u"size"}));
    // Member names are case-sensitive: "size" exists, "Size" does not.
    EXPECT_EQ(ErrorOf([&] { Member(a, u"Size"); }), "Runtime error: Invalid members name.");
    EXPECT_EQ(ErrorOf([&] { Call(a, u"first"); }), "Runtime error: Invalid methods name.");
    EXPECT_EQ(ErrorOf([&] { a.GetMethodParamCount(u"first"); }), "Runtime error: Invalid methods name.");
    EXPECT_EQ(ErrorOf([&] { Call(a, u"next", {S_VARIABLE(1.0f)}); }), "Runtime error: Invalid numver of parameters.");
    // The parameter count is checked before the method acts, so the cursor has not moved.
    EXPECT_EQ(a.Cursor(), 0u) << "a refused call changes nothing";
}

TEST(SimulatorMapAccess, KeysFindAndIndexBySideLetters) {
    std::map<uint8_t, Item> sides{{0, Item(10)}, {2, Item(12)}, {27, Item(37)}};
    Map m(&sides);
    EXPECT_EQ(Member(m, u"size").Number(), 3);
    // Keys follow the numeric order of the sides, 0, 2, 27, which puts AB after C and not in
    // alphabetical order.
    EXPECT_EQ(Member(m, u"keys").GetElements(), (std::vector<std::u16string>{u"A", u"C", u"AB"}));
    EXPECT_EQ(Which(Call(m, u"find", {S_VARIABLE(std::u16string(u"ab"))})), 37);
    // A missing side is no error for find, which returns 0, whereas indexing with a missing key,
    // as with Z below, throws.
    EXPECT_EQ(Which(Call(m, u"find", {S_VARIABLE(std::u16string(u"B"))})), 0);
    S_VARIABLE key(std::u16string(u"C")), r;
    m.GetItem(r, key);
    EXPECT_EQ(Which(r), 12);
    S_VARIABLE emptyKey(std::u16string(u"")), missing(std::u16string(u"Z"));
    m.GetItem(r, emptyKey);
    EXPECT_EQ(Which(r), 10) << "an empty key is side A";
    EXPECT_EQ(ErrorOf([&] { m.GetItem(r, missing); }), "Runtime error: Invalid key.");
    EXPECT_EQ(ErrorOf([&] { Call(m, u"find"); }), "Runtime error: Invalid numver of parameters.");
    // The map offers no cursor, so the array's "item" is an unknown member here.
    EXPECT_EQ(ErrorOf([&] { Member(m, u"item"); }), "Runtime error: Invalid members name.");
    m.GetMethods(r);
    EXPECT_EQ(r.GetElements(), std::vector<std::u16string>{u"find(a)"});
    EXPECT_EQ(m.GetMethodParamCount(u"find"), 1);
    EXPECT_EQ(m.GetObjectType(), 2);
}

}  // namespace
