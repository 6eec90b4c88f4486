#pragma once
// What the rooms tree shows, without its window: one node per chat server
// (its wall) with one child per game the server reported, each with the
// image of its read state, and the item table that maps every node's id to
// its conversation key. Nodes only grow; ids are never reused. Selections
// and the two commands are reported to the frame through its sink with the
// item table's lock released, so the frame may call back in. UI thread.
#include <QString>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "client/chat/ChatPanes.h"

namespace CHAT {

enum tagChatTreeImage : int {
    CHAT_TREE_IMAGE_SERVER = 1,
    CHAT_TREE_IMAGE_GAME = 3,  // plus the read state 0..3
    CHAT_TREE_IMAGE_NEW = 5,
    CHAT_TREE_IMAGE_READ = 6,
};

struct S_CHAT_TREE_NODE {
    QString Text;
    int32_t Id = 0;
    int Image = 0;
    std::vector<S_CHAT_TREE_NODE> Children;
};

class CChatTreeCore {
public:
    // The sink may be null (nothing is reported); it must outlive the core.
    explicit CChatTreeCore(IChatFrameSink* sink = nullptr) : m_sink(sink) {}
    void SetSink(IChatFrameSink* sink) { m_sink = sink; }

    // A server's data arrived: adds the server when missing and every game not yet under it.
    void AddServer(const S_DATA_SYNC_PARAM& sync);
    // The game of the channel has new messages (image 5); null does nothing.
    void MarkNew(const S_CHAT_CHANNEL* channel);
    // The read state of a conversation: image 6 when read, else 3; null does nothing.
    void MarkRead(const S_CHAT_ROOM_KEY* key, bool read);

    const std::vector<S_CHAT_TREE_NODE>& Servers() const { return m_servers; }
    bool KeyOf(int32_t id, S_CHAT_ROOM_KEY& key) const;

    // Tells the frame the selected item (0: none, nothing told): a server or a game.
    void ReportSelection(int32_t id);
    // 33071 / 33072 on the caret item (0: none, nothing sent).
    void Command(int command, int32_t caretId);

private:
    S_CHAT_TREE_NODE* FindGame(const S_CHAT_ROOM_KEY& key);
    int32_t NewId(const S_CHAT_ROOM_KEY& key);

    IChatFrameSink* m_sink;
    std::vector<S_CHAT_TREE_NODE> m_servers;
    // The item table.
    mutable std::mutex m_lock;
    std::map<int32_t, S_CHAT_ROOM_KEY> m_items;
    int32_t m_lastId = 0;
};

}  // namespace CHAT
