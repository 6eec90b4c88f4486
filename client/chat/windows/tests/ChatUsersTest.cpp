/*
 * Tests the list of users in a conversation. The core takes entries from participants, room users
 * or superusers, sorts and groups them, and lays them out as lines; requests for private talks and
 * rooms are then made from line numbers and sent to the sink. A line is a user, a header, a
 * separator or the closing line, and just the user lines lead back to an entry. The widget adds
 * selection, the menu and double clicks on top. The channel is set before filling where its game
 * is needed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>

#include "client/chat/ChatUsersCore.h"
#include "client/chat/tests/RecordingSink.h"
#include "client/chat/windows/ChatUsersList.h"
#include "client/chat/windows/tests/ChatTestApp.h"

using namespace CHAT;
using chatpanetest::RecordingSink;

namespace {

using chatpanetest::App;

using Participants = std::map<std::pair<std::string, std::string>, S_CHAT_PARTICIPANT>;

// A team of -1 means no team; with no alias either, the list stays plain.
S_CHAT_PARTICIPANT P(const std::string& name, const std::string& alias = "", int team = -1) {
    S_CHAT_PARTICIPANT p;
    p.Name = name;
    p.Alias = alias;
    p.Team = team;
    return p;
}

Participants Of(std::initializer_list<S_CHAT_PARTICIPANT> list) {
    Participants m;
    // The game "G" in the key differs from the shown games used below, so a test can tell which of
    // the two an entry took. Two participants of one name would collapse into one.
    for (const auto& p : list) m[{p.Name, "G"}] = p;
    return m;
}

S_CHAT_CHANNEL Channel(const S_CHAT_ROOM_KEY& key, const std::string& race, const std::string& game) {
    S_CHAT_CHANNEL c;
    c.Header.Target = key;
    c.Header.OwnRace = race;
    c.Header.OwnGame = game;
    return c;
}

// Each line as text with its kind: "name", "[header]", "--" for a separator, "$" for the closing line.
std::vector<std::string> Shape(const CChatUsersCore& core) {
    std::vector<std::string> out;
    const auto& lines = core.Lines();
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto& l = lines[i];
        // User lines carry an index of zero or more and the others a negative one. The last
        // position is tested before the text, so that the closing line is recognized by where it
        // stands and not by what it says.
        if (l.Data >= 0)
            out.push_back(l.Text.toStdString());
        else if (i + 1 == lines.size())
            out.push_back("$");
        else if (l.Text == "8")
            out.push_back("--");
        else
            out.push_back("[" + l.Text.toStdString() + "]");
    }
    return out;
}

}  // namespace

TEST(ChatUsersCore, LayoutOfGroupsSeparatorsAndPlainLists) {
    struct Case {
        const char* name;
        Participants input;
        std::vector<std::string> shape;
        int grouping;
    } cases[] = {
        {"empty", {}, {"$"}, CHAT_USERS_PLAIN},
        {"plain, sorted without case",
         Of({P("bob"), P("Alice"), P("carl")}),
         {"Alice", "bob", "carl", "$"},
         CHAT_USERS_PLAIN},
        {"grouped",
         Of({P("zed", "Reds"), P("bob", "Blues"), P("Alice", "Blues")}),
         {"[Blues]", "Alice", "bob", "[Reds]", "zed", "$"},
         CHAT_USERS_HEADERS},
        {"teams",
         Of({P("a", "", 1), P("b", "", 1), P("c", "", 2)}),
         {"--", "a", "b", "--", "c", "$"},
         CHAT_USERS_SEPARATORS},
    };
    // Aliases give headers, team numbers alone give separators, and neither gives a plain list.
    // Users are sorted without regard to case inside their group, so "Alice" precedes "bob", and
    // the closing line is there even when the list is empty.
    for (const Case& c : cases) {
        CChatUsersCore core;
        core.FillParticipants(c.input);
        EXPECT_EQ(Shape(core), c.shape) << c.name;
        EXPECT_EQ(core.Grouping(), c.grouping) << c.name;
    }
}

TEST(ChatUsersCore, ImageFollowsTheFlags) {
    struct Case {
        // The first seven images equal 1 + 2 * f1 + f2 + 4 * f4 + 8 * f5; for example f2 and f5
        // give 1 + 1 + 8 = 10. With f6 set the image is 0, whatever the other flags say.
        uint8_t f1, f2, f4, f5, f6;
        int image;
    } cases[] = {
        {0, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 3}, {0, 1, 0, 0, 0, 2},  {1, 1, 0, 0, 0, 4},
        {0, 0, 1, 0, 0, 5}, {1, 1, 1, 0, 0, 8}, {0, 1, 0, 1, 0, 10}, {1, 1, 1, 1, 1, 0},
    };
    for (const Case& c : cases) {
        S_CHAT_USER_ITEM item;
        item.Flag1 = c.f1;
        item.Flag2 = c.f2;
        item.Flag4 = c.f4;
        item.Flag5 = c.f5;
        item.Flag6 = c.f6;
        EXPECT_EQ(CChatUsersCore::ImageOf(item), c.image) << int(c.f1) << int(c.f2) << int(c.f4) << int(c.f5);
    }
}

TEST(ChatUsersCore, EachSourceFillsItsFields) {
    CChatUsersCore core;
    // The channel comes first because participants take their game from it.
    core.SetChannel(Channel({false, "Srv", "Gal"}, "Me", "Gal"));
    S_CHAT_PARTICIPANT p = P("Orcs", "Team A", 4);
    p.State1 = 1;
    p.TeamLeader = 1;
    p.UnreadPrivate = 1;
    core.FillParticipants(Of({p}));
    ASSERT_EQ(core.Entries().size(), 1u);
    EXPECT_EQ(core.Entries()[0].Game, "Gal");  // the shown game, not the participant map's
    EXPECT_EQ(core.Entries()[0].SeparatorKey, 4);
    EXPECT_EQ(core.Entries()[0].Group, u"Team A");
    // The unread or state flags of this participant lead to image 0, which overrides the counted
    // images.
    EXPECT_EQ(CChatUsersCore::ImageOf(core.Entries()[0]), 0);

    S_ROOM_USERS_PARAM room;
    room.Users = {{"Elves", "Other", 0, 1, 7}};
    core.FillRoomUsers(&room);
    ASSERT_EQ(core.Entries().size(), 1u);
    // Room users bring their own game, unlike participants, and the shown game does not replace
    // it.
    EXPECT_EQ(core.Entries()[0].Game, "Other");
    EXPECT_EQ(core.Lines()[0].Image, 2);
    core.FillRoomUsers(nullptr);  // kept
    EXPECT_EQ(core.Entries()[0].Name, u"Elves");

    S_SUPERUSERS_PARAM su;
    // The number beside the name decides the image, 0 giving 10 and 1 giving 0. The list is sorted
    // by name, so admin moves ahead of root.
    su.Names = {{0, "root"}, {1, "admin"}};
    core.FillSuperusers(&su);
    EXPECT_EQ(Shape(core), (std::vector<std::string>{"admin", "root", "$"}));
    EXPECT_EQ(core.Lines()[0].Image, 0);
    EXPECT_EQ(core.Lines()[1].Image, 10);
    EXPECT_TRUE(core.Entries()[0].Game.empty());
}

TEST(ChatUsersCore, SwitchingConversationBlanksLinesButKeepsEntries) {
    CChatUsersCore core;
    core.FillParticipants(Of({P("a")}));
    core.SetChannel(Channel({true, "Srv", ""}, "", ""));
    // Not even the closing line remains after the switch; the lines come back with the next
    // filling.
    EXPECT_TRUE(core.Lines().empty());
    EXPECT_EQ(core.Entries().size(), 1u);
    EXPECT_EQ(core.Target().Signature, "Srv");
}

TEST(ChatUsersCore, HeaderFocusSelectsItsGroupAndClosingLineClearsItself) {
    CChatUsersCore core;
    core.FillParticipants(Of({P("a", "X"), P("b", "X"), P("c", "Y")}));
    // [X] a b [Y] c $
    bool clear = true;
    // The group runs from the line after the header to the line before the next header, here 1 and
    // 2 with [Y] at 3.
    EXPECT_EQ(core.GroupOf(0, clear), (std::vector<int>{1, 2}));
    EXPECT_FALSE(clear);
    EXPECT_EQ(core.GroupOf(3, clear), (std::vector<int>{4}));
    EXPECT_TRUE(core.GroupOf(1, clear).empty());  // a user line
    EXPECT_TRUE(core.GroupOf(5, clear).empty());
    EXPECT_TRUE(clear);

    CChatUsersCore plain;
    plain.FillParticipants(Of({P("a")}));
    EXPECT_TRUE(plain.GroupOf(1, clear).empty());
    EXPECT_FALSE(clear);
}

TEST(ChatUsersCore, PrivateNeedsExactlyOneUserRoomGoesAlways) {
    RecordingSink sink;
    CChatUsersCore core(&sink);
    // The user's own game differs from the shown one, so the request can be checked for mixing
    // them up.
    core.SetChannel(Channel({false, "Srv", "Gal"}, "Me", "MyGame"));
    core.FillParticipants(Of({P("a", "X"), P("b", "X")}));
    // [X] a b $
    core.OpenPrivate({0});     // a header only
    core.OpenPrivate({1, 2});  // two users
    EXPECT_TRUE(sink.calls.empty());
    // The header is dropped from the selection, which leaves exactly one user, b.
    core.OpenPrivate({0, 2});
    ASSERT_EQ(sink.calls.size(), 1u);
    const auto& r = sink.calls[0].request;
    EXPECT_EQ(r.Target, (S_CHAT_ROOM_KEY{false, "Srv", "Gal"}));
    // The request carries the own game and race, while the invited user is paired with the shown
    // game.
    EXPECT_EQ(r.Game, "MyGame");
    EXPECT_EQ(r.Race, "Me");
    EXPECT_EQ(r.Users, (std::vector<std::pair<std::string, std::string>>{{"b", "Gal"}}));

    // A header does not stand for its group here: the room is requested with no users at all.
    core.CreateRoom({0}, u"Council");
    // The lines are passed in reverse to show that the users come out in list order.
    core.CreateRoom({2, 1}, u"Pair");
    ASSERT_EQ(sink.calls.size(), 3u);
    EXPECT_TRUE(sink.calls[1].request.Users.empty());
    EXPECT_EQ(sink.calls[1].request.Title, u"Council");
    EXPECT_TRUE(sink.calls[1].request.Game.empty());
    EXPECT_TRUE(sink.calls[1].request.Race.empty());
    EXPECT_EQ(sink.calls[2].request.Users.size(), 2u);
    EXPECT_EQ(sink.calls[2].request.Users[0].first, "a");  // list order
}

class ChatUsersWidget : public testing::Test {
protected:
    // The widget needs the application object, so it is made before the test body runs.
    void SetUp() override { App(); }
    RecordingSink sink;
};

TEST_F(ChatUsersWidget, HeaderSelectsGroupMenuFollowsSelectionAndDoubleClickOpensPrivate) {
    CChatUsersList list;
    list.SetSink(&sink);
    list.resize(220, 400);
    list.show();
    S_CHAT_CHANNEL channel = Channel({false, "Srv", "Gal"}, "Me", "Gal");
    list.OnChannelCurrent(&channel);
    list.OnParticipants(Of({P("a", "X"), P("b", "X"), P("c", "Y")}));
    // The lines are [X], a, b, [Y], c and the closing line.
    ASSERT_EQ(list.count(), 6);

    list.setCurrentRow(0);
    // Moving to the header selects the header itself and the two users under it.
    EXPECT_EQ(list.SelectedLines(), (std::vector<int>{0, 1, 2}));
    QMenu* menu = list.ContextMenu();
    // Looks an action up by the command stored in its data; a command the menu does not hold
    // counts as disabled.
    auto enabled = [&](int command) {
        for (QAction* a : menu->actions())
            if (a->data().toInt() == command) return a->isEnabled();
        return false;
    };
    EXPECT_TRUE(enabled(CHAT_CMD_NEW_ROOM));
    EXPECT_FALSE(enabled(CHAT_CMD_PRIVATE));
    EXPECT_FALSE(enabled(CHAT_CMD_USERS_RESERVED));

    const QString title = "Club";
    list.RunCommand(CHAT_CMD_NEW_ROOM, &title);
    ASSERT_EQ(sink.calls.size(), 1u);
    // Three lines are selected, but the header is not a user.
    EXPECT_EQ(sink.calls[0].request.Users.size(), 2u);

    list.clearSelection();
    list.setCurrentRow(4);  // c
    // Selected explicitly, so the test does not depend on whether moving the current row also
    // selects it.
    list.item(4)->setSelected(true);
    // Asking for the menu again brings its actions in line with the new selection; the pointer
    // taken above still refers to it.
    list.ContextMenu();
    EXPECT_TRUE(enabled(CHAT_CMD_PRIVATE));
    // The signal is sent directly, which spares the test a simulated mouse; the events are then
    // processed in case the request comes by way of the queue.
    emit list.itemDoubleClicked(list.item(4));
    QApplication::processEvents();
    ASSERT_EQ(sink.calls.size(), 2u);
    EXPECT_EQ(sink.calls[1].message, CHAT_PANE_PRIVATE_REQUEST);
    EXPECT_EQ(sink.calls[1].request.Users[0].first, "c");

    list.grab().save(QStringLiteral("/tmp/chat_users_list.png"));
}
