#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/turndata/GameDBNameIndex.h"

namespace {

TEST(GameDBNameIndex, FindsEveryNameExactlyAndTheLaterLinkOfANameWins) {
    CGameDBNameIndex index;
    EXPECT_EQ(index.Find(u"Forge"), nullptr) << "an empty index";
    index[u"Forge"] = S_STORAGELINK(3, 1);
    index[u"forge"] = S_STORAGELINK(3, 2);
    index[u"Forg"] = S_STORAGELINK(3, 3);
    index[u"Forge"] = S_STORAGELINK(4, 0);  // a later record of the same name
    // Units above 0x7F whose low byte is an ASCII letter: no ASCII word is them.
    index[u"Fo\u0172ge"] = S_STORAGELINK(5, 1);
    index[u"Forg\u0165"] = S_STORAGELINK(5, 2);
    EXPECT_EQ(index.size(), 5u);
    struct Case {
        const char16_t* name;
        S_STORAGELINK expected;  // page -1: not found
    };
    const Case cases[] = {
        {u"Forge", S_STORAGELINK(4, 0)}, {u"forge", S_STORAGELINK(3, 2)}, {u"Forg", S_STORAGELINK(3, 3)},
        {u"Forges", S_STORAGELINK()},    {u"", S_STORAGELINK()},          {u"Кузня", S_STORAGELINK()},
    };
    for (const Case& c : cases) {
        const S_STORAGELINK* found = index.Find(c.name);
        EXPECT_EQ(found ? *found : S_STORAGELINK(), c.expected) << std::u16string(c.name).size();
    }
    EXPECT_EQ(*index.Find(u"Fo\u0172ge"), S_STORAGELINK(5, 1));
    // A report's ASCII word finds what its widened text finds, byte by byte.
    const struct {
        const char* word;
        S_STORAGELINK expected;
    } words[] = {
        {"Forge", S_STORAGELINK(4, 0)},    {"forge", S_STORAGELINK(3, 2)}, {"Forg", S_STORAGELINK(3, 3)},
        {"Forges", S_STORAGELINK()},       {"", S_STORAGELINK()},          {"Forr", S_STORAGELINK()},
        {"Fo\x72ge", S_STORAGELINK(4, 0)}, {"Forge ", S_STORAGELINK()},
    };
    for (const auto& w : words) {
        const S_STORAGELINK* found = index.FindAscii(w.word);
        EXPECT_EQ(found ? *found : S_STORAGELINK(), w.expected) << w.word;
    }
    EXPECT_EQ(CGameDBNameIndex().FindAscii("Forge"), nullptr) << "an empty index";
}

// Short names are hashed and compared as one number of their units: every
// length up to that bound and past it, each name found by its own text alone,
// and by a report's ASCII word only when its units are those bytes.
TEST(GameDBNameIndex, ShortAndLongNamesAreFoundOnlyByTheirOwnText) {
    CGameDBNameIndex index;
    std::vector<std::u16string> names;
    for (size_t length = 1; length <= 11; ++length) {
        std::u16string name;
        for (size_t i = 0; i < length; ++i) name += char16_t(u'a' + (i * 7 + length) % 26);
        names.push_back(name);
        std::u16string latin = name, wide = name;
        latin[length / 2] = u'\u00E9';                                    // a unit that fits a byte, above ASCII
        wide[length - 1] = char16_t(0x0100 | (name[length - 1] & 0xFF));  // its low byte an ASCII letter
        names.push_back(latin);
        names.push_back(wide);
    }
    for (size_t i = 0; i < names.size(); ++i) index[names[i]] = S_STORAGELINK(int32_t(i + 1), 0);
    ASSERT_EQ(index.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        const std::u16string& name = names[i];
        const S_STORAGELINK* found = index.Find(name);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(*found, S_STORAGELINK(int32_t(i + 1), 0));
        bool bytes = true;
        std::string word;
        for (char16_t c : name) {
            bytes = bytes && c <= 0xFF;
            word += char(c & 0xFF);
        }
        const S_STORAGELINK* byWord = index.FindAscii(word);
        if (bytes) {
            ASSERT_NE(byWord, nullptr);
            EXPECT_EQ(*byWord, *found);
        } else if (byWord) {
            EXPECT_NE(*byWord, *found) << "a word of other bytes than the name's units";
        }
        // One unit changed at each place: no name of the index is it.
        for (size_t at = 0; at < name.size(); ++at) {
            std::u16string other = name;
            other[at] = u'Z';
            EXPECT_EQ(index.Find(other), nullptr);
            std::string otherWord = word;
            otherWord[at] = 'Z';
            EXPECT_EQ(index.FindAscii(otherWord), nullptr);
        }
    }
}

TEST(GameDBNameIndex, KeepsEveryNameWhileItGrowsAndForgetsAllOnClear) {
    CGameDBNameIndex index;
    const int count = 20000;
    for (int i = 0; i < count; ++i) {
        const std::string n = "P" + std::to_string(i);
        index[std::u16string(n.begin(), n.end())] = S_STORAGELINK(i / 100, uint16_t(i % 100));
    }
    ASSERT_EQ(index.size(), size_t(count));
    for (int i = 0; i < count; ++i) {
        const std::string n = "P" + std::to_string(i);
        const S_STORAGELINK* found = index.Find(std::u16string(n.begin(), n.end()));
        ASSERT_NE(found, nullptr) << n;
        EXPECT_EQ(*found, S_STORAGELINK(i / 100, uint16_t(i % 100))) << n;
        EXPECT_EQ(index.FindAscii(n), found) << n;
    }
    EXPECT_EQ(index.Find(u"P20000"), nullptr);
    index.clear();
    EXPECT_TRUE(index.empty());
    EXPECT_EQ(index.Find(u"P1"), nullptr);
    index[u"P1"] = S_STORAGELINK(9, 9);
    EXPECT_EQ(*index.Find(u"P1"), S_STORAGELINK(9, 9));
}

TEST(GameDBNameIndex, TellsLongNamesApartByTheirWholeLength) {
    // Lengths around the largest one a slot holds itself.
    CGameDBNameIndex index;
    const size_t lengths[] = {0xFFFE, 0xFFFF, 0x10000, 70000};
    for (size_t i = 0; i < std::size(lengths); ++i)
        index[std::u16string(lengths[i], u'a')] = S_STORAGELINK(int32_t(i + 1), 0);
    index[std::u16string(0xFFFF, u'a') + u'b'] = S_STORAGELINK(9, 0);
    for (size_t i = 0; i < std::size(lengths); ++i) {
        const S_STORAGELINK* found = index.Find(std::u16string(lengths[i], u'a'));
        ASSERT_NE(found, nullptr) << lengths[i];
        EXPECT_EQ(*found, S_STORAGELINK(int32_t(i + 1), 0)) << lengths[i];
        EXPECT_EQ(index.FindAscii(std::string(lengths[i], 'a')), found) << lengths[i];
    }
    EXPECT_EQ(*index.Find(std::u16string(0xFFFF, u'a') + u'b'), S_STORAGELINK(9, 0));
    EXPECT_EQ(index.Find(std::u16string(70001, u'a')), nullptr);
    EXPECT_EQ(index.FindAscii(std::string(0x10001, 'a')), nullptr);
    EXPECT_EQ(index.size(), 5u);
}

// Numbers are kept in a flat table or in a map beside it depending on how far
// they lie past the count: wherever one is kept, it is found once, and the
// later link of a number wins, also when the table has grown over a number the
// map held.
TEST(GameDBNumberIndex, FindsEveryNumberOnceWhereverItIsKeptAndTheLaterLinkWins) {
    CGameDBNumberIndex index;
    EXPECT_EQ(index.Find(1), nullptr) << "an empty index";
    index.Set(1500, S_STORAGELINK(1, 0));  // far past the count so far: the map's
    index.Set(-5, S_STORAGELINK(1, 1));
    index.Set(5000000, S_STORAGELINK(1, 2));
    index.Set(0, S_STORAGELINK(1, 3));
    for (int32_t n = 1; n <= 3000; ++n) index.Set(n, S_STORAGELINK(2 + n / 100, uint16_t(n % 100)));
    EXPECT_FALSE(index.TryAdd(7, S_STORAGELINK(9, 9))) << "a number that is there keeps its link";
    EXPECT_TRUE(index.TryAdd(3001, S_STORAGELINK(9, 8)));
    index.Set(2, S_STORAGELINK());  // a link that is none is kept as such
    EXPECT_EQ(index.size(), 3001u + 3u);
    struct Case {
        int32_t number;
        S_STORAGELINK expected;
        bool found;
    };
    const Case cases[] = {
        {1500, S_STORAGELINK(17, 0), true}, {-5, S_STORAGELINK(1, 1), true}, {5000000, S_STORAGELINK(1, 2), true},
        {0, S_STORAGELINK(1, 3), true},     {7, S_STORAGELINK(2, 7), true},  {3001, S_STORAGELINK(9, 8), true},
        {2, S_STORAGELINK(), true},         {3002, S_STORAGELINK(), false},  {-1, S_STORAGELINK(), false},
        {4999999, S_STORAGELINK(), false},
    };
    for (const Case& c : cases) {
        const S_STORAGELINK* found = index.Find(c.number);
        ASSERT_EQ(found != nullptr, c.found) << c.number;
        if (found) {
            EXPECT_EQ(*found, c.expected) << c.number;
        }
    }
    index.clear();
    EXPECT_TRUE(index.empty());
    EXPECT_EQ(index.Find(7), nullptr);
    EXPECT_EQ(index.Find(-5), nullptr);
}

// TryAdd adds a number only where no link is kept under it, wherever that
// one is kept: in the flat table, or in the map for a number the table has
// grown over since, or for a link that is none.
TEST(GameDBNumberIndex, TryAddKeepsWhatIsThereWhereverItIsKept) {
    CGameDBNumberIndex index;
    index.Set(1500, S_STORAGELINK(1, 0));  // far past the count: the map's
    index.Reserve(2000);                   // the table grows over it
    index.Set(40, S_STORAGELINK());        // a link that is none: the map's too
    const struct {
        int32_t number;
        S_STORAGELINK link;
        bool added;
        S_STORAGELINK found;  // under the number afterwards
    } cases[] = {
        {1500, S_STORAGELINK(9, 1), false, S_STORAGELINK(1, 0)},
        {40, S_STORAGELINK(9, 2), false, S_STORAGELINK()},
        {60, S_STORAGELINK(9, 3), true, S_STORAGELINK(9, 3)},
        {60, S_STORAGELINK(9, 4), false, S_STORAGELINK(9, 3)},
        {0, S_STORAGELINK(9, 5), true, S_STORAGELINK(9, 5)},
        {-3, S_STORAGELINK(9, 6), true, S_STORAGELINK(9, 6)},
        {-3, S_STORAGELINK(9, 7), false, S_STORAGELINK(9, 6)},
        {2000, S_STORAGELINK(9, 8), true, S_STORAGELINK(9, 8)},
        {9000000, S_STORAGELINK(9, 9), true, S_STORAGELINK(9, 9)},
    };
    size_t size = index.size();
    for (const auto& c : cases) {
        EXPECT_EQ(index.TryAdd(c.number, c.link), c.added) << c.number;
        size += c.added;
        EXPECT_EQ(index.size(), size) << c.number;
        const S_STORAGELINK* found = index.Find(c.number);
        ASSERT_NE(found, nullptr) << c.number;
        EXPECT_EQ(*found, c.found) << c.number;
    }
}

}  // namespace
