#pragma once
// Balloon messages: a short notice (title and text) shown near a window or a
// point of the screen without taking the focus, for about ten seconds or
// until the user does something in the program (the focus, the active window
// or the mouse grab changes, or a click on the balloon). Showing one never
// blocks the caller and several can be open at once. A window whose entries
// balloons point at closes them all when it goes (CloseAll).
// Qt windows live on the user-interface thread: other threads ask for a
// balloon through the same functions, which queue it there.
#include <QPoint>
#include <QString>
#include <QWidget>

class CBalloonMessage : public QWidget {
public:
    static constexpr int kTickMs = 30;
    static constexpr int kLifetimeMs = 9999;

    CBalloonMessage(const QString& title, const QString& text, const QPoint* tip);
    int Ticks() const { return m_ticks; }
    bool HasPoint() const { return m_hasPoint; }
    const QString& Text() const { return m_text; }
    // The tick length; tests shorten it.
    static void SetTickMs(int ms);
    // Closes every open balloon (a balloon shown afterwards stays). User-interface thread only.
    static void CloseAll();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override { close(); }
    void timerEvent(QTimerEvent*) override;

private:
    struct S_GUISTATE {
        QWidget* focus = nullptr;
        QWidget* active = nullptr;
        QWidget* grabber = nullptr;
        bool operator==(const S_GUISTATE&) const = default;
    };
    static S_GUISTATE CurrentState();
    QString m_title, m_text;
    bool m_hasPoint;
    int m_ticks = 0;
    bool m_haveSnapshot = false;
    S_GUISTATE m_snapshot;
};

// Shows a balloon whose tip is at the screen point (none: near the mouse).
CBalloonMessage* ShowBalloonAt(const QPoint* screenPoint, const QString& title, const QString& text);
// At the centre of the window; a closed or missing window gives no point.
CBalloonMessage* ShowBalloon(QWidget* window, const QString& title, const QString& text);
CBalloonMessage* ShowBalloonById(int titleId, int textId, QWidget* window);
