#pragma once
// The program's private window messages between documents, frames, views and
// bars, carried as Qt events of type QEvent::User + the message number. A
// sent message is handled at once and answers a result (0 when nobody
// handled it); a posted one is queued. Worker threads only post.
#include <QEvent>
#include <QWidget>
#include <cstdint>

enum WindowMessageId : int {
    WM_NOTIFY = 0x4E,  // a control tells its parent: wParam the control id, lParam the code
    WM_GAMEDATACHANGED = 7414,
    WM_BARDOCUMENT = 7433,
    WM_BARRESET = 7434,
    WM_SAVECONTEXT = 7441,
    WM_RESTORECONTEXT = 7442,
    WM_FRAMEACTIVATED = 7451,
    WM_OPTIONSCHANGED = 7497,
    WM_ADJUSTTRACKPOINT = 7533,
    WM_QUERYESCAPECLOSE = 7568,
    WM_SPREADPANE = 7593,
    WM_FRAMECLOSING = 7601,
    WM_RESTOREPANES = 7602,
    WM_SWITCHSPREADPANE = 7605,
    WM_ISBASEFRAME = 7637,
    WM_SAVELAYOUT = 7699,
    WM_RESTORELAYOUT = 7700,
    WM_FOCUSHOTKEYS = 7710,
    kLastMessage = 20000,
};

class CWindowMessage : public QEvent {
public:
    CWindowMessage(int message, intptr_t wParam = 0, intptr_t lParam = 0)
        : QEvent(TypeOf(message)), message(message), wParam(wParam), lParam(lParam) {}
    static QEvent::Type TypeOf(int message) { return QEvent::Type(QEvent::User + message); }
    // The message of an event, or 0 when it is none of ours.
    static int MessageOf(const QEvent* event);

    int message;
    intptr_t wParam;
    intptr_t lParam;
    intptr_t result = 0;
};

intptr_t SendWindowMessage(QObject* target, int message, intptr_t wParam = 0, intptr_t lParam = 0);
void PostWindowMessage(QObject* target, int message, intptr_t wParam = 0, intptr_t lParam = 0);
// Sends the message to every descendant widget of root (not root itself), depth first.
void SendMessageToDescendants(QWidget* root, int message, intptr_t wParam = 0, intptr_t lParam = 0);
