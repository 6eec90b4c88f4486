#pragma once
// CExTreeView: the base of the client's tree panes (console trees, mail
// folders, notes sections, template folders, chat). It adds a caption strip
// above the tree in the "Lists/Trees header" font, the program's table
// colours, a simple drag-and-drop protocol, and a worker thread that runs
// Rebuild (and ProcessRequest) away from the user-interface thread when asked
// to. A Rebuild that answers 0 (data not ready) is retried about once a
// second until it succeeds, the view stops it or the program shuts down (the
// shutdown event its owner hands it).
//
// Threads: the worker only runs Rebuild and ProcessRequest; they must not
// touch the tree (post results to it). A subclass that overrides them calls
// StopWorker() in its own destructor, so the worker never runs a
// half-destroyed object; the base stops it too, as a last resort.
#include <QTreeWidget>

#include "client/foundation/DisplaySettings.h"
#include "client/foundation/ThreadWait.h"
#include "client/widgets/BaseFrame.h"
#include "platform/Event.h"

class CExTreeView : public CBaseViewOf<QTreeWidget> {
public:
    static constexpr int kDragCursor = 214;

    // display: the program's fonts and colours the view shows (null: unset fonts, built-in colours);
    // they outlive the view.
    explicit CExTreeView(QWidget* parent = nullptr, const CDisplaySettings* display = nullptr);
    ~CExTreeView() override;

    // The program's shutdown event, handed by the owner before InitialUpdate: the worker ends
    // when it is set. Without one (null) the worker ends only when the view stops it.
    void SetShutdownEvent(CEvent* shutdown) { m_shutdown = shutdown ? shutdown : &stopEvent; }
    // Starts the worker and asks for the first rebuild (the view's initial update).
    void InitialUpdate();
    // Sets the stop event and waits for the worker while events are handled.
    void StopWorker();
    void RequestRebuild() { rebuildEvent.Set(); }
    void RequestProcessing() { requestEvent.Set(); }

    void SetCaption(const QString& caption);
    // Height of the caption strip from the caption and the header font (0 without a caption).
    void UpdateHeader();
    // Text and background from the table colours ("Table foreground", "Table background (EVEN lines)").
    void UpdateColors();
    // Starts a drag (subclasses call it when the tree reports one).
    void BeginDrag();
    bool IsDragging() const { return dragging; }
    const CDisplaySettings* Display() const { return m_display; }

    int headerHeight = 0;
    QString caption;
    int rebuildRetryMs = 1000;
    CEvent stopEvent = CEvent::ManualReset();
    CEvent requestEvent = CEvent::AutoReset();
    CEvent rebuildEvent = CEvent::AutoReset();

protected:
    // On the worker thread. 0 from Rebuild: not ready, retry.
    virtual int ProcessRequest() { return 1; }
    virtual int Rebuild() { return 1; }
    // On the worker thread, the pause before retrying a Rebuild that was not
    // ready: waits timeoutMs for any of ends (the view's and the program's
    // ends). The index of the one that was set, or WAIT_TIMEOUT_INDEX when
    // the time passed and the rebuild is due again.
    virtual int WaitToRetry(const std::vector<CEvent*>& ends, uint32_t timeoutMs) {
        return CEvent::WaitForAny(ends, timeoutMs);
    }
    // On the user-interface thread when a drag ends over the tree; null over empty space.
    virtual void OnDrop(QTreeWidgetItem* item) {}

    bool EscapeClosesFrame() const override { return true; }
    void Refresh() override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class CCaptionStrip;
    void WorkerProc();
    void EndDrag();

    const CDisplaySettings* m_display;
    CEvent* m_shutdown = &stopEvent;
    CThreadHandle m_worker;
    CCaptionStrip* m_strip;
    bool dragging = false;
    int dragCursorId = 0;
    QTreeWidgetItem* m_dropTarget = nullptr;
};
