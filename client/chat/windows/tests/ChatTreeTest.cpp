/*
 * Tests the tree of chat servers and their games in two layers. The core keeps the nodes, gives
 * them ids and images, and turns an id into the key it reports to the sink; the widget mirrors the
 * nodes as items and turns selection, right clicks and commands into those reports. Data enters as
 * sync lists, which add to what is there. The sink must outlive the tree that reports to it, and
 * the widget tests need the application object first.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>

#include "client/chat/ChatTreeCore.h"
#include "client/chat/tests/RecordingSink.h"
#include "client/chat/windows/ChatTree.h"
#include "client/chat/windows/tests/ChatTestApp.h"

using namespace CHAT;
using chatpanetest::RecordingSink;

namespace {

using chatpanetest::App;

// Builds the list a server would send: its name, and the games with their read states in the given
// order.
S_DATA_SYNC_PARAM Sync(const std::string& sig, std::vector<std::pair<std::string, int>> games) {
    S_DATA_SYNC_PARAM p;
    p.Signature = sig;
    for (auto& [g, state] : games) {
        S_DATA_SYNC_ITEM item;
        item.Game = g;
        item.ReadState = state;
        p.Games.push_back(item);
    }
    return p;
}

std::vector<QString> Texts(const std::vector<S_CHAT_TREE_NODE>& nodes) {
    std::vector<QString> t;
    for (const auto& n : nodes) t.push_back(n.Text);
    return t;
}

}  // namespace

TEST(ChatTreeCore, ServerAndGamesGetImagesByReadState) {
    CChatTreeCore tree;
    tree.AddServer(Sync("Alpha", {{"G1", 0}, {"G2", 1}, {"G3", 2}, {"G4", 3}}));
    ASSERT_EQ(tree.Servers().size(), 1u);
    const auto& server = tree.Servers()[0];
    EXPECT_EQ(server.Image, 1);
    ASSERT_EQ(server.Children.size(), 4u);
    // Read states 0 to 3 give images 3 to 6, so the state is offset by 3; the server's own image
    // is 1.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(server.Children[size_t(i)].Image, 3 + i);
    S_CHAT_ROOM_KEY key;
    ASSERT_TRUE(tree.KeyOf(server.Id, key));
    EXPECT_EQ(key, (S_CHAT_ROOM_KEY{true, "Alpha", ""}));
    ASSERT_TRUE(tree.KeyOf(server.Children[2].Id, key));
    EXPECT_EQ(key, (S_CHAT_ROOM_KEY{false, "Alpha", "G3"}));
    EXPECT_EQ(server.Id, 1);  // ids start at 1
}

TEST(ChatTreeCore, LaterListAddsOnlyNewGamesAndKeepsImages) {
    CChatTreeCore tree;
    tree.AddServer(Sync("Alpha", {{"G1", 2}}));
    tree.AddServer(Sync("Alpha", {{"G1", 3}, {"G2", 1}}));
    ASSERT_EQ(tree.Servers().size(), 1u);
    const auto& games = tree.Servers()[0].Children;
    ASSERT_EQ(games.size(), 2u);
    // G1 came first with state 2, which gives 5; the later state 3 would have given 6.
    EXPECT_EQ(games[0].Image, 5);  // kept, not the later read state
    EXPECT_EQ(games[1].Image, 4);
    // A game missing from a later list stays.
    tree.AddServer(Sync("Alpha", {}));
    EXPECT_EQ(tree.Servers()[0].Children.size(), 2u);
}

TEST(ChatTreeCore, NamesCompareCaseSensitivelyAndDuplicatesInOneListAreKept) {
    CChatTreeCore tree;
    tree.AddServer(Sync("Alpha", {{"Gal", 0}, {"Gal", 0}}));
    tree.AddServer(Sync("alpha", {}));
    // "Gal" is already known and is skipped, while "GAL" differs in case and is added. The two
    // equal names of the first list both stayed, since a list is compared with the games known
    // before it and not with itself.
    tree.AddServer(Sync("Alpha", {{"GAL", 0}, {"Gal", 0}}));
    EXPECT_EQ(Texts(tree.Servers()), (std::vector<QString>{"Alpha", "alpha"}));
    EXPECT_EQ(Texts(tree.Servers()[0].Children), (std::vector<QString>{"Gal", "Gal", "GAL"}));
}

TEST(ChatTreeCore, ImageMarksFindTheGameOrChangeNothing) {
    CChatTreeCore tree;
    // The second game has an empty name on purpose; it is the one a wall's key will match further
    // down.
    tree.AddServer(Sync("Alpha", {{"G1", 0}, {"", 0}}));
    S_CHAT_CHANNEL channel;
    channel.Header.Target = {false, "Alpha", "G1"};
    // A new message gives the same image as read state 2, whatever the game showed before.
    tree.MarkNew(&channel);
    EXPECT_EQ(tree.Servers()[0].Children[0].Image, 5);
    S_CHAT_ROOM_KEY g1{false, "Alpha", "G1"};
    // True gives image 6 and false gives image 3, the same pictures as for read states 3 and 0.
    tree.MarkRead(&g1, true);
    EXPECT_EQ(tree.Servers()[0].Children[0].Image, 6);
    tree.MarkRead(&g1, false);
    EXPECT_EQ(tree.Servers()[0].Children[0].Image, 3);

    // A wrong game, a wrong server and a server name in the wrong case. The mark is set with true,
    // so a false match would show as 6 instead of the 3 left from before.
    struct Case {
        S_CHAT_ROOM_KEY key;
    } unknown[] = {{{false, "Alpha", "G9"}}, {{false, "Beta", "G1"}}, {{false, "alpha", "G1"}}};
    for (const Case& c : unknown) {
        tree.MarkRead(&c.key, true);
        EXPECT_EQ(tree.Servers()[0].Children[0].Image, 3);
    }
    // A wall's key (empty game) only reaches a game item with an empty name.
    S_CHAT_ROOM_KEY wall{true, "Alpha", ""};
    tree.MarkRead(&wall, true);
    EXPECT_EQ(tree.Servers()[0].Children[1].Image, 6);
    // The wall's key names the server, but marking never touches the server's own image.
    EXPECT_EQ(tree.Servers()[0].Image, 1);
    tree.MarkNew(nullptr);
    tree.MarkRead(nullptr, true);
}

TEST(ChatTreeCore, SelectionAndCommandsReachTheFrame) {
    RecordingSink sink;
    CChatTreeCore tree(&sink);
    tree.AddServer(Sync("Alpha", {{"G1", 0}}));
    const int32_t server = tree.Servers()[0].Id;
    const int32_t game = tree.Servers()[0].Children[0].Id;
    // Id 0 stands for no node, as ids start at 1, so neither call may reach the sink.
    tree.ReportSelection(0);
    tree.Command(CHAT_CMD_DELETE_HISTORY, 0);
    EXPECT_TRUE(sink.calls.empty());
    tree.ReportSelection(server);
    tree.ReportSelection(game);
    // A command carries its own id and does not depend on what was last selected.
    tree.Command(CHAT_CMD_DELETE_HISTORY, game);
    tree.Command(CHAT_CMD_CHOOSE_IDENTITY, server);
    ASSERT_EQ(sink.calls.size(), 4u);
    EXPECT_EQ(sink.calls[0].message, CHAT_PANE_SERVER_SELECTED);
    EXPECT_EQ(sink.calls[0].key.Signature, "Alpha");
    EXPECT_EQ(sink.calls[1].message, CHAT_PANE_GAME_SELECTED);
    EXPECT_EQ(sink.calls[1].key, (S_CHAT_ROOM_KEY{false, "Alpha", "G1"}));
    EXPECT_EQ(sink.calls[2].message, CHAT_PANE_DELETE_HISTORY);
    EXPECT_EQ(sink.calls[2].key.Game, "G1");
    EXPECT_EQ(sink.calls[3].message, CHAT_PANE_CHOOSE_IDENTITY);
    EXPECT_TRUE(sink.calls[3].key.ServerNode);
}

// The frame may call back into the tree while it handles a report.
TEST(ChatTreeCore, FrameMayCallBackWhileHandlingAReport) {
    struct CallingBack : RecordingSink {
        CChatTreeCore* tree = nullptr;
        void OnGameSelected(const S_CHAT_ROOM_KEY& k) override {
            RecordingSink::OnGameSelected(k);
            // Adding a server can move the nodes in memory while one of them is being reported, so
            // the core may not go on using a reference into its list after calling the sink.
            tree->AddServer(Sync("Beta", {{"X", 0}}));
        }
    } sink;
    CChatTreeCore tree(&sink);
    // The sink and the core need each other's address; the pointer is set afterwards, and before
    // the first report that uses it.
    sink.tree = &tree;
    tree.AddServer(Sync("Alpha", {{"G1", 0}}));
    tree.ReportSelection(tree.Servers()[0].Children[0].Id);
    EXPECT_EQ(tree.Servers().size(), 2u);
}

class ChatTreeWidget : public testing::Test {
protected:
    // Runs before the test body, so the application object exists when the body builds its tree.
    void SetUp() override { App(); }
    RecordingSink sink;
};

TEST_F(ChatTreeWidget, ItemsFollowTheCoreAndSelectionIsReported) {
    CChatTree tree;
    tree.SetSink(&sink);
    tree.resize(240, 300);
    tree.OnDataSync(Sync("Alpha", {{"G1", 1}, {"G2", 2}}));
    tree.OnDataSync(Sync("Beta", {{"H1", 3}}));
    ASSERT_EQ(tree.topLevelItemCount(), 2);
    ASSERT_EQ(tree.topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(tree.topLevelItem(0)->child(1)->text(0), "G2");
    EXPECT_EQ(tree.topLevelItem(1)->text(0), "Beta");

    tree.OnReselect(nullptr);  // no caret item: nothing
    EXPECT_TRUE(sink.calls.empty());
    // Making an item current is enough to have it reported, exactly once.
    tree.setCurrentItem(tree.topLevelItem(0)->child(1));
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].key, (S_CHAT_ROOM_KEY{false, "Alpha", "G2"}));
    // A null item falls back to the current one and reports it again, although the selection has
    // not changed.
    tree.OnReselect(nullptr);  // the caret item again
    // An item that is passed is reported without becoming current, which is why the command below
    // still goes to G2.
    tree.OnReselect(tree.topLevelItem(1));
    ASSERT_EQ(sink.calls.size(), 3u);
    EXPECT_EQ(sink.calls[1].key.Game, "G2");
    EXPECT_EQ(sink.calls[2].message, CHAT_PANE_SERVER_SELECTED);
    EXPECT_EQ(sink.calls[2].key.Signature, "Beta");

    tree.RunCommand(CHAT_CMD_CHOOSE_IDENTITY);
    EXPECT_EQ(sink.calls.back().message, CHAT_PANE_CHOOSE_IDENTITY);
    EXPECT_EQ(sink.calls.back().key.Game, "G2");
}

TEST_F(ChatTreeWidget, RightClickSelectsTheItemUnderItOrOpensNothing) {
    CChatTree tree;
    tree.SetSink(&sink);
    tree.resize(240, 300);
    tree.show();
    tree.OnDataSync(Sync("Alpha", {{"G1", 0}}));
    // The game's item has a rectangle to click on only while its server is expanded.
    tree.expandAll();
    QApplication::processEvents();
    // Showing may make the first item current; only the clicks count here.
    tree.setCurrentItem(tree.topLevelItem(0));
    sink.calls.clear();

    // This point lies below the two rows, on the empty part of the tree.
    QContextMenuEvent empty(QContextMenuEvent::Mouse, QPoint(200, 280), tree.viewport()->mapToGlobal(QPoint(200, 280)));
    // The event goes to the viewport, whose coordinates visualItemRect uses too. sendEvent returns
    // after it has been handled, so the sink can be checked at once.
    QApplication::sendEvent(tree.viewport(), &empty);
    EXPECT_TRUE(sink.calls.empty());
    EXPECT_FALSE(tree.ContextMenu()->isVisible());

    const QPoint onGame = tree.visualItemRect(tree.topLevelItem(0)->child(0)).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, onGame, tree.viewport()->mapToGlobal(onGame));
    QApplication::sendEvent(tree.viewport(), &click);
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].message, CHAT_PANE_GAME_SELECTED);
    EXPECT_TRUE(tree.ContextMenu()->isVisible());
    // The menu opens without blocking and stays up after the event, so the test has to close it.
    tree.ContextMenu()->hide();
}
