/*
 * Books hot keys in two maps that must change together: byId holds the entries, byOwner finds an
 * owner's ids. Registration fills both, and removal by owner empties both; the window system is
 * told of a removal by the entry's destructor, not by the registry. The free functions convert
 * between the two modifier layouts and between virtual-key codes and Qt's keys.
 */
#include "client/foundation/GlobalHotKeys.h"

#include <Qt>
#include <algorithm>

S_GLOBALHOTKEY::~S_GLOBALHOTKEY() {
    if (registered && system) system->Unregister(window, id);
}

int CGlobalHotKeys::RegisterGlobalHotKey(QObject* window, int owner, uint32_t modifiers, uint32_t virtualKey) {
    // The map is ordered, so its last key is the highest id. With 0x20000 and 0x20001 booked the
    // next id is 0x20002; a gap below the highest is not refilled, but once 0x20001 itself is
    // removed it is given out again.
    const int id = byId.empty() ? kFirstHotKeyId : byId.rbegin()->first + 1;
    AUTO::CSmartPtr<S_GLOBALHOTKEY> entry;
    entry.Attach(new S_GLOBALHOTKEY(window, id, owner));
    if (m_system) {
        // The answer is kept because the destructor must not unregister an id the system refused.
        entry->registered = m_system->Register(window, id, modifiers, virtualKey);
        entry->system = m_system;
    }
    byId[id] = entry;
    byOwner.emplace(uint32_t(owner), id);
    return id;
}

void CGlobalHotKeys::UnregisterGlobalHotKeys(int owner) {
    auto range = byOwner.equal_range(uint32_t(owner));
    // Dropping the entry from byId is what unregisters it. byOwner is erased only afterwards,
    // since the loop still walks its range.
    for (auto it = range.first; it != range.second; ++it) byId.erase(it->second);
    byOwner.erase(range.first, range.second);
}

int CGlobalHotKeys::HotKeyOwner(int id) const {
    auto it = byId.find(id);
    return it == byId.end() ? -1 : it->second->owner;
}

// The two flag sets number the keys differently (Shift is 4 in one and 1 in the other), so each
// bit is mapped by itself. Ctrl+Shift+A has modifiers 6 and key 0x41; the flags become 3 and the
// value 0x30041.
int MakeHotKeyValue(uint32_t modifiers, uint32_t virtualKey) {
    uint32_t flags = 0;
    if (modifiers & MOD_SHIFT) flags |= HOTKEYF_SHIFT;
    if (modifiers & MOD_CONTROL) flags |= HOTKEYF_CONTROL;
    if (modifiers & MOD_ALT) flags |= HOTKEYF_ALT;
    if (modifiers & MOD_WIN) flags |= HOTKEYF_EXT;
    return int((flags << 16) | (virtualKey & 0xFFFF));
}

void CGlobalHotKeys::RegisterHotKeys(const HotKeyTable& table, QObject* window, int destination, int windowlessOwner) {
    for (const auto& [value, def] : table) {
        if (def.destination != destination) continue;
        // Undoes MakeHotKeyValue: 0x30041 gives flags 3, which become modifiers 6, and key 0x41.
        const uint32_t flags = uint32_t(value) >> 16;
        uint32_t modifiers = 0;
        if (flags & HOTKEYF_CONTROL) modifiers |= MOD_CONTROL;
        if (flags & HOTKEYF_SHIFT) modifiers |= MOD_SHIFT;
        if (flags & HOTKEYF_ALT) modifiers |= MOD_ALT;
        if (flags & HOTKEYF_EXT) modifiers |= MOD_WIN;
        RegisterGlobalHotKey(window, destination == -1 ? windowlessOwner : destination, modifiers,
                             uint32_t(value) & 0xFFFF);
    }
}

namespace {
struct KeyPair {
    uint32_t vk;
    int qt;
};
// Keys other than letters, digits, function keys and the number pad; 0x03 is
// Ctrl+Break's key, the console's break, as the hot-key editor captures it.
constexpr KeyPair kKeys[] = {
    {0x03, Qt::Key_Cancel},       {0x08, Qt::Key_Backspace},  {0x09, Qt::Key_Tab},         {0x0D, Qt::Key_Return},
    {0x13, Qt::Key_Pause},        {0x1B, Qt::Key_Escape},     {0x20, Qt::Key_Space},       {0x21, Qt::Key_PageUp},
    {0x22, Qt::Key_PageDown},     {0x23, Qt::Key_End},        {0x24, Qt::Key_Home},        {0x25, Qt::Key_Left},
    {0x26, Qt::Key_Up},           {0x27, Qt::Key_Right},      {0x28, Qt::Key_Down},        {0x2C, Qt::Key_Print},
    {0x2D, Qt::Key_Insert},       {0x2E, Qt::Key_Delete},     {0x6A, Qt::Key_Asterisk},    {0x6B, Qt::Key_Plus},
    {0x6D, Qt::Key_Minus},        {0x6E, Qt::Key_Period},     {0x6F, Qt::Key_Slash},       {0xBA, Qt::Key_Semicolon},
    {0xBB, Qt::Key_Equal},        {0xBC, Qt::Key_Comma},      {0xBD, Qt::Key_Minus},       {0xBE, Qt::Key_Period},
    {0xBF, Qt::Key_Slash},        {0xC0, Qt::Key_QuoteLeft},  {0xDB, Qt::Key_BracketLeft}, {0xDC, Qt::Key_Backslash},
    {0xDD, Qt::Key_BracketRight}, {0xDE, Qt::Key_Apostrophe},
};
}  // namespace

int VirtualKeyToQtKey(uint32_t vk) {
    if (vk >= 'A' && vk <= 'Z') return Qt::Key_A + int(vk - 'A');
    if (vk >= '0' && vk <= '9') return Qt::Key_0 + int(vk - '0');
    if (vk >= 0x60 && vk <= 0x69) return Qt::Key_0 + int(vk - 0x60);  // number pad digits
    // F1 to F24 are consecutive in both numberings, so 0x74 is F5.
    if (vk >= 0x70 && vk <= 0x87) return Qt::Key_F1 + int(vk - 0x70);
    for (const KeyPair& k : kKeys)
        if (k.vk == vk) return k.qt;
    return 0;
}

// Not an exact inverse of VirtualKeyToQtKey: number pad digits come back as main keyboard digits,
// so 0x65 becomes Key_5 and then 0x35.
uint32_t QtKeyToVirtualKey(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return uint32_t('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return uint32_t('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return uint32_t(0x70 + (key - Qt::Key_F1));
    // The main keyboard's forms of keys the number pad shares.
    if (key == Qt::Key_Minus) return 0xBD;
    // The table lists the number pad's 0x6E before 0xBE, so the search below would answer the
    // number pad's code; minus and slash are caught early for the same reason.
    if (key == Qt::Key_Period) return 0xBE;
    if (key == Qt::Key_Slash) return 0xBF;
    // Qt has a separate key for the number pad's Enter, which the table does not hold.
    if (key == Qt::Key_Enter) return 0x0D;
    for (const KeyPair& k : kKeys)
        if (k.qt == key) return k.vk;
    return 0;
}
