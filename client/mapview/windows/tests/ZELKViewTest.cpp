/*
 * Drives a real map window over the sample turn with mouse, wheel and key events and with
 * commands, then checks the viewport, the document's selection, the strip and the signals sent
 * out. Every test gets a fresh fixture, whose SetUp leaves the window painted with the whole map
 * in view, so map points can be turned into clicks with At straight away. Events are delivered
 * directly and their effects read at once; results that depend on drawing or a later refresh go
 * through WaitFor. Settings and document belong to the fixture and are shared with the window, so
 * a test can change them from outside and read back what the window wrote.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTest>
#include <QWheelEvent>

#undef ZELK_TEST_DATA
// Set ahead of the project headers, so that they see the map view's data path if they expand the
// macro.
#define ZELK_TEST_DATA ZELK_MAPVIEW_TEST_DATA
#include "client/foundation/GlobalHotKeys.h"
#include "client/foundation/ObjectLock.h"
#include "client/mapview/MapSettings.h"
#include "client/mapview/windows/MapDragSend.h"
#include "client/mapview/windows/tests/MapViewTestSupport.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/widgets/ToolTip2.h"
#include "client/widgets/WindowContext.h"

namespace {

class ZELKViewTest : public CMapViewTest {
protected:
    // The strings go in before ShowView, because that call builds the window and paints it for the
    // first time.
    void SetUp() override {
        CStringTable::Set(40153, "Select a planet to see its figures here");
        CStringTable::Set(40131, " - scale %s");
        ShowView(QSize(420, 340));
    }

    // Sends the press straight to the view, whatever has the focus, and returns after it is
    // handled. The native key code is 0 unless a test needs it, so the view then has to work from
    // the Qt key and modifiers.
    void Key(int key, Qt::KeyboardModifiers m, quint32 nativeVk = 0) {
        QKeyEvent e(QEvent::KeyPress, key, m, 0, nativeVk, 0);
        QApplication::sendEvent(view.get(), &e);
    }
    // A delta of 120 is one notch of an ordinary wheel; positive turns away from the user. The
    // pointer is held at (50, 50) for every turn.
    void Wheel(int delta, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QWheelEvent e(QPointF(50, 50), view->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta), Qt::NoButton, m,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &e);
    }
};
}  // namespace

TEST_F(ZELKViewTest, ShowsTheTurnFittedIntoTheWindow) {
    EXPECT_FLOAT_EQ(view->Viewport().MapSize(), 200.0f);
    const QRect map = view->MapRect();
    // Fitting leaves 10 pixels of the shorter side free: a map area 420 by 300 would give (300 -
    // 10) / 200 = 1.45 pixels per map unit.
    EXPECT_NEAR(view->Viewport().Snapshot().scale, double(std::min(map.width(), map.height()) - 10) / 200.0, 1e-4);
    EXPECT_GT(view->Strip().Height(), 0);
    const QImage shot = view->grab().toImage();
    shot.save(QString::fromUtf8(ZELK_BINARY_DIR) + "/map_window.png");
    // Zorgonia (10, 10) is painted in its race's colour over the background.
    const QColor background = ArgbColor(int32_t(ColorRefToArgb(g_ColorDefaults[COLOR_BACKGROUND].item.screen)));
    const QPoint zorgonia = At(10, 10);
    EXPECT_NE(shot.pixelColor(zorgonia), background);

    // Close up around Krellhome with the grid: labels, battle crosses and the grid's cell names.
    mode.mapFlags[0] = mode.mapFlags[0] | MAPFLAGS::GRID;
    // Snapshot gives access to the live position, so this write changes the scale without asking
    // for a picture. The zoom command below is what brings the repaint.
    view->Viewport().Snapshot().scale = 6;
    view->Viewport().CentreOn(QPointF(108, 100));
    // Read before the command, so that the wait ends only with a picture shown after it and not
    // with the one already there.
    const uint64_t shown = view->Canvas().PicturesShown();
    view->Commands().Execute(MAPCMD::ZOOM_IN);
    ASSERT_TRUE(WaitFor([&] { return view->Canvas().PicturesShown() > shown && view->Canvas().PictureIsCurrent(); }));
    view->grab().toImage().save(QString::fromUtf8(ZELK_BINARY_DIR) + "/map_window_close.png");
    mode.mapFlags[0] = mode.mapFlags[0] & ~MAPFLAGS::GRID;
}

TEST_F(ZELKViewTest, ClickSelectsAPlanetAndTheStripShowsItsLine) {
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, At(100, 100));
    const auto selection = doc.Selection();
    ASSERT_EQ(selection.size(), 1u);
    // The strip follows the selection with a delay, so its line is waited for, while the
    // document's selection can be read right after the click.
    ASSERT_TRUE(WaitFor([&] { return view->Strip().LineIndex() == 0; }));
    // Ctrl-click adds the second planet: the second line.
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::ControlModifier, At(120, 100));
    EXPECT_EQ(doc.Selection().size(), 2u);
    ASSERT_TRUE(WaitFor([&] { return view->Strip().LineIndex() == 1; }));
    std::set<int> flagged;
    view->Store().CollectFlagged(flagged);
    int planets = 0;
    // The flagged set holds record indexes of any kind, so only planets are counted against the
    // two clicks.
    for (int i : flagged) planets += view->Store().Record(i).kind == MAPOBJ_PLANET;
    EXPECT_EQ(planets, 2);
    view->grab().toImage().save(QString::fromUtf8(ZELK_BINARY_DIR) + "/map_window_selected.png");
}

TEST_F(ZELKViewTest, WheelAwayFromTheUserZoomsInAndWithCtrlResizesObjects) {
    const float scale = view->Viewport().Snapshot().scale;
    Wheel(120);
    EXPECT_NEAR(view->Viewport().Snapshot().scale, scale * CMapViewport::ZoomFactor(5), 1e-4);
    // One notch in and two out leave the scale below where it began, which shows that both
    // directions work.
    Wheel(-120);
    Wheel(-120);
    EXPECT_LT(view->Viewport().Snapshot().scale, scale);
    const float now = view->Viewport().Snapshot().scale;
    const float factor = view->Canvas().ObjectsFactor();
    Wheel(120, Qt::ControlModifier);
    EXPECT_FLOAT_EQ(view->Viewport().Snapshot().scale, now);
    // Growing divides the factor by 0.9, so a factor of 1 becomes about 1.111. The map's own scale
    // must stay as it was.
    EXPECT_NEAR(view->Canvas().ObjectsFactor(), factor / 0.9f, 1e-6);
}

TEST_F(ZELKViewTest, BookmarksRestorePositionAndScaleExactly) {
    // Values that no fit or zoom step is likely to give, so a match after the restore can only
    // come from the bookmark.
    view->Viewport().Snapshot() = S_SNAPSHOT{33.5f, 12.25f, 1.75f, false};
    // With Shift held, the key arrives as "#" and not as 3, so the slot's digit has to come from
    // the native key code. Ctrl+Shift stores; Ctrl alone restores.
    Key(Qt::Key_NumberSign, Qt::ControlModifier | Qt::ShiftModifier, '3');
    view->Viewport().PanByPixels(40, -25);
    view->Commands().Execute(MAPCMD::ZOOM_IN);
    Key(Qt::Key_3, Qt::ControlModifier);
    EXPECT_FLOAT_EQ(view->Viewport().Snapshot().x, 33.5f);
    EXPECT_FLOAT_EQ(view->Viewport().Snapshot().y, 12.25f);
    EXPECT_FLOAT_EQ(view->Viewport().Snapshot().scale, 1.75f);
    // This must be a copy: a reference to the live snapshot would compare equal to itself whatever
    // the key did.
    const S_SNAPSHOT before = view->Viewport().Snapshot();
    Key(Qt::Key_4, Qt::ControlModifier);  // an empty slot only beeps
    EXPECT_EQ(view->Viewport().Snapshot(), before);
}

TEST_F(ZELKViewTest, SwitchCommandsToggleTheSharedSettings) {
    // The switch starts out on, so one run of the command has to clear both the check mark and the
    // bit in the fixture's settings.
    EXPECT_TRUE(view->Commands().IsChecked(33086));
    EXPECT_TRUE(view->Commands().Execute(33086));
    EXPECT_FALSE(view->Commands().IsChecked(33086));
    EXPECT_FALSE(mode.Bit(0, MAPFLAGS::ROUTES));
    // A command number the map does not handle is reported by false, which differs from a handled
    // switch that has just gone off.
    EXPECT_FALSE(view->Commands().Execute(1));
    EXPECT_TRUE(view->Commands().IsEnabled(MAPCMD::ZOOM_TO_FIT));
}

TEST_F(ZELKViewTest, SearchCentresTheHitAndSelectsIt) {
    // The spaces around the text and the lower case must not matter. The result is the number of
    // hits, 0 when nothing matches.
    EXPECT_EQ(view->Selection().Search(" krell "), 1);
    const QPointF centre = view->Viewport().ScreenToMap(view->Viewport().ClientCentre());
    // The map repeats every 200 units, so the centre may lie in a neighbouring copy: 300 and 100
    // are the same place, and the remainder brings both to 100.
    EXPECT_NEAR(std::fmod(centre.x(), 200.0), 100.0, 0.01);
    EXPECT_NEAR(std::fmod(centre.y(), 200.0), 100.0, 0.01);
    EXPECT_EQ(doc.Selection().size(), 1u);
    EXPECT_TRUE(view->Pointer().SelectionPointValid());
    EXPECT_EQ(view->Selection().Search("nothing"), 0);
    EXPECT_TRUE(view->Selection().ShowPlanet("#10"));
    EXPECT_FALSE(view->Selection().ShowPlanet("#9"));  // a listed planet is not searched
}

TEST_F(ZELKViewTest, KeysZoomAndResizeObjects) {
    // The default map keys and the desktop's zoom keys; a key the user bound elsewhere wins.
    view->Input().SetHotKeyCommands([](int value) {
        switch (value) {
            case 0x6B:
                return int(MAPCMD::ZOOM_IN);
            case 0x6D:
                return int(MAPCMD::ZOOM_OUT);
            case (HOTKEYF_CONTROL << 16) | 0x6B:
                return int(MAPCMD::OBJECTS_GROW);
            case (HOTKEYF_CONTROL << 16) | 0x6D:
                return int(MAPCMD::OBJECTS_SHRINK);
            default:
                return 0;
        }
    });
    // Both factors apply to the values before the key press, so 1 means that the key must leave
    // that value alone.
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        double scaleBy, objectsBy;
    };
    const double f = CMapViewport::ZoomFactor(5);
    // The Ctrl pairs matter most: Ctrl with the main "+" zooms, while Ctrl with the keypad's "+"
    // resizes objects. Alt with "+" does neither.
    const Case cases[] = {
        {Qt::Key_Plus, Qt::KeypadModifier, f, 1},
        {Qt::Key_Minus, Qt::KeypadModifier, 1 / f, 1},
        {Qt::Key_Plus, Qt::ShiftModifier, f, 1},  // "+" of the main keyboard
        {Qt::Key_Plus, Qt::NoModifier, f, 1},
        {Qt::Key_Equal, Qt::NoModifier, f, 1},
        {Qt::Key_Minus, Qt::NoModifier, 1 / f, 1},
        {Qt::Key_Plus, Qt::ControlModifier, f, 1},
        {Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, 1, 1 / 0.9},
        {Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier, 1, 0.9},
        {Qt::Key_Plus, Qt::AltModifier, 1, 1},
    };
    for (const Case& c : cases) {
        // The scale is set anew for each case, while the objects factor carries over from case to
        // case and is therefore read again before each key.
        view->Viewport().Snapshot().scale = 2;
        const float factor = view->Canvas().ObjectsFactor();
        Key(c.key, c.modifiers);
        EXPECT_NEAR(view->Viewport().Snapshot().scale, 2 * c.scaleBy, 1e-4) << c.key << " " << int(c.modifiers);
        EXPECT_NEAR(view->Canvas().ObjectsFactor(), factor * c.objectsBy, 1e-5) << c.key << " " << int(c.modifiers);
    }
}

TEST_F(ZELKViewTest, RightDragPansAndShowsTheOldPictureShifted) {
    const float x = view->Viewport().Snapshot().x;
    const QPoint from(200, 150);
    QTest::mousePress(view.get(), Qt::RightButton, Qt::NoModifier, from);
    // Built by hand so that the move reports the right button as still held; without it the view
    // could not tell a drag from a hover.
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(30, 0)), view->mapToGlobal(QPointF(from + QPoint(30, 0))),
                     Qt::NoButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &move);
    EXPECT_EQ(view->Pointer().Mode(), MAPMODE::PAN);
    const double scale = view->Viewport().Snapshot().scale;
    // Adding 400 before taking the remainder keeps the difference positive when x wraps. At scale
    // 1.45, going from 190 to 10.7 gives 220.7, then 20.7, which is 30 pixels in map units.
    const double moved = std::fmod(double(view->Viewport().Snapshot().x) - x + 400.0, 200.0);
    // The tolerance is one screen pixel, expressed in map units.
    EXPECT_NEAR(moved, 30.0 / scale, 1.0 / scale);
    QTest::mouseRelease(view.get(), Qt::RightButton, Qt::NoModifier, from + QPoint(30, 0));
    EXPECT_EQ(view->Pointer().Mode(), MAPMODE::IDLE);
}

TEST_F(ZELKViewTest, MoveTargetPicksTheSelectedPlanetsWithTheirSendSpeeds) {
    // Without a selected planet there is nothing to send from, so the command refuses and no pick
    // begins.
    EXPECT_FALSE(view->Commands().Execute(MAPCMD::MOVE_TARGET));  // nothing selected
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, At(10, 10));
    ASSERT_EQ(doc.Selection().size(), 1u);
    ASSERT_TRUE(view->Commands().Execute(MAPCMD::MOVE_TARGET));
    EXPECT_EQ(view->Pointer().Mode(), MAPMODE::PICK);
    EXPECT_EQ(view->Pointer().SubMode(), MAPPICK::MOVE_TARGET);
    ASSERT_EQ(view->Picks().PickedPlanets().size(), 1u);
    EXPECT_EQ(view->Picks().PickedPlanets()[0].name, u"Zorgonia");
    EXPECT_NEAR(view->Picks().SendSpeeds()[2], 70.0f, 0.01f);
    EXPECT_FALSE(view->Commands().IsEnabled(MAPCMD::MOVE_TARGET));  // another pick waits for this one
    QCursor::setPos(view->mapToGlobal(At(100, 100)));
    view->grab().toImage().save(QString::fromUtf8(ZELK_BINARY_DIR) + "/map_window_move_target.png");
    // During a pick, Escape cancels the pick and brings the pointer back to idle.
    Key(Qt::Key_Escape, Qt::NoModifier);
    EXPECT_EQ(view->Pointer().Mode(), MAPMODE::IDLE);
}

// The groups view hands the map its groups as its table reads them: a
// transferred group there stands at its destination, yet it leaves from its
// origin, where the drag's line and reach must start.
TEST_F(ZELKViewTest, AGroupDraggedFromAnotherWindowLeavesFromWhereItStands) {
    DROP::S_DROPGROUP transferred;
    DROP::S_DROPPLANET edge;
    {
        // The lock covers both reads and is released at the end of the block, before the view
        // starts the drag.
        CObjectLock<CGameDB> lock(&game.DB());
        CTurnReader reader(game.DB());
        ASSERT_TRUE(reader.GetGroup(game.DB().FindGroup(u"Zorgons", 5), transferred));
        ASSERT_TRUE(reader.GetPlanet(game.DB().FindPlanet(u"Edge"), edge));
    }
    // The unary plus turns both sides into plain integers, so the macro compares and prints
    // numbers.
    ASSERT_EQ(+transferred.group.state, +GS_TRANSFERRED);
    // The table's reading names the destination, Ice. The drag list below must name Edge for the
    // same group and take its coordinates.
    ASSERT_EQ(transferred.planetName, u"Ice");
    ASSERT_TRUE(view->Send().StartGroupDrag(CMapDragSend::DRAG_SEND_DIRECTLY, {transferred}, game.Key()));
    const S_MAPDRAGLIST& list = view->Send().DragList();
    ASSERT_EQ(list.items.size(), 1u);
    EXPECT_EQ(list.items[0].group.planetName, u"Edge");
    EXPECT_EQ(list.items[0].x, edge.planet.x);
    EXPECT_EQ(list.items[0].y, edge.planet.y);
    view->Send().DragEndedByRight();
}

TEST_F(ZELKViewTest, AnInactiveMapKeepsNoPictureAndPaintsAgainWhenActive) {
    view->Canvas().SetActive(false);
    EXPECT_FALSE(view->Canvas().HasPicture());
    // Asks for a repaint and runs the waiting events, so the next check covers an inactive canvas
    // that was told to paint.
    view->update();
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->Canvas().HasPicture());
    view->Canvas().SetActive(true);
    // No update is asked for here: becoming active must be enough to start a new picture.
    EXPECT_TRUE(WaitFor([&] { return view->Canvas().HasPicture(); }));
}

TEST_F(ZELKViewTest, StatusLinesTravelThroughTheWindowContextToEveryMapWindow) {
    CZELKView second(catalog, doc, mode, nullptr, nullptr, false);
    CWindowContexts contexts;
    CMapViewNotifier notifier;
    // Both windows get the same store and the same notifier, so one announcement can reach the two
    // of them.
    for (CZELKView* v : {view.get(), &second}) {
        v->Strip().SetWindowContexts(&contexts);
        v->Strip().SetNotifier(&notifier);
    }
    S_STATUSLINE edited;
    const S_STATUSITEMDESCRIPTION items[] = {{0, 0xFFFFFF, 1, 1, 0, S_STATUSITEM::Text, u"Edited", nullptr}};
    SetStatusLineItems(edited, items, 1, nullptr, 0, 2);
    // Writing to the store does not reach the windows by itself. The signal on the next line, with
    // the context's id, tells them to read it again.
    contexts.Get(CMapStrip::kWindowContextId).SetStatusLines({&edited, &edited, &edited});
    emit notifier.statusLinesChanged(CMapStrip::kWindowContextId);
    for (CZELKView* v : {view.get(), &second}) {
        ASSERT_EQ(v->Strip().Line(1).items.size(), 1u);
        EXPECT_EQ(v->Strip().Line(1).items[0].text, "Edited");
        EXPECT_EQ(v->Strip().Line(1).mode, 2);
    }
    // Resetting changes only the window the command came to.
    view->Commands().Execute(MAPCMD::RESET_STATUS_LINES);
    // More than one item means that the window's own default line is back, since the edited line
    // had exactly one.
    EXPECT_GT(view->Strip().Line(1).items.size(), 1u);
    EXPECT_EQ(second.Strip().Line(1).items.size(), 1u);
}

TEST_F(ZELKViewTest, AMapWindowMadeLaterShowsTheStoredStatusLines) {
    // The lines another map window (or the profile) left in the store, with no edit to announce them.
    CWindowContexts contexts;
    S_STATUSLINE stored;
    const S_STATUSITEMDESCRIPTION items[] = {{0, 0xFFFFFF, 1, 1, 0, S_STATUSITEM::Text, u"Stored", nullptr}};
    SetStatusLineItems(stored, items, 1, nullptr, 0, 2);
    contexts.Get(CMapStrip::kWindowContextId).SetStatusLines({&stored, &stored, &stored});
    CZELKView later(catalog, doc, mode, nullptr, nullptr, false);
    // Handing over the store is enough to load its lines; no notifier is set and no signal sent.
    later.Strip().SetWindowContexts(&contexts);
    for (int line = 0; line < 3; ++line) {
        ASSERT_EQ(later.Strip().Line(line).items.size(), 1u) << line;
        EXPECT_EQ(later.Strip().Line(line).items[0].text, "Stored") << line;
    }
    // A store that holds no map context keeps the new map's lines and gets no context of it.
    CWindowContexts empty;
    CZELKView fresh(catalog, doc, mode, nullptr, nullptr, false);
    fresh.Strip().SetWindowContexts(&empty);
    EXPECT_GT(fresh.Strip().Line(0).items.size(), 1u);
    // Asked with Contains, because Get hands out a context to write to even on a new store, as its
    // use above shows.
    EXPECT_FALSE(empty.Contains(CMapStrip::kWindowContextId));
}

TEST_F(ZELKViewTest, RaceColourGoesToTheValueEachRaceRelationChooses) {
    // Each race comes with its relation number: 0 must reach the document as value 1, and 1 as
    // value 0.
    view->Commands().ApplyRaceColour({{u"Krell", 0}, {u"Allies", 1}}, RGB(1, 2, 3));
    ASSERT_EQ(doc.colourCalls.size(), 2u);
    EXPECT_EQ(doc.colourCalls[0].which, 1);  // at war: the second value
    EXPECT_EQ(doc.colourCalls[1].which, 0);
    EXPECT_EQ(doc.colourCalls[1].color, RGB(1, 2, 3));
}

TEST_F(ZELKViewTest, SelectionIsCarriedAcrossATurnChange) {
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, At(100, 100));
    const auto before = doc.Selection();
    ASSERT_EQ(before.size(), 1u);
    // Has to run while the old selection is still in the document, as this is where the view
    // remembers it.
    view->Selection().BeforeTurnChange();
    // Plays the turn change: the selection is replaced and then emptied. SelectObject takes the
    // source's mutex itself, so it is called before the block that locks it, or the test would
    // hang.
    doc.SelectObject(S_STORAGELINK(-1, 0), game.Key());
    {
        std::lock_guard<std::mutex> lock(doc.source.m);
        doc.source.selection.clear();
    }
    view->Selection().AfterTurnChange();
    EXPECT_EQ(doc.Selection(), before);
}

TEST_F(ZELKViewTest, HandOversCarryTheSelectionToTheOtherWindows) {
    QString owners;
    std::vector<DROP::S_DROPPLANET> planets;
    // The lambdas are called directly while the command runs, so the results can be checked right
    // after Execute.
    QObject::connect(&view->Commands(), &CMapViewCommands::ownersToMail, [&](QString names) { owners = names; });
    QObject::connect(&view->Commands(), &CMapViewCommands::planetsToPlanetsView,
                     [&](std::vector<DROP::S_DROPPLANET> p, S_GAMEKEY) { planets = std::move(p); });
    EXPECT_FALSE(view->Commands().Execute(MAPCMD::OWNERS_TO_MAIL));  // nothing selected
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, At(100, 100));
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::ControlModifier, At(120, 100));
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::ControlModifier, At(10, 10));
    ASSERT_EQ(doc.Selection().size(), 3u);
    EXPECT_TRUE(view->Commands().Execute(MAPCMD::OWNERS_TO_MAIL));
    // Three selected planets give two names joined by a semicolon, so an owner is not repeated for
    // each planet.
    EXPECT_EQ(owners, "Krell;Zorgons");
    EXPECT_TRUE(view->Commands().Execute(MAPCMD::PLANETS_TO_VIEW));
    EXPECT_EQ(planets.size(), 3u);
}

TEST_F(ZELKViewTest, DoubleClickAndEscapeGoToTheFrame) {
    int doubles = 0, closes = 0;
    // The weights keep the two kinds apart in one number: 11 means one click inside and one
    // outside, while two of the same kind would give 2 or 20.
    QObject::connect(view.get(), &CZELKView::doubleClicked, [&](bool inClient) { doubles += inClient ? 1 : 10; });
    QTest::mouseDClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseDClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(5, view->height() - 2));
    EXPECT_EQ(doubles, 11);
    // No close handler is set yet, so Escape on an idle map must do nothing.
    Key(Qt::Key_Escape, Qt::NoModifier);
    EXPECT_EQ(closes, 0);
    view->Input().SetCloseOnEscape([&] { ++closes; });
    Key(Qt::Key_Escape, Qt::NoModifier);
    EXPECT_EQ(closes, 1);
}

TEST_F(ZELKViewTest, HoverTipShowsTheObjectsTextWithTheSwitchAndFocus) {
    view->activateWindow();
    view->setFocus();
    // Focus arrives through window system events, so it is waited for, with a shorter limit than
    // for pictures.
    ASSERT_TRUE(WaitFor([&] { return view->hasFocus(); }, 3000));
    CToolTip2* tip = view->findChild<CToolTip2*>();
    ASSERT_NE(tip, nullptr);
    mode.mapFlags[1] = mode.mapFlags[1] | MAPFLAGS::TOOLTIPS;
    QTest::mouseMove(view.get(), At(100, 100));
    EXPECT_TRUE(tip->IsShown());
    EXPECT_FALSE(tip->Text().isEmpty());
    QTest::mouseMove(view.get(), At(60, 40));  // far from every object
    EXPECT_FALSE(tip->IsShown());
    mode.mapFlags[1] = mode.mapFlags[1] & ~MAPFLAGS::TOOLTIPS;
    // The same point that showed a tip before, so only the cleared switch can keep it hidden now.
    QTest::mouseMove(view.get(), At(100, 100));
    EXPECT_FALSE(tip->IsShown());
}

TEST_F(ZELKViewTest, PanelsSetThePositionAndNoteEditingToggles) {
    // Positions outside the map are wrapped into 0 to 200: -0.5 becomes 199.5 and 250 becomes 50.
    // The scale is taken as given.
    view->SetPosition(S_SNAPSHOT{-0.5f, 250.0f, 3.0f, true});
    EXPECT_FLOAT_EQ(view->Viewport().Snapshot().x, 199.5f);
    EXPECT_FLOAT_EQ(view->Viewport().Snapshot().y, 50.0f);
    EXPECT_FLOAT_EQ(view->Viewport().Snapshot().scale, 3.0f);
    view->Notes().ToggleEditing();
    EXPECT_EQ(view->Notes().Editing(), 1);
    // One toggle must reach the pointer and the canvas settings too, or clicks and drawing would
    // disagree about the mode.
    EXPECT_TRUE(view->Pointer().NoteEditing());
    EXPECT_TRUE(view->Canvas().Settings().noteEditing);
    view->Notes().ToggleEditing();
    EXPECT_EQ(view->Notes().Editing(), 0);
}

TEST_F(ZELKViewTest, TheNoteEditorsFontHasTheLabelsHeightOnScreen) {
    // Changed after the window was built, so the editor's font has to be worked out from the
    // shared display settings when it is asked for.
    display.fonts.Set(FONT_MAP, S_FONTSETTING{13, u"DejaVu Sans", true, false});
    view->Viewport().Snapshot().scale = 10;
    // 13 x 0.1 x 10 = 13 pixels; a little more rounds down.
    EXPECT_EQ(view->Notes().LabelFont().pixelSize(), 13);
    EXPECT_TRUE(view->Notes().LabelFont().bold());
    view->Viewport().Snapshot().scale = 10.3f;
    EXPECT_EQ(view->Notes().LabelFont().pixelSize(), 13);
}

TEST_F(ZELKViewTest, HypercastPickHandsTheMailWindowARequest) {
    std::vector<S_HYPERCASTREQUEST> requests;
    view->Picks().SetHypercastHandler([&](const S_HYPERCASTREQUEST& r) { requests.push_back(r); });
    EXPECT_FALSE(view->Commands().Execute(MAPCMD::HYPERCAST_ONE));  // nothing selected
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, At(10, 10));
    ASSERT_TRUE(view->Commands().Execute(MAPCMD::HYPERCAST_ONE));
    EXPECT_EQ(view->Pointer().Mode(), MAPMODE::PICK);
    // The pick is completed by the button's release, so no press is sent. It ends the mode and
    // calls the handler once.
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, At(100, 100));
    EXPECT_EQ(view->Pointer().Mode(), MAPMODE::IDLE);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].from.name, u"Zorgonia");
    ASSERT_EQ(requests[0].to.size(), 1u);
    EXPECT_EQ(requests[0].to[0].name, u"Krellhome");
    EXPECT_EQ(requests[0].gameName, u"Nebula");
}
