#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>

#include "client/foundation/StringTable.h"

namespace {

// The profile: the INI file beside the program when it exists, else the
// user's own one under the configuration folder.
QString ProfilePath() {
    const QString local = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ZELK.ini"));
    if (QFileInfo::exists(local)) return local;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("Lumivex/ZELK.ini"));
}

// Loads the string table of the chosen language; every text of the windows
// comes from it, so without it the program cannot go on.
bool LoadLanguage() {
    QSettings profile(ProfilePath(), QSettings::IniFormat);
    QString locale = profile.value(QStringLiteral("Settings/locale")).toString();
    if (locale.isEmpty()) locale = QStringLiteral("eng");
    const QString path = QDir(QCoreApplication::applicationDirPath())
                             .filePath(QStringLiteral("loc/ZELK_") + locale + QStringLiteral(".xml"));
    if (CStringTable::Load(path)) return true;
    QMessageBox::information(
        nullptr, QStringLiteral("ZELK"),
        QStringLiteral("Can't open \"") + QDir::toNativeSeparators(path) + QStringLiteral("\" resource file."));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZELK"));
    if (!LoadLanguage()) return 1;
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("ZELK"));
    window.resize(1024, 700);
    window.show();
    return app.exec();
}
