/*
 * Checks how a game goes from one turn to the next and back: the backup, the engine, the save, the
 * pending orders, and the reports and mails that follow. Each test makes a game on disk, calls
 * MakeTurn or Rollback and then looks at the files, the queued mails and the logs. Many of them
 * call Start and open the game again by name, because what counts is what the disk holds after a
 * restart. The recovery tests leave a marker named turn.unfinished, or stop a turn with an
 * exception, and expect opening the game to complete the work once.
 */
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>

#include "server/manager/tests/ManagerFixture.h"

using namespace VORLAX_KERNEL;
using namespace managertest;
namespace fs = std::filesystem;

namespace {

class TurnDriver : public ManagerFixture {
protected:
    // The file name begins with the turn the order is for, as in "6_race0.ord"; the driver picks
    // by that turn what to apply after a turn is made.
    void WritePending(const std::string& game, const std::string& name, const std::string& text) {
        WriteFile(GameFolder(game) / "pending" / name, text);
    }
    // Orders of the form "N P0 Early" rename a planet, so its name shows whether a pending order
    // was applied.
    std::string PlanetName(int32_t id, int n) {
        return WithGame(id, [&](Game& g) { return g.GetPlanet(n).name; });
    }
};

TEST_F(TurnDriver, AMadeTurnLeavesTheBackupReportsStatisticsAndALogLine) {
    // The statistics turn is 5 because the list is compared with the turn reached, not with the
    // turn 4 the game starts from.
    const int32_t id = CreateGame("alpha", 3, 4, "", [](Game& g) { g.StatisticsTurns = {5}; });
    int32_t turn = 0;
    ASSERT_TRUE(m_manager->Turns().MakeTurn(id, turn));
    EXPECT_EQ(turn, 5);
    // The backup carries the number of the turn that was left, while the reports below carry the
    // new one.
    EXPECT_TRUE(fs::exists(Data("alpha") / "gamedat.4"));
    EXPECT_TRUE(fs::exists(Data("alpha") / "game.dtb"));
    EXPECT_EQ(Schedule(id).turn, 5);
    for (int r = 0; r < 3; ++r) {
        EXPECT_TRUE(fs::exists(RaceFolder("alpha", r) / ("race" + std::to_string(r) + "005.rep"))) << r;
        EXPECT_EQ(MailsAbout("Turn 5 report for race" + std::to_string(r)).size(), 1u) << r;
    }
    EXPECT_TRUE(fs::exists(GameFolder("alpha") / "statistics" / "alpha005.rep"));
    EXPECT_EQ(m_manager->GetTurnsLog().Lines(),
              std::vector<std::string>{"alpha SERVER turn 5 Tue Mar  5 10:00:00 2024"});
    EXPECT_EQ(ReadFile(Root() / "turns.log"), "alpha SERVER turn 5 Tue Mar  5 10:00:00 2024\r\n");

    // The game comes back at turn 5 from disk.
    Start();
    // The table belongs to the new manager, so the game is looked up by name again and the earlier
    // id is not reused.
    const int32_t again = m_manager->Table().OpenGame("alpha");
    EXPECT_EQ(WithGame(again, [](Game& g) { return g.Turn; }), 5);
}

TEST_F(TurnDriver, AnOldBackupOfTheSameTurnIsReplaced) {
    const int32_t id = CreateGame("alpha", 2, 5);
    // Such a file can remain from a turn made before; if it stopped the backup or survived it, a
    // later roll-back would restore the wrong state.
    WriteFile(Data("alpha") / "gamedat.5", "stale");
    int32_t turn = 0;
    ASSERT_TRUE(m_manager->Turns().MakeTurn(id, turn));
    EXPECT_NE(ReadFile(Data("alpha") / "gamedat.5"), "stale");
}

TEST_F(TurnDriver, FinishedOrGatheringGamesMakeNoTurn) {
    for (bool completed : {true, false}) {
        const std::string name = completed ? "done" : "gathering";
        const int32_t id = CreateGame(name, 2, 3, "", [&](Game& g) {
            g.Completed = completed;
            g.WaitingForPlayers = !completed;
        });
        int32_t turn = 0;
        // Even when no turn is made, the out parameter gets the game's current turn, and no backup
        // is written.
        EXPECT_FALSE(m_manager->Turns().MakeTurn(id, turn)) << name;
        EXPECT_EQ(turn, 3) << name;
        EXPECT_FALSE(fs::exists(Data(name) / "gamedat.3")) << name;
    }
    EXPECT_TRUE(m_manager->GetTurnsLog().Lines().empty());
    int32_t turn = 0;
    // For an id without a game the turn comes back as -1, which no real game can be confused with.
    EXPECT_FALSE(m_manager->Turns().MakeTurn(0, turn));
    EXPECT_EQ(turn, -1);
    EXPECT_FALSE(m_manager->Turns().MakeTurn(77, turn));
}

TEST_F(TurnDriver, WithoutAnEngineOfItsOwnTheManagerDrivesTheTurnSubsystems) {
    SManagerInit init;
    // The engine is left unset here, unlike in the other tests, so the turn runs through the
    // manager's own subsystems.
    init.RootFolder = Root().string();
    init.LogStream = &m_log;
    init.MailQueue = &m_queue;
    init.HostSettings = &m_settings;
    CreateGame("alpha", 3, 3);
    // The old manager has to be gone before the new one opens the same folder. Without this line
    // make_unique would build the new one first, and the old one would be destroyed only by the
    // assignment.
    m_manager.reset();
    m_manager = std::make_unique<GamesManager>(init);
    const int32_t id = m_manager->Table().OpenGame("alpha");
    int32_t turn = 0;
    ASSERT_TRUE(m_manager->Turns().MakeTurn(id, turn));
    EXPECT_EQ(turn, 4);
    EXPECT_TRUE(fs::exists(Data("alpha") / "gamedat.3"));
    for (int r = 0; r < 3; ++r) EXPECT_EQ(MailsAbout("Turn 4 report for race" + std::to_string(r)).size(), 1u) << r;
    // A turn made this way must leave a backup that a roll-back can use.
    ASSERT_TRUE(m_manager->Turns().Rollback(id, turn));
    EXPECT_EQ(turn, 3);
}

TEST_F(TurnDriver, AFailingEngineSavesTheGameAndWritesNoReports) {
    const int32_t id = CreateGame("alpha", 2, 3);
    // The engine reports failure without touching the turn. The driver has written the backup by
    // then and still saves the database, but sends no reports and adds no line to the turns log.
    m_engine = [](Game&) { return false; };
    int32_t turn = 0;
    EXPECT_FALSE(m_manager->Turns().MakeTurn(id, turn));
    EXPECT_EQ(turn, 3);
    EXPECT_TRUE(fs::exists(Data("alpha") / "gamedat.3"));
    EXPECT_TRUE(fs::exists(Data("alpha") / "game.dtb"));
    EXPECT_TRUE(MailsAbout("report for").empty());
    EXPECT_TRUE(m_manager->GetTurnsLog().Lines().empty());
}

TEST_F(TurnDriver, WhileTheTurnIsMadeTheDatabaseOnDiskIsStillThePreviousTurn) {
    // A host killed in the middle of a turn must find a game to load.
    const int32_t id = CreateGame("alpha", 2, 3);
    // With -1 as the start value, a database that cannot be loaded in the middle of the turn fails
    // the check as well as one with the wrong turn.
    int seenTurn = -1;
    // The engine itself loads the game from disk through a separate loader, so it sees what a
    // restart at that very moment would find.
    m_engine = [&](Game& g) {
        Game onDisk;
        onDisk.Name = "alpha";
        SGameScheduleRecord record;
        if (GameSaveLoad(Root().string(), {}).LoadGameDatabase(onDisk, record)) seenTurn = onDisk.Turn;
        ++g.Turn;
        return true;
    };
    int32_t turn = 0;
    ASSERT_TRUE(m_manager->Turns().MakeTurn(id, turn));
    EXPECT_EQ(seenTurn, 3);
    // The marker may exist only while the turn and its reports are under way; left behind, it
    // would make the next opening finish the turn again.
    EXPECT_FALSE(fs::exists(Data("alpha") / "turn.unfinished"));
    // The backup is the previous turn and the database the new one.
    Game backup;
    // The loader finds a database by game name, as data/game.dtb in that game's folder. The backup
    // is therefore copied into the folder of an invented game named "copy", which leaves gamedat.3
    // where it is.
    fs::copy_file(Data("alpha") / "gamedat.3", Root() / "copy.dtb");
    fs::create_directories(Root() / "copy" / "data");
    fs::rename(Root() / "copy.dtb", Root() / "copy" / "data" / "game.dtb");
    backup.Name = "copy";
    SGameScheduleRecord record;
    ASSERT_TRUE(GameSaveLoad(Root().string(), {}).LoadGameDatabase(backup, record));
    EXPECT_EQ(backup.Turn, 3);
    Start();
    // The restarted server opens turn 4, while the backup above gave turn 3.
    EXPECT_EQ(WithGame(m_manager->Table().OpenGame("alpha"), [](Game& g) { return g.Turn; }), 4);
}

TEST_F(TurnDriver, ATurnSavedButStoppedBeforeItsReportsIsFinishedWhenTheGameIsNextOpened) {
    // What a process stopped between the save of a new turn and its reports
    // leaves: the marker of the turn. A marker of a later turn than the one
    // saved means the turn itself was lost: it is made again when due.
    struct Case {
        const char* game;
        const char* marker;
        bool finished;
    };
    // Both games are saved at turn 4. Marker 4 means that the save was reached and only the
    // follow-up is missing; marker 5 means that the turn never reached the disk, so there is
    // nothing to report.
    const Case cases[] = {{"saved", "4\n", true}, {"unsaved", "5\n", false}};
    for (const Case& c : cases) {
        const std::string name = c.game;
        CreateGame(name, 2, 4);
        WritePending(name, "4_race0.ord", "#order " + name + " race0_pw turn 4\nN P0 Early\n#end\n");
        WriteFile(Data(name) / "turn.unfinished", c.marker);
        // The subject does not tell the two games apart, so the second case would count the first
        // one's mails without this starting value.
        const size_t mailsBefore = MailsAbout("Turn 4 report for race1").size();
        Start();
        const int32_t id = m_manager->Table().OpenGame(name);
        ASSERT_NE(id, 0) << name;
        // The marker is removed in both cases, also when the turn it names was lost.
        EXPECT_FALSE(fs::exists(Data(name) / "turn.unfinished")) << name;
        EXPECT_EQ(fs::exists(RaceFolder(name, 0) / "race0004.rep"), c.finished) << name;
        EXPECT_EQ(MailsAbout("Turn 4 report for race1").size() - mailsBefore, c.finished ? 1u : 0u) << name;
        // Finishing a turn includes its pending orders: the planet is renamed and the order file
        // becomes a .bak. In the lost case the order stays unapplied.
        EXPECT_EQ(PlanetName(id, 0), c.finished ? "Early" : "P0") << name;
        EXPECT_EQ(fs::exists(GameFolder(name) / "pending" / "4_race0.bak"), c.finished) << name;
        // Opened again, nothing is done twice.
        Start();
        m_manager->Table().OpenGame(name);
        EXPECT_EQ(MailsAbout("Turn 4 report for race1").size() - mailsBefore, c.finished ? 1u : 0u) << name;
        int32_t turn = 0;
        // Either way the game can go on: from turn 4 the next one made is 5.
        EXPECT_TRUE(m_manager->Turns().MakeTurn(m_manager->Table().OpenGame(name), turn)) << name;
        EXPECT_EQ(turn, 5) << name;
    }
}

// A queue that dies (throws) when its n-th mail comes, as a process killed
// right then would: what was queued before stays queued.
class DyingQueue final : public IOutgoingMailQueue {
public:
    // dieAt is the number of mails let through first. With 2, the first two are queued and the
    // third throws.
    DyingQueue(RecordingMailQueue& queue, int dieAt) : m_queue(queue), m_left(dieAt) {}
    bool QueueOutgoingMail(const std::string& subject, const std::string& file, const std::string& addresses,
                           const std::string& codePage, const std::string& archiver) override {
        // Counting comes before forwarding, so the mail that kills the process is not queued
        // itself.
        Count();
        return m_queue.QueueOutgoingMail(subject, file, addresses, codePage, archiver);
    }
    bool QueueOutgoingMailOnce(const std::string& key, const std::string& subject, const std::string& file,
                               const std::string& addresses, const std::string& codePage,
                               const std::string& archiver) override {
        Count();
        return m_queue.QueueOutgoingMailOnce(key, subject, file, addresses, codePage, archiver);
    }

private:
    void Count() {
        // The counter passes zero once, so mails after the throw go through again. A negative
        // start never reaches zero and never throws.
        if (m_left-- == 0) throw std::runtime_error("killed");
    }
    // The recording queue is only borrowed; mails queued before the throw stay in it after this
    // object is gone.
    RecordingMailQueue& m_queue;
    int m_left;
};

TEST_F(TurnDriver, ATurnStoppedAtAnyMailQueuesEveryMailOnceWhenItIsFinished) {
    // The turn's own message (held until the turn is saved), a pending
    // order's listing and the reports: stopped before each
    // of them in turn, then opened again, the game has every mail once and
    // its pending order applied once.
    auto kinds = [](const std::vector<RecordingMailQueue::Entry>& mails, const std::string& game) {
        std::multiset<std::string> seen;
        for (const auto& m : mails) {
            // Without a "}" find gives npos, and adding 1 wraps to 0, so the whole subject is
            // kept.
            std::string subject = m.subject.substr(m.subject.find('}') + 1);
            // The loop ends because the replacement does not contain the text searched for, which
            // holds as long as no game here is called "game".
            for (size_t at; (at = subject.find("(" + game + ")")) != std::string::npos;)
                subject.replace(at, game.size() + 2, "(game)");
            seen.insert(subject + " to " + m.addresses);
        }
        return seen;
    };
    std::multiset<std::string> expected;
    // The run with -1 uses the plain queue and sets what is expected: one message, one listing and
    // three reports, five mails in all. The runs from 0 to 4 then die before each of these, and 5
    // gets through and ends the loop, so 8 is only an upper bound.
    for (int dieAt = -1; dieAt < 8; ++dieAt) {
        const std::string name = "g" + std::to_string(dieAt + 1);
        // All games share one recording queue, so each run looks only at the mails behind this
        // position.
        const size_t before = Mails().size();
        const int32_t id = CreateGame(name, 3, 4);
        WritePending(name, "5_race0.ord", "#order " + name + " race0_pw turn 5\nN P0 Early\n#end\n");
        m_engine = [this](Game& g) {
            // The message is sent while the turn is still being made, before anything of the new
            // turn is saved. It must be held back, or a turn that is lost and made again would
            // send it twice.
            ++g.Turn;
            m_manager->Messages().SendServerMessage(g, "Something happened.", 1);
            return true;
        };
        DyingQueue dying(m_queue, dieAt);
        // Only the manager's pointer is changed, after the game was created, so that mails of the
        // setup cannot use up the count.
        if (dieAt >= 0) m_manager->MailQueue = &dying;
        int32_t turn = 0;
        bool died = false;
        try {
            m_manager->Turns().MakeTurn(id, turn);
        } catch (const std::runtime_error&) {
            died = true;
            // Killed: nothing of the game in memory reaches the disk any more.
            WithGame(id, [](Game& g) { g.DatabaseState = DbCorrupted; });
        }
        // The pointer must not outlive the dying queue, which is destroyed at the end of this
        // round, and the recovery needs a queue that accepts mail.
        m_manager->MailQueue = &m_queue;
        const std::vector<RecordingMailQueue::Entry> all = Mails();
        const std::vector<RecordingMailQueue::Entry> atStop(all.begin() + before, all.end());
        if (dieAt == -1) {
            expected = kinds(atStop, name);
            ASSERT_EQ(expected.size(), 5u) << ::testing::PrintToString(expected) << Log();
            continue;
        }
        if (!died) break;  // past the last mail
        // With dieAt at 2 exactly two mails are out, so the recovery has three left to send and
        // must recognise the two.
        EXPECT_EQ(atStop.size(), static_cast<size_t>(dieAt)) << name;
        Start();
        const int32_t again = m_manager->Table().OpenGame(name);
        ASSERT_NE(again, 0) << name;
        const std::vector<RecordingMailQueue::Entry> after = Mails();
        // Mails from before the stop and from after the restart are taken together: a lost one is
        // missing from the set, a repeated one is in it twice.
        EXPECT_EQ(kinds({after.begin() + before, after.end()}, name), expected) << name;
        EXPECT_EQ(PlanetName(again, 0), "Early") << name;
        // The name alone would look the same after applying the order twice; the count of orders
        // shows that it happened once.
        EXPECT_EQ(WithGame(again, [](Game& g) { return g.Races[0].ordersThisTurn; }), 1) << name;
        EXPECT_TRUE(fs::exists(GameFolder(name) / "pending" / "5_race0.bak")) << name;
        EXPECT_FALSE(fs::exists(Data(name) / "turn.unfinished")) << name;
        EXPECT_FALSE(fs::exists(Data(name) / "turn.mail")) << name;
    }
}

TEST_F(TurnDriver, PendingOrdersOfTheNewTurnAreAppliedOnceAndSetAside) {
    const int32_t id = CreateGame("alpha", 3, 5);
    WritePending("alpha", "6_race0.ord", "#order alpha race0_pw turn 6\nN P0 Zero\n#end\n");
    WritePending("alpha", "6_race1.ord", "#order alpha race1_pw turn 6\nN P1 One\n#end\n");
    WritePending("alpha", "6_race2.ord", "#ORDER alpha race2_pw turn 6\nN P2 Two\n#end\n");
    // An order for turn 7 must wait: it keeps its .ord name when turn 6 is made.
    WritePending("alpha", "7_race0.ord", "#order alpha race0_pw turn 7\nN P0 Later\n#end\n");
    int32_t turn = 0;
    ASSERT_TRUE(m_manager->Turns().MakeTurn(id, turn));
    EXPECT_EQ(PlanetName(id, 0), "Zero");
    EXPECT_EQ(PlanetName(id, 1), "One");
    EXPECT_EQ(PlanetName(id, 2), "P2");  // "#ORDER" is no pending order header
    const fs::path pending = GameFolder("alpha") / "pending";
    // The file with the unrecognised header is set aside like the others, so it is not tried
    // again, but it renames nothing and gets no listing.
    for (const char* name : {"6_race0.bak", "6_race1.bak", "6_race2.bak", "7_race0.ord"})
        EXPECT_TRUE(fs::exists(pending / name)) << name;
    for (const char* name : {"6_race0.ord", "6_race1.ord", "6_race2.ord"}) EXPECT_FALSE(fs::exists(pending / name));
    // Their listings are written as listings of the new turn.
    EXPECT_TRUE(fs::exists(RaceFolder("alpha", 0) / "rac00600.irp"));
    EXPECT_TRUE(fs::exists(RaceFolder("alpha", 1) / "rac00600.irp"));
    EXPECT_FALSE(fs::exists(RaceFolder("alpha", 2) / "rac00600.irp"));
}

TEST_F(TurnDriver, ATimeDeformationChainsTurnsAndLogsTheLastOne) {
    const int32_t id = CreateGame("alpha", 2, 1);
    // The engine gives event 9 twice and then 14, since the counter is compared before it is
    // lowered: 2, 1, 0. Event 9 makes the driver go straight on with another turn, so one call
    // leads from 1 to 4.
    int deformations = 2;
    m_engine = [&](Game& g) {
        ++g.Turn;
        g.UnfavourableEvent = deformations-- > 0 ? 9 : 14;
        return true;
    };
    int32_t turn = 0;
    ASSERT_TRUE(m_manager->Turns().MakeTurn(id, turn));
    EXPECT_EQ(turn, 4);
    // Each turn of the chain leaves its own backup, so it can be rolled back step by step, but the
    // turns log gets a single line.
    for (int t = 1; t <= 3; ++t) EXPECT_TRUE(fs::exists(Data("alpha") / ("gamedat." + std::to_string(t)))) << t;
    EXPECT_EQ(m_manager->GetTurnsLog().Lines(),
              std::vector<std::string>{"alpha SERVER turn 4 Tue Mar  5 10:00:00 2024"});
}

TEST_F(TurnDriver, AnEndingGameWritesItsGameOverFileAndMailsTheGameMaster) {
    // The statistics list names only turn 5 and the game ends on 12, so the statistics mail
    // checked below comes from the ending itself. The game's own master address differs from the
    // host's, to show which of them gets the notice.
    const int32_t id = CreateGame("alpha", 2, 11, "", [](Game& g) {
        g.StatisticsTurns = {5};
        g.GMAddress = "local@example.org";
    });
    m_engine = [](Game& g) {
        ++g.Turn;
        g.Completed = true;
        g.Races[0].role = "Emperor";
        return true;
    };
    int32_t turn = 0;
    ASSERT_TRUE(m_manager->Turns().MakeTurn(id, turn));
    // The closing line takes the place of the usual "SERVER turn" line.
    EXPECT_EQ(m_manager->GetTurnsLog().Lines(),
              std::vector<std::string>{
                  "alpha PLEASE ATTENTION! AFTER 12 INCREDIBLE YEARS THE GAME IS OVER! Tue Mar  5 10:00:00 2024"});
    const std::string over = ReadFile(Root() / "gmalpha.ret");
    EXPECT_NE(over.find("\t<<<      AFTER  12 INCREDIBLE YEARS     >>>\r\n"), std::string::npos);
    const auto gm = MailsAbout("The game \"alpha\" was finished at 12 turn.");
    ASSERT_EQ(gm.size(), 1u);
    // The notice goes to the host's game master, not to the address set in the game.
    EXPECT_EQ(gm[0].addresses, "gm@example.org");
    EXPECT_EQ(gm[0].codePage, "KOI8");
    // There is no blank between the number and "report" in the subject, and the search text has to
    // match that.
    EXPECT_EQ(MailsAbout("Turn 12report to STATISTICS").size(), 1u);
    EXPECT_TRUE(Schedule(id).completed);
    // A finished game makes no more turns.
    EXPECT_FALSE(m_manager->Turns().MakeTurn(id, turn));
}

TEST_F(TurnDriver, ARollBackRestoresThePreviousTurnByteForByte) {
    const int32_t id = CreateGame("alpha", 2, 3);
    int32_t turn = 0;
    ASSERT_TRUE(m_manager->Turns().MakeTurn(id, turn));
    // Both databases are read before the roll-back, because it moves or replaces these files.
    const std::string turn3 = ReadFile(Data("alpha") / "gamedat.3");
    const std::string turn4 = ReadFile(Data("alpha") / "game.dtb");
    ASSERT_TRUE(m_manager->Turns().Rollback(id, turn));
    EXPECT_EQ(turn, 3);
    EXPECT_EQ(ReadFile(Data("alpha") / "game.dtb"), turn3);
    // The undone turn is not thrown away: its database is kept under the number of that turn.
    EXPECT_EQ(ReadFile(Data("alpha") / "game4.bak"), turn4);
    // The backup is used up by the roll-back, so a second one would need gamedat.2.
    EXPECT_FALSE(fs::exists(Data("alpha") / "gamedat.3"));
    EXPECT_EQ(Schedule(id).turn, 3);
    // The restored turn can be made again.
    ASSERT_TRUE(m_manager->Turns().MakeTurn(id, turn));
    EXPECT_EQ(turn, 4);
}

TEST_F(TurnDriver, ARollBackWithoutAnOlderTurnKeepsTheGamePlayable) {
    const int32_t zero = CreateGame("zero", 2, 0);
    int32_t turn = 0;
    // A game at turn 0 has no turn before it; the call fails and still reports the current turn.
    EXPECT_FALSE(m_manager->Turns().Rollback(zero, turn));
    EXPECT_EQ(turn, 0);

    const int32_t id = CreateGame("alpha", 2, 3);
    // The game is at turn 3 but no turn was made here, so there is no backup to go back to. The
    // failure is logged, and the database must still be there and loaded for the next MakeTurn.
    EXPECT_FALSE(m_manager->Turns().Rollback(id, turn));
    EXPECT_TRUE(Logged("alpha: [Tue Mar  5 10:00:00 2024] Rollback \"alpha\" error.\n"));
    EXPECT_EQ(turn, 3);
    EXPECT_TRUE(fs::exists(Data("alpha") / "game.dtb"));
    ASSERT_TRUE(m_manager->Turns().MakeTurn(id, turn));
    EXPECT_EQ(turn, 4);
    EXPECT_FALSE(m_manager->Turns().Rollback(77, turn));
    EXPECT_EQ(turn, -1);
}

TEST_F(TurnDriver, ARollBackToADamagedBackupIsRefusedAndTheGameStaysAsItWas) {
    const int32_t id = CreateGame("alpha", 2, 3);
    int32_t turn = 0;
    ASSERT_TRUE(m_manager->Turns().MakeTurn(id, turn));
    // The file exists but cannot be loaded, so the roll-back gets further than with a missing
    // backup and has to undo what it has done.
    WriteFile(Data("alpha") / "gamedat.3", "damaged");
    // Takes the name and content of every file in the data folder. Comparing two such maps shows
    // changed, missing and left-over files alike, and the order of the directory does not matter.
    auto files = [this] {
        std::map<std::string, std::string> all;
        for (const auto& e : fs::directory_iterator(Data("alpha")))
            all[e.path().filename().string()] = ReadFile(e.path());
        return all;
    };
    const auto before = files();
    EXPECT_FALSE(m_manager->Turns().Rollback(id, turn));
    EXPECT_EQ(turn, 4);
    EXPECT_TRUE(Logged("the restored database cannot be loaded"));
    EXPECT_TRUE(files() == before) << "a refused roll-back changed the game's files";
    // The files alone are not enough: the game in memory must also still count as loaded, or the
    // next turn could not be made.
    EXPECT_EQ(WithGame(id, [](Game& g) { return g.DatabaseState; }), DbLoaded);
    EXPECT_EQ(Schedule(id).turn, 4);
    // The game plays on from the turn it was at, and loads after a restart.
    ASSERT_TRUE(m_manager->Turns().MakeTurn(id, turn));
    EXPECT_EQ(turn, 5);
    Start();
    EXPECT_EQ(WithGame(m_manager->Table().OpenGame("alpha"), [](Game& g) { return g.Turn; }), 5);
}

TEST_F(TurnDriver, ARollBackKeepsTheTimeOfTheLastTurn) {
    // The scheduler must not make the undone turn again at once.
    const int32_t id = CreateGame("alpha", 2, 3);
    int32_t turn = 0;
    ASSERT_TRUE(m_manager->Turns().MakeTurn(id, turn));
    // Three hours lie between the two turns, so their times differ. With equal times the check
    // could not tell the undone turn's time from the one stored in the backup.
    m_clock.Clock().Advance(3 * 3600);
    ASSERT_TRUE(m_manager->Turns().MakeTurn(id, turn));
    const int64_t stamp = Schedule(id).lastTurnTime;
    ASSERT_TRUE(m_manager->Turns().Rollback(id, turn));
    EXPECT_EQ(turn, 4);
    // The database goes back to turn 4, but the time remains that of the undone turn 5, and it is
    // also written to disk, as the restart shows.
    EXPECT_EQ(Schedule(id).lastTurnTime, stamp);
    Start();
    EXPECT_EQ(Schedule(m_manager->Table().OpenGame("alpha")).lastTurnTime, stamp);
}

// The marker of an unfinished turn as the server writes it: each part closed by
// the digest of the text before it.
std::string CheckLine(const std::string& before) {
    uint64_t hash = 1469598103934665603ull;
    for (const unsigned char c : before) hash = (hash ^ c) * 1099511628211ull;
    char hex[24];
    // The digest is padded to sixteen digits, which fit the buffer with their closing zero; a
    // shorter form would not match the server's line.
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return std::string("check\t") + hex + "\n";
}
// The digest covers the text with its last line feed, so the check line has to follow it directly.
std::string Checked(const std::string& text) { return text + CheckLine(text); }

TEST_F(TurnDriver, AMarkerOfAnUnfinishedTurnIsObeyedOnlyWhenItIsTheServersOwn) {
    // A damaged or forged marker could mail any file to anyone, or the turn's
    // reports again under new keys: it is refused, logged and kept aside.
    const std::string passwd = ReadFile("/etc/passwd");
    // A token of sixteen hexadecimal digits is accepted; the "token" case below differs from it
    // only in its last character.
    const std::string token = "token\t0123456789abcdef\n";
    // Builds one held mail with its fields parted by tabs, in the order of the queue's arguments:
    // subject, file, addresses, code page and archiver, the last one empty.
    auto mail = [](const std::string& file, const std::string& to) {
        return "mail\tNotice\t" + file + "\t" + to + "\tKOI8\t\n";
    };
    struct Case {
        const char* game;
        // The marker's text for the game's turn mail folder (closing "/" included).
        std::function<std::string(const std::string& folder)> marker;
        const char* why;  // "" for a marker that is obeyed
    };
    // Each refused marker has one fault only, and where the fault is not the check itself the
    // check is correct, so the reason logged shows which rule caught it.
    const Case cases[] = {
        {"sound",
         [&](const std::string& f) {
             // The checked form names the turn the game left: turn 3 here finishes the reports of
             // turn 4. The bare "4" of the next case names the turn reached and leads to the same
             // reports.
             return Checked("turn\t3\n" + token + mail(f + "0/note.txt", "race0@example.org"));
         },
         ""},
        {"older", [](const std::string&) { return std::string("4\n"); }, ""},
        {"anyfile",
         [&](const std::string&) { return Checked("turn\t3\n" + token + mail("/etc/passwd", "race0@example.org")); },
         "it names the file \"/etc/passwd\""},
        {"climbing",
         [&](const std::string& f) {
             // The path starts with the game's own mail folder and leaves it through "..", so
             // comparing the beginning of the path would not be enough.
             return Checked("turn\t3\n" + token + mail(f + "0/../../../../etc/passwd", "race0@example.org"));
         },
         "which is not one of the turn's own"},
        {"outsider",
         [&](const std::string& f) {
             return Checked("turn\t3\n" + token + mail(f + "0/note.txt", "outside@evil.test"));
         },
         "it names the address \"outside@evil.test\""},
        {"token",
         [&](const std::string& f) {
             return Checked("turn\t3\ntoken\t0123456789abcdeZ\n" + mail(f + "0/note.txt", "race0@example.org"));
         },
         "its token is not one the server makes"},
        {"changed",
         [&](const std::string& f) {
             // "turn", a tab, "3" and a line feed take 7 characters and "token" with its tab 6, so
             // position 20 is the digit 7 of the token. As a 9 it is still a valid token, and only
             // the check can notice the change.
             return Checked("turn\t3\n" + token + mail(f + "0/note.txt", "race0@example.org")).replace(20, 1, "9");
         },
         "its check does not match"},
        {"unchecked",
         [&](const std::string& f) { return "turn\t3\n" + token + mail(f + "0/note.txt", "race0@example.org"); },
         "it carries no check"},
        {"cut",
         [&](const std::string& f) {
             // A part begun behind the last check, as an interrupted write would leave it. The
             // parts before it are intact, yet the whole marker is refused.
             return Checked("turn\t3\n" + token + mail(f + "0/note.txt", "race0@example.org")) + "saved\t12";
         },
         "text follows its last check"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game);
        const std::string name = c.game;
        CreateGame(name, 2, 4);
        // The closing "/" matters, because the cases append "0/note.txt" directly to this text.
        const std::string folder = (Data(name) / "turn.mail").string() + "/";
        fs::create_directories(folder + "0");
        WriteFile(folder + "0/note.txt", "A held notice.\n");
        const std::string marker = c.marker(folder);
        WriteFile(Data(name) / "turn.unfinished", marker);
        const size_t before = Mails().size();
        Start();
        // A refused marker must not keep the game from opening.
        ASSERT_NE(m_manager->Table().OpenGame(name), 0);
        const auto all = Mails();
        const std::vector<RecordingMailQueue::Entry> mails(all.begin() + before, all.end());
        size_t reports = 0, notices = 0;
        for (const auto& m : mails) {
            // These two checks hold for every case, also the accepted ones: nothing goes to the
            // outside address, and no mail carries the system file.
            EXPECT_NE(m.addresses, "outside@evil.test");
            EXPECT_NE(MailText(m), passwd);
            reports += m.subject.find("Turn 4 report for") != std::string::npos;
            notices += m.subject == "Notice";
        }
        EXPECT_FALSE(fs::exists(Data(name) / "turn.unfinished"));
        if (std::string(c.why).empty()) {
            EXPECT_EQ(reports, 2u);
            // The older form lists no mails, so its held note is not sent, while the reports of
            // both races are.
            EXPECT_EQ(notices, name == "sound" ? 1u : 0u);
            EXPECT_FALSE(fs::exists(Data(name) / "turn.unfinished.refused"));
            continue;
        }
        // A refusal covers the whole marker: neither the held mail nor the turn's reports go out.
        EXPECT_TRUE(mails.empty()) << mails.size();
        EXPECT_TRUE(Logged("turn.unfinished\" of an unfinished turn is refused (")) << Log();
        EXPECT_TRUE(Logged(c.why)) << Log();
        // The refused marker is kept unchanged under another name, so it can be examined and is
        // not read again at the next opening.
        EXPECT_EQ(ReadFile(Data(name) / "turn.unfinished.refused"), marker);
    }
}

TEST_F(TurnDriver, ARaceWithoutAnAddressGetsItsReportInItsFolderAndNoMailOrLogLine) {
    // Only race1 loses its address, so the mail to race0 shows that the others are still served.
    const int32_t id = CreateGame("local", 3, 2, "", [](Game& g) { g.Races[1].address.clear(); });
    int32_t turn = 0;
    ASSERT_TRUE(m_manager->Turns().MakeTurn(id, turn));
    EXPECT_TRUE(fs::exists(RaceFolder("local", 1) / "race1003.rep"));
    EXPECT_TRUE(MailsAbout("Turn 3 report for race1").empty());
    EXPECT_EQ(MailsAbout("Turn 3 report for race0").size(), 1u);
    // A missing address is a normal state for a race, so neither the server's log nor the queue's
    // may mention it at each turn.
    EXPECT_FALSE(Logged("without addresses")) << Log();
    EXPECT_EQ(m_queueLog.find("without addresses"), std::string::npos) << m_queueLog;
}

}  // namespace
