/*
 * Checks that a text game description read through CMKGWrapper can be walked as a tree with the
 * storage interface's calls. The constructor does the parsing, so a bad description raises there
 * and never at a later read. SelectNode moves the node that reads and non-root selections start
 * from, so the order of calls in a test matters. A list from SelectChildren needs SelectItem
 * before its keys are read, and then works as a storage of its own without disturbing the parent.
 */
#include <gtest/gtest.h>

#include "server/scenario/MKGWrapper.h"
#include "server/scenario/tests/TestUtil.h"

using namespace SCENARIO;
using scenario_test::DataFile;
using scenario_test::MessageOf;

namespace {

std::filesystem::path Mkg(const std::string& name) { return DataFile("mkg/" + name); }

std::string Narrow(IStorageAccess& s, const char16_t* name) {
    std::string value;
    s.ReadString(name, value);
    return value;
}

int Integer(IStorageAccess& s, const char16_t* name) {
    // The start value survives a read of a key that does not exist, so an expected -999 means "no
    // such key", as for planets_num under the planets node.
    int value = -999;
    s.ReadInteger(name, value);
    return value;
}

}  // namespace

TEST(MKGWrapper, CaptainsDescriptionGivesTheStatedTree) {
    CMKGWrapper s(Mkg("captains.mkg"));
    EXPECT_EQ(Narrow(s, u"game_type"), "#captains");
    EXPECT_EQ(Narrow(s, u"id"), "game42");
    EXPECT_EQ(Narrow(s, u"options"), "1,2,5");
    EXPECT_TRUE(s.HasKey(u"options"));

    ASSERT_TRUE(s.SelectNode(u"planets", true));
    double mapsize = 0;
    s.ReadReal(u"mapsize", mapsize);
    EXPECT_EQ(mapsize, 150.5);
    EXPECT_EQ(Integer(s, u"count"), 40);
    EXPECT_EQ(Integer(s, u"planets_num"), -999);

    ASSERT_TRUE(s.SelectNode(u"races", true));
    EXPECT_EQ(Integer(s, u"count"), 2);
    EXPECT_FALSE(s.HasKey(u"count"));  // an integer, not a narrow text
    auto races = s.SelectChildren(u"race", false);
    ASSERT_EQ(races->GetCount(), 2);
    races->SelectItem(1);
    // Race ids count from 0 in file order, so the second race has id 1.
    EXPECT_EQ(Integer(*races, u"id"), 1);
    EXPECT_EQ(Narrow(*races, u"name"), "Blue");
    EXPECT_EQ(Narrow(*races, u"password"), "Blue_pw2");
    EXPECT_EQ(Narrow(*races, u"address"), "blue@example.org");
    EXPECT_EQ(Narrow(*races, u"codepage"), "cp866");
    EXPECT_EQ(Narrow(*races, u"archive"), "none");
    EXPECT_EQ(Narrow(*races, u"type"), "player");

    ASSERT_TRUE(s.SelectNode(u"teams", true));
    auto teams = s.SelectChildren(u"team", false);
    ASSERT_EQ(teams->GetCount(), 1);
    teams->SelectItem(0);
    // A start value other than "" shows that the read really stores an empty name instead of
    // leaving the variable alone.
    std::u16string teamName = u"unset";
    teams->ReadString(u"name", teamName);
    EXPECT_EQ(teamName, u"");
    // The captain is a race id: 0 is Red, the first member below. A team without a captain gives
    // -1, as in the team game.
    EXPECT_EQ(Integer(*teams, u"captain"), 0);
    auto members = teams->SelectChildren(u"id", false);
    ASSERT_EQ(members->GetCount(), 2);
    std::u16string text, memberName;
    // A member's own text is the race id and its name key is the race name, so both have to be
    // read from the selected item.
    members->SelectItem(0);
    members->GetText(text);
    members->ReadString(u"name", memberName);
    EXPECT_EQ(text, u"0");
    EXPECT_EQ(memberName, u"Red");
    members->SelectItem(1);
    members->GetText(text);
    EXPECT_EQ(text, u"1");
}

TEST(MKGWrapper, TeamGameNamesTeamsByTheirFirstWordAndResolvesDosNames) {
    CMKGWrapper s(Mkg("teamgame.mkg"));
    ASSERT_TRUE(s.SelectNode(u"teams", true));
    auto teams = s.SelectChildren(u"team", false);
    ASSERT_EQ(teams->GetCount(), 2);
    teams->SelectItem(0);
    std::u16string name;
    teams->ReadString(u"name", name);
    EXPECT_EQ(name, u"Reds");
    EXPECT_EQ(Integer(*teams, u"captain"), -1);
    auto members = teams->SelectChildren(u"id", false);
    ASSERT_EQ(members->GetCount(), 2);
    members->SelectItem(1);
    std::u16string memberName, idText;
    members->ReadString(u"name", memberName);
    members->GetText(idText);
    EXPECT_EQ(memberName, u"\u0410\u0411");  // code page 866
    EXPECT_EQ(idText, u"1");

    teams->SelectItem(1);  // an empty team line
    // The variable still holds "Reds" here, so the empty result proves that it was overwritten.
    teams->ReadString(u"name", name);
    EXPECT_EQ(name, u"");
    EXPECT_EQ(Integer(*teams, u"captain"), -1);
    EXPECT_EQ(teams->SelectChildren(u"id", false)->GetCount(), 0);
}

TEST(MKGWrapper, NewGameAcceptsCapitalsTrailingBlanksAndCrLf) {
    CMKGWrapper s(Mkg("newgame_crlf.mkg"));
    // The type word is accepted in mixed case but handed on as spelled, so code comparing it has
    // to ignore case itself.
    EXPECT_EQ(Narrow(s, u"game_type"), "#NewGame");
    EXPECT_EQ(Narrow(s, u"options"), "3");
    ASSERT_TRUE(s.SelectNode(u"races", true));
    auto races = s.SelectChildren(u"race", false);
    ASSERT_EQ(races->GetCount(), 1);
    races->SelectItem(0);
    EXPECT_EQ(Narrow(*races, u"name"), "Lone");
    EXPECT_EQ(Narrow(*races, u"password"), "Lone_pw");
    EXPECT_EQ(Narrow(*races, u"archive"), "zip");
    // Selecting children that do not exist gives an empty list, not an error.
    EXPECT_EQ(s.SelectChildren(u"teams", true)->GetCount(), 0);
}

TEST(MKGWrapper, NoRacesGivesACountWithoutChildren) {
    CMKGWrapper s(Mkg("no_races.mkg"));
    ASSERT_TRUE(s.SelectNode(u"races", true));
    // The count key exists even when it is 0, so it can be read without looking for children
    // first.
    EXPECT_EQ(Integer(s, u"count"), 0);
    EXPECT_EQ(s.SelectChildren(u"race", false)->GetCount(), 0);
}

TEST(MKGWrapper, SelectItemDoesNotMoveTheRoot) {
    CMKGWrapper s(Mkg("captains.mkg"));
    s.SelectNode(u"races", true);
    auto races = s.SelectChildren(u"race", false);
    races->SelectItem(0);
    // A search from the root raises even though an item is selected: SelectItem sets only the
    // current node, and the list has no root to start from.
    EXPECT_EQ(MessageOf([&] { races->SelectNode(u"races", true); }), "Invalid pointer.");
}

TEST(MKGWrapper, Failures) {
    // Texts are compared in full, so the case for a file that cannot be read builds its path with
    // Mkg(). When the input ends before a race name, the name in the text is empty.
    struct Case {
        const char* file;
        std::string expected;
    } cases[] = {
        {"unknown_type.mkg", "FATAL ERROR: Unknown games type \"#oldgame\""},
        {"zero_race_number.mkg", "Invalid ID in description for race \"Nobody\""},
        {"ends_early.mkg", "Invalid ID in description for race \"\""},
        {"unresolved_member.mkg", "Unresolved race name\"Ghost\""},
        {"negative_team_count.mkg", "Invalid number of teams in description."},
        {"missing.mkg", "Can't read file \"" + Mkg("missing.mkg").string() + "\""},
    };
    for (const auto& c : cases) EXPECT_EQ(MessageOf([&] { CMKGWrapper s(Mkg(c.file)); }), c.expected) << c.file;
}
