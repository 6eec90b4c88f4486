/*
 * Tests the table of hot keys, a map from a key code to a destination, a command number and an
 * optional free text, together with the options page that edits it. HotkeyCode builds the codes
 * from modifiers and a virtual key, and the presets, the displayed names and the pressed Qt keys
 * are all checked against it. The page tests hand their own table to CHotkeysPageCore, which
 * changes it in place, and then compare rows, table and a count of change notices. They need the
 * English strings loaded first, because the page finds destinations and actions by their displayed
 * names.
 */
#include <gtest/gtest.h>

#include <QKeyCombination>
#include <set>

#include "client/foundation/StringTable.h"
#include "client/shell/base/AppSettings.h"
#include "client/shell/options/HotKeysPageCore.h"
#include "client/shell/options/HotKeysTables.h"

namespace {
// The static makes the load happen once per process and keeps its result, so after a failed load
// each later caller fails as well. The assertion only returns from this function, but a fatal
// failure during SetUp still keeps the test body from running.
void LoadStrings() {
    static const bool loaded = CStringTable::Load(QStringLiteral(ZELK_SOURCE_DIR "/loc/ZELK_eng.xml"));
    ASSERT_TRUE(loaded);
}

constexpr uint32_t kAlt = HOTKEYF_ALT, kCtrl = HOTKEYF_CONTROL, kShift = HOTKEYF_SHIFT;
}  // namespace

// The cases are samples from the default set, each looked up by its code; the size check before
// them covers the set as a whole.
TEST(DefaultHotkeys, EveryKeyIsBoundOnceAndRunsItsCommand) {
    struct Case {
        const char* key;
        uint32_t modifiers, vk;
        int destination, command;
    } cases[] = {
        {"Alt+A", kAlt, 0x41, -1, 32846},
        {"Alt+T", kAlt, 0x54, -1, 32834},
        {"Ctrl+comma", kCtrl, 0xBC, 7586, 32923},
        {"Ctrl+full stop", kCtrl, 0xBE, 7586, 32922},
        {"Ctrl+Shift+[", kCtrl | kShift, 0xDB, -1, 33120},
        {"Ctrl+Alt+P", kCtrl | kAlt, 0x50, -1, 32827},
        {"Num add", 0, 0x6B, 7587, 32791},
        {"Ctrl+Num subtract", kCtrl, 0x6D, 7587, 32794},
        {"Ctrl+Break", kCtrl, 0x03, 7588, 7590},
        {"Up", 0, 0x26, 7588, 7592},
        {"F2", 0, 0x71, -1, 32824},
        {"Alt+F10", kAlt, 0x79, -1, 32812},
        {"Ctrl+D", kCtrl, 0x44, 7696, 7698},
        {"Z", 0, 0x5A, 7587, 7702},
    };
    HotKeyTable table;
    LoadDefaultHotkeys(table);
    // Each preset is stored under its code, so two presets with the same key fall into one entry
    // and the size drops below 48.
    ASSERT_EQ(table.size(), 48u) << "a key of the default set is bound twice";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        auto it = table.find(HotkeyCode(c.modifiers, c.vk));
        // Must be fatal: the lines below read through the iterator, which is not allowed at end().
        ASSERT_NE(it, table.end());
        EXPECT_EQ(it->second.destination, c.destination);
        EXPECT_EQ(it->second.command, c.command);
        EXPECT_TRUE(it->second.custom.isEmpty());
    }
}

// Equal codes merge in the set, so 17 codes mean that no key repeats. Ctrl+Break carries the
// extended flag in this set, while the default set is searched for it without that flag.
TEST(DefaultHotkeys, SecondSetHasSeventeenDistinctKeys) {
    std::set<int> codes;
    for (const S_HOTKEYPRESET& k : kSecondHotkeys) codes.insert(k.Code());
    EXPECT_EQ(codes.size(), 17u);
    EXPECT_TRUE(codes.count(HotkeyCode(HOTKEYF_CONTROL | HOTKEYF_EXT, 0x03)));
}

TEST(DefaultHotkeys, EveryDefaultCommandIsABindableCommandOfItsDestination) {
    const std::span<const S_HOTKEYPRESET> sets[] = {kDefaultHotkeys, kSecondHotkeys};
    for (const auto& set : sets)
        for (const S_HOTKEYPRESET& k : set) {
            // Destination and command must match in the same entry: a command number that is known
            // only for another window does not count.
            const bool known = std::any_of(
                kHotkeyCommands.begin(), kHotkeyCommands.end(),
                [&](const S_HOTKEYCOMMAND& c) { return c.destination == k.destination && c.command == k.command; });
            EXPECT_TRUE(known) << k.command << " for " << k.destination;
        }
}

TEST(DefaultHotkeys, LoadingOverwritesEqualCodesAndKeepsTheRest) {
    HotKeyTable table;
    // Alt+A belongs to the default set and Ctrl+K does not, so one entry must be replaced and the
    // other must survive: 48 defaults and one extra make 49.
    const int altA = HotkeyCode(kAlt, 0x41), ctrlK = HotkeyCode(kCtrl, 0x4B);
    table[altA] = S_HOTKEYDEFINITION{7588, 1, QStringLiteral("script")};
    table[ctrlK] = S_HOTKEYDEFINITION{-1, 32816, {}};
    LoadDefaultHotkeys(table);
    EXPECT_EQ(table.size(), 49u);
    EXPECT_EQ(table[altA].destination, -1);
    EXPECT_EQ(table[altA].command, 32846);
    // The old text "script" has to go too: the whole entry is replaced, not just its numbers.
    EXPECT_TRUE(table[altA].custom.isEmpty());
    EXPECT_EQ(table[ctrlK].command, 32816);
}

// The count also shows that the application's table brings no code from outside the default set;
// one such entry would make it 49.
TEST(DefaultHotkeys, InstalledIntoTheApplicationTable) {
    CAppSettings settings;
    LoadDefaultHotkeys(settings.hotKeys);
    EXPECT_EQ(settings.hotKeys.size(), 48u);
}

// Modifiers come before the key and are joined with " + ", while keys of the number pad have "Num"
// in their own name. Code 0 means no key and reads as an empty text.
TEST(HotkeyNames, CodesReadAsTheUserKnowsThem) {
    struct Case {
        int code;
        const char* name;
    } cases[] = {
        {HotkeyCode(kCtrl | kShift, 0x4D), "Ctrl + Shift + M"},
        {HotkeyCode(0, 0x6B), "Num +"},
        {HotkeyCode(kCtrl, 0x03), "Ctrl + Break"},
        {HotkeyCode(kAlt, 0x7B), "Alt + F12"},
        {HotkeyCode(0, 0x28), "Down"},
        {0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(HotkeyDisplayName(c.code), QString::fromLatin1(c.name));
}

// The keypad flag of Qt is not a modifier of the code; it selects the virtual key of the number
// pad. Plus with that flag gives 0x6B with no modifiers, and minus with Ctrl gives 0x6D with Ctrl.
// A key that cannot be translated gives 0.
TEST(HotkeyNames, PressedKeysGiveTheirCodes) {
    EXPECT_EQ(HotkeyCodeFromKey(QKeyCombination(Qt::ControlModifier, Qt::Key_K)), HotkeyCode(kCtrl, 0x4B));
    EXPECT_EQ(HotkeyCodeFromKey(QKeyCombination(Qt::KeypadModifier, Qt::Key_Plus)), HotkeyCode(0, 0x6B));
    EXPECT_EQ(HotkeyCodeFromKey(QKeyCombination(Qt::KeypadModifier | Qt::ControlModifier, Qt::Key_Minus)),
              HotkeyCode(kCtrl, 0x6D));
    EXPECT_EQ(HotkeyCodeFromKey(QKeyCombination(Qt::AltModifier | Qt::ShiftModifier, Qt::Key_F5)),
              HotkeyCode(kAlt | kShift, 0x74));
    EXPECT_EQ(HotkeyCodeFromKey(QKeyCombination(Qt::NoModifier, Qt::Key_unknown)), 0);
}

class HotkeysPageTest : public ::testing::Test {
protected:
    void SetUp() override { LoadStrings(); }
    // The page core works on the fixture's table, so tests fill the table first, call Make and can
    // then read the effect of each edit in both places. The callback counts the changes the page
    // reports.
    CHotkeysPageCore Make() {
        return CHotkeysPageCore(table, [this] { ++modified; });
    }
    HotKeyTable table;
    int modified = 0;
};

// The rows come in the order of the codes: F2 has no modifier and is lowest, then Ctrl with 0x50,
// 0x51 and 0x52. The free text of the third entry is shown as its action, though its command is 0.
TEST_F(HotkeysPageTest, RowsFollowTheMapInCodeOrderWithNames) {
    table[HotkeyCode(0, 0x71)] = S_HOTKEYDEFINITION{-1, 32824, {}};
    table[HotkeyCode(kCtrl, 0x50)] = S_HOTKEYDEFINITION{7696, 7697, {}};
    table[HotkeyCode(kCtrl, 0x51)] = S_HOTKEYDEFINITION{7586, 0, QStringLiteral("print(1)")};
    table[HotkeyCode(kCtrl, 0x52)] = S_HOTKEYDEFINITION{12345, 99999, {}};
    CHotkeysPageCore core = Make();
    ASSERT_EQ(core.Rows().size(), 4u);
    EXPECT_EQ(core.Rows()[0].key, QStringLiteral("F2"));
    EXPECT_EQ(core.Rows()[0].destination, QStringLiteral("Main window"));
    EXPECT_EQ(core.Rows()[0].action, QStringLiteral("Star map"));
    EXPECT_EQ(core.Rows()[1].destination, QStringLiteral("Table views"));
    EXPECT_EQ(core.Rows()[2].action, QStringLiteral("print(1)"));
    EXPECT_TRUE(core.Rows()[3].destination.isEmpty()) << "an unknown destination shows no name";
    EXPECT_TRUE(core.Rows()[3].action.isEmpty());
}

TEST_F(HotkeysPageTest, DestinationAndActionListsAreSortedAndComplete) {
    CHotkeysPageCore core = Make();
    EXPECT_EQ(core.DestinationNames().size(), 5);
    // The names are sorted as they are displayed, so the expected order comes from sorting a copy
    // and not from the destination numbers.
    QStringList sorted = core.DestinationNames();
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, core.DestinationNames());
    EXPECT_EQ(core.ActionNames(QStringLiteral("Main window")).size(), 24);
    EXPECT_EQ(core.ActionNames(QStringLiteral("Console window")).size(), 6);
    EXPECT_TRUE(core.ActionNames(QString()).isEmpty());
}

TEST_F(HotkeysPageTest, AddThenSetAKeyStoresADefaultEntryUnderIt) {
    CHotkeysPageCore core = Make();
    // The new row exists only in the page until a value is set; it already shows the main window,
    // which is destination -1.
    const int row = core.Add();
    EXPECT_TRUE(table.empty()) << "the map changes only when a value of the row is set";
    EXPECT_EQ(core.Rows()[size_t(row)].destination, QStringLiteral("Main window"));
    const int ctrlK = HotkeyCode(kCtrl, 0x4B);
    // The modifiers sit above the low 16 bits: Ctrl is 2, so 0x2 shifted left by 16, together with
    // 0x4B for K, gives 0x2004B.
    EXPECT_EQ(ctrlK, 0x2004B);
    EXPECT_TRUE(core.IsFree(ctrlK));
    EXPECT_TRUE(core.SetKey(row, ctrlK));
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[ctrlK].destination, -1);
    EXPECT_EQ(table[ctrlK].command, 0);
    EXPECT_TRUE(table[ctrlK].custom.isEmpty());
    EXPECT_EQ(core.Rows()[size_t(row)].code, ctrlK);
    EXPECT_EQ(core.Rows()[size_t(row)].key, QStringLiteral("Ctrl + K"));
    EXPECT_EQ(modified, 1);
    EXPECT_FALSE(core.SetKey(row, ctrlK)) << "the same key changes nothing";
    EXPECT_FALSE(core.IsFree(ctrlK)) << "a bound key cannot be chosen for another row";
}

// A change of key has to remove the entry under the old code and store the same content under the
// new one; otherwise both keys would be bound.
TEST_F(HotkeysPageTest, MovingAKeyKeepsTheEntry) {
    table[HotkeyCode(0, 0x71)] = S_HOTKEYDEFINITION{7587, 32791, {}};
    CHotkeysPageCore core = Make();
    EXPECT_TRUE(core.SetKey(0, HotkeyCode(0, 0x72)));
    EXPECT_FALSE(table.count(HotkeyCode(0, 0x71)));
    EXPECT_EQ(table[HotkeyCode(0, 0x72)].command, 32791);
}

TEST_F(HotkeysPageTest, ActionsOfAnotherDestinationAndFreeTextsAreAccepted) {
    const int code = HotkeyCode(0, 0x71);
    table[code] = S_HOTKEYDEFINITION{-1, 32824, {}};
    CHotkeysPageCore core = Make();
    core.SetDestination(0, QStringLiteral("Map view"));
    EXPECT_EQ(table[code].destination, 7587);
    EXPECT_EQ(table[code].command, 32824) << "the command is not checked against the destination";
    // A text that names an action stores that action's number and leaves the free text empty. A
    // text that names none goes into custom, and the number stays as it was.
    core.SetAction(0, QStringLiteral("Paste"));
    EXPECT_EQ(table[code].command, 57637);
    EXPECT_TRUE(table[code].custom.isEmpty());
    core.SetAction(0, QStringLiteral("selectplanets(1)"));
    EXPECT_EQ(table[code].command, 57637) << "a free text keeps the previous command";
    EXPECT_EQ(table[code].custom, QStringLiteral("selectplanets(1)"));
    EXPECT_EQ(core.Rows()[0].action, QStringLiteral("selectplanets(1)"));
    // One notice for each of the three setters called.
    EXPECT_EQ(modified, 3);
}

TEST_F(HotkeysPageTest, CopyGoesToCodeZeroExceptFromARowWithoutKey) {
    table[HotkeyCode(0, 0x71)] = S_HOTKEYDEFINITION{7587, 32791, {}};
    CHotkeysPageCore core = Make();
    // The copy is stored under code 0, as its source keeps the key. It still becomes the last row,
    // index 1, although 0 would sort first.
    const int copy = core.Copy(0);
    ASSERT_EQ(copy, 1);
    EXPECT_EQ(table[0].command, 32791);
    EXPECT_EQ(core.Rows()[1].action, QStringLiteral("Zoom in"));
    // A copy of this row would land on code 0 again, on top of the row it came from, so it is
    // refused with -1.
    EXPECT_EQ(core.Copy(copy), -1) << "a row whose code is 0 is not copied";
    EXPECT_EQ(core.Rows().size(), 2u);
}

TEST_F(HotkeysPageTest, DeleteRemovesCodesAndRows) {
    LoadDefaultHotkeys(table);
    CHotkeysPageCore core = Make();
    // The codes are read before the deletion because the rows move up afterwards.
    const int first = core.Rows()[0].code, third = core.Rows()[2].code;
    // The row numbers come unsorted and with one repeated. They all mean rows as they stood before
    // the call, so two rows go and 48 becomes 46; removing them one after another as given would
    // hit a third row.
    core.Delete({2, 0, 2});
    EXPECT_EQ(table.size(), 46u);
    EXPECT_EQ(core.Rows().size(), 46u);
    EXPECT_FALSE(table.count(first));
    EXPECT_FALSE(table.count(third));
    core.DeleteAll();
    EXPECT_TRUE(table.empty());
    EXPECT_TRUE(core.Rows().empty());
}

TEST_F(HotkeysPageTest, PresetsReplaceTheKeysAndTheThirdKeepsThem) {
    // Ctrl+K is not in the default set. Its absence after the choice shows that a preset empties
    // the table first, unlike LoadDefaultHotkeys, which keeps foreign codes.
    table[HotkeyCode(kCtrl, 0x4B)] = S_HOTKEYDEFINITION{};
    CHotkeysPageCore core = Make();
    core.ChoosePreset(0);
    EXPECT_EQ(core.Rows().size(), 48u);
    EXPECT_FALSE(table.count(HotkeyCode(kCtrl, 0x4B)));
    // Choosing the same preset again must leave 48 rows and not append a second set to the list.
    core.ChoosePreset(0);
    EXPECT_EQ(core.Rows().size(), 48u);
    EXPECT_EQ(table.size(), 48u);
    core.ChoosePreset(2);
    EXPECT_EQ(core.Rows().size(), 48u);
    core.ChoosePreset(1);
    EXPECT_EQ(core.Rows().size(), 17u);
    EXPECT_EQ(table.size(), 17u);
    // Four choices give three notices, which fits preset 2 leaving the keys as they are.
    EXPECT_EQ(modified, 3);
}
