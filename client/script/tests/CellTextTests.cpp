/*
 * Checks the text holder of a table cell with std::u16string as the model: after each copy, move,
 * assignment or comparison the holder must agree with the standard string. One list of texts feeds
 * most tests and is often paired with itself, so that short texts kept in the holder and long ones
 * in a buffer replace each other. The later tests put the holder inside S_TABLECELL, beside the
 * fields that share its spare bytes, and copy such cells from several threads.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "client/script/CellText.h"
#include "client/script/TableCell.h"

namespace {

// Lengths on both sides of the units kept in the holder itself.
const std::vector<std::u16string> kTexts = {
    u"", u"a", u"Zor", u"Zorg", u"Zorgo", u"Zorgons", u"Proxima Centauri", std::u16string(300, u'x'),
};

// Takes the size from the holder instead of looking for a terminator, so a wrong length shows up
// as a difference.
std::u16string Of(const CCellText& t) { return std::u16string(t.data(), t.size()); }

TEST(CellTextTest, HoldsEveryLengthAndCopiesAreIndependent) {
    for (const std::u16string& s : kTexts) {
        SCOPED_TRACE(s.size());
        CCellText t(s);
        EXPECT_EQ(Of(t), s);
        EXPECT_EQ(t.empty(), s.empty());
        CCellText copy(t);
        CCellText assigned;
        assigned = t;
        // Overwriting the source shows whether the copies share its buffer: if they did, they
        // would change with it.
        t = u"changed after the copies";
        EXPECT_EQ(Of(copy), s);
        EXPECT_EQ(Of(assigned), s);
        EXPECT_EQ(copy, assigned);
        // Every other text over this one, longer and shorter: its buffer is reused or replaced.
        for (const std::u16string& other : kTexts) {
            // The target is not reset between rounds: the first text, which is empty, replaces s,
            // and then the lengths grow from 1 to 300 units.
            copy = other;
            EXPECT_EQ(Of(copy), other);
            EXPECT_EQ(copy.str(), other);
        }
    }
}

TEST(CellTextTest, MovesTakeTheUnitsAndLeaveAnEmptyText) {
    for (const std::u16string& s : kTexts) {
        SCOPED_TRACE(s.size());
        CCellText from(s);
        CCellText to(std::move(from));
        EXPECT_EQ(Of(to), s);
        EXPECT_TRUE(from.empty());
        for (const std::u16string& held : kTexts) {
            CCellText target(held);
            target = std::move(to);
            EXPECT_EQ(Of(target), s);
            EXPECT_TRUE(to.empty());
            // Hands the text back, so that the next round again starts with s in "to".
            to = std::move(target);
        }
        // The emptied text is usable again.
        from = u"again";
        EXPECT_EQ(Of(from), u"again");
        // The reference names the same object, so the lines below are a self-move and a self-copy.
        // Both must keep the text; a move that cleared its target before reading the source would
        // lose it.
        CCellText& self = to;
        to = std::move(self);
        EXPECT_EQ(Of(to), s);
        to = self;
        EXPECT_EQ(Of(to), s);
    }
}

TEST(CellTextTest, AssigningPartOfItselfAndClearingKeepTheRightUnits) {
    for (const std::u16string& s : kTexts) {
        // An empty text has no second unit, and its size less one would wrap around.
        if (s.size() < 2) continue;
        SCOPED_TRACE(s.size());
        CCellText t(s);
        // Source and target overlap by all but one unit: "Zorg" becomes "org". The units must be
        // read before they are overwritten or their buffer is released.
        t.assign(t.data() + 1, t.size() - 1);
        EXPECT_EQ(Of(t), s.substr(1));
        t.clear();
        EXPECT_TRUE(t.empty());
        EXPECT_EQ(t.size(), 0u);
        // A cleared text takes a text as long as before (into the buffer it kept) and a longer one.
        t = s;
        EXPECT_EQ(Of(t), s);
        const std::u16string longer = s + s + u"!";
        t = longer;
        EXPECT_EQ(Of(t), longer);
        const std::u16string shorter = s.substr(0, 1);
        t = shorter;
        EXPECT_EQ(Of(t), shorter);
    }
}

TEST(CellTextTest, ComparesAsTheStandardString) {
    // "abcde" sorts before "abce" because the fourth unit decides, not the length. 0xFFFF must
    // sort after "b", which fails if units are compared as signed values.
    const std::vector<std::u16string> texts = {u"", u"A", u"a", u"ab", u"abcd", u"abcde", u"abce", u"\xFFFF", u"b"};
    for (const std::u16string& a : texts)
        for (const std::u16string& b : texts) {
            const CCellText x(a), y(b);
            SCOPED_TRACE(std::string(a.begin(), a.end()) + " / " + std::string(b.begin(), b.end()));
            EXPECT_EQ(x == y, a == b);
            EXPECT_EQ(x == b, a == b);
            EXPECT_EQ(b == x, a == b);
            EXPECT_EQ(x != b, a != b);
            EXPECT_EQ(x < y, a < b);
            EXPECT_EQ(x > b, a > b);
            EXPECT_EQ(x.compare(b) < 0, a.compare(b) < 0);
        }
}

// The fields that share the holder's spare bytes survive every change of the text.
TEST(CellTextTest, ACellsFieldsBesideItsTextStayAsTheyWere) {
    for (const std::u16string& first : kTexts)
        for (const std::u16string& second : kTexts) {
            S_TABLECELL c;
            c.SetText(first);
            c.m_defaultTextColor = 0;
            c.m_defaultBackground = 7;
            const int8_t kind = c.m_kind;
            // Assigns the text directly instead of through SetText, so the kind and the colors
            // must stay as they are.
            c.m_text = second;
            // The four lines run copy construction, move construction, copy assignment and move
            // assignment in turn. "copy" ends as a moved-from cell, so only the other two are
            // checked.
            S_TABLECELL copy = c;
            S_TABLECELL moved = std::move(copy);
            copy = moved;
            moved = std::move(copy);
            for (const S_TABLECELL* x : {&c, &moved}) {
                EXPECT_EQ(x->m_kind, kind);
                EXPECT_EQ(x->m_defaultTextColor, 0);
                EXPECT_EQ(x->m_defaultBackground, 7);
                EXPECT_EQ(x->m_textValid, 1);
                EXPECT_EQ(Of(x->m_text), second);
            }
        }
    // A reset cell is a new one; its text takes the next value.
    S_TABLECELL c;
    c.SetText(kTexts.back());
    c.m_textColor = 5;
    c.Reset();
    const S_TABLECELL fresh;
    EXPECT_TRUE(c.m_text.empty());
    EXPECT_EQ(c.m_kind, fresh.m_kind);
    EXPECT_EQ(c.m_textValid, fresh.m_textValid);
    EXPECT_EQ(c.m_textColor, fresh.m_textColor);
    EXPECT_EQ(c.m_defaultTextColor, fresh.m_defaultTextColor);
    c.SetText(u"Vega");
    EXPECT_EQ(Of(c.m_text), u"Vega");
    EXPECT_EQ(c.m_kind, S_TABLECELL::CK_TEXT);
}

// Published cells are read and copied by several threads at once; the copies
// own their units.
TEST(CellTextTest, ThreadsCopyTheSameCellsAtOnce) {
    std::vector<S_TABLECELL> cells(kTexts.size());
    for (size_t i = 0; i < cells.size(); ++i) cells[i].SetText(kTexts[i]);
    std::vector<std::thread> threads;
    // Each thread adds only to its own counter, so no lock is needed; the counters are read after
    // the join.
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                std::vector<S_TABLECELL> copies = cells;
                for (size_t i = 0; i < copies.size(); ++i) {
                    wrong[size_t(t)] += Of(copies[i].m_text) != kTexts[i];
                    // Writes to the thread's own copy and then looks at the shared cell, which
                    // would change too if both used one buffer.
                    copies[i].m_text = u"mine";
                    wrong[size_t(t)] += Of(cells[i].m_text) != kTexts[i];
                }
            }
        });
    for (auto& th : threads) th.join();
    for (int w : wrong) EXPECT_EQ(w, 0);
}

}  // namespace
