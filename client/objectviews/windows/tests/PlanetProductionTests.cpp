// The planet production dialog: the figures of each choice, the filter of
// ship types by waste, the preselected choice, the "P" lines and the dialog
// over the core with its profile settings.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QTemporaryDir>

#include "client/objectviews/PlanetProductionCore.h"
#include "client/objectviews/windows/PlanetProductionType.h"
#include "client/objectviews/windows/tests/ObjectViewsTestSupport.h"
#include "client/turndata/GameDBRegistry.h"
#include "platform/Profile.h"

namespace {

// Population and industry both equal the production, so any weights that add up to 1 yield the
// same figure: 0.75 × 100 + 0.25 × 100 = 100. Technology levels start at 1, and the owner's race
// is held inside the planet, so a test can alter it for one planet alone.
DROP::S_DROPPLANET Planet(const char16_t* name, float production, float materials, float resources,
                          int32_t number = 1) {
    DROP::S_DROPPLANET p;
    p.name = name;
    p.planet.number = number;
    p.planet.freeProduction = production;
    p.planet.materials = materials;
    p.planet.resources = resources;
    p.planet.size = 1000;
    p.planet.population = p.planet.industry = production;
    p.planet.state = 2;
    p.owner.raceName = u"Zorgons";
    for (float& t : p.owner.race.tech) t = 1;
    return p;
}

// A ship type whose empty mass is its drive block alone.
DROP::S_DROPSHIPTYPE Type(const char16_t* name, float mass) {
    DROP::S_DROPSHIPTYPE t;
    t.name = name;
    t.shipType.drive = mass;
    t.owner.raceName = u"Zorgons";
    for (float& v : t.owner.race.tech) v = 1;
    return t;
}

// The four shares are relative, not fractions. They are stored in the order drive, weapons,
// shields, cargo, matching D, W, S and C in the figures.
DROP::S_DROPSCIENCE Science(const char16_t* name, float d, float w, float s, float c, float driveLevel = 1) {
    DROP::S_DROPSCIENCE e;
    e.name = name;
    e.science.shares[0] = d;
    e.science.shares[1] = w;
    e.science.shares[2] = s;
    e.science.shares[3] = c;
    for (float& v : e.owner.race.tech) v = 1;
    // Has to come after the loop, which sets every level to 1.
    e.owner.race.tech[0] = driveLevel;
    return e;
}

S_PRODUCTIONINPUT Input(std::vector<DROP::S_DROPPLANET> marked, uint32_t options = GO_OPTIONSREAD) {
    S_PRODUCTIONINPUT in;
    in.marked = std::move(marked);
    // Copied from the member, because the parameter has just been moved from. It is a separate
    // copy: a test that edits marked afterwards leaves racePlanets as it was.
    in.racePlanets = in.marked;
    in.options = options;
    // The map wraps round at this size, which the planet movement test depends on.
    in.header.mapSize = 1000;
    return in;
}

// For cases where the orders must be accepted. A refusal fails the test here instead of passing as
// an empty text.
std::u16string OrdersOf(const CPlanetProductionCore& core) {
    std::u16string text;
    EXPECT_TRUE(core.Orders(text));
    return text;
}

int IndexOf(const CPlanetProductionCore& core, const std::u16string& name) {
    for (size_t i = 0; i < core.Entries().size(); ++i)
        if (core.Entries()[i] == name) return int(i);
    return -1;
}

}  // namespace

// Each choice writes its lines in the order of the marked planets, every line ended by a newline.
// Capital and materials need no entry, while research and ships write nothing until one is
// selected.
TEST(PlanetProductionOrders, OneLinePerPlanetForEachChoice) {
    auto in = Input({Planet(u"A", 100, 100, 1), Planet(u"B", 100, 100, 1, 2)});
    in.shipTypes = {Type(u"Scout", 1)};
    in.sciences = {Science(u"Drive", 1, 0, 0, 0)};
    CPlanetProductionCore core(in);
    core.Init({});
    core.SetChoice(CPlanetProductionCore::CAPITAL);
    EXPECT_EQ(OrdersOf(core), u"P A CAP\nP B CAP\n");
    core.SetChoice(CPlanetProductionCore::MATERIALS);
    EXPECT_EQ(OrdersOf(core), u"P A MAT\nP B MAT\n");
    core.SetChoice(CPlanetProductionCore::RESEARCH);
    EXPECT_EQ(OrdersOf(core), u"") << "nothing selected writes no line";
    core.SelectEntry(0);
    EXPECT_EQ(OrdersOf(core), u"P A Drive\nP B Drive\n");
    // Changing the choice drops the selection made for research, so the text is empty again until
    // a ship type is picked.
    core.SetChoice(CPlanetProductionCore::SHIP);
    EXPECT_EQ(OrdersOf(core), u"");
    core.SelectEntry(0);
    EXPECT_EQ(OrdersOf(core), u"P A SHIP Scout\nP B SHIP Scout\n");
}

// An order line is split at white space, so a name holding a space, tab, carriage return or
// newline would change its meaning, and an empty name would leave a gap. One bad name refuses the
// whole text, not just its own line.
TEST(PlanetProductionOrders, NamesThatWouldBreakTheLineAreRefused) {
    for (const std::u16string bad : {u"New Home", u"A\nP B CAP", u"A\r", u"Tab\tbed", u""}) {
        SCOPED_TRACE(QString::fromStdU16String(bad).toStdString());
        auto in = Input({Planet(u"A", 100, 100, 1)});
        in.marked.front().name = bad;
        CPlanetProductionCore core(in);
        core.Init({});
        // Starts with old content to show that a refusal empties the output, so a caller ignoring
        // the result can't send stale orders.
        std::u16string text = u"old", name;
        EXPECT_FALSE(core.Orders(text, &name));
        EXPECT_TRUE(text.empty());
        EXPECT_EQ(name, bad);
    }
    // An entry of the list is checked as well.
    auto in = Input({Planet(u"A", 100, 100, 1)});
    // The planet's name is fine here, so the refusal and the reported name come from the selected
    // ship type.
    in.shipTypes = {Type(u"Big Ship", 1)};
    CPlanetProductionCore core(in);
    core.Init({});
    core.SetChoice(CPlanetProductionCore::SHIP);
    core.SelectEntry(0);
    std::u16string text, name;
    EXPECT_FALSE(core.Orders(text, &name));
    EXPECT_EQ(name, u"Big Ship");
}

TEST(PlanetProductionFigures, NamesAndMassPerTurn) {
    // 100 points make 10 of mass while the stock lasts; the option adds 0.99.
    auto in = Input({Planet(u"A", 100, 100, 1), Planet(u"B", 50, 100, 1, 2)});
    CPlanetProductionCore core(in);
    core.Init({});
    // Names are joined by a comma without a space.
    EXPECT_EQ(core.PlanetNames(), u"A,B");
    // 100 points give 10 and 50 points give 5, together 15.00.
    EXPECT_EQ(core.MassPerTurn(), u"15.00");
    in.options |= GO_MASSPRODUCTIONPLUSONE;
    // The 0.99 is added for each planet, not once for the sum: 10.99 + 5.99 = 16.98.
    CPlanetProductionCore plus(in);
    plus.Init({});
    EXPECT_EQ(plus.MassPerTurn(), u"16.98");
}

// Capital needs material from the stock. 100 points want 100 × 0.2 = 20 of it. With only 10 in
// stock part of the work goes into making the rest: (100 + 10 / 2) / (1 / 2 + 5) = 105 / 5.5 =
// 19.09. The materials yield is points × resources, 100 × 2 = 200.
TEST(PlanetProductionFigures, CapitalAndMaterialsYield) {
    struct Case {
        float production, materials, resources;
        const char16_t* capital;
        const char16_t* materialsYield;
    } cases[] = {
        {100, 100, 2, u"20.00", u"200.00"},  // the stock covers p × 0.2
        {100, 10, 2, u"19.09", u"200.00"},   // (p + s / r) / (1 / r + 5)
        {100, 10, 0, u"10.00", u"0.00"},     // no resources: the stock alone
    };
    for (const Case& c : cases) {
        CPlanetProductionCore core(Input({Planet(u"A", c.production, c.materials, c.resources)}));
        core.Init({});
        core.SetChoice(CPlanetProductionCore::CAPITAL);
        EXPECT_EQ(core.Yield(), c.capital);
        core.SetChoice(CPlanetProductionCore::MATERIALS);
        EXPECT_EQ(core.Yield(), c.materialsYield);
        core.SetChoice(CPlanetProductionCore::RESEARCH);
        // Research has no yield figure, so the text is empty rather than zero.
        EXPECT_EQ(core.Yield(), u"");
    }
}

TEST(PlanetProductionFigures, ShipsPerTurnOfOneAndOfSeveralPlanets) {
    // 250 points build 25 of mass a turn: 2.5 ships of mass 10.
    auto in = Input({Planet(u"A", 250, 1000, 1)});
    // Material stock of 1000 is far more than the 25 of mass built, so only production limits the
    // result.
    in.shipTypes = {Type(u"Hauler", 10)};
    in.shipTypes.front().shipType.armament = 2;
    in.shipTypes.front().shipType.weapons = 0;
    // The raised drive level belongs to the ship type's owner and is what appears after the colon
    // in the D block, though the planet's own race stays at 1.
    in.shipTypes.front().owner.race.tech[0] = 1.5f;
    // The second argument supplies the text of the second line from the race and type names.
    CPlanetProductionCore one(
        in, [](const std::u16string& race, const std::u16string& type) { return race + u"/" + type; });
    one.Init({});
    one.SetChoice(CPlanetProductionCore::SHIP);
    one.SelectEntry(0);
    EXPECT_EQ(one.Yield(), u"2.50");
    EXPECT_EQ(one.FirstLine(), u"D=10.00:1.50  A=2  W=0.00:1.00  S=0.00:1.00  C=0.00:1.00");
    EXPECT_EQ(one.SecondLine(), u"Zorgons/Hauler");

    in.marked.push_back(Planet(u"B", 250, 1000, 1, 2));
    CPlanetProductionCore two(in);
    two.Init({});
    two.SetChoice(CPlanetProductionCore::SHIP);
    two.SelectEntry(0);
    // Each planet builds 2.5 ships, cut to 2, so the sum is 4 and not 5. The figure for several
    // planets is also written without decimals.
    EXPECT_EQ(two.Yield(), u"4") << "each planet's figure is truncated before the sum";
    EXPECT_EQ(two.SecondLine(), u"");
}

// The limit compares wasted mass with a turn's production: 5 / 4 = 125%. The percentages 124 and
// 126 sit on either side of it. The type of mass 2 is built exactly twice a turn and wastes
// nothing, so it is listed under both.
TEST(PlanetProductionFilter, WasteDecidesWhichShipTypesAreListed) {
    // 40 points build 4 of mass a turn: 0.4 ships of mass 10, one ship every
    // 2.5 turns, so half a ship's mass (5) is wasted against 4 of mass a turn.
    auto in = Input({Planet(u"A", 40, 1000, 1)});
    in.shipTypes = {Type(u"Ten", 10), Type(u"Two", 2)};
    struct Case {
        float percent;
        std::vector<std::u16string> listed;
    } cases[] = {{124, {u"Two"}}, {126, {u"Ten", u"Two"}}};
    for (const Case& c : cases) {
        CPlanetProductionCore core(in);
        // The settings are given as the filter switch followed by the waste limit in percent.
        core.Init({true, c.percent});
        core.SetChoice(CPlanetProductionCore::SHIP);
        EXPECT_EQ(core.Entries(), c.listed) << c.percent;
    }
    CPlanetProductionCore core(in);
    core.Init({false, 124});
    core.SetChoice(CPlanetProductionCore::SHIP);
    EXPECT_EQ(core.Entries().size(), 2u) << "the filter is off";
    // Both setters rebuild the list at once, with no need to set the choice again. At 124% only
    // the small type remains, and raising the limit to 126% brings the other back.
    core.SetOnlySuitable(true);
    EXPECT_EQ(core.Entries(), std::vector<std::u16string>{u"Two"});
    core.SetWastePercentage(126);
    EXPECT_EQ(core.Entries().size(), 2u);

    // A planet that builds nothing has nothing to waste; no planet suits nothing.
    EXPECT_TRUE(CPlanetProductionCore::IsSuitable({Planet(u"Dead", 0, 0, 0)}, GO_OPTIONSREAD, 10, 0));
    EXPECT_FALSE(CPlanetProductionCore::IsSuitable({}, GO_OPTIONSREAD, 10, 100));
}

TEST(PlanetProductionFigures, Terraforming) {
    auto in = Input({Planet(u"A", 300, 1000, 10)}, GO_OPTIONSREAD | GO_TERRAFORMING);
    in.marked.front().planet.size = 2480;
    // All shares are zero, so the line can't come from ordinary research. The entry's name
    // together with the terraforming option selects these figures, written as the new value
    // followed by the old one in brackets.
    in.sciences = {Science(u"_terraforming", 0, 0, 0, 0)};
    CPlanetProductionCore core(in);
    core.Init({});
    core.SetChoice(CPlanetProductionCore::RESEARCH);
    core.SelectEntry(0);
    EXPECT_EQ(core.FirstLine(), u"Size=2500.00(2480.00)  Resource=9.64(10.00)");
}

// In the linear game 5000 points make one level, so 1000 points give 0.20. The Mixed entry has
// shares 1 and 1, which split that into 0.10 each. The turbo entry triples it to 0.60, but only
// with its option on and for the name with the leading underscore. 3000 points give 0.60 in the
// linear game and 1.00 in the nonlinear one.
TEST(PlanetProductionFigures, TechnologyIncreaseByGameOptions) {
    const uint32_t base = GO_OPTIONSREAD;
    struct Case {
        const char* what;
        uint32_t options;
        float production;
        float driveLevel;
        const char16_t* entry;
        const char16_t* line;
    } cases[] = {
        {"linear, half drive half weapons", base, 1000, 1, u"Mixed",
         u"D:1.10(+0.10)  W:1.10(+0.10)  S:1.00(+0.00)  C:1.00(+0.00)"},
        {"drive limit stops at 4", base | GO_DRIVELIMIT, 3000, 3.9f, u"Drive",
         u"D:4.00(+0.10)  W:1.00(+0.00)  S:1.00(+0.00)  C:1.00(+0.00)"},
        {"drive limit past 4 keeps the level", base | GO_DRIVELIMIT, 3000, 4.5f, u"Drive",
         u"D:4.50(+0.00)  W:1.00(+0.00)  S:1.00(+0.00)  C:1.00(+0.00)"},
        {"no limit", base, 3000, 3.9f, u"Drive", u"D:4.50(+0.60)  W:1.00(+0.00)  S:1.00(+0.00)  C:1.00(+0.00)"},
        {"turbo entry", base | GO_TURBOTECH, 1000, 1, u"_Rush",
         u"D:1.60(+0.60)  W:1.00(+0.00)  S:1.00(+0.00)  C:1.00(+0.00)"},
        {"turbo option, plain entry", base | GO_TURBOTECH, 1000, 1, u"Drive",
         u"D:1.20(+0.20)  W:1.00(+0.00)  S:1.00(+0.00)  C:1.00(+0.00)"},
        {"nonlinear", base | GO_NONLINEARTECH, 3000, 1, u"Drive",
         u"D:2.00(+1.00)  W:1.00(+0.00)  S:1.00(+0.00)  C:1.00(+0.00)"},
        {"unread options are not trusted", GO_NONLINEARTECH | GO_TURBOTECH, 1000, 1, u"_Rush",
         u"D:1.20(+0.20)  W:1.00(+0.00)  S:1.00(+0.00)  C:1.00(+0.00)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto in = Input({Planet(u"A", c.production, 1000, 1)}, c.options);
        // All three sciences are present in every case, so the case picks its entry by name and
        // the drive level applies whichever one is chosen.
        in.sciences = {Science(u"Mixed", 1, 1, 0, 0, c.driveLevel), Science(u"Drive", 1, 0, 0, 0, c.driveLevel),
                       Science(u"_Rush", 1, 0, 0, 0, c.driveLevel)};
        CPlanetProductionCore core(in);
        core.Init({});
        core.SetChoice(CPlanetProductionCore::RESEARCH);
        // Selecting by name keeps the cases independent of the order of the list. The assertion
        // stops the case if nothing matches, since the line below would then describe no entry.
        ASSERT_TRUE(core.SelectByPrefix(c.entry));
        EXPECT_EQ(core.FirstLine(), c.line);
    }
}

TEST(PlanetProductionFigures, NonlinearCountsTheRaceOtherResearch) {
    // A second planet of the race puts 3000 points into drive: the whole gain
    // of 6000 points is shared in proportion to the points spent.
    auto in = Input({Planet(u"A", 3000, 1000, 1, 1)}, GO_OPTIONSREAD | GO_NONLINEARTECH | GO_TERRAFORMING);
    in.sciences = {Science(u"Drive", 1, 0, 0, 0), Science(u"_Terraforming", 1, 0, 0, 0)};
    DROP::S_DROPPLANET tech = Planet(u"T", 3000, 0, 1, 2);
    // Kind 3 with technology 0 is direct research of drive, as opposed to kind 2 below, which
    // works on a science named in the planet's production.
    tech.planet.production = 3;
    tech.planet.productionTech = 0;
    DROP::S_DROPPLANET science = Planet(u"S", 3000, 0, 1, 3);
    science.planet.production = 2;
    science.production = u"Drive";
    DROP::S_DROPPLANET terra = Planet(u"X", 3000, 0, 1, 4);
    terra.planet.production = 2;
    terra.production = u"_Terraforming";
    // The marked planet stands in this list as well, yet the total remains 6000 points: its own
    // 3000 and the other planet's 3000.
    in.racePlanets = {in.marked.front(), tech};
    CPlanetProductionCore core(in);
    core.Init({});
    core.SetChoice(CPlanetProductionCore::RESEARCH);
    core.SelectEntry(0);
    // Alone, 3000 points would give +1.00. The 6000 points together give about 1.58, and this
    // planet's half of that is 0.79.
    EXPECT_EQ(core.FirstLine(), u"D:1.79(+0.79)  W:1.00(+0.00)  S:1.00(+0.00)  C:1.00(+0.00)");

    // A planet researching the same named science counts alike; terraforming does not.
    in.racePlanets = {in.marked.front(), science, terra};
    CPlanetProductionCore named(in);
    named.Init({});
    named.SetChoice(CPlanetProductionCore::RESEARCH);
    named.SelectEntry(0);
    EXPECT_EQ(named.FirstLine(), core.FirstLine());
}

TEST(PlanetProductionFigures, PlanetMove) {
    // Size 100, production 100, drive 2: speed (1 - 0.04) × 20 = 19.2.
    auto make = [](float x, float y, uint32_t options, int planets = 1) {
        std::vector<DROP::S_DROPPLANET> marked;
        for (int i = 0; i < planets; ++i) {
            marked.push_back(Planet(u"A", 100, 1000, 1, i + 1));
            marked.back().planet.size = 100;
            marked.back().planet.x = x;
            marked.back().planet.y = y;
            // This is the planet owner's drive level and sets the speed. The science's own race
            // keeps level 1.
            marked.back().owner.race.tech[0] = 2;
        }
        auto in = Input(marked, options);
        // For this entry the first two shares are not research shares but the target's
        // coordinates, X 50 and Y 10.
        in.sciences = {Science(u"MoveTo", 50, 10, 0, 0)};
        CPlanetProductionCore core(in);
        core.Init({});
        core.SetChoice(CPlanetProductionCore::RESEARCH);
        core.SelectEntry(0);
        return core.FirstLine();
    };
    const uint32_t moving = GO_OPTIONSREAD | GO_PLANETSMOVEMENT;
    // The planet covers its speed in one turn, 10 + 19.2 = 29.2, and doesn't reach 50. With
    // GO_ORIGINPOSITIONS the line gives the target's 50 directly.
    EXPECT_EQ(make(10, 10, moving), u"Speed=19.20  X=29.20(10.00)  Y=10.00(10.00)");
    EXPECT_EQ(make(10, 10, moving | GO_ORIGINPOSITIONS), u"Speed=19.20  X=50.00(10.00)  Y=10.00(10.00)");
    // From 990 the way to 50 is 60 across the edge against 940 the other way. 990 + 19.2 = 1009.2
    // wraps at the map size of 1000 to 9.2.
    EXPECT_EQ(make(990, 10, moving), u"Speed=19.20  X=9.20(990.00)  Y=10.00(10.00)") << "the shorter way round";
    EXPECT_EQ(make(40, 10, moving), u"Speed=19.20  X=50.00(40.00)  Y=10.00(10.00)") << "stops on a near target";
    EXPECT_EQ(make(10, 10, moving, 2), u"") << "one planet only";
    // Shares 50 and 10 now split the 100 points: drive gets 83.3, or 0.017 of a level, shown as
    // 0.02, and weapons 0.003, shown as 0.00. The level starts from 1 because research figures use
    // the science's race, not the planet's.
    EXPECT_EQ(make(10, 10, GO_OPTIONSREAD), u"D:1.02(+0.02)  W:1.00(+0.00)  S:1.00(+0.00)  C:1.00(+0.00)")
        << "without planet movement the entry is research";
}

// Names match regardless of case, as scout and SHIELDS show. Planets with different kinds, or with
// a kind the dialog doesn't offer such as 5, start on capital with nothing selected.
TEST(PlanetProductionInit, PreselectsTheChoiceThePlanetsShare) {
    auto in = Input({Planet(u"A", 250, 1000, 1), Planet(u"B", 250, 1000, 1, 2)});
    in.shipTypes = {Type(u"Hauler", 10), Type(u"Scout", 10)};
    in.sciences = {Science(u"Drive", 1, 0, 0, 0), Science(u"Shields", 0, 0, 1, 0)};
    struct Case {
        int kindA, kindB;
        const char16_t* production;
        int choice;
        const char16_t* selected;
    } cases[] = {
        {4, 4, u"scout", CPlanetProductionCore::SHIP, u"Scout"},
        {2, 2, u"SHIELDS", CPlanetProductionCore::RESEARCH, u"Shields"},
        {3, 3, u"Drive", CPlanetProductionCore::RESEARCH, u"Drive"},
        {1, 1, u"", CPlanetProductionCore::MATERIALS, nullptr},
        {0, 4, u"", CPlanetProductionCore::CAPITAL, nullptr},
        {5, 5, u"", CPlanetProductionCore::CAPITAL, nullptr},
    };
    for (const Case& c : cases) {
        in.marked[0].planet.production = c.kindA;
        in.marked[1].planet.production = c.kindB;
        // Only the first planet is given a production name. The second one's stays empty, and an
        // entry is still selected.
        in.marked[0].production = c.production;
        CPlanetProductionCore core(in);
        core.Init({});
        EXPECT_EQ(core.Choice(), c.choice) << c.kindA;
        if (c.selected) {
            // Guards the next line, where a selection of -1 converted to size_t would index far
            // outside the list.
            ASSERT_GE(core.Selected(), 0);
            EXPECT_EQ(core.Entries()[size_t(core.Selected())], c.selected);
            // The figures are there straight after Init, without a separate SelectEntry.
            EXPECT_FALSE(core.FirstLine().empty());
        } else {
            EXPECT_EQ(core.Selected(), -1);
        }
    }
    // Enabled controls follow the choice.
    CPlanetProductionCore core(in);
    core.Init({});
    core.SetChoice(CPlanetProductionCore::RESEARCH);
    // Research uses the list but not the waste filter, which belongs to ship types alone.
    EXPECT_TRUE(core.ListEnabled());
    EXPECT_FALSE(core.ShipFilterEnabled());
    core.SetChoice(CPlanetProductionCore::SHIP);
    EXPECT_TRUE(core.ShipFilterEnabled());
    EXPECT_EQ(IndexOf(core, u"Scout"), 1);
}

TEST(PlanetProductionDialog, KeepsItsSettingsAndWritesTheOrders) {
    objviewstest::App();
    QTemporaryDir dir;
    // The profile lives in the temporary directory, so the test starts without stored settings and
    // leaves the user's own untouched.
    auto profile = CProfile::FromFile(dir.filePath(QStringLiteral("zelk.ini")));
    auto in = Input({Planet(u"A", 40, 1000, 1)});
    in.shipTypes = {Type(u"Ten", 10), Type(u"Scout", 2)};
    in.sciences = {Science(u"Drive", 1, 0, 0, 0)};
    {
        // With an empty profile the filter is off and the waste limit is 3%. The inner scope ends
        // this dialog before the settings are read back.
        CPlanetProductionType dialog(in, nullptr, profile.get());
        EXPECT_FALSE(dialog.OnlySuitable()->isChecked());
        EXPECT_DOUBLE_EQ(dialog.Waste()->value(), 3.0);
        dialog.Choices()->button(CPlanetProductionCore::SHIP)->click();
        EXPECT_TRUE(dialog.List()->isEnabled());
        EXPECT_EQ(dialog.List()->count(), 2);
        dialog.OnlySuitable()->click();
        // At 40 points a turn the type of mass 10 wastes 125%, well over 3%, so only Scout
        // remains. It also stays the only one after the limit goes to 12.5%, which makes row 0
        // Scout.
        EXPECT_EQ(dialog.List()->count(), 1);
        dialog.Waste()->setValue(12.5);
        // Setting the value from code doesn't stand for the end of typing, so the handler that
        // takes the percentage over is called directly.
        dialog.OnWastePercentageDone();
        dialog.List()->setCurrentRow(0);
        dialog.resize(420, 460);
        dialog.grab().save(QStringLiteral(ZELK_BINARY_DIR "/planet-production-dialog.png"));
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.Orders(), u"P A SHIP Scout\n");
    }
    const S_PRODUCTIONSETTINGS kept = CPlanetProductionType::LoadSettings(profile.get());
    EXPECT_TRUE(kept.onlySuitable);
    EXPECT_FLOAT_EQ(kept.wastePercentage, 12.5f);
    // The profile holds the percentage as an integer in hundredths: 12.5 becomes 1250.
    EXPECT_EQ(profile->GetInt(QStringLiteral("Dialog\\151"), QStringLiteral("WastePercentage")), 1250);

    // The settings come back from the profile but the choice doesn't: it is worked out again from
    // the planet, so the dialog opens on capital and not on the ship chosen last time.
    CPlanetProductionType again(in, nullptr, profile.get());
    EXPECT_TRUE(again.OnlySuitable()->isChecked());
    EXPECT_FALSE(again.List()->isEnabled()) << "capital needs no list";
}
