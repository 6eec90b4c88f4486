/*
 * Checks the composing of a turn's orders at two levels. The OrderComposer cases call
 * ComposeOrders directly on a fake store and section, whose shared log shows which headers and
 * orders were written and how far a failure got. The Processor cases go through CProcessor, mostly
 * with a real CFileTurnStore in a temporary folder: Read takes in a report and composes,
 * RecalcOrder composes again from the stored turn, and Order returns the last text. Failures come
 * back from the processor as text, whereas ComposeOrders throws.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "aiplayer/FileTurnStore.h"
#include "aiplayer/OrderComposer.h"
#include "aiplayer/Processor.h"
#include "aiplayer/tests/FakeTurnData.h"

using namespace TELD;

namespace {

// The cases below rely on this report belonging to race Alpha in game Orion at turn 5.
QString Fixture() { return QStringLiteral(ZELK_TEST_DATA "/alpha_t5.rep"); }

QStringList Headers() {
    QStringList out;
    for (const char* h : kSectionHeaders) out << QString::fromLatin1(h);
    return out;
}

// The lines of an order text that are section headers.
QStringList HeadersOf(const QString& text) {
    QStringList out;
    for (const QString& line : text.split(u'\n'))
        if (line.startsWith(QStringLiteral("# ----------------"))) out << line;
    return out;
}

// Keeps the random generator, the race memory and the store across calls, so a second Compose sees
// what the first one left behind.
struct ComposeWorld : fake::World {
    std::shared_ptr<fake::Store> store = std::make_shared<fake::Store>();
    CProcessorRandom random{1};
    CRaceAIState state;
    ComposeWorld() {
        store->section = section;
        // The fallback answers a race query whose filter has no entry of its own. The diplomacy
        // filters therefore need explicit empty lists, or they would return Alpha itself.
        section->races.fallback = {race};
        // Diplomacy's lists hold no race: nothing to make peace or war with.
        for (const char* f :
             {"{Status}==\"War\" && Right({Name},4)!=\"_RIP\"", "{Status}==\"Peace\" && Right({Name},4)!=\"_RIP\"",
              "{Name}!=\"Alpha\" && Right({Name},4)!=\"_RIP\""})
            section->races.byFilter[QString::fromLatin1(f)] = {};
    }
    void Compose(int turn = 5) { ComposeOrders(random, state, store, section, QStringLiteral("Alpha"), turn); }
};

}  // namespace

TEST(OrderComposer, ASectionWithNothingToDoGetsTheNineHeaders) {
    ComposeWorld w;
    w.Compose();
    fake::Log headers;
    for (const char* h : kSectionHeaders) headers.push_back(h);
    EXPECT_EQ(w.log, headers);
    // The value reaches the store only when the memory is saved, so this also shows that a
    // composition without orders still saves it.
    EXPECT_EQ(w.store->ai->values["angry_state"], QStringLiteral("0,0"));
}

TEST(OrderComposer, RecordsLostBattlesAndBombingsOfTheTurn) {
    ComposeWorld w;
    auto lost = std::make_shared<fake::Battle>(), won = std::make_shared<fake::Battle>();
    lost->planet = w.NewPlanet(4);
    // Result 3 is the lost battle and 2 the won one, so only planet 4 is expected in the battle
    // turns, with turn 5 as its value.
    lost->result = 3;
    won->planet = w.NewPlanet(6);
    won->result = 2;
    w.section->battles.fallback = {lost, won};
    auto bombing = std::make_shared<fake::Bombing>();
    bombing->attacker = w.NewRace(QStringLiteral("Beta"));
    bombing->planet = w.NewPlanet(2);
    // An amount of 25 is expected as a grievance of 2.5 against the attacker.
    bombing->amount = 25;
    w.section->bombings.byFilter[QStringLiteral("{Victim}==\"Alpha\"")] = {bombing};
    w.Compose(5);
    EXPECT_EQ(w.state.BattleTurns(), (std::map<int32_t, int32_t>{{4, 5}}));
    EXPECT_FLOAT_EQ(w.state.TotalGrievance(QStringLiteral("Beta")), 2.5f);
    // The same turn composed again counts the bombing once.
    w.log.clear();
    w.Compose(5);
    EXPECT_FLOAT_EQ(w.state.TotalGrievance(QStringLiteral("Beta")), 2.5f);
}

TEST(OrderComposer, AFailureKeepsEarlierSectionsAndDoesNotSaveTheMemory) {
    ComposeWorld w;
    // Prods is the ninth header, so eight are already in the log when the failure comes. The
    // memory must stay unwritten, or a retry of the turn would start from half-finished state.
    w.section->failAt = QStringLiteral("# ---------------- Prods");
    EXPECT_THROW(w.Compose(), CComError);
    EXPECT_EQ(w.log.size(), 8u);
    EXPECT_EQ(w.log.back(), "# ---------------- Routes System");
    EXPECT_TRUE(w.store->ai->writes.empty());
}

TEST(OrderComposer, AnUnknownRaceFailsBeforeAnyHeader) {
    ComposeWorld w;
    try {
        // The name matches no race, and the lookup has to fail before output starts, which the
        // empty log confirms.
        ComposeOrders(w.random, w.state, w.store, w.section, QStringLiteral("Nobody"), 5);
        FAIL();
    } catch (const CComError& e) {
        EXPECT_EQ(e.Code(), E_POINTER);
    }
    EXPECT_TRUE(w.log.empty());
}

TEST(Processor, ANewProcessorHasNoFolderAndNoOrders) {
    CProcessor p;
    EXPECT_TRUE(p.CurrentDir().isNull());
    EXPECT_TRUE(p.Order().isNull());
    p.SetCurrentDir(QStringLiteral("/tmp/x"));
    const QString same = p.CurrentDir();
    // Setting the folder to its own current value must leave it unchanged.
    p.SetCurrentDir(same);
    EXPECT_EQ(p.CurrentDir(), QStringLiteral("/tmp/x"));
    // A null string takes the processor back to having no folder, which isNull tells apart from an
    // empty path.
    p.SetCurrentDir(QString());
    EXPECT_TRUE(p.CurrentDir().isNull());
}

// Follows one report through the whole path: Read stores the turn and composes, IsExist finds the
// stored turn, and RecalcOrder composes again without being given the report. An empty result
// string means success.
TEST(Processor, ReadingAReportComposesTheRacesOrders) {
    QTemporaryDir dir;
    CProcessor p([] { return std::make_shared<CFileTurnStore>(); }, 7);
    p.SetCurrentDir(dir.path());
    EXPECT_EQ(p.Read(Fixture()), QString());
    const QString orders = p.Order();
    EXPECT_EQ(HeadersOf(orders), Headers());
    // The fixture's planets do not yet carry the race_number names, so naming orders appear for
    // planets 0 and 1.
    EXPECT_TRUE(orders.contains(QStringLiteral("N #0 Alpha_0\n"))) << orders.toStdString();
    EXPECT_TRUE(orders.contains(QStringLiteral("N #1 Alpha_1\n")));
    // The race memory is kept in a folder named after the game, in a file named after the race.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Orion/Alpha.ais"))));

    EXPECT_TRUE(p.IsExist(QStringLiteral("Orion"), QStringLiteral("Alpha"), 5));
    // IsExist returns a bool, so LastError is what separates a plain answer from a failed lookup.
    EXPECT_EQ(p.LastError(), QString());
    EXPECT_FALSE(p.IsExist(QStringLiteral("Orion"), QStringLiteral("Alpha"), 6));

    EXPECT_EQ(p.RecalcOrder(QStringLiteral("Orion"), QStringLiteral("Alpha"), 5), QString());
    EXPECT_EQ(HeadersOf(p.Order()), Headers());
}

TEST(Processor, RecalcOfAMissingTurnNamesTheRaceThenTheGame) {
    QTemporaryDir dir;
    CProcessor p([] { return std::make_shared<CFileTurnStore>(); }, 7);
    p.SetCurrentDir(dir.path());
    ASSERT_EQ(p.Read(Fixture()), QString());
    const QString before = p.Order();
    // The call takes game before race, but the message names the race first, so swapped arguments
    // would show up here.
    EXPECT_EQ(p.RecalcOrder(QStringLiteral("Orion"), QStringLiteral("Alpha"), 9),
              QStringLiteral("Data section to race \"Alpha\" in \"Orion\" game is not exist."));
    // A turn that cannot be found is reported before the current orders are touched.
    EXPECT_EQ(p.Order(), before);
}

TEST(Processor, AFileThatIsNoReportLeavesTheOrders) {
    QTemporaryDir dir;
    CProcessor p([] { return std::make_shared<CFileTurnStore>(); }, 7);
    p.SetCurrentDir(dir.path());
    ASSERT_EQ(p.Read(Fixture()), QString());
    const QString before = p.Order();
    QFile f(dir.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("no report\n");
    f.close();
    // A file that is not recognised gives the same empty result as success. Only the unchanged
    // orders show that nothing was composed.
    EXPECT_EQ(p.Read(f.fileName()), QString());
    EXPECT_EQ(p.Order(), before);
}

TEST(Processor, AFailedCompositionLeavesNoOrdersAndAnErrorText) {
    auto store = std::make_shared<fake::Store>();
    // Claims that any path is a report of race Alpha in game G at turn 3, so Read gets past
    // identification and reaches the composer without a real file.
    struct Identifying : fake::Store {
        S_FILEIDENTITY IdentifyFile(const QString&) override {
            return {QStringLiteral("G"), QStringLiteral("Alpha"), 3, 1};
        }
    };
    auto failing = std::make_shared<Identifying>();
    fake::World w;
    w.section->races.fallback = {w.race};
    // The section refuses this header, so the failure comes in the middle of composing.
    w.section->failAt = QStringLiteral("# ---------------- Scouts");
    failing->section = w.section;
    CProcessor p([failing] { return failing; }, 1);
    p.SetCurrentDir(QStringLiteral("/nowhere"));
    const QString result = p.Read(QStringLiteral("report"));
    EXPECT_EQ(result, QStringLiteral("Code = 80004005 Code meaning = Unspecified error (refused)"));
    // Once composing has begun, a failure leaves a null order text rather than a partial one. This
    // differs from a missing turn or an unrecognised file, which keep the previous orders.
    EXPECT_TRUE(p.Order().isNull());
}

TEST(Processor, AMissingReportIsAnErrorTextNotAnException) {
    QTemporaryDir dir;
    CProcessor p([] { return std::make_shared<CFileTurnStore>(); }, 7);
    p.SetCurrentDir(dir.path());
    const QString result = p.Read(dir.filePath(QStringLiteral("none.rep")));
    // 80070002 is the Windows code for a file not found. The message after it is not compared.
    EXPECT_TRUE(result.startsWith(QStringLiteral("Code = 80070002 Code meaning = "))) << result.toStdString();
    // A factory that returns no store gives a pointer error, 80004003. IsExist can only answer
    // false, so the text has to be read from LastError.
    CProcessor noStore([] { return std::shared_ptr<ITurnStore>(); }, 1);
    EXPECT_FALSE(noStore.IsExist(QStringLiteral("G"), QStringLiteral("R"), 1));
    EXPECT_TRUE(noStore.LastError().startsWith(QStringLiteral("Code = 80004003"))) << noStore.LastError().toStdString();
}

TEST(Processor, ErrorTextsOfCodesWithoutAMessage) {
    // The number in the message is the distance from 80040200, so 80040203 gives 3.
    EXPECT_EQ(CProcessor::ErrorText(static_cast<HRESULT>(0x80040203u)),
              QStringLiteral("Code = 80040203 Code meaning = IDispatch error #3"));
    // The leading code is printed in lowercase hex digits, the one inside the message in
    // uppercase.
    EXPECT_EQ(CProcessor::ErrorText(static_cast<HRESULT>(0x8123ABCDu)),
              QStringLiteral("Code = 8123abcd Code meaning = Unknown error 0x8123ABCD"));
}

// Prepares a memory that makes the composer offer peace to Gamma, then reads a welcome letter
// whose options disable that order. Reading the letter leaves the current text alone; the option
// takes effect at the next composition.
TEST(Processor, AWelcomeLetterIsTakenInAndTheOrdersStay) {
    QTemporaryDir dir;
    {
        // Gamma has been at war with Alpha for some turns without doing harm.
        CFileTurnStore store;
        store.OpenGameFolder(dir.path(), QStringLiteral("Orion"));
        ASSERT_NE(store.LoadReport(Fixture()), nullptr);
        CRaceAIState quiet;
        for (int turn = 0; turn < kQuietWarTurnsBeforePeace; ++turn) {
            quiet.SetCurrentTurn(turn);
            // An amount of zero still enters Gamma in the history of that turn, which is how a war
            // without harm is counted.
            quiet.AddGrievance(QStringLiteral("Gamma"), 0);
        }
        quiet.Save(store.AIData());
    }
    CProcessor p([] { return std::make_shared<CFileTurnStore>(); }, 7);
    p.SetCurrentDir(dir.path());
    ASSERT_EQ(p.Read(Fixture()), QString());
    const QString before = p.Order();
    EXPECT_TRUE(before.contains(QStringLiteral("A Gamma\n")));  // a quiet war long enough: peace is offered
    QFile f(dir.filePath(QStringLiteral("welcome.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The letter names the game and the race, which ties the option to the turn data already
    // stored for Orion and Alpha.
    f.write("Welcome to new Ferund Vorlax game Orion!\n\nYour race: Alpha\n\nOptions list:\n\nA command disabled.\n");
    f.close();
    EXPECT_EQ(p.Read(f.fileName()), QString());
    EXPECT_EQ(p.Order(), before);
    // Recalculating the same turn is what brings the disabled command into the text.
    ASSERT_EQ(p.RecalcOrder(QStringLiteral("Orion"), QStringLiteral("Alpha"), 5), QString());
    EXPECT_FALSE(p.Order().contains(QStringLiteral("A Gamma\n")));  // the game has no peace order
}
