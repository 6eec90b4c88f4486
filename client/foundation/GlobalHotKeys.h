#pragma once
// The program's registered hot keys. While one of the windows that own key
// combinations (main frame, map, table views, console) is active, its
// combinations are registered; they are removed again when it loses the focus
// or closes. The registry only keeps the books; the window system's side (a
// Qt shortcut per key, installed by the window library) sits behind
// IHotKeySystem, so the bookkeeping is testable without a display.
// User-interface thread only: nothing here takes a lock.
#include <QObject>
#include <QString>
#include <cstdint>
#include <map>

#include "client/foundation/SmartPtr.h"

// Modifier flags of a registration and of a fired hot key.
constexpr uint32_t MOD_ALT = 1;
constexpr uint32_t MOD_CONTROL = 2;
constexpr uint32_t MOD_SHIFT = 4;
constexpr uint32_t MOD_WIN = 8;
// Modifier flags in the high word of a hot-key value (the settings' table key).
constexpr uint32_t HOTKEYF_SHIFT = 1;
constexpr uint32_t HOTKEYF_CONTROL = 2;
constexpr uint32_t HOTKEYF_ALT = 4;
constexpr uint32_t HOTKEYF_EXT = 8;  // the Windows (Meta) key

// Owners: the groups that register hot keys.
constexpr int HOTKEYS_MAINFRAME = 7586;
constexpr int HOTKEYS_MAPVIEW = 7587;
constexpr int HOTKEYS_CONSOLE = 7588;
constexpr int HOTKEYS_TABLEVIEWS = 7696;
constexpr int HOTKEYS_ANYWHERE = 7705;
constexpr int HOTKEYS_MAPDIGITS = 7706;
constexpr int HOTKEYS_MAPDIGITS_SHIFTED = 7707;

constexpr int kFirstHotKeyId = 0x20000;

// The window system's registration of one key combination for a window.
class IHotKeySystem {
public:
    virtual ~IHotKeySystem() = default;
    // False when the combination cannot be registered (taken, or a key the system does not know).
    virtual bool Register(QObject* window, int id, uint32_t modifiers, uint32_t virtualKey) = 0;
    virtual void Unregister(QObject* window, int id) = 0;
};

// One registered hot key; destroying it unregisters its id for its window
// when the system accepted it.
struct S_GLOBALHOTKEY {
    S_GLOBALHOTKEY(QObject* window, int id, int owner) : window(window), id(id), owner(owner) {}
    ~S_GLOBALHOTKEY();
    S_GLOBALHOTKEY(const S_GLOBALHOTKEY&) = delete;
    S_GLOBALHOTKEY& operator=(const S_GLOBALHOTKEY&) = delete;

    QObject* window;
    int id;
    int owner;
    bool registered = false;
    IHotKeySystem* system = nullptr;  // the side that accepted it
};

struct S_HOTKEYDEFINITION;
using HotKeyTable = std::map<int, S_HOTKEYDEFINITION>;

// The registry of the hot keys the program has registered. The application's
// settings own the program's one; the hosts of windows hand it to the windows
// they make, which register their keys there while they have the focus.
class CGlobalHotKeys {
public:
    CGlobalHotKeys() = default;
    CGlobalHotKeys(const CGlobalHotKeys&) = delete;
    CGlobalHotKeys& operator=(const CGlobalHotKeys&) = delete;

    // The window system's side (null: registrations are only booked). It must
    // outlive every registration made while it was installed.
    void SetSystem(IHotKeySystem* system) { m_system = system; }
    IHotKeySystem* System() const { return m_system; }

    // Registers a combination for the window under the owner and answers its id:
    // kFirstHotKeyId on an empty registry, else one above the highest id. A
    // combination the system refuses is booked all the same.
    int RegisterGlobalHotKey(QObject* window, int owner, uint32_t modifiers, uint32_t virtualKey);
    // Removes (and unregisters) every hot key of the owner.
    void UnregisterGlobalHotKeys(int owner);
    // The owner of a registered id, -1 when the id is unknown.
    int HotKeyOwner(int id) const;
    // Registers, for the window, every definition of the table whose destination
    // is the given one, in ascending order of value; owner: the destination, or
    // windowlessOwner for destination -1.
    void RegisterHotKeys(const HotKeyTable& table, QObject* window, int destination, int windowlessOwner);

    std::map<int, AUTO::CSmartPtr<S_GLOBALHOTKEY>> byId;
    std::multimap<uint32_t, int> byOwner;  // owners compared as unsigned numbers

private:
    IHotKeySystem* m_system = nullptr;
};

// The settings' hot-key value of a fired or registered combination: high word
// the HOTKEYF_ flags, low word the virtual key.
int MakeHotKeyValue(uint32_t modifiers, uint32_t virtualKey);

// One entry of the settings' hot-key table, keyed by hot-key value.
struct S_HOTKEYDEFINITION {
    int destination = -1;  // owner group, -1 for keys that work anywhere
    int command = 0;       // the command it runs
    QString custom;        // a script run instead of the command when not empty
};

// Virtual-key codes of the settings' table and Qt's keys (0 when there is none).
int VirtualKeyToQtKey(uint32_t virtualKey);
uint32_t QtKeyToVirtualKey(int qtKey);
