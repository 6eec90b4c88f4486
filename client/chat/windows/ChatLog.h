#pragma once
// CChatLog: the read-only pane of the chat frame that shows the current
// conversation (see CChatLogCore for what it shows). The frame wires it:
// SetHistorySource answers the log's history requests from the chat
// storage, OnChannelCurrent makes a conversation current, OnMessagesStored
// tells of new messages stored for it. Hovering over a message's time stamp
// or author shows its tip text. UI thread only.
#include <memory>

#include "client/chat/ChatLogCore.h"
#include "client/widgets/ExRichEditView.h"

class CToolTip2;

namespace CHAT {

class CChatLog : public CExRichEditView {
public:
    // display: the program's fonts, for the chat font (null: its default); they outlive the log.
    explicit CChatLog(QWidget* parent = nullptr, const CDisplaySettings* display = nullptr);
    ~CChatLog() override;

    void SetHistorySource(CChatLogCore::HistorySource source);
    // Reads the program's "Chat" font and the system colours again.
    void ApplyStyle();

    // The frame's notifications; each answers 0.
    long OnChannelCurrent(const S_CHAT_CHANNEL* channel);
    long OnMessagesStored(const void* marker);
    CChatLogCore& Core() { return *m_core; }
    const CToolTip2* Tip() const { return m_tip; }

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // Runs one update of the core, keeping the user's selection unless the
    // caret was at the end (then the newest message scrolls into view).
    template <class F>
    void Update(F&& run);
    void HideTip();

    std::unique_ptr<CChatLogCore> m_core;
    CChatLogCore::HistorySource m_source;
    CToolTip2* m_tip = nullptr;
};

}  // namespace CHAT
