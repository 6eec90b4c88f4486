/*
 * Drives the chat input pane at two levels: CChatInputCore directly, and CChatInputView with real
 * Qt events. A channel is set first, because it decides both the header text and where a message
 * goes. Text then passes through trimming and conversion to RTF into a RecordingSink, whose
 * recorded calls the tests inspect and whose accept value stands for the frame's answer. After an
 * accepted send the core waits, refusing further sends until the frame reports the text as sent.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTextCursor>
#include <QTextDocument>

#include "client/chat/RtfReader.h"
#include "client/chat/RtfWriter.h"
#include "client/chat/tests/RecordingSink.h"
#include "client/chat/windows/ChatInputCore.h"
#include "client/chat/windows/ChatInputView.h"
#include "client/chat/windows/tests/ChatTestApp.h"

using namespace CHAT;
using chatpanetest::RecordingSink;

namespace {

using chatpanetest::App;

// Fills just the header fields that the tests vary. The flag that opens the key is true for a wall
// and false for a game or room.
S_CHAT_CHANNEL Channel(const S_CHAT_ROOM_KEY& key, const std::string& race, const std::string& game,
                       const std::u16string& subject = u"") {
    S_CHAT_CHANNEL c;
    c.Header.Target = key;
    c.Header.OwnRace = race;
    c.Header.OwnGame = game;
    c.Header.RoomSubject = subject;
    return c;
}

// Joins the header items with no separator, so the expected strings also check the spaces inside
// the items. The const_cast lets callers pass a const core although Header() is called on a
// non-const one.
QString Header(const CChatInputCore& core) {
    QString text;
    for (const auto& item : const_cast<CChatInputCore&>(core).Header().items) text += item.text;
    return text;
}

// The plain text that the rich text of a sent body reads back as.
QString ReadBack(const std::string& rtf) {
    QTextDocument doc;
    QTextCursor cursor(&doc);
    CRtfReader::Insert(rtf, cursor, QTextCharFormat());
    return doc.toPlainText();
}

// gtest builds a new fixture for each test, so recorded calls and a changed accept value do not
// leak from one test to the next. App() runs first because widgets need an application object.
class ChatInput : public testing::Test {
protected:
    void SetUp() override { App(); }
    RecordingSink sink;
};

}  // namespace

// Room -1 means that no chatroom is current, so the key alone picks game or wall. With room 7 the
// subject is named instead. The user's game appears in brackets when there is one, and an empty
// race gives the placeholder.
TEST_F(ChatInput, HeaderNamesTargetAndUser) {
    struct Case {
        int32_t room;
        S_CHAT_CHANNEL channel;
        const char* header;
    } cases[] = {
        {-1, Channel({false, "Srv", "Gal"}, "Orcs", "Gal"), "Message will be sent to Gal at Srv From Orcs (Gal)"},
        {-1, Channel({true, "Srv", ""}, "Orcs", ""), "Message will be sent to wall of Srv From Orcs"},
        {7, Channel({false, "Srv", ""}, "Orcs", "Gal", u"Council"),
         "Message will be sent to chatroom Council at Srv From Orcs (Gal)"},
        {-1, Channel({true, "Srv", ""}, "", ""), "Message will be sent to wall of Srv From <unspecified user>"},
    };
    // One core serves all the cases, so each SetChannel must replace the whole previous header.
    CChatInputCore core;
    for (const Case& c : cases) {
        core.SetChannel(c.room, c.channel);
        EXPECT_EQ(Header(core), QString::fromLatin1(c.header));
    }
    // The last case is still current here: item 1 carries the target's colour and item 3 the
    // user's.
    EXPECT_EQ(core.Header().items[1].textColor, RGB(128, 0, 255));
    EXPECT_EQ(core.Header().items[3].textColor, RGB(0, 0, 255));
}

// The three channels differ in key and room number, and each must reach the sink as a different
// message. For room 9 the call also carries the sender's own race and game, taken from the header
// and not from the key.
TEST_F(ChatInput, RoutingFollowsTheConversation) {
    CChatInputCore core(&sink);
    core.SetChannel(-1, Channel({true, "Srv", ""}, "Me", ""));
    EXPECT_EQ(core.Route("a"), 1);
    core.SetChannel(-1, Channel({false, "Srv", "Gal"}, "Me", "Gal"));
    EXPECT_EQ(core.Route("b"), 1);
    core.SetChannel(9, Channel({false, "Srv", ""}, "Me", "MyGame", u"R"));
    EXPECT_EQ(core.Route("c"), 1);
    // This must be an ASSERT, since the lines below index into calls.
    ASSERT_EQ(sink.calls.size(), 3u);
    EXPECT_EQ(sink.calls[0].message, CHAT_PANE_SEND_TO_WALL);
    EXPECT_EQ(sink.calls[1].message, CHAT_PANE_SEND_TO_GAME);
    EXPECT_EQ(sink.calls[1].key.Game, "Gal");
    EXPECT_EQ(sink.calls[1].text, "b");
    EXPECT_EQ(sink.calls[2].message, CHAT_PANE_SEND_TO_ROOM);
    EXPECT_EQ(sink.calls[2].room, 9);
    EXPECT_EQ(sink.calls[2].game, "MyGame");
    EXPECT_EQ(sink.calls[2].race, "Me");
    // Route hands back the sink's answer, so a refusal shows up as 0.
    sink.accept = 0;
    EXPECT_EQ(core.Route("d"), 0);
}

// Blank lines at the top go as whole lines, but the indentation of the first line with text stays:
// "\n \n  indented" keeps its two spaces. At the end, spaces, tabs and line breaks all go. The
// result tells whether any text is left.
TEST_F(ChatInput, TrimKeepsTheTextBetweenBlankEdges) {
    struct Case {
        QString input;
        QString kept;
        bool left;
    } cases[] = {
        {"hello", "hello", true},
        {"hello \n\n\t ", "hello", true},
        {"\n \n  indented\nsecond  \n", "  indented\nsecond", true},
        {" \t\n \n", "", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        QTextDocument doc;
        doc.setPlainText(c.input);
        // Trim edits the document in place, so both its result and the remaining text are checked.
        EXPECT_EQ(CChatInputCore::Trim(doc), c.left) << c.input.toStdString();
        EXPECT_EQ(doc.toPlainText(), c.kept) << c.input.toStdString();
    }
}

TEST_F(ChatInput, SendWaitsUntilTheFrameReportsTheText) {
    CChatInputCore core(&sink);
    core.SetChannel(-1, Channel({false, "Srv", "Gal"}, "Me", "Gal"));
    QTextDocument doc;
    // Blank input is turned down before the sink is called and does not start a wait.
    doc.setPlainText("  \n");
    EXPECT_FALSE(core.Send(doc));
    EXPECT_TRUE(sink.calls.empty());

    // Braces and the backslash are RTF syntax and the last letter is not ASCII, so the text reads
    // back intact only if the writer escapes all of them. The two line breaks at the end are
    // trimmed before sending.
    doc.setPlainText("Hi {all} \\ \xD0\x9F\n\n");
    EXPECT_TRUE(core.Send(doc));
    EXPECT_TRUE(core.Waiting());
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(ReadBack(sink.calls[0].text), QString::fromUtf8("Hi {all} \\ \xD0\x9F"));
    EXPECT_FALSE(core.Send(doc));  // waiting: nothing
    EXPECT_EQ(sink.calls.size(), 1u);
    // The frame's report ends the wait; until then a second Send fails without reaching the sink.
    core.TextSent();
    EXPECT_FALSE(core.Waiting());

    sink.accept = 0;  // no client to send with: the text stays
    doc.setPlainText("again");
    EXPECT_FALSE(core.Send(doc));
    // A refused send must not start a wait, because no report would come to end it.
    EXPECT_FALSE(core.Waiting());
    EXPECT_EQ(doc.toPlainText(), "again");
}

// Writes a document to RTF and reads it into an empty one, checking that the line break, tab,
// weight and colour all survive.
TEST_F(ChatInput, RichTextSurvivesTheWayToTheLog) {
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    QTextCharFormat red;
    red.setForeground(QColor(200, 0, 0));
    c.insertText("plain ");
    c.insertText("bold", bold);
    c.insertBlock();
    c.insertText("red\ttab", red);
    QTextDocument back;
    QTextCursor bc(&back);
    CRtfReader::Insert(CRtfWriter::Write(doc), bc, QTextCharFormat());
    EXPECT_EQ(back.toPlainText(), "plain bold\nred\ttab");
    QTextCursor probe(&back);
    // charFormat() describes the character before the cursor. In "plain bold" the bold word covers
    // indexes 6 to 9, so position 8 reports the "o" at index 7.
    probe.setPosition(8);
    EXPECT_EQ(probe.charFormat().fontWeight(), QFont::Bold);
    // The line break is index 10 and "red" covers 11 to 13, so position 13 reports the "e" at
    // index 12.
    probe.setPosition(13);
    EXPECT_EQ(probe.charFormat().foreground().color(), QColor(200, 0, 0));
}

// Follows one view through restoring a draft, saving it, sending it and waiting. The steps build
// on each other, so their order matters.
TEST_F(ChatInput, ViewRestoresSavesAndDisablesWhileWaiting) {
    CChatInputView view;
    view.SetSink(&sink);
    view.resize(420, 90);
    view.show();
    S_CHAT_CHANNEL channel = Channel({false, "Srv", "Gal"}, "Orcs", "Gal");
    QTextDocument saved;
    saved.setPlainText("draft text");
    channel.InputText = CRtfWriter::Write(saved);
    // Positions 2 to 5 select "aft" in "draft text", which shows that the selection is restored
    // along with the text.
    channel.CaretStart = 2;
    channel.CaretEnd = 5;
    channel.Idle = 1;
    view.OnChannelCurrent(-1, &channel);
    CChatRichEditCtrl* input = view.Area()->Input();
    EXPECT_EQ(input->toPlainText(), "draft text");
    EXPECT_EQ(input->textCursor().selectionStart(), 2);
    EXPECT_EQ(input->textCursor().selectionEnd(), 5);
    EXPECT_TRUE(input->isEnabled());

    input->setPlainText("draft \n");
    S_CHAT_UNSENT_INPUT unsent;
    // Saving trims the visible field as well as the saved copy, so the two stay equal.
    view.OnSaveInput(unsent);
    EXPECT_EQ(ReadBack(unsent.Text), "draft");
    EXPECT_EQ(input->toPlainText(), "draft");

    // Enter sends; Ctrl+Enter breaks the line.
    input->setPlainText("one");
    // setPlainText leaves the cursor at the start; without this move the line break would land
    // before "one".
    input->moveCursor(QTextCursor::End);
    QKeyEvent ctrlEnter(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
    QApplication::sendEvent(input, &ctrlEnter);
    EXPECT_EQ(input->toPlainText(), "one\n");
    EXPECT_TRUE(sink.calls.empty());
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(input, &enter);
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_FALSE(input->isEnabled());
    // Calls Send directly, because a disabled field would not show whether the wait itself blocks
    // a second send.
    view.Area()->Send();
    EXPECT_EQ(sink.calls.size(), 1u);

    view.grab().save(QStringLiteral("/tmp/chat_input_view.png"));
    // The field is emptied when the report arrives and becomes usable again at the same time.
    view.OnTextSent();
    EXPECT_TRUE(input->isEnabled());
    EXPECT_TRUE(input->toPlainText().isEmpty());

    // A channel saved while its text was on the way comes back disabled.
    channel.Idle = 0;
    view.OnChannelCurrent(-1, &channel);
    EXPECT_FALSE(input->isEnabled());
}

// The request for an identity is raised on button release over the user's name in the header, and
// it carries the key of the current conversation.
TEST_F(ChatInput, ClickOnTheUserAsksForTheIdentity) {
    CChatInputView view;
    view.SetSink(&sink);
    view.resize(520, 90);
    view.show();
    S_CHAT_CHANNEL channel = Channel({false, "Srv", "Gal"}, "Orcs", "Gal");
    view.OnChannelCurrent(-1, &channel);
    const QRect user = view.Area()->UserItemRect();
    // An empty rectangle would have no meaningful centre to click on.
    ASSERT_FALSE(user.isEmpty());
    // The rectangle is in the area's own coordinates, so the event goes to the area. On a release
    // the list of buttons still held is empty.
    QMouseEvent press(QEvent::MouseButtonRelease, QPointF(user.center()),
                      view.Area()->mapToGlobal(QPointF(user.center())), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view.Area(), &press);
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].message, CHAT_PANE_CHOOSE_IDENTITY);
    EXPECT_EQ(sink.calls[0].key.Game, "Gal");
    // A release outside the user's name must leave the call count at 1.
    QMouseEvent elsewhere(QEvent::MouseButtonRelease, QPointF(2, 5), view.Area()->mapToGlobal(QPointF(2, 5)),
                          Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view.Area(), &elsewhere);
    EXPECT_EQ(sink.calls.size(), 1u);
}
