/*
 * Checks that a game can be packed into one archive, unpacked from it and deleted, using real
 * files in a temporary folder. The fixture writes two games before each test; the test then calls
 * CGameArchive and looks at what is on disk. Where content matters, the folders are read into maps
 * of path to bytes before and after the call, so a lost, changed or stray file makes the maps
 * differ. Archives that normal packing would not give are built directly with libzip. A refused
 * import has to leave the games folder and the transport folder exactly as they were.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <QDirIterator>
#include <QTemporaryDir>
#include <map>

#include "client/shell/archives/GameArchive.h"
#include "client/shell/tests/ShellTestSupport.h"

namespace {

// Every file under a folder with its content, by relative path.
std::map<QString, QByteArray> Tree(const QString& root) {
    std::map<QString, QByteArray> out;
    // Hidden files are included so that leftovers under dot names are seen too. Folders without
    // files leave no trace in the map, which is why some tests count the folders separately. A
    // root that does not exist gives an empty map.
    for (QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        out[QDir(root).relativeFilePath(path)] = f.readAll();
    }
    return out;
}

// One archive entry to write. With link set, data is not file content but the target the symbolic
// link points to.
struct S_ENTRYSPEC {
    std::string name;
    std::string data;
    bool link = false;
};

// An archive made entry by entry, hostile ones included.
bool MakeZip(const QString& path, const std::vector<S_ENTRYSPEC>& entries) {
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!z) return false;
    for (const auto& e : entries) {
        auto* copy = new std::string(e.data);
        // libzip keeps only the pointer and reads the bytes during zip_close, so the buffer has to
        // live until then. The last argument, 0, tells libzip not to free it.
        zip_source_t* src = zip_source_buffer(z, copy->data(), copy->size(), 0);
        const zip_int64_t i = zip_file_add(z, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (i < 0) return false;
        // For Unix entries the file mode sits in the upper 16 bits of the external attributes:
        // S_IFLNK | 0777 is 0xA1FF, stored as 0xA1FF0000. Without it the entry would be an
        // ordinary file holding the target's text.
        if (e.link) zip_file_set_external_attributes(z, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777) << 16);
    }
    // The archive is written to disk only here, so most write errors show up as a failed close.
    return zip_close(z) == 0;
}

// Alpha has a document, three folders beside it and an index in the transport folder; Beta is a
// lone document that must survive whatever happens to Alpha.
class GameArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(WriteFile(games + "/Alpha.gds", std::string("\x07GDS", 4) + "document"));
        ASSERT_TRUE(WriteFile(games + "/Alpha/00120000Zorgons.gdd", std::string(5000, 'd')));
        ASSERT_TRUE(WriteFile(games + "/Alpha/00130000Zorgons.gdd", std::string(7000, 'e')));
        ASSERT_TRUE(WriteFile(games + "/Alpha/stray.txt", "not a turn database"));
        ASSERT_TRUE(WriteFile(games + "/Alpha.mail/index.xml", "<root/>"));
        ASSERT_TRUE(WriteFile(games + "/Alpha.mail/Outbox/m1.msg", "hello"));
        ASSERT_TRUE(WriteFile(games + "/Alpha.misc/notes.txt", "notes"));
        ASSERT_TRUE(WriteFile(transport + "/Alpha.idx", std::string(2048, 'i')));
        ASSERT_TRUE(WriteFile(games + "/Beta.gds", "other game"));
    }
    QTemporaryDir dir;
    // These paths are built from dir, so dir has to be declared before them. SetUp puts nothing in
    // the archive folder, so archiving has to create it.
    const QString games = dir.filePath(QStringLiteral("Games"));
    const QString transport = dir.filePath(QStringLiteral("Transport"));
    const QString archives = dir.filePath(QStringLiteral("Archive"));
};

TEST_F(GameArchiveTest, AnArchivedGameComesBackWholeFromItsArchive) {
    auto before = Tree(games);
    before.erase(QStringLiteral("Beta.gds"));
    const auto indexBefore = Tree(transport);

    QString archive, error;
    std::vector<int> steps;
    ASSERT_TRUE(CGameArchive::ArchiveGame(games + "/Alpha.gds", transport, archives, archive, error, [&](int n) {
        steps.push_back(n);
    })) << error.toStdString();
    EXPECT_EQ(archive, archives + "/Alpha.nga");
    // The callback gets consecutive numbers from 0, with no gap and no repeat, so a progress bar
    // can rely on them.
    EXPECT_EQ(steps, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_FALSE(QFile::exists(archives + "/Alpha.tmp"));
    EXPECT_EQ(Tree(games).size(), 1u) << "only the other game is left";
    EXPECT_TRUE(Tree(transport).empty());

    // The import can succeed only because archiving has just removed Alpha; with the game still in
    // place it would be refused.
    const CGameArchive::S_IMPORT back = CGameArchive::ImportArchive(archive, games, transport);
    ASSERT_TRUE(back.ok) << back.error.toStdString();
    EXPECT_EQ(back.game, QStringLiteral("Alpha"));
    EXPECT_EQ(back.documentPath, games + "/Alpha.gds");
    auto after = Tree(games);
    after.erase(QStringLiteral("Beta.gds"));
    EXPECT_EQ(after, before);
    EXPECT_EQ(Tree(transport), indexBefore);
    // The archive stays until the game has opened; the caller removes it then.
    EXPECT_TRUE(QFile::exists(archive));
    // No staging folder is left behind.
    EXPECT_EQ(QDir(games).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).size(), 3);
}

TEST_F(GameArchiveTest, ArchivingReplacesAnOlderArchiveOfTheGame) {
    ASSERT_TRUE(WriteFile(archives + "/Alpha.nga", "an older archive"));
    QString archive, error;
    ASSERT_TRUE(CGameArchive::ArchiveGame(games + "/Alpha.gds", transport, archives, archive, error));
    // The older file was plain text, which cannot be imported, so success here means its content
    // was really replaced.
    EXPECT_TRUE(CGameArchive::ImportArchive(archive, games, transport).ok);
}

TEST_F(GameArchiveTest, AGameStaysWhenItsArchiveCannotBeMade) {
    const auto before = Tree(games);
    // A file where the archive folder should be.
    ASSERT_TRUE(WriteFile(archives, "in the way"));
    QString archive, error;
    EXPECT_FALSE(CGameArchive::ArchiveGame(games + "/Alpha.gds", transport, archives, archive, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(Tree(games), before);
    // The index must survive as well: a game is removed only after its archive exists.
    EXPECT_EQ(Tree(transport).size(), 1u);
}

TEST_F(GameArchiveTest, HostileOrForeignArchivesAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* name;
        std::vector<S_ENTRYSPEC> entries;
        // Empty braces keep the default limits. The last two cases set their own, entries first
        // and bytes second: four entries against 3, and 5 + 5000 = 5005 bytes against 4096.
        S_GAMEARCHIVELIMITS limits;
    };
    const std::string gds = "\x07GDSx";
    const Case cases[] = {
        {"a path climbing out", {{"Gamma.idx", "i"}, {"Gamma.gds", gds}, {"Gamma/../../evil", "x"}}, {}},
        {"an absolute path", {{"Gamma.gds", gds}, {"/tmp/evil", "x"}}, {}},
        {"a drive path", {{"Gamma.gds", gds}, {"C:/evil", "x"}}, {}},
        {"a link", {{"Gamma.gds", gds}, {"Gamma/link", "/etc/passwd", true}}, {}},
        {"another game's folder", {{"Gamma.gds", gds}, {"Beta/0001.gdd", "x"}}, {}},
        {"another game's index", {{"Gamma.gds", gds}, {"Beta.idx", "x"}}, {}},
        {"two games", {{"Gamma.gds", gds}, {"Delta.gds", gds}}, {}},
        {"no game at all", {{"Gamma/0001.gdd", "x"}}, {}},
        {"a game name that is a path", {{"...gds", gds}}, {}},
        {"too many entries", {{"Gamma.gds", gds}, {"Gamma/1", "1"}, {"Gamma/2", "2"}, {"Gamma/3", "3"}}, {3, 1 << 20}},
        {"too many bytes", {{"Gamma.gds", gds}, {"Gamma/big", std::string(5000, 'b')}}, {100, 4096}},
    };
    const auto gamesBefore = Tree(games);
    const auto transportBefore = Tree(transport);
    for (const Case& c : cases) {
        // Each case reuses the same file name; MakeZip truncates it, so no entries carry over from
        // the case before.
        const QString archive = dir.filePath(QStringLiteral("in.nga"));
        ASSERT_TRUE(MakeZip(archive, c.entries)) << c.name;
        const CGameArchive::S_IMPORT r = CGameArchive::ImportArchive(archive, games, transport, c.limits);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_TRUE(r.error.startsWith(QStringLiteral("Can't read archive file"))) << c.name << r.error.toStdString();
        EXPECT_EQ(Tree(games), gamesBefore) << c.name;
        EXPECT_EQ(Tree(transport), transportBefore) << c.name;
        // The three folders are Alpha, Alpha.mail and Alpha.misc. An empty staging folder would
        // not show in Tree, but it would make this count 4.
        EXPECT_EQ(QDir(games).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).size(), 3) << c.name;
        EXPECT_TRUE(QFile::exists(archive)) << c.name;
    }
}

TEST_F(GameArchiveTest, AnExistingGameIsNeverOverwrittenByAnArchive) {
    // The index comes first in the archive: nothing of it may land before the game is found to exist.
    const QString archive = dir.filePath(QStringLiteral("alpha.nga"));
    ASSERT_TRUE(
        MakeZip(archive, {{"Alpha.idx", "new index"}, {"Alpha/00120000Zorgons.gdd", "new"}, {"Alpha.gds", "new"}}));
    const auto gamesBefore = Tree(games);
    const auto transportBefore = Tree(transport);
    const CGameArchive::S_IMPORT r = CGameArchive::ImportArchive(archive, games, transport);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, QStringLiteral("Game \"Alpha\" is already exist."));
    EXPECT_EQ(Tree(games), gamesBefore);
    EXPECT_EQ(Tree(transport), transportBefore);
}

TEST_F(GameArchiveTest, ADamagedArchiveIsReportedWithItsZipError) {
    const QString archive = dir.filePath(QStringLiteral("broken.nga"));
    // The text begins with the signature of a zip entry but has no central directory, so libzip
    // cannot open it as an archive.
    ASSERT_TRUE(WriteFile(archive, "PK\x03\x04 this is not really a zip file at all"));
    const CGameArchive::S_IMPORT r = CGameArchive::ImportArchive(archive, games, transport);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("ZipError: "))) << r.error.toStdString();
}

TEST_F(GameArchiveTest, DeletingAGameRemovesItsFilesAndNothingElse) {
    CGameArchive::DeleteGame(games + "/Alpha.gds", transport);
    EXPECT_EQ(Tree(games).size(), 1u);
    EXPECT_TRUE(QFile::exists(games + "/Beta.gds"));
    EXPECT_TRUE(Tree(transport).empty());
    // A document named so that its folders would be the games folder's parent removes only itself.
    ASSERT_TRUE(WriteFile(games + "/...gds", "x"));
    // Cutting ".gds" from "...gds" leaves "..", and games/.. is the temporary folder itself, with
    // both games and the transport folder in it.
    CGameArchive::DeleteGame(games + "/...gds", transport);
    EXPECT_TRUE(QFile::exists(games + "/Beta.gds"));
    EXPECT_TRUE(QDir(dir.path()).exists());
}

}  // namespace
