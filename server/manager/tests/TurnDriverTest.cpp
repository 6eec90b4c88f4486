#include <set>
#include <stdexcept>

#include "server/manager/tests/ManagerFixture.h"

using namespace VORLAX_KERNEL;
using namespace managertest;
namespace fs = std::filesystem;

namespace {

class TurnDriver : public ManagerFixture {
protected:
    void WritePending(const std::string& game, const std::string& name, const std::string& text) {
        WriteFile(GameFolder(game) / "pending" / name, text);
    }
    std::string PlanetName(int32_t id, int n) {
        return WithGame(id, [&](Game& g) { return g.GetPlanet(n).name; });
    }
};

TEST_F(TurnDriver, AMadeTurnLeavesTheBackupReportsStatisticsAndALogLine) {
    const int32_t id = CreateGame("alpha", 3, 4, "", [](Game& g) { g.StatisticsTurns = {5}; });
    int32_t turn = 0;
    ASSERT_TRUE(m_manager->Turns().MakeTurn(id, turn));
    EXPECT_EQ(turn, 5);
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
    const int32_t again = m_manager->Table().OpenGame("alpha");
    EXPECT_EQ(WithGame(again, [](Game& g) { return g.Turn; }), 5);
}

TEST_F(TurnDriver, AnOldBackupOfTheSameTurnIsReplaced) {
    const int32_t id = CreateGame("alpha", 2, 5);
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
        EXPECT_FALSE(m_manager->Turns().MakeTurn(id, turn)) << name;
        EXPECT_EQ(turn, 3) << name;
        EXPECT_FALSE(fs::exists(Data(name) / "gamedat.3")) << name;
    }
    EXPECT_TRUE(m_manager->GetTurnsLog().Lines().empty());
    int32_t turn = 0;
    EXPECT_FALSE(m_manager->Turns().MakeTurn(0, turn));
    EXPECT_EQ(turn, -1);
    EXPECT_FALSE(m_manager->Turns().MakeTurn(77, turn));
}

TEST_F(TurnDriver, WithoutAnEngineOfItsOwnTheManagerDrivesTheTurnSubsystems) {
    SManagerInit init;
    init.RootFolder = Root().string();
    init.LogStream = &m_log;
    init.MailQueue = &m_queue;
    init.HostSettings = &m_settings;
    CreateGame("alpha", 3, 3);
    m_manager.reset();
    m_manager = std::make_unique<GamesManager>(init);
    const int32_t id = m_manager->Table().OpenGame("alpha");
    int32_t turn = 0;
    ASSERT_TRUE(m_manager->Turns().MakeTurn(id, turn));
    EXPECT_EQ(turn, 4);
    EXPECT_TRUE(fs::exists(Data("alpha") / "gamedat.3"));
    for (int r = 0; r < 3; ++r) EXPECT_EQ(MailsAbout("Turn 4 report for race" + std::to_string(r)).size(), 1u) << r;
    ASSERT_TRUE(m_manager->Turns().Rollback(id, turn));
    EXPECT_EQ(turn, 3);
}

TEST_F(TurnDriver, AFailingEngineSavesTheGameAndWritesNoReports) {
    const int32_t id = CreateGame("alpha", 2, 3);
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
    int seenTurn = -1;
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
    EXPECT_FALSE(fs::exists(Data("alpha") / "turn.unfinished"));
    // The backup is the previous turn and the database the new one.
    Game backup;
    fs::copy_file(Data("alpha") / "gamedat.3", Root() / "copy.dtb");
    fs::create_directories(Root() / "copy" / "data");
    fs::rename(Root() / "copy.dtb", Root() / "copy" / "data" / "game.dtb");
    backup.Name = "copy";
    SGameScheduleRecord record;
    ASSERT_TRUE(GameSaveLoad(Root().string(), {}).LoadGameDatabase(backup, record));
    EXPECT_EQ(backup.Turn, 3);
    Start();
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
    const Case cases[] = {{"saved", "4\n", true}, {"unsaved", "5\n", false}};
    for (const Case& c : cases) {
        const std::string name = c.game;
        CreateGame(name, 2, 4);
        WritePending(name, "4_race0.ord", "#order " + name + " race0_pw turn 4\nN P0 Early\n#end\n");
        WriteFile(Data(name) / "turn.unfinished", c.marker);
        const size_t mailsBefore = MailsAbout("Turn 4 report for race1").size();
        Start();
        const int32_t id = m_manager->Table().OpenGame(name);
        ASSERT_NE(id, 0) << name;
        EXPECT_FALSE(fs::exists(Data(name) / "turn.unfinished")) << name;
        EXPECT_EQ(fs::exists(RaceFolder(name, 0) / "race0004.rep"), c.finished) << name;
        EXPECT_EQ(MailsAbout("Turn 4 report for race1").size() - mailsBefore, c.finished ? 1u : 0u) << name;
        EXPECT_EQ(PlanetName(id, 0), c.finished ? "Early" : "P0") << name;
        EXPECT_EQ(fs::exists(GameFolder(name) / "pending" / "4_race0.bak"), c.finished) << name;
        // Opened again, nothing is done twice.
        Start();
        m_manager->Table().OpenGame(name);
        EXPECT_EQ(MailsAbout("Turn 4 report for race1").size() - mailsBefore, c.finished ? 1u : 0u) << name;
        int32_t turn = 0;
        EXPECT_TRUE(m_manager->Turns().MakeTurn(m_manager->Table().OpenGame(name), turn)) << name;
        EXPECT_EQ(turn, 5) << name;
    }
}

// A queue that dies (throws) when its n-th mail comes, as a process killed
// right then would: what was queued before stays queued.
class DyingQueue final : public IOutgoingMailQueue {
public:
    DyingQueue(RecordingMailQueue& queue, int dieAt) : m_queue(queue), m_left(dieAt) {}
    bool QueueOutgoingMail(const std::string& subject, const std::string& file, const std::string& addresses,
                           const std::string& codePage, const std::string& archiver) override {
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
        if (m_left-- == 0) throw std::runtime_error("killed");
    }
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
            std::string subject = m.subject.substr(m.subject.find('}') + 1);
            for (size_t at; (at = subject.find("(" + game + ")")) != std::string::npos;)
                subject.replace(at, game.size() + 2, "(game)");
            seen.insert(subject + " to " + m.addresses);
        }
        return seen;
    };
    std::multiset<std::string> expected;
    for (int dieAt = -1; dieAt < 8; ++dieAt) {
        const std::string name = "g" + std::to_string(dieAt + 1);
        const size_t before = Mails().size();
        const int32_t id = CreateGame(name, 3, 4);
        WritePending(name, "5_race0.ord", "#order " + name + " race0_pw turn 5\nN P0 Early\n#end\n");
        m_engine = [this](Game& g) {
            ++g.Turn;
            m_manager->Messages().SendServerMessage(g, "Something happened.", 1);
            return true;
        };
        DyingQueue dying(m_queue, dieAt);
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
        m_manager->MailQueue = &m_queue;
        const std::vector<RecordingMailQueue::Entry> all = Mails();
        const std::vector<RecordingMailQueue::Entry> atStop(all.begin() + before, all.end());
        if (dieAt == -1) {
            expected = kinds(atStop, name);
            ASSERT_EQ(expected.size(), 5u) << ::testing::PrintToString(expected) << Log();
            continue;
        }
        if (!died) break;  // past the last mail
        EXPECT_EQ(atStop.size(), static_cast<size_t>(dieAt)) << name;
        Start();
        const int32_t again = m_manager->Table().OpenGame(name);
        ASSERT_NE(again, 0) << name;
        const std::vector<RecordingMailQueue::Entry> after = Mails();
        EXPECT_EQ(kinds({after.begin() + before, after.end()}, name), expected) << name;
        EXPECT_EQ(PlanetName(again, 0), "Early") << name;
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
    WritePending("alpha", "7_race0.ord", "#order alpha race0_pw turn 7\nN P0 Later\n#end\n");
    int32_t turn = 0;
    ASSERT_TRUE(m_manager->Turns().MakeTurn(id, turn));
    EXPECT_EQ(PlanetName(id, 0), "Zero");
    EXPECT_EQ(PlanetName(id, 1), "One");
    EXPECT_EQ(PlanetName(id, 2), "P2");  // "#ORDER" is no pending order header
    const fs::path pending = GameFolder("alpha") / "pending";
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
    int deformations = 2;
    m_engine = [&](Game& g) {
        ++g.Turn;
        g.UnfavourableEvent = deformations-- > 0 ? 9 : 14;
        return true;
    };
    int32_t turn = 0;
    ASSERT_TRUE(m_manager->Turns().MakeTurn(id, turn));
    EXPECT_EQ(turn, 4);
    for (int t = 1; t <= 3; ++t) EXPECT_TRUE(fs::exists(Data("alpha") / ("gamedat." + std::to_string(t)))) << t;
    EXPECT_EQ(m_manager->GetTurnsLog().Lines(),
              std::vector<std::string>{"alpha SERVER turn 4 Tue Mar  5 10:00:00 2024"});
}

TEST_F(TurnDriver, AnEndingGameWritesItsGameOverFileAndMailsTheGameMaster) {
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
    EXPECT_EQ(m_manager->GetTurnsLog().Lines(),
              std::vector<std::string>{
                  "alpha PLEASE ATTENTION! AFTER 12 INCREDIBLE YEARS THE GAME IS OVER! Tue Mar  5 10:00:00 2024"});
    const std::string over = ReadFile(Root() / "gmalpha.ret");
    EXPECT_NE(over.find("\t<<<      AFTER  12 INCREDIBLE YEARS     >>>\r\n"), std::string::npos);
    const auto gm = MailsAbout("The game \"alpha\" was finished at 12 turn.");
    ASSERT_EQ(gm.size(), 1u);
    EXPECT_EQ(gm[0].addresses, "gm@example.org");
    EXPECT_EQ(gm[0].codePage, "KOI8");
    EXPECT_EQ(MailsAbout("Turn 12report to STATISTICS").size(), 1u);
    EXPECT_TRUE(Schedule(id).completed);
    // A finished game makes no more turns.
    EXPECT_FALSE(m_manager->Turns().MakeTurn(id, turn));
}

TEST_F(TurnDriver, ARollBackRestoresThePreviousTurnByteForByte) {
    const int32_t id = CreateGame("alpha", 2, 3);
    int32_t turn = 0;
    ASSERT_TRUE(m_manager->Turns().MakeTurn(id, turn));
    const std::string turn3 = ReadFile(Data("alpha") / "gamedat.3");
    const std::string turn4 = ReadFile(Data("alpha") / "game.dtb");
    ASSERT_TRUE(m_manager->Turns().Rollback(id, turn));
    EXPECT_EQ(turn, 3);
    EXPECT_EQ(ReadFile(Data("alpha") / "game.dtb"), turn3);
    EXPECT_EQ(ReadFile(Data("alpha") / "game4.bak"), turn4);
    EXPECT_FALSE(fs::exists(Data("alpha") / "gamedat.3"));
    EXPECT_EQ(Schedule(id).turn, 3);
    // The restored turn can be made again.
    ASSERT_TRUE(m_manager->Turns().MakeTurn(id, turn));
    EXPECT_EQ(turn, 4);
}

TEST_F(TurnDriver, ARollBackWithoutAnOlderTurnKeepsTheGamePlayable) {
    const int32_t zero = CreateGame("zero", 2, 0);
    int32_t turn = 0;
    EXPECT_FALSE(m_manager->Turns().Rollback(zero, turn));
    EXPECT_EQ(turn, 0);

    const int32_t id = CreateGame("alpha", 2, 3);
    EXPECT_FALSE(m_manager->Turns().Rollback(id, turn));
    EXPECT_TRUE(Logged("alpha: [Tue Mar  5 10:00:00 2024] Rollback \"alpha\" error.\n"));
    EXPECT_EQ(turn, 3);
    EXPECT_TRUE(fs::exists(Data("alpha") / "game.dtb"));
    ASSERT_TRUE(m_manager->Turns().MakeTurn(id, turn));
    EXPECT_EQ(turn, 4);
    EXPECT_FALSE(m_manager->Turns().Rollback(77, turn));
    EXPECT_EQ(turn, -1);
}

TEST_F(TurnDriver, ARollBackToADamagedBackupMarksTheGameCorrupted) {
    const int32_t id = CreateGame("alpha", 2, 3);
    int32_t turn = 0;
    ASSERT_TRUE(m_manager->Turns().MakeTurn(id, turn));
    WriteFile(Data("alpha") / "gamedat.3", "damaged");
    EXPECT_FALSE(m_manager->Turns().Rollback(id, turn));
    EXPECT_TRUE(Logged("the restored database cannot be loaded"));
    EXPECT_EQ(WithGame(id, [](Game& g) { return g.DatabaseState; }), DbCorrupted);
    // Nothing is saved over it, and no turn is made from it.
    EXPECT_EQ(ReadFile(Data("alpha") / "game.dtb"), "damaged");
    EXPECT_TRUE(fs::exists(Data("alpha") / "game4.bak"));
    EXPECT_FALSE(m_manager->Turns().MakeTurn(id, turn));
}

}  // namespace
