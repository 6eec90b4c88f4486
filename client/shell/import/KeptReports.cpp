/*
 * Copies a report into a folder derived from the game's document path and lists the copies found
 * there. Keep writes each copy under a numbered name and answers a failure with an empty result
 * and a reason in why; Of scans the same folder. No list is held in memory, so the file names
 * alone carry the order.
 */
#include "client/shell/import/KeptReports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <atomic>
#include <chrono>

#include "client/foundation/ArrivalStamp.h"

namespace {

// The names, of equal length, sort in the order of arrival.
QString KeptName() { return QStringLiteral("%1.tmp").arg(NextArrivalStamp(), 20, 10, QLatin1Char('0')); }

}  // namespace

namespace KEPTREPORTS {

// A dot counts only inside the file name, after its first character: "/g/a.gam" gives
// "/g/a.misc/received/", while "/g.x/a" and "/g/.gam" give an empty string, which Keep and Of take
// as no folder.
QString FolderOf(const QString& documentPath) {
    const qsizetype dot = documentPath.lastIndexOf(u'.');
    const qsizetype slash = documentPath.lastIndexOf(u'/');
    if (dot <= slash + 1) return {};
    return documentPath.left(dot) + QStringLiteral(".misc/received/");
}

QString Keep(const QString& documentPath, const QString& file, QString& why) {
    const QString folder = FolderOf(documentPath);
    if (folder.isEmpty() || !QFileInfo(documentPath).isFile()) {
        why = QStringLiteral("the game's files are gone");
        return {};
    }
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        why = QStringLiteral("\"%1\" cannot be read").arg(file);
        return {};
    }
    if (!QDir().mkpath(folder)) {
        why = QStringLiteral("the folder \"%1\" cannot be made").arg(folder);
        return {};
    }
    const QString kept = folder + KeptName();
    QSaveFile out(kept);
    bool written = out.open(QIODevice::WriteOnly);
    while (written && !in.atEnd()) {
        // An empty block before the end of the file is a read error and makes the copy fail.
        const QByteArray block = in.read(1 << 20);
        written = !block.isEmpty() && out.write(block) == block.size();
    }
    // Until commit succeeds nothing stands under the final name, so Of cannot list a half-written
    // copy.
    if (!written || !out.commit()) {
        why = QStringLiteral("\"%1\" cannot be written").arg(kept);
        return {};
    }
    // The game's data deleted while the copy was written: the copy goes too,
    // so nothing of the game is left behind.
    if (!QFileInfo(documentPath).isFile()) {
        QFile::remove(kept);
        // rmdir removes a folder only when it is empty, so other files in either folder stay.
        QDir().rmdir(folder);
        QDir().rmdir(QFileInfo(folder.chopped(1)).absolutePath());
        why = QStringLiteral("the game's files are gone");
        return {};
    }
    return kept;
}

QStringList Of(const QString& documentPath) {
    const QString folder = FolderOf(documentPath);
    if (folder.isEmpty()) return {};
    QStringList out;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.tmp")}, QDir::Files, QDir::Name)) out << folder + name;
    return out;
}

}  // namespace KEPTREPORTS
