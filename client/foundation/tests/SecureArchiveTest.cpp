/*
 * Checks how a secure archive is laid out on disk, which damaged files a load refuses, and when a
 * store replaces the old file. The fixture's Store writes through a CSecureArchive in store mode;
 * the result reaches the disk when that object is destroyed, so it must leave scope before the
 * file is read. The tests then compare raw bytes or open the same path in load mode. The last two
 * tests go through SaveSecureFile and LoadSecureFile, which tell of a bad record by their return
 * value instead of an exception.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>

#include "client/foundation/Log.h"
#include "client/foundation/SecureArchive.h"

namespace {

// A file that cannot be opened gives an empty array, the same result as an empty file.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE compiles only in a function without a result. The folder must
// exist already, as QFile does not create it.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Lowest byte first on any host: 0x44434241 becomes 41 42 43 44, the text "ABCD".
QByteArray Le32(uint32_t v) {
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    return QByteArray(b, 4);
}

int ModeOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return int(st.st_mode & 0777);
}

class SecureArchiveTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Nothing in the fixture creates the db folder, so the first store in a test has to make it.
    QString path() const { return dir.filePath(QStringLiteral("db/accounts.set")); }

    void Store(const QByteArray& plain, uint32_t seed) {
        CSecureArchive file(path(), CSecureArchive::store, seed);
        file.Archive().Write(plain.constData(), size_t(plain.size()));
    }
};

TEST_F(SecureArchiveTest, FileSizesFollowThePlainLength) {
    struct Case {
        int plain;
        qint64 size;
    };
    // The header takes 12 bytes and the body is 4 * (plain / 4 + 1), so even a full last word is
    // followed by another. Plain 5 gives 12 + 8 = 20, and plain 4 also gives 20, not 16.
    const Case cases[] = {{0, 16}, {5, 20}, {8, 24}, {3, 16}, {4, 20}};
    for (const Case& c : cases) {
        Store(QByteArray(c.plain, 'x'), 7);
        EXPECT_EQ(QFileInfo(path()).size(), c.size) << c.plain;
    }
}

TEST_F(SecureArchiveTest, BytesAreTheHeaderAndTheBodyCombinedWithTheGenerator) {
    Store(QByteArray("ABCDE"), 1);
    // The first two draws of the generator seeded with 1.
    const uint32_t draw1 = 0x96D33093, draw2 = 0x837B2250;
    QByteArray expected = QByteArray::fromHex(
        "41524301"
        "0000803F"
        "01000000");
    // The body is taken as little-endian words, each xored with the next draw. "ABCD" is the first
    // word; "E" is padded with zero bytes to 0x00000045.
    expected += Le32(0x44434241u ^ draw1);
    expected += Le32(0x00000045u ^ draw2);
    EXPECT_EQ(ReadAll(path()).toHex(), expected.toHex());

    CSecureArchive loaded(path(), CSecureArchive::load);
    char back[5] = {};
    loaded.Archive().Read(back, 5);
    EXPECT_EQ(std::string(back, 5), "ABCDE");
    // The load was given no seed, so this value came from the header.
    EXPECT_EQ(loaded.Seed(), 1u);
}

TEST_F(SecureArchiveTest, BadFilesAreRefusedWithTheirCause) {
    const QByteArray header = QByteArray::fromHex(
        "41524301"
        "0000803F"
        "01000000");
    struct Case {
        const char* name;
        QByteArray bytes;
        CArchiveException::Cause cause;
    };
    // The rows pin the order of the checks: signature, version, seed, body. "version 2.0" also has
    // a seed of one byte, yet the cause is badSchema, so the version is judged before the seed. A
    // body of 10 bytes is no whole number of words.
    const Case cases[] = {
        {"three bytes", QByteArray::fromHex("415243"), CArchiveException::badIndex},
        {"wrong signature",
         QByteArray::fromHex("41524302"
                             "0000803F"
                             "01000000"
                             "00000000"),
         CArchiveException::badIndex},
        {"no version",
         QByteArray::fromHex("41524301"
                             "0000"),
         CArchiveException::badSchema},
        {"version 2.0",
         QByteArray::fromHex("41524301"
                             "00000040"
                             "01"),
         CArchiveException::badSchema},
        {"short seed",
         QByteArray::fromHex("41524301"
                             "0000803F"
                             "0100"),
         CArchiveException::badIndex},
        {"header only", header, CArchiveException::endOfFile},
        {"body of 10", header + QByteArray(10, 0), CArchiveException::endOfFile},
    };
    for (const Case& c : cases) {
        // No store has run in this test, so the folder is made here before WriteAll.
        QDir().mkpath(QFileInfo(path()).absolutePath());
        WriteAll(path(), c.bytes);
        try {
            CSecureArchive file(path(), CSecureArchive::load);
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, c.cause) << c.name;
        }
    }
    QFile::remove(path());
    // A missing file is a file error, not an archive error, so callers can tell it from damage.
    EXPECT_THROW(CSecureArchive(path(), CSecureArchive::load), CFileException);
}

TEST_F(SecureArchiveTest, StoresWithDifferentSeedsReadBackTheSame) {
    const QByteArray plain("the same records, twice");
    Store(plain, 1);
    const QByteArray first = ReadAll(path());
    Store(plain, 0xDEADBEEF);
    EXPECT_NE(ReadAll(path()), first);
    CSecureArchive loaded(path(), CSecureArchive::load);
    QByteArray back(plain.size(), 0);
    loaded.Archive().Read(back.data(), size_t(back.size()));
    EXPECT_EQ(back, plain);
}

TEST_F(SecureArchiveTest, TheFileIsPrivateAndItsFolderToo) {
    Store("secret", 3);
    EXPECT_EQ(ModeOf(path()), 0600);
    EXPECT_EQ(ModeOf(QFileInfo(path()).absolutePath()), 0700);
    ::chmod(QFile::encodeName(QFileInfo(path()).absolutePath()).constData(), 0755);
    // The folder was just opened to 0755; a store must tighten an existing folder, not only one it
    // creates.
    Store("secret", 4);
    EXPECT_EQ(ModeOf(QFileInfo(path()).absolutePath()), 0700) << "an open folder is closed to others";
    EXPECT_EQ(QDir(QFileInfo(path()).absolutePath()).entryList(QDir::Files).size(), 1) << "no temporary file left";
}

TEST_F(SecureArchiveTest, AStoreThatFailsHalfwayLeavesTheOldFile) {
    ASSERT_TRUE(SaveSecureFile(path(), [](CArchive& ar) { ar << int32_t(42); }));
    const QByteArray before = ReadAll(path());
    // The writer has already put 43 in the archive when it throws; SaveSecureFile turns the
    // exception into false and drops what was written.
    EXPECT_FALSE(SaveSecureFile(path(), [](CArchive& ar) {
        ar << int32_t(43);
        throw CArchiveException(CArchiveException::genericException, "a record failed");
    }));
    EXPECT_EQ(ReadAll(path()), before);
    try {
        // The same rule without the helper: the destructor runs during unwinding and must not
        // commit the half-written archive.
        CSecureArchive file(path(), CSecureArchive::store, 9);
        file.Archive() << int32_t(44);
        throw std::runtime_error("unwinding");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(ReadAll(path()), before) << "no commit while an exception unwinds";
}

TEST_F(SecureArchiveTest, LoadingKeepsADamagedFileAsideAndReportsAMissingOne) {
    int32_t value = 0;
    auto reader = [&](CArchive& ar) { ar >> value; };
    EXPECT_EQ(LoadSecureFile(path(), reader), SecureFileLoad::Missing);

    ASSERT_TRUE(SaveSecureFile(path(), [](CArchive& ar) { ar << int32_t(42); }));
    EXPECT_EQ(LoadSecureFile(path(), reader), SecureFileLoad::Loaded);
    EXPECT_EQ(value, 42);

    // A file whose records end early: what was read stays, the file is kept for recovery.
    ASSERT_TRUE(SaveSecureFile(path(), [](CArchive& ar) { ar << int32_t(5); }));
    const QByteArray damaged = ReadAll(path());
    int32_t a = 0, b = 0, c = 0;
    // One int32 is stored, but its body is 8 bytes long (file size 20 less the header of 12). The
    // third read is therefore the one that surely lies past the end.
    EXPECT_EQ(LoadSecureFile(path(), [&](CArchive& ar) { ar >> a >> b >> c; }), SecureFileLoad::Damaged);
    EXPECT_EQ(a, 5);
    EXPECT_FALSE(QFileInfo::exists(path()));
    EXPECT_EQ(ReadAll(path() + QStringLiteral(".damaged")), damaged);
    EXPECT_TRUE(RecentLogLines().last().contains(QStringLiteral("kept as")));

    WriteAll(path(), "junk");
    // A second damaged file replaces the one kept earlier under the same name.
    EXPECT_EQ(LoadSecureFile(path(), reader), SecureFileLoad::Damaged);
    EXPECT_EQ(ReadAll(path() + QStringLiteral(".damaged")), QByteArray("junk"));
}

}  // namespace
