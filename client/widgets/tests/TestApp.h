#pragma once
// One QApplication for a widget test program (offscreen platform), made on first use.
#include <QApplication>
#include <QImage>
#include <QString>
#include <QTest>
#include <QWidget>
#include <functional>

#include "client/foundation/tests/CoreTestApp.h"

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
