#pragma once
// CViewTablesContainer: several views of one document in one pane, one shown
// at a time, chosen with tabs along the bottom edge (like the sheets of a
// workbook). The bottom row holds, left to right, two buttons that scroll the
// row of tabs, the tabs, a grip and a horizontal scroll bar that scrolls the
// shown table view sideways (its own bar is hidden). A marked tab's title
// blinks red until it is chosen. The scroll bar width ("scrollsize") and the
// tabs' offset ("tilepos") are kept in the window context of the frame it
// stands in (a container in no frame keeps nothing).
//
// Hosting views: the frame that builds the container hands AddView the view
// id and the factory of each tab (the kinds of view are registered once, in
// the program's view registry, not here). A CTableView made so becomes a
// container tab (frame mode 1). The tab's title is the string of the view id.
// UI thread only.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <vector>

#include "client/widgets/WindowInterfaces.h"

class CEvent;
class QScrollBar;
class QToolButton;
class QTimer;
class CTableView;
class CTableViews;
struct S_WINDOWCONTEXT;

// The geometry of the bottom row, without a window (h: the height of the row).
class CTabRowLayout {
public:
    int h = 16;
    int width = 0;               // the container's width
    int scrollBarWidth = 32;     // as the user dragged it
    int tabOffset = 0;           // how far the tabs are scrolled
    std::vector<int> tabWidths;  // title width + 8 each

    // The scroll bar's width, kept between 2h and width - 2h - 4.
    int ScrollBarWidth() const;
    int GripLeft() const { return width - ScrollBarWidth() - 4; }
    int TotalLength() const;
    int VisibleLength() const { return GripLeft() - 2 * h; }
    bool NeedsScrolling() const { return VisibleLength() < TotalLength(); }
    // Keeps the offset between 0 and the total length less the visible length.
    void ClampOffset();
    int FirstTabLeft() const { return 2 * h + 4 - tabOffset; }
    // -1 outside the row of tabs, the tab's index, or the count after the last tab.
    int HitTest(int x) const;
};

class CViewTablesContainer : public QWidget, public IContextWindow, public IHotKeyWindow {
    Q_OBJECT
public:
    using ViewFactory = std::function<QWidget*(int viewId, QWidget* parent)>;

    explicit CViewTablesContainer(QWidget* parent = nullptr);
    ~CViewTablesContainer() override;
    // The program's shutdown event, handed on to the views added from now on (null: none).
    void SetShutdownEvent(const CEvent* shutdown) { m_shutdown = shutdown; }
    // The program's open table views, handed on to the views added from now on (null: none).
    void SetTableViews(CTableViews* views) { m_tableViews = views; }

    // Makes the view of the id through the factory as a hidden tab; null when the factory makes none.
    QWidget* AddView(int viewId, const ViewFactory& factory);
    void SelectView(int index);
    int Current() const { return m_current; }
    int Count() const { return int(m_tabs.size()); }
    QWidget* View(int index) const;
    // Marks another tab than the current one: its title blinks until it is chosen.
    void MarkView(int index);
    bool IsMarked(int index) const;
    bool BlinkPhase() const { return m_blinkPhase; }
    bool BlinkRunning() const;
    int HitTestTab(const QPoint& point) const;
    // Rows dragged over the container: the tab under the point (when there is one) is chosen.
    void SelectTabAt(const QPoint& point);
    const CTabRowLayout& Layout() const { return m_layout; }
    // Scrolls the row of tabs by steps of 20 pixels (-1 left, +1 right).
    void ScrollTabs(int step);
    // The user dragged the grip by dx (to the left: negative).
    void DragGrip(int dx);
    QScrollBar* ScrollBar() const { return m_scrollBar; }

    void SaveContext();
    void RestoreContext();
    void SaveToContext() override { SaveContext(); }
    void RestoreFromContext() override { RestoreContext(); }

signals:
    void CurrentChanged(int index);

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The context of the nearest frame around the container (null: none, or a frame without a view id).
    S_WINDOWCONTEXT* Context() const;

    struct S_TABLETAB {
        QString title;
        int width = 0;
        QPointer<QWidget> view;
        bool marked = false;
    };

    void LayOut();
    void Blink();
    QRect ViewRect() const;
    QRect GripRect() const;
    void ConnectTable(CTableView* view);

    std::vector<S_TABLETAB> m_tabs;
    int m_current = -1;
    CTabRowLayout m_layout;
    QToolButton* m_left;
    QToolButton* m_right;
    QScrollBar* m_scrollBar;
    QTimer* m_blinkTimer;
    bool m_blinkPhase = false;
    int m_dragState = 0;  // 0 idle, 1 dragging the grip
    int m_dragX = 0;
    const CEvent* m_shutdown = nullptr;
    CTableViews* m_tableViews = nullptr;
};

// Hands the program's shutdown event to the side window of every table view in the window (the
// window itself included) and to every tables container there, which hands it to the views it adds.
void HandShutdownEvent(QWidget* window, const CEvent* shutdown);
