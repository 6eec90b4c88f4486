#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/Profile.h"

namespace {

TEST(Profile, ValuesSectionsAndListsPersist) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ZELK.ini"));
    {
        auto p = CProfile::FromFile(path);
        p->WriteString(QStringLiteral("Settings"), QStringLiteral("Name"), QStringLiteral("\u0416uk = x"));
        p->WriteInt(QStringLiteral("Context\\3"), QStringLiteral("Mode"), 7);
        p->WriteBinary(QStringLiteral("Context\\3"), QStringLiteral("Place"), QByteArray("\x00\x01\xff", 3));
        p->WriteList(QStringLiteral("History"), {QStringLiteral("a"), QStringLiteral("b=c")});
    }
    auto p = CProfile::FromFile(path);
    EXPECT_EQ(p->GetString(QStringLiteral("Settings"), QStringLiteral("Name")), QStringLiteral("\u0416uk = x"));
    EXPECT_EQ(p->GetInt(QStringLiteral("Context\\3"), QStringLiteral("Mode")), 7);
    EXPECT_EQ(p->GetBinary(QStringLiteral("Context\\3"), QStringLiteral("Place")), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(p->GetList(QStringLiteral("History")), (QStringList{QStringLiteral("a"), QStringLiteral("b=c")}));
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
    EXPECT_EQ(p->Keys(QStringLiteral("L")).size(), 2);
    EXPECT_EQ(p->GetList(QStringLiteral("L")), QStringList{QStringLiteral("x")});
}

}  // namespace
