#pragma once
// The one application object of the chat tests, made by whichever test needs
// it first (never destroyed: Qt's devices must not be torn down at exit).
#include <QApplication>

namespace chatpanetest {

inline QApplication& App() {
    static int argc = 1;
    static char name[] = "chat";
    static char* argv[] = {name, nullptr};
    static QApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance())
                                   ? qobject_cast<QApplication*>(QCoreApplication::instance())
                                   : new QApplication(argc, argv);
    return *app;
}

}  // namespace chatpanetest
