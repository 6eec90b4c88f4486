#pragma once
// CToolTip2: a plain tip window a view places under the mouse to show a short
// text about the object there. It is a child of its owner view, shown and
// hidden only when the owner says so, kept inside the owner's client area,
// and passes the mouse on to the owner so the owner keeps its hit testing.
// User-interface thread only.
#include <QWidget>

class CToolTip2 : public QWidget {
    Q_OBJECT
public:
    explicit CToolTip2(QWidget* owner);

    // Without trailing white space.
    void SetText(const QString& text);
    const QString& Text() const { return m_text; }
    // Shows the tip at the screen point (moved into the owner's client area); false for an empty text.
    bool Track(const QPoint& screenPoint);
    void Hide();
    bool IsShown() const { return m_visible; }
    // The tip's rectangle for a point in the owner's coordinates, kept inside the owner.
    QRect Placement(const QPoint& ownerPoint) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QWidget* m_owner;
    QString m_text;
    bool m_visible = false;
};
