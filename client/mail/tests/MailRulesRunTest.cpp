/*
 * Checks how mail rules pick index entries and what a run of rules does to a mail folder on disk.
 * The selection tests hand a small XML tree to static functions of CMailStore and compare the file
 * attributes that come back. The run tests start from a root index with three messages, pass a
 * rule list through ApplyMailRules and then read the index files and message files again. Rules
 * act in list order, so what one rule moves away is no longer there for the next.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/foundation/Log.h"
#include "client/mail/MailStore.h"
#include "client/mail/tests/MailTestSupport.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {
// Fields without a parameter keep the defaults of S_MAILRULE. The run tests rely on a rule being
// enabled by default.
S_MAILRULE Rule(int mode, int expression, int moveType = 0, const char* folder = "") {
    S_MAILRULE r;
    r.Mode = mode;
    r.Expression = expression;
    r.MoveType = moveType;
    r.Folder = QString::fromUtf8(folder);
    return r;
}
// Keeps order and duplicates, so comparing the result also checks that entries are selected in
// document order.
std::vector<std::string> Files(const std::vector<pugi::xml_node>& nodes) {
    std::vector<std::string> out;
    for (pugi::xml_node n : nodes) out.push_back(n.attribute("file").value());
    return out;
}
}  // namespace

// ---- which entries a rule selects ------------------------------------------------------------------

TEST(MailRuleSelection, ConditionsAndTheUnreadTestOfMarking) {
    pugi::xml_document doc;
    // The entries differ in what the conditions look at: b writes its turn as "07", c has a
    // capital in its type and a quote in its sender, and d lacks type, races and status.
    doc.load_string(
        "<root>"
        "<message file=\"a\" type=\"wall\" turn=\"7\" from_race=\"Zorg\" to_race=\"Me\" status=\"received\"/>"
        "<message file=\"b\" type=\"private\" turn=\"07\" from_race=\"Me\" to_race=\"Zorg\" status=\"normal\"/>"
        "<message file=\"c\" type=\"Wall\" turn=\"8\" from_race='Q\"x' to_race=\"C\" status=\"received\"/>"
        "<message file=\"d\" turn=\"7\"/>"
        "</root>");
    const pugi::xml_node root = doc.child("root");
    // Mode 1 narrows a selection to status "received", while modes 0 and 2 ignore the status.
    // Expression 0 takes everything, 1 compares the type, 2 the sender, 3 the recipient, 4 either
    // of the two, 5 the turn, and 6 matches nothing. For example 0/4 with "Zorg" gives a (sender)
    // and b (recipient), and 1/4 drops b because its status is "normal".
    struct Case {
        int mode, expression;
        const char *type, *from, *to, *fromTo;
        int turn;
        std::vector<std::string> files;
    } cases[] = {
        {0, 0, "", "", "", "", 0, {"a", "b", "c", "d"}},
        {1, 0, "", "", "", "", 0, {"a", "c"}},
        {2, 1, "wall", "", "", "", 0, {"a"}},  // types compare exactly
        {1, 1, "private", "", "", "", 0, {}},
        {0, 2, "", "A, B;;Zorg", "", "", 0, {"a"}},
        {0, 2, "", " ,;\t", "", "", 0, {}},  // only separators: nothing
        {0, 3, "", "", "Zorg", "", 0, {"b"}},
        {0, 4, "", "", "", "Zorg", 0, {"a", "b"}},
        {1, 4, "", "", "", "Zorg", 0, {"a"}},
        {0, 2, "", "Q\"x", "", "", 0, {"c"}},  // a quote in a name matches only itself
        {0, 2, "", "\"", "", "", 0, {}},
        {0, 5, "", "", "", "", 7, {"a", "d"}},  // "07" is not 7
        {0, 5, "", "", "", "", -1, {}},
        {0, 6, "", "", "", "", 0, {}},
    };
    for (const Case& c : cases) {
        S_MAILRULE r = Rule(c.mode, c.expression);
        r.Type = c.type;
        r.From = c.from;
        r.To = c.to;
        r.FromTo = c.fromTo;
        r.Turn = c.turn;
        EXPECT_EQ(Files(CMailStore::SelectByRule(root, r)), c.files) << c.mode << "/" << c.expression;
    }
}

TEST(MailRuleSelection, RaceListsSplitAtEverySeparator) {
    // A space separates names just as a comma, semicolon or tab does, and the empty pieces from
    // ";;" and the trailing space are dropped.
    EXPECT_EQ(CMailStore::SplitRaceList("A, B;;C\tD "), QStringList({"A", "B", "C", "D"}));
    EXPECT_TRUE(CMailStore::SplitRaceList(" ;,\t").isEmpty());
}

TEST(MailRuleLists, DialogListSplitsIntoGameAndProgramRulesWithoutDeletedOnes) {
    std::vector<S_MAILRULE> given(4);
    given[0].Name = "g1";
    given[0].Local = true;
    given[1].Name = "p1";
    given[2].Name = "gone";
    given[2].Local = true;
    given[2].Deleted = true;
    given[3].Name = "g2";
    given[3].Local = true;
    // Both lists start with a rule of the wrong kind, so the sizes checked below hold only if old
    // contents are replaced rather than added to.
    std::vector<S_MAILRULE> game{given[1]}, program{given[0]};
    CMailStore::SplitMailRules(given, game, program);
    ASSERT_EQ(game.size(), 2u);
    EXPECT_EQ(game[0].Name, "g1");
    EXPECT_EQ(game[1].Name, "g2");
    ASSERT_EQ(program.size(), 1u);
    EXPECT_EQ(program[0].Name, "p1");
}

// ---- running rules over the root folder -----------------------------------------------------------

class MailRulesRun : public CMailFolderFixture {
protected:
    // The base SetUp must run first, since it creates the folder that m_mail names. The messages
    // cover one unread, one read and one unsent status, and each file holds its own name as text.
    void SetUp() override {
        CMailFolderFixture::SetUp();
        WriteIndex(QString(), Msg("a", "received", "turn=\"12\" from_race=\"Zorg\"") +
                                  Msg("b", "normal", "turn=\"12\" from_race=\"Kri\"") +
                                  Msg("c", "new", "turn=\"13\" from_race=\"Zorg\""));
        for (const char* f : {"a", "b", "c"}) WriteFile(m_mail + f, f);
    }
    bool Run(const std::vector<S_MAILRULE>& rules) { return CMailStore(m_mail, m_index).ApplyMailRules(rules); }
};

TEST_F(MailRulesRun, DisabledRuleChangesNothing) {
    // If enabled, this rule would delete all three messages.
    S_MAILRULE r = Rule(2, 0);
    r.Enable = false;
    const QByteArray before = ReadFile(m_mail + "index.xml");
    EXPECT_TRUE(Run({r}));
    EXPECT_EQ(ReadFile(m_mail + "index.xml"), before);  // not even rewritten
    EXPECT_EQ(Entries().size(), 3u);
    EXPECT_TRUE(Exists("a"));
}

TEST_F(MailRulesRun, MarkingReadTouchesOnlyUnreadEntries) {
    // Only a changes, from "received" to "normal"; the unsent c keeps "new".
    EXPECT_TRUE(Run({Rule(1, 0)}));
    EXPECT_THAT(Entries(),
                ElementsAre("file=a,status=normal,turn=12,from_race=Zorg", "file=b,status=normal,turn=12,from_race=Kri",
                            "file=c,status=new,turn=13,from_race=Zorg"));
}

TEST_F(MailRulesRun, MovingEverythingPutsTheMessagesInReverseOrder) {
    // Box does not exist yet, so the run has to create the folder and its index. The root order a,
    // b, c arrives as c, b, a with all attributes kept.
    EXPECT_TRUE(Run({Rule(0, 0, 0, "Box")}));
    EXPECT_THAT(Entries(), IsEmpty());
    EXPECT_THAT(Entries("Box/"),
                ElementsAre("file=c,status=new,turn=13,from_race=Zorg", "file=b,status=normal,turn=12,from_race=Kri",
                            "file=a,status=received,turn=12,from_race=Zorg"));
    EXPECT_TRUE(Exists("Box/a"));
    EXPECT_FALSE(Exists("a"));
}

TEST_F(MailRulesRun, TargetsPerTurnAndPerSenderCreateEveryLevel) {
    // Move type 1 adds the turn as a subfolder, so turn 12 sends a and b to Turns/12.
    S_MAILRULE perTurn = Rule(0, 5, 1, "Turns");
    perTurn.Turn = 12;
    // Move type 2 adds the sender instead. Both kinds of slash separate levels and the trailing
    // one adds no empty level: c, the only message left by the first rule, lands in A/B/Zorg.
    S_MAILRULE perSender = Rule(0, 0, 2, "A/B\\");
    EXPECT_TRUE(Run({perTurn, perSender}));
    EXPECT_TRUE(Exists("Turns/12/a"));
    EXPECT_TRUE(Exists("Turns/12/b"));
    EXPECT_TRUE(Exists("A/B/Zorg/c"));
    EXPECT_EQ(Entries("Turns/12/").size(), 2u);
    EXPECT_THAT(Entries(), IsEmpty());
}

TEST_F(MailRulesRun, MoveWithoutTargetLeavesTheMessage) {
    // An empty folder name and a move type outside the known ones both leave a rule without a
    // target. That is no failure: the run still returns true, and Box is not even created.
    EXPECT_TRUE(Run({Rule(0, 0, 0, ""), Rule(0, 0, 7, "Box")}));
    EXPECT_EQ(Entries().size(), 3u);
    EXPECT_TRUE(Exists("a"));
    EXPECT_FALSE(Exists("Box"));
}

TEST_F(MailRulesRun, RuleFolderThatCannotBeMadeEndsTheRun) {
    // A plain file of this name makes it impossible to create a folder below it.
    WriteFile(m_mail + "Blocked", "a file where a folder should go");
    ClearRecentLog();
    EXPECT_FALSE(Run({Rule(0, 0, 0, "Blocked/Sub"), Rule(2, 0)}));
    EXPECT_EQ(Entries().size(), 3u);  // the delete rule after it did not run
    ASSERT_FALSE(RecentLogLines().isEmpty());
    EXPECT_TRUE(RecentLogLines().last().contains("Blocked/Sub"));
    // A target above the mail folder fails the run as well, before any folder is made there.
    EXPECT_FALSE(Run({Rule(0, 0, 0, "../Out")}));
    EXPECT_FALSE(QFile::exists(m_temp.path() + "/Out"));
}

TEST_F(MailRulesRun, SenderNamesNeverLeaveTheMailFolder) {
    // A sender becomes a single folder name with its slashes replaced, so "../../x" turns into
    // ".._.._x". The file name of the third entry points out of the mail folder.
    WriteIndex(QString(), Msg("a", "received", "from_race=\"../../x\"") + Msg("b", "received", "from_race=\"..\"") +
                              Msg("../c", "received", "from_race=\"Zorg\""));
    // With a real file at the place "../c" points to, a move that followed the name would succeed
    // and be noticed.
    WriteFile(m_temp.path() + "/c", "outside");
    EXPECT_TRUE(Run({Rule(0, 0, 2, "")}));
    EXPECT_TRUE(Exists(".._.._x/a"));
    EXPECT_TRUE(Exists("b"));  // ".." names no folder: the message stays
    EXPECT_TRUE(QFile::exists(m_temp.path() + "/c"));
    EXPECT_THAT(Entries(),
                ElementsAre("file=b,status=received,from_race=..", "file=../c,status=received,from_race=Zorg"));
}

TEST_F(MailRulesRun, DeletingRemovesFileAndEntryButKeepsEntriesWhoseFileStays) {
    // With its file already gone, b cannot be deleted, and its entry stays although the rule
    // selects it.
    QFile::remove(m_mail + "b");
    S_MAILRULE r = Rule(2, 2);
    // The space splits this into two senders, which together match all three messages.
    r.From = "Zorg Kri";
    EXPECT_TRUE(Run({r}));
    EXPECT_FALSE(Exists("a"));
    EXPECT_FALSE(Exists("c"));
    EXPECT_THAT(Entries(), ElementsAre("file=b,status=normal,turn=12,from_race=Kri"));
}

TEST_F(MailRulesRun, MissingRootIndexRunsNothing) {
    // Without a root index the run fails early: it neither starts an empty index nor creates the
    // rule's target folder.
    QFile::remove(m_mail + "index.xml");
    EXPECT_FALSE(Run({Rule(0, 0, 0, "Box")}));
    EXPECT_FALSE(Exists("index.xml"));
    EXPECT_FALSE(Exists("Box"));
}
