// Orders written from the star map in the running program: the groups window's
// send commands drag the marked groups on the map, and a drop on a planet writes
// the order lines through the game's order writer: directly, one ship at a time
// over several planets, through the send dialog, and the fleets. Each line is in
// the order editor at once, and the window the drag came from comes back.
#include <gtest/gtest.h>

#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <iterator>

#include "client/document/ZELKDoc.h"
#include "client/mapview/windows/ZELKView.h"
#include "client/objectviews/GroupCommands.h"
#include "client/objectviews/windows/GroupsTable.h"
#include "client/objectviews/windows/GroupsView.h"
#include "client/orders/windows/GroupDialogs.h"
#include "client/orders/windows/OrderEdit.h"
#include "client/program/GameWindowHost.h"
#include "client/program/MapWindow.h"
#include "client/program/OrderWindows.h"
#include "client/program/ViewIds.h"
#include "client/script/TableCatalog.h"
#include "client/shell/frame/MainFrame.h"
#include "e2e/program/ProgramFixture.h"

namespace {

const QString kGame = QStringLiteral("Galaxy7");

// The Zorgons of turn 12: group 3 is two scouts at Zorgonia (1) in the fleet HomeGuard;
// Teleport (6) lies at 40, 80 and Mine (5) at 70, 20, both without groups (a group at a
// planet is nearer to the pointer than the planet and takes no drop).
struct MapSendProgramTest : ProgramFixture {
    void SetUp() override {
        StartProgram(QStringLiteral("zelk-program-mapsend"));
        app->MainFrame()->resize(1200, 860);
        ASSERT_TRUE(app->OpenFiles({Drop(QStringLiteral("zorgons.rep"), SampleGameReport())}).isEmpty());
        ASSERT_TRUE(WaitUntil(
            [&] {
                CZELKDoc* doc = games->Document(kGame);
                return doc && doc->Selection().Key().turn == 12 && Map() && Editor() && Editor()->InSync();
            },
            30000));
        ShowMap();
        ASSERT_TRUE(app->MainFrame()->ExecuteCommand(GAMECMD::Groups));
        ASSERT_NE(Groups(), nullptr);
    }
    CGameWindowHost* Host() { return games->Host(kGame); }
    CMapWindow* Map() { return Host() ? qobject_cast<CMapWindow*>(Host()->FindView(VIEWID::Map)) : nullptr; }
    CZELKView& View() { return Map()->View(); }
    CGroupsView* Groups() { return dynamic_cast<CGroupsView*>(Host()->FindView(VIEWID::Groups)); }
    COrderEdit* Editor() {
        COrderBar* bar = COrderBar::Of(*games);
        return bar ? bar->Editor(games->Document(kGame)) : nullptr;
    }
    QString Orders() { return Editor()->toPlainText(); }
    void ShowMap() {
        ASSERT_TRUE(Host()->ActivateView(VIEWID::Map));
        Host()->WindowOf(VIEWID::Map)->showMaximized();
        ASSERT_TRUE(WaitUntil([&] { return View().Store().Count() > 0 && View().Canvas().HasPicture(); }, 30000));
        QCoreApplication::processEvents();
    }
    QPoint At(float x, float y) { return View().Viewport().MapToScreen(QPointF(x, y)); }
    // Marks the groups view's row of the group number (the view fills on its thread).
    void MarkGroup(int number) {
        CGroupsView* view = Groups();
        const CTableHeader header = view->State().Header();
        int row = -1;
        ASSERT_TRUE(WaitUntil(
            [&] {
                if (!view->State().ViewData()) return false;
                const auto& rows = view->State().Rows();
                for (size_t i = 0; i < rows.size(); ++i) {
                    S_TABLECELL c = rows[i]->m_cells[size_t(header.GetCellIndex(CGroupsTable::kNumberColumn))];
                    c.UpdateText();
                    if (QString::fromStdU16String(c.m_text) == QString::number(number)) row = int(i);
                }
                return row >= 0;
            },
            30000));
        view->State().SetMark(row, true);
    }
    void Mouse(QEvent::Type type, QPoint at) {
        // A move carries no button; the release is the left button's.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(at), View().mapToGlobal(QPointF(at)), button, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&View(), &e);
    }
    // The pointer goes over the planet and lets go there.
    void DropAt(float x, float y) {
        Mouse(QEvent::MouseMove, At(x, y));
        Mouse(QEvent::MouseButtonRelease, At(x, y));
    }
    bool Dragging() {
        const int mode = View().Pointer().Mode();
        return mode == MAPMODE::GROUP_DRAG || mode == MAPMODE::GROUP_DRAG_SCROLL;
    }
};

TEST_F(MapSendProgramTest, GroupsSentDirectlyFromTheGroupsWindowLandInTheOrderEditor) {
    MarkGroup(3);
    EXPECT_EQ(Groups()->RunCommand(CGroupCommands::CMD_SEND_DIRECTLY), u"");
    ASSERT_TRUE(Dragging());
    EXPECT_EQ(View().Send().DragKind(), CMapDragSend::DRAG_SEND_DIRECTLY);
    EXPECT_EQ(Host()->Area()->activeSubWindow(), Host()->WindowOf(VIEWID::Map)) << "the map comes to the front";
    // Over Teleport the status says how far and how long.
    Mouse(QEvent::MouseMove, At(40, 80));
    EXPECT_TRUE(View().Send().DragStatus().startsWith(QStringLiteral("Teleport:")))
        << View().Send().DragStatus().toStdString();
    Mouse(QEvent::MouseButtonRelease, At(40, 80));
    ASSERT_TRUE(WaitUntil([&] { return Orders().contains(QStringLiteral("S 3 Teleport")); }, 10000))
        << Orders().toStdString();
    EXPECT_FALSE(Dragging()) << "no scouts of the same make wait at Teleport";
}

TEST_F(MapSendProgramTest, ShipsAreDistributedOneByOneOverThePlanetsPicked) {
    MarkGroup(3);
    Groups()->RunCommand(CGroupCommands::CMD_DISTRIBUTE_ON_MAP);
    ASSERT_TRUE(Dragging());
    DropAt(40, 80);
    EXPECT_TRUE(Dragging()) << "one planet for two ships: the drag goes on";
    DropAt(70, 20);
    EXPECT_FALSE(Dragging());
    ASSERT_TRUE(WaitUntil([&] { return Orders().contains(QStringLiteral("S 3 Mine 1")); }, 10000))
        << Orders().toStdString();
    EXPECT_TRUE(Orders().contains(QStringLiteral("S 3 Teleport 1\nS 3 Mine 1"))) << Orders().toStdString();
}

TEST_F(MapSendProgramTest, TheSendDialogWritesWhatItShowsAndTheGroupsWindowComesBack) {
    MarkGroup(3);
    QMdiSubWindow* groupsWindow = Host()->WindowOf(VIEWID::Groups);
    Host()->Area()->setActiveSubWindow(groupsWindow);
    Groups()->RunCommand(CGroupCommands::CMD_SEND);
    ASSERT_TRUE(Dragging());
    int shown = 0;
    QTimer accept;
    QObject::connect(&accept, &QTimer::timeout, [&] {
        if (auto* dialog = dynamic_cast<CGroupSend*>(QApplication::activeModalWidget())) {
            ++shown;
            dialog->accept();
        }
    });
    accept.start(20);
    DropAt(70, 20);
    EXPECT_FALSE(Dragging());
    ASSERT_TRUE(WaitUntil([&] { return Orders().contains(QStringLiteral("S 3 Mine")); }, 10000))
        << Orders().toStdString();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(Host()->Area()->activeSubWindow(), groupsWindow);
}

TEST_F(MapSendProgramTest, TheSendDialogCancelledWritesNothing) {
    MarkGroup(3);
    Groups()->RunCommand(CGroupCommands::CMD_SEND);
    QTimer reject;
    QObject::connect(&reject, &QTimer::timeout, [&] {
        if (auto* dialog = dynamic_cast<CGroupSend*>(QApplication::activeModalWidget())) dialog->reject();
    });
    reject.start(20);
    DropAt(70, 20);
    QTest::qWait(300);
    EXPECT_FALSE(Orders().contains(QStringLiteral("S 3"))) << Orders().toStdString();
}

TEST_F(MapSendProgramTest, AFleetIsSentByItsName) {
    MarkGroup(3);
    Groups()->RunCommand(CGroupCommands::CMD_SEND_FLEETS);
    ASSERT_TRUE(Dragging());
    EXPECT_EQ(View().Send().DragKind(), CMapDragSend::DRAG_FLEETS);
    DropAt(40, 80);
    EXPECT_FALSE(Dragging());
    ASSERT_TRUE(WaitUntil([&] { return Orders().contains(QStringLiteral("S HomeGuard Teleport")); }, 10000))
        << Orders().toStdString();
}

// The same command chosen from the groups window's context menu: the menu
// enables it for the marked group, and the command runs with that group once
// the worker has read it again.
TEST_F(MapSendProgramTest, ACommandChosenFromTheGroupsMenuSendsTheMarkedGroup) {
    MarkGroup(3);
    bool enabled = false, chosen = false;
    Groups()->SetMenuShown([&](QMenu& menu) {
        for (QAction* a : menu.actions())
            if (a->data().isValid() && a->data().toInt() == CGroupCommands::CMD_SEND_DIRECTLY) {
                enabled = a->isEnabled();
                QTimer::singleShot(0, &menu, [&menu, a, &chosen] {
                    menu.setActiveAction(a);
                    QTest::keyClick(&menu, Qt::Key_Return);
                    chosen = true;
                });
            }
    });
    Groups()->OpenMenuAt(Groups()->mapToGlobal(QPoint(40, 40)));
    ASSERT_TRUE(WaitUntil([&] { return Dragging(); }, 10000)) << "menu chosen " << chosen;
    Groups()->SetMenuShown({});
    EXPECT_TRUE(enabled);
    EXPECT_EQ(View().Send().DragKind(), CMapDragSend::DRAG_SEND_DIRECTLY);
    DropAt(40, 80);
    ASSERT_TRUE(WaitUntil([&] { return Orders().contains(QStringLiteral("S 3 Teleport")); }, 10000))
        << Orders().toStdString();
}

TEST_F(MapSendProgramTest, TheRightButtonOrEscapeEndsADragWithoutOrders) {
    MarkGroup(3);
    Groups()->RunCommand(CGroupCommands::CMD_SEND_DIRECTLY);
    ASSERT_TRUE(Dragging());
    QTest::keyClick(&View(), Qt::Key_Escape);
    EXPECT_FALSE(Dragging());
    QTest::qWait(200);
    EXPECT_FALSE(Orders().contains(QStringLiteral("S 3"))) << Orders().toStdString();
}

}  // namespace
