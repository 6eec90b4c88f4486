#pragma once
// The state of the keyboard's Caps Lock, Num Lock and Scroll Lock, for the
// status bar's indicators. Qt has no call for it; Linux shows it in the
// keyboard LEDs of sysfs ("<root>/<device>::capslock/brightness"), which any
// user may read under X11, Wayland or a console alike. Where no keyboard LED
// is visible (a container, a remote display, the offscreen platform) the
// state is unknown, and the indicators say so.
#include <QString>
#include <optional>

struct S_LOCKKEYS {
    std::optional<bool> caps;
    std::optional<bool> num;
    std::optional<bool> scroll;
    bool operator==(const S_LOCKKEYS&) const = default;
};

// On when any keyboard's LED of the lock is lit; unknown when no keyboard shows one.
S_LOCKKEYS ReadLockKeys(const QString& ledsRoot = QStringLiteral("/sys/class/leds"));
