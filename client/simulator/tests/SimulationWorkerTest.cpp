/*
 * Runs the simulation worker on its own thread and checks what it reports to the test's thread
 * through signals. The fixture holds the document's sides and a set-up that points to them; each
 * test sets a mode, connects its receivers, starts a run and waits until the expected reports have
 * arrived. The receivers run only while the test's thread handles events, so the plain local
 * variables they write need no lock.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>

#include "client/simulator/SimulationWorker.h"
#include "client/simulator/tests/SimulatorTestSupport.h"
#include "testsupport/Wait.h"

namespace {

// The member order matters: the set-up keeps a pointer to documentSides, which is therefore
// declared first and destroyed after it.
class WorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Signals from another thread are delivered through Qt's event loop, which needs an
        // application object.
        EnsureCoreApplication();
        int32_t counter = 0;
        CObjectLock lock(&documentSides);
        documentSides.Value().emplace(0, MakeSide(0, {{.ships = 20, .guns = 1, .weapons = 1, .shields = 1}}, counter));
        documentSides.Value().emplace(1, MakeSide(1, {{.ships = 15, .guns = 1, .weapons = 1, .shields = 1}}, counter));
        setup.SetRelations({S_SIMULATOR_RELATION(0, 1, kRelationAll)});
    }

    CLockedMap<uint8_t, CSimulatorSide> documentSides;
    CSimulationSetup setup{&documentSides};
    QObject context;  // the receivers run on the test's thread
};

// As the tests use it, mode 0 runs until it is stopped whatever the count, mode 1 finishes after
// count battles, and mode 2 reports a complete batch after count battles.
S_CALCULATION_MODE Mode(int32_t mode, int32_t count) {
    S_CALCULATION_MODE m;
    m.mode = mode;
    m.count = count;
    return m;
}

}  // namespace

TEST_F(WorkerTest, FixedCountRunStopsAfterExactlyThatManyBattles) {
    setup.SetMode(Mode(1, 10));
    CSimulationWorker worker(&setup, false, 77u);
    S_SIMULATOR_STATISTICS last;
    std::map<uint8_t, std::vector<S_SIMULATOR_GROUP_RESULT>> results;
    int finished = 0, batches = 0;
    QObject::connect(&worker, &CSimulationWorker::statisticsReady, &context,
                     [&](const S_SIMULATOR_STATISTICS& s) { last = s; });
    QObject::connect(&worker, &CSimulationWorker::sideResultsReady, &context,
                     [&](uint8_t side, const std::vector<S_SIMULATOR_GROUP_RESULT>& r) { results[side] = r; });
    QObject::connect(&worker, &CSimulationWorker::runFinished, &context, [&] { ++finished; });
    QObject::connect(&worker, &CSimulationWorker::batchComplete, &context, [&] { ++batches; });
    worker.StartRun();
    // Waits for both conditions, so the test does not depend on whether the last figures or the
    // end of the run is reported first.
    ASSERT_TRUE(WaitUntil([&] { return finished == 1 && last.battles == 10; }));
    // Gives surplus battles or a wrong batch signal time to arrive; without the pause the checks
    // below could pass too early.
    QTest::qWait(50);
    EXPECT_EQ(last.battles, 10);
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_EQ(batches, 0);
    EXPECT_EQ(last.sides.at(0).wins + last.sides.at(1).wins + last.undecided, 10);
    ASSERT_EQ(results[0].size(), 1u);
    // The fixture's counter starts at 0 and the first group made from it has the id 1.
    EXPECT_EQ(results[0][0].id, 1);
    // The results reach the document's groups by id.
    ApplyGroupResults(documentSides, 0, results[0]);
    // Locked only for reading the result back, after ApplyGroupResults has finished its own work
    // on the same map.
    CObjectLock lock(&documentSides);
    EXPECT_EQ(documentSides.Value().at(0).groups[0].result.win, results[0][0].win);
}

TEST_F(WorkerTest, BatchModeHandsOverAfterItsCount) {
    setup.SetMode(Mode(2, 3));
    CSimulationWorker worker(&setup, false, 5u);
    int batches = 0;
    // Starts at -1 so that a missing report cannot be mistaken for a count.
    int32_t battles = -1;
    QObject::connect(&worker, &CSimulationWorker::statisticsReady, &context,
                     [&](const S_SIMULATOR_STATISTICS& s) { battles = s.battles; });
    QObject::connect(&worker, &CSimulationWorker::batchComplete, &context, [&] { ++batches; });
    worker.StartRun();
    ASSERT_TRUE(WaitUntil([&] { return batches == 1; }));
    // Checked without another wait: the figures of the whole batch must arrive before
    // batchComplete does, since a receiver of that signal will rely on them.
    EXPECT_EQ(battles, 3);
}

TEST_F(WorkerTest, EndlessRunStopsOnRequestAndTheWorkerEndsPromptly) {
    setup.SetMode(Mode(0, 1000));
    // Held by pointer so that the test can destroy the worker in the middle of a run.
    auto worker = std::make_unique<CSimulationWorker>(&setup, false, 9u);
    int32_t battles = 0;
    int ticks = 0, reports = 0;
    QObject::connect(worker.get(), &CSimulationWorker::statisticsReady, &context, [&](const S_SIMULATOR_STATISTICS& s) {
        battles = s.battles;
        ++reports;
    });
    QObject::connect(worker.get(), &CSimulationWorker::progressTick, &context, [&] { ++ticks; });
    worker->StartRun();
    // The worker runs at idle priority: on a busy machine it may take a while to get going.
    ASSERT_TRUE(WaitUntil([&] { return ticks > 0; }));
    worker->StopRun();
    // Stopped, the run counts as running until its final figures are here; after that they stay.
    ASSERT_TRUE(WaitUntil([&] { return !worker->IsRunning(); }));
    // Read once IsRunning is false, when the final figures have already been delivered. A later
    // report with another count would mean that battles went on after the stop.
    const int32_t stopped = battles;
    EXPECT_GT(stopped, 0);
    const int seen = reports;
    // A stopped worker must still answer a request, repeating its figures without fighting on.
    worker->RequestResults();
    ASSERT_TRUE(WaitUntil([&] { return reports > seen; }));
    EXPECT_EQ(battles, stopped);
    // Restart, then destroy while running: the destructor stops the thread.
    worker->StartRun();
    QTest::qWait(50);
    QElapsedTimer t;
    t.start();
    worker.reset();
    // A generous limit for a busy machine; what matters is that an endless run does not keep the
    // destructor waiting.
    EXPECT_LT(t.elapsed(), 5000);
}

TEST_F(WorkerTest, ReloadClearsTheFiguresAndTakesTheNewSetUp) {
    setup.SetMode(Mode(1, 5));
    CSimulationWorker worker(&setup, false, 3u);
    S_SIMULATOR_STATISTICS last;
    int finished = 0;
    QObject::connect(&worker, &CSimulationWorker::statisticsReady, &context,
                     [&](const S_SIMULATOR_STATISTICS& s) { last = s; });
    QObject::connect(&worker, &CSimulationWorker::runFinished, &context, [&] { ++finished; });
    worker.StartRun();
    ASSERT_TRUE(WaitUntil([&] { return finished == 1 && last.battles == 5; }));
    setup.SetRelations({});
    worker.Reload();
    // The last count seen was 5, so 0 can only come from a new report sent after the reload.
    ASSERT_TRUE(WaitUntil([&] { return last.battles == 0; }));
    EXPECT_TRUE(last.sides.empty());
}
