// Geometry of the map objects: the wrap-around helpers and each kind's layout.
#include <gtest/gtest.h>

#include <cmath>

#include "MapTestSupport.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/mapview/MapLayout.h"

namespace {

// Checks the geometry, kinds, colours and tip texts that the layout functions give to planets,
// groups, routes, hypocentres and notes. A test builds a layout context and a small record, passes
// both to a layout function and compares the returned map object with figures worked out by hand.
// Rule results are applied afterwards to an object already laid out, and the wrap helpers are
// tested directly. The string table is shared by the whole process and keeps what a test puts
// there, so the tests that compare tips set their texts first.
constexpr double kTol = 1e-4;

// Compares the four figures one by one within 0.0001, so a negative width or height must match
// with its sign. A mismatch does not end the test, and the label tells which part or case it came
// from.
void ExpectRect(const QRectF& r, double x, double y, double w, double h, const char* what = "") {
    EXPECT_NEAR(r.x(), x, kTol) << what;
    EXPECT_NEAR(r.y(), y, kTol) << what;
    EXPECT_NEAR(r.width(), w, kTol) << what;
    EXPECT_NEAR(r.height(), h, kTol) << what;
}

// The measurer is static because the context keeps only a pointer to it, which must stay valid
// after the return. The expected label sizes in the tests rest on its fixed measure: one unit of
// width per character and a height of 2, so "Krell" is 5 by 2.
S_MAPLAYOUTCONTEXT Context(float size = 100, bool noWrap = false, float G = 1) {
    static CFixedMeasurer measurer;
    S_MAPLAYOUTCONTEXT ctx;
    ctx.wrap = S_MAPWRAP{size, noWrap};
    ctx.G = G;
    ctx.measurer = &measurer;
    return ctx;
}

// The number goes into the link as 16 bits but into the record in full, so numbers above 65535
// would no longer match their link. Display kind 2 is only the starting value; tests that need
// another kind overwrite it.
DROP::S_DROPPLANET Planet(int32_t number, float x, float y, float size = 100, const std::u16string& name = u"P") {
    DROP::S_DROPPLANET p;
    p.planetLink = S_STORAGELINK(10, uint16_t(number));
    p.planet.number = number;
    p.planet.x = x;
    p.planet.y = y;
    p.planet.size = size;
    p.name = name;
    p.displayKind = 2;
    return p;
}

TEST(MapWrap, SegmentsTakeTheShorterWay) {
    struct S_CASE {
        const char* what;
        bool noWrap;
        double x1, y1, x2, y2;
        double x, y, w, h;
    };
    // Each row holds the two end points and then the expected x, y, width and height. From 5 to 95
    // the direct width is 90, more than half of 100, so the start moves to 105 and the width
    // becomes -10: the line still runs from the first point to the second, ending at 95.
    const S_CASE cases[] = {
        {"across the right edge", false, 95, 10, 5, 10, 95, 10, 10, 0},
        {"across the left edge, direction kept", false, 5, 10, 95, 10, 105, 10, -10, 0},
        {"across the bottom edge", false, 10, 98, 10, 2, 10, 98, 0, 4},
        {"inside the map unchanged", false, 10, 20, 30, 60, 10, 20, 20, 40},
        {"exactly half the map is not shorter across", false, 0, 0, 50, 0, 0, 0, 50, 0},
        {"no wrap: the long way", true, 95, 10, 5, 10, 95, 10, -90, 0},
    };
    for (const S_CASE& c : cases) {
        const QRectF r = WrapRect(S_MAPWRAP{100, c.noWrap}, c.x1, c.y1, c.x2, c.y2);
        ExpectRect(r, c.x, c.y, c.w, c.h, c.what);
    }
    // A negative size is turned round by moving the corner: 95 - 90 = 5 and 10 - 4 = 6, with the
    // sizes made positive.
    ExpectRect(NormalizeRect(QRectF(95, 10, -90, -4)), 5, 6, 90, 4);
}

// Without a reference point the rectangle's own corner decides, for each axis alone: x -2 becomes
// 98 while y 5 stays. A reference of (-1, -1) moves both axes although the rectangle itself lies
// at positive coordinates, which lets several parts follow one common corner.
TEST(MapWrap, OriginMovesByTheMapSizeWhereTheReferenceIsNegative) {
    const S_MAPWRAP wrap{100, false};
    ExpectRect(WrapOrigin(QRectF(-2, 5, 4, 4), wrap), 98, 5, 4, 4);
    ExpectRect(WrapOrigin(QRectF(3, 5, 4, 4), wrap, QPointF(-1, -1)), 103, 105, 4, 4);
    ExpectRect(WrapOrigin(QRectF(-2, -2, 4, 4), S_MAPWRAP{100, true}), -2, -2, 4, 4);
    // The far end is 98 - 96 = 2, so the short way across the edge is 4 to the right.
    ExpectRect(WrapRectFromRect(QRectF(98, 10, -96, 0), wrap), 98, 10, 4, 0);
}

TEST(MapLayout, SizesOfPlanetsAndGroups) {
    EXPECT_FLOAT_EQ(ObjectSizeUnit(5, 1), 1.0f);
    S_MAPLAYOUTCONTEXT ctx = Context();
    EXPECT_FLOAT_EQ(PlanetRadius(ctx, 0, false), 0.8f);
    EXPECT_FLOAT_EQ(PlanetRadius(ctx, 500, false), 2.0f);
    // With the last argument true the radius is 0.3 even for size 500, which would otherwise give
    // 2.0.
    EXPECT_FLOAT_EQ(PlanetRadius(ctx, 500, true), 0.3f);

    struct S_CASE {
        int32_t count;
        double side;
    };
    // The expected sides follow 3 - 2 / count: 4 gives 2.5 and 1000 gives 2.998, so the side stays
    // below 3 however large the count. Zero and negative counts are laid out like a single group.
    const S_CASE groups[] = {{1, 1.0}, {2, 2.0}, {4, 2.5}, {1000, 2.998}, {0, 1.0}, {-5, 1.0}};
    for (const S_CASE& c : groups) {
        S_UNIDENTIFIEDGROUP g;
        g.record.x = 50;
        g.record.y = 50;
        g.record.groups = c.count;
        const S_MAPOBJECT o = LayoutUnidentified(ctx, g);
        EXPECT_NEAR(o.shapeRect.width(), c.side, 1e-3) << c.count;
        // The square grows around the record's point, so its centre must not move with the count.
        EXPECT_NEAR(o.shapeRect.center().x(), 50, kTol) << c.count;
        EXPECT_EQ(o.family, MAPFAMILY_UNIDENTIFIED);
    }
}

TEST(MapLayout, PlanetLabelsMarkerAndBattleCircle) {
    S_MAPLAYOUTCONTEXT ctx = Context();
    ctx.flagFactor = 1500;  // a flag box of side 4
    // Size 0 gives the smallest radius, 0.8, and the empty name makes the layout fall back to "#"
    // and the number.
    DROP::S_DROPPLANET p = Planet(7, 50, 50, 0, u"");
    const S_MAPOBJECT o = LayoutPlanet(ctx, p, false, S_PLANETDAMAGE{}, 100, true);
    EXPECT_EQ(o.kind, MAPOBJ_PLANET);
    EXPECT_EQ(o.name, u"#7");
    EXPECT_EQ(o.Extra().numberText, u"#7");
    EXPECT_EQ(o.number, 7);
    ExpectRect(o.shapeRect, 49.2, 49.2, 1.6, 1.6, "disc");
    // The highlight reaches one unit beyond the disc on each side: 49.2 - 1 = 48.2 and 1.6 + 2 =
    // 3.6.
    ExpectRect(o.Extra().highlightRect, 48.2, 48.2, 3.6, 3.6, "highlight");
    // "#7" measures 2 by 2: centred, a third of its height under the disc.
    ExpectRect(o.Extra().nameRect, 49, 50 + 0.8 + 2 * 0.33333334, 2, 2, "name");
    // A square of side 4 whose bottom touches the disc's top, centred on the planet.
    ExpectRect(o.Extra().markerRect, 48, 50 - 0.8 - 4, 4, 4, "marker");
    // s = 100: (sqrt(100) x 0.05 + 0.5) x G x 1.5 = 1.5 on each side.
    ExpectRect(o.Extra().battleRect, 48.5, 48.5, 3, 3, "battle");
    // The last argument chooses between styles 1 and 2 while the fifth, s, is 100; with s at 0 the
    // style is 0.
    EXPECT_EQ(o.battleStyle, 1);
    EXPECT_EQ(LayoutPlanet(ctx, p, false, {}, 100, false).battleStyle, 2);
    EXPECT_EQ(LayoutPlanet(ctx, p, false, {}, 0, false).battleStyle, 0);
    // The label ends below the disc and the battle circle is wider than it, so bounds taken from
    // the disc alone would leave both partly outside.
    EXPECT_TRUE(o.bounds.contains(o.Extra().nameRect) && o.bounds.contains(o.Extra().battleRect));
}

TEST(MapLayout, KindsReachAndDamageOfPlanets) {
    S_MAPLAYOUTCONTEXT ctx = Context();
    ctx.reach = 30;
    DROP::S_DROPPLANET p = Planet(3, 10, 10);
    // The comparison is strict: 29.9 lies within a reach of 30, but exactly 30 does not.
    p.planet.nearestDistance = 29.9f;
    EXPECT_EQ(LayoutPlanet(ctx, p, false, {}, 0, true).inReach, 1);
    p.planet.nearestDistance = 30;
    EXPECT_EQ(LayoutPlanet(ctx, p, false, {}, 0, true).inReach, 0);
    EXPECT_EQ(LayoutPlanet(ctx, p, true, {}, 0, true).kind, MAPOBJ_LISTED_PLANET);
    p.moving = 1;
    p.nextX = 12;
    p.nextY = 10;
    // The planet is still passed as listed here, so this shows that moving takes precedence over
    // listed when the kind is chosen.
    S_MAPOBJECT moving = LayoutPlanet(ctx, p, true, {}, 0, true);
    EXPECT_EQ(moving.kind, MAPOBJ_MOVING_PLANET);
    // The line runs from the present place to the next one, and the disc is drawn at the next
    // place, x 12, not at the planet's own 10.
    ExpectRect(moving.Extra().moveLineRect, 10, 10, 2, 0, "move line");
    EXPECT_NEAR(moving.Extra().discRect.center().x(), 12, kTol);
    p.arrival = 1;
    EXPECT_EQ(LayoutPlanet(ctx, p, false, {}, 0, true).kind, MAPOBJ_MOVING_PLANET_ALT);

    // Both damage flags are set, and wiped wins: the object is not marked as damaged as well.
    const S_MAPOBJECT wiped = LayoutPlanet(ctx, Planet(1, 5, 5), false, S_PLANETDAMAGE{true, true}, 0, true);
    EXPECT_EQ(wiped.wiped, 1);
    EXPECT_EQ(wiped.damaged, 0);
    const S_MAPOBJECT damaged = LayoutPlanet(ctx, Planet(1, 5, 5), false, S_PLANETDAMAGE{false, true}, 0, true);
    EXPECT_EQ(damaged.wiped, 0);
    EXPECT_EQ(damaged.damaged, 1);
}

// A planet counts as in reach where the server would take a send to it: the
// race's own planet always, none while the race holds no planet, and the
// nearest-planet distance counts for at most half the map (map size 100).
TEST(MapLayout, ReachFollowsTheServersRangeRule) {
    const S_STORAGELINK own(7, 1), other(8, 1);
    // With a map of 100 the distance 70 counts as 50, which is below 55 but not below 45. The own
    // planet has distance 0 and reach 0, which fails the strict comparison, so only its owner
    // brings it in. In the last row 100 counts as 50 and would be within 80, but holding no
    // planets rules it out.
    struct Case {
        const char* name;
        float reach;
        float nearest;
        int32_t state;
        S_STORAGELINK owner;
        bool ownPlanets;
        int inReach;
    } cases[] = {
        {"farther than half the map, reach above half", 55, 70, 1, {}, true, 1},
        {"farther than half the map, reach below half", 45, 70, 1, {}, true, 0},
        {"own planet with no drive", 0, 0, 2, own, true, 1},
        {"another race's planet at no distance", 0, 0, 2, other, true, 0},
        {"no planet of the race's own", 80, 100, 1, {}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        S_MAPLAYOUTCONTEXT ctx = Context();
        ctx.reach = c.reach;
        ctx.ownRace = own;
        ctx.ownPlanets = c.ownPlanets;
        DROP::S_DROPPLANET p = Planet(3, 10, 10);
        p.planet.nearestDistance = c.nearest;
        p.planet.state = c.state;
        p.planet.owner = c.owner;
        EXPECT_EQ(LayoutPlanet(ctx, p, false, {}, 0, true).inReach, c.inReach);
    }
}

TEST(MapLayout, PlanetDescriptionAndColourByKindAndAge) {
    // Texts that show their arguments in order, so the order is what is checked.
    for (int id : {40264, 40265, 40266, 40267, 40268, 40269, 40270, 40271, 40460}) {
        QStringList parts;
        // Seven placeholders are enough for the longest prefix checked below, which shows seven
        // arguments.
        for (int i = 1; i <= 7; ++i) parts << QStringLiteral("%") + QString::number(i);
        CStringTable::Set(id, QString::number(id) + QStringLiteral(":") + parts.join(u'|'));
    }
    S_MAPLAYOUTCONTEXT ctx = Context();
    // Each colour is its own id, stored in the low byte of a COLORREF, which is red. The object's
    // colour has red in bits 16 to 23, so id 24 is expected as 0xFF180000.
    for (int32_t id : {2, 3, 4, 5, 6, 24, 25, 26, 29}) ctx.colors[id].screen = COLORREF(id);
    struct S_CASE {
        int32_t kind;
        bool archive;
        int32_t colorId;
        const char* tip;  // the leading arguments
    };
    // Archive rows add the older turn, 11, and leave industry and population out of the compared
    // part. Kinds 3 and 4 share their texts and differ only by colour, so the colour column is
    // what tells them apart.
    const S_CASE cases[] = {
        {0, false, 2, "40264:4|"},
        {0, true, 24, "40265:4|11|250.00|"},
        {1, false, 3, "40266:Rock|4|250.00|1.50|"},
        {1, true, 24, "40267:Rock|4|11|250.00|1.50|"},
        {2, false, 4, "40268:Rock|4|250.00|1.50|20.00|30.00|"},
        {2, true, 29, "40269:Rock|4|11|250.00|1.50|"},
        {3, false, 6, "40271:Krell|Rock|4|250.00|1.50|20.00|30.00"},
        {3, true, 26, "40270:Krell|Rock|4|11|250.00|1.50|"},
        {4, false, 5, "40271:Krell|Rock|4|250.00|1.50|20.00|30.00"},
        {4, true, 25, "40270:Krell|Rock|4|11|250.00|1.50|"},
    };
    for (const S_CASE& c : cases) {
        DROP::S_DROPPLANET p = Planet(4, 10, 10, 250, u"Rock");
        p.displayKind = c.kind;
        p.planet.dataOrigin = c.archive ? 1 : 0;
        p.planet.olderTurn = 11;
        p.planet.resources = 1.5f;
        p.planet.industry = 20;
        p.planet.population = 30;
        p.planet.owner = S_STORAGELINK(7, 1);
        p.owner.raceName = u"Krell";
        // All rows use the same race, so a colour cached for kind 3 could otherwise answer for
        // kind 4.
        ctx.raceColorCache.clear();
        const S_MAPOBJECT o = LayoutPlanet(ctx, p, false, {}, 0, true);
        EXPECT_EQ(uint32_t(o.color), 0xFF000000u | (uint32_t(c.colorId) << 16)) << c.kind << c.archive;
        EXPECT_TRUE(o.tipText.startsWith(QString::fromLatin1(c.tip))) << o.tipText.toStdString();
    }
    // A listed planet gets its own text, with number and coordinates, although its display kind is
    // still 2.
    const S_MAPOBJECT listed = LayoutPlanet(ctx, Planet(4, 10, 12.5f), true, {}, 0, true);
    EXPECT_TRUE(listed.tipText.startsWith(QStringLiteral("40460:4|10.00|12.50|"))) << listed.tipText.toStdString();
}

// Figures in the tips show two decimals exactly as QString::asprintf("%.2f")
// writes them: a value exactly halfway rounds away from zero (not to the even
// digit as printf does), a negative zero shows as "0.00", tiny negatives as "-0.00".
TEST(MapLayout, TipFiguresShowTwoDecimalsAsQtWritesThem) {
    CStringTable::Set(STRID::MapTipUnidentified, QStringLiteral("%1|%2|%3"));
    // The map is huge and does not wrap, so negative and very large coordinates are not moved
    // before they reach the tip.
    S_MAPLAYOUTCONTEXT ctx = Context(1e30f, true);
    // The text separates its arguments with bars, and field 1, counted from 0, is the x figure
    // under test.
    auto tip = [&](float x) {
        S_UNIDENTIFIEDGROUP g;
        g.record.groups = 1;
        g.record.x = x;
        g.record.y = 1;
        return LayoutUnidentified(ctx, g).tipText.section(u'|', 1, 1);
    };
    // Eighths are exact in binary, so 0.125 is a true halfway case and gives 0.13. 1.005f is
    // stored slightly below its decimal value and gives 1.00, while 99.995f is stored slightly
    // above and gives 100.00.
    const struct {
        float x;
        const char* shown;
    } cases[] = {{0.125f, "0.13"},   {2.625f, "2.63"},
                 {0.375f, "0.38"},   {123456.125f, "123456.13"},
                 {1.005f, "1.00"},   {0.0f, "0.00"},
                 {-0.0f, "0.00"},    {-0.001f, "-0.00"},
                 {-3.125f, "-3.13"}, {1e20f, "100000002004087734272.00"},
                 {3.14159f, "3.14"}, {99.995f, "100.00"}};
    for (const auto& c : cases) EXPECT_EQ(tip(c.x).toStdString(), c.shown) << c.x;
    // And over a spread of values, eighths among them.
    uint32_t seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        // Unsigned arithmetic wraps by definition, so the same sequence of values is tested on
        // every run.
        seed = seed * 1664525u + 1013904223u;
        // Odd rounds give multiples of an eighth below 1000000, which a float holds exactly, so
        // endings such as .125 and .375 are real halfway cases. Even rounds give thousandths below
        // 100000, rounded to the nearest float.
        const float x = i % 2 ? float(seed % 8000000) / 8.0f : float(seed % 100000000) / 1000.0f;
        // An assertion that ends the test keeps one formatting error from being reported thousands
        // of times.
        ASSERT_EQ(tip(x), QString::asprintf("%.2f", double(x))) << x;
    }
}

// A build reads the tip texts once and fills them itself: every text gives
// what the string table's own formatting gives, placeholders of every kind,
// missing arguments and stray percent signs included; and a text the build
// did not read is still taken from the table.
TEST(MapLayout, TipsFilledFromTextsReadOnceEqualTheTablesFormatting) {
    // The empty string is an argument that is present but blank, unlike a missing one. "%4" looks
    // like a placeholder itself, so it shows whether inserted text is scanned again; both
    // formatters must treat it alike.
    const QStringList args{QStringLiteral("one"), QStringLiteral("2.50"), QString(), QStringLiteral("%4")};
    const char16_t* texts[] = {u"",         u"plain",       u"%1|%2|%3", u"%s %d %u %s %s",
                               u"%3%2%1",   u"100%% of %1", u"%%1 %%%s", u"%0 %x %",
                               u"%9 %5 %4", u"trailing %",  u"%1%s%2%d", u"\u0663 is %\u0663"};
    const int id = STRID::MapTipGroup;
    for (const char16_t* text : texts) {
        // The text must be in the table before ReadTipTexts runs, because the context keeps what
        // it read at that moment.
        CStringTable::Set(id, QString::fromUtf16(text));
        S_MAPLAYOUTCONTEXT ctx = Context();
        ReadTipTexts(ctx);
        // The count runs from 0 to 4 inclusive, so each text is also filled with too few
        // arguments.
        for (qsizetype n = 0; n <= args.size(); ++n) {
            const QStringList given = args.mid(0, n);
            EXPECT_EQ(FormatTip(ctx, id, given), CStringTable::Format(id, given))
                << QString::fromUtf16(text).toStdString() << " with " << n << " arguments";
        }
    }
    CStringTable::Set(id, QStringLiteral("read %1"));
    S_MAPLAYOUTCONTEXT ctx = Context();
    ReadTipTexts(ctx);
    CStringTable::Set(id, QStringLiteral("changed %1"));
    // The first context still uses the text it read before the change. The fresh one has read
    // nothing and so takes the present text from the table.
    EXPECT_EQ(FormatTip(ctx, id, {QStringLiteral("x")}), QStringLiteral("read x"));
    EXPECT_EQ(FormatTip(Context(), id, {QStringLiteral("x")}), QStringLiteral("changed x"));
}

// A group's tip is written without a list of strings: its number and mass
// read as the table's own formatting of QString::number and asprintf("%.2f")
// gives them, signs, extremes and halfway masses included.
TEST(MapLayout, GroupTipsShowNumberAndMassAsTheTableFormatsThem) {
    CStringTable::Set(STRID::MapTipGroup, QStringLiteral("Group %1, mass %2"));
    S_MAPLAYOUTCONTEXT ctx = Context();
    ReadTipTexts(ctx);
    // The smallest 32-bit number is written as a subtraction because 2147483648 does not fit an
    // int, and negating it would give a wider type that braces refuse to narrow. 2.675f and 0.005f
    // are stored just below halfway, so they round down to 2.67 and 0.00.
    const struct {
        int32_t number;
        float mass;
    } cases[] = {
        {0, 0.0f},      {9, 24.0f},      {-7, 0.125f},           {2147483647, 1e20f}, {-2147483647 - 1, 3.14159f},
        {120, 99.995f}, {45, 0.005f},    {1000000, 16777215.0f}, {3, 1e-30f},         {12, -0.0f},
        {8, 2.675f},    {77, 1234.5677f}};
    for (const auto& c : cases) {
        S_GROUPFIGURES g;
        g.number = c.number;
        g.mass = c.mass;
        const QString expected = CStringTable::Format(
            STRID::MapTipGroup, {QString::number(c.number), QString::asprintf("%.2f", double(c.mass))});
        EXPECT_EQ(LayoutGroup(ctx, g).tipText, expected) << c.number << " " << c.mass;
    }
}

TEST(MapLayout, OtherRacesTakeTheDocumentsColoursWhenAsked) {
    S_MAPLAYOUTCONTEXT ctx = Context();
    ctx.colors[COLOR_HOSTILE_PLANETS].screen = RGB(0x66, 0, 0);
    int asked = 0;
    // The callback fills both colours for any race, and its result tells whether the race has
    // colours of its own. It counts its calls through a reference, so the context must not be used
    // after the counter is gone.
    ctx.raceColors = [&](const std::u16string& race, COLORREF& friendly, COLORREF& hostile) {
        ++asked;
        friendly = RGB(0, 0x11, 0);
        hostile = RGB(0, 0, 0x22);
        return race == u"Krell";
    };
    DROP::S_DROPPLANET p = Planet(1, 10, 10);
    p.displayKind = 3;
    p.planet.owner = S_STORAGELINK(7, 1);
    p.owner.raceName = u"Krell";
    EXPECT_EQ(uint32_t(LayoutPlanet(ctx, p, false, {}, 0, true).color), 0xFF660000u);
    // Setting the callback is not enough: until documentRaceColors is on, it is not called and the
    // general hostile colour is used.
    EXPECT_EQ(asked, 0);
    ctx.documentRaceColors = true;
    // Clearing the cache keeps a colour found under the former setting from answering for the
    // race.
    ctx.raceColorCache.clear();
    EXPECT_EQ(uint32_t(LayoutPlanet(ctx, p, false, {}, 0, true).color), 0xFF000022u);
    // Asked once per race and rebuild: the cache answers the next planet of the race.
    EXPECT_EQ(uint32_t(LayoutPlanet(ctx, p, false, {}, 0, true).color), 0xFF000022u);
    EXPECT_EQ(asked, 1);
    // The race's hypocentre takes the colour its planets got.
    S_RACEAREA area;
    area.race = S_STORAGELINK(7, 1);
    // The area carries the same race link as the planet's owner, so both lead to one colour.
    EXPECT_EQ(uint32_t(LayoutHypocentre(ctx, u"Krell", area).color), 0xFF000022u);
}

TEST(MapLayout, PlanetAtTheEdgeMovesAllItsPartsTogether) {
    S_MAPLAYOUTCONTEXT ctx = Context();
    // Its label reaches left of 0: the whole planet is placed one map width on.
    const S_MAPOBJECT o = LayoutPlanet(ctx, Planet(1, 0.5f, 50, 0, u"Longname"), false, {}, 0, true);
    // The label is 8 wide and centred on 0.5, so it starts at -3.5. That moves every part by 100,
    // although the disc's centre lies inside the map.
    EXPECT_GE(o.bounds.x(), 0);
    EXPECT_NEAR(o.shapeRect.center().x(), 100.5, kTol);
    EXPECT_NEAR(o.Extra().nameRect.center().x(), 100.5, kTol);
    EXPECT_NEAR(o.Extra().markerRect.center().x(), 100.5, kTol);
    EXPECT_TRUE(o.bounds.contains(o.shapeRect) && o.bounds.contains(o.Extra().nameRect));
    // On a map that does not wrap nothing moves.
    const S_MAPOBJECT plain =
        LayoutPlanet(ctx = Context(100, true), Planet(1, 0.5f, 50, 0, u"Longname"), false, {}, 0, true);
    EXPECT_NEAR(plain.shapeRect.center().x(), 0.5, kTol);
    EXPECT_LT(plain.bounds.x(), 0);
}

TEST(MapLayout, RoutesTakeTheShortWayOnlyWhenTheMapWraps) {
    const DROP::S_DROPPLANET from = Planet(1, 95, 10), to = Planet(2, 5, 10);
    const S_MAPOBJECT wrapped = LayoutRouteLine(Context(), from, &to);
    EXPECT_EQ(wrapped.kind, MAPOBJ_LINE);
    EXPECT_EQ(wrapped.family, MAPFAMILY_ROUTE);
    ExpectRect(wrapped.shapeRect, 95, 10, 10, 0, "wrapped");
    const S_MAPOBJECT plain = LayoutRouteLine(Context(100, true), from, &to);
    ExpectRect(plain.shapeRect, 95, 10, -90, 0, "plain");
    // The shape keeps the width -90, which holds the line's direction, while the bounds are turned
    // round to start at 5 with a positive width.
    ExpectRect(plain.bounds, 5, 10, 90, 0, "plain bounds");
    // A route without a destination planet gives an object of kind MAPOBJ_NONE, not a line of no
    // length.
    EXPECT_EQ(LayoutRouteLine(Context(), from, nullptr).kind, MAPOBJ_NONE);
}

TEST(MapLayout, GroupMarkerMassAndCourse) {
    S_MAPLAYOUTCONTEXT ctx = Context();
    DROP::S_DROPGROUP g;
    g.group.x = 20;
    g.group.y = 30;
    g.group.ships = 2;
    g.group.load = 4;
    g.group.tech[3] = 2;  // cargo technology
    g.group.number = 9;
    g.shipType.drive = 1;
    g.shipType.weapons = 2;
    g.shipType.armament = 1;
    g.shipType.shields = 3;
    g.shipType.cargo = 4;
    // (4 / 2 + 2 x 2 x 0.5 + 3 + 4 + 1) x 2
    EXPECT_FLOAT_EQ(GroupSpaceMass(g), 24.0f);
    // With cargo technology 0 the load adds nothing instead of being divided by zero: (0 + 2 + 3 +
    // 4 + 1) x 2 = 20.
    g.group.tech[3] = 0;
    EXPECT_FLOAT_EQ(GroupSpaceMass(g), 20.0f);

    const S_STORAGELINK link(4, 2);
    const S_MAPOBJECT own = LayoutGroup(ctx, g, link, 2);
    EXPECT_EQ(own.link, link);
    ExpectRect(own.shapeRect, 19.5, 29.5, 1, 1, "marker");
    ctx.colors[COLOR_YOUR_GROUPS].screen = 0x0000FF;
    ctx.colors[COLOR_ENEMY_GROUPS].screen = 0x00FF00;
    // The last argument selects the colour: 2 takes that of your groups and 0 that of enemy
    // groups. 0x0000FF is red in a COLORREF, hence 0xFFFF0000 in the object.
    EXPECT_EQ(uint32_t(LayoutGroup(ctx, g, link, 2).color), 0xFFFF0000u);
    EXPECT_EQ(uint32_t(LayoutGroup(ctx, g, link, 0).color), 0xFF00FF00u);

    DROP::S_DROPPLANET here = Planet(1, 20, 30);
    const S_MAPOBJECT course = LayoutGroupCourse(ctx, g, link, &here);
    // The destination is the group's own place, and the line keeps a tiny length instead of none.
    // The tolerance is 1e-7 because kTol, as large as the length itself, would let zero pass.
    EXPECT_NEAR(course.shapeRect.width(), 0.0001, 1e-7);
    EXPECT_NEAR(course.shapeRect.height(), 0.0001, 1e-7);
    // Unlike a route, a course without a known destination stays a line object, but with a null
    // rectangle.
    const S_MAPOBJECT unknown = LayoutGroupCourse(ctx, g, link, nullptr);
    EXPECT_TRUE(unknown.shapeRect.isNull());
    EXPECT_EQ(unknown.kind, MAPOBJ_LINE);
    // Groups and their courses are most of a large turn's records: they hold no extra parts.
    const S_MAPOBJECTEXTRA* none = &S_MAPOBJECT().Extra();
    EXPECT_EQ(&own.Extra(), none);
    EXPECT_EQ(&course.Extra(), none);
    EXPECT_EQ(&unknown.Extra(), none);
}

TEST(MapLayout, HypocentresShowTheirAreaOnlyWhileSmall) {
    S_MAPLAYOUTCONTEXT ctx = Context();
    S_RACEAREA area;
    area.x = 40;
    area.y = 40;
    area.width = 20;
    area.height = 10;
    area.computed = 1;
    const S_MAPOBJECT small = LayoutHypocentre(ctx, u"Krell", area);
    EXPECT_EQ(small.kind, MAPOBJ_HYPOCENTRE_AREA);
    // The half sizes 10 and 5 are stretched by the square root of 2, so the area drawn is larger
    // than the stored width and height.
    ExpectRect(small.shapeRect, 40 - 10 * 1.4142135, 40 - 5 * 1.4142135, 20 * 1.4142135, 10 * 1.4142135, "area");
    ExpectRect(small.Extra().battleRect, 39, 39, 2, 2, "point");
    // The label's lower left corner sits at (40.5, 39.5), half a unit right of and above the
    // point, so its top is 2 higher.
    ExpectRect(small.Extra().nameRect, 40.5, 39.5 - 2, 5, 2, "label");
    // The limit itself counts as too large: at exactly half the map only the point is shown.
    area.width = 50;  // half the map
    EXPECT_EQ(LayoutHypocentre(ctx, u"Krell", area).kind, MAPOBJ_HYPOCENTRE);
    area.width = 20;
    // An area that has not been computed is not shown either, even with a width that is small
    // enough.
    area.computed = 0;
    EXPECT_EQ(LayoutHypocentre(ctx, u"Krell", area).kind, MAPOBJ_HYPOCENTRE);
}

TEST(MapLayout, NotesSitOnTheirPoint) {
    S_MAPLAYOUTCONTEXT ctx = Context();
    const S_MAPOBJECT text = LayoutNote(ctx, S_MAPNOTE{0, 1, u"hello", 30, 40, 0, 0, 5});
    EXPECT_EQ(text.kind, MAPOBJ_NOTE);
    EXPECT_EQ(text.number, 5);
    // The point is the lower left corner of the text, so a height of 2 puts the top at 40 - 2 =
    // 38.
    ExpectRect(text.shapeRect, 30, 38, 5, 2, "text");
    const S_MAPOBJECT editing = LayoutNote(ctx, S_MAPNOTE{1 | 2, 1, u"hello", 30, 40, 0, 0, 6});
    EXPECT_EQ(editing.kind, MAPOBJ_NOTE_MARKED);
    // With flags 1 and 2 set the object carries no text, although the note still has it.
    EXPECT_TRUE(editing.name.empty());
    const S_MAPOBJECT arrow = LayoutNote(ctx, S_MAPNOTE{0, 2, u"", 30, 40, -10, 5, 7});
    // The arrow runs from (30, 40) to (20, 45). Its shape is that box widened by half a unit on
    // each side, while discRect keeps the signed vector, which gives the arrow its direction.
    ExpectRect(arrow.shapeRect, 19.5, 39.5, 11, 6, "arrow");
    ExpectRect(arrow.Extra().discRect, 30, 40, -10, 5, "arrow vector");
}

TEST(MapLayout, RuleResultPutsTextUnderTheNameAndSizesTheCircles) {
    S_MAPLAYOUTCONTEXT ctx = Context();
    S_MAPOBJECT planet = LayoutPlanet(ctx, Planet(4, 50, 50, 0, u"Abc"), false, {}, 0, true);
    S_MAPRULERESULT result;
    result.text = u"1234567";
    ApplyRuleResult(ctx, planet, result);
    EXPECT_EQ(planet.Extra().rule.text, u"1234567");
    // The text is 7 wide and centred on the planet, 50 - 3.5 = 46.5, and starts where the name
    // ends.
    ExpectRect(planet.Extra().ruleTextRect, 46.5, planet.Extra().nameRect.bottom(), 7, 2, "rule text");
    // Applying the result must also enlarge the bounds, since the text lies below all that the
    // layout had placed there.
    EXPECT_TRUE(planet.bounds.contains(planet.Extra().ruleTextRect));

    S_MAPOBJECT radius = LayoutRadius(planet, MAPOBJ_RADIUS2);
    result.radius = 3;
    result.radius2 = 5;
    ApplyRuleResult(ctx, radius, result);
    // This kind takes radius2, 5, and not radius, 3: the square runs from 45 to 55 around the
    // planet's centre.
    ExpectRect(radius.shapeRect, 45, 45, 10, 10, "second radius");
    EXPECT_EQ(radius.bounds, radius.shapeRect);

    S_MAPOBJECT group;
    group.kind = MAPOBJ_GROUP;
    // The result still holds a text and both radii, but a group takes none of them and keeps
    // reading the shared defaults.
    ApplyRuleResult(ctx, group, result);
    EXPECT_TRUE(group.Extra().rule.text.empty());
    EXPECT_EQ(&group.Extra(), &S_MAPOBJECT().Extra()) << "a rule gave a group parts of its own";
}

}  // namespace
