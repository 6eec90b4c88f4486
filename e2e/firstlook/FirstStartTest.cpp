// The program's first start as a newcomer meets it on a 1920x1080 screen:
// the main window takes most of the screen and every game window lies inside
// it; the Game menu's commands read as enabled without a click; the tables'
// text is the desktop's size and their captions are whole. The pictures of
// the first start with each table (scripts/screens.sh collects them) must
// not be blank.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <algorithm>

#include "client/document/ZELKDoc.h"
#include "client/mapview/windows/ZELKView.h"
#include "client/program/GameWindowHost.h"
#include "client/program/GameWindows.h"
#include "client/program/MapWindow.h"
#include "client/program/Program.h"
#include "client/program/ViewIds.h"
#include "client/script/TableCatalog.h"
#include "client/shell/app/Application.h"
#include "client/shell/frame/MainFrame.h"
#include "client/shell/frame/NotificationBar.h"
#include "client/shell/tests/AppTestFolders.h"
#include "client/tables/TableView.h"
#include "client/widgets/LogOutput.h"
#include "client/widgets/tests/TestApp.h"
#include "e2e/firstlook/Accessibility.h"
#include "e2e/program/TabPictures.h"

namespace {

const QString kGame = QStringLiteral("local");

struct FirstStartTest : ::testing::Test, WithTestApp, CAppTestFolders {
    std::unique_ptr<CZELKProgram> program;
    CGameWindows* games = nullptr;
    CZELKApp* app = nullptr;

    void SetUp() override {
        ASSERT_TRUE(Make(QStringLiteral("zelk-first-look")));
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("xdg/config")).toUtf8());
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("xdg/data")).toUtf8());
        const QString instance = paths.instanceName;
        paths = S_APPPATHS::ForProgram(paths.programFolder);
        paths.instanceName = instance;
        // The personal server listens nowhere in a test: its settings say so beforehand.
        const QString server = paths.dataRoot + QStringLiteral("SrvRoot/");
        QDir().mkpath(server);
        QFile ini(server + QStringLiteral("korbast.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Settings]\nRoot=" + server.toUtf8() + "\nListen=0\nLocator=0\n");
    }
    void TearDown() override {
        if (app) {
            EXPECT_TRUE(app->SaveAllModified());
        }
        program.reset();
    }
    // Starts the program as its main() does: the frame is shown as the program places it.
    void Start() {
        CZELKApp::S_OPTIONS options = Quiet();
        options.personalServer = true;
        options.serverLibrary = QStringLiteral(ZELK_KORBAST_LIBRARY);
        options.showFrame = true;
        program = std::make_unique<CZELKProgram>(paths, options, false);
        games = &program->Games();
        app = &program->App();
        ASSERT_EQ(program->Start({}), CZELKApp::EStart::Started) << app->LastMessage().toStdString();
    }
    QString ProgramLog() const { return app->MainFrame()->NotifyBar()->Log(2)->toPlainText(); }
    // The Game menu of the menu bar.
    QMenu* GameMenu() const {
        for (QAction* a : app->MainFrame()->menuBar()->actions())
            if (a->menu() && a->text().remove(QLatin1Char('&')) == QStringLiteral("Game")) return a->menu();
        return nullptr;
    }
};

TEST_F(FirstStartTest, TheWindowFitsTheScreenAndTheTablesShowTheirWholeCaptionsInTheDesktopsFont) {
    Start();
    CZELKMainFrame& frame = *app->MainFrame();
    ASSERT_TRUE(WaitUntil([&] { return games->IsGameOpen(kGame) && games->Host(kGame); }, 120000))
        << ProgramLog().toStdString();
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(WaitUntil(
            [&] {
                CTableView* t = GameTable(*games, kGame, i);
                return t && t->State().ViewData();
            },
            60000))
            << i;

    // The window: most of the 1920x1080 screen, and all of it on the screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(screen.size(), QSize(1920, 1080));
    const QRect window = frame.frameGeometry();
    EXPECT_TRUE(screen.contains(window)) << window.x() << "," << window.y() << " " << window.width() << "x"
                                         << window.height();
    EXPECT_GE(double(window.width()) * window.height(), 0.9 * screen.width() * screen.height())
        << window.width() << "x" << window.height();

    // Every game window lies inside the frame's window area.
    QWidget* area = frame.MdiArea()->viewport();
    for (QMdiSubWindow* sub : frame.MdiArea()->subWindowList())
        EXPECT_TRUE(area->rect().contains(sub->geometry()))
            << sub->windowTitle().toStdString() << " at " << sub->x() << "," << sub->y() << " " << sub->width() << "x"
            << sub->height() << " in " << area->width() << "x" << area->height();

    // The Game menu's commands read as enabled to a screen reader without a click on a game window.
    QMenu* gameMenu = GameMenu();
    ASSERT_NE(gameMenu, nullptr);
    const std::map<QString, bool> items = AccessibleMenuItems(gameMenu);
    for (const char* name : {"Planets", "Groups", "Races", "Ship types"}) {
        auto it = std::find_if(items.begin(), items.end(),
                               [&](const auto& item) { return item.first.startsWith(QLatin1String(name)); });
        ASSERT_NE(it, items.end()) << name;
        EXPECT_TRUE(it->second) << name << " reads as disabled";
    }

    // The tables: text of the desktop's size, and with automatic widths (the
    // options' switch, as the user sets it) every caption whole.
    S_TABLEDISPLAYOPTIONS display = games->TableViews().DisplayOptions();
    display.autoWidths = true;
    games->TableViews().SetDisplayOptions(display);
    const int desktopLine = QFontMetrics(QApplication::font()).height();
    const QFontMetrics captions(TableViewFont(display.display, FONT_TABLE_HEADER));
    for (int i = 0; i < 4; ++i) {
        CTableView* table = GameTable(*games, kGame, i);
        ASSERT_NE(table, nullptr);
        SCOPED_TRACE(i);
        EXPECT_GE(table->RowHeight(), desktopLine) << "rows lower than the desktop's text";
        // The captions drawn narrower than their text (inside the caption's inset of 2 on each side).
        auto cut = [&] {
            QStringList out;
            const CTableHeader header = table->State().Header();
            for (size_t c = 0; c < header.m_columns.size(); ++c) {
                const S_TABLECELLHEADER& column = header.m_columns[c];
                if (column.m_hidden || column.m_alignment == 3) continue;
                const QString sub = header.GetSubstitution(column.m_name);
                const QString caption = sub.isEmpty() ? column.m_name : sub;
                if (table->Layout().ColumnWidth(int(c)) - 4 < captions.horizontalAdvance(caption)) out << caption;
            }
            return out;
        };
        EXPECT_TRUE(WaitUntil([&] { return cut().isEmpty(); }, 10000)) << cut().join(u',').toStdString();
    }

    // The star map shows the whole galaxy: its planets spread over at least half of its pane.
    // The game's windows open one a turn of the event loop: the map's may come after the tables'.
    CMapWindow* map = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] { return (map = qobject_cast<CMapWindow*>(games->Host(kGame)->FindView(VIEWID::Map))) != nullptr; },
        60000));
    CZELKView& view = map->View();
    ASSERT_TRUE(WaitUntil(
        [&] {
            view.update();
            return view.Store().Count() > 0 && view.Canvas().PictureIsCurrent();
        },
        60000));
    const QRect pane = view.MapRect();
    QRectF spread;
    for (size_t i = 0; i < view.Store().Count(); ++i) {
        const S_MAPOBJECT o = view.Store().Record(int(i));
        if (o.kind != MAPOBJ_PLANET) continue;
        const QPointF p(view.Viewport().MapToScreen(QPointF(o.x, o.y)));
        spread = spread.isNull() ? QRectF(p, QSizeF(1, 1)) : spread.united(QRectF(p, QSizeF(1, 1)));
    }
    EXPECT_GE(std::max(spread.width() / pane.width(), spread.height() / pane.height()), 0.5)
        << spread.width() << " x " << spread.height() << " in " << pane.width() << " x " << pane.height();
    ExpectPicture(*map, QStringLiteral("firstlook_map"));

    // The pictures of the first start with each table (scripts/screens.sh collects them).
    ExpectTabPictures(*games, frame, kGame, QStringLiteral("firstlook_first_start"), 4, 200);
}

}  // namespace
