// The lock keys' state as the keyboard LEDs under a sysfs-like folder tell it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/LockKeys.h"

namespace {

TEST(LockKeys, ReadFromTheKeyboardLedsAndUnknownWithoutThem) {
    QTemporaryDir dir;
    auto led = [&](const QString& name, const char* brightness) {
        QDir(dir.path()).mkpath(name);
        QFile f(dir.filePath(name + QStringLiteral("/brightness")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(brightness);
    };
    EXPECT_EQ(ReadLockKeys(dir.filePath(QStringLiteral("none"))), S_LOCKKEYS{});
    led(QStringLiteral("input3::capslock"), "0\n");
    led(QStringLiteral("input3::numlock"), "1\n");
    led(QStringLiteral("input3::scrolllock"), "junk\n");  // unreadable: still unknown
    led(QStringLiteral("phy0-led"), "1\n");               // not a keyboard's
    EXPECT_EQ(ReadLockKeys(dir.path()), (S_LOCKKEYS{false, true, std::nullopt}));
    // Two keyboards: a lock is on when either shows it.
    led(QStringLiteral("input7::capslock"), "1\n");
    EXPECT_EQ(ReadLockKeys(dir.path()).caps, true);
}

}  // namespace
