#pragma once
// The simulation's worker thread and the set-up it reads. CSimulationWorker
// lives on the user-interface thread and owns one thread (idle priority) that
// copies the set-up from its source on every reload and then fights one
// battle per wake-up while a run is on. Figures come back by queued signals,
// only when asked for (RequestResults, every 5 s while running, at the end of
// a finite run), so a fast run does not flood the user interface.
//
// The thread serves, in this order of priority: the program's shutdown event,
// its stop event (both end it), reload, results, results-then-batch, running;
// so a running simulation yields to every other request. Shutdown and stop
// are also polled between shots, so even a huge battle stops promptly.
#include <QObject>
#include <QTimer>
#include <atomic>
#include <mutex>
#include <optional>

#include "client/foundation/ObjectLock.h"
#include "client/foundation/ThreadWait.h"
#include "client/simulator/SimulationEngine.h"
#include "platform/Event.h"

// Where the worker copies its set-up from at each reload. Called on the
// worker thread: an implementation copies under its own locks.
class ISimulationSource {
public:
    virtual ~ISimulationSource() = default;
    virtual void CopySides(SimulatorSides& sides) = 0;
    virtual void CopyRelations(SimulatorRelations& relations) = 0;
    virtual void CopyMode(S_CALCULATION_MODE& mode) = 0;
};

// The usual source: the document's sides (under their lock) and the
// relations and run settings that the simulator's window sets here.
class CSimulationSetup : public ISimulationSource {
public:
    explicit CSimulationSetup(CLockedMap<uint8_t, CSimulatorSide>* sides) : m_sides(sides) {}

    void SetRelations(const SimulatorRelations& relations);
    void SetMode(const S_CALCULATION_MODE& mode);
    S_CALCULATION_MODE Mode() const;

    void CopySides(SimulatorSides& sides) override;
    void CopyRelations(SimulatorRelations& relations) override;
    void CopyMode(S_CALCULATION_MODE& mode) override;

private:
    CLockedMap<uint8_t, CSimulatorSide>* m_sides;
    mutable std::mutex m_mutex;
    SimulatorRelations m_relations;
    S_CALCULATION_MODE m_mode;
};

// Copies a side's group results into the document's groups of the same ids.
void ApplyGroupResults(CLockedMap<uint8_t, CSimulatorSide>& sides, uint8_t side,
                       const std::vector<S_SIMULATOR_GROUP_RESULT>& results);

class CSimulationWorker : public QObject {
    Q_OBJECT
public:
    static constexpr int kResultsIntervalMs = 5000;
    static constexpr int kProgressIntervalMs = 85;

    // The source must outlive the worker. Without a seed the generator is
    // seeded from the clock; rockets: the "RocketsWeapon" setting; shutdown:
    // the program's shutdown event, which ends the thread as the worker's own
    // stop does (null: none).
    CSimulationWorker(ISimulationSource* source, bool rockets, std::optional<uint32_t> seed = {},
                      CEvent* shutdown = nullptr, QObject* parent = nullptr);
    // Stops the thread and waits for it while handling events.
    ~CSimulationWorker() override;

    // Reload the set-up and clear the statistics (after any change of sides,
    // relations or settings); a run that is on goes on with the new set-up.
    void Reload();
    // Reload, then run battles until stopped or, in modes 1 and 2, the count is reached.
    void StartRun();
    // Ends a run; the figures reached are sent. The battle under way is
    // finished first, and the thread runs at idle priority: on a busy machine
    // the final figures come some time after the stop.
    void StopRun();
    void RequestResults();
    // A run is on, or it was stopped and its final figures have not come back
    // yet: while true, the figures shown may still grow.
    bool IsRunning() const { return m_running.IsSet() || m_stopsAnswered != m_stopsAsked.load(); }

signals:
    // Battles run and per-side figures, shown form.
    void statisticsReady(const S_SIMULATOR_STATISTICS& statistics);
    // After statisticsReady, once per side in ascending number: its groups' results.
    void sideResultsReady(uint8_t side, const std::vector<S_SIMULATOR_GROUP_RESULT>& results);
    // A batch (mode 2) has run its count: hand the set-up to the batch macro.
    void batchComplete();
    // A run starts or stops (the run control resets its animation).
    void runStateChanged();
    // About every 85 ms while battles run.
    void progressTick();
    // A finite run ended by itself: the run control goes back to "start".
    void runFinished();
    // After the statistics sent once the stop with this serial was seen: no
    // battle has run since, so they are the stopped run's final figures.
    void stopAnswered(int stop);

private:
    void ThreadProc(uint32_t seed, bool rockets);
    void SendResults(CSimulationEngine& engine);
    void Tick();

    ISimulationSource* m_source;
    CEvent m_stop = CEvent::ManualReset();
    CEvent* m_shutdown;
    CEvent m_start = CEvent::AutoReset();
    CEvent m_running = CEvent::ManualReset();
    CEvent m_results = CEvent::AutoReset();
    CEvent m_resultsAndNext = CEvent::AutoReset();
    // Stops asked for (written on the user-interface thread, read by the
    // worker) and the last one whose final figures have come back.
    std::atomic<int> m_stopsAsked{0};
    int m_stopsAnswered = 0;
    CThreadHandle m_thread;
    QTimer m_resultsTimer;
    int64_t m_lastTick = 0;
};
