#pragma once
// The built-in tables of the hot keys: the commands a key can be bound to
// (with the string ids of their destination's and action's names), the
// default key set a profile without hot keys gets, and the smaller second
// set the hot-keys page offers. A hot-key code is the modifier flags
// (HOTKEYF_*) times 65536 plus the virtual key.
// Tables are constant; the functions touch only the table they are given.
#include <QKeyCombination>
#include <QString>
#include <array>
#include <cstdint>
#include <span>

#include "client/foundation/GlobalHotKeys.h"

// Destinations: the window group that handles a key.
constexpr int kHotkeyMainWindow = -1;
constexpr int kHotkeyDocument = HOTKEYS_MAINFRAME;  // the current game document
constexpr int kHotkeyMapView = HOTKEYS_MAPVIEW;
constexpr int kHotkeyConsole = HOTKEYS_CONSOLE;
constexpr int kHotkeyTableViews = HOTKEYS_TABLEVIEWS;

struct S_HOTKEYCOMMAND {
    int destination;
    int destinationNameId;
    int command;
    int actionNameId;
};
extern const std::array<S_HOTKEYCOMMAND, 42> kHotkeyCommands;

struct S_HOTKEYPRESET {
    uint32_t modifiers;  // HOTKEYF_ flags
    uint32_t virtualKey;
    int destination;
    int command;
    int Code() const { return int(modifiers << 16 | virtualKey); }
};
extern const std::array<S_HOTKEYPRESET, 48> kDefaultHotkeys;
extern const std::array<S_HOTKEYPRESET, 17> kSecondHotkeys;

constexpr int HotkeyCode(uint32_t modifiers, uint32_t virtualKey) {
    return int(modifiers << 16 | (virtualKey & 0xFFFF));
}

// Puts the keys into the table by lookup-or-insert: an entry with the same
// code is overwritten, other entries stay.
void LoadHotkeyPreset(HotKeyTable& table, std::span<const S_HOTKEYPRESET> keys);
// The 48 default keys into the table.
void LoadDefaultHotkeys(HotKeyTable& table);

// The name of a code as the user reads it: "Ctrl + Shift + M", "Num +", "F12".
QString HotkeyDisplayName(int code);
// The code of a key combination the user pressed; 0 for a key without a virtual key.
int HotkeyCodeFromKey(QKeyCombination key);
