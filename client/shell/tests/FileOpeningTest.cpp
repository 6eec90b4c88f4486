/*
 * Sorts files into kinds and opens a list of them, each checked against small files or made-up
 * paths. Classify is given real files in a temporary folder, since its answer depends on both the
 * name and the first bytes. OpenAll is given a callback in place of real opening, so its paths
 * need not exist; it returns the paths that failed and moves the start folder it was handed.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "client/shell/app/FileOpening.h"
#include "client/shell/tests/ShellTestSupport.h"

namespace {

TEST(FileOpening, FilesAreToldApartByNameAndSignature) {
    QTemporaryDir dir;
    // The length counts the byte 0x07 and the three letters; the hex escape ends before G, which
    // is no hex digit.
    const std::string signature("\x07GDS", 4);
    struct Case {
        const char* name;
        std::string content;
        CFileOpening::EKind kind;
    };
    // The information text needs six digits after "info": 001002 matches, 01002 does not. The
    // signature outweighs the extension both ways: a .gds without it is a report, a .rep with it a
    // game document. The two bytes of tiny.rep are shorter than the signature and still make a
    // report.
    const Case cases[] = {
        {"reports.ZIP", "PK", CFileOpening::Zip},
        {"Alpha.NGA", "PK", CFileOpening::GameArchive},
        {"info001002.prv", "game information", CFileOpening::ServerInfo},
        {"info01002.prv", "one digit short", CFileOpening::Report},
        {"Alpha.gds", "not a document", CFileOpening::Report},
        {"renamed.rep", signature + "document body", CFileOpening::GameDocument},
        {"zorgons.rep", "Zorgons Report for Vorlax ZANDO Alpha Turn 7\r\n", CFileOpening::Report},
        {"tiny.rep", "ab", CFileOpening::Report},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(WriteFile(path, c.content));
        EXPECT_EQ(CFileOpening::Classify(path), c.kind) << c.name;
    }
    // A name shorter than the information text's pattern is never taken for one.
    EXPECT_EQ(CFileOpening::Classify(QStringLiteral("nfo1002.prv")), CFileOpening::Unreadable);
    QString why;
    EXPECT_EQ(CFileOpening::Classify(dir.filePath(QStringLiteral("missing.rep")), &why), CFileOpening::Unreadable);
    EXPECT_FALSE(why.isEmpty());
}

TEST(FileOpening, TheStartFolderFollowsOnlyFilesThatOpenedOrFollowedNoFailure) {
    QString start = QStringLiteral("/start/");
    // The first fails: the second, a plain report, leaves the folder; the third opens a game.
    const QStringList failed = CFileOpening::OpenAll(
        {QStringLiteral("/a/bad.rep"), QStringLiteral("/b/good.rep"), QStringLiteral("/c/game.gds")}, start,
        [](const QString& path, bool& fail) {
            // The callback answers twice: fail puts the path into the returned list, and the
            // return value says that a game opened, which moves the folder to /c/ even after a
            // failure.
            fail = path.contains(QLatin1String("bad"));
            return path.endsWith(QLatin1String(".gds"));
        });
    EXPECT_EQ(failed, QStringList{QStringLiteral("/a/bad.rep")});
    EXPECT_EQ(start, QStringLiteral("/c/"));

    QString second = QStringLiteral("/start/");
    CFileOpening::OpenAll({QStringLiteral("/a/bad.rep"), QStringLiteral("/b/good.rep")}, second,
                          [](const QString& path, bool& fail) {
                              fail = path.contains(QLatin1String("bad"));
                              return false;
                          });
    EXPECT_EQ(second, QStringLiteral("/start/"));
}

}  // namespace
