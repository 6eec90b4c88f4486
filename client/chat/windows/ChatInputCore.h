#pragma once
// What the chat input does, without its window: it keeps the current
// conversation the frame gives it, builds the header line ("Message will
// be sent to" the game, the wall or the room, " From " the user) from two
// script expressions, trims and sends what the user wrote as rich text to
// the frame as the outgoing record that fits the conversation, and stays
// waiting from the frame's acceptance until the frame reports the text
// sent. UI thread only.
#include <QTextDocument>
#include <cstdint>
#include <string>

#include "client/chat/ChatPanes.h"
#include "client/widgets/StatusLine.h"

namespace CHAT {

class CChatInputCore {
public:
    static constexpr int kHeaderUserItem = 3;

    explicit CChatInputCore(IChatFrameSink* sink = nullptr);
    void SetSink(IChatFrameSink* sink) { m_sink = sink; }

    // The conversation (room id, -1 for a wall or a game) becomes current; the header is rebuilt.
    void SetChannel(int32_t room, const S_CHAT_CHANNEL& channel);
    // The text was sent; waiting ends and the header is rebuilt.
    void TextSent();
    // Hands the text to the frame (for the wall, the game or the room); 1 when it took it.
    long Route(const std::string& richText);

    // The send command on the input's document: nothing while waiting; trims
    // the document in place; when text is left and the frame takes it, starts
    // waiting. True when the frame took the text.
    bool Send(QTextDocument& input);
    // Removes trailing line breaks, tabs and blanks, and leading blank lines
    // (the first line with text keeps its indentation). True when text is left.
    static bool Trim(QTextDocument& document);

    void RebuildHeader();
    S_STATUSLINE& Header() { return m_header; }
    bool Waiting() const { return m_waiting; }
    void SetWaiting(bool waiting) { m_waiting = waiting; }
    const S_CHAT_ROOM_KEY& Key() const { return m_key; }
    int32_t Room() const { return m_room; }
    const std::string& UserName() const { return m_userName; }
    const std::string& UserGame() const { return m_userGame; }

private:
    IChatFrameSink* m_sink;
    S_CHAT_ROOM_KEY m_key;
    std::string m_userName;
    std::string m_userGame;
    std::u16string m_roomSubject;
    int32_t m_room = -1;
    bool m_waiting = false;
    S_STATUSLINE m_header;
};

}  // namespace CHAT
