#pragma once
// One QApplication for a widget test program (offscreen platform), made on first use.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QString>
#include <QTest>
#include <QWidget>
#include <functional>

inline QApplication& TestApp() {
    static int argc = 1;
    static char name[] = "zelk-widgets-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance())
                                   ? qobject_cast<QApplication*>(QCoreApplication::instance())
                                   : new QApplication(argc, argv);
    return *app;
}

// Saves a picture of the widget under the build folder for a look by eye.
inline QString GrabToPng(QWidget& widget, const QString& name) {
    const QString path = QStringLiteral(ZELK_BINARY_DIR "/") + name + QStringLiteral(".png");
    widget.grab().save(path);
    return path;
}

// A base that makes the application before a fixture's widget members.
struct WithTestApp {
    WithTestApp() { TestApp(); }
};

// Handles events until the condition holds or the time is up; answers the condition.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QTest::qWait(10);
    }
    return true;
}
