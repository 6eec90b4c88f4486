// The star map as a newcomer meets it in the running program: the first look
// shows the whole galaxy in the map's pane; the map moves as maps do (a left
// drag on empty space pans, the wheel turned up and the "+" keys zoom in, the
// number pad's keys with Ctrl resize the objects); a click on a planet shows
// its figures in the strip; File Open's key works while the map has the
// focus; the strip's buttons have names for the keyboard and assistive tools.
// Each change is checked in the picture of the map.
#include <gtest/gtest.h>

#include <QCursor>
#include <QFileDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include "client/document/ZELKDoc.h"
#include "client/mapview/windows/MapSnapshot.h"
#include "client/mapview/windows/ZELKView.h"
#include "client/program/GameWindowHost.h"
#include "client/program/MapWindow.h"
#include "client/program/ViewIds.h"
#include "client/shell/frame/MainFrame.h"
#include "e2e/program/ProgramFixture.h"
#include "e2e/program/TabPictures.h"

namespace {

const QString kGame = QStringLiteral("Galaxy7");

struct MapInputProgramTest : ProgramFixture {
    void SetUp() override {
        StartProgram(QStringLiteral("zelk-program-mapinput"));
        app->MainFrame()->resize(1600, 1000);
        app->MainFrame()->activateWindow();
        QApplication::setActiveWindow(app->MainFrame());
        ASSERT_TRUE(app->OpenFiles({Drop(QStringLiteral("zorgons.rep"), SampleGameReport())}).isEmpty());
        // The report's turn shown: the game's windows have all opened (the import follows them).
        ASSERT_TRUE(WaitUntil(
            [&] { return Map() && games->Document(kGame) && games->Document(kGame)->Selection().Key().turn == 12; },
            30000));
        ASSERT_TRUE(games->Host(kGame)->ActivateView(VIEWID::Map));
        games->Host(kGame)->WindowOf(VIEWID::Map)->showMaximized();
        ASSERT_TRUE(WaitUntil([&] { return View().Store().Count() > 0 && View().Canvas().HasPicture(); }, 30000));
        Settle();
    }
    CMapWindow* Map() {
        CGameWindowHost* host = games->Host(kGame);
        return host ? qobject_cast<CMapWindow*>(host->FindView(VIEWID::Map)) : nullptr;
    }
    CZELKView& View() { return Map()->View(); }
    // The picture painted at the map's position, as the window shows it now.
    QImage Settle() {
        QCoreApplication::processEvents();
        View().update();
        EXPECT_TRUE(WaitUntil([&] { return View().Canvas().PictureIsCurrent(); }, 30000));
        QCoreApplication::processEvents();
        return View().grab(View().MapRect()).toImage();
    }
    QPoint At(float x, float y) { return View().Viewport().MapToScreen(QPointF(x, y)); }
    // A client point of the map far from every object.
    QPoint EmptySpace() {
        const QRect r = View().MapRect();
        for (int y = r.height() / 4; y < r.height() * 3 / 4; y += 7)
            for (int x = r.width() / 4; x < r.width() * 3 / 4; x += 7) {
                const QPoint p(x, y);
                if (!View().Store().HitTestNear(View().Viewport(), p, false).Found()) return p;
            }
        ADD_FAILURE() << "no empty space";
        return r.center();
    }
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(at), View().mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&View(), &e);
    }
    void Wheel(int delta) {
        const QPointF at(View().MapRect().center());
        QWheelEvent e(at, View().mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&View(), &e);
    }
    float Scale() { return View().Viewport().Snapshot().scale; }
    QString StripText(int line) {
        QStringList parts;
        for (const S_STATUSITEM& item : View().Strip().Line(line).items) parts << item.text;
        return parts.join(u' ');
    }
};

}  // namespace

TEST_F(MapInputProgramTest, TheFirstLookShowsTheWholeGalaxyAndTheMapMovesAsMapsDo) {
    // The planets of the turn spread over at least half of the map's pane.
    const QRect pane = View().MapRect();
    QRectF spread;
    for (size_t i = 0; i < View().Store().Count(); ++i) {
        const S_MAPOBJECT o = View().Store().Record(int(i));
        if (o.kind != MAPOBJ_PLANET) continue;
        const QPointF p(At(o.x, o.y));
        spread = spread.isNull() ? QRectF(p, QSizeF(1, 1)) : spread.united(QRectF(p, QSizeF(1, 1)));
    }
    EXPECT_GE(std::max(spread.width() / pane.width(), spread.height() / pane.height()), 0.5)
        << spread.width() << " x " << spread.height() << " in " << pane.width() << " x " << pane.height();
    ExpectPicture(*Map(), QStringLiteral("program_map_first_look"));

    // A left drag on empty space pans: the grabbed point stays under the pointer.
    QImage before = Settle();
    const QPoint from = EmptySpace(), to = from + QPoint(60, 40);
    const QPointF grabbed = View().Viewport().ScreenToMap(QPointF(from));
    Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseMove, from + QPoint(30, 20), Qt::NoButton, Qt::LeftButton);
    Mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(View().Pointer().Mode(), MAPMODE::PAN);
    Mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(View().Pointer().Mode(), MAPMODE::IDLE);
    const QPointF under = View().Viewport().ScreenToMap(QPointF(to));
    EXPECT_NEAR(under.x(), grabbed.x(), 0.5);
    EXPECT_NEAR(under.y(), grabbed.y(), 0.5);
    QImage after = Settle();
    EXPECT_NE(after, before) << "the picture did not move";
    after.save(QStringLiteral(ZELK_BINARY_DIR "/program_map_left_pan.png"));

    // The wheel turned up zooms in, down zooms out.
    struct Case {
        const char* what;
        std::function<void()> act;
        double scaleBy, objectsBy;
    };
    const double f = CMapViewport::ZoomFactor(5);
    const Case cases[] = {
        {"wheel up", [&] { Wheel(120); }, f, 1},
        {"wheel down", [&] { Wheel(-120); }, 1 / f, 1},
        {"Num +", [&] { QTest::keyClick(&View(), Qt::Key_Plus, Qt::KeypadModifier); }, f, 1},
        {"Num -", [&] { QTest::keyClick(&View(), Qt::Key_Minus, Qt::KeypadModifier); }, 1 / f, 1},
        {"+", [&] { QTest::keyClick(&View(), Qt::Key_Plus, Qt::ShiftModifier); }, f, 1},
        {"-", [&] { QTest::keyClick(&View(), Qt::Key_Minus); }, 1 / f, 1},
        {"Ctrl+Num +", [&] { QTest::keyClick(&View(), Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier); }, 1,
         1 / 0.9},
    };
    View().setFocus();
    for (const Case& c : cases) {
        before = Settle();
        const double scale = Scale(), objects = View().Canvas().ObjectsFactor();
        c.act();
        EXPECT_NEAR(Scale(), scale * c.scaleBy, 1e-3 * scale) << c.what;
        EXPECT_NEAR(View().Canvas().ObjectsFactor(), objects * c.objectsBy, 1e-5) << c.what;
        EXPECT_NE(Settle(), before) << c.what << ": the picture did not change";
    }
}

TEST_F(MapInputProgramTest, AClickOnThePlayersPlanetShowsItsFiguresInTheStrip) {
    View().setFocus();
    const QImage before = View().grab().toImage();
    QTest::mouseClick(&View(), Qt::LeftButton, Qt::NoModifier, At(10, 10));  // Zorgonia
    ASSERT_TRUE(WaitUntil([&] { return View().Strip().LineIndex() == 0; }, 10000));
    ASSERT_TRUE(WaitUntil([&] { return StripText(0).contains(QStringLiteral("Zorgonia")); }, 10000))
        << StripText(0).toStdString();
    // Its size, population and industry, not zeros.
    EXPECT_FALSE(StripText(0).contains(QStringLiteral(" 0 0 0"))) << StripText(0).toStdString();
    Settle();
    const QImage after = View().grab().toImage();
    const QRect strip(0, View().MapRect().height(), View().width(), View().Strip().Height());
    EXPECT_NE(after.copy(strip), before.copy(strip)) << "the strip did not change";
    ExpectPicture(*Map(), QStringLiteral("program_map_planet_strip"));
}

TEST_F(MapInputProgramTest, FileOpenWorksWhileTheMapHasTheFocus) {
    View().setFocus();
    ASSERT_TRUE(WaitUntil([&] { return View().hasFocus(); }, 5000));
    QString seen;
    QTimer::singleShot(200, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            seen = modal->metaObject()->className();
            modal->close();
        }
    });
    QTest::keyClick(&View(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(WaitUntil([&] { return !seen.isEmpty(); }, 5000)) << "no file dialog";
}

TEST_F(MapInputProgramTest, TheStripButtonsHaveNamesAndWorkFromTheKeyboard) {
    const auto buttons = View().findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 5);
    QStringList names;
    for (int i = 0; i < 5; ++i) {
        QToolButton* b = buttons[i];
        EXPECT_FALSE(b->text().isEmpty()) << i;
        EXPECT_FALSE(b->toolTip().isEmpty()) << i;
        EXPECT_FALSE(b->accessibleName().isEmpty()) << i;
        EXPECT_FALSE(b->accessibleName().startsWith(u'#')) << b->accessibleName().toStdString();
        names << b->accessibleName();
    }
    EXPECT_EQ(names.removeDuplicates(), 0);
    // The bookmarks button from the keyboard: its panel says what it is for while it holds nothing.
    buttons[2]->setFocus();
    QTest::keyClick(buttons[2], Qt::Key_Space);
    ASSERT_TRUE(WaitUntil([&] { return View().Panels().PanelIndex() == 2; }, 5000));
    auto* marks = dynamic_cast<MapsMode::CMapSnapshot*>(View().Panels().Panel());
    ASSERT_NE(marks, nullptr);
    EXPECT_FALSE(marks->Hint().isEmpty());
    EXPECT_EQ(marks->accessibleName(), names[2]);
    Settle();
    ExpectPicture(*Map(), QStringLiteral("program_map_bookmarks_empty"));
}

TEST_F(MapInputProgramTest, TheGlideKeyShowsThePointUnderThePointerCloseUpAndComesBack) {
    View().setFocus();
    const S_SNAPSHOT start = View().Viewport().Snapshot();
    const QImage before = Settle();
    // The pointer over Outpost (120, 100); Z, the map's glide key.
    QCursor::setPos(View().mapToGlobal(At(120, 100)));
    QTest::keyClick(&View(), Qt::Key_Z);
    // The view glides there in ten steps and rests at the glide scale with the point in the middle...
    ASSERT_TRUE(WaitUntil([&] { return View().Pointer().GlideState() == 3; }, 10000)) << "no glide";
    const S_SNAPSHOT there = View().Viewport().Snapshot();
    EXPECT_NEAR(there.scale, CMapPointer::kInitialGlideScale, 1e-3);
    const QPointF middle = View().Viewport().ScreenToMap(View().Viewport().ClientCentre());
    EXPECT_NEAR(middle.x(), 120, 1);
    EXPECT_NEAR(middle.y(), 100, 1);
    const QImage close = View().grab(View().MapRect()).toImage();
    EXPECT_NE(close, before) << "the picture did not follow the glide";
    close.save(QStringLiteral(ZELK_BINARY_DIR "/program_map_glide.png"));
    // ...and back where it was.
    ASSERT_TRUE(WaitUntil([&] { return View().Pointer().GlideState() == 0; }, 10000));
    const S_SNAPSHOT back = View().Viewport().Snapshot();
    EXPECT_NEAR(back.x, start.x, 1e-3);
    EXPECT_NEAR(back.y, start.y, 1e-3);
    EXPECT_NEAR(back.scale, start.scale, 1e-4);
}
