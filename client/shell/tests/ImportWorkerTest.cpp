/*
 * Runs the import worker against a real document, with a fake host and a fake frame around it. A
 * report goes either straight into ImportFile on the test's own thread, or through the file queue
 * to the started worker. The worker gets the document from the frame, fills a database found by
 * turn, revision and race, and lets the document go again; the fake frame logs these steps as
 * short texts. The tests compare the order and number of those texts, the databases in the
 * document's registry and the files left on disk. With a started worker they must wait for an
 * event or poll before they check.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>

#include "client/document/tests/DocumentTestSupport.h"
#include "client/foundation/Text.h"
#include "client/shell/import/ImportWorker.h"
#include "client/shell/tests/FakeImportFrame.h"
#include "client/shell/tests/ShellTestSupport.h"
#include "client/turndata/GameKey.h"
#include "testsupport/Wait.h"

namespace {

class ImportWorkerTest : public ::testing::Test {
protected:
    // Creates a document for the game Galaxy7 that the sample reports belong to, and prepares two
    // texts: the sample as it is, and the sample cut before its final states.
    void SetUp() override {
        host.m_NewGameAnswer = S_NEWGAME{0, u"Galaxy7", u"Zorgons", u"zpw", u""};
        timing.aiLockPath = dir.filePath("ai.lock");
        doc = std::make_unique<CZELKDoc>(host, timing);
        ASSERT_TRUE(doc->OnNewDocument(S_NEWGAME{}));
        frame.doc = doc.get();
        finalReport = ReadSampleReport();
        ASSERT_FALSE(finalReport.empty());
        // The sample is the race's last report; without its final states it is an ordinary one.
        const size_t final = finalReport.find("Here the final races states");
        // Without this check a missing heading would go unnoticed: substr with npos returns the
        // whole text, and every test meant for an ordinary report would import a final one.
        ASSERT_NE(final, std::string::npos);
        report = finalReport.substr(0, final);
    }
    // The worker must be stopped before the fixture's members are destroyed. This runs for tests
    // that never started it and for those that stopped it already, so Stop has to accept both.
    void TearDown() override { worker.Stop(); }

    // Uses EXPECT because the fatal assertions of gtest work only in functions that return void. A
    // name used twice overwrites the earlier file.
    QString Drop(const QString& name, const std::string& text) {
        const QString path = dir.filePath(QStringLiteral("input/") + name);
        EXPECT_TRUE(WriteFile(path, text));
        return path;
    }
    // Imports without the queue and without a started worker: when the call returns the import is
    // over, and the checks can follow at once.
    void ImportNow(const QString& name, const std::string& text) { worker.ImportFile(Drop(name, text), text); }
    std::vector<S_GAMEKEY> Keys() {
        std::vector<S_GAMEKEY> keys;
        doc->GameData().Registry()->GetKeys(keys);
        return keys;
    }
    // The pointer is empty when the registry has no database for that key, so tests use it as a
    // condition before they read from it.
    AUTO::CSmartPtr<CGameDB> Database(uint16_t turn, uint16_t revision, const char16_t* race = u"Zorgons") {
        return doc->GameData().Registry()->Find(S_GAMEKEY(turn, revision, race));
    }
    // The lock is needed because the document's own thread may be working on the same database,
    // for instance to store its route guess.
    bool HasPlanet(CGameDB& db, const char16_t* name) {
        CObjectLock<CGameDB> lock(&db);
        return !db.FindPlanet(name).IsNone();
    }

    // The order of the members matters. The host lives in the temporary folder, the document uses
    // the host, and the worker is given the frame, the queues and the import counter of the frame.
    // Destruction runs backwards, so the worker goes before anything it uses and the folder goes
    // last.
    QTemporaryDir dir;
    CFakeHost host{dir.path()};
    S_DOCUMENTTIMING timing;
    std::unique_ptr<CZELKDoc> doc;
    CImportQueue files;
    CConfigNoticeQueue notices;
    CFakeImportFrame frame;
    CImportWorker worker{frame, files, notices, frame.imports, S_IMPORTTIMING{10}};
    std::string report, finalReport;
};

TEST_F(ImportWorkerTest, AReportDroppedIntoTheQueueIsImportedAndHandedToTheDocument) {
    worker.Start();
    files.Add(Drop(QStringLiteral("zorgons.rep"), report));
    ASSERT_TRUE(frame.completed.Wait(20000));
    // Two threads have to finish: the event above comes from the worker, and this one from the
    // document when it has worked on the new turn.
    ASSERT_TRUE(host.m_RouteEnded.Wait(20000)) << "the document never took the new turn";
    worker.Stop();

    auto db = Database(12, 0);
    ASSERT_TRUE(db);
    EXPECT_TRUE(HasPlanet(*db, u"Zorgonia"));
    EXPECT_TRUE(HasPlanet(*db, u"Krellhome"));

    const auto calls = frame.Calls();
    // Gives the position of a call in the log, or the position after the last one if it was not
    // made. A missing call therefore fails wherever it is expected to come before another.
    auto at = [&](const std::string& c) { return std::find(calls.begin(), calls.end(), c) - calls.begin(); };
    EXPECT_LT(at("status 40040"), at("open Galaxy7"));
    EXPECT_LT(at("open Galaxy7"), at("status 40041"));
    EXPECT_LT(at("status 40041"), at("status 40042"));
    EXPECT_LT(at("complete 12/0"), at("notices"));
    EXPECT_LT(at("notices"), at("done"));
    // Count takes the beginning of a logged text: "complete" also counts "complete 12/0".
    EXPECT_EQ(frame.Count("done"), 1);
    EXPECT_EQ(frame.Count("duplicate?"), 0);
    EXPECT_EQ(frame.imports.Count(), 0);
    // Scan and fill each report a bounded number of steps, whatever the report's size.
    EXPECT_LE(frame.Count("step"), CReportSectionScanner::kMaxProgressSteps + CImportWorker::kMaxFillSteps);
    // Each progress display that is begun must be ended as well.
    EXPECT_EQ(frame.Count("begin"), frame.Count("end"));
    // A report that is not a temporary file stays where it was.
    EXPECT_TRUE(QFile::exists(dir.filePath("input/zorgons.rep")));
}

// The final states only change the last step: the turn is still stored and the document let go,
// but "game over" takes the place of "notices".
TEST_F(ImportWorkerTest, AFinalReportEndsTheGameForItsRaceInsteadOfCallingTheAutomatedPlayer) {
    ImportNow(QStringLiteral("final.rep"), finalReport);
    EXPECT_TRUE(Database(12, 0));
    EXPECT_EQ(frame.Count("game over"), 1);
    EXPECT_EQ(frame.Count("notices"), 0);
    EXPECT_EQ(frame.Count("done"), 1);
}

TEST_F(ImportWorkerTest, SectionsAreImportedInImportOrderWhateverTheirPlaceInTheFile) {
    // The players table names the races that the planets tables refer to; put it last in the file.
    std::string shuffled = report;
    // The section runs from its own heading up to the next one. Both headings must be found, or
    // the cut would take the wrong part of the text.
    const size_t from = shuffled.find("Status of Players");
    const size_t to = shuffled.find("Players Terms");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    const std::string players = shuffled.substr(from, to - from);
    shuffled.erase(from, to - from);
    // The line break in front keeps the heading at the start of a line, whatever the report ends
    // with.
    shuffled += "\r\n" + players;
    ImportNow(QStringLiteral("shuffled.rep"), shuffled);
    auto db = Database(12, 0);
    ASSERT_TRUE(db);
    EXPECT_TRUE(HasPlanet(*db, u"Krellhome"));
    EXPECT_TRUE(HasPlanet(*db, u"Outpost"));
}

// One answer to the duplicate question with what it must lead to: the revisions turn 12 has
// afterwards, and whether the import is reported as completed.
struct S_DUPLICATECASE {
    EAnswer answer;
    std::vector<uint16_t> revisions;
    bool completes;
};

const char* AnswerName(EAnswer a) { return a == EAnswer::Yes ? "Yes" : a == EAnswer::No ? "No" : "Cancel"; }
// Found by gtest through the namespace of the parameter type; it makes a failure show the answer's
// name instead of the raw bytes of the struct.
void PrintTo(const S_DUPLICATECASE& c, std::ostream* os) { *os << AnswerName(c.answer); }

class DuplicateImportTest : public ImportWorkerTest, public ::testing::WithParamInterface<S_DUPLICATECASE> {};

// Yes fills revision 0 again, No puts revision 1 beside it, and Cancel leaves revision 0 alone and
// ends with status 57345 in place of a completion. The document is let go in each case.
TEST_P(DuplicateImportTest, ImportingTheSameTurnAgainAsksAndFollowsTheAnswer) {
    const S_DUPLICATECASE& c = GetParam();
    ImportNow(QStringLiteral("first.rep"), report);
    // Removes the calls of the first import, so the counts below belong to the second alone.
    frame.Clear();
    frame.duplicateAnswer = c.answer;
    ImportNow(QStringLiteral("again.rep"), report);
    std::vector<uint16_t> revisions;
    for (const auto& k : Keys())
        if (k.turn == 12) revisions.push_back(k.revision);
    EXPECT_EQ(revisions, c.revisions);
    EXPECT_EQ(frame.Count("duplicate?"), 1);
    EXPECT_EQ(frame.activeWhileAsked, 1) << "the question comes while the import holds the document";
    EXPECT_EQ(frame.Count("complete"), c.completes ? 1 : 0);
    EXPECT_EQ(frame.Count("status 57345"), c.completes ? 0 : 1);
    EXPECT_EQ(frame.Count("done"), 1);
    EXPECT_EQ(frame.imports.Count(), 0);
    // A refilled or new database holds the whole report again.
    for (uint16_t r : c.revisions) EXPECT_TRUE(HasPlanet(*Database(12, r), u"Krellhome")) << r;
}

INSTANTIATE_TEST_SUITE_P(Answers, DuplicateImportTest,
                         ::testing::Values(S_DUPLICATECASE{EAnswer::Yes, {0}, true},
                                           S_DUPLICATECASE{EAnswer::No, {0, 1}, true},
                                           S_DUPLICATECASE{EAnswer::Cancel, {0}, false}),
                         [](const ::testing::TestParamInfo<S_DUPLICATECASE>& info) {
                             // The name becomes part of the test's name, so it must be unique and
                             // use only letters, digits and underscores.
                             return std::string(AnswerName(info.param.answer));
                         });

// A turn the transport delivers again, through the queue as it delivers it:
// nobody is asked (the worker never waits on a question at a check nobody
// started). A copy of the very report held changes nothing, not even the
// turn shown; a different one of the turn becomes its next revision beside
// the first.
TEST_F(ImportWorkerTest, ATurnTheTransportDeliversAgainAsksNobody) {
    // Replaces nine letters by ten and searches on from the same place. That ends, because
    // "Krellhaven" does not contain "Krellhome".
    std::string changed = report;
    for (size_t at = changed.find("Krellhome"); at != std::string::npos; at = changed.find("Krellhome", at))
        changed.replace(at, 9, "Krellhaven");
    struct S_CASE {
        const char* name;
        const std::string* text;
        std::vector<uint16_t> revisions;
        const char* logged;
        int completes;  // a copy of the report held leaves the turn shown as it is
    };
    const S_CASE cases[] = {
        {"the same report", &report, {0}, "came again; the turn holds it already", 0},
        {"a changed report", &changed, {0, 1}, "came again and differs", 1},
    };
    // Imported directly and before Start, so the first copy is complete before the worker's thread
    // touches the document.
    ImportNow(QStringLiteral("first.rep"), report);
    worker.Start();
    int n = 0;
    for (const S_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        frame.Clear();
        frame.duplicateAnswer = EAnswer::Cancel;  // were it asked, nothing would be imported
        // The last argument marks the file as a delivery of the transport; the other queued files
        // in these tests leave it out and so may lead to a question.
        files.Add(Drop(QStringLiteral("received%1.rep").arg(++n), *c.text), 10, true);
        // The log was cleared before the file was queued, so this "done" can only be the one of
        // this delivery. It is the last step to wait for, since a copy of the held report gives no
        // "complete".
        ASSERT_TRUE(PollUntil([&] { return frame.Count("done") == 1; }, std::chrono::seconds(30))) << frame.Log();
        EXPECT_EQ(frame.Count("duplicate?"), 0);
        std::vector<uint16_t> revisions;
        for (const auto& k : Keys())
            if (k.turn == 12) revisions.push_back(k.revision);
        // The cases build on each other: the copy must leave revision 0 alone before the changed
        // report may add revision 1.
        EXPECT_EQ(revisions, c.revisions);
        EXPECT_NE(frame.Log().find(c.logged), std::string::npos) << frame.Log();
        EXPECT_EQ(frame.Count("complete"), c.completes);
    }
    worker.Stop();
    EXPECT_TRUE(HasPlanet(*Database(12, 0), u"Krellhome")) << "the turn held stays as it was";
    EXPECT_TRUE(HasPlanet(*Database(12, 1), u"Krellhaven"));
}

// The very report that filled a turn, imported again and answered Yes: the
// turn, which holds that report and what other reports gave it since, stays
// byte for byte as it was. A changed report of the turn fills it anew.
TEST_F(ImportWorkerTest, TheSameReportAgainKeepsItsTurnAChangedOneFillsItAnew) {
    // The file is found by the same name the registry gives it, so the test can compare what is on
    // disk and not just what the database answers.
    const QString path =
        doc->GameData().Registry()->GetFolder() + u'/' + FormatGameDBFileName(S_GAMEKEY(12, 0, u"Zorgons"));
    auto bytes = [&] {
        // Read under the database's lock: the document's thread may be storing its route guess.
        auto db = Database(12, 0);
        CObjectLock<CGameDB> lock(db.Get());
        db->Settle();  // the file on disk as the views left it
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    };
    ImportNow(QStringLiteral("first.rep"), report);
    // The document stores its route guess of the new turn on its own thread.
    ASSERT_TRUE(host.m_RouteEnded.Wait(20000));
    // Taken only after the route work has ended: the document stores its guess in this file, and
    // an earlier copy would differ from the later one for that reason alone.
    const QByteArray first = bytes();
    // The linking steps come between the fill and the finish.
    const auto calls = frame.Calls();
    auto at = [&](const std::string& c) { return std::find(calls.begin(), calls.end(), c) - calls.begin(); };
    EXPECT_LT(at("status 40041"), at("status 40113"));
    EXPECT_LT(at("status 40113"), at("status 40114"));
    EXPECT_LT(at("status 40114"), at("status 40115"));
    EXPECT_LT(at("status 40115"), at("status 40157"));
    EXPECT_LT(at("status 40157"), at("status 40042"));

    frame.Clear();
    frame.duplicateAnswer = EAnswer::Yes;
    ImportNow(QStringLiteral("again.rep"), report);
    // Compared inside EXPECT_TRUE, so a difference does not print two whole database files.
    EXPECT_TRUE(bytes() == first);
    EXPECT_EQ(frame.Count("duplicate?"), 1);
    // The import counts as completed for the frame even though the file was not changed.
    EXPECT_EQ(frame.Count("complete 12/0"), 1);
    EXPECT_NE(frame.Log().find("was imported before"), std::string::npos) << frame.Log();

    std::string changed = report;
    for (size_t at = changed.find("Krellhome"); at != std::string::npos; at = changed.find("Krellhome", at))
        changed.replace(at, 9, "Krellhaven");
    frame.Clear();
    // This one is settled with Yes as well: revision 0 itself is filled again, so the new name is
    // there and the old one is gone. Had only the turn number been compared, the changed report
    // would have been skipped like the copy.
    ImportNow(QStringLiteral("changed.rep"), changed);
    EXPECT_EQ(frame.Log().find("was imported before"), std::string::npos) << frame.Log();
    EXPECT_TRUE(HasPlanet(*Database(12, 0), u"Krellhaven"));
    EXPECT_FALSE(HasPlanet(*Database(12, 0), u"Krellhome"));
}

// What a killed import leaves beside its mark.
enum class EInterrupted { HalfFilled, NoHeaderYet };

class InterruptedImportTest : public ImportWorkerTest, public ::testing::WithParamInterface<EInterrupted> {};

// An import the program died in leaves its mark beside the database it was
// filling; the next import of that turn fills the same revision anew, asks
// nothing and leaves no mark.
TEST_P(InterruptedImportTest, IsMadeAgainAtItsRevisionWithoutTheDuplicateQuestion) {
    const QString folder = doc->GameData().Registry()->GetFolder() + u'/';
    const QString database = folder + FormatGameDBFileName(S_GAMEKEY(12, 0, u"Zorgons"));
    if (GetParam() == EInterrupted::HalfFilled) {
        // Half a report goes through as an ordinary import, which leaves a readable database with
        // part of its content.
        ImportNow(QStringLiteral("half.rep"), report.substr(0, report.size() / 2));
    } else {
        // The file was made its full size, all zeros: a scan refuses it.
        QFile f(database);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(256 * 1024));
    }
    // The mark is an empty file with the database's name plus ".importing". It is made by hand
    // because the import above ran to its end and was not really killed.
    ASSERT_TRUE(WriteFile(database + QStringLiteral(".importing"), {}));
    frame.Clear();
    ImportNow(QStringLiteral("whole.rep"), report);
    EXPECT_EQ(frame.Count("duplicate?"), 0);
    EXPECT_EQ(frame.Count("complete 12/0"), 1);
    EXPECT_EQ(frame.Count("log The import of race \"Zorgons\", turn 12"), 1) << frame.Log();
    std::vector<uint16_t> revisions;
    for (const auto& k : Keys())
        if (k.turn == 12) revisions.push_back(k.revision);
    // Filled again in place: a second revision would mean that the leftover was taken for a
    // finished turn.
    EXPECT_EQ(revisions, std::vector<uint16_t>{0});
    ASSERT_TRUE(Database(12, 0));
    EXPECT_TRUE(HasPlanet(*Database(12, 0), u"Krellhome"));
    // The mark has to go once the database is whole. If it stayed, the next import of the turn
    // would again overwrite without asking.
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.importing")}), QStringList());

    // Made again once, it is whole: the next import of the turn is a duplicate.
    frame.Clear();
    frame.duplicateAnswer = EAnswer::Cancel;
    ImportNow(QStringLiteral("again.rep"), report);
    EXPECT_EQ(frame.Count("duplicate?"), 1);
}

INSTANTIATE_TEST_SUITE_P(Kills, InterruptedImportTest,
                         ::testing::Values(EInterrupted::HalfFilled, EInterrupted::NoHeaderYet),
                         [](const ::testing::TestParamInfo<EInterrupted>& info) {
                             return std::string(info.param == EInterrupted::HalfFilled ? "HalfFilled" : "NoHeaderYet");
                         });

// One mark differs in the race and the other in the turn, both at revision 0, so a search that
// compares only part of the key would take one of them for its own. The question must still come,
// No must give revision 1, and the two foreign marks must be the only ones left.
TEST_F(ImportWorkerTest, AMarkOfAnotherRaceOrTurnLeavesTheImportAsItWas) {
    const QString folder = doc->GameData().Registry()->GetFolder() + u'/';
    for (const S_GAMEKEY& other : {S_GAMEKEY(12, 0, u"Krell"), S_GAMEKEY(11, 0, u"Zorgons")})
        ASSERT_TRUE(WriteFile(folder + FormatGameDBFileName(other) + QStringLiteral(".importing"), {}));
    ImportNow(QStringLiteral("first.rep"), report);
    frame.Clear();
    frame.duplicateAnswer = EAnswer::No;
    ImportNow(QStringLiteral("again.rep"), report);
    EXPECT_EQ(frame.Count("duplicate?"), 1);
    EXPECT_EQ(frame.Count("complete 12/1"), 1);
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.importing")}).size(), 2);
}

// The order file names the game, a password and the turn but no race, so the race is found through
// the password set here. The replaced orders are then read back through the document.
TEST_F(ImportWorkerTest, OrderFilesReplaceTheOrdersOfTheRaceWhosePasswordTheyCarry) {
    ImportNow(QStringLiteral("zorgons.rep"), report);
    ASSERT_TRUE(doc->Races().SetPassword(u"Zorgons", u"zpw"));
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::u16string> lines;
        bool completes;
    };
    // The cases run in this order on one document. The last two expect the lines of the second,
    // which proves that an empty block or a wrong password leaves the earlier orders in place.
    const Case cases[] = {
        {"orders up to the end marker",
         "#order Galaxy7 zpw turn 12\r\nW Krell\r\n#end\r\nignored\r\n",
         {u"W Krell"},
         true},
        {"orders without an end marker run to the end of the file",
         "#order Galaxy7 zpw turn 12\r\nW Krell\r\nP Mine CAP\r\n",
         {u"W Krell", u"P Mine CAP"},
         true},
        {"an empty order block changes nothing",
         "#order Galaxy7 zpw turn 12\r\n#end\r\n",
         {u"W Krell", u"P Mine CAP"},
         false},
        {"an unknown password imports nothing",
         "#order Galaxy7 other turn 12\r\nA Krell\r\n#end\r\n",
         {u"W Krell", u"P Mine CAP"},
         false},
    };
    for (const Case& c : cases) {
        // Without this the completions of the earlier cases would be counted again.
        frame.Clear();
        ImportNow(QStringLiteral("orders.ord"), c.text);
        S_GAMEKEY key;
        std::vector<S_ORDERLINE> lines;
        // The orders are read for the selected turn and race, so the selection is set to the race
        // that owns the password; key is filled by the call that follows.
        doc->Selection().SetKey(S_GAMEKEY(12, 0, u"Zorgons"));
        ASSERT_TRUE(doc->Orders().GetOrderLines(key, lines)) << c.name;
        std::vector<std::u16string> got;
        for (const auto& l : lines) got.push_back(l.line);
        EXPECT_EQ(got, c.lines) << c.name;
        EXPECT_EQ(frame.Count("complete"), c.completes ? 1 : 0) << c.name;
        EXPECT_EQ(frame.Count("status 40042"), c.completes ? 1 : 0) << c.name;
    }
}

// A turn imported before is settled by the policy the file was queued with,
// without a question. A frame that asks on its own thread takes the file back
// with the question: nothing is imported in that pass, and the file, even a
// temporary one, stays for the pass that brings the answer.
TEST_F(ImportWorkerTest, ADuplicateIsSettledByItsQueuedPolicyOrHandedBackWithTheQuestion) {
    struct S_CASE {
        const char* name;
        EDuplicatePolicy policy;
        bool handBack;
        std::vector<uint16_t> revisions;  // of turn 12 afterwards
        int asked, completes;
        bool fileStays;
    };
    // Each case starts from the revisions the one before left. "new revision" adds revision 1, and
    // the case that is handed back expects both revisions unchanged; in another order the expected
    // lists would be different.
    const S_CASE cases[] = {
        {"skip", EDuplicatePolicy::Skip, false, {0}, 0, 0, false},
        {"refill", EDuplicatePolicy::Refill, false, {0}, 0, 1, false},
        {"new revision", EDuplicatePolicy::NewRevision, false, {0, 1}, 0, 1, false},
        {"ask, handed back", EDuplicatePolicy::Ask, true, {0, 1}, 1, 0, true},
    };
    ImportNow(QStringLiteral("first.rep"), report);
    frame.duplicateAnswer = EAnswer::Yes;  // ignored once the file is handed back
    for (const S_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        frame.Clear();
        frame.handBackDuplicate = c.handBack;
        // The temporary ending makes the file's fate visible: it is deleted once the duplicate is
        // settled, even by skipping, and must stay when the question is still open, because the
        // next pass reads it again.
        const QString path = Drop(QStringLiteral("again.tmp"), report);
        worker.ImportFile(path, report, false, c.policy);
        std::vector<uint16_t> revisions;
        for (const auto& k : Keys())
            if (k.turn == 12) revisions.push_back(k.revision);
        EXPECT_EQ(revisions, c.revisions);
        EXPECT_EQ(frame.Count("duplicate?"), c.asked);
        EXPECT_EQ(frame.Count("complete"), c.completes);
        EXPECT_EQ(frame.Count("done"), 1) << "the document is let go either way";
        EXPECT_EQ(QFile::exists(path), c.fileStays);
    }
    EXPECT_EQ(frame.imports.Count(), 0);
}

// A temporary file is deleted when it was recognised as a report, even if its game has no document
// or no race is listed. One that cannot be recognised is kept, so its content is not lost. The
// ending counts in upper case too, as "r1.TMP" shows, and a file with another ending stays even
// after an import.
TEST_F(ImportWorkerTest, TemporaryFilesGoAfterAnImportAndStayWhenTheyAreNoReport) {
    struct Case {
        const char* name;
        QString file;
        std::string text;
        bool kept;
    };
    const Case cases[] = {
        {"imported report", QStringLiteral("r1.TMP"), report, false},
        {"report of a game without a document", QStringLiteral("r2.tmp"),
         "Zorgons Report for Vorlax ZANDO Other Turn 3\r\n", false},
        {"full report whose status table lists no race", QStringLiteral("r6.tmp"),
         "Vorlax ZANDO Galaxy7 full report turn 9\r\n", false},
        {"no section at all", QStringLiteral("r3.tmp"), "hello\r\n", true},
        {"sections but no report header", QStringLiteral("r4.tmp"), "Your Planets\r\n\r\n 1\r\n", true},
        {"report file that is not temporary", QStringLiteral("r5.rep"), report, true},
    };
    for (const Case& c : cases) {
        const QString path = Drop(c.file, c.text);
        worker.ImportFile(path, c.text);
        EXPECT_EQ(QFile::exists(path), c.kept) << c.name;
    }
}

// Without a document the frame is asked once and nothing is held, so there is no "done" to match.
// The running count has to be back at zero on both paths, or an import would seem to run for ever.
TEST_F(ImportWorkerTest, AnImportCountsAsRunningExactlyWhileItHoldsADocument) {
    frame.doc = nullptr;
    ImportNow(QStringLiteral("none.rep"), report);
    EXPECT_EQ(frame.Count("open"), 1);
    EXPECT_EQ(frame.Count("done"), 0);
    EXPECT_EQ(frame.imports.Count(), 0);
    frame.doc = doc.get();
    ImportNow(QStringLiteral("one.rep"), report);
    EXPECT_EQ(frame.Count("done"), 1);
    EXPECT_EQ(frame.imports.Count(), 0);
}

TEST_F(ImportWorkerTest, AFileThatCannotBeOpenedIsRetriedWhileLaterFilesGoFirstThenLogged) {
    worker.Start();
    // The missing file is queued first. If the worker waited on it, the report behind it would be
    // held up; the order checked at the end shows that the report was completed before the failure
    // was logged.
    files.Add(dir.filePath(QStringLiteral("input/missing.rep")), 2);
    files.Add(Drop(QStringLiteral("zorgons.rep"), report));
    ASSERT_TRUE(frame.completed.Wait(20000));
    // The line in the log has no event to wait for, so it is polled for at most 200 times 10 ms,
    // about two seconds.
    for (int i = 0; i < 200 && frame.Count("log The file") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    worker.Stop();
    EXPECT_EQ(frame.Count("log The file"), 1);
    // The missing file must not return to the queue after its last attempt.
    EXPECT_EQ(files.Size(), 0u);
    const auto calls = frame.Calls();
    const auto complete = std::find(calls.begin(), calls.end(), "complete 12/0");
    const auto logged =
        std::find_if(calls.begin(), calls.end(), [](auto& c) { return c.rfind("log The file", 0) == 0; });
    EXPECT_LT(complete, logged);
}

// The game's name decides what a repeat is: the second notice for Alpha is refused although its
// text differs. All are added before the start, so the refusal does not depend on how fast the
// worker empties the queue.
TEST_F(ImportWorkerTest, ConfigurationNoticesReachTheFrameOncePerGame) {
    EXPECT_TRUE(notices.Add({QStringLiteral("Alpha"), QStringLiteral("bad SMTP"), 0}));
    EXPECT_FALSE(notices.Add({QStringLiteral("Alpha"), QStringLiteral("again"), 0}));
    EXPECT_TRUE(notices.Add({QStringLiteral("Beta"), QString(), 0}));
    worker.Start();
    for (int i = 0; i < 500 && frame.Count("notice") < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    worker.Stop();
    // Compares the whole log, so the notices must come in the order they were added and nothing
    // else may reach the frame.
    EXPECT_EQ(frame.Calls(), (std::vector<std::string>{"notice Alpha", "notice Beta"}));
    EXPECT_EQ(notices.Size(), 0u);
}

// The header names no race as the owner; the races come from the status table, here Zorgons and
// Krell. Each gets its own database for turn 9 at revision 0, but the frame hears of one
// completion, and every document opened is let go again.
TEST_F(ImportWorkerTest, AReportOfSeveralRacesFillsADatabaseForEachListedRace) {
    const std::string full =
        "Vorlax ZANDO Galaxy7 full report turn 9\r\n\r\nStatus of Players\r\n\r\n N  D\r\nZorgons 1.00\r\nKrell "
        "1.00\r\n\r\n";
    ImportNow(QStringLiteral("full.rep"), full);
    EXPECT_TRUE(Database(9, 0, u"Zorgons"));
    EXPECT_TRUE(Database(9, 0, u"Krell"));
    EXPECT_EQ(frame.Count("complete 9/0"), 1);
    EXPECT_EQ(frame.Count("open"), frame.Count("done"));
    EXPECT_EQ(frame.Count("notices"), 0);
    EXPECT_EQ(frame.imports.Count(), 0);
}

}  // namespace
