#pragma once
// The folders that macros may read and write files in (the program's macro
// and data folders), set at start-up. A macro's file name is taken relative to
// the first folder; any name that leads outside all of them ("..", an
// absolute path elsewhere, a symbolic link out) is refused. Any thread.
#include <QString>
#include <QStringList>

class CMacroFolders {
public:
    // Replaces the allowed folders; an empty list refuses every file.
    static void SetFolders(const QStringList& folders);
    static QStringList Folders();
    // The absolute path of the file when it lies inside an allowed folder;
    // false otherwise.
    static bool Resolve(const QString& fileName, QString& path);
};
