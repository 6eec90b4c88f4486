// The road of orders: the orders message, the marked and sent lines,
// refusals that are reported, and the automated
// player (an external program and the test plug-in) whose orders reach the
// order import and the transport.
#include <gtest/gtest.h>

#include <QProcess>
#include <chrono>

#include "DocumentTestSupport.h"
#include "testsupport/Wait.h"

namespace {

using namespace std::chrono_literals;

// Gives just the texts of the stored lines. The caller names no game key: a default one is handed
// to GetOrderLines, and the fixture has selected its own key in SetUp. Lines posted to the order
// writer show up here only once they are written, so tests flush or poll first.
std::vector<std::u16string> Lines(CZELKDoc& doc) {
    S_GAMEKEY key;
    std::vector<S_ORDERLINE> lines;
    doc.Orders().GetOrderLines(key, lines);
    std::vector<std::u16string> out;
    for (auto& l : lines) out.push_back(l.line);
    return out;
}

class DocumentOrdersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // OnNewDocument below is given an empty S_NEWGAME; the game's name, race and password come
        // from this answer of the host.
        host.m_NewGameAnswer = S_NEWGAME{0, u"Alpha", u"Zorgons", u"pw", u""};
        // The timing is static and outlives each test, so the lock path is set anew to the current
        // temporary folder, which keeps the lock apart from other runs.
        S_TIMINGHOLDER::timing.aiLockPath = dir.filePath("ai.lock");
        doc = std::make_unique<CZELKDoc>(host, S_TIMINGHOLDER::timing);
        ASSERT_TRUE(doc->OnNewDocument(S_NEWGAME{}));
        // Orders are accepted only for a turn that is open, so turn 12 must be imported before a
        // test can add any.
        ASSERT_TRUE(ImportSampleTurn(*doc->GameData().Registry(), 12));
        doc->Selection().SetKey(key);
    }
    struct S_TIMINGHOLDER {
        static inline S_DOCUMENTTIMING timing;
    };
    QTemporaryDir dir;
    CFakeHost host{dir.path()};
    // Declared after dir and host so that it is destroyed first: closing the document still uses
    // both.
    std::unique_ptr<CZELKDoc> doc;
    const S_GAMEKEY key{12, 0, u"Zorgons"};
};

TEST_F(DocumentOrdersTest, SendsTheExactMessageAndMarksTheOrders) {
    // The mixed line ends "\r\r\n" and "\n" must give two lines and no empty one between them;
    // with the marked line, three are counted below.
    ASSERT_TRUE(doc->Orders().AddOrders(key, u"A Krell\r\r\nW Krell\n"));
    EXPECT_EQ(host.m_OrdersChanged.load(), 1);
    EXPECT_EQ(doc->Orders().SendOrders(key, u"A Krell\r\nW Krell\r\n"), ESendResult::Queued);
    auto sent = host.m_Transport.Sent();
    ASSERT_EQ(sent.size(), 1u);
    // The header carries the game's name in lower case, then the password and the turn; "Alpha"
    // with "pw" and turn 12 gives "alpha pw turn 12".
    EXPECT_EQ(sent[0].text, u"#order alpha pw turn 12\r\nA Krell\r\nW Krell\r\n#end\r\n");
    EXPECT_EQ(sent[0].game, u"alpha");
    EXPECT_EQ(sent[0].race.race, u"Zorgons");
    EXPECT_EQ(sent[0].race.password, u"pw");
    EXPECT_EQ(sent[0].race.turn, 12);
    EXPECT_EQ(sent[0].race.section, 0);
    EXPECT_EQ(sent[0].type, 0);
    EXPECT_EQ(sent[0].option, 0);
    // The marked line comes through the game's order writer.
    ASSERT_TRUE(doc->Orders().FlushOrders());
    auto lines = Lines(*doc);
    ASSERT_EQ(lines.size(), 3u);
    // Searching backwards from position 0 tests for a prefix; the rest of the line holds the
    // current time and can't be compared.
    EXPECT_EQ(lines[2].rfind(u"# -------- Marked to send at ", 0), 0u);
}

TEST(OrderLines, MarkedAndSentLineFormats) {
    const QDateTime t(QDate(2026, 3, 4), QTime(5, 6));
    EXPECT_EQ(CDocumentOrders::FormatMarkedLine(t), u"# -------- Marked to send at 03/04/2026 05:06 --------");
    EXPECT_EQ(CDocumentOrders::FormatSentLine(t), u"# ---------- Sent at 03/04/2026 05:06 ----------");
    // An invalid QDateTime yields 0 for day, month and year but -1 for hour and minute, hence the
    // odd "-1:-1".
    EXPECT_EQ(CDocumentOrders::FormatSentLine(QDateTime()), u"# ---------- Sent at 00/00/0000 -1:-1 ----------");
    EXPECT_TRUE(CDocumentOrders::IsSentMarker(CDocumentOrders::FormatSentLine(t)));
    // Both kinds of line begin with "# ---", so the recognition has to go by more than the dashes.
    EXPECT_FALSE(CDocumentOrders::IsSentMarker(CDocumentOrders::FormatMarkedLine(t)));
}

TEST_F(DocumentOrdersTest, RefusedSendingIsReportedAndNeverMarked) {
    doc->Orders().AddOrders(key, u"A Krell\n");
    // A race that is not listed.
    doc->Selection().SetKey(S_GAMEKEY(12, 0, u"Krell"));
    // The refusals are met in turn: first a race that is not listed, then one without a password,
    // then a transport that takes nothing.
    EXPECT_EQ(doc->Orders().SendOrders(doc->Selection().Key(), u"A Zorgons\r\n"), ESendResult::RaceNotListed);
    // A race added from a report has no password until the player gives one.
    EXPECT_TRUE(doc->Races().Add(u"Krell"));
    EXPECT_FALSE(doc->Races().Add(u"Krell"));
    // The second Add of Krell was refused, so the list holds Zorgons from the new game and Krell
    // once.
    EXPECT_EQ(doc->Races().All().size(), 2u);
    EXPECT_EQ(doc->Races().Password(u"Krell"), u"");
    EXPECT_EQ(doc->Orders().SendOrders(doc->Selection().Key(), u"A Zorgons\r\n"), ESendResult::NoPassword);
    // The transport refuses the item.
    doc->Selection().SetKey(key);
    host.m_Transport.Refuse(true);
    EXPECT_EQ(doc->Orders().SendOrders(key, u"A Krell\r\n"), ESendResult::NotQueued);
    EXPECT_TRUE(host.m_Transport.Sent().empty());
    // The line added at the start is still alone: a marked line would claim a sending that never
    // took place.
    EXPECT_EQ(Lines(*doc), std::vector<std::u16string>{u"A Krell"});
    // Three refusals, so at least three log lines; more are allowed.
    EXPECT_GE(host.Log().size(), 3);
    // The password finds its race; lookups are exact.
    EXPECT_EQ(doc->Races().RaceByPassword(u"pw"), u"Zorgons");
    EXPECT_EQ(doc->Races().RaceByPassword(u"PW"), u"");
    // The race is listed as "Zorgons", and a header is not made for a different spelling.
    EXPECT_EQ(doc->Orders().FormatOrderHeader(S_GAMEKEY(3, 0, u"zorgons")), u"");
}

// Shell, program and parameters are joined with single blanks, and blank parts leave no gap. A
// program path with blanks is quoted in the command line but stays one argument without quotes:
// "/opt/my ai/run.sh" counts as one entry of the list. Quoted parameters such as "two words" are
// kept together likewise.
TEST(AutomatedPlayer, CommandLineAndArguments) {
    const struct {
        const char16_t *shell, *exe, *params;
        std::u16string line;
        QStringList args;
    } cases[] = {
        {u"cmd.exe /c",
         u"C:\\My AI\\ai.exe",
         u"-race X",
         u"cmd.exe /c \"C:\\My AI\\ai.exe\" -race X",
         {"cmd.exe", "/c", "C:\\My AI\\ai.exe", "-race", "X"}},
        {u"", u"ai.exe", u"", u"ai.exe", {"ai.exe"}},
        {u"  ", u"", u"", u"", {}},
        {u"/bin/sh",
         u"/opt/my ai/run.sh",
         u"\"two words\" x",
         u"/bin/sh \"/opt/my ai/run.sh\" \"two words\" x",
         {"/bin/sh", "/opt/my ai/run.sh", "two words", "x"}},
    };
    for (const auto& c : cases) {
        S_AISETTINGS s;
        s.Shell = QString::fromUtf16(c.shell);
        s.Exe = QString::fromUtf16(c.exe);
        s.Parameters = QString::fromUtf16(c.params);
        const S_AICOMMAND cmd = CDocumentAIRunner::BuildAICommand(s);
        EXPECT_EQ(cmd.commandLine, c.line);
        QStringList all;
        // With a blank shell and no program nothing is to be run; adding the empty program would
        // give a list of one empty entry instead of the expected empty list.
        if (!cmd.program.isEmpty()) all << cmd.program;
        all << cmd.arguments;
        EXPECT_EQ(all, c.args);
    }
}

// Line ends of the forms \n, \r and \r\n all become \r\n, and a last line without one is given one
// before "#finish". Otherwise the order "A Elves" would run into the closing command. An empty
// text adds no blank line.
TEST(AutomatedPlayer, FinishAlwaysStandsOnItsOwnLine) {
    EXPECT_EQ(CDocumentAIRunner::ComposeAIMessage(u"A Elves"), u"A Elves\r\n#finish\r\n#end\r\n");
    EXPECT_EQ(CDocumentAIRunner::ComposeAIMessage(u"A Elves\r\n"), u"A Elves\r\n#finish\r\n#end\r\n");
    EXPECT_EQ(CDocumentAIRunner::ComposeAIMessage(u""), u"#finish\r\n#end\r\n");
    EXPECT_EQ(CDocumentAIRunner::ComposeAIMessage(u"A\nB\rC"), u"A\r\nB\r\nC\r\n#finish\r\n#end\r\n");
}

// Writes a report copy as a ".TMP" file and a shell script for the external player.
QString WriteFile(const QTemporaryDir& dir, const char* name, const QByteArray& text) {
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text);
    // The QFile is closed by its destructor on return, so the text is on disk before the caller
    // hands the path to a job.
    return f.fileName();
}

TEST_F(DocumentOrdersTest, AnExternalPlayersOrdersAreStoredAndSent) {
    // Orders are taken from the script's standard error; "ignored" goes to standard output and
    // must not turn up. The second order has no line end, which also tries the completion of the
    // last line.
    const QString script = WriteFile(dir, "ai.sh",
                                     "read first\n"
                                     "echo \"A Krell\" >&2\n"
                                     "printf 'W Krell' >&2\n"
                                     "echo ignored\n");
    S_AISETTINGS ai;
    ai.Enable = true;
    ai.AutoRun = true;
    ai.Exe = QStringLiteral("/bin/sh");
    ai.Parameters = script;
    ai.Directory = dir.path();
    doc->Data().SetOwnAISettings(ai);
    const QString report = WriteFile(dir, "incoming.TMP", QByteArray::fromStdString(ReadSampleReport()));
    ASSERT_TRUE(doc->AIRunner().QueueAIJob(report, key));
    // The job runs on another thread, and its report vanishes after the orders are sent, so this
    // is the moment from which the checks below can be made. The upper-case ".TMP" shows that the
    // ending is matched without regard to case.
    ASSERT_TRUE(PollUntil([&] { return !QFile::exists(report); }));
    auto sent = host.m_Transport.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text, u"#order alpha pw turn 12\r\nA Krell\r\nW Krell\r\n#finish\r\n#end\r\n");
    // Orders of the automated player travel with option 1, those sent by the player with 0.
    EXPECT_EQ(sent[0].option, 1);
    auto lines = Lines(*doc);
    // Two orders and the marked line: "#finish" and "#end" belong to the message and are not
    // stored.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], u"A Krell");
    EXPECT_EQ(lines[1], u"W Krell");
    EXPECT_EQ(lines[2].rfind(u"# -------- Marked to send at ", 0), 0u);
    // A disabled player takes no job.
    ai.Enable = false;
    doc->Data().SetOwnAISettings(ai);
    EXPECT_FALSE(doc->AIRunner().QueueAIJob(report, key));
}

TEST_F(DocumentOrdersTest, WithoutAutoRunNothingIsSentAndOtherReportsAreKept) {
    S_AISETTINGS ai;
    ai.Enable = true;
    ai.Exe = QStringLiteral("/bin/sh");
    ai.Parameters = WriteFile(dir, "ai.sh", "echo 'A Krell' >&2\n");
    doc->Data().SetOwnAISettings(ai);
    // The name contains ".tmp" but doesn't end in it, so the job must leave the file alone.
    const QString report = WriteFile(dir, "report.tmp.rep", "Zorgons Report\n");
    ASSERT_TRUE(doc->AIRunner().QueueAIJob(report, key));
    // This report is never deleted, so the stored line is the sign that the job got through.
    ASSERT_TRUE(PollUntil([&] { return Lines(*doc).size() == 1; }));
    // Nothing signals that a message was not sent; the pause gives a wrong one time to appear.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(host.m_Transport.Sent().empty());
    EXPECT_TRUE(QFile::exists(report));
}

TEST_F(DocumentOrdersTest, ClosingStopsAHungPlayerAndATimeOutEndsIt) {
    S_AISETTINGS ai;
    ai.Enable = true;
    ai.Exe = QStringLiteral("/bin/sh");
    // The script leaves a sign that it runs, then exec puts sleep in place of the shell, so the
    // process being stopped is the sleeper itself and not its parent. Its 30 seconds are far above
    // the limits checked below.
    ai.Parameters = WriteFile(dir, "hang.sh", "echo started > started.txt\nexec sleep 30\n");
    ai.Directory = dir.path();
    doc->Data().SetOwnAISettings(ai);
    const QString report = WriteFile(dir, "r.tmp", "Zorgons Report\n");
    ASSERT_TRUE(doc->AIRunner().QueueAIJob(report, key));
    // Without this wait the close might meet a job that has not started its program yet, which is
    // another case.
    ASSERT_TRUE(PollUntil([&] { return QFile::exists(dir.filePath("started.txt")); }));
    const auto start = std::chrono::steady_clock::now();
    doc.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3000ms);
    EXPECT_TRUE(host.m_Transport.Sent().empty());

    S_DOCUMENTTIMING timing;
    // Long enough to start the script, yet far below its 30 seconds, so only the time limit can
    // end it.
    timing.aiTimeoutMs = 300;
    timing.aiLockPath = dir.filePath("ai.lock");
    CZELKDoc quick(host, timing);
    // The first document is closed by now; this one opens the file of the game "Alpha", named in
    // lower case.
    ASSERT_TRUE(quick.OnOpenDocument(dir.filePath("alpha.gds")));
    quick.Data().SetOwnAISettings(ai);
    const QString report2 = WriteFile(dir, "r2.tmp", "Zorgons Report\n");
    ASSERT_TRUE(quick.AIRunner().QueueAIJob(report2, key));
    // started.txt is left from the first run and proves nothing here. A job that timed out counts
    // as finished and removes its .tmp report, unlike one dropped by a close.
    ASSERT_TRUE(PollUntil([&] { return !QFile::exists(report2); }));
    EXPECT_TRUE(host.Log().join(u'\n').contains(QStringLiteral("ran too long")));
}

TEST_F(DocumentOrdersTest, AJobWaitsForTheSharedLockAndCloseEndsTheWait) {
    // A second holder of the very lock file that the fixture gave the document. It lives to the
    // end of the test, so the job can't get its turn.
    CSharedAILock other(dir.filePath("ai.lock"));
    // This event is not set anywhere in the test, so it can't cut the Acquire below short.
    CEvent never = CEvent::ManualReset();
    ASSERT_TRUE(other.Acquire({&never}));
    S_AISETTINGS ai;
    ai.Enable = true;
    ai.Exe = QStringLiteral("/bin/sh");
    ai.Parameters = WriteFile(dir, "ai.sh", "echo 'A Krell' >&2\n");
    doc->Data().SetOwnAISettings(ai);
    const QString report = WriteFile(dir, "w.tmp", "Zorgons Report\n");
    ASSERT_TRUE(doc->AIRunner().QueueAIJob(report, key));
    // Gives the job time to reach the lock; had it got past, the script's order would be stored by
    // now.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(Lines(*doc).empty());  // still waiting for the lock
    const auto start = std::chrono::steady_clock::now();
    doc.reset();
    // The close has to wake the waiting job, as the lock itself is not released before the test
    // ends.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
    EXPECT_TRUE(QFile::exists(report));  // a dropped job keeps its report
}

TEST_F(DocumentOrdersTest, ThePlugInPlayersOrdersReachTheOrderImport) {
    host.m_PluginFolder = QStringLiteral(ZELK_TEST_PLUGIN_DIR);
    S_AISETTINGS ai;
    ai.Enable = true;
    ai.AutoRun = true;
    // Mode 0 picks the plug-in instead of an external program, so no Exe is set.
    ai.ModeAI = 0;
    doc->Data().SetOwnAISettings(ai);
    const QString report = WriteFile(dir, "p.tmp", "Zorgons Report for the test\n");
    ASSERT_TRUE(doc->AIRunner().QueueAIJob(report, key));
    ASSERT_TRUE(PollUntil([&] { return !QFile::exists(report); }));
    auto lines = Lines(*doc);
    // At least the order, the player's own remark and the marked line; the plug-in may give more.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], u"A Krell");
    EXPECT_EQ(lines[1].rfind(u"; played by the test player for Zorgons", 0), 0u);
    auto sent = host.m_Transport.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text.rfind(u"#order alpha pw turn 12\r\nA Krell\r\n", 0), 0u);
    EXPECT_NE(sent[0].text.find(u"\r\n#finish\r\n#end\r\n"), std::u16string::npos);

    // An error text from the player is logged and gives no orders; the .tmp report still goes.
    const QString failing = WriteFile(dir, "f.tmp", "FAIL\n");
    ASSERT_TRUE(doc->AIRunner().QueueAIJob(failing, key));
    ASSERT_TRUE(PollUntil([&] { return !QFile::exists(failing); }));
    EXPECT_TRUE(host.Log().join(u'\n').contains(QStringLiteral("! Internal AI: the report is not understood")));
    // Still the one message of the first job, so the failed one sent nothing, not even a bare
    // "#finish".
    EXPECT_EQ(host.m_Transport.Sent().size(), 1u);

    // A player that never returns does not hold the document's close.
    const QString hanging = WriteFile(dir, "h.tmp", "HANG\n");
    ASSERT_TRUE(doc->AIRunner().QueueAIJob(hanging, key));
    // Lets the plug-in enter its endless call first, so that the close meets a running player.
    std::this_thread::sleep_for(100ms);
    const auto start = std::chrono::steady_clock::now();
    doc.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
}

TEST_F(DocumentOrdersTest, APlugInOutsideTheProgramsFolderIsNotLoaded) {
    // The folder is not an absolute path, so no player is loaded from it.
    host.m_PluginFolder = QStringLiteral("relative/folder");
    S_AISETTINGS ai;
    ai.Enable = true;
    ai.ModeAI = 0;
    doc->Data().SetOwnAISettings(ai);
    const QString report = WriteFile(dir, "n.tmp", "Zorgons\n");
    ASSERT_TRUE(doc->AIRunner().QueueAIJob(report, key));
    // The job ends although no player ran: its .tmp report is removed, and the log tells why there
    // are no orders.
    ASSERT_TRUE(PollUntil([&] { return !QFile::exists(report); }));
    EXPECT_TRUE(Lines(*doc).empty());
    EXPECT_TRUE(host.Log().join(u'\n').contains(QStringLiteral("Internal AI")));
}

TEST_F(DocumentOrdersTest, DefaultSettingsComeFromTheApplication) {
    S_AISETTINGS own;
    own.DefaultSettings = true;
    doc->Data().SetOwnAISettings(own);
    // The host's settings are changed after the document's own were stored, so GetAISettings has
    // to look them up when it is called.
    host.m_DefaultAI.Enable = true;
    host.m_DefaultAI.Exe = QStringLiteral("/bin/true");
    EXPECT_EQ(doc->AIRunner().GetAISettings().Exe, QStringLiteral("/bin/true"));
}

}  // namespace

namespace {

// Lines posted by windows are written by the game's order writer, in the order posted,
// and each write is announced; a key without an open turn or an empty text queues nothing.
TEST_F(DocumentOrdersTest, PostedLinesAreWrittenInOrderByTheOrderWriter) {
    EXPECT_FALSE(doc->Orders().PostOrders(key, u""));
    // Only turn 12 was imported, so turn 99 has no place to write to, and the refusal comes at
    // once instead of later in the writer.
    EXPECT_FALSE(doc->Orders().PostOrders(S_GAMEKEY{99, 0, u"Zorgons"}, u"A Krell\n"));
    std::vector<std::u16string> expected;
    for (int i = 0; i < 40; ++i) {
        // The lines alternate, W Krell for even i and A Krell for odd, so two neighbours written
        // in the wrong order would show.
        const std::u16string line = i % 2 ? u"A Krell" : u"W Krell";
        ASSERT_TRUE(doc->Orders().PostOrders(key, line + u"\n"));
        expected.push_back(line);
    }
    ASSERT_TRUE(doc->Orders().FlushOrders());
    EXPECT_EQ(Lines(*doc), expected);
    // One announcement for each posted text; the two refused posts above add none.
    EXPECT_EQ(host.m_OrdersChanged.load(), 40);
}

// A game that closes right after a window posted lines still writes every one of them.
TEST_F(DocumentOrdersTest, ClosingTheGameWritesTheLinesStillQueued) {
    // Holding the registry here keeps it alive past the document, so that the stored lines can be
    // read after the close.
    AUTO::CSmartPtr<CGameDBRegistry> registry = doc->GameData().Registry();
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(doc->Orders().PostOrders(key, u"# note " + QString::number(i).toStdU16String()));
    // No flush comes before this: the close alone must see to it that the queued lines are
    // written.
    doc.reset();
    auto db = registry->Find(key);
    ASSERT_TRUE(db);
    std::vector<S_ORDERLINE> lines;
    {
        // The lines are read with the game's database object locked, and the lock ends with this
        // block.
        CObjectLock lock(db.Get());
        ASSERT_TRUE(db->GetOrders(lines));
    }
    ASSERT_EQ(lines.size(), 200u);
    // Numbering starts at 0, so the last of the 200 lines is note 199; together with the count it
    // shows that the tail of the queue was not cut off.
    EXPECT_EQ(lines.back().line, u"# note 199");
}

}  // namespace
