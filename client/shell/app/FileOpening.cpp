/*
 * Sorts an incoming path into a kind, and runs a batch of paths through a function the caller
 * supplies. Classify tests the name first and goes to the disk only when no name matches. OpenAll
 * does not call Classify; it only keeps the list of failures and the start folder.
 */
#include "client/shell/app/FileOpening.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "client/document/DocumentFileIO.h"

CFileOpening::EKind CFileOpening::Classify(const QString& path, QString* error) {
    if (path.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive)) return Zip;
    if (path.endsWith(QLatin1String(".nga"), Qt::CaseInsensitive)) return GameArchive;
    if (path.size() >= 14) {
        // "info%03d%03d.prv": the last 14 characters, two numbers read.
        const QByteArray tail = path.right(14).toLatin1();
        int a = 0, b = 0, end = 0;
        // The pattern is 4 + 3 + 3 + 4 = 14 characters: "info012007.prv" gives 12, 7 and end 14.
        // sscanf leaves %n out of its result, so end is what proves that the ".prv" matched too.
        if (std::sscanf(tail.constData(), "info%3d%3d.prv%n", &a, &b, &end) == 2 && end == 14) return ServerInfo;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = f.errorString();
        return Unreadable;
    }
    const QByteArray head = f.read(4);
    if (head.size() == 4) {
        const uint32_t magic = uint32_t(uint8_t(head[0])) | uint32_t(uint8_t(head[1])) << 8 |
                               uint32_t(uint8_t(head[2])) << 16 | uint32_t(uint8_t(head[3])) << 24;
        if (magic == kGameDocumentSignature) return GameDocument;
    }
    return Report;
}

QStringList CFileOpening::OpenAll(const QStringList& paths, QString& startFolder,
                                  const std::function<bool(const QString& path, bool& failed)>& open) {
    QStringList failedPaths;
    for (const QString& path : paths) {
        bool failed = false;
        const bool document = open(path, failed);
        if (failed) failedPaths << path;
        if (document || failedPaths.isEmpty()) startFolder = QFileInfo(path).absolutePath() + QLatin1Char('/');
    }
    return failedPaths;
}
