#pragma once
// The folders of an application under test, in one temporary folder: a
// program folder with the English string table and an empty templates file,
// and configuration and data folders that do not exist yet (as on a machine
// where the program never ran). Used by the shell's start-up tests and the
// end-to-end program tests. Needs ZELK_SOURCE_DIR.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "client/shell/app/Application.h"

class CAppTestFolders {
public:
    QTemporaryDir dir;
    S_APPPATHS paths;

    // Fills the program folder and sets the paths; instancePrefix keeps the
    // single-instance sockets of test programs running at once apart.
    ::testing::AssertionResult Make(const QString& instancePrefix) {
        if (!dir.isValid()) return ::testing::AssertionFailure() << "no temporary folder";
        paths.programFolder = dir.filePath(QStringLiteral("program/"));
        QDir().mkpath(paths.programFolder + QStringLiteral("loc"));
        if (!QFile::copy(QStringLiteral(ZELK_SOURCE_DIR "/loc/ZELK_eng.xml"),
                         paths.programFolder + QStringLiteral("loc/ZELK_eng.xml")))
            return ::testing::AssertionFailure() << "the string table was not copied";
        if (!WriteProgramFile(QStringLiteral("templates.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root/>\n"))
            return ::testing::AssertionFailure() << "no templates file";
        paths.profilePath = dir.filePath(QStringLiteral("config/Lumivex/ZELK.ini"));
        paths.dataRoot = dir.filePath(QStringLiteral("data/Lumivex/ZELK/"));
        paths.instanceName =
            QStringLiteral("%1-%2-%3").arg(instancePrefix).arg(QCoreApplication::applicationPid()).arg(quintptr(this));
        return ::testing::AssertionSuccess();
    }

    // A file of the program folder (dictionaries and the like).
    bool WriteProgramFile(const QString& name, const QByteArray& bytes) {
        QFile f(paths.programFolder + name);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }

    // Options of a test: no splash, no window shown, no message box or dialog, no personal server.
    static CZELKApp::S_OPTIONS Quiet() {
        CZELKApp::S_OPTIONS o;
        o.showSplash = false;
        o.showFrame = false;
        o.messages = false;
        o.personalServer = false;
        return o;
    }
};
