// Fuzz target: an index file of arbitrary bytes is opened and every kind of
// operation runs over it; none may crash, read outside the file or hang.
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cstdint>
#include <cstdlib>

#include "transport/core/StorageIndex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Created once per process and shared by all inputs. If mkdtemp fails the name stays empty and
    // every run returns at the check below.
    static const QString folder = [] {
        char tmpl[] = "/tmp/zelk-idx-fuzz-XXXXXX";
        const char* made = ::mkdtemp(tmpl);
        return made ? QString::fromLocal8Bit(made) + QLatin1Char('/') : QString();
    }();
    if (folder.isEmpty() || size > (1u << 20)) return 0;
    {
        // The enclosing block closes the file, so all bytes are written out before the index opens
        // it.
        QFile f(folder + QStringLiteral("F.idx"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    // Starts each input without a file of this name from an earlier run, so results do not depend
    // on the order of inputs.
    QFile::remove(folder + QStringLiteral("F.idx.damaged"));
    CStorageIndex idx(folder, QStringLiteral("F"));
    idx.TakeError();
    idx.IsQueueEmpty();
    uint32_t cursor = CStorageIndex::kNoLink;
    S_MSG_OUTPUT item;
    // Remembers the first link found in the input's own queue, to be removed after new items have
    // been added.
    uint32_t first = CStorageIndex::kNoLink;
    while (idx.NextQueueItem(cursor, item))
        if (first == CStorageIndex::kNoLink) first = cursor;
    idx.IsTurnMarked(QStringLiteral("Ab"), 1);
    idx.IsPrepMarked(QStringLiteral("Ab"), 1, 2);
    idx.IsMessageMarked(QStringLiteral("Direct"), QStringLiteral("a.wal"));
    QStringList names{QStringLiteral("a.wal")};
    idx.GetMessageNames(names);
    idx.MarkTurn(QStringLiteral("Ab"), 2);
    idx.MarkPrep(QStringLiteral("Ab"), 2, 0);
    idx.MarkMessage(QStringLiteral("Direct"), QStringLiteral("b.prv"));
    idx.QueueItem({QStringLiteral("Ab"), QStringLiteral("pw"), 3}, QString(70, QLatin1Char('t')), QStringLiteral("id"),
                  S_OUTPUTLINK::Message);
    if (first != CStorageIndex::kNoLink) idx.RemoveQueueItem(first);
    // Arbitrary links taken from the input, straight into the readers.
    for (size_t i = 0; i + 4 <= size && i < 64; i += 4) {
        // At most 16 links come from the first 64 bytes; an input of 10 bytes gives two and its
        // last two bytes are ignored. The memcpy avoids an unaligned read.
        uint32_t link;
        std::memcpy(&link, data + i, 4);
        idx.ReadStringLocked(link);
        idx.RemoveQueueItem(link);
    }
    return 0;
}
