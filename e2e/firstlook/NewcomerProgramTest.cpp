// What a newcomer meets in the running program over an imported turn: the
// Game menu follows the game while a bar has the focus; Window > Tile keeps
// the window on the screen; a damaged game file and a console typing error
// say why where the user acted; an empty broadcasts pane says it is empty;
// the chat window says what it is; and every button of every window has a name a screen
// reader can read.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QFileDialog>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <set>

#include "client/console/Console.h"
#include "client/console/windows/ConsoleFrame.h"
#include "client/console/windows/ConsoleWindow.h"
#include "client/document/DocumentFileIO.h"
#include "client/objectviews/windows/PlanetCalculator.h"
#include "client/objectviews/windows/PlanetsFrame.h"
#include "client/program/GameWindowHost.h"
#include "client/program/ProgramParts.h"
#include "client/program/ViewIds.h"
#include "client/shell/frame/GamesBar.h"
#include "client/shell/frame/MainFrame.h"
#include "client/shell/frame/NotificationBar.h"
#include "client/tables/sections/BroadcastsView.h"
#include "client/widgets/LogOutput.h"
#include "e2e/firstlook/Accessibility.h"
#include "e2e/program/ProgramFixture.h"
#include "e2e/program/TabPictures.h"

namespace {

const QString kGame = QStringLiteral("Galaxy7");

// The commands of the game's windows, in the Game menu's order.
const int kViewCommands[] = {GAMECMD::Map,       GAMECMD::Planets,   GAMECMD::Groups,           GAMECMD::Races,
                             GAMECMD::Sciences,  GAMECMD::ShipTypes, GAMECMD::PlanetCalculator, GAMECMD::Incomings,
                             GAMECMD::Bombings,  GAMECMD::Teams,     GAMECMD::Routes,           GAMECMD::Broadcasts,
                             GAMECMD::Damages,   GAMECMD::Treaties,  GAMECMD::Console,          GAMECMD::Notes,
                             GAMECMD::Templates, GAMECMD::Mail};

// Answers the next modal dialog of the type when it shows (once), on the event loop.
template <typename Dialog>
void AnswerNextDialog(std::function<void(Dialog&)> answer) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        answer(*dialog);
    });
    timer->start();
}

struct NewcomerProgramTest : ProgramFixture {
    CZELKDoc* doc = nullptr;
    CGameWindowHost* windows = nullptr;

    void SetUp() override { Start(false); }
    // Starts the program as the fixture does; with messages, its message boxes show as they do for the user.
    void Start(bool messages) {
        ASSERT_TRUE(Make(QStringLiteral("zelk-newcomer")));
        CZELKApp::S_OPTIONS options = Quiet();
        options.messages = messages;
        program = std::make_unique<CZELKProgram>(paths, options, false);
        app = &program->App();
        games = &program->Games();
        ProgramFixture::host = &program->DocumentHost();
        ProgramFixture::host->SetAnswerer([this](int, const QString& text, EAnswer def) {
            questions << text;
            return answer.value_or(def);
        });
        ASSERT_EQ(program->Start({}), CZELKApp::EStart::Started) << app->LastMessage().toStdString();
        app->MainFrame()->resize(1000, 700);
        app->MainFrame()->show();
    }

    // Imports the sample report as the game's turn 12 (the first game imported is the one the test looks at).
    void Import(const QString& game = kGame, std::string report = {}) {
        if (report.empty()) report = SampleGameReport(game.toStdString());
        CZELKDoc* imported = ImportReport(game + QStringLiteral(".rep"), report, game);
        ASSERT_NE(imported, nullptr);
        CGameWindowHost* gameWindows = games->Host(game);
        ASSERT_TRUE(WaitUntil([&] { return gameWindows->FindView(VIEWID::Planets) != nullptr; }, 30000));
        if (!doc) {
            doc = imported;
            windows = gameWindows;
        }
    }
    CZELKMainFrame& Frame() { return *app->MainFrame(); }
    QMenu* Menu(const QString& title) {
        for (QAction* a : Frame().menuBar()->actions())
            if (a->menu() && a->text().remove(QLatin1Char('&')) == title) return a->menu();
        return nullptr;
    }
    // Opens every window of the game by its menu command, as far as the turn allows it.
    void OpenEveryWindow() {
        for (int command : kViewCommands) {
            Frame().UpdateCommands();
            QAction* action = Frame().Action(command);
            if (action && action->isEnabled()) action->trigger();
        }
        QCoreApplication::processEvents();
    }
};

TEST_F(NewcomerProgramTest, TheGameMenuFollowsTheGameWhileABarHasTheFocus) {
    Import();
    windows->ActivateView(VIEWID::Planets);
    QMenu* game = Menu(QStringLiteral("Game"));
    ASSERT_NE(game, nullptr);
    // The menu as it stands once the shown turn is read: the windows of the records the turn
    // holds (its bombings among them) are enabled then.
    std::map<QString, bool> before;
    ASSERT_TRUE(WaitUntil(
        [&] {
            before = AccessibleMenuItems(game);
            return before.count(QStringLiteral("Bombings")) && before.at(QStringLiteral("Bombings"));
        },
        20000));
    ASSERT_TRUE(before.count(QStringLiteral("Planets")) && before.at(QStringLiteral("Planets")));

    // The user clicks into the server games bar, then into the notification bar.
    struct S_BAR {
        int command;
        std::function<QWidget*()> target;
    };
    const S_BAR bars[] = {
        {MAINFRAME::ID_VIEW_SRVGAMESBAR, [&]() -> QWidget* { return Frame().ServerGamesBar()->Table(); }},
        {MAINFRAME::ID_VIEW_NOTIFYBAR, [&]() -> QWidget* { return Frame().NotifyBar()->Log(2); }},
    };
    for (const S_BAR& bar : bars) {
        SCOPED_TRACE(bar.command);
        QDockWidget* dock = Frame().Bar(bar.command == MAINFRAME::ID_VIEW_SRVGAMESBAR ? MAINFRAME::kServerGamesBar
                                                                                      : MAINFRAME::kNotifyBar);
        if (dock->isHidden()) Frame().Action(bar.command)->trigger();
        ASSERT_TRUE(dock->isVisible());
        QWidget* target = bar.target();
        if (!target || !target->isVisible()) target = dock->widget();
        ASSERT_TRUE(target && target->isVisible());
        QWidget* clicked = qobject_cast<QAbstractScrollArea*>(target)
                               ? qobject_cast<QAbstractScrollArea*>(target)->viewport()
                               : target;
        QTest::mouseClick(clicked, Qt::LeftButton, {}, QPoint(5, 5));
        target->setFocus(Qt::MouseFocusReason);
        QCoreApplication::processEvents();
        ASSERT_TRUE(
            Frame()
                .Bar(bar.command == MAINFRAME::ID_VIEW_SRVGAMESBAR ? MAINFRAME::kServerGamesBar : MAINFRAME::kNotifyBar)
                ->isAncestorOf(QApplication::focusWidget()));
        // A screen reader reads the menu as it was before the bar took the focus.
        EXPECT_EQ(AccessibleMenuItems(game), before);
        // And the command still reaches the game.
        Frame().Action(GAMECMD::Sciences)->trigger();
        EXPECT_NE(windows->FindView(VIEWID::Sciences), nullptr);
        windows->ActivateView(VIEWID::Planets);
    }
}

TEST_F(NewcomerProgramTest, TilingManyWindowsKeepsTheMainWindowOnTheScreen) {
    Import();
    Import(QStringLiteral("Galaxy8"));
    // The second game's report: its windows as well.
    ASSERT_NE(games->Host(QStringLiteral("Galaxy8")), nullptr);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    Frame().setGeometry(screen.adjusted(40, 40, -40, -40));
    for (const QString& name : {kGame, QStringLiteral("Galaxy8")}) {
        games->Host(name)->ActivateView(VIEWID::Planets);
        OpenEveryWindow();
    }
    ASSERT_GE(Frame().MdiArea()->subWindowList().size(), 20);
    const QSize before = Frame().size();
    Frame().Action(MAINFRAME::ID_WINDOW_TILE)->trigger();
    QTest::qWait(100);
    EXPECT_TRUE(screen.contains(Frame().frameGeometry()))
        << Frame().width() << "x" << Frame().height() << " on " << screen.width() << "x" << screen.height();
    EXPECT_EQ(Frame().size(), before);
    GrabToPng(Frame(), QStringLiteral("firstlook_tiled"));
}

TEST_F(NewcomerProgramTest, ADamagedGameFileSaysWhyItCouldNotBeOpened) {
    // A game file whose contents stop after its signature and version.
    const QString path = dir.filePath(QStringLiteral("in/Broken.gds"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const uint32_t signature = kGameDocumentSignature;
        f.write(reinterpret_cast<const char*>(&signature), 4);
        f.write("\x11\x03", 2);
    }
    // The file handed over as File > Open hands over the files picked.
    const QStringList failed = app->OpenFiles({path});
    EXPECT_EQ(failed, QStringList{path});
    const QString said = app->LastMessage();
    EXPECT_TRUE(said.startsWith(QStringLiteral("These files could not be opened:"))) << said.toStdString();
    ASSERT_TRUE(said.contains(path)) << said.toStdString();
    // The reason follows the file: more than the file's name.
    EXPECT_FALSE(said.mid(said.indexOf(path) + path.size()).trimmed().isEmpty()) << said.toStdString();
    EXPECT_FALSE(games->IsGameOpen(QStringLiteral("Broken")));
}

TEST_F(NewcomerProgramTest, AConsoleTypingErrorPrintsWhatIsWrong) {
    Import();
    Frame().UpdateCommands();
    Frame().Action(GAMECMD::Console)->trigger();
    auto* frame = dynamic_cast<CConsoleFrame*>(windows->FindView(VIEWID::Console));
    ASSERT_NE(frame, nullptr);
    CConsole& console = frame->Console()->Console();
    auto rows = [&] {
        QStringList out;
        for (int r = 0; r < console.Screen().Height(); ++r)
            out << QString::fromStdU16String(console.Screen().RowText(r)).trimmed();
        return out;
    };
    // Lines with a mistake in them, as a newcomer types them.
    const QString lines[] = {
        QStringLiteral("= 1 +"),
        QStringLiteral("= (2"),
        QStringLiteral("select * from planets where {Size} >"),
        QStringLiteral("select * form planets"),
        QStringLiteral("select * from nothing"),
    };
    for (const QString& line : lines) {
        SCOPED_TRACE(line.toStdString());
        ASSERT_TRUE(WaitUntil([&] { return console.Mode() == CConsole::MODE_COMMAND; }));
        QTest::keyClicks(frame->Console(), line);
        QTest::keyClick(frame->Console(), Qt::Key_Return);
        ASSERT_TRUE(WaitUntil([&] { return console.Mode() == CConsole::MODE_COMMAND && console.CommandLine().empty(); },
                              20000));
        const QStringList shown = rows();
        const qsizetype at = shown.lastIndexOf(
            QRegularExpression(QStringLiteral(".*") + QRegularExpression::escape(line) + QStringLiteral("$")));
        ASSERT_GE(at, 0) << shown.join(u'\n').toStdString();
        ASSERT_LT(at + 1, shown.size());
        // The line after the command says what is wrong: never an empty line.
        EXPECT_FALSE(shown[at + 1].isEmpty()) << shown.join(u'\n').toStdString();
    }
}

TEST_F(NewcomerProgramTest, ATurnWithoutBroadcastsSaysSo) {
    std::string report = SampleGameReport();
    const size_t from = report.find("Broadcast Message"), to = report.find("Your Routes");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos && from < to);
    report.erase(from, to - from);
    Import(kGame, report);
    Frame().UpdateCommands();
    Frame().Action(GAMECMD::Broadcasts)->trigger();
    auto* view = dynamic_cast<CBroadcastsView*>(windows->FindView(VIEWID::Broadcasts));
    ASSERT_NE(view, nullptr);
    windows->WindowOf(VIEWID::Broadcasts)->showMaximized();
    ASSERT_TRUE(WaitUntil([&] { return view->EmptyCaption() == QStringLiteral("Broadcasts of turn 12"); }, 20000));
    EXPECT_TRUE(view->Content().Text().isEmpty());
    EXPECT_EQ(view->verticalScrollBar()->maximum(), 0) << "nothing to scroll";
    // What the pane shows: more than the empty window colour.
    QTest::qWait(100);
    const QImage shown = view->viewport()->grab().toImage();
    std::set<QRgb> colours;
    for (int y = 0; y < std::min(shown.height(), 80); ++y)
        for (int x = 0; x < std::min(shown.width(), 300); ++x) colours.insert(shown.pixel(x, y));
    EXPECT_GT(colours.size(), 2u) << "a blank pane";
    ExpectPicture(Frame(), QStringLiteral("firstlook_no_broadcasts"));
}

TEST_F(NewcomerProgramTest, TheChatWindowsTitleSaysWhatItIs) {
    Frame().UpdateCommands();
    QAction* chat = Frame().Action(GAMECMD::Chat);
    ASSERT_TRUE(chat && chat->isEnabled());
    chat->trigger();
    ASSERT_NE(ChatWindow(), nullptr);
    EXPECT_TRUE(ChatWindow()->isVisible());
    EXPECT_TRUE(ChatWindow()->windowTitle().contains(QStringLiteral("Chat")))
        << ChatWindow()->windowTitle().toStdString();
    ChatWindow()->close();
}

// The planets window's calculator tab follows the own planet the user clicks in the
// table above: it projects the home planet's coming turns instead of staying empty.
TEST_F(NewcomerProgramTest, ThePlanetsWindowsCalculatorFollowsTheOwnPlanetClickedAbove) {
    Import();
    windows->ActivateView(VIEWID::Planets);
    auto* frame = dynamic_cast<CPlanetsFrame*>(windows->FindView(VIEWID::Planets));
    ASSERT_TRUE(frame && frame->Planets());
    auto* calculator = qobject_cast<CPlanetCalculator*>(frame->Tabs()->View(0));
    ASSERT_NE(calculator, nullptr);
    CPlanetsView* planets = frame->Planets();
    int row = -1;
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (!planets->State().ViewData()) return false;
            const auto& rows = planets->State().Rows();
            for (size_t i = 0; i < rows.size(); ++i)
                for (S_TABLECELL c : rows[i]->m_cells) {
                    c.UpdateText();
                    if (c.m_text == u"Zorgonia") row = int(i);
                }
            return row >= 0;
        },
        30000));
    EXPECT_TRUE(calculator->State().Rows().empty());
    // The row at the top of the table, clicked as the user clicks it.
    planets->ScrollToRow(row);
    const QRect rows = planets->RowsRect();
    QTest::mouseClick(
        planets, Qt::LeftButton, Qt::NoModifier,
        QPoint(rows.left() + CTableColumnLayout::kMarginWidth + 20, rows.top() + planets->RowHeight() / 2));
    ASSERT_TRUE(WaitUntil([&] { return doc->PlanetDevelopments().CurrentPlanet() == 1; }, 30000))
        << doc->PlanetDevelopments().CurrentPlanet();
    EXPECT_TRUE(WaitUntil([&] { return !calculator->State().Rows().empty(); }, 30000));
    ASSERT_TRUE(calculator->FetchWorkingElement());
    EXPECT_EQ(calculator->WorkingElement().name, u"Zorgonia");
}

TEST_F(NewcomerProgramTest, EveryButtonOfEveryWindowHasAName) {
    Import();
    windows->ActivateView(VIEWID::Planets);
    OpenEveryWindow();
    // Every bar of the frame shown, and the chat window.
    for (QDockWidget* bar : Frame().Bars()) bar->show();
    Frame().UpdateCommands();
    Frame().Action(GAMECMD::Chat)->trigger();
    QCoreApplication::processEvents();
    ASSERT_GE(Frame().MdiArea()->subWindowList().size(), 15);

    std::vector<QWidget*> tops{&Frame()};
    if (ChatWindow()) tops.push_back(ChatWindow());
    QStringList unnamed;
    for (QWidget* top : tops) unnamed << UnnamedButtons(top);
    // Each game window maximised in turn, as the user sees it alone.
    for (QMdiSubWindow* sub : Frame().MdiArea()->subWindowList()) {
        sub->showMaximized();
        QCoreApplication::processEvents();
        unnamed << UnnamedButtons(sub);
        sub->showNormal();
    }
    unnamed.removeDuplicates();
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u'\n').toStdString();
}

}  // namespace
