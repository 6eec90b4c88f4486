// The console window driven by real key and mouse events (offscreen).
#include <gtest/gtest.h>

#include <QClipboard>
#include <QTemporaryDir>
#include <QTest>

#include "client/console/tests/ConsoleTestSupport.h"
#include "client/console/windows/ConsoleWindow.h"
#include "client/widgets/HotKeySystem.h"
#include "client/widgets/tests/TestApp.h"
#include "platform/Profile.h"

namespace {

// Sends key, mouse and hot key events to the console window and reads the results from its screen
// cells. The fixture fixes the screen at 50 by 10 cells and fills the fake game with two planets,
// so rows and counts are known in advance. On that screen row 9 is the prompt and row 8 the newest
// output. Commands finish later than the key press that starts them, so a test waits for the
// prompt or the expected text before it compares.
class ConsoleWindowTest : public ::testing::Test, public WithTestApp {
protected:
    void SetUp() override {
        SetConsoleTexts();
        profile = CProfile::FromFile(dir.path() + QStringLiteral("/zelk.ini"));
        profile->WriteInt(QStringLiteral("Settings"), QStringLiteral("ConsoleWidth"), 50);
        profile->WriteInt(QStringLiteral("Settings"), QStringLiteral("ConsoleHeight"), 10);
        game.AddPlanet(u"Earth", 1000.5f, u"Zorg");
        game.AddPlanet(u"Mars", 7, u"Zorg");
        window = std::make_unique<CConsoleWindow>(&game, macros, game.tables, nullptr, profile.get());
        window->show();
        window->activateWindow();
        window->setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    bool WaitForPrompt() {
        return WaitUntil([&] { return window->Console().Mode() == CConsole::MODE_COMMAND; });
    }
    // Rows are padded with blanks to the screen width; these are cut so that a row can be compared
    // with plain text.
    std::string Row(int row) {
        std::string text = N(window->Console().Screen().RowText(row));
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }

    QTemporaryDir dir;
    std::unique_ptr<CProfile> profile;
    CFakeConsoleGame game;
    MACRO_MAP macros;
    CGlobalHotKeys hotKeys;  // the registry a host hands the window
    // Declared last so that it is destroyed first, while the game, macros, profile and hot key
    // registry it was given still exist.
    std::unique_ptr<CConsoleWindow> window;
};

}  // namespace

TEST_F(ConsoleWindowTest, SizeFollowsTheScreenAndTheFont) {
    // The frame counts on both sides: the width is 50 cells plus twice kFrame, the height 10 cells
    // plus the same.
    EXPECT_EQ(window->size(), QSize(50 * window->CellWidth() + 2 * CConsoleWindow::kFrame,
                                    10 * window->CellHeight() + 2 * CConsoleWindow::kFrame));
    int changes = 0;
    QObject::connect(window.get(), &CConsoleWindow::sizeChanged, [&] { ++changes; });
    QTest::keyClicks(window.get(), "scr 60x12");
    QTest::keyClick(window.get(), Qt::Key_Return);
    // The command resizes the screen later, so the signal is awaited before the new width is
    // measured.
    ASSERT_TRUE(WaitUntil([&] { return changes > 0; }));
    EXPECT_EQ(window->width(), 60 * window->CellWidth() + 2 * CConsoleWindow::kFrame);
}

TEST_F(ConsoleWindowTest, KeysRunLinesAndRecallHistory) {
    QTest::keyClicks(window.get(), "select * from planets");
    QTest::keyClick(window.get(), Qt::Key_Return);
    ASSERT_TRUE(WaitForPrompt());
    // Both planets of the fixture match, as the query has no condition.
    EXPECT_EQ(Row(8), "2 item(s) selected");
    QTest::keyClicks(window.get(), "show");
    QTest::keyClick(window.get(), Qt::Key_Return);
    ASSERT_TRUE(WaitForPrompt());
    EXPECT_EQ(Row(9), ">");
    // Up brings back the newest line, "show", and not the earlier select.
    QTest::keyClick(window.get(), Qt::Key_Up);
    EXPECT_EQ(Row(9), ">show");
    QTest::keyClick(window.get(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(Row(9), ">");
    const QString path = GrabToPng(*window, QStringLiteral("console_window"));
    EXPECT_FALSE(QImage(path).isNull());
}

TEST_F(ConsoleWindowTest, MouseMarksAndCtrlCCopies) {
    QTest::keyClicks(window.get(), "= 777");
    QTest::keyClick(window.get(), Qt::Key_Return);
    ASSERT_TRUE(WaitForPrompt());
    // Two pixels below the top of row 8, where the result 777 stands.
    const int y = CConsoleWindow::kFrame + 8 * window->CellHeight() + 2;
    QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(CConsoleWindow::kFrame + 1, y));
    // Built by hand so that the event carries the left button as held; that makes the move a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(CConsoleWindow::kFrame + 2 * window->CellWidth() + 1, y),
                     window->mapToGlobal(QPointF(CConsoleWindow::kFrame + 2 * window->CellWidth() + 1, y)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &move);
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(CConsoleWindow::kFrame + 2 * window->CellWidth(), y));
    // The right and bottom edges are exclusive. The drag runs from column 0 into column 2 on row
    // 8, which gives 0 to 3 across and 8 to 9 down, exactly the three digits.
    EXPECT_EQ(window->Console().Screen().Mark(), (S_CELLRECT{0, 8, 3, 9}));
    QTest::keyClick(window.get(), Qt::Key_C, Qt::ControlModifier);
    // A copied row ends with a carriage return and line feed, even when only one is marked.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("777\r\n"));
    GrabToPng(*window, QStringLiteral("console_window_marked"));
    // Pasting feeds the text as typed: the line runs.
    QApplication::clipboard()->setText(QStringLiteral("= 1+1\r"));
    QTest::keyClick(window.get(), Qt::Key_V, Qt::ControlModifier);
    // Row 8 showed 777 before, so this wait cannot succeed until the pasted line has run.
    ASSERT_TRUE(WaitUntil([&] { return Row(8) == "2"; }));
}

TEST_F(ConsoleWindowTest, EscapeAsksToClose) {
    int closes = 0;
    QObject::connect(window.get(), &CConsoleWindow::closeRequested, [&] { ++closes; });
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
}

TEST_F(ConsoleWindowTest, TheProgramsHotKeysRunConsoleCommands) {
    HotKeyTable table;
    const int ctrlQ = MakeHotKeyValue(MOD_CONTROL, 'Q');
    table[ctrlQ] = {HOTKEYS_CONSOLE, CConsole::ID_CONSOLE_STOP, {}};
    // An entry of another group, there to show that the console leaves it unregistered.
    table[MakeHotKeyValue(MOD_CONTROL, 'W')] = {HOTKEYS_MAPVIEW, CConsole::ID_CONSOLE_PREV, {}};
    window->SetHotKeyTable(&table);
    window->SetGlobalHotKeys(&hotKeys);
    // Keys are registered when the focus arrives, so the window must lose it and gain it again
    // after the table and registry are set.
    window->clearFocus();
    window->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return window->hasFocus(); }));
    // Only the console's entry is registered while the window has the focus.
    auto range = hotKeys.byOwner.equal_range(uint32_t(HOTKEYS_CONSOLE));
    ASSERT_EQ(std::distance(range.first, range.second), 1);
    const int id = range.first->second;
    QTest::keyClicks(window.get(), "abc");
    // Stands for the key press as the registry would report it, using the id found there. The stop
    // command must then empty the typed "abc".
    CHotKeyEvent fired(id, MOD_CONTROL, 'Q');
    QApplication::sendEvent(window.get(), &fired);
    EXPECT_TRUE(window->Console().CommandLine().empty());
    // With a table, Ctrl+X is no longer a built-in key.
    QTest::keyClicks(window.get(), "abc");
    QTest::keyClick(window.get(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(N(window->Console().CommandLine()), "abc");
    window->clearFocus();
    ASSERT_TRUE(WaitUntil([&] { return !window->hasFocus(); }));
    // Losing the focus must take the keys back out of the registry, or they would still fire for
    // the console while another window is in use.
    EXPECT_EQ(hotKeys.byOwner.count(uint32_t(HOTKEYS_CONSOLE)), 0u);
}
