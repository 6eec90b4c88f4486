/*
 * Checks the rules that cut text down to usable names, and the arithmetic that places docked
 * groups of controls. The text cases are mostly tables of input and expected output run through a
 * loop. The layout cases build items by hand, let LayoutItems write the current rectangles in
 * place, and read them back. The needed size, the given size and the changed flag come from the
 * same call, so a repeated call depends on the one before.
 */
#include <gtest/gtest.h>

#include <set>

#include "client/foundation/ControlLayout.h"
#include "client/foundation/NameFilters.h"

namespace {

TEST(NameFilters, ExtractorsKeepTheFirstAcceptableRun) {
    struct Case {
        QString (*filter)(const QString&);
        const char* in;
        const char* out;
    };
    // Leading characters that are not accepted are skipped, then the run ends at the next one that
    // is not: "_x1" gives "x1" and "a-b" gives "a". The password length rule looks at the whole
    // input, not at the kept run: "abc" gives nothing, yet "ab cd" gives "ab".
    const Case cases[] = {
        {ExtractValidName, "  Red Star", "Red"},
        {ExtractValidName, "_x1", "x1"},
        {ExtractValidName, "9lives", "9lives"},
        {ExtractValidName, "a-b", "a"},
        {ExtractValidName, "!!!", ""},
        {ExtractValidName, "Zo{r}g$(1)%#", "Zo{r}g$(1)%#"},
        {ExtractValidGameName, "My-Game 2", "My-Game"},
        {ExtractValidGameName, "-lead", "lead"},
        {ExtractValidPassword, "abc", ""},
        {ExtractValidPassword, "ab cd", "ab"},
        {ExtractValidPassword, "pass-word_1!", "pass-word_1"},
        {ExtractValidPassword, "!!!!x", "x"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.filter(QString::fromLatin1(c.in)).toStdString(), c.out) << c.in;
    EXPECT_EQ(ExtractValidName(QStringLiteral("\u041C\u0438\u0440ok")), QStringLiteral("ok")) << "ASCII letters only";
}

TEST(NameFilters, FieldsQuotesAndPasswordEntries) {
    EXPECT_EQ(TrimFieldText(QStringLiteral(" host name:;\r\n")), QStringLiteral("host name"));
    EXPECT_EQ(TrimFieldText(QStringLiteral(";;")), QString());
    struct Case {
        const char* line;
        bool quoted;
    };
    // A '>' may follow leading spaces or one short word but not two words. A colon marks a quote
    // at the end of the line but not in its middle.
    const Case cases[] = {{"> hello", true}, {"AB> text", true}, {"John: hi", false},  {"a b> x", false},
                          {"  >x", true},    {"abc:", true},     {"no marker", false}, {"", false}};
    for (const Case& c : cases) {
        const S_QUOTEDLINE q = ParseQuotedLine(QString::fromLatin1(c.line));
        EXPECT_EQ(q.quoted, c.quoted) << c.line;
        EXPECT_EQ(q.text, QString::fromLatin1(c.line));
    }
    const QStringList names{QStringLiteral("Zorg"), QStringLiteral("zorg")};
    // A search that ignored case would stop at 0, so the 1 shows that case counts.
    EXPECT_EQ(FindPasswordEntry(names, QStringLiteral("zorg")), 1);
    EXPECT_EQ(FindPasswordEntry(names, QStringLiteral("ZORG")), -1);
}

std::vector<S_LAYOUTITEM> Groups(int count, int height = 100, int width = 50) {
    std::vector<S_LAYOUTITEM> items;
    for (int i = 0; i < count; ++i) {
        S_LAYOUTITEM g;
        g.controlId = i;
        g.isGroup = true;
        g.kind = 1;  // docked left; groups of other kinds stay where they are
        g.design = QRect(5 + i * (width + 5), 5, width, height);
        items.push_back(g);
    }
    return items;
}

int Rows(const std::vector<S_LAYOUTITEM>& items) {
    std::set<int> tops;
    // Groups that share a top edge count as one row.
    for (const S_LAYOUTITEM& i : items)
        if (i.isGroup && !i.hidden) tops.insert(i.current.y());
    return int(tops.size());
}

TEST(ControlLayout, RowsFollowTheAvailableHeight) {
    struct Case {
        int groups, height;
        bool rowBreak;
        int rows;
    };
    // The height divided by the group height of 100 is rounded: 260 gives 3 rows, 140 gives 1, and
    // 40 still gives 1. A single group makes one row whatever the height, and a row break adds a
    // row to the 1 that 140 allows.
    const Case cases[] = {
        {3, 260, false, 3}, {3, 140, false, 1}, {3, 140, true, 2}, {1, 900, false, 1}, {3, 40, false, 1}};
    for (const Case& c : cases) {
        auto items = Groups(c.groups);
        if (c.rowBreak) items[0].rowBreak = true;
        QSize needed, given;
        LayoutItems(items, needed, given, 300, c.height);
        EXPECT_EQ(Rows(items), c.rows) << c.groups << " " << c.height;
    }
}

TEST(ControlLayout, NeededSizeStretchingAndChildren) {
    auto items = Groups(5, 100, 50);
    QSize needed, given;
    LayoutItems(items, needed, given, 100, 210);  // 2.1 -> 2 rows: 3 and 2 groups
    EXPECT_EQ(needed, QSize(5 + 3 * (50 + 5), 3 * 5 + 2 * 100)) << "only the row of three counts for the width";
    // The offered 100 by 210 is too small in both directions, so the needed size is given.
    EXPECT_EQ(given, QSize(170, 215));
    EXPECT_EQ(items[3].current, QRect(5, 110, 50, 100));

    // One row: a stretching group takes the free width; children follow their group.
    std::vector<S_LAYOUTITEM> form = Groups(2, 100, 50);
    form[0].kind = 4;
    form[1].kind = 2;
    S_LAYOUTITEM child;
    // The parent is a position in the vector, so a group must keep its place once children refer
    // to it.
    child.parent = 0;
    child.kind = 6;
    child.design = QRect(10, 20, 30, 10);
    form.push_back(child);
    child.kind = 2;
    form.push_back(child);
    S_LAYOUTITEM hiddenGroup = form[1];
    hiddenGroup.hidden = true;
    hiddenGroup.kind = 0;
    form.push_back(hiddenGroup);
    child.parent = 4;
    child.kind = 0;
    form.push_back(child);
    EXPECT_TRUE(LayoutItems(form, needed, given, 300, 100));
    // Free width 300 - (55 + 55) - 2 * 5 = 180 goes to the stretching group.
    EXPECT_EQ(form[0].current, QRect(5, 5, 230, 100));
    EXPECT_EQ(form[1].current, QRect(240, 5, 50, 100)) << "docked right";
    // The 180 gained by the group goes to this child's width, 30 + 180 = 210, and to the next
    // child's left edge, 10 + 180 = 190.
    EXPECT_EQ(form[2].current, QRect(10, 20, 210, 10)) << "stretches with its group";
    EXPECT_EQ(form[3].current, QRect(190, 20, 30, 10)) << "keeps its distance to the right edge";
    EXPECT_TRUE(form[4].current.isEmpty());
    EXPECT_TRUE(form[5].current.isEmpty()) << "a hidden group's children are hidden";
    EXPECT_FALSE(LayoutItems(form, needed, given, 300, 100)) << "the same sizes change nothing";

    std::vector<S_LAYOUTITEM> plain = Groups(2, 100, 50);
    LayoutItems(plain, needed, given, 300, 100);
    // QRect::right() is left + width - 1, here 60 + 50 - 1 = 109.
    EXPECT_EQ(plain[1].current.right(), 5 + 50 + 5 + 50 - 1) << "without stretching the free width stays on the right";
}

}  // namespace
