/*
 * Reads and changes a simulator set-up the way a script does: the context hands out views as
 * S_VARIABLE objects, and each view is asked by name or key for the next one down, from sides to
 * side, groups, group and result. How a wrong name is met differs by object: the context and a
 * side answer the number 0, while a group and its result throw.
 */
#include <gtest/gtest.h>

#include "client/records/SimulatorsOptimizationContext.h"
#include "client/script/PostfixProcException.h"
#include "client/simulator/SimulatorModel.h"
#include "client/simulator/tests/SimulatorTestSupport.h"

namespace {

// dynamic_cast gives null for an object without this interface, hence the ASSERT_TRUE checks
// before the main views are used.
IObjectsAccess* AsObject(const S_VARIABLE& v) { return dynamic_cast<IObjectsAccess*>(v.GetObject()); }

// Empty when the call throws nothing, so a missing error fails the comparison; an exception of
// another type passes through to the test.
std::string ErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const CPostfixProcException& e) {
        return e.what();
    }
    return {};
}

}  // namespace

// What a batch macro sees of a simulator set-up handed to it.
TEST(SimulatorScriptObjects, AContextShowsSidesGroupsAndRelations) {
    int32_t counter = 0;
    CSimulatorsOptimizationContext context;
    CSimulatorsOptimizationContext::Sides sides;
    sides.emplace(27, MakeSide(27, {{.ships = 4, .guns = 1, .weapons = 2}}, counter));
    context.Replace(sides, {S_SIMULATOR_RELATION(27, 0, kRelationToFrom)}, {});

    S_VARIABLE sidesView, relationsView, side, groups, group, result, value;
    context.GetMember(sidesView, u"sides");
    ASSERT_TRUE(AsObject(sidesView));
    // 27 is 26 + 1, hence AB: sides are looked up by their letters, not by number.
    S_VARIABLE key(std::u16string(u"AB"));
    AsObject(sidesView)->GetItem(side, key);
    ASSERT_TRUE(AsObject(side));
    AsObject(side)->GetMember(value, u"side");
    EXPECT_EQ(value.GetString(), u"AB");
    AsObject(side)->GetMember(value, u"nosuchmember");
    EXPECT_EQ(value.GetNumber(), 0.0f);

    AsObject(side)->GetMember(groups, u"groups");
    // These lists count from 1, so this key reaches the only group and, further down, the only
    // relation.
    S_VARIABLE first(1.0f);
    AsObject(groups)->GetItem(group, first);
    IObjectsAccess* g = AsObject(group);
    ASSERT_TRUE(g);
    g->GetMember(value, u"enabled");
    EXPECT_EQ(value.GetNumber(), 1.0f);
    VARIABLE_LIST none, one{S_VARIABLE(std::u16string(u"scouts"))};
    g->CallMethod(value, u"disable", none);
    g->GetMember(value, u"enabled");
    EXPECT_EQ(value.GetNumber(), 0.0f);
    g->CallMethod(value, u"setdescription", one);
    g->GetMember(value, u"description");
    EXPECT_EQ(value.GetString(), u"scouts");
    EXPECT_EQ(g->GetMethodParamCount(u"setdescription"), 1);
    g->GetMember(result, u"result");
    AsObject(result)->GetMember(value, u"win");
    EXPECT_EQ(value.GetNumber(), 0.0f);

    EXPECT_EQ(ErrorOf([&] { g->GetMember(value, u"nosuchmember"); }), "Runtime error: Invalid members name.");
    EXPECT_EQ(ErrorOf([&] { g->CallMethod(value, u"explode", none); }), "Runtime error: Invalid methods name.");
    EXPECT_EQ(ErrorOf([&] { g->CallMethod(value, u"setdescription", none); }),
              "Runtime error: Invalid numver of parameters.");
    EXPECT_EQ(ErrorOf([&] { AsObject(result)->GetMember(value, u"ships"); }), "Runtime error: Invalid members name.");

    context.GetMember(relationsView, u"relations");
    S_VARIABLE relation;
    AsObject(relationsView)->GetItem(relation, first);
    AsObject(relation)->GetMember(value, u"state");
    EXPECT_EQ(value.GetString(), u"peace");  // a one-way relation is not war
    AsObject(relation)->GetMember(value, u"from");
    EXPECT_EQ(value.GetString(), u"AB");
    context.GetMember(value, u"nosuchmember");
    EXPECT_EQ(value.GetNumber(), 0.0f);
}
