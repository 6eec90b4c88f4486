#pragma once
// CBroadcastsView: the broadcast messages of the turn on show as one
// read-only block of text in the "Broadcasts" font, scrolled by its bars, the
// wheel and the keys (lines of 10 pixels, pages of 200). It is no table but
// takes part in the document's fill cycle, so its text follows the current
// turn. A window over CBroadcastsText; UI thread only.
#include <QAbstractScrollArea>

#include "client/document/DocumentRefresh.h"
#include "client/tables/sections/BroadcastsText.h"
#include "client/widgets/BaseFrame.h"

class CDisplaySettings;
class CGameParts;

class CBroadcastsView : public CBaseViewOf<QAbstractScrollArea>, public IRefreshSubscriber {
public:
    // The document outlives the view (null: a view fed by hand); so do the program's fonts
    // (display, null: an unset font).
    explicit CBroadcastsView(CGameParts* document, QWidget* parent = nullptr,
                             const CDisplaySettings* display = nullptr);

    const CBroadcastsText& Content() const { return m_content; }
    // The text to show (the fill's result arrives here). A turn without
    // broadcasts shows a caption and a line that says so, not a blank pane.
    void SetText(const QString& text);
    // What the pane says when the turn has no broadcasts (its caption and its line).
    QString EmptyCaption() const;
    static QString EmptyText();
    // Takes part in the document's passes: each pass reads the turn's text, which comes back here.
    SubscriptionId SubscribeTo(CDocumentRefresh& refresh) override;
    void TakeTaskOutput(const AUTO::CSmartPtr<CTableTask>& task);
    // Asks the document for a refill (also done once the view is shown first).
    void RequestRefill();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void SyncBars();

    CGameParts* m_document;
    CDocumentRefresh::CSubscription m_subscription;
    CBroadcastsText m_content;
    bool m_syncing = false;
    bool m_shown = false;
    bool m_filled = false;  // a fill has brought the turn's text (perhaps none)
    int m_turn = -1;        // the turn of that fill
};
