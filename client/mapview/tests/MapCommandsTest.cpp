/*
 * Checks the decisions behind the map's commands, from bookmarks and rule keys to menu items and
 * order lines. These are plain functions and small classes that need no window, so the tests call
 * them directly, often with a table of inputs and expected values. A rule's stored key is turned
 * into the same form as a pressed key, a virtual key with the modifiers in the high half, and the
 * two are compared as numbers. The title test writes into the shared string table, and the
 * settings test saves to a profile in a temporary folder.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "client/foundation/CommandIds.h"
#include "client/foundation/CustomColors.h"
#include "client/foundation/GlobalHotKeys.h"
#include "client/foundation/StringTable.h"
#include "client/mapview/MapCommands.h"
#include "client/mapview/MapRule.h"
#include "client/mapview/MapSettings.h"
#include "client/turndata/DropRecords.h"
#include "platform/Profile.h"

TEST(MapBookmarks, StoreThenPanThenRecallRestoresExactlyAndEmptySlotsGiveNothing) {
    CMapBookmarks marks;
    const S_SNAPSHOT here{12.25f, 80.5f, 3.75f, false};
    EXPECT_TRUE(marks.Store('3', here));
    // Slots are named by digits, so a letter is refused.
    EXPECT_FALSE(marks.Store('A', here));
    const auto back = marks.Recall('3');
    ASSERT_TRUE(back.has_value());
    EXPECT_FLOAT_EQ(back->x, 12.25f);
    EXPECT_FLOAT_EQ(back->y, 80.5f);
    EXPECT_FLOAT_EQ(back->scale, 3.75f);
    // The snapshot was stored with valid set to false, so the flag is set by the bookmarks and not
    // copied from the caller.
    EXPECT_TRUE(back->valid);
    EXPECT_FALSE(marks.Recall('4').has_value());
    // The colon is the character right after '9', so this tests the upper end of the digit range.
    EXPECT_FALSE(marks.Recall(':').has_value());
}

TEST(MapRuleHotKeys, SameKeyTogglesAnotherKeySwitchesAndStaysOn) {
    CMapRuleBlock rules;
    S_MAPRULE a;
    a.name = u"Owners";
    // The virtual key is in the low byte and the HOTKEYF flags are in the byte above it.
    a.hotKey = 'O' | (HOTKEYF_CONTROL << 8);
    S_MAPRULE b;
    b.name = u"Industry";
    b.hotKey = 'I' | ((HOTKEYF_CONTROL | HOTKEYF_SHIFT) << 8);
    S_MAPRULE c;
    c.name = u"NoKey";
    rules.SetRule(a);
    rules.SetRule(b);
    rules.SetRule(c);
    const auto keys = CollectRuleKeys(rules);
    // The rule without a key is not collected, so pressing an unassigned key cannot reach it.
    ASSERT_EQ(keys.size(), 2u);
    const int keyA = RuleHotKeyValue(a.hotKey), keyB = RuleHotKeyValue(b.hotKey);
    // The flags move from bit 8 up to bit 16, so Ctrl and O stored as 0x024F become 0x2004F.
    EXPECT_EQ(keyA, int((HOTKEYF_CONTROL << 16) | 'O'));

    EXPECT_TRUE(ApplyRuleHotKey(rules, keys, keyA));
    EXPECT_EQ(rules.CurrentName(), u"Owners");
    EXPECT_TRUE(rules.IsOn());
    EXPECT_TRUE(ApplyRuleHotKey(rules, keys, keyA));
    EXPECT_FALSE(rules.IsOn());
    // The rules are off at this point, so another rule's key has to switch them on as well as
    // change the current rule.
    EXPECT_TRUE(ApplyRuleHotKey(rules, keys, keyB));
    EXPECT_EQ(rules.CurrentName(), u"Industry");
    EXPECT_TRUE(rules.IsOn());
    // Now they are on, and changing to another rule must not toggle them off.
    EXPECT_TRUE(ApplyRuleHotKey(rules, keys, keyA));
    EXPECT_EQ(rules.CurrentName(), u"Owners");
    EXPECT_TRUE(rules.IsOn());
    EXPECT_FALSE(ApplyRuleHotKey(rules, keys, 'Z'));
}

TEST(MapRuleHotKeys, ControlFlagsBecomeSystemModifiers) {
    struct Case {
        uint32_t flags, modifiers;
    };
    // The hot key control and the system number Shift and Alt the other way round: 1 becomes 4 and
    // 4 becomes 1, while Ctrl stays 2. With all three set, 7 stays 7.
    const Case cases[] = {{1, 4}, {2, 2}, {4, 1}, {8, 8}, {7, 7}, {0, 0}};
    for (const Case& c : cases) EXPECT_EQ(HotKeyFlagsToModifiers(c.flags), c.modifiers) << c.flags;
}

TEST(MapCustomColors, ExactlySixtyFourBytesElseBlackAndAlwaysWrittenWhole) {
    std::array<COLORREF, 16> colors{};
    colors[0] = 0x00123456;
    colors[15] = 0x00FFFFFF;
    const QByteArray stored = CustomColorsToProfile(colors);
    // Sixteen colours of four bytes each.
    EXPECT_EQ(stored.size(), 64);
    EXPECT_EQ(CustomColorsFromProfile(stored), colors);
    // The wrong sizes are filled with 0x7f, so that a partly read block would show as a colour
    // other than black.
    for (const QByteArray& bad : {QByteArray(), QByteArray(63, '\x7f'), QByteArray(65, '\x7f')})
        for (COLORREF c : CustomColorsFromProfile(bad)) EXPECT_EQ(c, 0u);
}

TEST(MapSendSpeeds, SmallestLoadedAndLargestEmptyOfTheGroupsAtThePlanet) {
    // Each group gives three speeds. The first two are combined by their minimum, 2.5 and 1, and
    // the third by its maximum, 12, so the results may come from different groups.
    const auto speeds = CombineSendSpeeds({{2.5f, 3.0f, 5.0f}, {4.0f, 4.5f, 8.0f}, {6.0f, 1.0f, 12.0f}});
    EXPECT_FLOAT_EQ(speeds[0], 2.5f);
    EXPECT_FLOAT_EQ(speeds[1], 1.0f);
    EXPECT_FLOAT_EQ(speeds[2], 12.0f);
    // With no groups the answer is zeros and not the starting value of a search for the minimum.
    const auto none = CombineSendSpeeds({});
    EXPECT_EQ(none, (std::array<float, 3>{0, 0, 0}));
}

TEST(MapStripLine, TheLineAndItsVariablesFollowTheSelectionAndTheDrag) {
    struct Case {
        int mode, dragKind, count, selection, ships;
        int line;
        std::optional<int> selected, remain;
    };
    // An empty optional means that the line does not use the variable. In the distribution drag 2
    // planets are selected and 5 - 2 = 3 ships remain; the object count of 0 does not matter
    // there.
    const Case cases[] = {
        {0, 0, 1, 1, 0, 0, std::nullopt, std::nullopt},   // one object: the first line, no "selected"
        {0, 0, 2, 2, 0, 1, 2, std::nullopt},              // several: the second line with "selected"
        {0, 0, 0, 0, 0, -1, std::nullopt, std::nullopt},  // none: no line
        {10, 1, 0, 2, 5, 2, 2, 3},                        // distribution drag: 5 ships, 2 planets
        {11, 2, 0, 2, 5, 0, std::nullopt, std::nullopt},  // another drag: the first line
    };
    for (const Case& c : cases) {
        const S_STRIPCHOICE s = ChooseStripLine(c.mode, c.dragKind, c.count, c.selection, c.ships);
        EXPECT_EQ(s.line, c.line) << c.mode << "/" << c.count;
        EXPECT_EQ(s.selected, c.selected) << c.mode << "/" << c.count;
        EXPECT_EQ(s.remain, c.remain) << c.mode << "/" << c.count;
    }
}

TEST(MapSettings, SwitchCommandsToggleTheirBitAndTheSettingsRoundTrip) {
    S_DRAWMAPMODE mode;
    EXPECT_EQ(mode.mapFlags[0].load(), 0x0F);
    EXPECT_EQ(mode.mapFlags[1].load(), 0x62);
    EXPECT_EQ(mode.mapFlags[2].load(), 0x02);
    const S_MAPSWITCH* tracks = FindMapSwitch(33087);
    // FindMapSwitch gives null for a command that is no switch, as for 33088 below, so the pointer
    // is checked before use.
    ASSERT_NE(tracks, nullptr);
    EXPECT_EQ(tracks->bit, MAPFLAGS::TRACKS);
    EXPECT_EQ(FindMapSwitch(33088), nullptr);
    // The switches stay toggled after the loop, so the mode saved below is no longer the default
    // one.
    for (const S_MAPSWITCH& s : MapSwitchCommands()) {
        const bool before = mode.Bit(s.byte, s.bit);
        mode.Toggle(s.byte, s.bit);
        EXPECT_NE(mode.Bit(s.byte, s.bit), before) << s.command;
    }

    QTemporaryDir dir;
    auto profile = CProfile::FromFile(dir.filePath("zelk.ini"));
    mode.zoomStep = 9;
    mode.Save(*profile);
    // A fresh mode starts with the defaults, so equal flags after Load must have come from the
    // profile.
    S_DRAWMAPMODE loaded;
    loaded.Load(*profile);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(loaded.mapFlags[size_t(i)].load(), mode.mapFlags[size_t(i)].load());
    EXPECT_EQ(loaded.zoomStep.load(), 9);
}

TEST(MapTitle, ScaleAndRuleNameInTheSuffix) {
    // The suffix is built from these two entries, so they are set before the first call; the
    // second one is used only while the rule is on.
    CStringTable::Set(40131, " - scale %s");
    CStringTable::Set(40285, " - scale %s, rule %s");
    EXPECT_EQ(MapTitleSuffix(2.5f, u"Owners", true), " - scale 2.5, rule Owners");
    EXPECT_EQ(MapTitleSuffix(2.5f, u"Owners", false), " - scale 2.5");
    // Distances are rounded to three decimals, not cut: 12.3456 gives 12.346.
    EXPECT_EQ(FormatDistance(12.3456), "12.346");
}

TEST(MapContextMenu, ItemsFollowTheSelectionItsOwnersBattlesAndTheGameOptions) {
    struct S_CASE {
        int command;
        S_MAPMENUSTATE state;
        bool enabled;
    };
    const S_MAPMENUSTATE none{0, true, false, 0, 0, false}, ownOne{1, true, false, 0, 0, false},
        ownTwo{2, true, false, 0, 0, false};
    // The last member is false in the states without another race's planet and is left at its
    // default where there is one.
    const S_MAPMENUSTATE foreign{1, false, false, 2, 0}, freeOne{1, false, true, 0, 0, false};
    // One's own planet and a free one together: still no other race to treat with.
    const S_MAPMENUSTATE ownAndFree{2, false, false, 0, 0, false};
    // In the options, 0x200 blocks a change of relations and 0x100 allows planets to be moved, so
    // each state differs from its counterpart in what the game permits.
    const S_MAPMENUSTATE fixedRelations{1, false, false, 0, 0x200}, moving{2, true, false, 0, 0x100, false};
    const S_CASE cases[] = {
        {MAPMENU::RENAME, ownTwo, true},
        {MAPMENU::RENAME, foreign, false},
        {MAPMENU::RENAME, none, false},
        {MAPMENU::PRODUCTION, ownOne, true},
        {MAPMENU::FIRST_DESIGN + 3, ownTwo, true},
        {MAPMENU::FIRST_DESIGN, foreign, false},
        {kDesignsSubMenu, ownOne, true},
        {kRoutesSubMenu, foreign, false},
        {MAPMENU::CANCEL_MAT, ownOne, true},
        {32855, ownTwo, false},  // the planet move target needs the game's planet movement
        {32855, moving, true},
        {MAPMENU::PEACE, foreign, true},
        {MAPMENU::WAR, freeOne, false},
        {MAPMENU::WAR, fixedRelations, false},
        {MAPMENU::WAR, none, false},
        {MAPMENU::PEACE, ownOne, false},
        {MAPMENU::WAR, ownAndFree, false},
        {32849, ownOne, true},  // the route pick: one own planet
        {32849, ownTwo, false},
        {32853, foreign, false},
        {32862, foreign, true},  // battles: one planet with some
        {32862, ownOne, false},
        {33062, foreign, true},
        {33063, foreign, true},
        {33063, S_MAPMENUSTATE{1, false, false, 1, 0}, false},
        {32928, freeOne, true},
        {32928, none, false},
        {222, freeOne, false},
        {32852, foreign, true},
        {32852, ownTwo, false},  // no letter to oneself
        {32852, freeOne, false},
        {222, ownOne, true},  // one's own colour may be chosen
    };
    for (const S_CASE& c : cases)
        EXPECT_EQ(IsMapMenuItemEnabled(c.command, c.state), c.enabled)
            << c.command << " count " << c.state.count << " own " << c.state.own << " free " << c.state.free;
}

TEST(MapRouteOrders, TheRouteKindWordAndTheLineOfAPickedRoute) {
    // Letter case does not matter, and the second argument is only the value to fall back on:
    // "cap" gives 0 although 3 was passed in.
    EXPECT_EQ(RouteKindOfWord(u"cap", 3), 0);
    EXPECT_EQ(RouteKindOfWord(u"Emp", 0), 3);
    EXPECT_EQ(RouteKindOfWord(u"fuel", 2), 2);  // no match keeps the kind

    DROP::S_DROPPLANET from;
    from.name = u"Zorgonia";
    from.planet.number = 1;
    EXPECT_EQ(RouteOrderLine(from, 1, 4), u"R Zorgonia MAT #4\n");
    // The route kinds run from 0 to 3, so kind 4 gives an empty line instead of an order.
    EXPECT_EQ(RouteOrderLine(from, 4, 4), u"");
    // A planet without a name is written by its number, as #1.
    from.name.clear();
    EXPECT_EQ(RouteOrderLine(from, 3, 9), u"R #1 EMP #9\n");
    // A name that cannot stand as one word of an order gives no line at all.
    from.name = u"Two words";
    EXPECT_EQ(RouteOrderLine(from, 0, 9), u"");
    // The line break would end the order and turn the rest of the name into a second one, so such
    // a name must give an empty word.
    from.name = u"Bad\nR Other CAP #2";
    EXPECT_EQ(PlanetOrderWord(from), u"");
}

TEST(MapMoveTarget, NamedByTheRoundedPointAndItsScienceWrittenOnlyOnce) {
    // Each coordinate is rounded to the nearest whole number with halves going up, so 10.4 becomes
    // 10 and 20.5 becomes 21.
    EXPECT_EQ(MoveTargetName(10.4, 20.5), u"MoveTo_10_21");
    DROP::S_DROPPLANET a, b, blank;
    a.name = u"Forge";
    b.name = u"Mine";
    blank.name = u"two words";
    // The order that creates the target comes first, because the planets' orders refer to it by
    // name. The planet whose name is not one word is skipped, so three planets give 1 + 2 lines.
    const auto lines = MoveTargetLines(u"MoveTo_10_21", 10.4, 20.5, false, {a, blank, b});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], u"H MoveTo_10_21 10.40 20.50 0.00 0.00\n");
    EXPECT_EQ(lines[1], u"P Forge MoveTo_10_21\n");
    EXPECT_EQ(lines[2], u"P Mine MoveTo_10_21\n");
    // When the target is already written, only the planets' orders are added.
    const auto again = MoveTargetLines(u"MoveTo_10_21", 10.4, 20.5, true, {a});
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0], u"P Forge MoveTo_10_21\n");
}

TEST(MapKeys, HotKeyValuesAndTheZoomOfUnboundKeys) {
    using K = S_MAPKEYPRESS;
    // Shift is 1 and Alt is 4 here, as in the hot key control's flags and not as in the system's
    // modifiers.
    constexpr int kShift = 1 << 16, kCtrl = 2 << 16, kAlt = 4 << 16, kWin = 8 << 16;
    struct S_CASE {
        const char* name;
        K press;
        int hotKey, ruleKey, zoom;
    };
    // The hot key value tells the main keys from the pad: plus is 0xBB or 0x6B. The rule value
    // goes by the sign instead, so both plus keys give 0x6B and both minus keys 0xBD.
    const S_CASE cases[] = {
        {"a letter with Ctrl", K{Qt::Key_A, false, false, true}, kCtrl | 'A', kCtrl | 'A', 0},
        {"the main plus is the = key", K{Qt::Key_Plus, false, true}, kShift | 0xBB, kShift | 0x6B, MAPCMD::ZOOM_IN},
        {"= zooms in", K{Qt::Key_Equal}, 0xBB, 0xBB, MAPCMD::ZOOM_IN},
        {"the main minus", K{Qt::Key_Minus}, 0xBD, 0xBD, MAPCMD::ZOOM_OUT},
        {"Shift and minus is another sign", K{Qt::Key_Minus, false, true}, kShift | 0xBD, kShift | 0xBD, 0},
        {"Ctrl and plus zooms", K{Qt::Key_Plus, false, false, true}, kCtrl | 0xBB, kCtrl | 0x6B, MAPCMD::ZOOM_IN},
        {"Alt never zooms", K{Qt::Key_Plus, false, false, false, true}, kAlt | 0xBB, kAlt | 0x6B, 0},
        {"the pad's plus", K{Qt::Key_Plus, true}, 0x6B, 0x6B, MAPCMD::ZOOM_IN},
        {"the pad's minus", K{Qt::Key_Minus, true}, 0x6D, 0xBD, MAPCMD::ZOOM_OUT},
        {"Ctrl and the pad's plus is left to the user", K{Qt::Key_Plus, true, false, true}, kCtrl | 0x6B, kCtrl | 0x6B,
         0},
        {"the pad's star", K{Qt::Key_Asterisk, true}, 0x6A, 0x6A, 0},
        {"the pad's slash", K{Qt::Key_Slash, true}, 0x6F, 0xBF, 0},
        {"the Windows key counts for rules only", K{Qt::Key_F2, false, false, false, false, true}, 0x71, kWin | 0x71,
         0},
        {"a key without a virtual key", K{Qt::Key_unknown, false, false, true}, 0, 0, 0},
    };
    for (const S_CASE& c : cases) {
        // The three checks do not name their case, so the trace adds it to a failure.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MapHotKeyValue(c.press), c.hotKey);
        EXPECT_EQ(RuleKeyPressValue(c.press), c.ruleKey);
        EXPECT_EQ(UnboundZoomCommand(c.press), c.zoom);
    }
}
