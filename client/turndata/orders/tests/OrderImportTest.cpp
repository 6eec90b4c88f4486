// Importing whole order texts: splitting into lines, the order line records,
// reading them back, appending, reverting to the report and importing again.
#include <set>

#include "client/foundation/Text.h"
#include "client/turndata/orders/tests/OrderFixture.h"

namespace {

// One text that uses every command letter, with lines that create groups,
// ship types, sciences and fleets, copy records and write texts.
const std::u16string kAllCommands =
    u"# turn 5 orders\r\n"
    u"A Rigel\r\nW Vega\r\nV Rigel\r\n"
    u"B 1 2\r\nJ 3 Gold 2\r\nJ Red Green\r\nG 9 Rigel\r\nK 4\r\n"
    u"S 1 Terra\r\nS max Venus\r\nX 2 drive\r\n"
    u"L 2 mat\r\nU 2\r\n"
    u"N Mars Kappa\r\nP Kappa Warp\r\nR Venus col Kappa\r\n"
    u"D Frigate 10 3 2 5 4\r\nH Sci 0.25 0.25 0.25 0.25\r\nT Drone Probe\r\n"
    u"O CODE KOI8\r\nQ x y z\r\nZ AW\r\nC unknown\r\nB 77\r\n";

std::u16string U(const S_ORDERLINE& l) { return l.line; }

TEST(OrderImport, LinesAreSplitAtCarriageReturnsOrLineFeeds) {
    struct {
        std::u16string text;
        std::vector<std::u16string> lines;
    } cases[] = {
        {u"a 5\r\n\r\nS 12 Mars\r\n", {u"a 5", u"S 12 Mars"}},
        {u"# one\n# two\n", {u"# one", u"# two"}},
        {u"# one\r\n# two\n# three", {u"# one", u"# two", u"# three"}},  // both kinds of line end in one text
        // Dialogs write some lines with CR LF and others with a bare LF: two
        // orders so joined stay two orders, never one line glued together.
        {u"P Mars ship Cruiser\r\nD Old\nB 1 2\r\n", {u"P Mars ship Cruiser", u"D Old", u"B 1 2"}},
        {u"# cut\x0001 here\n#\x0001", {u"# cut", u"#"}},
        {u"\n\n\n", {}},
    };
    for (const auto& c : cases) {
        COrderTurn turn;
        ASSERT_TRUE(turn.Import(c.text));
        std::vector<std::u16string> lines;
        for (const S_ORDERLINE& l : turn.Orders()) lines.push_back(U(l));
        EXPECT_EQ(Val(lines), Val(c.lines)) << QString::fromStdU16String(c.text).toStdString();
    }
}

TEST(OrderImport, EachLineKeepsItsTextNormalisedFormStatusAndMessage) {
    COrderTurn turn;
    ASSERT_TRUE(turn.Import(u"a Rigel\r\n   \r\n\tSend 1 Terra\r\nB 7 3 9\r\nZ AWz\r\nC 1\r\n"));
    const std::vector<S_ORDERLINE> lines = turn.Orders();
    ASSERT_EQ(Val(lines.size()), Val(6u));
    // The letter is upper-cased for the command; the line is stored as written.
    EXPECT_EQ(Val(lines[0].line), Val(u"a Rigel"));
    EXPECT_EQ(Val(lines[0].normalized), Val(u"A Rigel"));
    EXPECT_EQ(Val(lines[0].status), Val(255));
    EXPECT_TRUE(lines[0].message.empty());
    EXPECT_EQ(Val(lines[0].length), Val(8));
    // Blanks only: a record with nothing in it.
    EXPECT_TRUE(lines[1].line.empty());
    EXPECT_TRUE(lines[1].normalized.empty());
    EXPECT_EQ(Val(lines[1].status), Val(255));
    EXPECT_EQ(Val(lines[1].length), Val(1));
    EXPECT_EQ(Val(lines[2].normalized), Val(u"S 1 #3"));
    EXPECT_EQ(Val(lines[3].status), Val(4));
    EXPECT_EQ(Val(lines[3].message), Val(u"40073   "));
    EXPECT_TRUE(lines[3].normalized.empty());
    EXPECT_EQ(Val(lines[4].normalized), Val(u"Z AW"));
    EXPECT_EQ(Val(lines[4].status), Val(1));
    EXPECT_EQ(Val(lines[4].message), Val(u"40111 z  "));
    EXPECT_EQ(Val(lines[5].message), Val(u"40112 C  "));
}

TEST(OrderImport, ASecondImportAppendsAndSeesTheFirst) {
    COrderTurn turn;
    ASSERT_TRUE(turn.Import(u"B 1 2\n"));
    ASSERT_TRUE(turn.Import(u"S max Terra\n"));
    const std::vector<S_ORDERLINE> lines = turn.Orders();
    ASSERT_EQ(Val(lines.size()), Val(2u));
    EXPECT_EQ(Val(lines[0].normalized), Val(u"B 1 2"));
    EXPECT_EQ(Val(lines[1].normalized), Val(u"S 10 #3")) << "group 10 was made by the first import";
    EXPECT_EQ(Val(turn.Groups(u"Alpha").at(10).state), Val(GS_LAUNCHED));
}

TEST(OrderImport, ADatabaseThatCannotBeMappedStoresNothing) {
    CGameDB closed;
    EXPECT_FALSE(COrderImporter::ImportOrders(closed, u"# x\n"));
}

TEST(OrderImport, RevertingLeavesTheReportPagesAsTheyWere) {
    COrderTurn turn;
    const std::map<int32_t, QByteArray> before = UsedPages(turn.Bytes());
    ASSERT_TRUE(turn.Import(kAllCommands));
    const std::vector<S_ORDERLINE> lines = turn.Orders();
    int applied = 0;
    for (const S_ORDERLINE& l : lines) applied += l.message.empty() && !l.normalized.empty();
    EXPECT_GE(Val(applied), Val(20)) << "the text should change the turn in many ways";
    ASSERT_NE(Val(UsedPages(turn.Bytes())), Val(before));

    ASSERT_TRUE(turn.DB().RevertToReport());
    const std::map<int32_t, QByteArray> after = UsedPages(turn.Bytes());
    for (const auto& [page, bytes] : before) {
        ASSERT_TRUE(after.count(page)) << "page " << page << " was freed";
        EXPECT_TRUE(after.at(page) == bytes) << "page " << page << " differs";
    }
    for (const auto& [page, bytes] : after) EXPECT_TRUE(before.count(page)) << "page " << page << " is still in use";
    EXPECT_TRUE(turn.Orders().empty());
    EXPECT_EQ(Val(turn.Planet(u"Mars").materials), Val(50.0f));
    EXPECT_EQ(Val(turn.Groups(u"Alpha").size()), Val(7u));
}

TEST(OrderImport, ImportingTheSameTextTwiceGivesTheSameDatabase) {
    COrderTurn turn;
    ASSERT_TRUE(turn.Import(kAllCommands));
    const QByteArray first = turn.Bytes();
    const std::vector<S_ORDERLINE> firstLines = turn.Orders();
    ASSERT_TRUE(turn.DB().RevertToReport());
    ASSERT_TRUE(turn.Import(kAllCommands));
    EXPECT_TRUE(turn.Bytes() == first);
    const std::vector<S_ORDERLINE> secondLines = turn.Orders();
    ASSERT_EQ(Val(secondLines.size()), Val(firstLines.size()));
    for (size_t i = 0; i < firstLines.size(); ++i) {
        EXPECT_EQ(Val(secondLines[i].normalized), Val(firstLines[i].normalized));
        EXPECT_EQ(Val(secondLines[i].status), Val(firstLines[i].status));
        EXPECT_EQ(Val(secondLines[i].message), Val(firstLines[i].message));
    }
}

TEST(OrderImport, TheWholeTextIsJudgedLineByLine) {
    COrderTurn turn;
    ASSERT_TRUE(turn.Import(kAllCommands));
    std::vector<std::u16string> normalized;
    for (const S_ORDERLINE& l : turn.Orders())
        normalized.push_back(l.normalized + (l.message.empty() ? u"" : u" !" + l.message));
    const std::vector<std::u16string> expected = {u"# turn 5 orders",
                                                  u"A Rigel",
                                                  u"W Vega",
                                                  u"V Rigel",
                                                  u"B 1 2",
                                                  u"J 3 Gold 2",
                                                  u"J Red Green",
                                                  u"G 9 Rigel",
                                                  u"K 4",
                                                  u"S 1 #3",
                                                  u"S 11 #2",
                                                  u"X 2 DRIVE",
                                                  u"L 2 MAT",
                                                  u"U 2",
                                                  u"N Mars Kappa",
                                                  u"P #1 Warp",
                                                  u"R Venus COL #1",
                                                  u"D Frigate 10.00 3 2.00 5.00 4.00",
                                                  u"H Sci 0.25 0.25 0.25 0.25",
                                                  u"T Drone Probe",
                                                  u"O CODE KOI8",
                                                  u"Q x y z",
                                                  u"Z AW",
                                                  u" !40112 C  ",
                                                  u" !40076 77  "};
    EXPECT_EQ(Val(normalized), Val(expected));
}

}  // namespace

namespace {

TEST(OrderImport, ALongTextGrowsTheFileAndKeepsEveryLine) {
    COrderTurn turn;
    const qint64 size = turn.game.FileSize();
    std::u16string text;
    for (int i = 0; i < 600; ++i)
        text += u"# a remark long enough to take a few string chunks, number " + QString::number(i).toStdU16String() +
                u"\r\nB 1 1\r\n";
    ASSERT_TRUE(turn.Import(text));
    EXPECT_GT(Val(turn.game.FileSize()), Val(size));
    const std::vector<S_ORDERLINE> lines = turn.Orders();
    ASSERT_EQ(Val(lines.size()), Val(1200u));
    EXPECT_EQ(Val(lines[1198].line), Val(u"# a remark long enough to take a few string chunks, number 599"));
    // Five ships split one by one: four lines split, the later ones find one ship left.
    EXPECT_EQ(Val(lines[7].normalized), Val(u"B 1 1"));
    EXPECT_EQ(Val(lines[9].normalized), Val(u"B 1"));
    EXPECT_EQ(Val(lines[1199].normalized), Val(u"B 1"));
    EXPECT_EQ(Val(turn.Groups(u"Alpha").size()), Val(7u + 4u));
}

}  // namespace

namespace {

// A race the report shows without ships or designs has no chains at all.
S_STORAGELINK AddBareRace(COrderTurn& turn, const std::u16string& name) {
    CObjectLock<CGameDB> lock(&turn.DB());
    CGameDBView view(turn.DB(), CGameDBView::AllAccess);
    const S_STORAGELINK race = CTurnDBBuilder(view).AddRace(name, 1);
    turn.races[name] = race;
    turn.DB().DropCaches();
    return race;
}

TEST(OrderImport, ChainsStartedForARaceAreFoundThroughEveryCopyOfItsRecord) {
    COrderTurn turn;
    AddBareRace(turn, u"Nova");
    // The war gives Nova's record a newer copy before its chains exist.
    ASSERT_TRUE(turn.Import(u"W Nova\nG 2 Nova\n"));
    const std::vector<S_ORDERLINE> lines = turn.Orders();
    ASSERT_EQ(Val(lines.size()), 2u);
    EXPECT_EQ(Val(lines[1].normalized), u"G 2 Nova");
    EXPECT_EQ(Val(turn.Groups(u"Nova").size()), 1u);
    EXPECT_FALSE(turn.DB().FindGroup(u"Nova", 0).IsNone()) << "the lookup reads the newest copy's chains";
    EXPECT_FALSE(turn.DB().FindShipType(u"Nova", u"Hauler").IsNone());
}

TEST(OrderImport, RepeatedCheckingDoesNotGrowTheFile) {
    COrderTurn turn;
    AddBareRace(turn, u"Nova");
    const std::u16string text = u"G 2 Nova\nJ 1 Gold\nD Frigate 1 0 0 0 1\nH Sci 1 0 0 0\nB 1 1\n" + kAllCommands;
    ASSERT_TRUE(turn.Import(text));
    const std::vector<S_ORDERLINE> first = turn.Orders();
    ASSERT_TRUE(turn.DB().RevertToReport());
    const qint64 size = turn.game.FileSize();
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(turn.Import(text));
        ASSERT_TRUE(turn.DB().RevertToReport());
    }
    EXPECT_EQ(Val(turn.game.FileSize()), size);
    ASSERT_TRUE(turn.Import(text));
    const std::vector<S_ORDERLINE> again = turn.Orders();
    ASSERT_EQ(Val(again.size()), first.size());
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(Val(again[i].normalized), first[i].normalized) << i;
}

TEST(OrderRules, RevertingAGiftToARaceWithoutGroupsLeavesTheReportAsItWas) {
    COrderTurn turn;
    AddBareRace(turn, u"Nova");  // no ship types, no groups
    const std::map<int32_t, QByteArray> before = UsedPages(turn.Bytes());
    ASSERT_TRUE(turn.Import(u"G 1 Nova\nG 3 Nova 2\nJ 2 Gold\n"));
    ASSERT_FALSE(turn.Groups(u"Nova").empty());
    ASSERT_TRUE(turn.DB().RevertToReport());
    const std::map<int32_t, QByteArray> after = UsedPages(turn.Bytes());
    EXPECT_EQ(Val(after.size()), Val(before.size()));
    for (const auto& [page, bytes] : before) EXPECT_TRUE(after.count(page) && after.at(page) == bytes) << page;
    EXPECT_TRUE(turn.Race(u"Nova").groups.IsNone());
    EXPECT_TRUE(turn.Race(u"Nova").shipTypes.IsNone());
    // Imported again, the turn is as the first import left it.
    ASSERT_TRUE(turn.Import(u"G 1 Nova\n"));
    EXPECT_EQ(Val(turn.Groups(u"Nova").size()), Val(1u));
}

}  // namespace

// What ImportOrders does, with every line applied on its own as a single
// line is (no state shared between lines): the order records, the line and
// message texts and the line's effects, in the same order.
void ImportLineByLine(CGameDB& db, const std::u16string& text) {
    CObjectLock<CGameDB> lock(&db);
    CGameDBView view(db, CGameDBView::AllAccess);
    const S_STORAGELINK chain = view.FirstPage(RK_ORDER, kKeyReport);
    for (std::u16string piece : SplitLines(text)) {
        if (piece.empty()) continue;
        const S_ORDERRECORD blank{};
        const S_STORAGELINK record = view.AppendPlain(RK_ORDER, chain, &blank);
        char16_t letter = piece[piece.find_first_not_of(u" \t")];
        if (letter >= u'a' && letter <= u'z') letter = char16_t(letter - 32);
        const S_STORAGELINK lineLink = view.WriteString(piece, kKeyOrders);
        S_STORAGELINK normalized;
        const S_ORDEROUTCOME out = COrderImporter::ApplyOrderLine(view, piece, letter, normalized);
        const S_STORAGELINK message =
            out.HasMessage() ? view.WriteString(out.MessageText().toStdU16String(), kKeyOrders) : S_STORAGELINK();
        S_ORDERRECORD* r = view.RecordAt<RK_ORDER>(record);
        ASSERT_NE(r, nullptr);
        r->text = lineLink;
        r->normalized = normalized;
        r->status = out.status;
        r->message = message;
    }
}

// The turn imports the text whole, then again line by line from its report:
// the same file and the same lines with the same messages.
void ExpectTheSameAsLineByLine(COrderTurn& turn, const std::u16string& text) {
    ASSERT_TRUE(turn.Import(text));
    const QByteArray whole = turn.Bytes();
    const std::vector<S_ORDERLINE> wholeLines = turn.Orders();
    ASSERT_TRUE(turn.DB().RevertToReport());
    ImportLineByLine(turn.DB(), text);
    EXPECT_TRUE(turn.Bytes() == whole);
    const std::vector<S_ORDERLINE> lines = turn.Orders();
    ASSERT_EQ(Val(lines.size()), Val(wholeLines.size()));
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(Val(lines[i].normalized), Val(wholeLines[i].normalized)) << i;
        EXPECT_EQ(Val(lines[i].message), Val(wholeLines[i].message)) << i;
    }
}

TEST(OrderImport, AWholeTextLeavesTheFileAsItsLinesAppliedOneByOneDo) {
    // The import shares group numbers, fleet members and the race caches between
    // its lines; nothing of that may show in the file.
    const std::u16string texts[] = {
        kAllCommands,
        u"B 1 2\nB max 1\nS max Terra\nJ max Red\nJ 1 Red 1\nK max\nB 3\nJ 3 Red\nG 4 Rigel 1\nG 4 Rigel\n"
        u"J Red Blue\nS Blue Venus\nS Red Terra\nD Frigate 10 3 2 5 4\nJ 2 Gold\nG 2 Rigel\n"
        u"B 9 1\nD Frigate\nH Sci 0.25 0.25 0.25 0.25\nH Sci\nP Venus Sci\nT Hauler Freighter\n"
        u"L 7 mat\nX 1 all\nX max drive 1 2\nJ 5 Gold\nJ 9 Gold\nK 1 2\nU 2\nG 1 Vega\nJ Gold Red\n",
        // Fleets named by earlier lines, merged on and named again once gone.
        u"J 1 Red\nJ Red Blue\nJ 3 Blue\nJ Blue Green\nJ 4 Green\nS Green Venus\nJ Green Red\nS Red Terra\n"
        u"J 2 Blue\nS Blue Rigel\nK max\nJ Red Gold\nS Gold Vega\n",
    };
    for (const std::u16string& text : texts) {
        COrderTurn turn;
        ExpectTheSameAsLineByLine(turn, text);
    }
}

// A report may list a race's groups out of number order, and one number twice:
// the import finds each group as a line applied on its own finds it (of one
// number the last in chain order).
TEST(OrderImport, GroupsNumberedOutOfOrderOrTwiceAreFoundAsByALineOnItsOwn) {
    const std::u16string text =
        u"B 3 1\nK 7 1\nJ 3 Red\nS 7 Terra\nX 3 all\nB max 1\nU 2\nG 3 Rigel 1\nJ 7 Gold\nK 3\n";
    COrderTurn turn;
    // Chain order 7 2 3 4 5 7 3: the first and the last group take numbers the chain holds already.
    turn.Patch<RK_GROUP>(turn.alphaGroups.at(1), [](S_GROUPTECHSTATE& g) { g.number = 7; });
    turn.Patch<RK_GROUP>(turn.alphaGroups.at(9), [](S_GROUPTECHSTATE& g) { g.number = 3; });
    ExpectTheSameAsLineByLine(turn, text);
}
