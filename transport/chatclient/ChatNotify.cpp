/*
 * Carries each notification from a client's worker to the context's thread. Every override wraps
 * its arguments in a small closure for Run, which calls the receiver directly when already on that
 * thread and otherwise queues the closure there. With no context or no receiver the notification
 * is silently dropped.
 */
#include "transport/chatclient/ChatNotify.h"

#include <QThread>

namespace CHAT {

template <class F>
void CChatNotifyRelay::Run(F&& call) {
    QObject* context = m_context.data();
    if (!context || !m_receiver) return;
    if (QThread::currentThread() == context->thread()) {
        call(**m_receiver);
        return;
    }
    // The queued call runs from the context's event loop, so nothing arrives until that thread
    // handles events; Qt discards the call if the context is destroyed first.
    QMetaObject::invokeMethod(
        context,
        [alive = std::weak_ptr<IChatNotify*>(m_receiver), call = std::forward<F>(call)] {
            // The lock keeps alive only the holder of the pointer, not the receiver. The relay is
            // destroyed on this same thread, so it cannot go between the lock and the call, but
            // the receiver itself has to outlive the relay.
            if (const auto receiver = alive.lock()) call(**receiver);
        },
        Qt::QueuedConnection);
}

void CChatNotifyRelay::OnStatus(const S_UPDATE_STATUS_PARAM& p) {
    // Captured by value, here and below: the caller's record may be gone when a queued call runs.
    Run([p](IChatNotify& r) { r.OnStatus(p); });
}
void CChatNotifyRelay::OnDataSync(const S_DATA_SYNC_PARAM& p) {
    Run([p](IChatNotify& r) { r.OnDataSync(p); });
}
void CChatNotifyRelay::OnRaces(const S_RACES_PARAM& p) {
    Run([p](IChatNotify& r) { r.OnRaces(p); });
}
void CChatNotifyRelay::OnGameMessageNotice(int value) {
    Run([value](IChatNotify& r) { r.OnGameMessageNotice(value); });
}
void CChatNotifyRelay::OnMessages(const S_MESSAGES_PARAM& p) {
    Run([p](IChatNotify& r) { r.OnMessages(p); });
}
void CChatNotifyRelay::OnTaskResult(long taskId, bool delivered) {
    Run([taskId, delivered](IChatNotify& r) { r.OnTaskResult(taskId, delivered); });
}
void CChatNotifyRelay::OnGameUsersNotice(int value) {
    Run([value](IChatNotify& r) { r.OnGameUsersNotice(value); });
}
void CChatNotifyRelay::OnSuperusers(const S_SUPERUSERS_PARAM& p) {
    Run([p](IChatNotify& r) { r.OnSuperusers(p); });
}
void CChatNotifyRelay::OnServerMessages(const S_MESSAGES_PARAM& p) {
    Run([p](IChatNotify& r) { r.OnServerMessages(p); });
}
void CChatNotifyRelay::OnServerMessageNotice(const std::string& signature) {
    Run([signature](IChatNotify& r) { r.OnServerMessageNotice(signature); });
}
void CChatNotifyRelay::OnServerUsersNotice(const std::string& signature) {
    Run([signature](IChatNotify& r) { r.OnServerUsersNotice(signature); });
}
void CChatNotifyRelay::OnRoomNotice(const S_ROOM_NOTICE_PARAM& p) {
    Run([p](IChatNotify& r) { r.OnRoomNotice(p); });
}
void CChatNotifyRelay::OnChatRooms(const S_CHAT_ROOMS_PARAM& p) {
    Run([p](IChatNotify& r) { r.OnChatRooms(p); });
}
void CChatNotifyRelay::OnRoomMessages(const S_MESSAGES_PARAM& p) {
    Run([p](IChatNotify& r) { r.OnRoomMessages(p); });
}
void CChatNotifyRelay::OnRoomMessageNotice(const S_ROOM_MESSAGE_NOTICE_PARAM& p) {
    Run([p](IChatNotify& r) { r.OnRoomMessageNotice(p); });
}
void CChatNotifyRelay::OnRoomUsers(const S_ROOM_USERS_PARAM& p) {
    Run([p](IChatNotify& r) { r.OnRoomUsers(p); });
}

}  // namespace CHAT
