/*
 * Checks CScenario::Load on XML files, from opening the storage to the finished fields.
 * CXMLWrapper parses the file and checks its root element, then Load reads the tree and validates
 * it, so an error can come from either step. LoadFixture turns both outcomes into one text for the
 * table of fixtures, and Loaded hands back the scenario for tests that look at its fields. The
 * last test uses no fixture for its faults: it changes one piece of minimal.xml at a time and
 * loads the result.
 */
#include <gtest/gtest.h>

#include "server/scenario/Scenario.h"
#include "server/scenario/ScenarioPlanetIsNotFound.h"
#include "server/scenario/StorageError.h"
#include "server/scenario/XMLWrapper.h"
#include "server/scenario/tests/TestUtil.h"

using namespace SCENARIO;
using scenario_test::DataFile;

namespace {

std::filesystem::path Fixture(const std::string& name) { return DataFile("load/" + name); }

// Loads a fixture through the XML storage; gives "" on success, else the error text.
std::string LoadFixture(const std::string& name, CScenario& scenario) {
    // Opening belongs inside the try as well, since a malformed file or a wrong root element
    // raises in the constructor, before Load is reached. A storage error is reported here by its
    // code, so the code is turned into a text the table can compare.
    try {
        CXMLWrapper storage(Fixture(name), u"scenario");
        scenario.Load(storage);
    } catch (const CScenarioException& e) {
        return e.what();
    } catch (const CStorageError& e) {
        return "storage error " + std::to_string(e.Code());
    }
    return "";
}

CScenario Loaded(const std::string& name) {
    CScenario scenario;
    std::string error = LoadFixture(name, scenario);
    // EXPECT is used because a fatal ASSERT cannot stand in a function that returns a value. After
    // a failure the caller goes on with a partly filled scenario, which is why the tests check
    // sizes with ASSERT before they index.
    EXPECT_EQ(error, "") << name;
    return scenario;
}

}  // namespace

TEST(ScenarioLoad, FixturesLoadOrFailWithTheirMessage) {
    // An empty text means the fixture has to load. Unknown planet names are collected in a set
    // before they are reported, so two of them come out sorted, "Eta; Zeta;", and a single one
    // uses the short sentence. A required section that is absent is not a scenario fault but the
    // storage's own kPointer error.
    struct Case {
        const char* file;
        std::string expected;
    } cases[] = {
        {"minimal.xml", ""},
        {"full.xml", ""},
        {"schedule.xml", ""},
        {"type_upper.xml", ""},
        {"type_mixed.xml", ""},
        {"no_races.xml", ""},
        {"planets_num_smaller.xml", ""},
        {"counter_planet_unchecked.xml", ""},
        {"action_role_target.xml", ""},
        {"actions_order.xml", ""},
        {"messages_order.xml", ""},
        {"team_member_text.xml", ""},
        {"pages_same_id.xml", ""},
        {"external_entity.xml", ""},
        {"type_bad.xml", "Invalid scenario type."},
        {"finish_bad.xml", "Invalid 'finish' mode."},
        {"day_bad.xml", "Invalid days name."},
        {"race_type_bad.xml", "Invalid race type."},
        {"race_ids_gap.xml", "Races IDs are duplicated or missed."},
        {"race_ids_dup.xml", "Races IDs are duplicated or missed."},
        {"counter_to_game.xml", "Unspecified counters destination"},
        {"counter_bad_type.xml", "Unspecified counters type"},
        {"counter_planet_missing.xml",
         "The planet with name \"Gamma\" is not found in the custom planets list or duplicated.\n"},
        {"action_race_planet_missing.xml",
         "The planet with name \"Gamma\" is not found in the custom planets list or duplicated.\n"},
        {"action_group_from_missing.xml",
         "The follow planets: Eta; Zeta; are not found in the custom planets list or duplicated.\n"},
        {"action_vertex_missing.xml",
         "The planet with name \"Omega\" is not found in the custom planets list or duplicated.\n"},
        {"action_bad_type.xml", "Unspecified actions type"},
        {"action_bad_action.xml", "Unspecified action"},
        {"turns_bad.xml", "Invalid turns range defintion."},
        {"condition_bad.xml", "Unspecified conditions type"},
        {"wall_bad.xml", "Unspecified walls type"},
        {"private_race_bad.xml", "Private message has got an invalid race."},
        {"design_weapons.xml", "Shiptype \"Gun\" has got an incorrect design of weapons module."},
        {"design_negative.xml", "Shiptype \"Anti\" has got an incorrect design."},
        {"group_undefined.xml", "\"Ghost\" ships type is not defined."},
        {"group_shields.xml", "One group of ship type \"Scout\" has got an invalid shields definition."},
        {"group_negative_num.xml", "One group of ship type \"Scout\" has got an invalid number of ships."},
        {"group_negative_cargo.xml", "One group of ship type \"Ship\" has got an invalid cargo."},
        {"hero_undefined.xml", "\"Scout\" heroes type is not defined."},
        {"intersection.xml",
         "Heroes types and ships types lists have got an intersection for the race with name \"Red\"."},
        {"planet_owner_bad.xml", "Planet \"Alpha\" has got an invalid owner."},
        {"team_member_bad.xml", "Team \"Reds\" has got an invalid member."},
        {"team_captain_bad.xml", "Team \"Reds\" has got an invalid captain."},
        {"malformed.xml", "Start-end tags mismatch"},
        {"missing_description.xml", "storage error " + std::to_string(CStorageError::kPointer)},
        {"not_scenario_root.xml",
         "Incorrect format of the scenario file \"" + Fixture("not_scenario_root.xml").string() + "\""},
    };
    for (const auto& c : cases) {
        // Each case gets a new scenario, so nothing read from one file can hide a fault in the
        // next.
        CScenario scenario;
        EXPECT_EQ(LoadFixture(c.file, scenario), c.expected) << c.file;
    }
}

TEST(ScenarioLoad, PlanetNameFaultsAreRaisedAsPlanetIsNotFound) {
    CScenario scenario;
    CXMLWrapper storage(Fixture("counter_planet_missing.xml"), u"scenario");
    // LoadFixture reduces an exception to its text, so the type is checked here directly. Handlers
    // can then tell planet name faults from other scenario faults.
    EXPECT_THROW(scenario.Load(storage), CScenarioPlanetIsNotFound);
}

TEST(ScenarioLoad, FullScenarioFields) {
    CScenario s = Loaded("full.xml");
    EXPECT_EQ(s.name, u"Test");
    EXPECT_EQ(s.id, "t1");
    EXPECT_EQ(s.order, 3);
    EXPECT_EQ(s.options, "1,3-5");
    EXPECT_EQ(s.type, 1);
    EXPECT_EQ(s.title, u"Desc");
    EXPECT_EQ(s.pages.at(1), u"First page");
    EXPECT_EQ(s.mapsize, 200);
    EXPECT_EQ(s.planets_num, 3);
    // Stops the test before planets[2] would be read past the end.
    ASSERT_EQ(s.planets.size(), 3u);
    EXPECT_EQ(s.planets[2].owner, 2);
    EXPECT_EQ(s.gm.password, "gmpw");
    EXPECT_TRUE(s.finish);
    EXPECT_TRUE(s.not_on_hold);
    ASSERT_EQ(s.races.size(), 3u);
    const auto& red = s.races[0];
    EXPECT_EQ(red.role_state, "president");
    EXPECT_EQ(red.sciences.at("Speed").drive, 3);
    EXPECT_EQ(red.shiptypes.size(), 2u);
    EXPECT_EQ(red.heroestypes.at("Titan").kind, 2);
    // Hero influence is held apart for friends and enemies, each with factors and addends. An
    // addend may be negative, as the -0.5 below shows.
    EXPECT_EQ(red.heroestypes.at("Titan").to_friends.factors.drive, 1.5);
    ASSERT_EQ(red.heroes.size(), 1u);
    EXPECT_EQ(red.heroes[0].to_enemies.addends.drive, -0.5);
    EXPECT_EQ(red.heroes[0].kind, 2);
    ASSERT_EQ(red.groups.size(), 2u);
    EXPECT_EQ(red.groups[1].cargo_type, 2);
    // An empty slot keeps its place in the list, so the third race stays at index 2 and race ids
    // remain usable as indices.
    EXPECT_TRUE(s.races[1].IsEmptySlot());
    EXPECT_EQ(s.races[2].type, 1);
    EXPECT_TRUE(s.HasFreeRace());
    ASSERT_EQ(s.teams.size(), 1u);
    // A member pairs a race id with a name. Id 1 is left out here, so ids in a team need not be
    // consecutive.
    EXPECT_EQ(s.teams[0].members, (std::vector<ScenarioTeam::Member>{{0, u"Red"}, {2, u"Green"}}));
    ASSERT_EQ(s.conditions.size(), 2u);
    EXPECT_EQ(s.conditions[0].value, 2.5);
    EXPECT_EQ(s.conditions[1].special, 1);
    EXPECT_EQ(s.conditions[1].text, u"Gamma");
    ASSERT_EQ(s.actions.size(), 2u);
    EXPECT_EQ(s.actions[0].to, (std::vector<std::u16string>{u"Alpha", u"Beta", u"Gamma"}));
    EXPECT_TRUE(s.actions[0].flag);
    EXPECT_EQ(s.actions[0].planet, u"Alpha");
    EXPECT_EQ(s.actions[1].role, "judge");
    EXPECT_EQ(s.messages.size(), 4u);
}

TEST(ScenarioLoad, ScheduleTakesAtEntriesFirst) {
    CScenario s = Loaded("schedule.xml");
    ASSERT_EQ(s.schedule.size(), 3u);
    // An entry from "at" is marked 1 in its first field and comes before those marked 0. Times
    // remain text as written, so "6:00" is not padded to "06:00" and should not be compared as a
    // string for order.
    EXPECT_EQ(s.schedule[0], (ScheduleEntry{1, 5, "18:00"}));
    EXPECT_EQ(s.schedule[1], (ScheduleEntry{0, 1, "12:00"}));
    EXPECT_EQ(s.schedule[2], (ScheduleEntry{0, 6, "6:00"}));
    EXPECT_EQ(s.on_hold, "wait");
    // The flag is false here, where an on-hold text was read, and true for minimal.xml, which has
    // none of the optional sections.
    EXPECT_FALSE(s.not_on_hold);
    EXPECT_TRUE(s.finish);
}

TEST(ScenarioLoad, GameTypeWordsIgnoreCase) {
    EXPECT_EQ(Loaded("type_upper.xml").type, 1);
    EXPECT_EQ(Loaded("type_mixed.xml").type, 2);
}

TEST(ScenarioLoad, OptionalSectionsMayBeMissingInXml) {
    // Sections that may be absent leave their fields at the defaults instead of raising the
    // storage's kPointer error, so Load has to look for them before reading.
    CScenario s = Loaded("minimal.xml");
    EXPECT_TRUE(s.not_on_hold);
    EXPECT_TRUE(s.schedule.empty());
    EXPECT_TRUE(s.teams.empty());
    EXPECT_TRUE(s.counters.empty());
    EXPECT_TRUE(s.messages.empty());
    EXPECT_TRUE(s.gm.address.empty());
}

TEST(ScenarioLoad, PlanetCountNeverBelowTheListedPlanets) {
    // The count is raised to the number of planets listed, here 2. A larger count stands, as the
    // 30 below shows, and leaves room for planets that are not described.
    EXPECT_EQ(Loaded("planets_num_smaller.xml").planets_num, 2);
    EXPECT_EQ(Loaded("counter_planet_unchecked.xml").planets_num, 30);
}

TEST(ScenarioLoad, ActionsAreGroupedGroupRacePlanetGame) {
    CScenario s = Loaded("actions_order.xml");
    ASSERT_EQ(s.actions.size(), 4u);
    std::vector<int> destinations;
    for (const auto& a : s.actions) destinations.push_back(a.destination);
    // In turn these are group, race, planet and game. Code that walks the actions meets them by
    // destination, not in document order.
    EXPECT_EQ(destinations, (std::vector<int>{4, 3, 2, 1}));
    EXPECT_EQ(s.actions[0].planet, u"Beta");  // own text without the children's texts
    // Values stay texts after loading, so a user of the action has to convert "1.5" itself.
    EXPECT_EQ(s.actions[0].values, std::vector<std::u16string>{u"1.5"});
    EXPECT_EQ(s.actions[3].text, u"The end");
    EXPECT_EQ(s.actions[3].role, "judge");
}

TEST(ScenarioLoad, MessagesAreGroupedBroadcastPrivateWallHypercast) {
    CScenario s = Loaded("messages_order.xml");
    std::vector<int> kinds;
    for (const auto& m : s.messages) kinds.push_back(m.kind);
    // Broadcast is 1, private 3, wall 2 and hypercast 4. The list follows the order of reading,
    // not rising numbers, so sorting by kind would change it.
    EXPECT_EQ(kinds, (std::vector<int>{1, 3, 2, 2, 4}));
    EXPECT_EQ(s.messages[0].special, 3);
    EXPECT_EQ(s.messages[1].race, 1);
    EXPECT_EQ(s.messages[2].wall_type, 1);
    EXPECT_EQ(s.messages[3].wall_type, 0);  // no "type": none
    // The planet and sender of a message are narrow texts, while the planet of an action is wide,
    // so comparing the two needs a conversion.
    EXPECT_EQ(s.messages[4].planet, "Alpha");
    EXPECT_EQ(s.messages[4].from, "Red");
}

TEST(ScenarioLoad, TeamMemberIdsReadTheLeadingNumber) {
    CScenario s = Loaded("team_member_text.xml");
    ASSERT_EQ(s.teams.size(), 1u);
    // Only the number at the start of the member's text counts, and what follows it is ignored.
    // Members keep their file order, so id 1 stands before id 0.
    EXPECT_EQ(s.teams[0].members, (std::vector<ScenarioTeam::Member>{{1, u"Blue"}, {0, u"Red"}}));
}

TEST(ScenarioLoad, LaterPageWithTheSameIdWins) {
    CScenario s = Loaded("pages_same_id.xml");
    // Pages are kept by id, so a repeated id replaces the earlier text and adds no entry.
    EXPECT_EQ(s.pages.size(), 3u);
    EXPECT_EQ(s.pages.at(1), u"One again");
}

TEST(ScenarioLoad, ExternalEntitiesAreNotResolved) {
    CScenario s = Loaded("external_entity.xml");
    // The reference stays in the page as plain text and the load still succeeds, so no outside
    // content can enter a scenario.
    EXPECT_EQ(s.pages.at(1), u"&secret;");
}

// Values no game can hold are refused by name, wherever they stand: levels of
// races and sciences below 0, and any number that is NaN or infinite.
TEST(ScenarioLoad, LevelsBelowZeroAndNumbersThatAreNotFiniteAreRefused) {
    // Binary mode keeps line ends as they are, so the copies differ from the fixture only in the
    // replaced piece.
    std::ifstream in(Fixture("minimal.xml"), std::ios::binary);
    const std::string minimal((std::istreambuf_iterator<char>(in)), {});
    const std::string redLevels = "password=\"pw0\" drive=\"1\" weapons=\"1\"";
    const std::string sciences = "<sciences/>";
    // A level of -1 is a readable number and fails the later check that names the race. NaN
    // compares false with everything, so a test for "below 0" would let it pass; it has to be
    // caught on reading, where the text names the key. "1e999" is too large for a double and is
    // refused like "inf".
    struct Case {
        std::string from;
        std::string to;
        std::string expected;
    } cases[] = {
        {redLevels, "password=\"pw0\" drive=\"-1\" weapons=\"1\"", "Race \"Red\" has got an invalid technology level."},
        {redLevels, "password=\"pw0\" drive=\"1\" weapons=\"nan\"", "The value \"weapons\" is not a finite number."},
        {redLevels, "password=\"pw0\" drive=\"inf\" weapons=\"1\"", "The value \"drive\" is not a finite number."},
        {redLevels, "password=\"pw0\" drive=\"1e999\" weapons=\"1\"", "The value \"drive\" is not a finite number."},
        {sciences,
         "<sciences><science name=\"S\" drive=\"-0.5\" weapons=\"0.5\" shields=\"0.5\" cargo=\"0.5\"/></sciences>",
         "Science \"S\" of race \"Red\" has got an invalid level."},
        {sciences,
         "<sciences><science name=\"S\" drive=\"nan\" weapons=\"0.5\" shields=\"0.5\" cargo=\"0.5\"/></sciences>",
         "The value \"drive\" is not a finite number."},
        {"name=\"Alpha\" X=\"1\"", "name=\"Alpha\" X=\"inf\"", "The value \"X\" is not a finite number."},
        {"size=\"100\" pop=\"0\" ind=\"0\"", "size=\"nan\" pop=\"0\" ind=\"0\"",
         "The value \"size\" is not a finite number."},
        {"size=\"100\" pop=\"0\" ind=\"0\"", "size=\"100\" pop=\"-inf\" ind=\"0\"",
         "The value \"pop\" is not a finite number."},
        {"size=\"100\" pop=\"0\" ind=\"0\"", "size=\"100\" pop=\"0\" ind=\"nan\"",
         "The value \"ind\" is not a finite number."},
        {"m_drive=\"1\"", "m_drive=\"inf\"", "The value \"m_drive\" is not a finite number."},
        {"cargo_weight=\"0\"", "cargo_weight=\"nan\"", "The value \"cargo_weight\" is not a finite number."},
        {"location=\"0\" drive=\"1\"", "location=\"0\" drive=\"inf\"", "The value \"drive\" is not a finite number."},
        {"mapsize=\"200\"", "mapsize=\"nan\"", "The value \"mapsize\" is not a finite number."},
    };
    scenario_test::ScratchDir dir;
    for (const auto& c : cases) {
        std::string text = minimal;
        // Only the first match is replaced, so each search text carries enough neighbouring
        // attributes to hit the intended element: drive="1" alone could match a race or a group.
        const size_t at = text.find(c.from);
        // If minimal.xml no longer contains the text, the case stops here; replace() with npos
        // would raise std::out_of_range instead.
        ASSERT_NE(at, std::string::npos) << c.from;
        text.replace(at, c.from.size(), c.to);
        scenario_test::WriteText(dir / "case.xml", text);
        CScenario scenario;
        std::string error;
        // Only scenario faults are turned into text. A CStorageError would leave the test and fail
        // it, since these cases must be refused by value and not for an absent key.
        try {
            CXMLWrapper storage(dir / "case.xml", u"scenario");
            scenario.Load(storage);
        } catch (const CScenarioException& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.expected) << c.to;
    }
}
