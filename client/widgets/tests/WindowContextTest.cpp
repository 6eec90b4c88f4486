/*
 * Tests how window contexts (a placement, named numbers and texts, and status lines) are saved to
 * and loaded from a profile, and how a store keeps them by id. A single context is written to a
 * numbered section that also records its id; the store loads and saves the whole set and creates a
 * context when an unknown id is asked for. The last tests cover the view modes and open chat
 * rooms, which are packed into the context's texts. Much of the checking is about short, stale or
 * malformed input, and which earlier values survive it.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "client/widgets/WindowContext.h"
#include "platform/Profile.h"

namespace {

class WindowContextTest : public ::testing::Test {
protected:
    // The folder must be declared before the profile, whose initializer takes its path from it.
    // Members are destroyed in reverse order, so the profile goes before the folder is removed.
    QTemporaryDir dir;
    std::unique_ptr<CProfile> profile = CProfile::FromFile(dir.filePath(QStringLiteral("p.ini")));
};

TEST_F(WindowContextTest, ContextsRoundTripThroughTheProfile) {
    S_WINDOWCONTEXT c;
    c.placement.showCmd = SW_SHOWNORMAL;
    c.placement.SetNormalRect(QRect(10, 20, 300, 200));
    // The numbers sit in a map sorted by name, so this one is written as N1 and "neg" as N2,
    // whatever the order of insertion.
    c.values[QStringLiteral("main_viewrows_count")] = 2;
    c.values[QStringLiteral("neg")] = -7;
    c.texts[QStringLiteral("caption")] = QStringLiteral("a=b");
    c.statusLines.resize(2);
    c.statusLines[1].mode = 2;
    c.statusLines[1].items.resize(1);
    c.statusLines[1].items[0].text = QStringLiteral("hello");
    // The 3 picks the section Context\3, while 40116 is the id stored inside it. The two numbers
    // are independent.
    c.Save(*profile, 3, 40116);
    EXPECT_EQ(profile->GetBinary(QStringLiteral("Context\\3"), QStringLiteral("Position")).size(), 44);
    EXPECT_EQ(profile->GetString(QStringLiteral("Context\\3"), QStringLiteral("N2")), QStringLiteral("neg=-7"));
    // Only the first equals sign separates name from value, so "caption=a=b" reads back as the
    // text "a=b" under "caption".
    EXPECT_EQ(profile->GetString(QStringLiteral("Context\\3"), QStringLiteral("E1")), QStringLiteral("caption=a=b"));
    // Sections and items count from 1, vectors from 0: statusLines[1] goes to Context\3\2 and its
    // items[0] to Text.1.
    EXPECT_EQ(profile->GetString(QStringLiteral("Context\\3\\2"), QStringLiteral("Text.1")), QStringLiteral("hello"));

    S_WINDOWCONTEXT back;
    int id = 0;
    back.Load(*profile, 3, id);
    EXPECT_EQ(id, 40116);
    EXPECT_EQ(back.placement, c.placement);
    EXPECT_EQ(back.values, c.values);
    EXPECT_EQ(back.texts.at(QStringLiteral("caption")), QStringLiteral("a=b"));
    ASSERT_EQ(back.statusLines.size(), 2u);
    EXPECT_EQ(back.statusLines[1].items[0].text, QStringLiteral("hello"));

    // Section 9 was never written. Loading it must set the id to -1, and starting from 0 shows
    // that the call really assigns it.
    int none = 0;
    S_WINDOWCONTEXT empty;
    empty.Load(*profile, 9, none);
    EXPECT_EQ(none, -1);
}

TEST_F(WindowContextTest, StaleAndMalformedValuesAreSkipped) {
    const QString s = QStringLiteral("Context\\1");
    profile->WriteInt(s, QStringLiteral("ID"), 5);
    // The count limits reading to N1 to N3, so the well-formed N4 is ignored.
    profile->WriteInt(s, QStringLiteral("Count"), 3);
    // An entry without an equals sign is dropped. "height=12px" gives 12 from its leading digits,
    // and "none=x" has no digits but still makes an entry, with value 0.
    profile->WriteString(s, QStringLiteral("N1"), QStringLiteral("width"));
    profile->WriteString(s, QStringLiteral("N2"), QStringLiteral("height=12px"));
    profile->WriteString(s, QStringLiteral("N3"), QStringLiteral("none=x"));
    profile->WriteString(s, QStringLiteral("N4"), QStringLiteral("stale=9"));
    profile->WriteBinary(s, QStringLiteral("Position"), QByteArray(40, 'x'));
    S_WINDOWCONTEXT c;
    // Loading replaces the numbers instead of merging them, so "old" must be gone afterwards.
    c.values[QStringLiteral("old")] = 1;
    const S_WINDOWPLACEMENT before = c.placement;
    int id = 0;
    c.Load(*profile, 1, id);
    EXPECT_EQ(c.values, (std::map<QString, int32_t>{{QStringLiteral("height"), 12}, {QStringLiteral("none"), 0}}));
    EXPECT_EQ(c.placement, before) << "a position of 40 bytes keeps the default";

    // A context saved with no numbers reads none, even with a stale N1 in its section.
    S_WINDOWCONTEXT plain;
    // Saving does not clear the section first: N1 from above is still there afterwards. The
    // presence of a key therefore does not show that it belongs to the context saved last.
    plain.Save(*profile, 1, 5);
    EXPECT_EQ(profile->GetString(s, QStringLiteral("N1")), QStringLiteral("width"));
    S_WINDOWCONTEXT back;
    back.Load(*profile, 1, id);
    EXPECT_TRUE(back.values.empty());
}

TEST_F(WindowContextTest, TheLaterOfTwoContextsWithOneIdWins) {
    S_WINDOWCONTEXT a, b;
    a.values[QStringLiteral("x")] = 1;
    b.values[QStringLiteral("x")] = 2;
    a.Save(*profile, 1, 77);
    b.Save(*profile, 2, 77);
    // The two contexts were saved one by one, not through the store, so the number of sections to
    // load has to be set here.
    profile->WriteInt(QStringLiteral("Context"), QStringLiteral("Count"), 2);
    CWindowContexts contexts;
    // Asking for an unknown id creates its context. The count of 1 after loading shows both that
    // id 5 was dropped and that the two sections with id 77 became one entry.
    contexts.Get(5);
    contexts.Load(*profile);
    ASSERT_EQ(contexts.Count(), 1u) << "loading replaces what the store held";
    EXPECT_EQ(contexts.Get(77).values.at(QStringLiteral("x")), 2);
    // Id 12 is added after 77 but saved ahead of it: section numbers follow the order of the ids,
    // not of creation, and can change from one save to the next.
    contexts.Get(12);
    contexts.Save(*profile);
    EXPECT_EQ(profile->GetInt(QStringLiteral("Context"), QStringLiteral("Count")), 2);
    EXPECT_EQ(profile->GetInt(QStringLiteral("Context\\1"), QStringLiteral("ID")), 12) << "ascending ids";
    EXPECT_EQ(profile->GetInt(QStringLiteral("Context\\2"), QStringLiteral("ID")), 77);
}

TEST_F(WindowContextTest, NewContextsStartAtAQuarterOfTheMainWindow) {
    CWindowContexts contexts;
    // Half of each side makes a quarter of the area. The odd sizes show the rounding: 801 by 601
    // becomes 400 by 300, not 401 by 301.
    contexts.SetMainWindowClientRect([] { return std::optional<QRect>(QRect(0, 0, 801, 601)); });
    // This reference is used only before the Load below, which replaces what the store holds.
    const S_WINDOWCONTEXT& c = contexts.Get(3);
    EXPECT_EQ(c.placement.normalRight, 400);
    EXPECT_EQ(c.placement.normalBottom, 300);
    EXPECT_EQ(c.placement.showCmd, 0u);

    // A stored context whose position cannot be read keeps the one a new context gets.
    S_WINDOWCONTEXT stored;
    stored.values[QStringLiteral("x")] = 1;
    stored.Save(*profile, 1, 9);
    // Only the position is spoiled, after a normal save, so the number x must still load while the
    // placement falls back to 400 from the main window.
    profile->WriteBinary(QStringLiteral("Context\\1"), QStringLiteral("Position"), QByteArray(40, 0));
    profile->WriteInt(QStringLiteral("Context"), QStringLiteral("Count"), 1);
    contexts.Load(*profile);
    EXPECT_EQ(contexts.Get(9).placement.normalRight, 400);
    EXPECT_EQ(contexts.Get(9).values.at(QStringLiteral("x")), 1);

    CWindowContexts plain;
    EXPECT_EQ(plain.Get(3).placement.normalRight, 0) << "without a main window a new context starts at zeros";
}

TEST_F(WindowContextTest, StatusLinesCopyAsFarAsBothSidesGo) {
    S_WINDOWCONTEXT c;
    S_STATUSLINE a, b, d;
    a.mode = 1;
    b.mode = 2;
    d.mode = 0;
    // The stored list takes the length of the list passed in: three lines here, two after the
    // second call.
    c.SetStatusLines({&a, &b, &d});
    ASSERT_EQ(c.statusLines.size(), 3u);
    S_STATUSLINE x, y, z, w;
    // The 9 is a marker. If the second SetStatusLines left the old third line in place, z would
    // receive the mode 0 of d.
    z.mode = 9;
    c.GetStatusLines({&x, &y});
    EXPECT_EQ(x.mode, 1);
    EXPECT_EQ(y.mode, 2);
    c.SetStatusLines({&a, &b});
    c.GetStatusLines({&x, &y, &z, &w});
    EXPECT_EQ(z.mode, 9) << "lines beyond the stored ones stay untouched";
}

TEST_F(WindowContextTest, ViewModesReadOnlyWhatWasStored) {
    S_WINDOWCONTEXT c;
    // The float is written with six decimals, but it does not round-trip: 2.5 comes back as 1,
    // while the 0.0 further down comes back as 0.
    S_TYPESVIEWMODE types{true, 2.5f, false, true, 7};
    StoreViewMode(c, types);
    EXPECT_EQ(c.texts.at(QStringLiteral("TypesTableMode")), QStringLiteral("1,2.500000,0,1,7"));
    S_TYPESVIEWMODE back;
    RestoreViewMode(c, back);
    EXPECT_TRUE(back.flag);
    EXPECT_EQ(back.value, 1.0f);
    EXPECT_TRUE(back.third);
    EXPECT_EQ(back.number, 7);
    c.texts[QStringLiteral("TypesTableMode")] = QStringLiteral("1,0.0");
    // The text holds two of the five values. The record starts with the opposite of both, so the
    // first two fields must change and the other three must keep what they had.
    S_TYPESVIEWMODE partial{false, 1.0f, true, true, 3};
    RestoreViewMode(c, partial);
    EXPECT_TRUE(partial.flag);
    EXPECT_EQ(partial.value, 0.0f);
    EXPECT_TRUE(partial.second && partial.third);
    EXPECT_EQ(partial.number, 3);

    c.texts[QStringLiteral("GroupsTableMode")] = QStringLiteral("1,0,1,0,42,1");
    S_GROUPSVIEWMODE groups;
    // The sixth value in the text is 1, so starting from false would reveal it being read into
    // this field.
    groups.fifth = false;
    RestoreViewMode(c, groups);
    EXPECT_TRUE(groups.flags[0] && groups.flags[2]);
    EXPECT_EQ(groups.number, 42);
    EXPECT_FALSE(groups.fifth) << "six values set the first four flags and the integer only";

    // Two values for three flags are accepted: the first two are cleared and the third stays true.
    S_PLANETSVIEWMODE planets{{true, true, true}};
    c.texts[QStringLiteral("PlanetsTableMode")] = QStringLiteral("0,0");
    RestoreViewMode(c, planets);
    EXPECT_FALSE(planets.flags[0] || planets.flags[1]);
    EXPECT_TRUE(planets.flags[2]);

    // Races differ from planets here: one value where two are expected is refused as a whole, so
    // even the first flag keeps its value.
    S_RACESVIEWMODE races{{true, true}};
    c.texts[QStringLiteral("RacesTableMode")] = QStringLiteral("0");
    RestoreViewMode(c, races);
    EXPECT_TRUE(races.flags[0]) << "races need exactly two values";

    S_PLANETCALCVIEWMODE calc;
    RestoreViewMode(c, calc);  // missing: made empty, record unchanged
    EXPECT_EQ(calc.mode, 0);
    EXPECT_TRUE(c.texts.count(QStringLiteral("PlanetCalcViewMode")));
    // Storing replaces the empty text that the failed restore left behind, so the next restore
    // finds the 3.
    StoreViewMode(c, S_PLANETCALCVIEWMODE{3});
    RestoreViewMode(c, calc);
    EXPECT_EQ(calc.mode, 3);
}

TEST_F(WindowContextTest, OpenChatRoomsStopAtTheFirstIncompleteRoom) {
    S_WINDOWCONTEXT c;
    // The second room has an empty field, which is written as two tabs in a row. Reading must keep
    // it, or "z" would move into second place and the room would come up one field short.
    const std::vector<S_CHATROOMENTRY> rooms{{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), 4},
                                             {QStringLiteral("x"), QString(), QStringLiteral("z"), -1}};
    StoreChatRooms(c, rooms);
    EXPECT_EQ(c.texts.at(QStringLiteral("OpenChatRooms")), QStringLiteral("2\na\tb\tc\t4\nx\t\tz\t-1\n"));
    std::vector<S_CHATROOMENTRY> back;
    RestoreChatRooms(c, back);
    EXPECT_EQ(back, rooms);
    // The count promises nine rooms but the text has two lines, and the second has three fields
    // instead of four. Reading stops there and keeps the first room.
    c.texts[QStringLiteral("OpenChatRooms")] = QStringLiteral("9\na\tb\tc\t4\nd\te\t5\n");
    back.clear();
    RestoreChatRooms(c, back);
    ASSERT_EQ(back.size(), 1u);
    // A count with no room lines after it yields no rooms.
    c.texts[QStringLiteral("OpenChatRooms")] = QStringLiteral("1");
    back.clear();
    RestoreChatRooms(c, back);
    EXPECT_TRUE(back.empty());
}

}  // namespace
