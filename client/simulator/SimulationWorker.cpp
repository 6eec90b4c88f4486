/*
 * Runs the engine on a thread of its own and carries set-ups in and figures out. The
 * user-interface side only sets events; the thread answers them one at a time, copying the set-up
 * through the source on a reload and emitting signals for results. Because the engine lives
 * entirely on that thread, it needs no lock. A run is just an event that stays set, each wake-up
 * fighting one battle, so requests are served between battles.
 */
#include "client/simulator/SimulationWorker.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <chrono>

namespace {
// A steady clock keeps the tick interval right when the system time is changed.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

void CSimulationSetup::SetRelations(const SimulatorRelations& relations) {
    std::lock_guard lock(m_mutex);
    m_relations = relations;
}

void CSimulationSetup::SetMode(const S_CALCULATION_MODE& mode) {
    std::lock_guard lock(m_mutex);
    m_mode = mode;
}

S_CALCULATION_MODE CSimulationSetup::Mode() const {
    std::lock_guard lock(m_mutex);
    return m_mode;
}

// The sides are guarded by the document's own lock, not by m_mutex. Without a document map the
// set-up is simply empty.
void CSimulationSetup::CopySides(SimulatorSides& sides) {
    if (!m_sides) {
        sides.clear();
        return;
    }
    CObjectLock lock(m_sides);
    sides = m_sides->Value();
}

void CSimulationSetup::CopyRelations(SimulatorRelations& relations) {
    std::lock_guard lock(m_mutex);
    relations = m_relations;
}

void CSimulationSetup::CopyMode(S_CALCULATION_MODE& mode) {
    std::lock_guard lock(m_mutex);
    mode = m_mode;
}

// Results arrive some time after they were worked out, so the side or some groups may be gone by
// now; those are skipped. Groups are matched by id because their positions may have shifted.
void ApplyGroupResults(CLockedMap<uint8_t, CSimulatorSide>& sides, uint8_t side,
                       const std::vector<S_SIMULATOR_GROUP_RESULT>& results) {
    CObjectLock lock(&sides);
    auto it = sides.Value().find(side);
    if (it == sides.Value().end()) return;
    for (const S_SIMULATOR_GROUP_RESULT& r : results) {
        const int at = it->second.FindGroup(r.id);
        if (at < 0) continue;
        S_SIMULATOR_GROUP_RESULT& target = it->second.groups[size_t(at)].result;
        target.win = r.win;
        target.alive = r.alive;
        target.dead = r.dead;
    }
}

CSimulationWorker::CSimulationWorker(ISimulationSource* source, bool rockets, std::optional<uint32_t> seed,
                                     CEvent* shutdown, QObject* parent)
    : QObject(parent), m_source(source), m_shutdown(shutdown ? shutdown : &m_stop) {
    m_resultsTimer.setInterval(kResultsIntervalMs);
    connect(&m_resultsTimer, &QTimer::timeout, this, [this] { m_results.Set(); });
    connect(this, &CSimulationWorker::runFinished, &m_resultsTimer, &QTimer::stop);
    // The signal is emitted on the worker thread but handled on this object's thread, so
    // m_stopsAnswered needs no lock.
    connect(this, &CSimulationWorker::stopAnswered, this, [this](int stop) { m_stopsAnswered = stop; });
    const uint32_t s = seed ? *seed : rand250::ClockSeed();
    // The thread starts last, once the connections it relies on are in place.
    m_thread.Start([this, s, rockets] { ThreadProc(s, rockets); }, "SimulationProc", CThreadHandle::Priority::Idle);
}

CSimulationWorker::~CSimulationWorker() {
    m_stop.Set();
    // The thread never waits on this one (its figures are posted), so a plain join ends it;
    // running the event loop here would deliver events to windows already half destroyed.
    m_thread.Join();
}

void CSimulationWorker::Reload() { m_start.Set(); }

// The reload is requested before the run is switched on. In the other order the thread could wake
// in between and fight a battle with the old set-up.
void CSimulationWorker::StartRun() {
    m_start.Set();
    m_running.Set();
    m_resultsTimer.start();
}

void CSimulationWorker::StopRun() {
    m_running.Reset();
    m_resultsTimer.stop();
    emit runStateChanged();
    // Counted after the reset and before the results are asked for: figures
    // the worker sends once it has seen this serial include every battle run.
    m_stopsAsked.fetch_add(1);
    m_results.Set();
}

void CSimulationWorker::RequestResults() { m_results.Set(); }

// Runs on the worker thread only, as does every other use of m_lastTick. Once a run has been
// stopped no more ticks are sent, even while its last battle is being finished.
void CSimulationWorker::Tick() {
    const int64_t now = NowMs();
    if (now - m_lastTick >= kProgressIntervalMs && m_running.IsSet()) {
        emit progressTick();
        m_lastTick = now;
    }
}

// Receivers on another thread get queued copies of these values, so the engine can fight on while
// they are being delivered.
void CSimulationWorker::SendResults(CSimulationEngine& engine) {
    emit statisticsReady(engine.Shown());
    for (const auto& [number, side] : engine.Sides()) {
        std::vector<S_SIMULATOR_GROUP_RESULT> results;
        results.reserve(side.groups.size());
        for (const S_GROUPINSIMULATOR& g : side.groups) results.push_back(g.result);
        emit sideResultsReady(number, results);
    }
}

void CSimulationWorker::ThreadProc(uint32_t seed, bool rockets) {
    CSimulationEngine engine(seed, rockets);
    engine.SetProgress([this] { Tick(); });
    S_CALCULATION_MODE mode;
    int stopsAnswered = 0;
    const std::vector<CEvent*> events{m_shutdown, &m_stop, &m_start, &m_results, &m_resultsAndNext, &m_running};
    // The run event is deliberately not polled here: stopping a run lets the current battle
    // finish, and only the end of the thread cuts it short.
    const auto stopCheck = [this] { return m_shutdown->IsSet() || m_stop.IsSet(); };
    for (;;) {
        switch (CEvent::WaitForAny(events)) {
            case 0:
            case 1:
                return;
            case 2: {
                // The three copies are taken one after another, not as one snapshot. A relation
                // may therefore name a side that has just been removed, which Load covers by
                // adding an empty one.
                SimulatorSides sides;
                SimulatorRelations relations;
                m_source->CopyRelations(relations);
                m_source->CopySides(sides);
                m_source->CopyMode(mode);
                engine.Load(sides, relations);
                emit runStateChanged();
                // Results rank ahead of running, so the cleared statistics are sent before the
                // first battle of the new set-up.
                m_results.Set();
                m_lastTick = NowMs();
                break;
            }
            case 3: {
                // Between waits no battle is under way, and none starts again
                // before a new run: with the stop's serial read here, these
                // figures are that stopped run's last ones.
                const int stop = m_stopsAsked.load();
                SendResults(engine);
                // Results are also asked for by the timer and by reloads, so only a new serial is
                // answered. Two quick stops may be answered together by the later serial, which is
                // enough for IsRunning.
                if (stop != stopsAnswered) {
                    stopsAnswered = stop;
                    emit stopAnswered(stop);
                }
                break;
            }
            case 4:
                SendResults(engine);
                emit batchComplete();
                break;
            case 5:
                Tick();
                // The count is tested before a battle: with a count of 1000, the wake-up after the
                // 1000th battle ends the run, and a count of 0 ends it without any battle.
                if (mode.mode != 0 && engine.Shown().battles >= mode.count) {
                    m_running.Reset();
                    emit runStateChanged();
                    emit runFinished();
                    (mode.mode == 2 ? m_resultsAndNext : m_results).Set();
                } else {
                    engine.RunBattle(stopCheck);
                }
                break;
            default:
                break;
        }
    }
}
