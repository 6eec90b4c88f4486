/*
 * Builds a two-level tree of servers and their games from the servers' answers, and turns node ids
 * back into conversation keys. AddServer gives each new node an id through NewId, which records
 * its key in m_items; ReportSelection and Command look that key up with KeyOf and pass it to the
 * sink. The marking methods go the other way, finding a node by its key and changing its image.
 * The lock covers the id table only, not the nodes.
 */
#include "client/chat/ChatTreeCore.h"

#include <algorithm>

#include "client/foundation/Text.h"
#include "platform/CodePage.h"

namespace CHAT {

namespace {}  // namespace

int32_t CChatTreeCore::NewId(const S_CHAT_ROOM_KEY& key) {
    std::lock_guard lock(m_lock);
    // Counting up before use makes the first id 1 and leaves 0 free to mean "no item".
    const int32_t id = ++m_lastId;
    m_items[id] = key;
    return id;
}

void CChatTreeCore::AddServer(const S_DATA_SYNC_PARAM& sync) {
    const QString name = AnsiToCString(sync.Signature);
    S_CHAT_TREE_NODE* server = nullptr;
    for (S_CHAT_TREE_NODE& node : m_servers)
        if (node.Text == name) {
            server = &node;
            break;
        }
    if (!server) {
        S_CHAT_TREE_NODE node;
        node.Text = name;
        node.Image = CHAT_TREE_IMAGE_SERVER;
        node.Id = NewId(S_CHAT_ROOM_KEY{true, sync.Signature, std::string()});
        m_servers.push_back(std::move(node));
        // Taken after the push_back, which may move all the nodes.
        server = &m_servers.back();
    }
    // The present children are collected once: a game listed twice in one answer gets two items.
    std::vector<QString> present;
    for (const S_CHAT_TREE_NODE& child : server->Children) present.push_back(child.Text);
    for (const S_DATA_SYNC_ITEM& game : sync.Games) {
        const QString text = AnsiToCString(game.Game);
        // A game already shown is skipped whole, so its image is not refreshed from the new read
        // state.
        if (std::find(present.begin(), present.end(), text) != present.end()) continue;
        S_CHAT_TREE_NODE child;
        child.Text = text;
        // Read state 2 gives 5, the image for new messages, and 3 gives 6, the image for read.
        child.Image = CHAT_TREE_IMAGE_GAME + game.ReadState;
        child.Id = NewId(S_CHAT_ROOM_KEY{false, sync.Signature, game.Game});
        server->Children.push_back(std::move(child));
    }
}

// Returns children only, never a server's own node. The pointer goes into a vector that AddServer
// may reallocate, so it must not be kept.
S_CHAT_TREE_NODE* CChatTreeCore::FindGame(const S_CHAT_ROOM_KEY& key) {
    const QString signature = AnsiToCString(key.Signature);
    const QString game = AnsiToCString(key.Game);
    for (S_CHAT_TREE_NODE& server : m_servers) {
        if (server.Text != signature) continue;
        for (S_CHAT_TREE_NODE& child : server.Children)
            if (child.Text == game) return &child;
        // AddServer keeps one node per server name, so no later server can match.
        return nullptr;
    }
    return nullptr;
}

void CChatTreeCore::MarkNew(const S_CHAT_CHANNEL* channel) {
    if (!channel) return;
    if (S_CHAT_TREE_NODE* node = FindGame(channel->Header.Target)) node->Image = CHAT_TREE_IMAGE_NEW;
}

void CChatTreeCore::MarkRead(const S_CHAT_ROOM_KEY* key, bool read) {
    if (!key) return;
    if (S_CHAT_TREE_NODE* node = FindGame(*key)) node->Image = read ? CHAT_TREE_IMAGE_READ : CHAT_TREE_IMAGE_GAME;
}

bool CChatTreeCore::KeyOf(int32_t id, S_CHAT_ROOM_KEY& key) const {
    std::lock_guard lock(m_lock);
    auto it = m_items.find(id);
    if (it == m_items.end()) return false;
    // Copied under the lock, so the caller can use the key after the lock is released.
    key = it->second;
    return true;
}

void CChatTreeCore::ReportSelection(int32_t id) {
    S_CHAT_ROOM_KEY key;
    if (id == 0 || !KeyOf(id, key) || !m_sink) return;
    if (key.ServerNode)
        m_sink->OnServerSelected(key.Signature);
    else
        m_sink->OnGameSelected(key);
}

void CChatTreeCore::Command(int command, int32_t caretId) {
    S_CHAT_ROOM_KEY key;
    if (caretId == 0 || !KeyOf(caretId, key) || !m_sink) return;
    // The key is passed on without a test of ServerNode, so the sink can receive a server's key
    // here too. Other command numbers do nothing.
    if (command == CHAT_CMD_DELETE_HISTORY)
        m_sink->OnDeleteGameHistory(key);
    else if (command == CHAT_CMD_CHOOSE_IDENTITY)
        m_sink->OnChooseIdentity(key);
}

}  // namespace CHAT
