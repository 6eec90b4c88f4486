// The broadcasts view without a window: the text read for the turn on show
// (and cleared for a turn without a database), and scrolling by bars, keys
// and the wheel within the text's extent.
#include <gtest/gtest.h>

#include "client/tables/sections/BroadcastsText.h"
#include "client/tables/tests/RoutesTestSupport.h"

using namespace tablestest;

namespace {

class BroadcastsTaskTest : public ReportDocumentTest {
protected:
    CBroadcastsTask Run(const S_GAMEKEY& forKey) {
        CBroadcastsTask task(1);
        S_REFRESHCONTEXT params;
        params.key = forKey;
        params.gameData = registry;
        params.abort = &abort;
        task.Run(params, &doc->Script());
        return task;
    }
};

TEST_F(BroadcastsTaskTest, ReadsTheTurnsBroadcastText) {
    const CBroadcastsTask task = Run(key);
    EXPECT_TRUE(task.Found());
    EXPECT_TRUE(task.Text().contains(QStringLiteral("Hello to all of the server!")));
    EXPECT_TRUE(task.Text().contains(QStringLiteral("Tabs\tand & stay as they are"))) << task.Text().toStdString();
}

TEST_F(BroadcastsTaskTest, ATurnWithoutBroadcastsOrWithoutDatabaseGivesAnEmptyText) {
    ASSERT_NE(registry->Create(u"Zorgons", 8, 0), 0xFFFF);
    const CBroadcastsTask empty = Run(S_GAMEKEY(8, 0, u"Zorgons"));
    EXPECT_TRUE(empty.Found());
    EXPECT_TRUE(empty.Text().isEmpty());
    // No database: the text is cleared too, so the last turn's broadcasts are
    // never shown under another turn.
    const CBroadcastsTask missing = Run(S_GAMEKEY(40, 0, u"Zorgons"));
    EXPECT_FALSE(missing.Found());
    EXPECT_TRUE(missing.Text().isEmpty());
}

// A text of 1000 x 900 pixels in a window of 300 x 200.
CBroadcastsText Scrolled() {
    CBroadcastsText t;
    t.SetClientSize(300, 200);
    t.SetText(QStringLiteral("x"), 1000, 900);
    return t;
}

TEST(BroadcastsText, ScrollCodesMoveByLinesPagesAndTheDraggedThumb) {
    using B = CBroadcastsText;
    struct Case {
        const char* name;
        B::EBar bar;
        int start, code, thumb, expected;
    } cases[] = {
        {"line down", B::Vertical, 0, B::LineDown, 0, 10},
        {"line up", B::Vertical, 50, B::LineUp, 0, 40},
        {"line up at the top", B::Vertical, 0, B::LineUp, 0, 0},
        {"page down", B::Vertical, 0, B::PageDown, 0, 200},
        {"page up", B::Vertical, 250, B::PageUp, 0, 50},
        {"page down stops at the end", B::Vertical, 650, B::PageDown, 0, 700},
        {"thumb track", B::Horizontal, 0, B::ThumbTrack, 333, 333},
        {"thumb track beyond the range", B::Horizontal, 0, B::ThumbTrack, 5000, 700},
        {"thumb released keeps the position", B::Horizontal, 120, B::ThumbPosition, 3, 120},
        {"top does nothing", B::Vertical, 120, B::Top, 0, 120},
        {"bottom does nothing", B::Vertical, 120, B::Bottom, 0, 120},
        {"end of scroll does nothing", B::Vertical, 120, B::EndScroll, 0, 120},
    };
    for (const auto& c : cases) {
        CBroadcastsText t = Scrolled();
        t.Scroll(c.bar, B::ThumbTrack, c.start);
        t.Scroll(c.bar, c.code, c.thumb);
        EXPECT_EQ(t.Position(c.bar), c.expected) << c.name;
    }
}

TEST(BroadcastsText, KeysAndTheWheel) {
    using B = CBroadcastsText;
    CBroadcastsText t = Scrolled();
    EXPECT_TRUE(t.Key(Qt::Key_Right));
    EXPECT_TRUE(t.Key(Qt::Key_Right));
    EXPECT_EQ(t.Position(B::Horizontal), 20);
    EXPECT_TRUE(t.Key(Qt::Key_Left));
    EXPECT_EQ(t.Position(B::Horizontal), 10);
    EXPECT_TRUE(t.Key(Qt::Key_PageDown));
    EXPECT_TRUE(t.Key(Qt::Key_Down));
    EXPECT_EQ(t.Position(B::Vertical), 210);
    EXPECT_TRUE(t.Key(Qt::Key_Up));
    EXPECT_EQ(t.Position(B::Vertical), 200);
    EXPECT_FALSE(t.Key(Qt::Key_End));  // End does nothing
    EXPECT_EQ(t.Position(B::Vertical), 200);
    EXPECT_TRUE(t.Key(Qt::Key_Home));
    EXPECT_EQ(t.Position(B::Horizontal), 0);
    EXPECT_EQ(t.Position(B::Vertical), 0);
    // One line per wheel turn, whatever its size.
    t.Wheel(-360);
    EXPECT_EQ(t.Position(B::Vertical), 10);
    t.Wheel(120);
    EXPECT_EQ(t.Position(B::Vertical), 0);
    t.Scroll(B::Vertical, B::ThumbTrack, 90);
    t.Wheel(0);
    EXPECT_EQ(t.Position(B::Vertical), 90);
}

TEST(BroadcastsText, RangesFollowTheTextAndTheWindow) {
    using B = CBroadcastsText;
    CBroadcastsText t;
    t.SetClientSize(300, 200);
    // An empty text has no scroll range.
    t.SetText(QString(), 0, 0);
    EXPECT_EQ(t.Maximum(B::Horizontal), 0);
    EXPECT_EQ(t.Maximum(B::Vertical), 0);
    t.Key(Qt::Key_PageDown);
    EXPECT_EQ(t.Position(B::Vertical), 0);

    t.SetText(QStringLiteral("wide"), 1000, 900);
    EXPECT_EQ(t.Maximum(B::Horizontal), 700);
    EXPECT_EQ(t.Page(B::Vertical), 200);
    t.Scroll(B::Vertical, B::ThumbTrack, 700);
    // A larger window or a shorter text pulls the position back into the range.
    t.SetClientSize(300, 600);
    EXPECT_EQ(t.Position(B::Vertical), 300);
    t.SetText(QStringLiteral("short"), 100, 50);
    EXPECT_EQ(t.Position(B::Vertical), 0);
    EXPECT_EQ(t.Maximum(B::Horizontal), 0);
}

}  // namespace
