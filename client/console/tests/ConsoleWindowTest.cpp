// The console window driven by real key and mouse events (offscreen).
#include <gtest/gtest.h>

#include <QClipboard>
#include <QTemporaryDir>
#include <QTest>

#include "client/console/ConsoleWindow.h"
#include "client/console/tests/ConsoleTestSupport.h"
#include "platform/Profile.h"

namespace {

// Each test gets a new window of 50 by 10 cells over two planets. The row numbers in the tests
// rest on that height: once output has scrolled, the prompt is on row 9, the last, and a one-line
// answer is on row 8.
class ConsoleWindowTest : public ::testing::Test, public WithTestApp {
protected:
    void SetUp() override {
        SetConsoleTexts();
        profile = CProfile::FromFile(dir.path() + QStringLiteral("/zelk.ini"));
        // The size has to be in the profile before the window is built from it below.
        profile->WriteInt(QStringLiteral("Settings"), QStringLiteral("ConsoleWidth"), 50);
        profile->WriteInt(QStringLiteral("Settings"), QStringLiteral("ConsoleHeight"), 10);
        game.AddPlanet(u"Earth", 1000.5f, u"Zorg");
        game.AddPlanet(u"Mars", 7, u"Zorg");
        window = std::make_unique<CConsoleWindow>(&game, nullptr, profile.get());
        window->show();
        window->activateWindow();
        window->setFocus();
        // Keys and mouse events need a window that is really shown. A failed ASSERT in SetUp makes
        // gtest skip the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    bool WaitForPrompt() {
        // A line may still be running after Return is sent, so the tests wait for command mode
        // before they read rows.
        return WaitUntil([&] { return window->Console().Mode() == CConsole::MODE_COMMAND; });
    }
    std::string Row(int row) {
        // Rows come padded with blanks; without trimming, a short answer would not equal its
        // literal.
        std::string text = N(window->Console().Screen().RowText(row));
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }

    QTemporaryDir dir;
    std::unique_ptr<CProfile> profile;
    CFakeConsoleGame game;
    // Declared last and so destroyed first, before the game and the profile whose pointers it was
    // given.
    std::unique_ptr<CConsoleWindow> window;
};

}  // namespace

TEST_F(ConsoleWindowTest, SizeFollowsTheScreenAndTheFont) {
    EXPECT_EQ(window->size(), QSize(50 * window->CellWidth() + 2 * CConsoleWindow::kFrame,
                                    10 * window->CellHeight() + 2 * CConsoleWindow::kFrame));
    int changes = 0;
    // Connected before typing, so that the change cannot be missed.
    QObject::connect(window.get(), &CConsoleWindow::sizeChanged, [&] { ++changes; });
    QTest::keyClicks(window.get(), "scr 60x12");
    QTest::keyClick(window.get(), Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([&] { return changes > 0; }));
    EXPECT_EQ(window->width(), 60 * window->CellWidth() + 2 * CConsoleWindow::kFrame);
}

TEST_F(ConsoleWindowTest, KeysRunLinesAndRecallHistory) {
    QTest::keyClicks(window.get(), "select * from planets");
    QTest::keyClick(window.get(), Qt::Key_Return);
    ASSERT_TRUE(WaitForPrompt());
    // No condition was given, so both planets count.
    EXPECT_EQ(Row(8), "2 item(s) selected");
    QTest::keyClicks(window.get(), "show");
    QTest::keyClick(window.get(), Qt::Key_Return);
    ASSERT_TRUE(WaitForPrompt());
    EXPECT_EQ(Row(9), ">");
    QTest::keyClick(window.get(), Qt::Key_Up);
    EXPECT_EQ(Row(9), ">show");
    QTest::keyClick(window.get(), Qt::Key_X, Qt::ControlModifier);
    // Ctrl+X empties the typed line and leaves the prompt.
    EXPECT_EQ(Row(9), ">");
    const QString path = GrabToPng(*window, QStringLiteral("console_window"));
    EXPECT_FALSE(QImage(path).isNull());
}

TEST_F(ConsoleWindowTest, MouseMarksAndCtrlCCopies) {
    QTest::keyClicks(window.get(), "= 777");
    QTest::keyClick(window.get(), Qt::Key_Return);
    ASSERT_TRUE(WaitForPrompt());
    // Two pixels below the top edge of row 8, where the answer 777 stands.
    const int y = CConsoleWindow::kFrame + 8 * window->CellHeight() + 2;
    QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(CConsoleWindow::kFrame + 1, y));
    // Built by hand so that the event says the left button is held during the move. The x position
    // is one pixel into column 2.
    QMouseEvent move(QEvent::MouseMove, QPointF(CConsoleWindow::kFrame + 2 * window->CellWidth() + 1, y),
                     window->mapToGlobal(QPointF(CConsoleWindow::kFrame + 2 * window->CellWidth() + 1, y)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &move);
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(CConsoleWindow::kFrame + 2 * window->CellWidth(), y));
    // Right and bottom are exclusive: columns 0 to 2 of row 8 give 3 and 9.
    EXPECT_EQ(window->Console().Screen().Mark(), (S_CELLRECT{0, 8, 3, 9}));
    QTest::keyClick(window.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("777\r\n"));
    GrabToPng(*window, QStringLiteral("console_window_marked"));
    // Pasting feeds the text as typed: the line runs.
    QApplication::clipboard()->setText(QStringLiteral("= 1+1\r"));
    // The carriage return in the pasted text acts as the Return key, so 1+1 is worked out and its
    // answer takes row 8.
    QTest::keyClick(window.get(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return Row(8) == "2"; }));
}

TEST_F(ConsoleWindowTest, EscapeAsksToClose) {
    int closes = 0;
    QObject::connect(window.get(), &CConsoleWindow::closeRequested, [&] { ++closes; });
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
}
