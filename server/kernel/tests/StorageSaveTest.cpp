/*
 * Checks what races, planets and teams write when saved as scenario storage. The saving methods
 * accept a node of any type with the right operations, so the tests pass in FakeNode, which
 * records keys, typed values, text and children in the order they arrive. The tests then compare
 * the key order and look up single values by name and type.
 */
#include <gtest/gtest.h>

#include <memory>
#include <variant>

#include "KernelFixture.h"
#include "server/kernel/StorageSave.h"

using namespace kerneltest;

namespace {

// A recording node with the operations of the scenario storage interface.
struct FakeNode {
    using Value = std::variant<double, int, std::string, std::u16string>;
    // A list rather than a map, so that the order of writing and repeated keys stay visible. The
    // variant also keeps the type: reading a wide text as a narrow one with std::get throws.
    std::vector<std::pair<std::u16string, Value>> values;
    std::u16string text;
    // Children are held by shared pointer, so one already handed to the saving code stays valid
    // when the list grows.
    std::vector<std::pair<std::u16string, std::shared_ptr<FakeNode>>> children;

    void WriteReal(const std::u16string& n, double v) { values.emplace_back(n, v); }
    void WriteInteger(const std::u16string& n, int v) { values.emplace_back(n, v); }
    void WriteString(const std::u16string& n, const std::string& v) { values.emplace_back(n, v); }
    void WriteString(const std::u16string& n, const std::u16string& v) { values.emplace_back(n, v); }
    void SetText(const std::u16string& t) { text = t; }
    std::shared_ptr<FakeNode> AddChild(const std::u16string& n, bool) {
        children.emplace_back(n, std::make_shared<FakeNode>());
        return children.back().second;
    }
    std::vector<std::u16string> Keys() const {
        std::vector<std::u16string> k;
        for (const auto& v : values) k.push_back(v.first);
        return k;
    }
    // Returns the first value under the key and throws if there is none, which fails the test
    // rather than comparing against a made-up default.
    const Value& At(const std::u16string& key) const {
        for (const auto& v : values)
            if (v.first == key) return v.second;
        throw std::out_of_range("no key");
    }
};

TEST(StorageSaveTest, RaceAsAScenarioRace) {
    Game game;
    game.Teams = {STeam("Blue")};
    Race& r = AddRace(game, "Zorg", "pw");
    // The race holds only the team's position in the game's list, while storage gets the team's
    // name, so the team must exist before saving.
    r.team = 0;
    r.pack = "zip";
    r.codepage = "KOI8";
    r.drive = 2;
    FakeNode node;
    r.SaveToStorage(node);
    EXPECT_EQ(node.Keys(), (std::vector<std::u16string>{u"drive", u"weapons", u"shields", u"cargo", u"id", u"name",
                                                        u"password", u"codepage", u"archive", u"teamname", u"type"}));
    EXPECT_EQ(std::get<double>(node.At(u"drive")), 2.0);
    EXPECT_EQ(std::get<std::string>(node.At(u"teamname")), "Blue");
    EXPECT_EQ(std::get<std::string>(node.At(u"archive")), "zip");
    EXPECT_EQ(std::get<std::string>(node.At(u"type")), "player");
}

TEST(StorageSaveTest, PlanetAsAScenarioPlanet) {
    Game game;
    Planet& p = AddPlanet(game, "Terra", 1, 2, -1, 50);
    p.productionKind = ProduceShips;
    p.productionSubject = "Scout";
    p.kind = 1;
    FakeNode node;
    p.SaveToScenario(node);
    EXPECT_EQ(node.Keys(),
              (std::vector<std::u16string>{u"X", u"Y", u"res", u"size", u"name", u"pop", u"ind", u"L", u"prod_type",
                                           u"prod_name", u"idx3", u"owner", u"mat", u"cap", u"col"}));
    EXPECT_EQ(std::get<std::u16string>(node.At(u"prod_type")), u"SHIP");
    EXPECT_EQ(std::get<int>(node.At(u"owner")), -1);
    // An unknown production kind drops its key instead of writing an empty word, leaving 14 of the
    // 15. A new node is used because FakeNode only appends.
    p.productionKind = 9;
    FakeNode noKind;
    p.SaveToScenario(noKind);
    EXPECT_EQ(noKind.Keys().size(), 14u);  // no "prod_type" for an unknown kind
}

// Each member becomes its own child named "id", with the number as decimal text, in ascending
// order here.
TEST(StorageSaveTest, TeamWithMemberChildren) {
    STeam team("Red");
    team.members = {3, 10};
    FakeNode node;
    team.SaveToStorage(node);
    EXPECT_EQ(std::get<std::string>(node.At(u"name")), "Red");
    ASSERT_EQ(node.children.size(), 2u);
    EXPECT_EQ(node.children[0].first, u"id");
    EXPECT_EQ(node.children[0].second->text, u"3");
    EXPECT_EQ(node.children[1].second->text, u"10");
}

}  // namespace
