#include <QApplication>

#include "client/program/Program.h"
#include "client/widgets/HotKeySystem.h"

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZELK"));
    QApplication::setOrganizationName(QStringLiteral("Lumivex"));
    CShortcutHotKeySystem hotKeys;
    SetHotKeySystem(&hotKeys);
    int code = 0;
    {
        CZELKProgram program(S_APPPATHS::ForProgram(QCoreApplication::applicationDirPath()), CZELKApp::S_OPTIONS{});
        code = program.Run(QCoreApplication::arguments().mid(1));
    }
    SetHotKeySystem(nullptr);
    return code;
}
