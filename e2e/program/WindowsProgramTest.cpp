// The main window and the game's windows as a player meets them in the
// running program: the menus name each command's key and list the open
// windows; the digit keys keep map places whatever Shift makes of them; the
// map's panes spread and come back; the map renders at a low priority while
// its window is in use and only on an idle processor while it is not; the
// calculators' bars hold a frame per game; the options offer only what the
// program reads, by name; closing the main window empties the turns bar first.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <algorithm>

#include "client/console/tools/Calculator.h"
#include "client/document/ZELKDoc.h"
#include "client/mapview/windows/ZELKView.h"
#include "client/objectviews/GroupCommands.h"
#include "client/objectviews/windows/GroupsTable.h"
#include "client/objectviews/windows/GroupsView.h"
#include "client/objectviews/windows/TurnsBar.h"
#include "client/objectviews/windows/TurnsViewCtrl.h"
#include "client/program/GameWindowHost.h"
#include "client/program/MapWindow.h"
#include "client/program/ViewIds.h"
#include "client/shell/frame/MainFrame.h"
#include "client/simulator/windows/ShipCalcView.h"
#include "client/widgets/BaseBar.h"
#include "client/widgets/ChildFrame.h"
#include "client/widgets/ExSplitterWnd.h"
#include "e2e/program/ProgramFixture.h"
#include "e2e/support/OptionsPage.h"

namespace {

using e2esupport::OnOptionsPage;

const QString kGame = QStringLiteral("Galaxy7");

// The scheduling classes of the map's render threads ("map render"), from /proc.
std::vector<int> RenderThreadPolicies() {
    std::vector<int> policies;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "map render") continue;
        QFile stat(tasks.filePath(tid + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = stat.readAll();
        // The fields after the name in parentheses start with the third; the policy is the 41st.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 38) policies.push_back(fields[38].toInt());
    }
    return policies;
}
constexpr int kNormalClass = 0, kIdleClass = 5;

struct WindowsProgramTest : ProgramFixture {
    void SetUp() override {
        StartProgram(QStringLiteral("zelk-program-windows"));
        Frame().resize(1200, 860);
        Frame().activateWindow();
        QApplication::setActiveWindow(&Frame());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
        ASSERT_NE(ImportReport(QStringLiteral("zorgons.rep"), SampleGameReport(), kGame), nullptr);
        ASSERT_TRUE(WaitUntil([&] { return Map() != nullptr && Host()->FindView(VIEWID::Planets); }, 30000));
    }
    CZELKMainFrame& Frame() { return *app->MainFrame(); }
    CGameWindowHost* Host(const QString& game = kGame) { return games->Host(game); }
    CMapWindow* Map(const QString& game = kGame) {
        return Host(game) ? qobject_cast<CMapWindow*>(Host(game)->FindView(VIEWID::Map)) : nullptr;
    }
    CZELKView& View() { return Map()->View(); }
    void ShowMap() {
        ASSERT_TRUE(Host()->ActivateView(VIEWID::Map));
        Host()->WindowOf(VIEWID::Map)->showMaximized();
        ASSERT_TRUE(WaitUntil([&] { return View().Store().Count() > 0 && View().Canvas().HasPicture(); }, 30000));
        QCoreApplication::processEvents();
    }
    // The menu bar's menu of that title (its mnemonic left out), shown as a click shows it.
    QMenu* OpenMenu(const QString& title) {
        for (QAction* a : Frame().menuBar()->actions())
            if (a->menu() && a->text().remove(QLatin1Char('&')) == title) {
                a->menu()->popup(Frame().mapToGlobal(QPoint(10, 10)));
                QCoreApplication::processEvents();
                return a->menu();
            }
        return nullptr;
    }
    static QAction* ItemStartingWith(QMenu* menu, const QString& text) {
        for (QAction* a : menu->actions())
            if (a->text().remove(QLatin1Char('&')).startsWith(text)) return a;
        return nullptr;
    }
    void Key(QWidget* target, Qt::Key key, Qt::KeyboardModifiers mods, const QString& text = QString()) {
        QTest::sendKeyEvent(QTest::Press, target, key, text, mods);
        QTest::sendKeyEvent(QTest::Release, target, key, text, mods);
        QCoreApplication::processEvents();
    }
};

}  // namespace

TEST_F(WindowsProgramTest, TheMenusNameEachCommandsKeyAndTheWindowMenuListsTheOpenWindows) {
    QMenu* game = OpenMenu(QStringLiteral("Game"));
    ASSERT_NE(game, nullptr);
    // The keys of the settings' table beside their commands (F2, Alt+P, Alt+G ...), the fixed
    // key of End turn as before.
    // A command with two keys shows one of them.
    const std::pair<const char*, QStringList> keyed[] = {{"Star map", {QStringLiteral("F2")}},
                                                         {"Planets", {QStringLiteral("Alt + P"), QStringLiteral("F8")}},
                                                         {"Groups", {QStringLiteral("Alt + G"), QStringLiteral("F7")}},
                                                         {"End turn", {QStringLiteral("Ctrl+Shift+E")}}};
    for (const auto& [name, keys] : keyed) {
        QAction* item = ItemStartingWith(game, QLatin1String(name));
        ASSERT_NE(item, nullptr) << name;
        const QString shown = item->text().contains(QLatin1Char('\t')) ? item->text().section(QLatin1Char('\t'), 1)
                                                                       : item->shortcut().toString();
        EXPECT_TRUE(keys.contains(shown)) << name << ": " << item->text().toStdString();
    }
    game->close();
    GrabToPng(Frame(), QStringLiteral("program_menu_keys"));

    // The Window menu lists the game's windows, the active one checked; choosing one activates it.
    ASSERT_TRUE(Host()->ActivateView(VIEWID::Map));
    QMenu* window = OpenMenu(QStringLiteral("Window"));
    ASSERT_NE(window, nullptr);
    QAction* mapItem = nullptr;
    QAction* planetsItem = nullptr;
    // Each entry is the window's title after its number (the map's title follows its scale).
    auto entryOf = [](QAction* a, QMdiSubWindow* sub) {
        const QString view = sub->windowTitle().section(QStringLiteral(" - "), 0, 0);
        return a->text().section(QLatin1Char(' '), 1).startsWith(view + QStringLiteral(" - "));
    };
    for (QAction* a : window->actions()) {
        if (entryOf(a, Host()->WindowOf(VIEWID::Map))) mapItem = a;
        if (entryOf(a, Host()->WindowOf(VIEWID::Planets))) planetsItem = a;
    }
    QStringList items;
    for (QAction* a : window->actions()) items << a->text();
    ASSERT_NE(mapItem, nullptr) << items.join(u'|').toStdString() << " / "
                                << Host()->WindowOf(VIEWID::Map)->windowTitle().toStdString();
    ASSERT_NE(planetsItem, nullptr);
    EXPECT_TRUE(mapItem->isChecked());
    EXPECT_FALSE(planetsItem->isChecked());
    window->close();
    planetsItem->trigger();
    EXPECT_EQ(Host()->Area()->activeSubWindow(), Host()->WindowOf(VIEWID::Planets));
    window = OpenMenu(QStringLiteral("Window"));
    for (QAction* a : window->actions()) {
        if (entryOf(a, Host()->WindowOf(VIEWID::Planets))) {
            EXPECT_TRUE(a->isChecked());
        }
    }
    window->close();
}

TEST_F(WindowsProgramTest, CtrlF6GivesTheFocusToTheGamesNextWindowAndTheLastLeadsToTheFirst) {
    // The game may open a window of its own meanwhile: each step follows the game's windows as they are then.
    auto step = [&](int from) {
        const std::vector<int> ids = Host()->ViewIds();
        const auto at = std::find(ids.begin(), ids.end(), from);
        ASSERT_NE(at, ids.end()) << from;
        ASSERT_GE(ids.size(), 2u);
        const int next = std::next(at) == ids.end() ? ids.front() : *std::next(at);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_EQ(Host()->ViewIdOf(focus), from);
        Key(focus, Qt::Key_F6, Qt::ControlModifier);
        EXPECT_TRUE(WaitUntil([&] { return Host()->Area()->activeSubWindow() == Host()->WindowOf(next); }, 5000))
            << from << " -> " << next;
        EXPECT_EQ(Host()->ViewIdOf(QApplication::focusWidget()), next) << from;
    };
    ASSERT_TRUE(Host()->ActivateView(VIEWID::Map));
    QCoreApplication::processEvents();
    step(VIEWID::Map);
    // From the last of the game's windows the key leads back to the first.
    const int last = Host()->ViewIds().back();
    ASSERT_TRUE(Host()->ActivateView(last));
    QCoreApplication::processEvents();
    step(last);
    EXPECT_EQ(Host()->ViewIdOf(QApplication::focusWidget()), Host()->ViewIds().front());

    // The Window menu offers the same step under its key.
    QMenu* window = OpenMenu(QStringLiteral("Window"));
    ASSERT_NE(window, nullptr);
    QAction* item = ItemStartingWith(window, QStringLiteral("Next window of the game"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->shortcut(), QKeySequence(QStringLiteral("Ctrl+F6")));
    window->close();
}

TEST_F(WindowsProgramTest, CtrlShiftDigitKeepsAMapPlaceAsAUsKeyboardSendsIt) {
    ShowMap();
    View().setFocus();
    QTest::keyClick(&View(), Qt::Key_Plus, Qt::KeypadModifier);
    const S_SNAPSHOT kept = View().Viewport().Snapshot();
    // Shift+1 is "!" on a US keyboard: the key event carries that symbol and text.
    Key(&View(), Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("!"));
    ASSERT_TRUE(View().Input().Bookmarks().Slots()[1].valid) << "Ctrl+Shift+1 kept nothing";
    QTest::keyClick(&View(), Qt::Key_Plus, Qt::KeypadModifier);
    QTest::keyClick(&View(), Qt::Key_Right);
    ASSERT_NE(View().Viewport().Snapshot().scale, kept.scale);
    Key(&View(), Qt::Key_1, Qt::ControlModifier, QStringLiteral("1"));
    const S_SNAPSHOT back = View().Viewport().Snapshot();
    EXPECT_EQ(back.x, kept.x);
    EXPECT_EQ(back.y, kept.y);
    EXPECT_EQ(back.scale, kept.scale);
    // The other shifted digits of the layout each keep their own place.
    const std::pair<Qt::Key, int> shifted[] = {{Qt::Key_At, 2}, {Qt::Key_Dollar, 4}, {Qt::Key_ParenRight, 0}};
    for (const auto& [symbol, digit] : shifted) {
        Key(&View(), symbol, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(View().Input().Bookmarks().Slots()[size_t(digit)].valid) << digit;
    }
}

TEST_F(WindowsProgramTest, ADoubleClickSpreadsAPaneAndADragOntoTheMapGivesItsSpaceBack) {
    ShowMap();
    CExSplitterWnd* split = Map()->Frame()->MainSplitter();
    QWidget* tables = split->widget(1);
    // On the strip: the map takes the frame; again: the panes come back.
    auto strip = [&] { return QPoint(View().width() / 3, View().MapRect().height() + View().Strip().Height() / 2); };
    QTest::mouseDClick(&View(), Qt::LeftButton, Qt::NoModifier, strip());
    ASSERT_TRUE(WaitUntil([&] { return split->spreadActive && tables->height() == 0; }, 5000));
    QTest::mouseDClick(&View(), Qt::LeftButton, Qt::NoModifier, strip());
    ASSERT_TRUE(WaitUntil([&] { return !split->spreadActive && tables->height() > 0; }, 5000));
    // On the map itself: the tables' pane takes the frame.
    QTest::mouseDClick(&View(), Qt::LeftButton, Qt::NoModifier, View().MapRect().center());
    // (The map keeps the least height of its strip.)
    ASSERT_TRUE(WaitUntil([&] { return split->spreadActive && tables->height() >= 8 * View().height(); }, 5000))
        << split->spreadActive << " " << split->spreadPane << " " << View().height() << " " << tables->height();
    GrabToPng(*Map(), QStringLiteral("program_map_tables_spread"));
    // Sending a group from the groups window drags it onto the map: the map comes back.
    ASSERT_TRUE(Frame().ExecuteCommand(GAMECMD::Groups));
    auto* groups = dynamic_cast<CGroupsView*>(Host()->FindView(VIEWID::Groups));
    ASSERT_NE(groups, nullptr);
    // Group 3: two scouts of the Zorgons at Zorgonia.
    const CTableHeader header = groups->State().Header();
    int row = -1;
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (!groups->State().ViewData()) return false;
            const auto& rows = groups->State().Rows();
            for (size_t i = 0; i < rows.size(); ++i) {
                S_TABLECELL c = rows[i]->m_cells[size_t(header.GetCellIndex(CGroupsTable::kNumberColumn))];
                c.UpdateText();
                if (QString::fromStdU16String(c.m_text) == QStringLiteral("3")) row = int(i);
            }
            return row >= 0;
        },
        30000));
    groups->State().SetMark(row, true);
    EXPECT_EQ(groups->RunCommand(CGroupCommands::CMD_SEND_DIRECTLY), u"");
    EXPECT_TRUE(WaitUntil([&] { return View().height() > tables->height(); }, 5000)) << "the map stays spread away";
    EXPECT_EQ(Host()->Area()->activeSubWindow(), Host()->WindowOf(VIEWID::Map));
    QTest::keyClick(&View(), Qt::Key_Escape);
}

TEST_F(WindowsProgramTest, TheMapRendersInTheIdleClassWhileAnotherWindowIsInUse) {
    ShowMap();
    auto classes = [](int expected) {
        const std::vector<int> policies = RenderThreadPolicies();
        return !policies.empty() && std::all_of(policies.begin(), policies.end(), [&](int p) { return p == expected; });
    };
    EXPECT_TRUE(WaitUntil([&] { return classes(kNormalClass); }, 5000)) << "the map's window is in use";
    // Alt+P brings the planets window forward.
    QTest::keyClick(&View(), Qt::Key_P, Qt::AltModifier);
    ASSERT_TRUE(
        WaitUntil([&] { return Host()->Area()->activeSubWindow() == Host()->WindowOf(VIEWID::Planets); }, 5000));
    EXPECT_TRUE(WaitUntil([&] { return classes(kIdleClass); }, 5000)) << "the map is not in use";
    // F2 brings the map back, and its thread with it.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &Frame(), Qt::Key_F2);
    ASSERT_TRUE(WaitUntil([&] { return Host()->Area()->activeSubWindow() == Host()->WindowOf(VIEWID::Map); }, 5000));
    EXPECT_TRUE(WaitUntil([&] { return classes(kNormalClass); }, 5000));
}

TEST_F(WindowsProgramTest, TheCalculatorBarsShowTheFrameOfTheGameInUse) {
    const QString other = QStringLiteral("Galaxy8");
    ASSERT_NE(ImportReport(QStringLiteral("other.rep"), SampleGameReport("Galaxy8"), other), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return Map(other) != nullptr; }, 30000));
    auto* shipBar = dynamic_cast<CDocumentFramesBar*>(Frame().Bar(MAINFRAME::kShipCalcBar));
    auto* deskBar = dynamic_cast<CDocumentFramesBar*>(Frame().Bar(MAINFRAME::kCalculatorBar));
    ASSERT_NE(shipBar, nullptr);
    ASSERT_NE(deskBar, nullptr);
    // One frame per game in each bar, numbered in the order the games came.
    EXPECT_EQ(shipBar->frameCount, 2);
    EXPECT_EQ(deskBar->frameCount, 2);
    EXPECT_EQ(deskBar->Container()->findChildren<CCalculator*>().size(), 2);
    // The desk calculator, opened from its menu item, shows the frame of the game in use.
    ASSERT_TRUE(Frame().ExecuteCommand(STRID::DeskCalculator));
    for (const QString& game : {kGame, other}) {
        ASSERT_TRUE(Host(game)->ActivateView(VIEWID::Map));
        QCoreApplication::processEvents();
        CShipCalcView* ship = ShownViewOf<CShipCalcView>(shipBar);
        ASSERT_NE(ship, nullptr) << game.toStdString();
        EXPECT_EQ(ship->Document(), games->Document(game));
        QWidget* desk = deskBar->ShownFrame();
        ASSERT_NE(desk, nullptr);
        EXPECT_TRUE(desk->isVisible());
        EXPECT_EQ(desk->geometry(), deskBar->Container()->rect());
        int shown = 0;
        for (CCalculator* calculator : deskBar->Container()->findChildren<CCalculator*>())
            shown += calculator->isVisible();
        EXPECT_EQ(shown, 1) << "the other game's calculator waits beneath";
    }
    // A game that closes takes its frames with it.
    games->CloseGame(other);
    ASSERT_TRUE(WaitUntil([&] { return !games->IsGameOpen(other); }, 10000));
    EXPECT_EQ(deskBar->Container()->findChildren<CCalculator*>().size(), 1);
    EXPECT_EQ(shipBar->Container()->findChildren<CShipCalcView*>().size(), 1);
}

TEST_F(WindowsProgramTest, TheOptionsOfferOnlyWhatTheProgramReadsEachByItsName) {
    QStringList confirmations, rules;
    auto visibleBoxes = [](QWidget& page) {
        QStringList texts;
        for (QCheckBox* box : page.findChildren<QCheckBox*>())
            if (box->isVisibleTo(&page)) texts << box->text();
        return texts;
    };
    QString why = OnOptionsPage(Frame(), QStringLiteral("Confirmations"), [&](QWidget& page) {
        confirmations = visibleBoxes(page);
        return QString();
    });
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    why = OnOptionsPage(Frame(), QStringLiteral("Games\\%1").arg(kGame), [&](QWidget& page) {
        rules = visibleBoxes(page);
        return QString();
    });
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    for (const QString& text : confirmations + rules) {
        EXPECT_FALSE(text.contains(QLatin1String("not used"))) << text.toStdString();
        EXPECT_FALSE(text.startsWith(QLatin1String("Rule bit"))) << text.toStdString();
    }
    EXPECT_EQ(confirmations.size(), 5) << confirmations.join(u'|').toStdString();
    EXPECT_TRUE(confirmations.contains(QStringLiteral("Ask before ending the turn")))
        << confirmations.join(u'|').toStdString();
    EXPECT_EQ(rules.size(), 19) << rules.join(u'|').toStdString();
    EXPECT_TRUE(rules.contains(QStringLiteral("Cargo amounts may be chosen"))) << rules.join(u'|').toStdString();
}

TEST_F(WindowsProgramTest, ClosingTheMainWindowEmptiesTheTurnsBarBeforeTheGamesClose) {
    auto* bar = Frame().findChild<CTurnsBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->BandCount(), 1);
    QPointer<CTurnsViewCtrl> tree(bar->Tree(0));
    ASSERT_FALSE(tree.isNull());
    int bandsWhenClosing = -1;
    QObject::connect(games, &CGameWindows::GameClosing, bar, [&](CGameParts*) { bandsWhenClosing = bar->BandCount(); });
    EXPECT_TRUE(Frame().close());
    EXPECT_EQ(bandsWhenClosing, 0);
    EXPECT_TRUE(tree.isNull());
    EXPECT_EQ(bar->BandCount(), 0);
}

TEST_F(WindowsProgramTest, AfterARestartTheWindowsComeBackInsideTheWorkAreaAndF2BringsTheMapForward) {
    // The map as a larger main window left it: mostly past the area's right edge, then maximised.
    QMdiSubWindow* map = Host()->WindowOf(VIEWID::Map);
    ASSERT_TRUE(Host()->ActivateView(VIEWID::Map));
    map->showNormal();
    const QRect area = Host()->Area()->viewport()->rect();
    map->setGeometry(area.width() - 150, 30, area.width() + 500, area.height() * 2 / 3);
    map->showMaximized();
    // The user closes the program; it keeps the open game, its windows and their places.
    ASSERT_TRUE(Frame().close());
    program.reset();

    // Started again: the game opens by itself before the main window shows.
    program = std::make_unique<CZELKProgram>(paths, Quiet(), false);
    host = &program->DocumentHost();
    games = &program->Games();
    app = &program->App();
    host->SetAnswerer([this](int, const QString& text, EAnswer def) {
        questions << text;
        return answer.value_or(def);
    });
    ASSERT_EQ(program->Start({}), CZELKApp::EStart::Started) << app->LastMessage().toStdString();
    Frame().resize(1200, 860);
    Frame().show();
    Frame().activateWindow();
    QApplication::setActiveWindow(&Frame());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    ASSERT_TRUE(WaitUntil([&] { return Map() != nullptr && Host()->FindView(VIEWID::Planets); }, 30000));
    QCoreApplication::processEvents();
    map = Host()->WindowOf(VIEWID::Map);
    QMdiSubWindow* planets = Host()->WindowOf(VIEWID::Planets);
    const QRect shown = Host()->Area()->viewport()->rect();
    auto inside = [&](QMdiSubWindow* sub) { return WaitUntil([&] { return shown.contains(sub->geometry()); }, 5000); };
    // Un-maximised, the map lies inside the area and is no tiny box.
    map->showNormal();
    EXPECT_TRUE(inside(map)) << map->x() << "," << map->y() << " " << map->width() << "x" << map->height() << " in "
                             << shown.width() << "x" << shown.height();
    EXPECT_GE(map->width(), shown.width() / 3);
    EXPECT_GE(map->height(), shown.height() / 3);
    EXPECT_TRUE(inside(planets));
    EXPECT_GE(planets->width(), 320);
    // The map view fills most of its window.
    EXPECT_GE(View().height(), map->height() / 2);
    GrabToPng(Frame(), QStringLiteral("program_restart_windows"));
    // The planets window in front; F2 brings the map forward again.
    ASSERT_TRUE(Host()->ActivateView(VIEWID::Planets));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &Frame(), Qt::Key_F2);
    EXPECT_TRUE(WaitUntil([&] { return Host()->Area()->activeSubWindow() == map; }, 5000));
    EXPECT_EQ(Host()->Area()->subWindowList(QMdiArea::StackingOrder).last(), map);
}
