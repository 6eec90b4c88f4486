/*
 * Checks how conditions, counters, actions and messages load from and save to storage nodes, and
 * how their lists of turns are parsed and written. Most tests build an in-memory tree by hand,
 * load a record from it, save that into a second tree and look at the result; a few go through a
 * real file instead. Counters, actions and messages need SetDestination before Load or Save,
 * because the destination decides what is accepted. Errors are compared by their exact text.
 */
#include <gtest/gtest.h>

#include "server/scenario/Scenario.h"
#include "server/scenario/TurnRecords.h"
#include "server/scenario/tests/TestUtil.h"

using namespace SCENARIO;
using scenario_test::MemoryTree;
using scenario_test::MessageOf;
using scenario_test::RoundTripThroughFile;
using scenario_test::ScratchDir;
using Range = CScenario::TurnsRanges::Range;

TEST(TurnsText, ParseAndWriteBack) {
    // Commas, semicolons, dots, spaces and tabs all separate items. Ranges are sorted and joined
    // when they overlap or touch: "3,1-2" becomes 1-3, while "1-5,7" stays split because 6 is
    // missing. A single turn is a range with equal ends, so 7 is {7, 7}. A backward range is kept
    // as it stands, and the input order matters when starts are equal: "9-12,9-4" leaves 9-12
    // alone, "9-4,9-12" keeps both.
    struct Case {
        std::u16string text;
        std::vector<Range> ranges;
        // Holds 0 for a list of ranges, 1 for "last", 2 for "odd" and 3 for "even"; the words
        // leave the ranges empty.
        int special;
        std::u16string written;
    } cases[] = {
        {u"1-5,7;10.12", {{1, 5}, {7, 7}, {10, 10}, {12, 12}}, 0, u"1-5,7,10,12,"},
        {u"3,1-2", {{1, 3}}, 0, u"1-3,"},
        {u"1-5 4-8", {{1, 8}}, 0, u"1-8,"},
        {u"1-5,7", {{1, 5}, {7, 7}}, 0, u"1-5,7,"},
        {u"2,2", {{2, 2}}, 0, u"2,"},
        {u"9-12,9-4", {{9, 12}}, 0, u"9-12,"},
        {u"9-4,9-12", {{9, 4}, {9, 12}}, 0, u"9-4,9-12,"},
        {u"9-4", {{9, 4}}, 0, u"9-4,"},
        {u"5-", {{5, 5}}, 0, u"5,"},
        {u"5x", {{5, 5}}, 0, u"5,"},
        {u"\t;;4,,", {{4, 4}}, 0, u"4,"},
        {u"", {}, 0, u""},
        {u"even", {}, 3, u"even"},
        {u"odd", {}, 2, u"odd"},
        {u"last", {}, 1, u"last"},
    };
    for (const auto& c : cases) {
        CScenario::TurnsRanges turns;
        EXPECT_TRUE(turns.Parse(c.text));
        // Narrowing the text unit by unit works for the failure message because the cases are
        // plain ASCII.
        EXPECT_EQ(turns.ranges, c.ranges) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(turns.special, c.special);
        std::u16string written;
        EXPECT_TRUE(turns.ToText(written));
        EXPECT_EQ(written, c.written) << std::string(c.text.begin(), c.text.end());
        CScenario::TurnsRanges again;
        again.Parse(written);
        // Written lists end with a comma, so parsing them again also shows that the trailing
        // separator adds no item.
        EXPECT_EQ(again.ranges, turns.ranges);
    }
}

TEST(TurnsText, ItemsThatDoNotBeginWithANumberAreRefused) {
    // The words must match exactly, so a capital letter or a trailing space is refused. In "1 - 5"
    // the spaces split the text into three items, and the lone "-" does not begin with a number.
    // In "1,a" one bad item is enough to refuse the whole text.
    for (std::u16string text : {u"Even", u"last ", u"1 - 5", u"x", u"1,a", u"-"}) {
        CScenario::TurnsRanges turns;
        EXPECT_EQ(MessageOf([&] { turns.Parse(text); }), "Invalid turns range defintion.")
            << std::string(text.begin(), text.end());
    }
}

TEST(TurnRecords, ConditionKeepsTextOrValueByType) {
    ScratchDir dir;
    CScenario::Condition vote;
    // This type keeps the node's own text as text, in contrast to the limit below, which turns it
    // into a number.
    vote.type = 9;
    vote.text = u"Alpha";
    vote.comment = u"note";
    vote.Parse(u"1-3");
    EXPECT_EQ(RoundTripThroughFile(vote, dir / "c1.scn"), vote);

    auto tree = MemoryTree();
    tree->WriteString(u"type", std::u16string(u"flight_limit"));
    tree->SetText(std::u16string(u"2.5"));
    CScenario::Condition limit;
    limit.Load(*tree);
    // For this type the own text is parsed into value, and text stays empty.
    EXPECT_EQ(limit.value, 2.5);
    EXPECT_TRUE(limit.text.empty());
    auto out = MemoryTree();
    limit.Save(*out);
    std::u16string own;
    out->GetText(own);
    EXPECT_EQ(own, u"2.5");

    // A mere beginning of the known "flight_limit" must not match; type names are compared whole.
    tree->WriteString(u"type", std::u16string(u"flight"));
    EXPECT_EQ(MessageOf([&] { CScenario::Condition().Load(*tree); }), "Unspecified conditions type");
}

TEST(TurnRecords, CounterOnlyForRaces) {
    auto tree = MemoryTree();
    tree->WriteString(u"type", std::u16string(u"mass_on_planet"));
    tree->WriteReal(u"multiplier", 0.5);
    // For this counter type the node's own text names the planet.
    tree->SetText(std::u16string(u"Mars"));
    CScenario::Counter counter;
    counter.SetDestination(3);
    counter.Load(*tree);
    EXPECT_EQ(counter.multiplier, 0.5);
    EXPECT_EQ(counter.planet, u"Mars");

    CScenario::Counter onPlanet;
    onPlanet.SetDestination(2);
    // The same tree loaded with destination 3 above, so the refusal comes from the destination and
    // not from the data.
    EXPECT_EQ(MessageOf([&] { onPlanet.Load(*tree); }), "Unspecified counters destination");
    // Save checks the destination as well, so a record set up wrongly raises an error instead of
    // being written.
    EXPECT_EQ(MessageOf([&] { onPlanet.Save(*MemoryTree()); }), "Unspecified counters destination");
    tree->WriteString(u"type", std::u16string(u"mass"));
    EXPECT_EQ(MessageOf([&] { counter.Load(*tree); }), "Unspecified counters type");
    // A new counter has a multiplier of 1, not 0.
    EXPECT_EQ(CScenario::Counter().multiplier, 1.0);
}

TEST(TurnRecords, GroupActionWithIntersectionReadsVerticesAndFlag) {
    auto tree = MemoryTree();
    tree->WriteString(u"turns", std::u16string(u"4"));
    tree->WriteString(u"type", std::u16string(u"in_space"));
    tree->WriteString(u"action", std::u16string(u"modify_speed_by_intersection"));
    tree->SetText(std::u16string(u"Home"));
    // For the intersection action the vertices are loaded into the to list in document order, and
    // from stays empty.
    for (auto v : {u"A", u"B", u"C"}) tree->AddChild(u"vertex", true)->SetText(std::u16string(v));
    // This child shares its name with the value "type" written above; values and children are
    // looked up separately, so the two do not clash.
    tree->AddChild(u"type", true)->SetText(std::u16string(u"yes"));
    tree->AddChild(u"value", true)->SetText(std::u16string(u"2.5 turns"));
    CScenario::Action action;
    action.SetDestination(4);
    action.Load(*tree);
    EXPECT_EQ(action.to, (std::vector<std::u16string>{u"A", u"B", u"C"}));
    EXPECT_TRUE(action.from.empty());
    EXPECT_TRUE(action.flag);
    EXPECT_EQ(action.planet, u"Home");
    // The number at the start of the text counts and the rest is ignored: "2.5 turns" gives 2.5.
    EXPECT_EQ(action.GetValue(), 2.5);

    ScratchDir dir;
    // The record type is spelled out because it cannot be deduced from a lambda. The lambda sets
    // the destination on the fresh record before it is loaded.
    CScenario::Action back =
        RoundTripThroughFile<CScenario::Action>(action, dir / "a.scn", [](auto& a) { a.SetDestination(4); });
    EXPECT_EQ(back, action);

    auto out = MemoryTree();
    action.Save(*out);
    auto types = out->SelectChildren(u"type", true);
    ASSERT_EQ(types->GetCount(), 1);
    types->SelectItem(0);
    std::u16string flagText;
    types->GetText(flagText);
    // The flag is written in one fixed form, so a "yes" that was read goes out as "1".
    EXPECT_EQ(flagText, u"1");
    // The to list goes back out as vertex children, the names it was read from.
    EXPECT_EQ(out->SelectChildren(u"vertex", true)->GetCount(), 3);
}

TEST(TurnRecords, OtherGroupActionKeepsFlagFalseAndWritesTypeZero) {
    auto tree = MemoryTree();
    tree->WriteString(u"type", std::u16string(u"in_space"));
    tree->WriteString(u"action", std::u16string(u"modify_speed"));
    tree->AddChild(u"from", true)->SetText(std::u16string(u"A"));
    tree->AddChild(u"to", true)->SetText(std::u16string(u"B"));
    tree->AddChild(u"type", true)->SetText(std::u16string(u"yes"));
    CScenario::Action action;
    action.SetDestination(4);
    action.Load(*tree);
    // The tree has the same "yes" child as in the intersection test, but this action does not take
    // its flag from it.
    EXPECT_FALSE(action.flag);
    EXPECT_EQ(action.from, std::vector<std::u16string>{u"A"});
    EXPECT_EQ(action.to, std::vector<std::u16string>{u"B"});
    auto out = MemoryTree();
    action.Save(*out);
    auto types = out->SelectChildren(u"type", true);
    types->SelectItem(0);
    std::u16string flagText;
    types->GetText(flagText);
    // The type child is written even for an action that does not read it, with "0" for false.
    EXPECT_EQ(flagText, u"0");
}

TEST(TurnRecords, GameActionRoleIsOptionalButAlwaysWritten) {
    auto tree = MemoryTree();
    tree->WriteString(u"type", std::u16string(u"for_all"));
    tree->WriteString(u"action", std::u16string(u"finalize"));
    tree->SetText(std::u16string(u"The end"));
    CScenario::Action action;
    action.SetDestination(1);
    action.Load(*tree);
    EXPECT_EQ(action.text, u"The end");
    EXPECT_TRUE(action.role.empty());
    auto out = MemoryTree();
    action.Save(*out);
    // HasKey on this storage sees narrow texts only, so this also pins that the role is saved as a
    // narrow text, even when empty.
    EXPECT_TRUE(out->HasKey(u"filter_by_role"));
}

TEST(TurnRecords, ActionErrors) {
    struct Case {
        const char16_t* type;
        const char16_t* action;
        // Rows about the type or the action use the valid destination 1, so that only one thing is
        // wrong. The values 0 and 5 lie just outside the 1 to 4 used by the tests that load.
        uint8_t destination;
        const char* expected;
    } cases[] = {
        {u"for_nobody", u"finalize", 1, "Unspecified actions type"},
        {u"for_all", u"explode", 1, "Unspecified action"},
        {u"for_all", u"finalize", 0, "Unspecified actions destination"},
        {u"for_all", u"finalize", 5, "Unspecified actions destination"},
    };
    for (const auto& c : cases) {
        auto tree = MemoryTree();
        tree->WriteString(u"type", std::u16string(c.type));
        tree->WriteString(u"action", std::u16string(c.action));
        CScenario::Action action;
        action.SetDestination(c.destination);
        EXPECT_EQ(MessageOf([&] { action.Load(*tree); }), c.expected);
    }
}

TEST(TurnRecords, CopiedActionOwnsItsLists) {
    CScenario::Action action;
    action.from = {u"A"};
    action.to = {u"B"};
    action.values = {u"1"};
    CScenario::Action copy = action;
    // Changes to the copy, both growing a list and overwriting an element, must not show in the
    // original.
    copy.from.push_back(u"C");
    copy.values[0] = u"2";
    EXPECT_EQ(action.from.size(), 1u);
    EXPECT_EQ(action.values[0], u"1");
    // An action without values gives 0 instead of reading past an empty list.
    EXPECT_EQ(CScenario::Action().GetValue(), 0.0);
}

TEST(TurnRecords, WallMessageTypes) {
    struct Case {
        const char16_t* type;  // nullptr: no value
        int wallType;          // -1: refused
    } cases[] = {{u"tournaments_state", 1}, {nullptr, 0}, {u"", 0}, {u"news", -1}};
    for (const auto& c : cases) {
        auto tree = MemoryTree();
        // A null type leaves the key out altogether, which is a different input from an empty
        // text, though both must load as 0.
        if (c.type) tree->WriteString(u"type", std::u16string(c.type));
        CScenario::Message message;
        message.SetDestination(2);
        std::string error = MessageOf([&] { message.Load(*tree); });
        if (c.wallType < 0) {
            EXPECT_EQ(error, "Unspecified walls type");
            // A refused message was not loaded completely, so there is nothing to save and
            // compare.
            continue;
        }
        EXPECT_EQ(message.wall_type, c.wallType);
        auto out = MemoryTree();
        message.Save(*out);
        // The key is written for a non-zero type only, so a plain message leaves no type behind.
        EXPECT_EQ(out->Root()->wideTexts.count(u"type"), c.wallType != 0 ? 1u : 0u);
    }
}

TEST(TurnRecords, MessagesByKind) {
    ScratchDir dir;
    CScenario::Message privateMessage;
    privateMessage.SetDestination(3);
    privateMessage.text = u"Hello";
    auto out = MemoryTree();
    privateMessage.Save(*out);
    // The at call throws when the key is absent, so the test fails if the race is left out.
    EXPECT_EQ(out->Root()->integers.at(u"race"), -1);  // written even for no race

    CScenario::Message hypercast;
    hypercast.SetDestination(4);
    hypercast.planet = "Mars";
    hypercast.from = "Zorg";
    hypercast.text = u"News";
    // Gives the message a turn word, so the file round trip covers the turns along with the texts.
    hypercast.Parse(u"odd");
    EXPECT_EQ(RoundTripThroughFile<CScenario::Message>(hypercast, dir / "m.scn", [](auto& m) { m.SetDestination(4); }),
              hypercast);

    CScenario::Message none;
    EXPECT_EQ(MessageOf([&] { none.Load(*MemoryTree()); }), "Unsupported messages type");
    // With no destination set, saving is refused just like loading.
    EXPECT_EQ(MessageOf([&] { none.Save(*MemoryTree()); }), "Unsupported messages type");
}
