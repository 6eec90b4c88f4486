// The document saver writes on its own thread what the UI thread hands it:
// every save whole and in the order handed over, a save that waits comes
// after those before it, a failed save keeps the old file, and saves still
// pending when the saver goes are written.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <mutex>
#include <string>
#include <vector>

#include "client/document/DocumentSaver.h"

namespace {

std::vector<uint8_t> Bytes(char fill, size_t size) { return std::vector<uint8_t>(size, uint8_t(fill)); }

std::vector<uint8_t> FileBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray b = f.readAll();
    return std::vector<uint8_t>(b.begin(), b.end());
}

// The results the done callbacks heard, in the order they heard them.
struct S_HEARD {
    std::mutex lock;
    std::vector<std::pair<std::string, bool>> results;
    CDocumentSaver::Done Of(const std::string& name) {
        return [this, name](bool ok, const QString&) {
            std::lock_guard<std::mutex> hold(lock);
            results.emplace_back(name, ok);
        };
    }
};

class DocumentSaverTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString Path(const char* name) { return dir.path() + u'/' + QString::fromUtf8(name); }
};

TEST_F(DocumentSaverTest, SavesAreWrittenWholeInTheOrderHandedOver) {
    S_HEARD heard;
    CDocumentSaver saver;
    // Large and small saves of two files, interleaved: each file ends as its last save.
    saver.SaveLater(Path("a.gds"), Bytes('1', 3 << 20), heard.Of("a1"));
    saver.SaveLater(Path("b.gds"), Bytes('x', 10), heard.Of("b1"));
    saver.SaveLater(Path("a.gds"), Bytes('2', 100), heard.Of("a2"));
    saver.SaveLater(Path("b.gds"), Bytes('y', 2 << 20), heard.Of("b2"));
    saver.SaveLater(Path("a.gds"), Bytes('3', 1 << 20), heard.Of("a3"));
    saver.Finish();
    EXPECT_EQ(saver.Pending(), 0u);
    EXPECT_EQ(FileBytes(Path("a.gds")), Bytes('3', 1 << 20));
    EXPECT_EQ(FileBytes(Path("b.gds")), Bytes('y', 2 << 20));
    const std::vector<std::pair<std::string, bool>> expected = {
        {"a1", true}, {"b1", true}, {"a2", true}, {"b2", true}, {"a3", true}};
    EXPECT_EQ(heard.results, expected);
    // No temporary file is left beside them.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), (QStringList{"a.gds", "b.gds"}));
}

TEST_F(DocumentSaverTest, ASaveThatWaitsIsWrittenAfterTheSavesBeforeIt) {
    S_HEARD heard;
    CDocumentSaver saver;
    saver.SaveLater(Path("g.gds"), Bytes('o', 4 << 20), heard.Of("earlier"));
    QString error;
    ASSERT_TRUE(saver.SaveNow(Path("g.gds"), Bytes('n', 20), &error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(FileBytes(Path("g.gds")), Bytes('n', 20));
    ASSERT_EQ(heard.results.size(), 1u);
    EXPECT_EQ(heard.results[0], std::make_pair(std::string("earlier"), true));
}

TEST_F(DocumentSaverTest, AFailedSaveKeepsTheOldFileAndTellsWhy) {
    CDocumentSaver saver;
    QString error;
    ASSERT_TRUE(saver.SaveNow(Path("keep.gds"), Bytes('k', 50), &error));
    // A folder where the temporary file would go makes the next saves fail.
    ASSERT_TRUE(QDir().mkdir(Path("keep.gds.new")));
    S_HEARD heard;
    saver.SaveLater(Path("keep.gds"), Bytes('l', 60), heard.Of("later"));
    EXPECT_FALSE(saver.SaveNow(Path("keep.gds"), Bytes('m', 70), &error));
    EXPECT_TRUE(error.contains(Path("keep.gds"))) << error.toStdString();
    ASSERT_EQ(heard.results.size(), 1u);
    EXPECT_FALSE(heard.results[0].second);
    EXPECT_EQ(FileBytes(Path("keep.gds")), Bytes('k', 50));
    // A save into a folder that does not exist fails the same way.
    EXPECT_FALSE(saver.SaveNow(Path("none/x.gds"), Bytes('x', 1), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(DocumentSaverTest, SavesStillPendingWhenTheSaverGoesAreWritten) {
    S_HEARD heard;
    {
        CDocumentSaver saver;
        for (int i = 0; i < 8; ++i)
            saver.SaveLater(Path(("f" + std::to_string(i % 3) + ".gds").c_str()), Bytes(char('a' + i), 1 << 19),
                            heard.Of(std::to_string(i)));
    }
    ASSERT_EQ(heard.results.size(), 8u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(heard.results[size_t(i)].first, std::to_string(i));
    EXPECT_EQ(FileBytes(Path("f0.gds")), Bytes('g', 1 << 19));
    EXPECT_EQ(FileBytes(Path("f1.gds")), Bytes('h', 1 << 19));
    EXPECT_EQ(FileBytes(Path("f2.gds")), Bytes('f', 1 << 19));
}

}  // namespace
