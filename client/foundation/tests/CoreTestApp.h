#pragma once
// One QCoreApplication for a test program of a display-free core, made on
// first use; the waits come from the shared test support.
#include <QCoreApplication>
#include <QTest>

#include "testsupport/Wait.h"

inline QCoreApplication& CoreTestApp() {
    static int argc = 1;
    static char name[] = "zelk-core-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return *app;
}

// A base that makes the application before a fixture's members.
struct WithCoreTestApp {
    WithCoreTestApp() { CoreTestApp(); }
};
