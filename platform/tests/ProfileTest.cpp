/*
 * Writes settings through CProfile and reads them back from the ini file through a second profile
 * on the same path. Letting go of the first profile is what completes its writing, so each writing
 * block ends before the file is opened again. The last test adds a running event loop and a second
 * writing thread to check that changes are saved without an explicit request and that none is lost
 * at the end.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <thread>

#include "platform/Profile.h"
#include "testsupport/Wait.h"

namespace {

TEST(Profile, ValuesSectionsAndListsPersist) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ZELK.ini"));
    {
        auto p = CProfile::FromFile(path);
        // The value holds a non-ASCII letter and an equals sign, which must not be taken for the
        // separator between key and value.
        p->WriteString(QStringLiteral("Settings"), QStringLiteral("Name"), QStringLiteral("\u0416uk = x"));
        // A backslash in a section name makes a subsection, so this one is listed as 3 under
        // Context and goes when Context is removed.
        p->WriteInt(QStringLiteral("Context\\3"), QStringLiteral("Mode"), 7);
        // The length is given because the first byte is zero and would otherwise end the data at
        // once.
        p->WriteBinary(QStringLiteral("Context\\3"), QStringLiteral("Place"), QByteArray("\x00\x01\xff", 3));
        p->WriteList(QStringLiteral("History"), {QStringLiteral("a"), QStringLiteral("b=c")});
    }
    auto p = CProfile::FromFile(path);
    EXPECT_EQ(p->GetString(QStringLiteral("Settings"), QStringLiteral("Name")), QStringLiteral("\u0416uk = x"));
    EXPECT_EQ(p->GetInt(QStringLiteral("Context\\3"), QStringLiteral("Mode")), 7);
    EXPECT_EQ(p->GetBinary(QStringLiteral("Context\\3"), QStringLiteral("Place")), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(p->GetList(QStringLiteral("History")), (QStringList{QStringLiteral("a"), QStringLiteral("b=c")}));
    // A list keeps its length under the key Count, beside its items.
    EXPECT_EQ(p->GetInt(QStringLiteral("History"), QStringLiteral("Count")), 2);
    EXPECT_EQ(p->Subsections(QStringLiteral("Context")), QStringList{QStringLiteral("3")});
    EXPECT_EQ(p->GetInt(QStringLiteral("Settings"), QStringLiteral("Missing"), -1), -1);
    EXPECT_EQ(p->GetInt(QStringLiteral("Settings"), QStringLiteral("Name"), -1), -1) << "a text is not a number";

    p->RemoveSection(QStringLiteral("Context"));
    EXPECT_FALSE(p->Contains(QStringLiteral("Context\\3"), QStringLiteral("Mode")));
}

TEST(Profile, ShorterListReplacesLonger) {
    QTemporaryDir dir;
    auto p = CProfile::FromFile(dir.filePath(QStringLiteral("p.ini")));
    p->WriteList(QStringLiteral("L"), {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    p->WriteList(QStringLiteral("L"), {QStringLiteral("x")});
    // One item and Count make two keys. Items left over from the longer list would make four.
    EXPECT_EQ(p->Keys(QStringLiteral("L")).size(), 2);
    EXPECT_EQ(p->GetList(QStringLiteral("L")), QStringList{QStringLiteral("x")});
}

// A change reaches the file by itself (the event loop only hands it to the
// profile's writer thread), and every change made up to the end is in the file,
// also those made from another thread while the writer writes.
TEST(Profile, ChangesReachTheFileByThemselvesAndNoneIsLostAtTheEnd) {
    int argc = 1;
    // QCoreApplication keeps referring to argc and argv, so they are declared before it and
    // outlive it.
    char name[] = "profile-test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ZELK.ini"));
    // Returns an empty array while the file cannot be opened, so polling before the first write
    // simply finds no match.
    auto fileText = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    {
        auto p = CProfile::FromFile(path);
        p->WriteString(QStringLiteral("Settings"), QStringLiteral("First"), QStringLiteral("one"));
        EXPECT_TRUE(WaitUntil([&] { return fileText().contains("First=one"); }, std::chrono::seconds(20)))
            << "the change did not reach the file without a Sync";

        // Both threads write to the same profile at once, each in its own section, so a lost value
        // can be traced to the thread that wrote it.
        std::thread other([&] {
            for (int i = 0; i < 200; ++i) p->WriteInt(QStringLiteral("Other"), QString::number(i), i);
        });
        for (int i = 0; i < 200; ++i) {
            p->WriteInt(QStringLiteral("Settings"), QString::number(i), i);
            // Lets the event loop hand over changes in the middle of the run, so that saving
            // overlaps with further writes.
            QCoreApplication::processEvents();
        }
        // The thread uses p by reference and has to end before the block releases it.
        other.join();
        // No events are processed after this write, so it reaches the file only if closing the
        // profile saves what is pending.
        p->WriteString(QStringLiteral("Settings"), QStringLiteral("Last"), QStringLiteral("end"));
    }
    auto p = CProfile::FromFile(path);
    EXPECT_EQ(p->GetString(QStringLiteral("Settings"), QStringLiteral("Last")), QStringLiteral("end"));
    for (int i = 0; i < 200; ++i) {
        // The default of -1 is never written, so a missing key cannot pass for a stored value.
        EXPECT_EQ(p->GetInt(QStringLiteral("Settings"), QString::number(i), -1), i);
        EXPECT_EQ(p->GetInt(QStringLiteral("Other"), QString::number(i), -1), i);
    }
}

}  // namespace
