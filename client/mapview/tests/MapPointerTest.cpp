/*
 * Drives a pointer state machine with made-up presses, moves, releases, keys and timer ticks, and
 * checks the mode it enters, what it asks of its window and how it moves the view. A fake host
 * records those requests instead of carrying them out. The fixture joins the pointer to a real
 * viewport, an object store and map settings, which the tests also change directly to set up a
 * case. Timers never run by themselves: a test sees that one was started and then delivers each
 * tick by hand, so no result depends on the clock.
 */
#include <gtest/gtest.h>

#include <map>

#include "client/foundation/StringTable.h"
#include "client/mapview/MapPointer.h"

namespace {
// Records what the pointer asks of its window.
class CFakeHost : public IMapPointerHost {
public:
    void SetCapture(bool on) override { captured = on; }
    void Invalidate(bool dirty) override {
        // Each request is counted here and those with the flag set a second time below, so a test
        // can tell a mere shift of the picture from one that needs it drawn anew.
        ++invalidations;
        if (dirty) ++dirtyCount;
    }
    // Steps are summed, so a test compares the whole way scrolled, not the last step. A step back
    // cancels one forward.
    void Scrolled(int dx, int dy) override { scrolled += QPoint(dx, dy); }
    void SetCursor(int id) override { cursor = id; }
    void ShowTip(const QString& text, QPoint at) override {
        tip = text;
        tipAt = at;
        tipShown = true;
    }
    // The text of the last tip stays in tip, so only tipShown tells whether one is up.
    void HideTip() override { tipShown = false; }
    void SetStatusText(const QString& text) override { status = text; }
    // The map holds the running timers: an entry appears on start and goes on stop, and starting
    // an id again replaces its interval. Tests ask with count(), since operator[] would add an
    // entry for a timer that was never started.
    void StartTimer(int id, int ms) override { timers[id] = ms; }
    void StopTimer(int id) override { timers.erase(id); }
    bool HasDocument() const override { return true; }
    bool HasFocus() const override { return true; }
    void SelectClicked(const S_MAPOBJECT& r) override { clicked.push_back(r.link.page); }
    void ToggleSelection(const S_MAPOBJECT& r) override { toggled.push_back(r.link.page); }
    // Replaces the last list instead of adding to it, unlike clicked and toggled, which keep their
    // whole history until the host is reset.
    void AddToSelection(const std::vector<S_STORAGELINK>& links) override { added = links; }
    void ContextMenu(QPoint at, bool inStrip) override {
        menuAt = at;
        menuInStrip = inStrip;
        ++menus;
    }
    void TrackObject(const S_MAPOBJECT& r) override { tracked = r.link.page; }
    void StatusChanged() override { ++statusRequests; }
    void ScaleChanged() override { ++retitles; }
    void CloseRequested() override { ++closes; }
    void HypercastOne() override { ++hypercastOne; }
    void HypercastMany() override { ++hypercastMany; }

    bool captured = false;
    int invalidations = 0, dirtyCount = 0;
    QPoint scrolled;
    int cursor = 0;
    QString tip, status;
    QPoint tipAt;
    bool tipShown = false;
    std::map<int, int> timers;
    std::vector<int> clicked, toggled;
    std::vector<S_STORAGELINK> added;
    QPoint menuAt;
    bool menuInStrip = false;
    // Object pages start at 1 here, so -1 in tracked cannot be mistaken for a tracked object.
    int menus = 0, tracked = -1, statusRequests = 0, retitles = 0, closes = 0, hypercastOne = 0, hypercastMany = 0;
};

S_MAPOBJECT Object(int page, int kind, float x, float y) {
    S_MAPOBJECT o;
    o.kind = kind;
    o.link = S_STORAGELINK(page, 0);
    o.x = x;
    o.y = y;
    // Gives "P1" for page 1. One character is made from the page, so the names are digits only for
    // pages 0 to 9.
    o.name = u"P" + std::u16string(1, char16_t(u'0' + page));
    // Two map units wide and high with the position in the middle: 19 to 21 on both axes for an
    // object at 20, 20.
    o.shapeRect = QRectF(x - 1, y - 1, 2, 2);
    o.bounds = o.shapeRect;
    // The blanks at the end are deliberate: the hover test expects "tip", so they must be gone by
    // the time the tip is shown.
    o.tipText = "tip  ";
    o.ringState = 1;
    o.inReach = 1;
    return o;
}

// A 100-unit map at scale 2 in a 200 x 200 window: client = 2 x map.
class MapPointerTest : public ::testing::Test {
protected:
    MapPointerTest() : pointer(view, store, host, settings) {
        view.SetMapSize(100);
        view.SetClientSize(QSize(200, 200));
        view.Snapshot() = S_SNAPSHOT{50, 50, 2, false};
        S_MAPRENDERRESULT r;
        r.mapSize = 100;
        r.key = S_GAMEKEY(1, 0, u"Me");
        r.objects = {Object(1, MAPOBJ_PLANET, 20, 20), Object(2, MAPOBJ_PLANET, 60, 60),
                     Object(3, MAPOBJ_UNIDENTIFIED_GROUP, 80, 20), Object(4, MAPOBJ_GROUP, 20, 80)};
        // The order of the list matters as well as the positions: P1 and P2 are equally far from
        // 40, 40, and the click test there relies on a steady choice between them.
        store.Replace(r);
        // The expected status texts are built from these formats, so the tests do not depend on a
        // loaded language table. The second takes start, end and distance, as in "From P2 to P1:
        // 56.569".
        CStringTable::Set(40214, "Distance %s");
        CStringTable::Set(40215, "From %s to %s: %s");
    }
    // Uses the view as it is at the time of the call. A point worked out before a pan or zoom no
    // longer marks the same map position afterwards.
    QPoint At(float x, float y) const { return view.MapToScreen(QPointF(x, y)); }

    // Members are built in the order they are declared. The pointer is given the four others, so
    // it must stay last: it is then made after them and destroyed before them.
    CMapViewport view;
    CViewElemStorage store;
    CFakeHost host;
    S_DRAWMAPMODE settings;
    CMapPointer pointer;
};
}  // namespace

TEST_F(MapPointerTest, FourPixelsStayAClickFivePan) {
    struct Case {
        QPoint move;
        int mode;
    };
    // The axes are compared one by one, not the length of the way: 4, 4 is about 5.7 pixels long
    // and still a press, while 5 on one axis already pans.
    const Case cases[] = {{{4, 4}, MAPMODE::RIGHT_PRESS}, {{5, 0}, MAPMODE::PAN}, {{0, -5}, MAPMODE::PAN}};
    for (const Case& c : cases) {
        // Escape ends the gesture left over from the case before, as no button is released in this
        // loop. In the first round nothing is under way and it has no effect here.
        pointer.KeyDown(27);
        pointer.RightDown({100, 100}, false, true);
        ASSERT_EQ(pointer.Mode(), MAPMODE::RIGHT_PRESS);
        EXPECT_TRUE(host.captured);
        pointer.Move(QPoint(100, 100) + c.move, true);
        EXPECT_EQ(pointer.Mode(), c.mode) << c.move.x() << "," << c.move.y();
    }
}

TEST_F(MapPointerTest, PanKeepsTheGrabbedMapPointUnderThePointer) {
    const QPointF grabbed = view.ScreenToMap(QPointF(100, 100));
    pointer.RightDown({100, 100}, false, true);
    pointer.Move({130, 90}, true);
    pointer.Move({160, 70}, true);
    const QPointF under = view.ScreenToMap(QPointF(160, 70));
    EXPECT_NEAR(under.x(), grabbed.x(), 1e-3);
    EXPECT_NEAR(under.y(), grabbed.y(), 1e-3);
    // The sum of both moves: 30, -10 and then 30, -20.
    EXPECT_EQ(host.scrolled, QPoint(60, -30));
    EXPECT_EQ(host.dirtyCount, 0);  // panning only shifts the old picture
    pointer.RightUp({160, 70}, true);
    EXPECT_EQ(pointer.Mode(), MAPMODE::IDLE);
    EXPECT_FALSE(host.captured);
    EXPECT_EQ(host.menus, 0);
}

TEST_F(MapPointerTest, LeftDragOnEmptySpacePansAndALeftClickThereSelectsTheNearestPlanet) {
    // Map (40, 40) is far from every object at scale 2: the left button grabs the map there.
    const QPoint empty = At(40, 40);
    struct Case {
        QPoint move;
        bool pans;
    };
    const Case cases[] = {{{4, 4}, false}, {{5, 0}, true}, {{-30, 20}, true}};
    for (const Case& c : cases) {
        // Assigned in place, so the pointer goes on talking to the same host object while the
        // records of the last case are cleared.
        host = CFakeHost();
        // The case before may have panned the view. The press point was worked out once for this
        // snapshot, so it must be put back for that point to lie on map 40, 40 again.
        view.Snapshot() = S_SNAPSHOT{50, 50, 2, false};
        const QPointF grabbed = view.ScreenToMap(QPointF(empty));
        pointer.LeftDown(empty, false, false, true);
        ASSERT_EQ(pointer.Mode(), MAPMODE::LEFT_PRESS);
        EXPECT_TRUE(host.captured);
        EXPECT_TRUE(host.clicked.empty());  // nothing is selected before the button rises
        pointer.Move(empty + c.move, true);
        EXPECT_EQ(pointer.Mode(), c.pans ? MAPMODE::PAN : MAPMODE::LEFT_PRESS);
        pointer.LeftUp(empty + c.move);
        EXPECT_EQ(pointer.Mode(), MAPMODE::IDLE);
        EXPECT_FALSE(host.captured);
        if (c.pans) {
            // The grabbed map point stays under the pointer; nothing is selected.
            const QPointF under = view.ScreenToMap(QPointF(empty + c.move));
            EXPECT_NEAR(under.x(), grabbed.x(), 1e-3);
            EXPECT_NEAR(under.y(), grabbed.y(), 1e-3);
            EXPECT_EQ(host.scrolled, c.move);
            EXPECT_TRUE(host.clicked.empty());
        } else {
            // A click: the nearest planet (P1 at 20, 20 or P2 at 60, 60, both 28.3 away; the
            // first in drawing order wins) is selected, and no ruler was started.
            EXPECT_EQ(host.scrolled, QPoint(0, 0));
            ASSERT_EQ(host.clicked.size(), 1u);
            EXPECT_TRUE(pointer.SelectionPointValid());
            EXPECT_TRUE(host.status.isEmpty());
        }
    }
    // Near an object the left button still starts its ruler.
    pointer.LeftDown(At(60, 61), false, false, true);
    EXPECT_EQ(pointer.Mode(), MAPMODE::RULER);
}

TEST_F(MapPointerTest, RightClickOpensTheMenuOrCentresWithTheSetting) {
    pointer.RightDown({40, 60}, false, true);
    pointer.RightUp({40, 60}, true);
    EXPECT_EQ(host.menus, 1);
    EXPECT_EQ(host.menuAt, QPoint(40, 60));
    // Taken before the second click, because centring moves the view and the same pixel then shows
    // another map point.
    const QPointF clicked = view.ScreenToMap(QPointF(40, 60));
    settings.Toggle(2, MAPFLAGS::RIGHT_CLICK_CENTRES);
    pointer.RightDown({40, 60}, false, true);
    pointer.RightUp({40, 60}, true);
    // Still the one menu of the first click: with the setting on, the click centres instead of
    // opening a second.
    EXPECT_EQ(host.menus, 1);
    const QPointF centre = view.ScreenToMap(view.ClientCentre());
    EXPECT_NEAR(centre.x(), clicked.x(), 1e-3);
    EXPECT_NEAR(centre.y(), clicked.y(), 1e-3);
}

TEST_F(MapPointerTest, ZoomBandBelowThirtyPixelsOnlyEndsTheMode) {
    // The band is side wide and twice as high. At 29 it is 58 high and still does nothing, so one
    // side below thirty is enough to drop it.
    struct Case {
        int side;
        bool zooms;
    };
    for (const Case c : {Case{29, false}, Case{30, true}, Case{100, true}}) {
        // A case that zooms leaves its new scale behind, and the expected value below starts from
        // 2.
        view.Snapshot().scale = 2;
        pointer.RightDown({50, 50}, true, true);
        ASSERT_EQ(pointer.Mode(), MAPMODE::ZOOM_BAND);
        // The longer side decides the zoom. For side 30 the band is 60 high, 0.3 of the window's
        // 200, so the scale becomes 2 / 0.3, about 6.67. For side 100 it fills the height and the
        // scale stays 2.
        pointer.Move({50 + c.side, 50 + c.side * 2}, true);
        pointer.RightUp({50 + c.side, 50 + c.side * 2}, true);
        EXPECT_EQ(pointer.Mode(), MAPMODE::IDLE);
        if (c.zooms)
            EXPECT_NEAR(view.Snapshot().scale, 2.0 / (c.side * 2 / 200.0), 1e-3) << c.side;
        else
            EXPECT_FLOAT_EQ(view.Snapshot().scale, 2.0f);
    }
}

TEST_F(MapPointerTest, ZoomBandIsClampedLikeEveryZoom) {
    // A band of 30 pixels in a window of 20000 asks for 90000 x 20000 / 30, which is 60 million,
    // far over the limit. The band is just wide enough not to be dropped as too small.
    view.Snapshot().scale = 90000;
    view.SetClientSize(QSize(20000, 20000));
    pointer.RightDown({100, 100}, true, true);
    // No move comes before the release, so the band's far corner is taken from the release itself.
    pointer.RightUp({130, 130}, true);
    EXPECT_FLOAT_EQ(view.Snapshot().scale, CMapViewport::kMaxScale);
}

TEST_F(MapPointerTest, ClickOnAPlanetSelectsItAndStartsARuler) {
    pointer.LeftDown(At(60, 60), false, false, true);
    EXPECT_EQ(pointer.Mode(), MAPMODE::RULER);
    ASSERT_EQ(host.clicked.size(), 1u);
    EXPECT_EQ(host.clicked[0], 2);
    EXPECT_TRUE(pointer.SelectionPointValid());
    EXPECT_EQ(pointer.SelectionPoint(), QPointF(60, 60));
    pointer.Move(At(20, 20), true);
    // Both axes differ by 40 map units, and 40 times the square root of 2 is 56.569. The distance
    // is in map units, whatever the scale.
    EXPECT_EQ(host.status, "From P2 to P1: 56.569");
    EXPECT_EQ(host.tip, "56.569");
    pointer.LeftUp(At(20, 20));
    EXPECT_EQ(pointer.Mode(), MAPMODE::IDLE);
    EXPECT_FALSE(host.captured);
    EXPECT_FALSE(host.tipShown);
}

TEST_F(MapPointerTest, ClickOnAnUnidentifiedGroupTracksItWithoutSelecting) {
    // The third object is the only unidentified group in the store. A press on it goes to
    // TrackObject, and the ruler it starts is of its own mode, whose ticks scroll the map.
    pointer.LeftDown(At(80, 20), false, false, true);
    EXPECT_EQ(pointer.Mode(), MAPMODE::TRACK_RULER);
    EXPECT_EQ(host.tracked, 3);
    EXPECT_TRUE(host.clicked.empty());
}

TEST_F(MapPointerTest, CtrlClickTogglesPlanetsOnlyAndShiftBandAddsPlanets) {
    pointer.LeftDown(At(20, 80), false, true, true);  // a group
    EXPECT_TRUE(host.toggled.empty());
    pointer.LeftDown(At(20, 20), false, true, true);
    ASSERT_EQ(host.toggled.size(), 1u);
    // A toggle starts no ruler and leaves no gesture open, so the next press can follow without a
    // release.
    EXPECT_EQ(pointer.Mode(), MAPMODE::IDLE);

    // A zero-size band selects nothing.
    pointer.LeftDown({10, 10}, true, false, true);
    EXPECT_EQ(pointer.Mode(), MAPMODE::SELECT_BAND);
    pointer.LeftUp({10, 10});
    EXPECT_TRUE(host.added.empty());
    // A band around both planets: with the pan, map 50..100 lies left of the centre and 0..50 right of it.
    const QPoint a(10, 10), b(150, 150);
    pointer.LeftDown(a, true, false, true);
    pointer.Move(b, true);
    pointer.LeftUp(b);
    ASSERT_EQ(host.added.size(), 2u);
    EXPECT_EQ(pointer.Mode(), MAPMODE::IDLE);
}

TEST_F(MapPointerTest, AutoScrollStepsNearTheEdges) {
    pointer.LeftDown(At(60, 60), false, false, true);
    ASSERT_EQ(pointer.Mode(), MAPMODE::RULER);
    struct Case {
        QPoint p;
        QPoint step;
    };
    // The deflated rectangle runs from 10 to 190.
    const Case cases[] = {{{202, 100}, {-10, 0}}, {{194, 100}, {0, 0}}, {{100, 3}, {0, 5}}, {{-20, 215}, {30, -25}}};
    for (const Case& c : cases) {
        pointer.Move(c.p, true);
        // The mode and its timer start as soon as the pointer leaves the deflated rectangle, even
        // at 194, where the step is still 0.
        EXPECT_EQ(pointer.Mode(), MAPMODE::RULER_SCROLL);
        EXPECT_EQ(pointer.ScrollStep(), c.step) << c.p.x() << "," << c.p.y();
        EXPECT_TRUE(host.timers.count(MAPTIMER::AUTO_SCROLL));
    }
    // A plain ruler's ticks do not scroll.
    pointer.Timer(MAPTIMER::AUTO_SCROLL);
    EXPECT_EQ(host.scrolled, QPoint(0, 0));
    // Coming back inside stops the timer but keeps the ruler, so the measurement goes on.
    pointer.Move({100, 100}, true);
    EXPECT_EQ(pointer.Mode(), MAPMODE::RULER);
    EXPECT_FALSE(host.timers.count(MAPTIMER::AUTO_SCROLL));
}

TEST_F(MapPointerTest, TrackRulerTicksScroll) {
    pointer.LeftDown(At(80, 20), false, false, true);
    // 212 lies 22 past 190, cut down to a step of -20.
    pointer.Move({212, 100}, true);
    ASSERT_EQ(pointer.Mode(), MAPMODE::TRACK_RULER_SCROLL);
    pointer.Timer(MAPTIMER::AUTO_SCROLL);
    pointer.Timer(MAPTIMER::AUTO_SCROLL);
    EXPECT_EQ(host.scrolled, QPoint(-40, 0));  // -20 a tick
    pointer.LeftUp({212, 100});
    EXPECT_FALSE(host.timers.count(MAPTIMER::AUTO_SCROLL));
}

TEST_F(MapPointerTest, RightButtonInARulerMeasuresUntilTheLeftButtonRises) {
    pointer.LeftDown(At(60, 60), false, false, true);
    pointer.RightDown(At(60, 70), false, true);
    EXPECT_EQ(pointer.Mode(), MAPMODE::MEASURE);
    EXPECT_EQ(host.cursor, MAPCURSOR::MEASURE);
    EXPECT_EQ(host.tip, "10.000");
    // The band is the box around the measuring circle: 10 map units are 20 pixels of radius and 40
    // of width.
    EXPECT_NEAR(pointer.Band().width(), 40.0, 1e-3);  // radius 10 at scale 2
    pointer.LeftUp(At(60, 70));
    EXPECT_EQ(pointer.Mode(), MAPMODE::IDLE);
}

TEST_F(MapPointerTest, EscapeEndsAGestureAndClosesOnlyWithTheSetting) {
    pointer.LeftDown(At(60, 60), false, false, true);
    pointer.KeyDown(27);
    EXPECT_EQ(pointer.Mode(), MAPMODE::IDLE);
    EXPECT_FALSE(host.captured);
    // The objects were stored with ringState 1, so a 3 in each record shows that ending the ruler
    // wrote to the whole store and not just to the planet pressed.
    for (size_t i = 0; i < store.Count(); ++i) EXPECT_EQ(store.Record(int(i)).ringState, 3);
    // With no gesture left to end, this Escape is the one that could close the window, and the
    // setting is still off.
    pointer.KeyDown(27);
    EXPECT_EQ(host.closes, 0);
    pointer.SetCloseOnEscape(true);
    pointer.KeyDown(27);
    EXPECT_EQ(host.closes, 1);
}

TEST_F(MapPointerTest, ArrowKeysScrollFiftyPixels) {
    const S_SNAPSHOT before = view.Snapshot();
    pointer.KeyDown(37);
    // Fifty pixels at scale 2 are 25 map units. The snapshot holds the shift of the picture, so
    // the left key raises x and the down key lowers y.
    EXPECT_NEAR(view.Snapshot().x, before.x + 25, 1e-4);
    pointer.KeyDown(40);
    EXPECT_NEAR(view.Snapshot().y, before.y - 25, 1e-4);
    // A key the pointer has no use for is reported as not handled.
    EXPECT_FALSE(pointer.KeyDown(65));
}

TEST_F(MapPointerTest, HoverTipNeedsTheSettingAndANearObject) {
    settings.mapFlags[1] = settings.mapFlags[1] | MAPFLAGS::TOOLTIPS;
    // Half a map unit is one pixel at this scale, so the pointer is beside the planet's centre and
    // still near enough.
    pointer.Move(At(60.5f, 60), true);
    EXPECT_TRUE(host.tipShown);
    EXPECT_EQ(host.tip, "tip");
    pointer.Move(At(40, 40), true);  // nearest is 28 units away
    EXPECT_FALSE(host.tipShown);
    settings.mapFlags[1] = settings.mapFlags[1] & ~MAPFLAGS::TOOLTIPS;
    pointer.Move(At(60.5f, 60), true);
    EXPECT_FALSE(host.tipShown);
}

TEST_F(MapPointerTest, HypercastPicksToggleReachablePlanetsAndEndWithTheRightButton) {
    EXPECT_TRUE(pointer.StartPick(MAPPICK::HYPERCAST_MANY, QPointF(20, 20)));
    // A second pick is refused while one is under way, and the first goes on unharmed, as the
    // toggle below shows.
    EXPECT_FALSE(pointer.StartPick(MAPPICK::ROUTE, QPointF(20, 20)));
    // A pick acts on the release alone, with no press before it. Picking many toggles the planet
    // and stays in the mode, while picking one ends it whether or not a planet was hit.
    pointer.LeftUp(At(60, 60));
    EXPECT_EQ(host.toggled, std::vector<int>{2});
    EXPECT_EQ(pointer.Mode(), MAPMODE::PICK);
    pointer.RightDown(At(60, 60), false, true);
    EXPECT_EQ(host.hypercastMany, 1);
    EXPECT_EQ(pointer.Mode(), MAPMODE::IDLE);

    // The pick of one planet: released far from every planet it sends nothing.
    EXPECT_TRUE(pointer.StartPick(MAPPICK::HYPERCAST_ONE, QPointF(20, 20)));
    pointer.LeftUp(At(40, 40));
    EXPECT_EQ(host.hypercastOne, 0);
    EXPECT_EQ(pointer.Mode(), MAPMODE::IDLE);
    // Released on a planet: that planet becomes the selection the request goes to.
    EXPECT_TRUE(pointer.StartPick(MAPPICK::HYPERCAST_ONE, QPointF(20, 20)));
    pointer.LeftUp(At(60, 60));
    EXPECT_EQ(host.hypercastOne, 1);
    // The only entry, so the many-planet pick before it went through the toggle and never through
    // a plain selection.
    EXPECT_EQ(host.clicked, std::vector<int>{2});
    EXPECT_EQ(pointer.Mode(), MAPMODE::IDLE);
}

TEST_F(MapPointerTest, GlideGoesOutInTenStepsRestsAndComesBackInEleven) {
    const S_SNAPSHOT start = view.Snapshot();
    pointer.Glide({150, 100});
    EXPECT_EQ(pointer.GlideState(), 1);
    EXPECT_EQ(host.timers[MAPTIMER::GLIDE], 60);
    // Ten ticks bring the scale from 2 to 8 and the state from 1, going out, to 3, resting. Only
    // the pause timer then starts the way back, state 2, which ends in 0.
    for (int i = 0; i < 10; ++i) pointer.Timer(MAPTIMER::GLIDE);
    EXPECT_EQ(pointer.GlideState(), 3);
    EXPECT_FLOAT_EQ(view.Snapshot().scale, 8.0f);
    // The point that was under the cursor is now in the middle.
    EXPECT_NEAR(view.Snapshot().x, pointer.GlideTarget().x, 1e-3);
    pointer.Timer(MAPTIMER::GLIDE);  // resting: ignored
    EXPECT_EQ(pointer.GlideStep(), 10);
    pointer.Timer(MAPTIMER::GLIDE_PAUSE);
    EXPECT_EQ(pointer.GlideState(), 2);
    int steps = 0;
    // The limit of 20 turns a glide that never ends into a failed check instead of a hang.
    while (pointer.GlideState() == 2 && steps < 20) {
        pointer.Timer(MAPTIMER::GLIDE);
        ++steps;
    }
    EXPECT_EQ(steps, 11);
    EXPECT_EQ(pointer.GlideState(), 0);
    EXPECT_FALSE(host.timers.count(MAPTIMER::GLIDE));
    EXPECT_NEAR(view.Snapshot().x, start.x, 1e-3);
    EXPECT_NEAR(view.Snapshot().scale, start.scale, 1e-4);
}

TEST_F(MapPointerTest, FocusLossEndsTheGesture) {
    pointer.RightDown({100, 100}, true, true);
    // No release follows, so the pointer itself must drop the half-drawn zoom band and give the
    // capture back.
    pointer.FocusLost();
    EXPECT_EQ(pointer.Mode(), MAPMODE::IDLE);
    EXPECT_FALSE(host.captured);
}

TEST_F(MapPointerTest, StripButtonsLightUpUnderThePointerAndPressTheirPanel) {
    pointer.SetStripLayout(S_STRIPLAYOUT{200, 200, 24, 0});
    std::vector<int> pressed;
    // The fake host leaves out the strip's calls, which have default bodies in the interface, so
    // only tests that need them override them. The pressed pointer has no value of its own and
    // must be set before the first button press.
    struct CHost : CFakeHost {
        std::vector<int>* pressed;
        int changes = 0;
        void StripChanged() override { ++changes; }
        void StripButtonPressed(int index) override { pressed->push_back(index); }
    };
    CHost stripHost;
    stripHost.pressed = &pressed;
    CMapPointer strip(view, store, stripHost, settings);
    strip.SetStripLayout(S_STRIPLAYOUT{200, 200, 24, 0});
    // The last argument is false here and true in the map tests: it tells the pointer that the
    // point lies in the strip, below the 200 pixels of the map.
    strip.Move({20, 205}, false);  // over the second button (x 18..32)
    EXPECT_EQ(strip.Mode(), MAPMODE::STRIP_BUTTONS);
    EXPECT_EQ(strip.StripButtons()[1].state, 1);
    EXPECT_TRUE(stripHost.captured);
    strip.LeftDown({20, 205}, false, false, false);
    EXPECT_EQ(pressed, std::vector<int>{1});
    strip.Move({68, 205}, false);  // the fifth
    EXPECT_EQ(strip.StripButtons()[1].state, 0);
    EXPECT_EQ(strip.StripButtons()[4].state, 1);
    strip.Move({120, 205}, false);  // between the buttons and the picture
    EXPECT_EQ(strip.Mode(), MAPMODE::IDLE);
    EXPECT_FALSE(stripHost.captured);
    // One for each move: the second button lights up, the light passes to the fifth in a single
    // change, and it goes out. The press adds none.
    EXPECT_EQ(stripHost.changes, 3);
}

TEST_F(MapPointerTest, TheWarPeacePictureTakesThePointerOnlyWhileItShows) {
    struct CHost : CFakeHost {
        int state = 0;
        void WarPeacePressed(int s) override { state = s; }
    };
    CHost h;
    CMapPointer strip(view, store, h, settings);
    strip.SetStripLayout(S_STRIPLAYOUT{200, 200, 24, 0});
    strip.Move({190, 205}, false);
    EXPECT_EQ(strip.Mode(), MAPMODE::IDLE);
    // The last number is the picture's state. With 0 the same point did nothing above; with 3 it
    // takes the pointer, and a press hands that 3 to the host.
    strip.SetStripLayout(S_STRIPLAYOUT{200, 200, 24, 3});
    strip.Move({190, 205}, false);
    EXPECT_EQ(strip.Mode(), MAPMODE::WAR_PEACE);
    EXPECT_EQ(h.cursor, MAPCURSOR::WAR_PEACE);
    strip.LeftDown({190, 205}, false, false, false);
    EXPECT_EQ(h.state, 3);
    strip.Move({100, 205}, false);
    EXPECT_EQ(strip.Mode(), MAPMODE::IDLE);
    EXPECT_EQ(h.cursor, MAPCURSOR::NONE);
    // A right click on the picture opens no menu; elsewhere in the strip it does.
    strip.RightDown({190, 205}, false, false);
    strip.RightUp({190, 205}, false);
    EXPECT_EQ(h.menus, 0);
}
