/*
 * Runs CXMLDataFile on real files in a temporary folder to show what each open mode does with a
 * missing, intact or damaged file. The object saves when it is destroyed, so the tests keep it in
 * an inner block and look at the file only after that block. The last test covers CMappedTextFile,
 * which gives a view of a file's bytes.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "client/foundation/Log.h"
#include "client/foundation/MappedTextFile.h"
#include "client/foundation/XMLDataFile.h"
#include "platform/Archive.h"

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file, so tests of
// existence ask QFile instead.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The bytes are on disk on return because QFile closes in its destructor. A failed assertion
// leaves only this helper, and the calling test goes on.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The fixture is built anew for each test, so every test begins with an empty folder of its own.
class XMLDataFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("data.xml")); }
};

TEST_F(XMLDataFileTest, ModesOnAMissingFile) {
    struct Case {
        int mode;
        bool loaded;
        bool written;
    };
    // A missing file opened read-only counts as loaded, with an empty root, but is not created. A
    // mode outside the known ones loads and writes nothing.
    const Case cases[] = {
        {CXMLDataFile::modeOpen, false, false},
        {CXMLDataFile::modeOpenReadOnly, true, false},
        {CXMLDataFile::modeCreate, true, true},
        {CXMLDataFile::modeOpenOrCreate, true, true},
        {7, false, false},
    };
    for (const Case& c : cases) {
        // An earlier case may have created the file, and each case needs it missing.
        QFile::remove(path());
        {
            CXMLDataFile f(path(), c.mode);
            EXPECT_EQ(f.IsLoaded(), c.loaded) << c.mode;
            if (c.loaded) {
                EXPECT_STREQ(f.Root().name(), "root");
                EXPECT_FALSE(f.Root().first_child());
            }
        }
        EXPECT_EQ(QFile::exists(path()), c.written) << c.mode;
        if (c.written) {
            EXPECT_TRUE(ReadAll(path()).startsWith("<?xml version=\"1.0\"")) << c.mode;
        }
    }
}

TEST_F(XMLDataFileTest, OpenWritesBackEvenUnchanged) {
    WriteAll(path(), "<root><a x=\"1\"/></root>");
    {
        CXMLDataFile f(path(), CXMLDataFile::modeOpen);
        ASSERT_TRUE(f.IsLoaded());
    }
    QByteArray after = ReadAll(path());
    // The original text has no XML declaration, so finding one proves that the save took place.
    EXPECT_TRUE(after.startsWith("<?xml")) << "the file was rewritten by the save";
    EXPECT_TRUE(after.contains("x=\"1\""));
}

TEST_F(XMLDataFileTest, CreateDiscardsTheOldContents) {
    WriteAll(path(), "<root><old/></root>");
    {
        CXMLDataFile f(path(), CXMLDataFile::modeCreate);
        f.Root().append_child("new");
    }
    QByteArray after = ReadAll(path());
    EXPECT_FALSE(after.contains("old"));
    EXPECT_TRUE(after.contains("<new"));
}

TEST_F(XMLDataFileTest, ReadOnlyNeverWrites) {
    WriteAll(path(), "<root><keep/></root>");
    {
        CXMLDataFile f(path(), CXMLDataFile::modeOpenReadOnly);
        // The tree in memory accepts the change; it is only the saving that this mode leaves out.
        f.Root().append_child("added");
    }
    EXPECT_EQ(ReadAll(path()), QByteArray("<root><keep/></root>"));
}

TEST_F(XMLDataFileTest, DamagedFileIsKeptBeforeItIsReplaced) {
    const QByteArray damaged = "<root><unclosed></root";
    WriteAll(path(), damaged);
    {
        CXMLDataFile f(path(), CXMLDataFile::modeOpen);
        EXPECT_FALSE(f.IsLoaded());
    }
    EXPECT_EQ(ReadAll(path()), damaged) << "mode 0 never replaces a file it could not load";
    {
        CXMLDataFile f(path(), CXMLDataFile::modeOpenOrCreate);
        EXPECT_TRUE(f.IsLoaded());
        f.Root().append_child("fresh");
    }
    // The old bytes survive under the added suffix, while the plain name now holds the new
    // document.
    EXPECT_EQ(ReadAll(path() + QStringLiteral(".damaged")), damaged);
    EXPECT_TRUE(ReadAll(path()).contains("<fresh"));
}

TEST_F(XMLDataFileTest, FailedSaveIsReportedAndLeavesNoFile) {
    const QString bad = dir.filePath(QStringLiteral("no/such/folder/x.xml"));
    // The parent folders do not exist, so no file can be created. Save is called directly because
    // a destructor could not return the failure.
    CXMLDataFile f(bad, CXMLDataFile::modeCreate);
    EXPECT_FALSE(f.Save());
    EXPECT_FALSE(QFile::exists(bad));
    f.DiscardChanges();
}

TEST(MappedTextFile, ViewsTheWholeFileAndHandlesEmptyAndMissing) {
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("r.txt"));
    WriteAll(p, "report text");
    {
        CMappedTextFile f(p);
        EXPECT_EQ(f.Length(), 11);
        EXPECT_EQ(f.Text(), "report text");
        // The view is the mapped text itself, not a copy.
        EXPECT_EQ(std::string(f.View(), size_t(f.Length())), "report text");
    }
    WriteAll(p, "");
    {
        CMappedTextFile f(p);
        EXPECT_EQ(f.Length(), 0);
        // An empty file has no view at all, so a reader must go by the length before touching the
        // pointer.
        EXPECT_EQ(f.View(), nullptr);
    }
    // A missing file is reported by an exception from the constructor, not by a state to ask for
    // as in CXMLDataFile.
    EXPECT_THROW(CMappedTextFile(dir.filePath(QStringLiteral("none"))), CFileException);
}

}  // namespace
