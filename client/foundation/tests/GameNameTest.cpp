#include <gtest/gtest.h>

#include <QString>
#include <string>

#include "client/foundation/GameName.h"

namespace {

// A game's name becomes a folder and file names: anything that could leave the
// games folder or is not one plain file name is refused.
TEST(GameName, OnlyOnePlainFileNameIsAGameName) {
    struct Case {
        std::u16string name;
        bool valid;
    };
    const Case cases[] = {
        {u"Andromeda", true},
        {u"game 1.2", true},
        {u"\u0418\u0433\u0440\u0430", true},
        {u"...", true},
        {std::u16string(255, u'a'), true},
        {u"", false},
        {u".", false},
        {u"..", false},
        {std::u16string(256, u'a'), false},
        {u"a/b", false},
        {u"a\\b", false},
        {u"c:", false},
        {u"tab\there", false},
        {u"line\nbreak", false},
        {u"del\x7F", false},
        {std::u16string(u"nul\0x", 5), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidGameName(c.name), c.valid) << QString::fromStdU16String(c.name).toStdString();
}

}  // namespace
