/*
 * Sets up Qt and the application's names, then runs the program on the command line and returns
 * its exit code.
 */
#include <QApplication>

#include "client/program/Program.h"

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZELK"));
    QApplication::setOrganizationName(QStringLiteral("Lumivex"));
    CZELKProgram program(S_APPPATHS::ForProgram(QCoreApplication::applicationDirPath()), CZELKApp::S_OPTIONS{});
    // mid(1) drops the program's own path.
    return program.Run(QCoreApplication::arguments().mid(1));
}
