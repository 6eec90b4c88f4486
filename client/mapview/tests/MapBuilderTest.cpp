// The objects of a whole turn, built from a turn database that the report
// parser filled from tests/data/map_t12.rep (map size 200, wrapping).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "MapTestSupport.h"
#include "client/mapview/MapObjectBuilder.h"
#include "client/turndata/GameDBView.h"

namespace {

class MapBuilder : public ::testing::Test {
protected:
    EMapBuild Build(S_MAPBUILDINPUT input = S_MAPBUILDINPUT()) {
        input.measurer = &measurer;
        return BuildMapObjects(game.DB(), input, result, ctx);
    }
    std::vector<const S_MAPOBJECT*> OfKind(int32_t kind) const {
        std::vector<const S_MAPOBJECT*> out;
        for (const S_MAPOBJECT& o : result.objects)
            if (o.kind == kind) out.push_back(&o);
        return out;
    }
    const S_MAPOBJECT* PlanetNamed(const std::u16string& name) const {
        for (const S_MAPOBJECT& o : result.objects)
            if (o.name == name && o.kind >= MAPOBJ_MOVING_PLANET && o.kind <= MAPOBJ_LISTED_PLANET &&
                o.kind != MAPOBJ_WIPED)
                return &o;
        return nullptr;
    }

    CMapTestGame game;
    CFixedMeasurer measurer;
    S_MAPRENDERRESULT result;
    S_MAPLAYOUTCONTEXT ctx;
};

TEST_F(MapBuilder, EveryPlanetGivesOneRecordFollowedByItsTwoCircles) {
    ASSERT_EQ(Build(), EMapBuild::Done);
    EXPECT_FLOAT_EQ(result.mapSize, 200.0f);
    size_t planets = 0;
    for (size_t i = 0; i < result.objects.size(); ++i) {
        const S_MAPOBJECT& o = result.objects[i];
        if (o.kind != MAPOBJ_PLANET && o.kind != MAPOBJ_LISTED_PLANET && o.kind != MAPOBJ_MOVING_PLANET &&
            o.kind != MAPOBJ_MOVING_PLANET_ALT)
            continue;
        ++planets;
        ASSERT_LT(i + 2, result.objects.size());
        EXPECT_EQ(result.objects[i + 1].kind, MAPOBJ_RADIUS);
        EXPECT_EQ(result.objects[i + 2].kind, MAPOBJ_RADIUS2);
        EXPECT_EQ(result.objects[i + 1].link, o.link);
        EXPECT_EQ(result.objects[i + 2].number, o.number);
        EXPECT_EQ(o.numberText, u"#" + QString::number(o.number).toStdU16String());
        EXPECT_FALSE(o.tipText.isEmpty()) << o.number;
    }
    EXPECT_EQ(planets, 12u);
    EXPECT_EQ(OfKind(MAPOBJ_RADIUS).size(), 12u);

    const S_MAPOBJECT* home = PlanetNamed(u"Zorgonia");
    ASSERT_TRUE(home);
    EXPECT_EQ(home->kind, MAPOBJ_PLANET);
    EXPECT_EQ(home->number, 1);
    EXPECT_FLOAT_EQ(home->x, 10.0f);
    // Size 1000 at G 1: radius 4.
    EXPECT_NEAR(home->shapeRect.width(), 8.0, 1e-4);
    // Planets of the "Unreachable" list are listed planets with the small disc.
    const S_MAPOBJECT* rock = PlanetNamed(u"Rock");
    ASSERT_TRUE(rock);
    EXPECT_EQ(rock->kind, MAPOBJ_LISTED_PLANET);
    EXPECT_NEAR(rock->shapeRect.width(), 0.6, 1e-4);
    // The battle at Krellhome surrounds it.
    const S_MAPOBJECT* krell = PlanetNamed(u"Krellhome");
    ASSERT_TRUE(krell);
    EXPECT_NE(krell->battleStyle, 0);
    EXPECT_GT(krell->battleRect.width(), 0);
    EXPECT_EQ(home->battleStyle, 0);
}

TEST_F(MapBuilder, DamagesMarkWipedAndDamagedPlanets) {
    ASSERT_EQ(Build(), EMapBuild::Done);
    const auto wiped = OfKind(MAPOBJ_WIPED);
    ASSERT_EQ(wiped.size(), 1u);
    EXPECT_EQ(wiped[0]->shapeRect.width(), 60);
    // The wiped mark comes first: damages are the first pass.
    EXPECT_EQ(result.objects.front().kind, MAPOBJ_WIPED);
    const S_MAPOBJECT* outpost = PlanetNamed(u"Outpost");
    const S_MAPOBJECT* krellhome = PlanetNamed(u"Krellhome");
    const S_MAPOBJECT* home = PlanetNamed(u"Zorgonia");
    ASSERT_TRUE(outpost && krellhome && home);
    EXPECT_EQ(wiped[0]->link, outpost->link);
    EXPECT_NEAR(wiped[0]->shapeRect.center().x(), 120, 1e-4);
    EXPECT_EQ(outpost->wiped, 1);
    EXPECT_EQ(outpost->damaged, 0);
    EXPECT_EQ(krellhome->wiped, 0);
    EXPECT_EQ(krellhome->damaged, 1);
    EXPECT_EQ(home->wiped + home->damaged, 0);
}

TEST_F(MapBuilder, GroupsInSpaceWithTheirCourses) {
    ASSERT_EQ(Build(), EMapBuild::Done);
    const auto groups = OfKind(MAPOBJ_GROUP);
    // Launched, in space and transferred groups; not those in orbit or upgrading.
    EXPECT_EQ(groups.size(), 5u);
    for (size_t i = 0; i < result.objects.size(); ++i) {
        if (result.objects[i].kind != MAPOBJ_GROUP) continue;
        ASSERT_LT(i + 1, result.objects.size());
        const S_MAPOBJECT& course = result.objects[i + 1];
        EXPECT_EQ(course.kind, MAPOBJ_LINE);
        EXPECT_EQ(course.family, MAPFAMILY_GROUP);
        EXPECT_EQ(course.link, result.objects[i].link);
        EXPECT_GT(result.objects[i].mass, 0);
    }
}

TEST_F(MapBuilder, UnidentifiedAndIncomingGroupsKeepTheirTracks) {
    ASSERT_EQ(Build(), EMapBuild::Done);
    const auto unidentified = OfKind(MAPOBJ_UNIDENTIFIED_GROUP);
    const auto incoming = OfKind(MAPOBJ_INCOMING_GROUP);
    EXPECT_FALSE(unidentified.empty());
    EXPECT_EQ(incoming.size(), 2u);
    for (const S_MAPOBJECT* o : incoming) {
        ASSERT_TRUE(result.tracks.count(o->link));
        const auto& track = result.tracks.at(o->link);
        ASSERT_EQ(track.size(), 2u);
        EXPECT_EQ(track[0].kind, MAPOBJ_TRACK);
        EXPECT_EQ(track[1].kind, MAPOBJ_LINE);
    }
    for (const S_MAPOBJECT* o : unidentified) {
        EXPECT_EQ(o->family, MAPFAMILY_UNIDENTIFIED);
        EXPECT_TRUE(result.tracks.count(o->link));
    }
    // Kind 17 never enters the main list.
    EXPECT_TRUE(OfKind(MAPOBJ_TRACK).empty());
}

TEST_F(MapBuilder, RoutesLinksAreasAndHypocentres) {
    ASSERT_EQ(Build(), EMapBuild::Done);
    size_t routes = 0;
    for (const S_MAPOBJECT& o : result.objects)
        if (o.kind == MAPOBJ_LINE && o.family == MAPFAMILY_ROUTE) ++routes;
    EXPECT_GE(routes, 3u);
    const auto links = OfKind(MAPOBJ_LINK_LINE);
    ASSERT_GE(links.size(), 2u);
    for (const S_MAPOBJECT* l : links) {
        EXPECT_EQ(l->points.size(), 2u);
        EXPECT_FALSE(l->link2.IsNone());
    }
    const auto areas = OfKind(MAPOBJ_AREA);
    ASSERT_FALSE(areas.empty());
    EXPECT_EQ(areas.front()->battleStyle, 1);  // the first field is closed
    EXPECT_FALSE(areas.front()->link.IsNone());
    size_t hypocentres = OfKind(MAPOBJ_HYPOCENTRE).size() + OfKind(MAPOBJ_HYPOCENTRE_AREA).size();
    EXPECT_EQ(hypocentres, 2u);  // the races with planets of their own: Zorgons and Krell
}

TEST_F(MapBuilder, EdgePlanetAndWrapSwitch) {
    ASSERT_EQ(Build(), EMapBuild::Done);
    // Edge (195, 195) on a map of 200: its label reaches past the bottom edge, which is fine.
    const S_MAPOBJECT* edge = PlanetNamed(u"Edge");
    ASSERT_TRUE(edge);
    EXPECT_GE(edge->bounds.x(), 0);
    EXPECT_GE(edge->bounds.y(), 0);
    // The route from Zorgonia (10, 10) to nothing across the edge; the group course from
    // Edge to Кассиопея (30, 10) crosses the corner the short way.
    bool shortWay = false;
    for (const S_MAPOBJECT& o : result.objects)
        if (o.kind == MAPOBJ_LINE && o.family == MAPFAMILY_GROUP && std::abs(o.shapeRect.width()) < 100 && o.x > 190)
            shortWay = true;
    EXPECT_TRUE(shortWay);

    S_MAPBUILDINPUT plain;
    plain.noWrap = true;
    ASSERT_EQ(Build(plain), EMapBuild::Done);
    for (const S_MAPOBJECT& o : result.objects)
        if (o.kind == MAPOBJ_LINE && o.family == MAPFAMILY_GROUP && o.x > 190) {
            EXPECT_GT(std::abs(o.shapeRect.width()), 100);
        }
}

TEST_F(MapBuilder, NotesComeLastAndAChangeDuringTheBuildIsReported) {
    S_MAPBUILDINPUT input;
    input.notes = [](std::vector<S_MAPNOTE>& notes) {
        notes = {S_MAPNOTE{0, 1, u"note", 1, 2, 0, 0, 1}, S_MAPNOTE{2, 2, u"", 3, 4, 5, 6, 2}};
        return true;
    };
    ASSERT_EQ(Build(input), EMapBuild::Done);
    ASSERT_GE(result.objects.size(), 2u);
    EXPECT_EQ(result.objects[result.objects.size() - 2].kind, MAPOBJ_NOTE);
    EXPECT_EQ(result.objects.back().kind, MAPOBJ_NOTE_MARKED);
    input.notes = [](std::vector<S_MAPNOTE>&) { return false; };
    EXPECT_EQ(Build(input), EMapBuild::NotesChanged);
}

TEST_F(MapBuilder, CancelStopsWithinOneRecord) {
    int asked = 0;
    S_MAPBUILDINPUT input;
    input.cancelled = [&] { return ++asked > 5; };
    EXPECT_EQ(Build(input), EMapBuild::Cancelled);
    EXPECT_EQ(asked, 6);
}

TEST_F(MapBuilder, ATrackCountAboveFiveGivesFiveSteps) {
    {
        CObjectLock<CGameDB> lock(&game.DB());
        CGameDBView view(game.DB(), CGameDBView::AllAccess);
        ASSERT_TRUE(view);
        bool edited = false;
        view.ForEachOfKind<RK_UNIDENTIFIED>(kKeyReport, [&](const S_STORAGELINK&, S_UNIDENTIFIEDRECORD* r) {
            r->candidates = 9;
            r->groups = 0;  // and a damaged count
            edited = true;
            return false;
        });
        ASSERT_TRUE(edited);
    }
    ASSERT_EQ(Build(), EMapBuild::Done);
    const auto unidentified = OfKind(MAPOBJ_UNIDENTIFIED_GROUP);
    ASSERT_FALSE(unidentified.empty());
    EXPECT_EQ(result.tracks.at(unidentified.front()->link).size(), 5u);
    EXPECT_NEAR(unidentified.front()->shapeRect.width(), 1.0, 1e-4);
}

TEST_F(MapBuilder, AnEmptyDatabaseBuildsNothing) {
    CMapTestGame other;
    AUTO::CSmartPtr<CGameDBRegistry> registry = other.Registry();
    const uint16_t revision = registry->Create(u"Zorgons", 13, 0xFFFF);
    AUTO::CSmartPtr<CGameDB> empty = registry->Find(S_GAMEKEY(13, revision, u"Zorgons"));
    ASSERT_TRUE(empty);
    S_MAPBUILDINPUT input;
    input.measurer = &measurer;
    ASSERT_EQ(BuildMapObjects(*empty, input, result, ctx), EMapBuild::Done);
    EXPECT_TRUE(result.objects.empty());
    EXPECT_FLOAT_EQ(result.mapSize, 0.0f);
}

}  // namespace
