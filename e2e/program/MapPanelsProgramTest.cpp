// The star map's tool panels, notes and kept state in the running program: a
// game imported from a report, its map window's strip buttons and commands
// open each panel (pictured for scripts/screens.sh), a note written, edited
// and deleted on the map survives closing and opening the game again, and so
// do the map's position, scale, circles and display rules; a display rule
// edited in the rules panel changes the picture at once and after reopening.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <fstream>
#include <iterator>

#include "client/document/ZELKDoc.h"
#include "client/mapview/MapRulesEditor.h"
#include "client/mapview/MapSettings.h"
#include "client/mapview/windows/MapModel.h"
#include "client/mapview/windows/ZELKView.h"
#include "client/program/GameWindowHost.h"
#include "client/program/MapWindow.h"
#include "client/program/ViewIds.h"
#include "client/shell/base/AppSettings.h"
#include "e2e/program/OpenGameAgain.h"
#include "e2e/program/ProgramFixture.h"
#include "e2e/program/TabPictures.h"
#include "platform/Profile.h"

namespace {

struct MapPanelsProgramTest : ProgramFixture {
    void SetUp() override {
        StartProgram(QStringLiteral("zelk-program-map"));
        Frame().resize(1200, 860);
        app->MainFrame()->activateWindow();
        QApplication::setActiveWindow(app->MainFrame());
        ASSERT_TRUE(QTest::qWaitForWindowActive(app->MainFrame()));
        ASSERT_TRUE(app->OpenFiles({Drop(QStringLiteral("zorgons.rep"), SampleGameReport())}).isEmpty());
        // The report's turn shown: the game's windows have all opened (the import follows them).
        ASSERT_TRUE(WaitUntil(
            [&] { return Map() && games->Document(kGame) && games->Document(kGame)->Selection().Key().turn == 12; },
            30000));
        gamePath = games->Document(kGame)->Paths().GetPathName();
        ShowMap();
    }
    CZELKMainFrame& Frame() { return *app->MainFrame(); }
    CMapWindow* Map() {
        CGameWindowHost* host = games->Host(kGame);
        return host ? qobject_cast<CMapWindow*>(host->FindView(VIEWID::Map)) : nullptr;
    }
    CZELKView& View() { return Map()->View(); }
    // The map window maximised and active, its picture painted at its position.
    void ShowMap() {
        CGameWindowHost* host = games->Host(kGame);
        ASSERT_TRUE(host->ActivateView(VIEWID::Map));
        host->WindowOf(VIEWID::Map)->showMaximized();
        ASSERT_TRUE(WaitUntil([&] { return View().Store().Count() > 0 && View().Canvas().HasPicture(); }, 30000));
        QCoreApplication::processEvents();
        View().update();
        ASSERT_TRUE(WaitUntil([&] { return View().Canvas().PictureIsCurrent(); }, 30000));
    }
    void Reopen() {
        games->CloseGame(kGame);
        ASSERT_FALSE(games->IsGameOpen(kGame));
        ASSERT_TRUE(OpenGameAgain(*games, gamePath, Frame().MdiArea()));
        ASSERT_TRUE(WaitUntil([&] { return Map() != nullptr; }, 30000));
        ShowMap();
    }
    QPoint At(float x, float y) { return View().Viewport().MapToScreen(QPointF(x, y)); }
    QPoint StripButton(int i) {
        const S_STRIPBUTTON& b = View().Pointer().StripButtons()[size_t(i)];
        return QPoint(b.x + 7, View().MapRect().height() + b.y + 7);
    }
    std::vector<S_MAPITEM> Notes() {
        std::vector<S_MAPITEM> out;
        for (const auto& [id, note] : games->Document(kGame)->Notes().Copy()) out.push_back(note);
        return out;
    }
    bool ShowsNote(const std::u16string& text) {
        for (size_t i = 0; i < View().Store().Count(); ++i) {
            const S_MAPOBJECT o = View().Store().Record(int(i));
            if (o.kind == MAPOBJ_NOTE && o.name == text) return true;
        }
        return false;
    }
    // The middle of the note's text on the screen.
    QPoint OnNote(const std::u16string& text) {
        for (size_t i = 0; i < View().Store().Count(); ++i) {
            const S_MAPOBJECT o = View().Store().Record(int(i));
            if (o.kind == MAPOBJ_NOTE && o.name == text) return At(o.shapeRect.center().x(), o.shapeRect.center().y());
        }
        ADD_FAILURE() << "no note shown";
        return QPoint();
    }
    const QString kGame = QStringLiteral("galaxy7");
    QString gamePath;
};

// The profile holds the map's tracks switched on and the rest at their defaults.
struct MapSwitchesProgramTest : MapPanelsProgramTest {
    void SetUp() override {
        beforeStart = [this] {
            auto profile = CProfile::FromFile(paths.profilePath);
            profile->WriteBinary(QStringLiteral("Settings"), QStringLiteral("MapFlags"), QByteArray("\x2F\x62\x02", 3));
            profile->Sync();
        };
        MapPanelsProgramTest::SetUp();
    }
};

}  // namespace

TEST_F(MapSwitchesProgramTest, TheStoredSwitchesShowOnTheMapAndOneTurnedFromTheMenuIsWrittenAtExit) {
    constexpr int kRoutes = 33086, kTracks = 33087;
    EXPECT_TRUE(View().Canvas().Settings().Bit(0, MAPFLAGS::TRACKS)) << "stored on, off by default";
    EXPECT_TRUE(View().Commands().IsChecked(kTracks));
    ASSERT_TRUE(View().Canvas().Settings().Bit(0, MAPFLAGS::ROUTES));
    Frame().UpdateCommands();
    ASSERT_NE(Frame().Action(kRoutes), nullptr);
    Frame().Action(kRoutes)->trigger();  // View > routes, on the active map
    EXPECT_FALSE(View().Canvas().Settings().Bit(0, MAPFLAGS::ROUTES));
    EXPECT_FALSE(app->Settings().drawMapMode.Bit(0, MAPFLAGS::ROUTES)) << "one record for every map";

    program->Stop();  // the exit writes the settings
    QSettings ini(paths.profilePath, QSettings::IniFormat);
    EXPECT_EQ(ini.value(QStringLiteral("Settings/MapFlags")).toByteArray(), QByteArray("\x2E\x62\x02", 3));
}

TEST_F(MapPanelsProgramTest, StripButtonsAndCommandsOpenEveryPanelOverTheMap) {
    // The whole map in the window, two bookmarks for the bookmarks panel, a rule for the rules panel.
    View().Commands().Execute(MAPCMD::ZOOM_TO_FIT);
    std::array<S_SNAPSHOT, 10> marks{};
    marks[1] = View().Viewport().Snapshot();
    marks[1].valid = true;
    marks[4] = S_SNAPSHOT{marks[1].x, marks[1].y, marks[1].scale * 3, true};
    View().Input().Bookmarks().SetSlots(marks);
    {
        CMapRulesEditor rules(View().Renderer().Catalog(), View().Renderer().RuleBlock());
        rules.NewRule();
        rules.Change([](::S_MAPRULE& r) {
            r.flags = ::S_MAPRULE::FLAG_EXPRESSION;
            r.expression = u"{Name}";
        });
    }
    View().Panels().RulesChanged();
    View().Panels().SetCircles(20, true);
    QTest::mouseClick(&View(), Qt::LeftButton, Qt::NoModifier, View().MapRect().center());
    const char* names[] = {"switches", "search", "bookmarks", "rules", "circles"};
    for (int i = 0; i < 5; ++i) {
        QTest::mouseMove(&View(), StripButton(i));
        QTest::mouseClick(&View(), Qt::LeftButton, Qt::NoModifier, StripButton(i));
        ASSERT_TRUE(WaitUntil([&] { return View().Panels().PanelIndex() == i; }, 5000)) << i;
        ASSERT_TRUE(View().Panels().Panel()->isVisible());
        QTest::mouseMove(&View(), QPoint(View().width() - 5, 5));
        View().update();
        ASSERT_TRUE(WaitUntil([&] { return View().Canvas().PictureIsCurrent(); }, 10000));
        QTest::qWait(100);
        ExpectPicture(*Map(), QStringLiteral("program_map_panel_%1").arg(QLatin1String(names[i])));
    }
    // A click on the map closes the open panel.
    QTest::mouseClick(&View(), Qt::LeftButton, Qt::NoModifier, QPoint(View().width() - 5, 5));
    EXPECT_EQ(View().Panels().Panel(), nullptr);

    // The search reaches the map as a command of the active window and by its hot key (Ctrl+F).
    ASSERT_TRUE(Frame().ExecuteCommand(MAPCMD::FIND));
    EXPECT_EQ(View().Panels().PanelIndex(), 1);
    View().Panels().Close();
    View().setFocus();
    QTest::keyClick(&View(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(WaitUntil([&] { return View().Panels().PanelIndex() == 1; }, 5000));
    View().Panels().Close();
    // Note editing and its tools are the map's commands too.
    ASSERT_TRUE(Frame().ExecuteCommand(MAPCMD::NOTE_EDITING));
    EXPECT_EQ(View().Notes().Editing(), 1);
    ASSERT_TRUE(Frame().ExecuteCommand(MAPCMD::NOTE_ARROW_TOOL));
    EXPECT_EQ(View().Notes().Tool().Tool(), CMapNotesTool::ARROW);
}

TEST_F(MapPanelsProgramTest, ANoteWrittenEditedAndDeletedOnTheMapSurvivesReopeningTheGame) {
    // Written.
    ASSERT_TRUE(Frame().ExecuteCommand(MAPCMD::NOTE_EDITING));
    ASSERT_TRUE(Frame().ExecuteCommand(MAPCMD::NOTE_TEXT_TOOL));
    const QPointF place(37, 63);
    QTest::mouseClick(&View(), Qt::LeftButton, Qt::NoModifier, At(place.x(), place.y()));
    ASSERT_NE(View().Notes().Editor(), nullptr);
    QTest::keyClicks(View().Notes().Editor(), QStringLiteral("Fleet meets here"));
    QTest::keyClick(View().Notes().Editor(), Qt::Key_Escape);
    ASSERT_EQ(Notes().size(), 1u);
    EXPECT_EQ(Notes()[0].label, u"Fleet meets here");
    Reopen();
    ASSERT_EQ(Notes().size(), 1u);
    EXPECT_EQ(Notes()[0].label, u"Fleet meets here");
    EXPECT_NEAR(Notes()[0].x1, place.x(), 1.0);
    EXPECT_NEAR(Notes()[0].y1, place.y(), 1.0);
    ASSERT_TRUE(WaitUntil([&] { return ShowsNote(u"Fleet meets here"); }, 10000));
    ExpectPicture(*Map(), QStringLiteral("program_map_note"));

    // Edited: a text-tool click on the note opens the editor on its text.
    ASSERT_TRUE(Frame().ExecuteCommand(MAPCMD::NOTE_EDITING));
    ASSERT_TRUE(Frame().ExecuteCommand(MAPCMD::NOTE_TEXT_TOOL));
    QTest::mouseClick(&View(), Qt::LeftButton, Qt::NoModifier, OnNote(u"Fleet meets here"));
    ASSERT_NE(View().Notes().Editor(), nullptr);
    EXPECT_EQ(View().Notes().Editor()->toPlainText(), QStringLiteral("Fleet meets here"));
    QTest::keyClick(View().Notes().Editor(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(View().Notes().Editor(), QStringLiteral(" at dawn"));
    View().setFocus();  // leaving the editor keeps the text too
    ASSERT_TRUE(WaitUntil([&] { return View().Notes().Editor() == nullptr; }, 5000));
    Reopen();
    ASSERT_EQ(Notes().size(), 1u);
    EXPECT_EQ(Notes()[0].label, u"Fleet meets here at dawn");

    // Deleted: chosen with the select tool, then Delete.
    ASSERT_TRUE(Frame().ExecuteCommand(MAPCMD::NOTE_EDITING));
    ASSERT_TRUE(WaitUntil([&] { return ShowsNote(u"Fleet meets here at dawn"); }, 10000));
    QTest::mouseClick(&View(), Qt::LeftButton, Qt::NoModifier, OnNote(u"Fleet meets here at dawn"));
    QTest::keyClick(&View(), Qt::Key_Delete);
    EXPECT_TRUE(Notes().empty());
    Reopen();
    EXPECT_TRUE(Notes().empty());
}

TEST_F(MapPanelsProgramTest, TheMapsPositionScaleCirclesAndRulesComeBackWithTheGame) {
    View().SetPosition(S_SNAPSHOT{42.5f, 17.25f, 3.5f, false});
    View().Panels().SetCircles(6.0f, true);
    {
        CMapRulesEditor rules(View().Renderer().Catalog(), View().Renderer().RuleBlock());
        rules.NewRule();
        rules.Change([](::S_MAPRULE& r) {
            r.flags = ::S_MAPRULE::FLAG_EXPRESSION;
            r.expression = u"{Name}";
        });
    }
    View().Panels().RulesChanged();
    const S_SNAPSHOT kept = View().Viewport().Snapshot();
    Reopen();
    EXPECT_EQ(View().Viewport().Snapshot(), kept);
    EXPECT_FLOAT_EQ(View().Panels().CircleRadius(), 6.0f);
    EXPECT_TRUE(View().Panels().CirclesOn());
    EXPECT_TRUE(View().Renderer().RuleBlock().IsRuleInForce());
    EXPECT_EQ(View().Renderer().RuleBlock().CopyRule(u"Unnamed.0").expression, u"{Name}");
    // Closing the map window closes the game: the map's state is kept all the same.
    View().SetPosition(S_SNAPSHOT{10, 20, 2.0f, false});
    const S_SNAPSHOT moved = View().Viewport().Snapshot();
    games->Host(kGame)->WindowOf(VIEWID::Map)->close();
    ASSERT_TRUE(WaitUntil([&] { return !games->IsGameOpen(kGame); }, 5000));
    ASSERT_TRUE(OpenGameAgain(*games, gamePath, Frame().MdiArea()));
    ASSERT_NE(games->Host(kGame)->ShowView(VIEWID::Map), nullptr);
    EXPECT_EQ(View().Viewport().Snapshot(), moved);
}

TEST_F(MapPanelsProgramTest, ARuleEditedInTheRulesPanelChangesThePictureAndComesBackWithTheGame) {
    View().Commands().Execute(MAPCMD::ZOOM_TO_FIT);
    auto pixel = [&] {
        View().update();
        return WaitUntil([&] { return View().Canvas().PictureIsCurrent(); }, 10000)
                   ? View().grab().toImage().pixelColor(At(10, 10))
                   : QColor();
    };
    const QColor drawn = pixel();  // Zorgonia
    ASSERT_NE(drawn, View().Canvas().BackgroundColour());
    // The rules panel from its strip button: a new rule shows only the planets bigger than Zorgonia.
    QTest::mouseMove(&View(), StripButton(3));
    QTest::mouseClick(&View(), Qt::LeftButton, Qt::NoModifier, StripButton(3));
    ASSERT_TRUE(WaitUntil([&] { return View().Panels().PanelIndex() == 3; }, 5000));
    auto* rules = dynamic_cast<MapsMode::CMapModel*>(View().Panels().Panel());
    ASSERT_NE(rules, nullptr);
    rules->NewButton()->click();
    rules->UseBox(::S_MAPRULE::FLAG_SHOWIF)->click();
    rules->Field(CMapRulesEditor::SHOW_IF)->setEditText(QStringLiteral("{Size} > 5000"));
    QTest::keyClick(rules->Field(CMapRulesEditor::SHOW_IF)->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([&] { return pixel() != drawn; }, 10000));
    const QColor hidden = pixel();
    ExpectPicture(View(), QStringLiteral("program_map_rule"));
    View().Panels().Close();
    // The game keeps the rule: opened again, the map draws by it at once.
    Reopen();
    View().Commands().Execute(MAPCMD::ZOOM_TO_FIT);
    EXPECT_TRUE(View().Renderer().RuleBlock().IsRuleInForce());
    EXPECT_TRUE(WaitUntil([&] { return pixel() == hidden; }, 10000));
}
