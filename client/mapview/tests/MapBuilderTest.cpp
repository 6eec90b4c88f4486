// The objects of a whole turn, built from a turn database that the report
// parser filled from tests/data/map_t12.rep (map size 200, wrapping).
#include <gtest/gtest.h>

#include <QThreadPool>
#include <algorithm>
#include <bit>
#include <cstdio>
#include <map>
#include <string>

#include "MapTestSupport.h"
#include "client/foundation/ObjectLock.h"
#include "client/mapview/MapObjectBuilder.h"
#include "client/turndata/GameDBView.h"
#include "testsupport/GeneratedReport.h"

namespace {

// Builds the sample turn into the fixture's own result, which the lookups below then search. The
// pointers they return lead into result.objects, so they must not be used after another Build,
// which fills the same storage.
class MapBuilder : public ::testing::Test {
protected:
    // The input is taken by value, so the measurer can be put in without touching the caller's
    // copy. A measurer set by the caller is replaced.
    EMapBuild Build(S_MAPBUILDINPUT input = S_MAPBUILDINPUT()) {
        input.measurer = &measurer;
        return BuildMapObjects(game.DB(), input, result, ctx);
    }
    // Keeps the order of the build, so front() of the returned list is the first record of that
    // kind.
    std::vector<const S_MAPOBJECT*> OfKind(int32_t kind) const {
        std::vector<const S_MAPOBJECT*> out;
        for (const S_MAPOBJECT& o : result.objects)
            if (o.kind == kind) out.push_back(&o);
        return out;
    }
    // Accepts the kinds from MAPOBJ_MOVING_PLANET to MAPOBJ_LISTED_PLANET but leaves out the wiped
    // mark, so a wiped planet is found by its own record and not by the mark laid over it. Gives
    // null when no planet has the name, which callers must check before reading a field.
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
    // Goes by index because the rule is about neighbours: a planet at i owns the records at i + 1
    // and i + 2.
    for (size_t i = 0; i < result.objects.size(); ++i) {
        const S_MAPOBJECT& o = result.objects[i];
        if (o.kind != MAPOBJ_PLANET && o.kind != MAPOBJ_LISTED_PLANET && o.kind != MAPOBJ_MOVING_PLANET &&
            o.kind != MAPOBJ_MOVING_PLANET_ALT)
            continue;
        ++planets;
        // An ASSERT, not an EXPECT, since a planet too near the end of the list would make the
        // next lines read past it.
        ASSERT_LT(i + 2, result.objects.size());
        EXPECT_EQ(result.objects[i + 1].kind, MAPOBJ_RADIUS);
        EXPECT_EQ(result.objects[i + 2].kind, MAPOBJ_RADIUS2);
        EXPECT_EQ(result.objects[i + 1].link, o.link);
        EXPECT_EQ(result.objects[i + 2].number, o.number);
        EXPECT_EQ(o.Extra().numberText, u"#" + QString::number(o.number).toStdU16String());
        EXPECT_FALSE(o.tipText.isEmpty()) << o.number;
    }
    // Counting the planets shows that the loop really checked some, and the equal number of radius
    // records shows that no circle stands without its planet.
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
    // A width of 0.6 is a radius of 0.3, against the radius of 4 that the home planet gets from
    // its size.
    EXPECT_NEAR(rock->shapeRect.width(), 0.6, 1e-4);
    // The battle at Krellhome surrounds it.
    const S_MAPOBJECT* krell = PlanetNamed(u"Krellhome");
    ASSERT_TRUE(krell);
    EXPECT_NE(krell->battleStyle, 0);
    EXPECT_GT(krell->Extra().battleRect.width(), 0);
    // The home planet is the counterexample: without a battle the style stays 0.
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
    // The mark carries the storage link of its planet, which is how the two records can be matched
    // although they stand far apart in the list.
    EXPECT_EQ(wiped[0]->link, outpost->link);
    // At a width of 60 around x 120 the mark reaches from 90 to 150.
    EXPECT_NEAR(wiped[0]->shapeRect.center().x(), 120, 1e-4);
    // The two flags exclude each other here: a wiped planet is not also reported as damaged, and a
    // damaged one is not wiped.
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
    // A group's course must be the very next record and carry the same link, so again the list is
    // walked by index.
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
        // Tracks are kept outside the main list under the storage link of their group. The count
        // is checked first because at() throws for a link that is not there.
        ASSERT_TRUE(result.tracks.count(o->link));
        const auto& track = result.tracks.at(o->link);
        // An incoming group has exactly two steps, the track record first and the line after it.
        ASSERT_EQ(track.size(), 2u);
        EXPECT_EQ(track[0].kind, MAPOBJ_TRACK);
        EXPECT_EQ(track[1].kind, MAPOBJ_LINE);
    }
    for (const S_MAPOBJECT* o : unidentified) {
        EXPECT_EQ(o->family, MAPFAMILY_UNIDENTIFIED);
        // For an unidentified group only the presence of a track is checked here; the number of
        // its steps depends on the record's candidates.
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
        // A link line holds its ends as two points, and link2 must name a second record besides
        // the one in link.
        EXPECT_EQ(l->points.size(), 2u);
        EXPECT_FALSE(l->link2.IsNone());
    }
    const auto areas = OfKind(MAPOBJ_AREA);
    ASSERT_FALSE(areas.empty());
    EXPECT_EQ(areas.front()->battleStyle, 1);  // the first field is closed
    EXPECT_FALSE(areas.front()->link.IsNone());
    // A hypocentre comes out as one of two kinds, so both are added up and the test does not
    // depend on which kind a race gets.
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
    // From x 195 to x 30 the plain way is 165 long, while across the edge it is 30 + 200 - 195 =
    // 35. A width under 100 therefore tells the short way from the long one, and x above 190 picks
    // the courses that start near the right edge.
    for (const S_MAPOBJECT& o : result.objects)
        if (o.kind == MAPOBJ_LINE && o.family == MAPFAMILY_GROUP && std::abs(o.shapeRect.width()) < 100 && o.x > 190)
            shortWay = true;
    EXPECT_TRUE(shortWay);

    // The same turn without wrapping: the course now has to take the plain way of 165, which is
    // above the limit of 100.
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
    // The callback fills the list of notes and returns whether it could do so consistently. The
    // two notes must come out in the order given, the second one as a marked note.
    input.notes = [](std::vector<S_MAPNOTE>& notes) {
        notes = {S_MAPNOTE{0, 1, u"note", 1, 2, 0, 0, 1}, S_MAPNOTE{2, 2, u"", 3, 4, 5, 6, 2}};
        return true;
    };
    ASSERT_EQ(Build(input), EMapBuild::Done);
    ASSERT_GE(result.objects.size(), 2u);
    EXPECT_EQ(result.objects[result.objects.size() - 2].kind, MAPOBJ_NOTE);
    EXPECT_EQ(result.objects.back().kind, MAPOBJ_NOTE_MARKED);
    // A false answer ends the build with its own outcome, so a caller can tell changed notes from
    // a cancelled build.
    input.notes = [](std::vector<S_MAPNOTE>&) { return false; };
    EXPECT_EQ(Build(input), EMapBuild::NotesChanged);
}

TEST_F(MapBuilder, CancelStopsWithinOneRecord) {
    int asked = 0;
    S_MAPBUILDINPUT input;
    // Answers no five times and yes at the sixth question.
    input.cancelled = [&] { return ++asked > 5; };
    EXPECT_EQ(Build(input), EMapBuild::Cancelled);
    // Exactly six questions mean that the build asked no further once it was told to stop.
    EXPECT_EQ(asked, 6);
}

TEST_F(MapBuilder, ATrackCountAboveFiveGivesFiveSteps) {
    {
        // The edit is made under the database's lock, and the block ends both the view and the
        // lock before the build starts.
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
        // Without an edited record the checks below would look at the data of the plain sample
        // turn and prove nothing.
        ASSERT_TRUE(edited);
    }
    ASSERT_EQ(Build(), EMapBuild::Done);
    const auto unidentified = OfKind(MAPOBJ_UNIDENTIFIED_GROUP);
    ASSERT_FALSE(unidentified.empty());
    // Nine candidates were stored, but the track is cut to five steps.
    EXPECT_EQ(result.tracks.at(unidentified.front()->link).size(), 5u);
    // A group count of 0 must not make the mark vanish: it is still one unit wide.
    EXPECT_NEAR(unidentified.front()->shapeRect.width(), 1.0, 1e-4);
}

TEST_F(MapBuilder, AnEmptyDatabaseBuildsNothing) {
    CMapTestGame other;
    AUTO::CSmartPtr<CGameDBRegistry> registry = other.Registry();
    // Creates a game without importing a report into it. The revision that Create returns is part
    // of the key, so Find needs it to reach this very database.
    const uint16_t revision = registry->Create(u"Zorgons", 13, 0xFFFF);
    AUTO::CSmartPtr<CGameDB> empty = registry->Find(S_GAMEKEY(13, revision, u"Zorgons"));
    ASSERT_TRUE(empty);
    S_MAPBUILDINPUT input;
    input.measurer = &measurer;
    ASSERT_EQ(BuildMapObjects(*empty, input, result, ctx), EMapBuild::Done);
    EXPECT_TRUE(result.objects.empty());
    // With no report there is no map size either, and the build still counts as done.
    EXPECT_FLOAT_EQ(result.mapSize, 0.0f);
}

// ---- The groups' records laid out on several threads --------------------------

// Every field of a record written out exactly (floats by their bits), so that
// two builds compare record by record and a difference names its field.
std::string RecordText(const S_MAPOBJECT& o) {
    // The thread tests compare builds only through this text, so a field added to S_MAPOBJECT has
    // to be written here as well or a difference in it goes unnoticed.
    std::string t;
    auto link = [&](const char* name, const S_STORAGELINK& l) {
        t += name + std::to_string(l.page) + ":" + std::to_string(l.slot) + " ";
    };
    // The %a format writes the value exactly in hexadecimal, so two numbers that differ in their
    // last bit give different texts, where rounded decimals could look the same. A float widened
    // to double keeps its value.
    auto num = [&](const char* name, double v) {
        char text[64];
        std::snprintf(text, sizeof text, "%s%a ", name, v);
        t += text;
    };
    auto rect = [&](const char* name, const CMapRect& r) {
        t += name;
        // The comma operator runs the calls from left to right, so the four numbers stand in the
        // same order in every text.
        num("", r.x()), num("", r.y()), num("", r.width()), num("", r.height());
    };
    // The closing bar marks where the text ends, so an empty name or one with trailing blanks
    // still shows as a difference.
    auto text = [&](const char* name, const std::u16string& s) {
        t += name + QString::fromStdU16String(s).toStdString() + "| ";
    };
    link("link ", o.link), link("link2 ", o.link2), link("from ", o.Extra().trackFrom), link("to ", o.Extra().trackTo);
    num("x ", o.x), num("y ", o.y), num("mass ", o.mass), num("tx ", o.targetX), num("ty ", o.targetY);
    text("ruletext ", o.Extra().rule.text);
    t += "rule " + std::to_string(o.Extra().rule.hidden) + std::to_string(o.Extra().rule.flagged) +
         std::to_string(o.Extra().rule.defaultColor) + " " + std::to_string(o.Extra().rule.color) + " " +
         std::to_string(o.Extra().rule.colorB) + " " + std::to_string(o.Extra().rule.radiusColor) + " " +
         std::to_string(o.Extra().rule.radiusColor2) + " ";
    num("", o.Extra().rule.radius), num("", o.Extra().rule.radius2);
    // The bytes go through to_string, as a uint8_t appended directly would become a character
    // instead of a number.
    for (uint8_t b : o.Extra().trackExtra) t += std::to_string(b) + ",";
    t += " kind " + std::to_string(o.kind) + " ring " + std::to_string(o.ringState) + " family " +
         std::to_string(o.family) + " note " + std::to_string(o.noteKind) + " colors " + std::to_string(o.color) + "/" +
         std::to_string(o.color2) + " flags " + std::to_string(o.selected) + std::to_string(o.inReach) +
         std::to_string(o.battleStyle) + std::to_string(o.wiped) + std::to_string(o.damaged) + " number " +
         std::to_string(o.number) + " ";
    rect("shape ", o.shapeRect), rect("name ", o.Extra().nameRect), rect("numberbox ", o.Extra().numberRect);
    rect("highlight ", o.Extra().highlightRect), rect("battle ", o.Extra().battleRect),
        rect("disc ", o.Extra().discRect);
    rect("move ", o.Extra().moveLineRect), rect("ruletextbox ", o.Extra().ruleTextRect),
        rect("marker ", o.Extra().markerRect);
    rect("bounds ", o.bounds);
    text("name ", o.name), text("numbertext ", o.Extra().numberText);
    t += "tip " + o.tipText.toStdString() + "| points ";
    // Written last and without a count, since a missing or extra point changes the length of the
    // text anyway.
    for (const QPointF& p : o.points) num("", p.x()), num("", p.y());
    return t;
}

// Lines up the map size, the objects in build order and then the tracks. Tracks are listed in the
// order of their container, so the comparison relies on equal contents being walked in the same
// order.
std::vector<std::string> BuildText(const S_MAPRENDERRESULT& r) {
    std::vector<std::string> out;
    char size[64];
    std::snprintf(size, sizeof size, "map size %a", double(r.mapSize));
    out.push_back(size);
    for (const S_MAPOBJECT& o : r.objects) out.push_back(RecordText(o));
    for (const auto& [link, steps] : r.tracks) {
        // The heading names the owner of the steps that follow, so steps filed under the wrong
        // link are noticed even if they are right in themselves.
        out.push_back("track of " + std::to_string(link.page) + ":" + std::to_string(link.slot));
        for (const S_MAPOBJECT& o : steps) out.push_back(RecordText(o));
    }
    return out;
}

// A generated turn (see testsupport/GeneratedReport.h) in a game folder of its own.
class CGeneratedGame {
public:
    // Creates a game of turn 12 in the registry, imports a generated report into it and updates
    // the derived values. DB() may only be used if this worked, as it goes straight through m_DB.
    explicit CGeneratedGame(double scale) {
        m_Registry.Attach(new CGameDBRegistry(m_Dir.path()));
        const uint16_t revision = m_Registry->Create(u"Zorgons", 12, 0);
        m_DB = m_Registry->Find(S_GAMEKEY(12, revision, u"Zorgons"));
        QString error;
        // The test for a null database comes first, because the import dereferences it; in that
        // case the error text stays empty.
        if (!m_DB || !ImportReport(*m_DB, benchreport::MakeReport(benchreport::ShapeOfScale(scale)), &error)) {
            // The ASSERT macros return from their function and cannot be used in a constructor, so
            // the failure is recorded and the rest skipped by hand.
            ADD_FAILURE() << error.toStdString();
            return;
        }
        // Only the update of the derived values runs under this lock; the import above has
        // finished before it is taken.
        CObjectLock<CGameDB> lock(m_DB.Get());
        UpdateDerivedValues(*m_DB);
    }
    CGameDB& DB() { return *m_DB; }

private:
    // Declared first and so destroyed last: the folder is still there while the database and the
    // registry are released.
    QTemporaryDir m_Dir;
    AUTO::CSmartPtr<CGameDBRegistry> m_Registry;
    AUTO::CSmartPtr<CGameDB> m_DB;
};

struct S_THREADEDCASE {
    const char* name;
    double scale;  // 0: the sample turn; else a generated turn of that scale
    bool noWrap;
    // Passed on to the build as the input's objectsSize, with a different value in some cases so
    // that the layout is not compared at one size only.
    int32_t objectsSize;
    // Switches on the notes and race colour callbacks together.
    bool notesAndRaceColors;
};

// Both turns are built with and without wrapping, since courses take different ways in the two
// modes.
const S_THREADEDCASE kThreadedCases[] = {
    {"SampleTurnWrapping", 0, false, 5, true},
    {"SampleTurnNotWrapping", 0, true, 3, false},
    // Groups at planets, in space and in fleets, other races' groups, incoming
    // and unidentified groups: over a thousand groups in space, several runs
    // of them, the last one short.
    {"GeneratedTurnWrapping", 0.37, false, 5, true},
    {"GeneratedTurnNotWrapping", 0.37, true, 9, false},
};

class MapBuilderThreads : public ::testing::TestWithParam<S_THREADEDCASE> {
protected:
    void SetUp() override {
        // Helpers to share the groups with, whatever the machine.
        m_Threads = QThreadPool::globalInstance()->maxThreadCount();
        // The limit is only raised: 2 becomes 4, while 16 stays 16.
        QThreadPool::globalInstance()->setMaxThreadCount(std::max(m_Threads, 4));
    }
    // The pool belongs to the whole process, so the old limit has to be put back for the tests
    // that run afterwards.
    void TearDown() override { QThreadPool::globalInstance()->setMaxThreadCount(m_Threads); }

    // The case's turn: the sample turn, or one generated at its scale.
    CGameDB& CaseGame() {
        // The game is held by the fixture, so the returned reference stays valid until the test
        // ends or CaseGame is called again.
        if (GetParam().scale > 0) {
            m_Generated = std::make_unique<CGeneratedGame>(GetParam().scale);
            return m_Generated->DB();
        }
        m_Sample = std::make_unique<CMapTestGame>();
        return m_Sample->DB();
    }

    // The input points to the fixture's measurer and must not outlive the fixture.
    S_MAPBUILDINPUT Input() {
        S_MAPBUILDINPUT input;
        input.measurer = &measurer;
        input.noWrap = GetParam().noWrap;
        input.objectsSize = GetParam().objectsSize;
        // Gives each colour its default under its own id, so the colours in the record texts come
        // from a filled table.
        for (const S_COLORDEFAULT& d : g_ColorDefaults) input.colors[d.item.id] = d.item;
        if (GetParam().notesAndRaceColors) {
            input.notes = [](std::vector<S_MAPNOTE>& notes) {
                notes = {S_MAPNOTE{0, 1, u"near home", 12, 14, 0, 0, 1}, S_MAPNOTE{2, 2, u"", 190, 3, 20, 6, 2}};
                return true;
            };
            input.documentRaceColors = true;
            input.raceColors = [](const std::u16string& race, COLORREF& friendly, COLORREF& hostile) {
                // The colours depend on the length of the race's name, so mixing up races of
                // different name lengths shows in the records. Zorgons has 7 letters and gets
                // 0x102037 and 0x302017.
                friendly = COLORREF(0x102030 + race.size());
                hostile = COLORREF(0x302010 + race.size());
                return true;
            };
        }
        return input;
    }

    CFixedMeasurer measurer;
    int m_Threads = 1;
    std::unique_ptr<CMapTestGame> m_Sample;
    std::unique_ptr<CGeneratedGame> m_Generated;
};

// Takes a build made on a single thread as the standard and compares two shared builds with it,
// record by record. The shared ones reuse storage that already holds other results, so anything
// left over from an earlier build would show as a difference.
TEST_P(MapBuilderThreads, GivesTheRecordsOfAOneThreadedBuild) {
    const S_THREADEDCASE& c = GetParam();
    CGameDB& db = CaseGame();
    const S_MAPBUILDINPUT input = Input();

    // A build on a thread of the pool lays everything out on that thread alone.
    S_MAPRENDERRESULT alone;
    S_MAPLAYOUTCONTEXT aloneCtx;
    // Starts as Cancelled, so that a task that never ran fails the check below instead of passing
    // for done.
    EMapBuild aloneOutcome = EMapBuild::Cancelled;
    QThreadPool::globalInstance()->start([&] { aloneOutcome = BuildMapObjects(db, input, alone, aloneCtx); });
    // The task writes to local variables through references, so nothing may read them, nor may the
    // test leave, before the pool is idle.
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_EQ(aloneOutcome, EMapBuild::Done);
    size_t groups = 0;
    for (const S_MAPOBJECT& o : alone.objects) groups += o.kind == MAPOBJ_GROUP ? 1 : 0;
    // Makes sure that the turn has enough groups to be worth sharing: all 5 of the sample turn, or
    // more than a thousand of the generated one.
    EXPECT_GT(groups, c.scale > 0 ? 1000u : 4u);
    const std::vector<std::string> expected = BuildText(alone);

    // Built here, the groups are shared out among the pool's threads: into
    // storage holding the records of another turn (more of them, or fewer,
    // other kinds in the same places), then into that of the first, as the
    // renderer builds into the storage of the results it let go.
    S_MAPRENDERRESULT shared;
    {
        std::unique_ptr<CMapTestGame> otherSample;
        std::unique_ptr<CGeneratedGame> otherGenerated;
        if (c.scale > 0)
            otherSample = std::make_unique<CMapTestGame>();
        else
            otherGenerated = std::make_unique<CGeneratedGame>(0.2);
        S_MAPLAYOUTCONTEXT ctx;
        // Fills the storage with the kind of turn that the case itself does not use: a generated
        // one before the sample turn, the sample before a generated one.
        ASSERT_EQ(BuildMapObjects(otherGenerated ? otherGenerated->DB() : otherSample->DB(), input, shared, ctx),
                  EMapBuild::Done);
    }
    // The first pass overwrites the other turn's records, the second those of the first pass, and
    // both must give the same result.
    for (int pass = 0; pass < 2; ++pass) {
        S_MAPLAYOUTCONTEXT ctx;
        ASSERT_EQ(BuildMapObjects(db, input, shared, ctx), EMapBuild::Done);
        const std::vector<std::string> got = BuildText(shared);
        // Equal sizes are required before the loop, which indexes both lists with the same i.
        ASSERT_EQ(got.size(), expected.size()) << "pass " << pass;
        // Stops at the first differing record, as one shift in the order would otherwise report
        // every record after it.
        for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "pass " << pass << ", line " << i;
    }
}

// A build cancelled anywhere, also while runs of groups are under way on
// other threads, stops with them; the next build into its storage is whole.
TEST_P(MapBuilderThreads, ACancelledBuildLeavesItsStorageToTheNext) {
    CGameDB& db = CaseGame();
    S_MAPBUILDINPUT input = Input();

    S_MAPRENDERRESULT whole;
    S_MAPLAYOUTCONTEXT ctx;
    // Counts how often an undisturbed build asks, which is the scale for the stops below. The
    // counter is a plain int, so this relies on the build not asking from two threads at once.
    int questions = 0;
    input.cancelled = [&] {
        ++questions;
        return false;
    };
    ASSERT_EQ(BuildMapObjects(db, input, whole, ctx), EMapBuild::Done);
    const std::vector<std::string> expected = BuildText(whole);

    // Stops close enough together that some fall among the planets, which are
    // laid out while the groups are.
    S_MAPRENDERRESULT storage;
    for (int k = 1; k <= 40; ++k) {
        // Spreads 40 stops over the build. With 410 questions the first stop comes at question 10
        // and the last at 400, so each falls before the end; the lower bound of 1 keeps the number
        // valid for a very short build.
        int left = std::max(1, questions * k / 41);
        // Stays true once the count has run out, so a later question gets the same answer as the
        // first refusal.
        input.cancelled = [&] { return --left <= 0; };
        EXPECT_EQ(BuildMapObjects(db, input, storage, ctx), EMapBuild::Cancelled) << "stop at " << k << "/41";
        // Clears the callback before left goes out of scope, and lets the next build run to its
        // end. Both storage and ctx are carried over from the cancelled build, so leftovers in
        // either would show.
        input.cancelled = {};
        ASSERT_EQ(BuildMapObjects(db, input, storage, ctx), EMapBuild::Done);
        ASSERT_EQ(BuildText(storage), expected) << "after a stop at " << k << "/41 of the build";
    }
}

// The case's name becomes part of the test's name, so it has to be unique and made of letters,
// digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Turns, MapBuilderThreads, ::testing::ValuesIn(kThreadedCases),
                         [](const ::testing::TestParamInfo<S_THREADEDCASE>& info) { return info.param.name; });

}  // namespace
