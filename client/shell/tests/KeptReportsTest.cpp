/*
 * Exercises KEPTREPORTS with real files in a temporary directory: a game document and incoming
 * files are written, handed to Keep, and the results checked through Of and by reading the copies
 * back. One test covers keeping that succeeds, the other the cases where Keep must return an empty
 * path, give a reason and leave no folder behind. Each run has its own QTemporaryDir, so nothing
 * carries over from one to the next.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "client/shell/import/KeptReports.h"

namespace {

// The parent folders are made first, because QFile::open does not create them. Leaving the
// function destroys f, which flushes and closes it before the caller uses the path.
QString Write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Reports kept for a closed game lie among its files, come back in the order
// they came, and are never kept for a game whose files are gone.
TEST(KeptReportsTest, KeepsCopiesBesideTheGameInTheOrderTheyCame) {
    QTemporaryDir dir;
    const QString document = Write(dir.filePath(QStringLiteral("games/alpha.gds")), "game");
    const QString incoming = dir.filePath(QStringLiteral("transport/"));
    // "turn 3" comes before "turn 1", so the order checked below is that of arrival and not of the
    // turns. The last report has 3 << 20 = 3145728 bytes, to compare a large copy in full.
    const QByteArray reports[] = {"turn 3", "turn 1", QByteArray(3 << 20, 'x')};
    QStringList kept;
    for (int i = 0; i < 3; ++i) {
        QString why;
        const QString from = Write(incoming + QStringLiteral("r%1.tmp").arg(i), reports[i]);
        kept << KEPTREPORTS::Keep(document, from, why);
        ASSERT_FALSE(kept.back().isEmpty()) << why.toStdString();
        EXPECT_TRUE(QFileInfo::exists(from)) << "the import removes the transport's file, not the keeping";
    }
    EXPECT_EQ(KEPTREPORTS::FolderOf(document), dir.filePath(QStringLiteral("games/alpha.misc/received/")));
    EXPECT_EQ(KEPTREPORTS::Of(document), kept);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Read(kept[i]), reports[i]);
    // The import of each removes it (a temporary file).
    for (const QString& k : kept) EXPECT_TRUE(k.endsWith(QLatin1String(".tmp")));
}

TEST(KeptReportsTest, NothingIsKeptOrMadeForAGameThatIsGone) {
    struct S_CASE {
        const char* name;
        const char* document;  // relative to the folder; made unless gone
        bool gone;
        bool sourceThere;
    };
    const S_CASE cases[] = {
        {"the game's document was deleted", "games/beta.gds", true, true},
        {"the received file is missing", "games/beta.gds", false, false},
        {"a document without a name", "games/.gds", false, true},
    };
    for (const S_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString document = dir.filePath(QString::fromLatin1(c.document));
        if (!c.gone) Write(document, "game");
        // The folder exists even when the document does not, so the first case fails for the
        // missing document and not for a missing folder.
        QDir().mkpath(dir.filePath(QStringLiteral("games")));
        const QString from = dir.filePath(QStringLiteral("in.tmp"));
        if (c.sourceThere) Write(from, "turn 4");
        QString why;
        EXPECT_TRUE(KEPTREPORTS::Keep(document, from, why).isEmpty());
        EXPECT_FALSE(why.isEmpty());
        EXPECT_TRUE(KEPTREPORTS::Of(document).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("games/beta.misc"))));
        EXPECT_EQ(QFileInfo::exists(from), c.sourceThere);
    }
}
