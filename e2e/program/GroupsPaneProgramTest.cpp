// The groups tables after a restart, as a player meets them: the program
// comes back with the game, its windows in their saved places and the map
// maximised; once the map is un-maximised every table shown (the groups
// window, the groups in the lower panes of the planets, incomings, calculator
// and simulator windows, the map's tables panes) has a header whose captions
// name its columns, also when the groups window's column set in the settings
// file cannot be read back.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <cstdlib>

#include "client/document/ZELKDoc.h"
#include "client/foundation/CommandIds.h"
#include "client/objectviews/windows/GroupsView.h"
#include "client/program/GameWindowHost.h"
#include "client/program/MapWindow.h"
#include "client/program/ViewIds.h"
#include "client/shell/frame/MainFrame.h"
#include "client/tables/TableViewLook.h"
#include "client/tables/TablesContainer.h"
#include "e2e/program/ProgramFixture.h"
#include "platform/Profile.h"

namespace {

const QString kGame = QStringLiteral("Galaxy7");
// The windows that show groups tables, the groups window last (it is in front).
const int kGroupWindows[] = {VIEWID::Incomings, VIEWID::ShipCalculator, VIEWID::Simulator, VIEWID::BattleViewer,
                             VIEWID::Groups};

struct GroupsPaneProgramTest : ProgramFixture {
    CZELKMainFrame& Frame() { return *app->MainFrame(); }
    CGameWindowHost* Host() { return games->Host(kGame); }
    CMapWindow* Map() { return Host() ? qobject_cast<CMapWindow*>(Host()->FindView(VIEWID::Map)) : nullptr; }

    void ShowFrame() {
        Frame().resize(1200, 860);
        Frame().show();
        Frame().activateWindow();
        QApplication::setActiveWindow(&Frame());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    }
    void WaitForWindows() {
        ASSERT_TRUE(WaitUntil([&] { return Map() != nullptr && Host()->FindView(VIEWID::Planets); }, 30000));
    }
    // The user closes the program and starts it again; the game opens by itself.
    // damage: the groups window's column set is left in the settings file as a
    // hand edit leaves it, its lines unquoted, so the program cannot read them back.
    void Restart(bool damage = false) {
        ASSERT_TRUE(Frame().close());
        program.reset();
        if (damage) {
            QFile f(paths.profilePath);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
            f.close();
            const QString set = QStringLiteral("%1\\").arg(VIEWID::Groups);
            bool columns = false;
            int damaged = 0;
            for (QString& l : lines) {
                if (l.startsWith(u'[')) columns = l == QStringLiteral("[Columns]");
                if (columns && l.startsWith(set) && l.contains(QStringLiteral("=\"")) && l.endsWith(u'"')) {
                    l = l.replace(QStringLiteral("=\""), QStringLiteral("=")).chopped(1);
                    ++damaged;
                }
            }
            ASSERT_GT(damaged, 0);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(lines.join(u'\n').toUtf8());
        }
        program = std::make_unique<CZELKProgram>(paths, Quiet(), false);
        host = &program->DocumentHost();
        games = &program->Games();
        app = &program->App();
        host->SetAnswerer([this](int, const QString& text, EAnswer def) {
            questions << text;
            return answer.value_or(def);
        });
        ASSERT_EQ(program->Start({}), CZELKApp::EStart::Started) << app->LastMessage().toStdString();
        ShowFrame();
        WaitForWindows();
        QCoreApplication::processEvents();
    }
    // Chooses the groups tab of every tables pane, so each groups table is on screen.
    void ShowGroupsTabs() {
        for (CViewTablesContainer* tabs : Frame().findChildren<CViewTablesContainer*>())
            for (int i = 0; i < tabs->Count(); ++i)
                if (qobject_cast<CGroupsView*>(tabs->View(i))) tabs->SelectView(i);
        QCoreApplication::processEvents();
    }
    // What is wrong with the header of each table shown (empty: nothing).
    QStringList BlankHeaders() {
        QStringList wrong;
        for (CTableView* view : Frame().findChildren<CTableView*>()) {
            if (!view->isVisible()) continue;
            const CTableHeader header = view->State().Header();
            const QString where = QStringLiteral("table %1").arg(view->TableId());
            int shown = 0;
            for (const S_TABLECELLHEADER& c : header.m_columns) {
                if (c.m_hidden) continue;
                ++shown;
                if (ColumnCaption(header, c).trimmed().isEmpty())
                    wrong << QStringLiteral("%1: column %2 without a caption").arg(where).arg(c.m_nameId);
            }
            if (shown == 0) wrong << where + QStringLiteral(": no columns");
            // What the user sees: each caption on screen holds pixels that differ from the header's paper.
            if (view->width() <= 0 || view->height() <= 0) continue;
            const QImage image = view->grab().toImage();
            CTableColumnLayout& layout = view->Layout();
            const int top = layout.GroupingRow() ? layout.GroupRowHeight() : 0;
            const QColor paper = view->palette().color(QPalette::Button);
            for (size_t i = 0; i < header.m_columns.size(); ++i) {
                const S_TABLECELLHEADER& c = header.m_columns[i];
                const int w = layout.WidthAt(header, int(i));
                const int x = CTableColumnLayout::kMarginWidth - layout.Offset() + layout.LeftOf(header, int(i));
                if (c.m_hidden || w < 30 || x < CTableColumnLayout::kMarginWidth || x + w > view->width()) continue;
                int inked = 0;
                for (int y = top + 2; y < layout.HeaderHeight() - 2 && y < image.height(); ++y)
                    for (int px = x + 3; px < x + w - 3; ++px) {
                        const QColor p = image.pixelColor(px, y);
                        inked += std::abs(p.red() - paper.red()) + std::abs(p.green() - paper.green()) +
                                     std::abs(p.blue() - paper.blue()) >
                                 150;
                    }
                if (inked < 3)
                    wrong << QStringLiteral("%1: caption of column %2 drawn blank")
                                 .arg(where)
                                 .arg(ColumnCaption(header, c));
            }
        }
        return wrong;
    }
};

TEST_F(GroupsPaneProgramTest, AfterARestartEveryGroupsTableShowsItsCaptions) {
    // One program restarted once per case, each case over what the one before left.
    struct S_CASE {
        const char* name;
        bool wideScreen;
        int newTurn;  // a turn imported before the close, the turn before it shown (0: none)
        bool damagedColumns;
    } const cases[] = {{"map tables below", false, 0, false},
                       {"wide arrangement", true, 0, false},
                       {"an earlier turn shown", false, 13, false},
                       {"the groups window's column set unreadable", false, 0, true}};
    StartProgram(QStringLiteral("zelk-program-groupspane"));
    ShowFrame();
    ASSERT_NE(ImportReport(QStringLiteral("zorgons.rep"), SampleGameReport(), kGame), nullptr);
    WaitForWindows();
    for (const S_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        CProfile::App()->WriteInt(QStringLiteral("Settings"), QStringLiteral("WideScreen"), c.wideScreen ? 1 : 0);
        if (c.newTurn) {
            CZELKDoc* doc = ImportReport(QStringLiteral("zorgons%1.rep").arg(c.newTurn),
                                         SampleGameReport("Galaxy7", c.newTurn), kGame, c.newTurn);
            ASSERT_NE(doc, nullptr);
            Frame().Action(GAMECMD::PreviousTurn)->trigger();
            ASSERT_TRUE(WaitUntil([&] { return doc->Selection().Key().turn == c.newTurn - 1; }, 5000));
        }
        // The groups window open with every other window that holds a groups table, each
        // pane showing its groups tab, the map maximised.
        for (int id : kGroupWindows) Host()->ShowView(id);
        ASSERT_TRUE(WaitUntil([&] { return Host()->FindView(VIEWID::Groups) != nullptr; }, 10000));
        ShowGroupsTabs();
        EXPECT_TRUE(BlankHeaders().isEmpty()) << BlankHeaders().join(u'\n').toStdString();
        ASSERT_TRUE(Host()->ActivateView(VIEWID::Map));
        Host()->WindowOf(VIEWID::Map)->showMaximized();

        Restart(c.damagedColumns);
        ASSERT_NE(Host()->FindView(VIEWID::Groups), nullptr) << "the groups window came back";
        Host()->WindowOf(VIEWID::Map)->showNormal();
        QCoreApplication::processEvents();
        ASSERT_TRUE(Host()->ActivateView(VIEWID::Groups));
        GrabToPng(Frame(), QStringLiteral("program_groups_restart_%1").arg(int(&c - cases)));
        EXPECT_TRUE(BlankHeaders().isEmpty()) << BlankHeaders().join(u'\n').toStdString();
        ShowGroupsTabs();
        EXPECT_TRUE(BlankHeaders().isEmpty()) << BlankHeaders().join(u'\n').toStdString();
        if (QMdiSubWindow* groups = Host()->WindowOf(VIEWID::Groups))
            GrabToPng(*groups, QStringLiteral("program_groups_window_%1").arg(int(&c - cases)));
    }
}

}  // namespace
