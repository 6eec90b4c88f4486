/*
 * Checks how chat history becomes log text, first with CChatLogCore writing into a bare
 * QTextDocument, then through the CChatLog widget, and last with a real CChatStorage behind it.
 * The log pulls its messages: making a channel current asks the history source for everything from
 * time 0, and a notice of new messages asks for those after the last shown time. The source
 * delivers newest first, while the log shows oldest first with a date line at each new day. Most
 * expected times depend on the zone in the style, so it is set before a channel is made current.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextDocument>

#include "client/chat/ChatLogCore.h"
#include "client/chat/ChatStorage.h"
#include "client/chat/windows/ChatLog.h"
#include "client/chat/windows/tests/ChatTestApp.h"
#include "client/widgets/ToolTip2.h"

using namespace CHAT;

namespace {

using chatpanetest::App;

// 2024-01-15 20:00 UTC, which is 23:00 in a zone three hours east.
constexpr int64_t kEvening = 1705348800;

// A frame's history: the messages it holds, served newest first from a time.
struct Frame {
    std::vector<S_CHAT_HISTORY_ITEM> stored;  // oldest first
    // Set to false to make the source refuse, which the core sees as a failed request.
    bool serve = true;
    int requests = 0;
    // The request as it came in, copied before any items are added, so tests can check what the
    // core asked for.
    S_CHAT_HISTORY_REQUEST last;
    // Records the request even when it is refused. It ignores signature and game, so every
    // conversation gets the same messages.
    bool operator()(S_CHAT_HISTORY_REQUEST& r) {
        ++requests;
        last = r;
        if (!serve) return false;
        // The comparison is strict: a message from the very second of FromTime counts as already
        // shown and is not served again.
        for (auto it = stored.rbegin(); it != stored.rend(); ++it)
            if (it->Time > r.FromTime) r.Items.push_back(*it);
        return true;
    }
};

// The struct takes the tip before the author, while this helper takes it last so that it can be
// left out.
S_CHAT_HISTORY_ITEM Item(int64_t t, const char16_t* author, const std::string& body, const char16_t* tip = u"") {
    return S_CHAT_HISTORY_ITEM{t, tip, author, body};
}

// An empty game sets the key's leading flag, which gives a key without a game.
S_CHAT_CHANNEL Channel(const std::string& sig, const std::string& game) {
    S_CHAT_CHANNEL c;
    c.Header.Target = S_CHAT_ROOM_KEY{game.empty(), sig, game};
    return c;
}

class ChatLogCoreTest : public testing::Test {
protected:
    void SetUp() override {
        App();
        S_CHAT_LOG_STYLE style;
        // A fixed offset of 10800 seconds keeps the expected stamps independent of the machine's
        // own zone.
        style.zone = QTimeZone(3 * 3600);
        core.SetStyle(style);
    }
    // Skipping empty parts drops the piece after the final line break, so the size counts date
    // lines and messages.
    QStringList Lines() const { return doc.toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

    QTextDocument doc;
    Frame frame;
    // The core keeps using doc and frame, so it is declared after them: members are built in order
    // and destroyed in reverse.
    CChatLogCore core{&doc, [this](S_CHAT_HISTORY_REQUEST& r) { return frame(r); }};
};

}  // namespace

TEST_F(ChatLogCoreTest, ShowsHistoryOnceFromAClearedLogWithDateLines) {
    frame.stored = {Item(kEvening, u"Zorg", "{\\rtf1 hi}", u"Gal"), Item(kEvening + 1800, u"Vex", "yo"),
                    Item(kEvening + 3600 + 60, u"Zorg", "late")};
    const S_CHAT_CHANNEL channel = Channel("srv", "Gal");
    ASSERT_TRUE(core.MakeCurrent(&channel));
    // Making the same channel current again rebuilds the log from a cleared document; without the
    // clearing, each line would appear twice.
    ASSERT_TRUE(core.MakeCurrent(&channel));
    EXPECT_EQ(frame.last.Signature, "srv");
    EXPECT_EQ(frame.last.Game, "Gal");
    EXPECT_EQ(frame.last.FromTime, 0);
    // 20:00 and 20:30 UTC are 23:00 and 23:30 there; 21:01 UTC is past that zone's midnight.
    const QStringList want = {QStringLiteral(" --- Monday, January 15, 2024 --- "), QStringLiteral("[23:00] Zorg : hi"),
                              QStringLiteral("[23:30] Vex : yo"), QStringLiteral(" --- Tuesday, January 16, 2024 --- "),
                              QStringLiteral("[00:01] Zorg : late")};
    EXPECT_EQ(Lines(), want);
    // The latest message is at 3600 + 60 seconds after kEvening, and its time becomes the starting
    // point of the next request.
    EXPECT_EQ(core.LastShownTime(), kEvening + 3660);
}

TEST_F(ChatLogCoreTest, NewMessagesAreAppendedAfterTheLastShown) {
    frame.stored = {Item(kEvening, u"A", "one")};
    const S_CHAT_CHANNEL channel = Channel("srv", "");
    ASSERT_TRUE(core.MakeCurrent(&channel));
    // Just the address matters: the call needs a non-null pointer, and the value is never set or
    // read here.
    int marker = 0;
    // Nothing newer: nothing appended, last shown unchanged.
    ASSERT_TRUE(core.ShowNewMessages(&marker));
    // One date line and one message.
    EXPECT_EQ(Lines().size(), 2);
    EXPECT_EQ(core.LastShownTime(), kEvening);

    frame.stored.push_back(Item(kEvening + 60, u"B", "two"));
    ASSERT_TRUE(core.ShowNewMessages(&marker));
    EXPECT_EQ(frame.last.FromTime, kEvening);
    // The second message falls on the same day, so no further date line comes between them.
    EXPECT_EQ(Lines(), (QStringList{QStringLiteral(" --- Monday, January 15, 2024 --- "),
                                    QStringLiteral("[23:00] A : one"), QStringLiteral("[23:01] B : two")}));
    EXPECT_EQ(core.LastShownTime(), kEvening + 60);
    // A null argument is refused in both calls.
    EXPECT_FALSE(core.ShowNewMessages(nullptr));
    EXPECT_FALSE(core.MakeCurrent(nullptr));
}

// When the source refuses, the old text stays visible, but the core already belongs to the new
// conversation and its last shown time is back at 0.
TEST_F(ChatLogCoreTest, AnUnservedRequestLeavesTheTextButTakesTheConversation) {
    frame.stored = {Item(kEvening, u"A", "one")};
    const S_CHAT_CHANNEL first = Channel("srv", "Gal");
    ASSERT_TRUE(core.MakeCurrent(&first));
    const QString before = doc.toPlainText();
    frame.serve = false;
    const S_CHAT_CHANNEL second = Channel("srv", "Other");
    EXPECT_FALSE(core.MakeCurrent(&second));
    EXPECT_EQ(doc.toPlainText(), before);
    EXPECT_EQ(core.Key().Game, "Other");
    EXPECT_EQ(core.LastShownTime(), 0);
    // The next notice rebuilds the log from the start.
    frame.serve = true;
    int marker = 0;
    ASSERT_TRUE(core.ShowNewMessages(&marker));
    EXPECT_EQ(frame.last.Game, "Other");
    // The old text must be gone: had the new lines been added after it, there would be four.
    EXPECT_EQ(Lines().size(), 2);
}

// The tip is tied to the stamp and author of its own message and loses its trailing spaces: "Gal
// " comes back as "Gal". Elsewhere TipAt returns an empty string.
TEST_F(ChatLogCoreTest, TipsShowOverTheStampAndAuthorOfTheirMessageOnly) {
    frame.stored = {Item(kEvening, u"Zorg", "body", u"Gal  "), Item(kEvening + 5, u"Vex", "other")};
    const S_CHAT_CHANNEL channel = Channel("srv", "Gal");
    ASSERT_TRUE(core.MakeCurrent(&channel));
    const QString text = doc.toPlainText();
    EXPECT_EQ(CChatLogCore::TipAt(&doc, int(text.indexOf(QStringLiteral("Zorg")))), QStringLiteral("Gal"));
    EXPECT_EQ(CChatLogCore::TipAt(&doc, int(text.indexOf(QStringLiteral("[23:00]")))), QStringLiteral("Gal"));
    EXPECT_EQ(CChatLogCore::TipAt(&doc, int(text.indexOf(QStringLiteral("body")))), QString());
    EXPECT_EQ(CChatLogCore::TipAt(&doc, int(text.indexOf(QStringLiteral("Vex")))), QString()) << "no tip text";
    EXPECT_EQ(CChatLogCore::TipAt(&doc, 2), QString()) << "date line";
}

TEST_F(ChatLogCoreTest, BodiesKeepTheirEmphasisInTheLogsFace) {
    // The body asks for Courier at \fs40, which is 20 points because RTF counts in half points.
    // The log puts its own Tahoma 11 in place of both and keeps the bold.
    frame.stored = {Item(kEvening, u"A", "{\\rtf1{\\fonttbl{\\f0 Courier;}}\\f0\\fs40 x\\b y}")};
    const S_CHAT_CHANNEL channel = Channel("srv", "Gal");
    ASSERT_TRUE(core.MakeCurrent(&channel));
    const int y = int(doc.toPlainText().indexOf(QStringLiteral("xy"))) + 1;
    QTextCursor c(&doc);
    // The format reported is that of the character before the cursor, so the position is one past
    // the "y".
    c.setPosition(y + 1);
    EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(c.charFormat().fontFamilies().toStringList().value(0), QStringLiteral("Tahoma"));
    EXPECT_EQ(c.charFormat().fontPointSize(), 11);
}

TEST(ChatLogDates, DateLinesInEnglishAndForTimesWithoutADate) {
    EXPECT_EQ(CChatLogCore::DateLine(0, QTimeZone::utc()), QStringLiteral(" --- Thursday, January 01, 1970 --- "));
    // No calendar date exists for this many seconds, yet the line keeps its dashes and holds a
    // fixed text instead.
    EXPECT_EQ(CChatLogCore::DateLine(INT64_MAX, QTimeZone::utc()), QStringLiteral(" --- Invalid DateTime --- "));
}

// Whether the log scrolls depends on the cursor: a selection made by the user is left alone, while
// a cursor at the end moves along with new messages.
TEST(ChatLogView, KeepsTheUsersSelectionOrFollowsTheNewestMessage) {
    App();
    Frame frame;
    // Sixty lines are more than a widget 260 pixels high can show. Messages with an even number
    // carry a tip, so the first one does.
    for (int i = 0; i < 60; ++i)
        frame.stored.push_back(
            Item(kEvening + i * 60, u"Zorg", "{\\rtf1 message \\b " + std::to_string(i) + "}", i % 2 ? u"" : u"Gal"));
    CChatLog log;
    log.resize(420, 260);
    log.SetHistorySource([&](S_CHAT_HISTORY_REQUEST& r) { return frame(r); });
    log.show();
    const S_CHAT_CHANNEL channel = Channel("srv", "Gal");
    log.OnChannelCurrent(&channel);
    // characterCount() includes the closing paragraph mark, so the last valid cursor position is
    // one less.
    EXPECT_EQ(log.textCursor().position(), log.document()->characterCount() - 1) << "follows the newest";

    // The user selects a word near the top; a new message keeps that selection.
    QTextCursor select(log.document());
    select.setPosition(40);
    select.setPosition(45, QTextCursor::KeepAnchor);
    log.setTextCursor(select);
    // The sixty messages end at kEvening + 3540, so 4000 is newer than the last shown time and
    // gets served.
    frame.stored.push_back(Item(kEvening + 4000, u"Vex", "new"));
    int marker = 0;
    log.OnMessagesStored(&marker);
    EXPECT_EQ(log.textCursor().anchor(), 40);
    EXPECT_EQ(log.textCursor().position(), 45);
    // The message is added at the end of the document although the cursor is elsewhere, and it
    // ends with a line break.
    EXPECT_TRUE(log.toPlainText().endsWith(QStringLiteral("Vex : new\n")));

    // Back at the end, the next message scrolls into view.
    QTextCursor end(log.document());
    end.movePosition(QTextCursor::End);
    log.setTextCursor(end);
    frame.stored.push_back(Item(kEvening + 4100, u"Vex", "newer"));
    log.OnMessagesStored(&marker);
    EXPECT_EQ(log.textCursor().position(), log.document()->characterCount() - 1);
    EXPECT_TRUE(log.isReadOnly());

    log.grab().save(QStringLiteral(ZELK_BINARY_DIR "/chat_log.png"));

    // Hovering over an author shows the message's tip; over its body, nothing.
    log.verticalScrollBar()->setValue(0);
    auto hover = [&](const QString& word) {
        QTextCursor at(log.document());
        // One past the first letter puts the point inside the word and not on its left edge.
        at.setPosition(int(log.toPlainText().indexOf(word)) + 1);
        const QPoint p = log.cursorRect(at).center();
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(log.viewport()->mapToGlobal(p)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        // cursorRect() is in viewport coordinates, and a scroll area gets its mouse events through
        // the viewport.
        QCoreApplication::sendEvent(log.viewport(), &move);
    };
    hover(QStringLiteral("Zorg"));
    EXPECT_TRUE(log.Tip()->IsShown());
    EXPECT_EQ(log.Tip()->Text(), QStringLiteral("Gal"));
    log.grab().save(QStringLiteral(ZELK_BINARY_DIR "/chat_log_tip.png"));
    // This finds the body of the same first message, so the tip must disappear although the
    // message has one.
    hover(QStringLiteral("message"));
    EXPECT_FALSE(log.Tip()->IsShown());
}

TEST(ChatLogStorage, ShowsWhatTheStorageKeepsAndThenWhatItStoresNext) {
    App();
    // Declared before the storage so that the folder outlives it; the folder is deleted when the
    // test ends.
    QTemporaryDir dir;
    CChatStorage storage;
    storage.SetBaseFolder(dir.path());
    S_MESSAGES_PARAM first;
    // The author is given as Windows-1251 bytes and the body as RTF escapes in that code page; the
    // log must show both as Cyrillic text. The batch is newest first, yet "hello" is shown first.
    first.Messages = {{kEvening + 60, "", "\xCF\xE5\xF2\xFF", "{\\rtf1\\ansicpg1251 \\'ef\\'f0\\'e8}"},
                      {kEvening, "Gal", "Zorg", "hello"}};
    storage.StoreMessages("srv", "Gal", first);

    QTextDocument doc;
    CChatLogCore core(&doc, [&](S_CHAT_HISTORY_REQUEST& r) {
        // The starting time comes from the request itself, so the log decides how far back the
        // storage reads.
        storage.LoadHistory(r, r.FromTime);
        return true;
    });
    S_CHAT_LOG_STYLE style;
    style.zone = QTimeZone::utc();
    core.SetStyle(style);
    const S_CHAT_CHANNEL channel = Channel("srv", "Gal");
    ASSERT_TRUE(core.MakeCurrent(&channel));

    S_MESSAGES_PARAM next;
    next.Messages = {{kEvening + 60, "", "dup", "same second"}, {kEvening + 120, "", "Vex", "later"}};
    storage.StoreMessages("srv", "Gal", next);
    // StoreMessages changes its argument. The entry at kEvening + 60 has the same second as the
    // newest stored message and is dropped despite its different author and text, which leaves
    // "later".
    ASSERT_EQ(next.Messages.size(), 1u);
    int marker = 0;
    ASSERT_TRUE(core.ShowNewMessages(&marker));
    const QStringList lines = doc.toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The dropped entry must not appear, and the message at 20:01 must not be repeated by the
    // second request.
    EXPECT_EQ(lines,
              (QStringList{QStringLiteral(" --- Monday, January 15, 2024 --- "), QStringLiteral("[20:00] Zorg : hello"),
                           QString::fromUtf8("[20:01] Петя : при"), QStringLiteral("[20:02] Vex : later")}));
}
