// The game's commands in the running program: each view command, run once
// from its menu item and once by its default hot key, opens (or activates)
// its window in the active game, and the window shows the turn; commands
// that need records of the turn are enabled exactly when it holds them; the
// turn steps follow the open turns; with two games open each command reaches
// the active one.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <fstream>
#include <iterator>

#include "client/console/windows/ConsoleFrame.h"
#include "client/document/ZELKDoc.h"
#include "client/document/windows/IncomingsWindow.h"
#include "client/mail/windows/MailFrame.h"
#include "client/mail/windows/TemplatesFrame.h"
#include "client/mail/windows/notes/NotesFrame.h"
#include "client/objectviews/windows/GroupsView.h"
#include "client/objectviews/windows/PlanetCalculator.h"
#include "client/objectviews/windows/PlanetsFrame.h"
#include "client/objectviews/windows/RacesFrame.h"
#include "client/objectviews/windows/RacesView.h"
#include "client/objectviews/windows/SciencesView.h"
#include "client/objectviews/windows/ShipTypesView.h"
#include "client/program/GameWindowHost.h"
#include "client/program/MapWindow.h"
#include "client/program/ViewIds.h"
#include "client/shell/base/AppSettings.h"
#include "client/tables/sections/BombingsView.h"
#include "client/tables/sections/BroadcastsView.h"
#include "client/tables/sections/DamagesView.h"
#include "client/tables/sections/RoutesView.h"
#include "client/tables/sections/TeamsView.h"
#include "client/tables/sections/TreatiesView.h"
#include "e2e/program/ProgramFixture.h"
#include "e2e/program/TabPictures.h"

namespace {

constexpr uint32_t kAlt = 4, kCtrl = 2;

struct S_VIEWROW {
    int command;
    uint32_t modifiers, key;  // the default hot key (key 0: none)
    int viewId;
    int32_t records;  // records the turn must hold for the command (0: always)
    std::function<bool(QWidget*)> isView;
    bool rows = true;  // the window shows rows of the turn as soon as it opens
};

template <typename T>
std::function<bool(QWidget*)> Is() {
    return [](QWidget* w) { return dynamic_cast<T*>(w) != nullptr; };
}

const std::vector<S_VIEWROW>& ViewRows() {
    static const std::vector<S_VIEWROW> rows = {
        {GAMECMD::Map, 0, 0x71, VIEWID::Map, 0, Is<CMapWindow>()},  // F2
        {GAMECMD::Planets, kAlt, 'P', VIEWID::Planets, 0, Is<CPlanetsFrame>()},
        {GAMECMD::Groups, kAlt, 'G', VIEWID::Groups, 0, Is<CGroupsView>()},
        {GAMECMD::Races, kAlt, 'R', VIEWID::Races, 0, Is<CRacesFrame>()},
        {GAMECMD::Sciences, kAlt, 'S', VIEWID::Sciences, 0, Is<CSciencesView>()},
        {GAMECMD::ShipTypes, kAlt, 'T', VIEWID::ShipTypes, 0, Is<CShipTypesView>()},
        // The calculator shows the planets handed to it, none yet.
        {GAMECMD::PlanetCalculator, kAlt, 'C', VIEWID::PlanetCalculator, 0, Is<CPlanetCalculator>(), false},
        {GAMECMD::Incomings, kAlt, 'I', VIEWID::Incomings, 13, Is<CIncomingsWindow>()},
        {GAMECMD::Bombings, kAlt, 'B', VIEWID::Bombings, 11, Is<CBombingsView>()},
        {GAMECMD::Teams, kAlt, 'A', VIEWID::Teams, 16, Is<CTeamsView>()},
        {GAMECMD::Routes, 0, 0, VIEWID::Routes, 0, Is<CRoutesView>()},
        {GAMECMD::Broadcasts, 0, 0, VIEWID::Broadcasts, 0, Is<CBroadcastsView>()},
        {GAMECMD::Damages, 0, 0, VIEWID::Damages, 25, Is<CDamagesView>()},
        {GAMECMD::Treaties, 0, 0, VIEWID::Treaties, 0, Is<CTreatiesView>(), false},  // the game has none
        {GAMECMD::Console, kAlt, 'O', VIEWID::Console, 0, Is<CConsoleFrame>()},
        {GAMECMD::Notes, kAlt, 'N', VIEWID::Notes, 0, Is<CNotesFrame>()},
        {GAMECMD::Templates, kAlt, 'E', VIEWID::Templates, 0, Is<CTemplatesFrame>()},
        {GAMECMD::Mail, kAlt, 'M', VIEWID::Mail, 0, Is<CMailFrame>()},
    };
    return rows;
}

struct ProgramCommandsTest : ProgramFixture {
    void SetUp() override {
        StartProgram(QStringLiteral("zelk-program-commands"));
        Frame().resize(1200, 800);
        // The frame registers its keys while it is the active window.
        app->MainFrame()->activateWindow();
        QApplication::setActiveWindow(app->MainFrame());
        ASSERT_TRUE(QTest::qWaitForWindowActive(app->MainFrame()));
    }

    void Import(const QString& game, int turn) {
        const QString file = QStringLiteral("%1_%2.rep").arg(game).arg(turn);
        ASSERT_NE(ImportReport(file, SampleGameReport(game.toStdString(), turn), game, turn), nullptr);
        ASSERT_TRUE(WaitUntil([&] { return games->Host(game)->FindView(VIEWID::Planets) != nullptr; }, 30000));
    }
    CZELKMainFrame& Frame() { return *app->MainFrame(); }
    bool Enabled(int command) {
        Frame().UpdateCommands();
        QAction* action = Frame().Action(command);
        return action && action->isEnabled();
    }
    void PressHotKey(uint32_t modifiers, uint32_t key) {
        Qt::KeyboardModifiers mods;
        if (modifiers & kAlt) mods |= Qt::AltModifier;
        if (modifiers & kCtrl) mods |= Qt::ControlModifier;
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &Frame();
        QTest::keyClick(target, Qt::Key(VirtualKeyToQtKey(key)), mods);
        QCoreApplication::processEvents();
    }
    // Closes the game's window of the view id (when open) so a command must make it anew.
    void CloseView(const QString& game, int viewId) {
        if (QMdiSubWindow* sub = games->Host(game)->WindowOf(viewId)) delete sub;
    }
    // The table views inside a window have rows of the shown turn.
    bool ShowsRows(QWidget* content) {
        std::vector<CTableView*> tables;
        if (auto* t = qobject_cast<CTableView*>(content)) tables.push_back(t);
        if (auto* f = qobject_cast<CPlanetsFrame*>(content)) tables.push_back(f->Planets());
        if (auto* f = qobject_cast<CRacesFrame*>(content)) tables.push_back(f->Races());
        for (CTableView* t : tables)
            if (!t->State().ViewData() || t->State().Rows().empty()) return false;
        return true;
    }
};

TEST_F(ProgramCommandsTest, EveryViewCommandOpensItsWindowByMenuAndByHotKey) {
    Import(QStringLiteral("galaxy7"), 12);
    CZELKDoc* doc = games->Document(QStringLiteral("galaxy7"));
    CGameWindowHost* host = games->Host(QStringLiteral("galaxy7"));
    ASSERT_TRUE(doc && host);
    for (const S_VIEWROW& row : ViewRows()) {
        SCOPED_TRACE(row.command);
        bool known = false;
        const bool holds =
            row.records == 0 || (doc->GameData().TurnHasRecords(doc->Selection().Key(), row.records, known) && known);
        // The map's window stays: closing it would close the game.
        if (row.viewId != VIEWID::Map) CloseView(QStringLiteral("galaxy7"), row.viewId);
        host->ActivateView(VIEWID::Planets);
        EXPECT_EQ(Enabled(row.command), holds);
        if (!holds) continue;

        // From the menu item.
        Frame().Action(row.command)->trigger();
        QWidget* content = host->FindView(row.viewId);
        ASSERT_NE(content, nullptr);
        EXPECT_TRUE(row.isView(content));
        EXPECT_EQ(games->ActiveContext(nullptr).viewId, row.viewId);
        EXPECT_EQ(games->ActiveContext(nullptr).document, doc);
        if (row.rows) {
            EXPECT_TRUE(WaitUntil([&] { return ShowsRows(host->FindView(row.viewId)); }, 20000));
        }
        // The window maximised in the frame: scripts/screens.sh collects the pictures.
        host->WindowOf(row.viewId)->showMaximized();
        QTest::qWait(row.viewId == VIEWID::Map ? 1500 : 100);
        ExpectPicture(Frame(), QStringLiteral("program_view_%1").arg(row.viewId));
        host->WindowOf(row.viewId)->showNormal();

        // A second time: the same window comes forward.
        host->ActivateView(VIEWID::Planets);
        Frame().Action(row.command)->trigger();
        EXPECT_EQ(host->FindView(row.viewId), content);
        EXPECT_EQ(games->ActiveContext(nullptr).viewId, row.viewId);

        if (row.key == 0) continue;
        // By its hot key, from another window of the game.
        if (row.viewId != VIEWID::Map) CloseView(QStringLiteral("galaxy7"), row.viewId);
        host->ActivateView(row.viewId == VIEWID::Planets ? VIEWID::Map : VIEWID::Planets);
        PressHotKey(row.modifiers, row.key);
        ASSERT_TRUE(WaitUntil([&] { return host->FindView(row.viewId) != nullptr; }, 5000));
        EXPECT_TRUE(row.isView(host->FindView(row.viewId)));
        EXPECT_EQ(games->ActiveContext(nullptr).viewId, row.viewId);
    }
}

TEST_F(ProgramCommandsTest, TurnStepsFollowTheOpenTurns) {
    Import(QStringLiteral("galaxy7"), 12);
    CZELKDoc* doc = games->Document(QStringLiteral("galaxy7"));
    games->Host(QStringLiteral("galaxy7"))->ActivateView(VIEWID::Planets);
    // One turn: neither step.
    EXPECT_FALSE(Enabled(GAMECMD::NextTurn));
    EXPECT_FALSE(Enabled(GAMECMD::PreviousTurn));  // the game holds no turn before 12
    Import(QStringLiteral("galaxy7"), 13);
    games->Host(QStringLiteral("galaxy7"))->ActivateView(VIEWID::Planets);
    EXPECT_FALSE(Enabled(GAMECMD::NextTurn));
    ASSERT_TRUE(Enabled(GAMECMD::PreviousTurn));

    // Ctrl+comma: the previous turn, and the planets table shows it.
    PressHotKey(kCtrl, 0xBC);
    ASSERT_TRUE(WaitUntil([&] { return doc->Selection().Key().turn == 12; }, 5000));
    CPlanetsView* planets =
        qobject_cast<CPlanetsFrame*>(games->Host(QStringLiteral("galaxy7"))->FindView(VIEWID::Planets))->Planets();
    EXPECT_TRUE(
        WaitUntil([&] { return planets->State().ViewData() && planets->State().ViewData()->key.turn == 12; }, 20000));
    EXPECT_TRUE(Enabled(GAMECMD::NextTurn));
    // The menu item: forward again.
    Frame().Action(GAMECMD::NextTurn)->trigger();
    EXPECT_EQ(doc->Selection().Key().turn, 13);
    EXPECT_FALSE(Enabled(GAMECMD::NextTurn));
}

TEST_F(ProgramCommandsTest, WithTwoGamesEachCommandReachesTheActiveOne) {
    Import(QStringLiteral("galaxy7"), 12);
    Import(QStringLiteral("galaxy8"), 12);
    CGameWindowHost* first = games->Host(QStringLiteral("galaxy7"));
    CGameWindowHost* second = games->Host(QStringLiteral("galaxy8"));
    ASSERT_TRUE(first && second && first != second);

    second->ActivateView(VIEWID::Map);
    Frame().Action(GAMECMD::Sciences)->trigger();
    EXPECT_NE(second->FindView(VIEWID::Sciences), nullptr);
    EXPECT_EQ(first->FindView(VIEWID::Sciences), nullptr);

    first->ActivateView(VIEWID::Planets);
    PressHotKey(kAlt, 'S');
    EXPECT_NE(first->FindView(VIEWID::Sciences), nullptr);
    EXPECT_EQ(games->ActiveContext(nullptr).document, games->Document(QStringLiteral("galaxy7")));

    // Without an active game window the game's commands are disabled.
    for (QMdiSubWindow* sub : Frame().MdiArea()->subWindowList()) sub->showMinimized();
    Frame().MdiArea()->setActiveSubWindow(nullptr);
    EXPECT_FALSE(Enabled(GAMECMD::Sciences));
}

}  // namespace
