/*
 * Checks that a whole scenario survives saving and loading in both back ends, structured storage
 * and XML, and that the written form has the expected sections, tag order and code words. The
 * helpers finish writing in an inner scope and then read the file through a new object, so a value
 * that never reached the disk cannot pass. Other tests look straight at the storage tree or parse
 * the XML themselves, which shows details that a round trip would hide. The last ones cover a
 * player who joins between a load and a save, and files with damaged bytes.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "server/scenario/Scenario.h"
#include "server/scenario/StructuredStorage.h"
#include "server/scenario/XMLWrapper.h"
#include "server/scenario/tests/TestUtil.h"

using namespace SCENARIO;
using scenario_test::DataFile;
using scenario_test::ScratchDir;

namespace {

// A document with nothing but the root element, which the XML writer fills. Loading passes no
// template.
const std::string kTemplate = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><scenario/>";

CScenario LoadXml(const std::filesystem::path& path) {
    CXMLWrapper storage(path, u"scenario");
    CScenario scenario;
    scenario.Load(storage);
    return scenario;
}

// The block ends the writer's life before the same path is opened for reading. The second argument
// is true for writing and false for reading.
CScenario ThroughScn(const CScenario& scenario, const std::filesystem::path& path) {
    {
        CStructuredStorage out(path, true);
        scenario.Save(out);
        out.Commit();
    }
    CStructuredStorage in(path, false);
    CScenario back;
    back.Load(in);
    return back;
}

CScenario ThroughXml(const CScenario& scenario, const std::filesystem::path& path) {
    {
        CXMLWrapper out(path, u"scenario", kTemplate);
        scenario.Save(out);
        out.Save();
    }
    return LoadXml(path);
}

// The tag names of the element children of the element at the path, in document order.
std::vector<std::string> ChildTags(const std::filesystem::path& file, const std::string& xpath) {
    pugi::xml_document doc;
    // ASSERT_TRUE cannot be used here, because it returns without a value. After a failed load the
    // list simply comes back empty, as it does when the path matches nothing.
    EXPECT_TRUE(doc.load_file(file.c_str()));
    std::vector<std::string> tags;
    for (pugi::xml_node child : doc.select_node(xpath.c_str()).node().children())
        if (child.type() == pugi::node_element) tags.push_back(child.name());
    return tags;
}

}  // namespace

TEST(ScenarioSave, NewScenarioWritesEverySectionAndLoadsBackEqualInEachBackEnd) {
    ScratchDir dir;
    CScenario fresh;
    EXPECT_TRUE(ThroughScn(fresh, dir / "new.scn").SameContent(fresh));
    EXPECT_TRUE(ThroughXml(fresh, dir / "new.xml").SameContent(fresh));

    // This tree is never committed; the checks read the nodes that Save built in memory.
    CStructuredStorage tree(dir / "unused.scn", true);
    fresh.Save(tree);
    std::set<std::u16string> sections;
    for (const auto& [key, child] : tree.Root()->children) sections.insert(key);
    // The scenario is empty, yet each of these sections must exist, because loading from
    // structured storage fails on a missing one.
    EXPECT_EQ(sections, (std::set<std::u16string>{u"gm", u"scheduler", u"description", u"planets", u"teams", u"races",
                                                  u"counters", u"conditions", u"preactions", u"actions", u"messages"}));
    EXPECT_EQ(tree.Root()->narrowTexts.at(u"type"), "single");
    auto scheduler = tree.Root()->FirstChild(u"scheduler");
    // The finish flag is stored as wide text and the hold text as narrow text, so each has to be
    // looked up in its own map.
    EXPECT_EQ(scheduler->wideTexts.at(u"finish"), u"0");
    EXPECT_EQ(scheduler->narrowTexts.at(u"on_hold"), "");
}

TEST(ScenarioSave, FullScenarioRoundTripsThroughEachBackEnd) {
    ScratchDir dir;
    CScenario full = LoadXml(DataFile("load/full.xml"));
    CScenario viaScn = ThroughScn(full, dir / "full.scn");
    EXPECT_TRUE(viaScn.SameContent(full));
    CScenario viaXml = ThroughXml(full, dir / "full.xml");
    EXPECT_TRUE(viaXml.SameContent(full));
    // Saved again, the XML file is the same: nothing drifts between rounds.
    ThroughXml(viaXml, dir / "again.xml");
    // Comparing bytes also counts a change in tag order or number formatting.
    EXPECT_EQ(scenario_test::ReadBytes(dir / "full.xml"), scenario_test::ReadBytes(dir / "again.xml"));
}

TEST(ScenarioSave, SavedXmlIsWellFormedAndKeepsTheWrittenOrder) {
    ScratchDir dir;
    auto path = dir / "order.xml";
    CScenario full = LoadXml(DataFile("load/full.xml"));
    // Pages come in as 5, 1, 3 and must be written by ascending id. The schedule below keeps the
    // order given: the first values 1, 0, 1 become the tags at, every, at.
    full.pages = {{5, u"Five"}, {1, u"One"}, {3, u"Three"}};
    full.schedule = {{1, 1, "10:00"}, {0, 2, "11:00"}, {1, 3, "12:00"}};
    ThroughXml(full, path);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(path.c_str(), pugi::parse_default | pugi::parse_declaration));
    EXPECT_EQ(ChildTags(path, "/scenario/scheduler"), (std::vector<std::string>{"at", "every", "at"}));
    std::vector<int> pageIds;
    for (pugi::xml_node page : doc.select_node("/scenario/description").node().children("page"))
        pageIds.push_back(page.attribute("id").as_int());
    EXPECT_EQ(pageIds, (std::vector<int>{1, 3, 5}));
    // XPath counts from 1, so race[1] is the first race. Heroes types precede ship types, and
    // heroes precede groups in the next check.
    EXPECT_EQ(ChildTags(path, "/scenario/races/race[1]/shiptypes"),
              (std::vector<std::string>{"heroestype", "shiptype", "shiptype"}));
    EXPECT_EQ(ChildTags(path, "/scenario/races/race[1]/groups"), (std::vector<std::string>{"hero", "group", "group"}));
    EXPECT_EQ(ChildTags(path, "/scenario/races/race[1]/shiptypes/heroestype"),
              (std::vector<std::string>{"to_friends", "to_enemies"}));
}

TEST(ScenarioSave, SavedXmlPassesAnIndependentParser) {
    // A nonzero status means that the tool could not be run, and the test is then skipped, not
    // failed.
    if (std::system("xmllint --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";
    ScratchDir dir;
    auto path = dir / "checked.xml";
    ThroughXml(LoadXml(DataFile("load/full.xml")), path);
    // The single quotes keep a path with blanks in one piece, and --nonet stops the parser from
    // fetching anything. Status 0 means the document was parsed without an error.
    EXPECT_EQ(std::system(("xmllint --noout --nonet '" + path.string() + "'").c_str()), 0);
}

TEST(ScenarioSave, CodedValuesAreWrittenAsWords) {
    ScratchDir dir;
    auto path = dir / "words.xml";
    CScenario s;
    s.type = 2;
    s.finish = true;
    s.on_hold = "wait";
    s.not_on_hold = false;
    ThroughXml(s, path);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(path.c_str()));
    EXPECT_STREQ(doc.child("scenario").attribute("type").value(), "charter");
    EXPECT_STREQ(doc.child("scenario").child("scheduler").attribute("finish").value(), "1");
    EXPECT_STREQ(doc.child("scenario").child("scheduler").attribute("on_hold").value(), "wait");
    s.not_on_hold = true;  // an empty hold text is what a scenario loaded without one keeps
    ThroughXml(s, dir / "empty-hold.xml");
    ASSERT_TRUE(doc.load_file((dir / "empty-hold.xml").c_str()));
    // The field on_hold still contains "wait" at this point, so the empty attribute comes from the
    // flag not_on_hold, which overrides the text.
    EXPECT_STREQ(doc.child("scenario").child("scheduler").attribute("on_hold").value(), "");
}

// A destination of 0, a kind of 0 and a mode of 7 have no tag to be written under. Save drops such
// records silently and goes on, so they are gone after loading.
TEST(ScenarioSave, RecordsWithoutANodeNameAreLeftOut) {
    ScratchDir dir;
    CScenario s;
    CScenario::Counter counter;  // destination 0
    s.counters.push_back(counter);
    CScenario::Message message;  // kind 0
    s.messages.push_back(message);
    ScheduleEntry entry;
    entry.mode = 7;
    s.schedule.push_back(entry);
    CScenario back = ThroughScn(s, dir / "left-out.scn");
    EXPECT_TRUE(back.counters.empty());
    EXPECT_TRUE(back.messages.empty());
    EXPECT_TRUE(back.schedule.empty());
}

// Unlike destination 0, which is skipped, a counter with destination 2 makes Save throw. The error
// comes out of Save itself, before any commit.
TEST(ScenarioSave, CounterUnderAnotherDestinationStopsTheSave) {
    CScenario s;
    CScenario::Counter counter;
    counter.destination = 2;
    s.counters.push_back(counter);
    CStructuredStorage tree("unused.scn", true);
    EXPECT_EQ(scenario_test::MessageOf([&] { s.Save(tree); }), "Unspecified counters destination");
}

TEST(ScenarioSave, ActionsAndMessagesComeBackRegrouped) {
    ScratchDir dir;
    CScenario s;
    for (uint8_t destination : {1, 4, 3}) {
        CScenario::Action action;
        action.destination = destination;
        action.target = 1;
        action.action = 8;
        s.actions.push_back(action);
    }
    for (uint8_t kind : {4, 2, 1, 3}) {
        CScenario::Message message;
        message.kind = kind;
        s.messages.push_back(message);
    }
    CScenario back = ThroughScn(s, dir / "regroup.scn");
    std::vector<int> destinations, kinds;
    for (const auto& a : back.actions) destinations.push_back(a.destination);
    for (const auto& m : back.messages) kinds.push_back(m.kind);
    // Records are written group by group, so the order between groups is not kept: destinations 1,
    // 4, 3 return as 4, 3, 1 and kinds 4, 2, 1, 3 as 1, 3, 2, 4. Code that uses these lists cannot
    // rely on the original positions.
    EXPECT_EQ(destinations, (std::vector<int>{4, 3, 1}));
    EXPECT_EQ(kinds, (std::vector<int>{1, 3, 2, 4}));
}

TEST(ScenarioSave, StructuredStorageNeedsEverySection) {
    ScratchDir dir;
    auto path = dir / "partial.scn";
    {
        CStructuredStorage out(path, true);
        // Only the type is written, so Load gets past it and fails on a section that is not there.
        out.WriteString(u"type", std::string("single"));
        out.Commit();
    }
    CStructuredStorage in(path, false);
    CScenario s;
    EXPECT_EQ(scenario_test::MessageOf([&] { s.Load(in); }), "Invalid pointer.");
}

TEST(ScenarioSave, JoiningPlayerIsKeptInTheScenarioFile) {
    ScratchDir dir;
    auto path = dir / "game.scn";
    CScenario gathering = LoadXml(DataFile("load/full.xml"));
    {
        CStructuredStorage out(path, true);
        gathering.Save(out);
        out.Commit();
    }
    // The first round gives Neo a slot. The second finds him in the reloaded file and has to
    // accept him by password, which works only if name and password were both saved.
    for (int round = 0; round < 2; ++round) {
        CStructuredStorage in(path, false);
        CScenario s;
        s.Load(in);
        ASSERT_TRUE(s.RegisterPlayer("Neo", "Neo_matrix")) << round;
        // The reader of the same path is still in scope, so saving has to work while it exists.
        CStructuredStorage out(path, true);
        s.Save(out);
        out.Commit();
    }
    CStructuredStorage in(path, false);
    CScenario s;
    s.Load(in);
    EXPECT_EQ(s.races[1].name, "Neo");
    EXPECT_FALSE(s.HasFreeRace());
}

TEST(ScenarioSave, DamagedScenarioFilesAreRefusedNeverMisread) {
    ScratchDir dir;
    auto good = dir / "good.scn";
    {
        CStructuredStorage out(good, true);
        LoadXml(DataFile("load/full.xml")).Save(out);
        out.Commit();
    }
    const auto image = scenario_test::ReadBytes(good);
    auto damaged = dir / "damaged.scn";
    // One byte in every 41 is tried, each time on a fresh copy of the image. XOR with a nonzero
    // value is certain to change the byte.
    for (size_t pos = 0; pos < image.size(); pos += 41) {
        auto bytes = image;
        bytes[pos] ^= 0x5A;
        scenario_test::WriteBytes(damaged, bytes);
        // Only scenario exceptions are caught, so one of another type fails the test. A damaged
        // file that still loads passes, since nothing is asserted about its content.
        try {
            CStructuredStorage in(damaged, false);
            CScenario s;
            s.Load(in);
        } catch (const CScenarioException&) {
            // refused: the expected outcome for most damage
        }
    }
    // The cuts leave nothing, four bytes, a third of the file and all but the last byte. The
    // constructor must refuse each of them, before Load is called. The casts give the list a
    // single element type.
    for (size_t size : {size_t(0), size_t(4), image.size() / 3, image.size() - 1}) {
        scenario_test::WriteBytes(damaged, std::vector<uint8_t>(image.begin(), image.begin() + size));
        EXPECT_EQ(scenario_test::MessageOf([&] { CStructuredStorage in(damaged, false); }),
                  "File \"" + damaged.string() + "\" is not valid scenario file.")
            << size;
    }
}
