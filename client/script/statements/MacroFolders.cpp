/*
 * Keeps one process-wide list of allowed folders and decides whether a file name from a macro
 * falls inside one of them. SetFolders stores the list in canonical form, and Resolve works on a
 * copy of it, turning the name into a real path before comparing. The mutex guards just the list,
 * so no file system query in Resolve holds it.
 */
#include "client/script/statements/MacroFolders.h"

#include <QDir>
#include <QFileInfo>
#include <mutex>

namespace {
std::mutex g_mutex;
QStringList g_folders;  // canonical paths

// The slash keeps whole folder names apart: "/data/macros2/a" starts with "/data/macros" but not
// with "/data/macros/". A root folder already ends in one.
bool IsInside(const QString& path, const QString& folder) {
    return path == folder || path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}
}  // namespace

void CMacroFolders::SetFolders(const QStringList& folders) {
    QStringList canonical;
    for (const QString& folder : folders) {
        const QString c = QFileInfo(folder).canonicalFilePath();
        // A folder that does not exist has an empty canonical path and is left out of the list.
        if (!c.isEmpty()) canonical << c;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    g_folders = canonical;
}

QStringList CMacroFolders::Folders() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_folders;
}

bool CMacroFolders::Resolve(const QString& fileName, QString& path) {
    const QStringList folders = Folders();
    if (folders.isEmpty() || fileName.isEmpty() || fileName.contains(QChar(0))) return false;
    // A relative name is joined to the first folder, while an absolute one passes through
    // unchanged and is judged by the loop below.
    const QString absolute = QDir::cleanPath(QDir(folders.first()).absoluteFilePath(fileName));
    const QFileInfo info(absolute);
    // Symbolic links count where they lead: the file itself when it exists,
    // else the folder it would be created in.
    QString real;
    if (info.exists()) {
        real = info.canonicalFilePath();
    } else {
        const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
        if (parent.isEmpty()) return false;
        real = parent + QLatin1Char('/') + info.fileName();
    }
    for (const QString& folder : folders) {
        if (IsInside(real, folder) && real != folder) {
            path = real;
            return true;
        }
    }
    return false;
}
