#pragma once
// The bottom pane of the chat frame over CChatInputCore: the header line
// (where the text goes and as whom; clicking the user asks the frame to
// choose the identity), the rich-text input and the Send button. Enter
// sends (Ctrl+Enter breaks the line, or the other way round when
// SendWithCtrlEnter is set). The input is disabled from the frame's
// acceptance of a text until OnTextSent. UI thread only.
#include <QPushButton>
#include <QTextEdit>
#include <QWidget>
#include <functional>

#include "client/chat/windows/ChatInputCore.h"

class CDisplaySettings;

namespace CHAT {

class CChatRichEditCtrl : public QTextEdit {
public:
    explicit CChatRichEditCtrl(QWidget* parent = nullptr);
    bool sendWithCtrlEnter = false;
    std::function<void()> onSend;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class CChatInputArea : public QWidget {
public:
    static constexpr int kHeaderHeight = 15;

    // display: the program's fonts, for the chat font (null: its default); they outlive the area.
    CChatInputArea(CChatInputCore& core, QWidget* parent = nullptr, const CDisplaySettings* display = nullptr);

    CChatRichEditCtrl* Input() const { return m_input; }
    QPushButton* SendButton() const { return m_send; }
    const CDisplaySettings* Display() const { return m_display; }
    // The Send command (button or Enter).
    void Send();
    // Where the header's user item is drawn (empty until painted or measured).
    QRect UserItemRect();
    IChatFrameSink* sink = nullptr;  // told when the user clicks the header's user

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Measure();

    CChatInputCore& m_core;
    const CDisplaySettings* m_display;
    CChatRichEditCtrl* m_input;
    QPushButton* m_send;
    QFont m_headerFont;
};

class CChatInputView : public QWidget {
public:
    // display: the program's fonts, for the chat font (null: its default); they outlive the view.
    explicit CChatInputView(QWidget* parent = nullptr, const CDisplaySettings* display = nullptr);

    void SetSink(IChatFrameSink* sink);
    CChatInputCore& Core() { return m_core; }
    CChatInputArea* Area() const { return m_area; }

    // The frame's notifications; each answers 0.
    long OnChannelCurrent(int32_t room, const S_CHAT_CHANNEL* channel);
    long OnSaveInput(S_CHAT_UNSENT_INPUT& input);
    long OnTextSent();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Enables the input by the flag, ends waiting, focuses the input when
    // the focus was nowhere or on Send, and puts back text and caret.
    void Restore(bool enabled, const std::string& text, int32_t start, int32_t end);

    IChatFrameSink* m_sink = nullptr;
    CChatInputCore m_core;
    CChatInputArea* m_area;
};

}  // namespace CHAT
