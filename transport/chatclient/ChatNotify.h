#pragma once
// How a chat client reports to the chat window: one call per notification,
// made on one of the client's two worker threads with no lock of the client
// held, so the receiver may call back into the client. Records live only
// during the call. The numbers are the notification codes the window knows.
#include <QObject>
#include <QPointer>
#include <memory>

#include "platform/chat/ChatRecords.h"

namespace CHAT {

enum tagChatNotification : int {
    CHAT_NOTIFY_STATUS = 2026,
    CHAT_NOTIFY_DATA_SYNC = 2027,
    CHAT_NOTIFY_RACES = 2028,
    CHAT_NOTIFY_GAME_MESSAGE = 2029,
    CHAT_NOTIFY_MESSAGES = 2030,
    CHAT_NOTIFY_TASK_RESULT = 2031,
    CHAT_NOTIFY_GAME_USERS = 2033,
    CHAT_NOTIFY_SUPERUSERS = 2034,
    CHAT_NOTIFY_SERVER_MESSAGES = 2035,
    CHAT_NOTIFY_SERVER_MESSAGE = 2036,
    CHAT_NOTIFY_SERVER_USERS = 2037,
    CHAT_NOTIFY_ROOM_NOTICE = 2038,
    CHAT_NOTIFY_CHAT_ROOMS = 2039,
    CHAT_NOTIFY_ROOM_MESSAGES = 2040,
    CHAT_NOTIFY_ROOM_MESSAGE = 2041,
    CHAT_NOTIFY_ROOM_USERS = 2042,
};

class IChatNotify {
public:
    virtual ~IChatNotify() = default;
    virtual void OnStatus(const S_UPDATE_STATUS_PARAM&) {}                   // 2026
    virtual void OnDataSync(const S_DATA_SYNC_PARAM&) {}                     // 2027
    virtual void OnRaces(const S_RACES_PARAM&) {}                            // 2028
    virtual void OnGameMessageNotice(int /*value*/) {}                       // 2029
    virtual void OnMessages(const S_MESSAGES_PARAM&) {}                      // 2030
    virtual void OnTaskResult(long /*taskId*/, bool /*delivered*/) {}        // 2031
    virtual void OnGameUsersNotice(int /*value*/) {}                         // 2033
    virtual void OnSuperusers(const S_SUPERUSERS_PARAM&) {}                  // 2034
    virtual void OnServerMessages(const S_MESSAGES_PARAM&) {}                // 2035
    virtual void OnServerMessageNotice(const std::string& /*signature*/) {}  // 2036
    virtual void OnServerUsersNotice(const std::string& /*signature*/) {}    // 2037
    virtual void OnRoomNotice(const S_ROOM_NOTICE_PARAM&) {}                 // 2038
    virtual void OnChatRooms(const S_CHAT_ROOMS_PARAM&) {}                   // 2039
    virtual void OnRoomMessages(const S_MESSAGES_PARAM&) {}                  // 2040
    virtual void OnRoomMessageNotice(const S_ROOM_MESSAGE_NOTICE_PARAM&) {}  // 2041
    virtual void OnRoomUsers(const S_ROOM_USERS_PARAM&) {}                   // 2042
};

// Hands every notification to a receiver on the thread of a QObject (the
// chat window's UI thread): a direct call on that thread, otherwise a copy of
// the notification is queued to it and the worker goes on at once, so a
// client's workers never wait for that thread. Notifications arrive in the
// order they were given; those still queued when the relay goes are dropped.
// The relay is made and destroyed on the context's thread, and must outlive
// every client that reports to it.
class CChatNotifyRelay : public IChatNotify {
public:
    CChatNotifyRelay(QObject* context, IChatNotify* receiver)
        : m_context(context), m_receiver(receiver ? std::make_shared<IChatNotify*>(receiver) : nullptr) {}
    void OnStatus(const S_UPDATE_STATUS_PARAM& p) override;
    void OnDataSync(const S_DATA_SYNC_PARAM& p) override;
    void OnRaces(const S_RACES_PARAM& p) override;
    void OnGameMessageNotice(int value) override;
    void OnMessages(const S_MESSAGES_PARAM& p) override;
    void OnTaskResult(long taskId, bool delivered) override;
    void OnGameUsersNotice(int value) override;
    void OnSuperusers(const S_SUPERUSERS_PARAM& p) override;
    void OnServerMessages(const S_MESSAGES_PARAM& p) override;
    void OnServerMessageNotice(const std::string& signature) override;
    void OnServerUsersNotice(const std::string& signature) override;
    void OnRoomNotice(const S_ROOM_NOTICE_PARAM& p) override;
    void OnChatRooms(const S_CHAT_ROOMS_PARAM& p) override;
    void OnRoomMessages(const S_MESSAGES_PARAM& p) override;
    void OnRoomMessageNotice(const S_ROOM_MESSAGE_NOTICE_PARAM& p) override;
    void OnRoomUsers(const S_ROOM_USERS_PARAM& p) override;

private:
    template <class F>
    void Run(F&& call);

    QPointer<QObject> m_context;
    // Queued notifications hold it weakly: the relay's end drops them.
    std::shared_ptr<IChatNotify*> m_receiver;
};

}  // namespace CHAT
