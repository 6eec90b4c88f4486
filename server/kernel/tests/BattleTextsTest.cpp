#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "server/kernel/BattleTexts.h"

using VORLAX_KERNEL::BattleText;
using VORLAX_KERNEL::BattleTexts;

// A text written in pieces holds exactly their bytes, zero bytes included,
// whatever way the pieces fall across the points where the text grows.
TEST(BattleText, HoldsEveryPieceAcrossItsGrowth) {
    const struct {
        const char* name;
        std::vector<std::string> pieces;
    } cases[] = {
        {"nothing", {}},
        {"empty pieces only", {"", ""}},
        {"one short line", {"a fires on b : Shields\n"}},
        {"a piece past the first block", {"x", std::string(5000, 'y'), "z"}},
        {"many lines over several growths",
         std::vector<std::string>(3000, "Alpha Gun fires on Beta Box : Destroyed\n")},
        {"zero bytes", {std::string("a\0b", 3), std::string(4096, '\0')}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BattleText text;
        std::string expected;
        for (const std::string& piece : c.pieces) {
            text.Append(piece);
            expected += piece;
            ASSERT_EQ(text.View(), expected);
        }
        EXPECT_EQ(text.size(), expected.size());
        BattleText moved(std::move(text));
        EXPECT_EQ(moved.View(), expected);
        EXPECT_EQ(text.size(), 0u);
        // A text moved away can be written again from the start.
        text.Append("again");
        EXPECT_EQ(text.View(), "again");
        moved = std::move(text);
        EXPECT_EQ(moved.View(), "again");
    }
}

// A large battle's text moves into mapped memory as it grows and keeps every
// byte across the move and the growth of the mapping; the next large text,
// made in the memory the first left, holds only its own bytes.
TEST(BattleText, ALargeTextKeepsItsBytesAcrossItsMoves) {
    const std::string line = "Alpha Gun fires on Beta Box : Destroyed\n";
    for (char mark : {'1', '2'}) {
        SCOPED_TRACE(mark);
        BattleText text;
        std::string expected;
        while (expected.size() < 3 * Memory::CLargeBuffer::kMappedFrom) {
            const size_t before = text.size();
            std::string piece = line;
            piece[0] = mark;
            text.Append(piece);
            expected += piece;
            if (before <= BattleText::kLargeFrom && text.size() > BattleText::kLargeFrom) {
                ASSERT_EQ(text.View(), expected);
            }
        }
        ASSERT_EQ(text.View(), expected);
        const BattleText moved(std::move(text));
        EXPECT_EQ(moved.View(), expected);
    }
}

// Texts are kept by file name; one kept again under its name replaces the first.
TEST(BattleTexts, KeepsTextsByName) {
    BattleTexts texts;
    texts.Keep("a.btp", std::make_shared<const BattleText>("first"));
    texts.Keep("a.btp", std::make_shared<const BattleText>("second"));
    ASSERT_NE(texts.Find("a.btp"), nullptr);
    EXPECT_EQ(texts.Find("a.btp")->View(), "second");
    EXPECT_EQ(texts.Find("b.btp"), nullptr);
    texts.Clear();
    EXPECT_EQ(texts.Find("a.btp"), nullptr);
}
