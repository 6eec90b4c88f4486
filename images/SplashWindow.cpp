/*
 * Shows one borrowed picture, or a black 400 by 300 box without one, painting it at once instead
 * of waiting for the caller's event loop.
 */
#include "images/SplashWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

CSplashWindow::CSplashWindow(const QImage* image)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_image(image) {
    // paintEvent covers the whole area, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    const QSize size = m_image ? m_image->size() : QSize(400, 300);
    resize(size);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // On a 1920 by 1080 screen at (0, 0), a 400 by 300 splash lands at (760, 390).
        move(area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2);
    }
}

void CSplashWindow::ShowNow() {
    show();
    raise();
    repaint();
    QCoreApplication::processEvents();
}

void CSplashWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_image)
        painter.drawImage(rect(), *m_image);
    else
        painter.fillRect(rect(), Qt::black);
}
