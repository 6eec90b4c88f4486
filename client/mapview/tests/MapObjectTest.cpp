// The map records' defaults and the drawing order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include "client/mapview/MapObject.h"

namespace {

S_MAPOBJECT Obj(int32_t kind, double width = 1, uint8_t selected = 0, int32_t number = -1) {
    S_MAPOBJECT o;
    o.kind = kind;
    o.shapeRect = QRectF(0, 0, width, width);
    o.selected = selected;
    o.number = number;
    return o;
}

TEST(MapObject, DefaultsMarkNothingAndUseTranslucentRadiusColours) {
    const S_MAPOBJECT o;
    EXPECT_EQ(o.link.page, -1);
    EXPECT_EQ(o.Extra().trackFrom.page, -1);
    EXPECT_EQ(o.Extra().trackTo.page, -1);
    EXPECT_EQ(o.link2.page, -1);
    EXPECT_EQ(o.kind, 0);
    EXPECT_EQ(o.ringState, 3);
    EXPECT_EQ(o.color, -1);
    EXPECT_EQ(o.color2, -1);
    EXPECT_EQ(o.number, -1);
    EXPECT_EQ(o.selected, 0);
    EXPECT_TRUE(o.points.empty());
    const S_MAPRULERESULT r;
    EXPECT_EQ(r.defaultColor, 1);
    EXPECT_EQ(r.color, -1);
    EXPECT_EQ(uint32_t(r.radiusColor), 0x20FFFFFFu);
    EXPECT_EQ(uint32_t(r.radiusColor2), 0x20FFFFFFu);
    EXPECT_EQ(r.radius, 0.0f);
}

// A record's extra parts are its own: a copy changes apart from the record it
// came from, and a copy of a record without them reads their defaults again.
TEST(MapObject, ExtraPartsAreCopiedDeeplyAndReadAsDefaultsUntilWritten) {
    S_MAPOBJECT planet;
    EXPECT_EQ(&planet.Extra(), &S_MAPOBJECT().Extra()) << "parts made by reading them";
    planet.EditExtra().rule.text = u"capital";
    planet.EditExtra().nameRect = QRectF(1, 2, 3, 4);

    S_MAPOBJECT copy = planet;
    copy.EditExtra().rule.text = u"colony";
    EXPECT_EQ(planet.Extra().rule.text, u"capital") << "a copy shares its parts";
    EXPECT_EQ(copy.Extra().nameRect, QRectF(1, 2, 3, 4));

    copy = S_MAPOBJECT();
    EXPECT_TRUE(copy.Extra().rule.text.empty());
    EXPECT_EQ(copy.Extra().nameRect, QRectF());
    copy = planet;
    EXPECT_EQ(copy.Extra().rule.text, u"capital");

    S_MAPOBJECT moved = std::move(copy);
    EXPECT_EQ(moved.Extra().rule.text, u"capital");
}

TEST(MapObject, CopiesArePairwiseIndependent) {
    S_MAPOBJECT a = Obj(MAPOBJ_AREA);
    a.points = {QPointF(1, 2), QPointF(3, 4)};
    a.name = u"Zone";
    S_MAPOBJECT b = a;
    b.points[0] = QPointF(9, 9);
    b.name += u"!";
    EXPECT_EQ(a.points[0], QPointF(1, 2));
    EXPECT_EQ(a.name, u"Zone");
}

TEST(MapDrawingOrder, RuleByRule) {
    struct S_CASE {
        const char* what;
        S_MAPOBJECT a, b;
        bool aFirst, bFirst;
    };
    const S_CASE cases[] = {
        {"higher kind underneath", Obj(MAPOBJ_RADIUS), Obj(MAPOBJ_PLANET), true, false},
        {"groups on top of everything", Obj(MAPOBJ_HYPOCENTRE_AREA), Obj(MAPOBJ_GROUP), true, false},
        {"moving planets over ordinary ones", Obj(MAPOBJ_PLANET, 50), Obj(MAPOBJ_MOVING_PLANET, 1), true, false},
        {"listed planets under all planets", Obj(MAPOBJ_LISTED_PLANET, 0.1), Obj(MAPOBJ_PLANET, 9), true, false},
        {"selected planet over a larger one", Obj(MAPOBJ_PLANET, 9, 0), Obj(MAPOBJ_PLANET, 1, 1), true, false},
        {"selection ignored for other kinds", Obj(MAPOBJ_GROUP, 1, 1), Obj(MAPOBJ_GROUP, 2, 0), false, true},
        {"larger shapes underneath", Obj(MAPOBJ_LINE, 5), Obj(MAPOBJ_LINE, 2), true, false},
        {"equal ranks: neither first", Obj(MAPOBJ_PLANET, 2), Obj(MAPOBJ_PLANET, 2), false, false},
    };
    for (const S_CASE& c : cases) {
        EXPECT_EQ(MapObjectComesBefore(c.a, c.b), c.aFirst) << c.what;
        EXPECT_EQ(MapObjectComesBefore(c.b, c.a), c.bFirst) << c.what;
    }
}

TEST(MapDrawingOrder, SortedListPaintsKindsFromAreasUpToGroups) {
    std::vector<S_MAPOBJECT> objects;
    const int32_t kinds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18};
    for (int round = 0; round < 3; ++round)
        for (int32_t k : kinds) objects.push_back(Obj(k, 1 + round));
    objects.push_back(Obj(MAPOBJ_PLANET, 0.5, 1, 42));  // small but selected
    std::mt19937 rng(7);
    std::shuffle(objects.begin(), objects.end(), rng);
    SortMapObjects(objects);

    std::vector<int32_t> order;
    for (const S_MAPOBJECT& o : objects)
        if (order.empty() || order.back() != o.kind) order.push_back(o.kind);
    EXPECT_EQ(order, (std::vector<int32_t>{18, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    for (size_t i = 1; i < objects.size(); ++i) EXPECT_FALSE(MapObjectComesBefore(objects[i], objects[i - 1]));
    // The selected planet is the last of the planets, after larger unselected ones.
    auto lastPlanet = std::find_if(objects.rbegin(), objects.rend(), [](auto& o) { return o.kind == MAPOBJ_PLANET; });
    EXPECT_EQ(lastPlanet->number, 42);
}

TEST(MapDrawingOrder, WidthThatIsNotANumberStillSortsSafely) {
    std::vector<S_MAPOBJECT> objects;
    for (int i = 0; i < 200; ++i) objects.push_back(Obj(MAPOBJ_LINE, i % 7 == 0 ? std::nan("") : double(i % 13)));
    SortMapObjects(objects);
    for (size_t i = 1; i < objects.size(); ++i) EXPECT_FALSE(MapObjectComesBefore(objects[i], objects[i - 1]));
}

// Records of equal rank are drawn in the order the sort leaves them in, and
// the pictures depend on it (a group of one colour over one of another): the
// order must be that of std::sort over the three figures themselves, ties
// included, whatever form the figures take on the way.
TEST(MapDrawingOrder, TiesComeInTheOrderOfASortOverTheFigures) {
    struct S_CASE {
        const char* what;
        int32_t oddKind;  // a kind mixed in among the usual ones (0: none)
        bool selection;   // the selected byte given by a function of the record
    };
    const S_CASE cases[] = {
        {"the kinds the layouts make", 0, false},
        {"with a selection", 0, true},
        {"with a kind no layout makes", 1 << 24, false},
        {"with a negative kind", -3, true},
    };
    for (const S_CASE& c : cases) {
        // Few distinct widths, so that most records tie with others; signed
        // widths (lines run either way), both zeros and no number at all.
        const double widths[] = {0.0, -0.0, 1.5, 1.5, -2.0, 7.0, std::nan(""), 1e-40, -1e-40, 3.0};
        std::vector<S_MAPOBJECT> objects;
        std::mt19937 rng(11);
        for (int i = 0; i < 6000; ++i) {
            int32_t kind = int32_t(rng() % 18) + 1;
            if (c.oddKind && i % 97 == 0) kind = c.oddKind;
            objects.push_back(Obj(kind, widths[rng() % std::size(widths)], uint8_t(rng() % 3 == 0), i));
        }
        std::function<uint8_t(const S_MAPOBJECT&)> selectedOf;
        if (c.selection) selectedOf = [](const S_MAPOBJECT& o) { return uint8_t(o.number % 5 == 0); };

        struct S_FIGURES {
            int32_t kind;
            uint8_t selected;
            double width;
            uint32_t index;
        };
        std::vector<S_FIGURES> figures;
        for (size_t i = 0; i < objects.size(); ++i) {
            const S_MAPOBJECT& o = objects[i];
            const uint8_t selected = o.kind != MAPOBJ_PLANET ? 0 : selectedOf ? selectedOf(o) : o.selected;
            const double w = o.shapeRect.width();
            figures.push_back({o.kind, selected, std::isnan(w) ? 0.0 : w, uint32_t(i)});
        }
        std::sort(figures.begin(), figures.end(), [](const S_FIGURES& a, const S_FIGURES& b) {
            if (a.kind != b.kind) return a.kind > b.kind;
            if (a.selected != b.selected) return a.selected < b.selected;
            return a.width > b.width;
        });
        std::vector<uint32_t> expected;
        for (const S_FIGURES& f : figures) expected.push_back(f.index);
        EXPECT_EQ(DrawingOrder(objects, selectedOf), expected) << c.what;
    }
}

}  // namespace
