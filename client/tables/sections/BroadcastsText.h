#pragma once
// The broadcasts view without a window: the broadcast text of the turn on
// show, the two scroll positions over it, and the fill task that reads the
// text on the document's worker. CBroadcastsView draws it and feeds it the
// text's measured size and the window's size. User-interface thread, except
// CBroadcastsTask::Run.
#include <QString>

#include "client/document/DocumentServices.h"
#include "client/foundation/ViewIds.h"

// Reads the broadcast text of the fill's turn. A turn the document has no
// database for gives an empty text as well: the view then shows nothing
// rather than another turn's broadcasts as if they were this one's.
class CBroadcastsTask : public CTableTask {
public:
    explicit CBroadcastsTask(SubscriptionId subscription) : CTableTask(subscription) {}
    void Run(const S_REFRESHCONTEXT& context, IDescriptionsAccess* descriptions) override;

    const QString& Text() const { return m_text; }
    // False when the turn's database was not there.
    bool Found() const { return m_found; }
    // The turn the text is of.
    const S_GAMEKEY& Key() const { return m_key; }

private:
    QString m_text;
    bool m_found = false;
    S_GAMEKEY m_key;
};

class CBroadcastsText {
public:
    static constexpr int32_t kViewId = VIEWID::Broadcasts;
    // Scroll steps in pixels: a line (arrow keys, the wheel) and a page.
    static constexpr int kLineStep = 10, kPageStep = 200;

    // Scroll codes, as a scroll bar reports them.
    enum EScroll {
        LineUp = 0,
        LineDown = 1,
        PageUp = 2,
        PageDown = 3,
        ThumbPosition = 4,
        ThumbTrack = 5,
        Top = 6,
        Bottom = 7,
        EndScroll = 8
    };
    enum EBar { Horizontal = 0, Vertical = 1 };

    // A new text: its measured size (with tabs expanded) comes with it.
    void SetText(const QString& text, int width, int height);
    const QString& Text() const { return m_text; }
    // The window's client size.
    void SetClientSize(int width, int height);

    // The scroll range of a bar is 0 to the text's extent, with a page of the
    // client's extent; the position is kept within the range.
    int Position(EBar bar) const { return bar == Horizontal ? m_x : m_y; }
    int Maximum(EBar bar) const;
    int Extent(EBar bar) const { return bar == Horizontal ? m_width : m_height; }
    int Page(EBar bar) const { return bar == Horizontal ? m_clientWidth : m_clientHeight; }

    // A scroll of a bar: lines of 10, pages of 200, the thumb while it is
    // dragged; other codes (the thumb released, top, bottom, end) change nothing.
    void Scroll(EBar bar, int code, int thumb = 0);
    // A wheel turn scrolls one line up (positive) or down (negative); 0 nothing.
    void Wheel(int delta);
    // Page Up/Down, Home (both positions to 0), the arrow keys; Qt key codes.
    // Answers whether the key was one of them.
    bool Key(int key);

private:
    void SetPosition(EBar bar, int position);

    QString m_text;
    int m_width = 0, m_height = 0;
    int m_clientWidth = 0, m_clientHeight = 0;
    int m_x = 0, m_y = 0;
};
