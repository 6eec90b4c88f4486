/*
 * Checks the bookkeeping of system-wide hot keys without touching the real window system. A fake
 * takes its place through SetSystem, notes each request and refuses keys marked as taken.
 * Registering gives out an id and books it under an owner; removing an owner drops its ids and
 * tells the system about those it had accepted. The tests compare ids and owners with what the
 * fake was asked. The hot key value format and the mapping between virtual keys and Qt keys are
 * checked as well.
 */
#include <gtest/gtest.h>

#include <Qt>
#include <set>
#include <vector>

#include "client/foundation/GlobalHotKeys.h"

namespace {

// The window system's side, recording what it was asked.
struct FakeSystem : IHotKeySystem {
    struct Call {
        int id;
        uint32_t modifiers, key;
    };
    std::vector<Call> registered;
    std::vector<int> unregistered;
    std::set<uint32_t> taken;  // keys another program holds
    bool Register(QObject*, int id, uint32_t modifiers, uint32_t key) override {
        // Noted before the answer is given, so refused requests are recorded too. A taken key is
        // refused whatever its modifiers.
        registered.push_back({id, modifiers, key});
        return !taken.count(key);
    }
    void Unregister(QObject*, int id) override { unregistered.push_back(id); }
};

class GlobalHotKeysTest : public ::testing::Test {
protected:
    void SetUp() override { hotKeys.SetSystem(&system); }
    // Declared before hotKeys, which is given its address, so that it is destroyed after it.
    FakeSystem system;
    CGlobalHotKeys hotKeys;
    QObject window;
};

TEST_F(GlobalHotKeysTest, IdsGrowFromTheFirstAndStartAgainOnceEmpty) {
    EXPECT_EQ(hotKeys.RegisterGlobalHotKey(&window, HOTKEYS_MAINFRAME, MOD_CONTROL, 'A'), 0x20000);
    EXPECT_EQ(hotKeys.RegisterGlobalHotKey(&window, HOTKEYS_MAPVIEW, MOD_CONTROL, 'B'), 0x20001);
    EXPECT_EQ(hotKeys.RegisterGlobalHotKey(&window, HOTKEYS_CONSOLE, MOD_CONTROL, 'C'), 0x20002);
    EXPECT_EQ(hotKeys.HotKeyOwner(0x20001), HOTKEYS_MAPVIEW);
    hotKeys.UnregisterGlobalHotKeys(HOTKEYS_MAPVIEW);
    // The ids in use are 0x20000 and 0x20002, so the next is 0x20003 although 0x20001 is free
    // again.
    EXPECT_EQ(hotKeys.RegisterGlobalHotKey(&window, HOTKEYS_MAPVIEW, 0, 'D'), 0x20003)
        << "one above the highest, not a gap";
    hotKeys.UnregisterGlobalHotKeys(HOTKEYS_MAINFRAME);
    hotKeys.UnregisterGlobalHotKeys(HOTKEYS_MAPVIEW);
    hotKeys.UnregisterGlobalHotKeys(HOTKEYS_CONSOLE);
    EXPECT_TRUE(hotKeys.byId.empty());
    EXPECT_TRUE(hotKeys.byOwner.empty());
    EXPECT_EQ(hotKeys.RegisterGlobalHotKey(&window, HOTKEYS_MAINFRAME, 0, 'E'), 0x20000);
}

TEST_F(GlobalHotKeysTest, RemovingAnOwnerUnregistersOnlyWhatTheSystemAccepted) {
    system.taken.insert('Q');
    const int a = hotKeys.RegisterGlobalHotKey(&window, HOTKEYS_TABLEVIEWS, MOD_ALT, 'P');
    // The system refuses this one, yet an id comes back and is booked; removing the owner must
    // drop it without asking the system to unregister it.
    const int b = hotKeys.RegisterGlobalHotKey(&window, HOTKEYS_TABLEVIEWS, MOD_ALT, 'Q');
    const int other = hotKeys.RegisterGlobalHotKey(&window, HOTKEYS_ANYWHERE, MOD_ALT, 'R');
    EXPECT_EQ(hotKeys.byId.count(b), 1u) << "a refused combination is booked all the same";
    hotKeys.UnregisterGlobalHotKeys(4711);  // an owner with no keys changes nothing
    EXPECT_EQ(hotKeys.byId.size(), 3u);
    EXPECT_TRUE(system.unregistered.empty());
    hotKeys.UnregisterGlobalHotKeys(HOTKEYS_TABLEVIEWS);
    EXPECT_EQ(system.unregistered, std::vector<int>{a});
    EXPECT_EQ(hotKeys.HotKeyOwner(a), -1);
    EXPECT_EQ(hotKeys.HotKeyOwner(other), HOTKEYS_ANYWHERE);
}

TEST_F(GlobalHotKeysTest, HotKeyValuesCarryTheControlFlagsInTheHighWord) {
    struct Case {
        uint32_t modifiers, key;
        int value;
    };
    // The modifier bits are translated, not just shifted: MOD_ALT is 1 and MOD_SHIFT is 4, but
    // HOTKEYF_ALT is 4 and HOTKEYF_SHIFT is 1. Control with Shift is 6 on the way in and 3 in the
    // high word, which with key 0x41 gives 0x00030041. MOD_WIN becomes the HOTKEYF_EXT bit, 8.
    const Case cases[] = {
        {MOD_CONTROL | MOD_SHIFT, 0x41, 0x00030041},
        {MOD_ALT, 0x70, 0x00040070},
        {MOD_WIN | MOD_ALT | MOD_CONTROL | MOD_SHIFT, 0x31, 0x000F0031},
        {0, 0x1B, 0x1B},
        {MOD_SHIFT, 0x12345, 0x00012345},
    };
    for (const Case& c : cases) EXPECT_EQ(MakeHotKeyValue(c.modifiers, c.key), c.value) << c.modifiers;
}

TEST_F(GlobalHotKeysTest, RegisterHotKeysTakesTheDefinitionsOfOneDestination) {
    HotKeyTable table;
    table[(HOTKEYF_CONTROL | HOTKEYF_SHIFT) << 16 | 'B'] = {-1, 100, {}};
    table[HOTKEYF_ALT << 16 | 'A'] = {-1, 101, {}};
    table[HOTKEYF_EXT << 16 | 'C'] = {HOTKEYS_MAPVIEW, 102, {}};
    table['D'] = {-1, 0, QStringLiteral("print(1)")};
    // The third argument picks the entries by destination. Entries with -1 are booked under the
    // fourth argument as owner; in the second call below the owner is the destination itself.
    hotKeys.RegisterHotKeys(table, &window, -1, HOTKEYS_ANYWHERE);
    ASSERT_EQ(system.registered.size(), 3u);
    // Ascending order of value: 'D' (no flags), Ctrl+Shift+B, Alt+A.
    EXPECT_EQ(system.registered[0].key, uint32_t('D'));
    EXPECT_EQ(system.registered[0].modifiers, 0u);
    EXPECT_EQ(system.registered[1].modifiers, MOD_CONTROL | MOD_SHIFT);
    EXPECT_EQ(system.registered[2].modifiers, MOD_ALT);
    for (const auto& [id, entry] : hotKeys.byId) EXPECT_EQ(entry->owner, HOTKEYS_ANYWHERE);

    hotKeys.RegisterHotKeys(table, &window, HOTKEYS_MAPVIEW, HOTKEYS_ANYWHERE);
    ASSERT_EQ(system.registered.size(), 4u);
    EXPECT_EQ(system.registered[3].modifiers, MOD_WIN);
    EXPECT_EQ(hotKeys.HotKeyOwner(system.registered[3].id), HOTKEYS_MAPVIEW);
}

TEST(VirtualKeys, MapToQtKeysAndBack) {
    struct Case {
        uint32_t vk;
        int qt;
    };
    const Case cases[] = {{'A', Qt::Key_A},      {'Z', Qt::Key_Z},       {'0', Qt::Key_0},
                          {0x70, Qt::Key_F1},    {0x87, Qt::Key_F24},    {0x1B, Qt::Key_Escape},
                          {0x25, Qt::Key_Left},  {0x2E, Qt::Key_Delete}, {0xDB, Qt::Key_BracketLeft},
                          {0xBC, Qt::Key_Comma}, {0x20, Qt::Key_Space},  {0x0D, Qt::Key_Return},
                          {0x03, Qt::Key_Cancel}};
    for (const Case& c : cases) {
        EXPECT_EQ(VirtualKeyToQtKey(c.vk), c.qt) << c.vk;
        EXPECT_EQ(QtKeyToVirtualKey(c.qt), c.vk) << c.vk;
    }
    // Not in the round trip above: 0x65 shares Qt::Key_5 with the ordinary digit key, and a Qt key
    // can map back to just one code.
    EXPECT_EQ(VirtualKeyToQtKey(0x65), Qt::Key_5) << "number pad digits";
    // 0 means no counterpart, in both directions.
    EXPECT_EQ(VirtualKeyToQtKey(0xFF), 0);
    EXPECT_EQ(QtKeyToVirtualKey(Qt::Key_unknown), 0u);
}

}  // namespace
