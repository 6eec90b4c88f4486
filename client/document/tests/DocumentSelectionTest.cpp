/*
 * Checks how a selection keeps one turn's key together with the links of the objects chosen in
 * that turn. The first test fills a selection, calls SelectOne once and compares its answer, the
 * key and the remaining links. The second checks that moving to another turn empties the
 * selection, while a key for the same turn leaves it alone.
 */
#include <gtest/gtest.h>

#include "client/document/DocumentSelection.h"

namespace {

const S_GAMEKEY kTurn10(10, 0, u"Zorgons");
const S_GAMEKEY kTurn11(11, 0, u"Zorgons");
// The default link kNone means no object, so selecting it clears the selection.
const S_STORAGELINK kPlanet(3, 4), kGroup(5, 0), kNone;

// Keeps the order of the selection, so the comparisons check order as well as content.
std::vector<S_STORAGELINK> Links(const CDocumentSelection& s) {
    std::list<S_SELECTIONITEM> items;
    s.Get(items);
    std::vector<S_STORAGELINK> out;
    for (const auto& i : items) out.push_back(i.link);
    return out;
}

// Selecting one object: whether anything changed decides whether the windows are
// told and refreshed, so a repeated click must not count as a change.
TEST(DocumentSelectionTest, SelectingOneObjectSaysWhetherAnythingChanged) {
    struct Case {
        const char* name;
        std::vector<S_STORAGELINK> before;  // selected in turn 10
        S_STORAGELINK link;
        S_GAMEKEY key;
        bool changed;
        std::vector<S_STORAGELINK> after;
    } cases[] = {
        {"another turn", {kPlanet}, kPlanet, kTurn11, true, {kPlanet}},
        {"another turn, nothing", {kPlanet}, kNone, kTurn11, true, {}},
        {"the same object again", {kPlanet}, kPlanet, kTurn10, false, {kPlanet}},
        {"another object", {kPlanet}, kGroup, kTurn10, true, {kGroup}},
        {"one of several", {kPlanet, kGroup}, kPlanet, kTurn10, true, {kPlanet}},
        {"nothing, when something was", {kPlanet}, kNone, kTurn10, true, {}},
        {"nothing, when nothing was", {}, kNone, kTurn10, false, {}},
        {"a turn named in other case", {kPlanet}, kPlanet, S_GAMEKEY(10, 0, u"ZORGONS"), false, {kPlanet}},
    };
    for (const auto& c : cases) {
        CDocumentSelection s;
        // The key comes first, so that the added items belong to turn 10.
        s.SetKey(kTurn10);
        std::list<S_SELECTIONITEM> items;
        for (const auto& l : c.before) items.push_back(S_SELECTIONITEM{l, {}});
        s.Add(items);
        EXPECT_EQ(s.SelectOne(c.link, c.key), c.changed) << c.name;
        // The key must match even where nothing changed.
        EXPECT_TRUE(s.IsKey(c.key)) << c.name;
        EXPECT_EQ(Links(s), c.after) << c.name;
    }
}

TEST(DocumentSelectionTest, OpeningMovesToTheNewestTurnOnlyWhenItDiffers) {
    CDocumentSelection s;
    s.SelectOne(kPlanet, kTurn10);
    // The same turn and revision (another race's name) keeps the selection.
    EXPECT_FALSE(s.MoveToTurnOf(S_GAMEKEY(10, 0, u"Other")));
    EXPECT_EQ(Links(s), std::vector<S_STORAGELINK>{kPlanet});
    // A new revision of the same turn counts as another turn.
    EXPECT_TRUE(s.MoveToTurnOf(S_GAMEKEY(10, 1, u"Zorgons")));
    EXPECT_TRUE(Links(s).empty());
    EXPECT_TRUE(s.IsKey(S_GAMEKEY(10, 1, u"Zorgons")));
}

}  // namespace
