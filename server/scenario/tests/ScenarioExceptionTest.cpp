/*
 * Checks how the scenario exceptions keep their message in a wide and a narrow form. The wide
 * constructor fills both, converting to Windows-1251, and the narrow one fills only its own. The
 * planet exception builds its sentence from one name or a set and passes as a CScenarioException.
 */
#include <gtest/gtest.h>

#include "server/scenario/ScenarioException.h"
#include "server/scenario/ScenarioPlanetIsNotFound.h"

using SCENARIO::CScenarioException;
using SCENARIO::CScenarioPlanetIsNotFound;

TEST(ScenarioException, WideTextGivesTheSameNarrowText) {
    CScenarioException e(std::u16string(u"abc"));
    EXPECT_STREQ(e.what(), "abc");
    EXPECT_EQ(e.WideText(), u"abc");
}

TEST(ScenarioException, NarrowTextKeepsTheWideTextEmpty) {
    CScenarioException e(std::string("Invalid pointer."));
    EXPECT_STREQ(e.what(), "Invalid pointer.");
    // An empty wide text tells a handler that only the narrow one can be shown.
    EXPECT_TRUE(e.WideText().empty());
}

TEST(ScenarioException, EmptyWideTextGivesEmptyNarrowText) {
    CScenarioException e(std::u16string{});
    EXPECT_STREQ(e.what(), "");
}

TEST(ScenarioException, CyrillicIsConvertedToWindows1251AndMissingCharactersBecomeTheDefault) {
    CScenarioException e(std::u16string(u"\u0410\u4E00"));  // Cyrillic A, a CJK character
    // U+0410 becomes the byte 0xC0; U+4E00 has no place in the code page and becomes "?".
    EXPECT_EQ(e.NarrowText(), std::string("\xC0?"));
}

TEST(ScenarioException, CopyKeepsBothTexts) {
    CScenarioException e(std::u16string(u"xyz"));
    CScenarioException copy(e);
    EXPECT_EQ(copy.WideText(), u"xyz");
    EXPECT_STREQ(copy.what(), "xyz");
}

TEST(ScenarioPlanetIsNotFound, OneNameUsesTheSingleForm) {
    const char* expected = "The planet with name \"Alpha\" is not found in the custom planets list or duplicated.\n";
    EXPECT_STREQ(CScenarioPlanetIsNotFound(std::u16string(u"Alpha")).what(), expected);
    // A set of one name must read exactly like the single name.
    EXPECT_STREQ(CScenarioPlanetIsNotFound(std::set<std::u16string>{u"Alpha"}).what(), expected);
}

TEST(ScenarioPlanetIsNotFound, SeveralNamesAreListedInSetOrderEachFollowedBySemicolon) {
    // The set sorts its names, so B and A come out as "A; B;".
    CScenarioPlanetIsNotFound e(std::set<std::u16string>{u"B", u"A"});
    EXPECT_STREQ(e.what(), "The follow planets: A; B; are not found in the custom planets list or duplicated.\n");
}

TEST(ScenarioPlanetIsNotFound, EmptySetGivesTheListFormWithoutNames) {
    // Only a single name selects the short form; zero names take the list form.
    CScenarioPlanetIsNotFound e(std::set<std::u16string>{});
    EXPECT_STREQ(e.what(), "The follow planets: are not found in the custom planets list or duplicated.\n");
}

TEST(ScenarioPlanetIsNotFound, IsCaughtAsScenarioException) {
    try {
        throw CScenarioPlanetIsNotFound(std::u16string(u"X"));
    } catch (const CScenarioException& e) {
        // Catching by reference keeps the derived object's text, so the planet name is still
        // there.
        EXPECT_NE(std::string(e.what()).find("\"X\""), std::string::npos);
        return;
    }
    FAIL();
}
