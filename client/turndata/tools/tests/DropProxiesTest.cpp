// Script object proxies over a copied group: members, methods and the errors scripts see.
#include <gtest/gtest.h>

#include <cmath>

#include "client/foundation/Log.h"
#include "client/script/CompiledExpression.h"
#include "client/script/PostfixProcException.h"
#include "client/script/TableCatalog.h"
#include "client/script/TableItem.h"
#include "client/turndata/tools/DropProxies.h"

namespace {

using namespace DROP;

// A cruiser group of 4 ships at Mars carrying 6 units of materials.
S_DROPGROUP MakeGroup() {
    S_DROPGROUP g;
    // The four technologies are read by scripts as drive, weapon, shields and cargo, in this
    // order. The race part uses the same order.
    g.group.tech[0] = 2;
    g.group.tech[1] = 1.5f;
    g.group.tech[2] = 3;
    g.group.tech[3] = 2;
    g.group.x = 11;
    g.group.y = 12;
    g.group.number = 17;
    g.group.ships = 4;
    g.group.shipsLeft = 3;
    // A code, not an amount: 1 is shown to scripts as MAT. The amount is in load.
    g.group.cargo = 1;
    g.group.range = 7.5f;
    g.group.load = 6;
    g.group.speed = 9.25f;
    // Another code, answered as the word frombattle.
    g.group.state = 9;
    g.shipType.drive = 10;
    g.shipType.weapons = 2;
    g.shipType.shields = 5;
    g.shipType.cargo = 1;
    g.shipType.armament = 3;
    g.shipTypeName = u"Cruiser";
    g.planet.x = 10;
    g.planet.y = 20;
    g.planet.ownMass = 1;
    g.planet.peaceMass = 2;
    g.planet.warMass = 3;
    g.planet.number = 42;
    g.planet.size = 1000;
    g.planet.population = 500;
    g.planet.industry = 300;
    g.planet.resources = 2.5f;
    g.planet.capital = 4;
    g.planet.materials = 5;
    g.planet.colonists = 6;
    g.planet.freeProduction = 77;
    g.planetName = u"Mars";
    g.owner.race.tech[0] = 2.5f;
    g.owner.race.votes = 8;
    g.owner.race.population = 900;
    g.owner.race.industry = 800;
    g.owner.race.planets = 12;
    // The largest 16-bit value. Scripts must see it as 65535, neither negative nor as a special
    // word.
    g.owner.race.quitAfter = 0xFFFF;
    g.owner.race.relation = 1;
    g.owner.race.groupMass = 3000;
    g.owner.race.massLost = 40;
    g.owner.raceName = u"Alpha";
    g.fleetName = u"Red";
    return g;
}

TEST(DropProxies, MembersOfEveryPartAnswerTheirFields) {
    S_DROPGROUP g = MakeGroup();
    // The proxy is given the address of the record, and the later tests rely on it reading and
    // changing that record in place.
    S_PROXYDROPGROUP p(&g);
    // A path has one step for each dot in a script, so type and mass stand for g.type.mass. The
    // group's mass is that of a single ship with its load: 20 for the hull and 6 / 2 = 3 for the
    // load. The 4 ships do not enter into it.
    struct Case {
        std::vector<std::u16string> path;
        float number;  // used when text is null
        const char16_t* text;
    } cases[] = {
        {{u"id"}, 17, nullptr},
        {{u"shipsnum"}, 4, nullptr},
        {{u"survived"}, 3, nullptr},
        {{u"cargotype"}, 0, u"MAT"},
        {{u"cargoweight"}, 6, nullptr},
        {{u"range"}, 7.5f, nullptr},
        {{u"speed"}, 9.25f, nullptr},
        {{u"state"}, 0, u"frombattle"},
        {{u"drive"}, 2, nullptr},
        {{u"weapon"}, 1.5f, nullptr},
        {{u"shields"}, 3, nullptr},
        {{u"cargo"}, 2, nullptr},
        {{u"x"}, 11, nullptr},
        {{u"y"}, 12, nullptr},
        {{u"fleetname"}, 0, u"Red"},
        // 10 + 5 + 1 + 2 x 4 x 0.5, and 6 carried at cargo technology 2
        {{u"mass"}, 23, nullptr},
        {{u"attack"}, 3, nullptr},
        {{u"type", u"arm"}, 3, nullptr},
        {{u"type", u"name"}, 0, u"Cruiser"},
        {{u"type", u"mass"}, 20, nullptr},
        {{u"type", u"drive"}, 10, nullptr},
        {{u"type", u"cargo"}, 1, nullptr},
        {{u"planet", u"name"}, 0, u"Mars"},
        {{u"planet", u"id"}, 42, nullptr},
        {{u"planet", u"size"}, 1000, nullptr},
        {{u"planet", u"pop"}, 500, nullptr},
        {{u"planet", u"ind"}, 300, nullptr},
        {{u"planet", u"res"}, 2.5f, nullptr},
        {{u"planet", u"cap"}, 4, nullptr},
        {{u"planet", u"mat"}, 5, nullptr},
        {{u"planet", u"col"}, 6, nullptr},
        {{u"planet", u"l"}, 77, nullptr},
        {{u"planet", u"x"}, 10, nullptr},
        {{u"planet", u"y"}, 20, nullptr},
        {{u"planet", u"mass", u"your"}, 1, nullptr},
        {{u"planet", u"mass", u"friend"}, 2, nullptr},
        {{u"planet", u"mass", u"enemy"}, 3, nullptr},
        {{u"race", u"name"}, 0, u"Alpha"},
        {{u"race", u"votes"}, 8, nullptr},
        {{u"race", u"pop"}, 900, nullptr},
        {{u"race", u"ind"}, 800, nullptr},
        {{u"race", u"planetsnum"}, 12, nullptr},
        {{u"race", u"willleave"}, 65535, nullptr},
        {{u"race", u"state"}, 0, u"pease"},
        {{u"race", u"allmass"}, 3000, nullptr},
        {{u"race", u"lostinbattlesmass"}, 40, nullptr},
        {{u"race", u"drive"}, 2.5f, nullptr},
    };
    for (const Case& c : cases) {
        // Follows the path: each answer is cast to an object that the next step asks. A number or
        // text gives null, so a path that tries to go on through a plain value stops at the
        // assertion.
        IObjectsAccess* obj = &p;
        S_VARIABLE v;
        std::string shown;
        for (const std::u16string& step : c.path) {
            ASSERT_TRUE(obj) << shown;
            // From the second step on, the object writes its answer into the very variable that
            // handed it out, so GetMember has to cope with its result replacing that value.
            obj->GetMember(v, step);
            obj = dynamic_cast<IObjectsAccess*>(v.GetObject());
            shown += QString::fromStdU16String(step).toStdString() + ".";
        }
        if (c.text) {
            // The kind is checked apart from the value, because scripts treat a number and its
            // text differently.
            EXPECT_EQ(v.Kind(), VK_STRING) << shown;
            EXPECT_EQ(v.Text(), c.text) << shown;
        } else {
            EXPECT_EQ(v.Kind(), VK_NUMBER) << shown;
            EXPECT_FLOAT_EQ(v.GetNumber(), c.number) << shown;
        }
    }
}

TEST(DropProxies, DefenceAndUnknownCodes) {
    S_DROPGROUP g = MakeGroup();
    S_PROXYDROPGROUP p(&g);
    S_VARIABLE v;
    p.GetMember(v, u"defence");
    // Shield technology 3 times shields 5, scaled by the cube root of 30 over the loaded mass of
    // 23: about 16.4.
    EXPECT_NEAR(v.GetNumber(), std::pow(30.0 / 23.0, 1.0 / 3.0) * 3 * 5, 1e-4);
    g.group.tech[3] = 0;  // no cargo technology: the load weighs nothing
    p.GetMember(v, u"mass");
    EXPECT_FLOAT_EQ(v.GetNumber(), 20);
    // A negative technology counts like zero. Dividing by it would take 6 off the hull and give
    // 14.
    g.group.tech[3] = -1;
    p.GetMember(v, u"mass");
    EXPECT_FLOAT_EQ(v.GetNumber(), 20);
    S_SHIPTYPERECORD gunboat;
    // Fits the weapons term of the formula, weapons x (armament + 1) x 0.5, with armament 0: 10 x
    // 1 x 0.5 = 5.
    gunboat.weapons = 10;  // one gun and no others: it weighs its weapons figure half
    S_PROXYSHIPTYPE type(&gunboat, u"Gunboat");
    type.GetMember(v, u"mass");
    EXPECT_FLOAT_EQ(v.GetNumber(), 5);
    // The cargo technology is still -1 from above, so the load of 6 adds nothing and the mass is
    // really 0. Defence divides by the mass and must answer 0 here instead.
    g.shipType = S_SHIPTYPERECORD();
    p.GetMember(v, u"defence");
    EXPECT_EQ(v.GetNumber(), 0.0f) << "a ship of no mass has no defence";

    // A state without a word answers the number 0, while an unknown cargo code below answers an
    // empty text. Scripts can tell the two apart by kind.
    g.group.state = 6;
    p.GetMember(v, u"state");
    EXPECT_EQ(v.Kind(), VK_NUMBER);
    EXPECT_EQ(v.GetNumber(), 0.0f);
    g.group.cargo = 7;
    p.GetMember(v, u"cargotype");
    EXPECT_EQ(v.Kind(), VK_STRING);
    EXPECT_TRUE(v.Text().empty());
    g.owner.race.relation = 9;
    S_PROXYRACE race(&g.owner.race, g.owner.raceName);
    race.GetMember(v, u"state");
    EXPECT_TRUE(v.Text().empty());
    // Relations 0 and 2 complete the words; 1 is covered by the table of members above.
    for (auto [code, text] : {std::pair{0, u"war"}, {2, u"-"}}) {
        g.owner.race.relation = code;
        race.GetMember(v, u"state");
        EXPECT_EQ(v.Text(), text);
    }
}

TEST(DropProxies, SetMethodsChangeTheRecordAndReturnTheOldValue) {
    S_DROPGROUP g = MakeGroup();
    S_PROXYDROPGROUP p(&g);
    // The cases run in order on the same record, so the second one expects 3 as the old value,
    // which is what the first one set. The lambdas read the record afresh after the call.
    struct Case {
        const char16_t* method;
        float argument;
        float old;
        std::function<float()> now;
        float expected;
    } cases[] = {
        {u"setshipsnum", 2.5f, 4, [&] { return float(g.group.ships); }, 3},
        {u"setshipsnum", -0.7f, 3, [&] { return float(g.group.ships); }, 0},
        {u"setdrive", 4.25f, 2, [&] { return g.group.tech[0]; }, 4.25f},
        {u"setcargo", 1, 2, [&] { return g.group.tech[3]; }, 1},
    };
    for (const Case& c : cases) {
        VARIABLE_LIST args{S_VARIABLE(c.argument)};
        S_VARIABLE r;
        EXPECT_EQ(p.GetMethodParamCount(c.method), 1);
        // Ship counts are whole: 2.5 becomes 3, and -0.7 ends at 0 and not at -1. Technologies
        // take the number as given.
        p.CallMethod(r, c.method, args);
        EXPECT_FLOAT_EQ(r.GetNumber(), c.old) << QString::fromStdU16String(c.method).toStdString();
        EXPECT_FLOAT_EQ(c.now(), c.expected) << QString::fromStdU16String(c.method).toStdString();
    }
    // This proxy works on the same ship type record as the group, so its changes are visible
    // through g.
    S_PROXYSHIPTYPE type(&g.shipType, g.shipTypeName);
    VARIABLE_LIST args{S_VARIABLE(1.5f)};
    S_VARIABLE r;
    type.CallMethod(r, u"setarm", args);
    EXPECT_EQ(r.GetNumber(), 3.0f);
    // Armament is a whole number, so 1.5 is rounded to 2, while the weapons figure set with the
    // same argument keeps its fraction.
    EXPECT_EQ(g.shipType.armament, 2);
    type.CallMethod(r, u"setweapon", args);
    EXPECT_EQ(g.shipType.weapons, 1.5f);
    S_PROXYRACE race(&g.owner.race, g.owner.raceName);
    race.CallMethod(r, u"setshields", args);
    // Shields of a race are a technology, at index 2 as in a group; on a ship type, shields name a
    // design figure instead.
    EXPECT_EQ(g.owner.race.tech[2], 1.5f);
}

TEST(DropProxies, ErrorsScriptsSee) {
    S_DROPGROUP g = MakeGroup();
    S_PROXYDROPGROUP p(&g);
    S_PROXYPLANET planet(&g.planet, g.planetName);
    S_VARIABLE r;
    VARIABLE_LIST none, one{S_VARIABLE(1.0f)};
    // Runs a call and turns the script exception into its text. The fixed answer "no error" makes
    // a call that succeeds fail the comparison instead of passing silently.
    auto reason = [](const std::function<void()>& fn) {
        try {
            fn();
        } catch (const CPostfixProcException& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(reason([&] { p.GetMember(r, u"nothing"); }), "Runtime error: Invalid members name.");
    // The member is called speed, so this shows that names are matched with regard to case.
    EXPECT_EQ(reason([&] { p.GetMember(r, u"Speed"); }), "Runtime error: Invalid members name.");
    EXPECT_EQ(reason([&] { p.CallMethod(r, u"setnothing", one); }), "Runtime error: Invalid methods name.");
    // The number of arguments is checked before the record is touched, as the ship count below
    // confirms.
    EXPECT_EQ(reason([&] { p.CallMethod(r, u"setshipsnum", none); }), "Runtime error: Invalid numver of parameters.");
    EXPECT_EQ(g.group.ships, 4) << "a refused call changes nothing";
    // The group has a setdrive and the planet has none: methods of one proxy are not offered by
    // another.
    EXPECT_EQ(reason([&] { planet.CallMethod(r, u"setdrive", one); }), "Runtime error: Invalid methods name.");
    // Asking for the parameter count of an unknown method answers 0 and does not throw, unlike
    // calling it.
    EXPECT_EQ(planet.GetMethodParamCount(u"setdrive"), 0);
}

TEST(DropProxies, MemberAndMethodListsAreSortedAndIncludeTheBases) {
    S_DROPGROUP g = MakeGroup();
    S_PROXYDROPGROUP p(&g);
    S_VARIABLE v;
    p.GetMembers(v);
    // Drive, weapon, shields and cargo are mixed in with the group's own names, so the list has to
    // be sorted after joining and not base by base.
    const std::vector<std::u16string> expected = {
        u"attack", u"cargo", u"cargotype", u"cargoweight", u"defence", u"drive",   u"fleetname",
        u"id",     u"mass",  u"planet",    u"race",        u"range",   u"shields", u"shipsnum",
        u"speed",  u"state", u"survived",  u"type",        u"weapon",  u"x",       u"y"};
    EXPECT_EQ(v.GetElements(), expected);
    p.GetMethods(v);
    // Methods are listed with their parameter in brackets, unlike members. The same variable is
    // filled again, so the new list must replace the old one.
    const std::vector<std::u16string> methods = {u"setcargo(a)", u"setdrive(a)", u"setshields(a)", u"setshipsnum(a)",
                                                 u"setweapon(a)"};
    EXPECT_EQ(v.GetElements(), methods);
    S_PROXYPLANET planet(&g.planet, g.planetName);
    planet.GetMethods(v);
    // A proxy without methods must also replace the old list, here with an empty one.
    EXPECT_TRUE(v.GetElements().empty());
    planet.GetMembers(v);
    EXPECT_EQ(v.GetElements().front(), u"cap");
    EXPECT_EQ(v.GetElements().size(), 13u);
}

TEST(DropProxies, ScriptsReadAndCallThroughTheEvaluator) {
    S_DROPGROUP g = MakeGroup();
    S_PROXYDROPGROUP p(&g);
    VARIABLE_SCOPE scope;
    // The cast in two steps picks the IBasicAccess reached through IObjectsAccess. The scope
    // refers to p, which is declared earlier and so outlives it.
    scope[u"g"] = S_VARIABLE(static_cast<IBasicAccess*>(static_cast<IObjectsAccess*>(&p)));
    CTableItem context;
    // Compiles and runs one script expression with g in scope, on a new value stack each time, and
    // returns the result as text. A text that does not compile is reported with its message.
    auto eval = [&](const std::u16string& text) {
        S_COMPILEDEXPRESSION e;
        e.SetExpression(nullptr, text, 0, true);  // table 0: no columns to name
        EXPECT_TRUE(e.IsCompiled()) << e.m_message.toStdString();
        VALUE_STACK st;
        return QString::fromStdU16String(e.EvaluateToString(st, &context, 0, nullptr, &scope)).toStdString();
    };
    EXPECT_EQ(eval(u"g.speed"), "9.25");
    EXPECT_EQ(eval(u"g.drive"), "2");
    EXPECT_EQ(eval(u"g.x"), "11");
    EXPECT_EQ(eval(u"g.type.mass"), "20");
    EXPECT_EQ(eval(u"g.planet.mass.enemy"), "3");
    EXPECT_EQ(eval(u"g.race.name"), "Alpha");
    // The list of members can itself be read as a member, and its text form joins the names with
    // commas.
    EXPECT_EQ(eval(u"g.type.members"), "arm,cargo,drive,mass,name,shields,weapon");
    // The call answers the old count of 4 while the record already holds 2.5 rounded to 3.
    EXPECT_EQ(eval(u"g.setshipsnum(2.5)"), "4");
    EXPECT_EQ(g.group.ships, 3);
    // Clearing first ensures that the line found below comes from this expression. The error does
    // not leave the evaluator as an exception: eval returns normally, and the log is where it
    // shows.
    ClearRecentLog();
    eval(u"g.nothing");
    bool logged = false;
    for (const QString& line : RecentLogLines())
        logged = logged || line.contains(QLatin1String("Invalid members name."));
    EXPECT_TRUE(logged);
}

}  // namespace
