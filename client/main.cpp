#include <QApplication>

#include "client/shell/Application.h"
#include "client/widgets/HotKeySystem.h"

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZELK"));
    QApplication::setOrganizationName(QStringLiteral("Lumivex"));
    CShortcutHotKeySystem hotKeys;
    SetHotKeySystem(&hotKeys);
    CZELKApp app(S_APPPATHS::ForProgram(QCoreApplication::applicationDirPath()));
    const int code = app.Run(QCoreApplication::arguments().mid(1));
    SetHotKeySystem(nullptr);
    return code;
}
