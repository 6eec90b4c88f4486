/*
 * Answers race database requests on one thread and sends the results as signals. A request call
 * stores its argument in a slot and sets that slot's event; Run wakes on it, and Serve copies the
 * slot, queries and emits. The database object is local to Run, so no other thread reaches it, and
 * the shared slots and version date are guarded by locks. RelayProgress needs its own thread
 * because Run's is busy inside the search.
 */
#include "racebrowser/RaceDatabaseWorker.h"

#include <QDateTime>

namespace {

template <typename T>
T Copy(std::mutex& lock, const T& value) {
    std::lock_guard<std::mutex> guard(lock);
    return value;
}

// The value is written before the event is set, so a woken worker finds this value or a newer one.
// A store landing between the wake and the worker's copy is served at once, and its event then
// wakes the worker again for the same value.
template <typename T>
void Store(std::mutex& lock, T& slot, const T& value, CEvent& event) {
    {
        std::lock_guard<std::mutex> guard(lock);
        slot = value;
    }
    event.Set();
}

}  // namespace

CRaceDatabaseWorker::CRaceDatabaseWorker(QObject* parent) : QObject(parent) {
    qRegisterMetaType<S_RACE_LIST_RESULT>();
    qRegisterMetaType<S_GAME_RACES_RESULT>();
    qRegisterMetaType<std::vector<S_SERVER>>();
}

CRaceDatabaseWorker::~CRaceDatabaseWorker() { Stop(); }

void CRaceDatabaseWorker::Start() {
    if (m_worker.joinable()) return;
    // The stop event is manual-reset and stays set after Stop(), so without this reset the new
    // threads would end at once.
    m_stop.Reset();
    m_worker = std::thread([this] { Run(); });
    m_relay = std::thread([this] { RelayProgress(); });
}

void CRaceDatabaseWorker::Stop() {
    // Both threads wait on this event, so it must be set before joining. The joinable checks let
    // Stop() run twice or without Start(), as the destructor may do.
    SignalStop();
    if (m_worker.joinable()) m_worker.join();
    if (m_relay.joinable()) m_relay.join();
}

void CRaceDatabaseWorker::RequestLoad(const QString& path) { Store(m_slotLocks[kLoad], m_path, path, m_events[kLoad]); }
void CRaceDatabaseWorker::RequestCompletion(const QString& text) {
    Store(m_slotLocks[kCompletion], m_completion, text, m_events[kCompletion]);
}
void CRaceDatabaseWorker::RequestByName(const S_NAME_REQUEST& request) {
    Store(m_slotLocks[kByName], m_byName, request, m_events[kByName]);
}
void CRaceDatabaseWorker::RequestGameRaces(const QString& game) {
    Store(m_slotLocks[kGameRaces], m_game, game, m_events[kGameRaces]);
}
void CRaceDatabaseWorker::RequestById(long id) { Store(m_slotLocks[kById], m_id, id, m_events[kById]); }
void CRaceDatabaseWorker::RequestCriteria(const S_SEARCH_CRITERIA& criteria) {
    Store(m_slotLocks[kCriteria], m_criteria, criteria, m_events[kCriteria]);
}
void CRaceDatabaseWorker::RequestByIdFiltered(const S_RACE_FILTER_REQUEST& request) {
    Store(m_slotLocks[kByIdFiltered], m_filtered, request, m_events[kByIdFiltered]);
}

int64_t CRaceDatabaseWorker::VersionDate() const { return Copy(m_dateLock, m_versionDate); }

void CRaceDatabaseWorker::SetVersionDate(int64_t date) {
    std::lock_guard<std::mutex> guard(m_dateLock);
    m_versionDate = date;
}

QString CRaceDatabaseWorker::FormatVersionDate(int64_t date) {
    return QDateTime::fromSecsSinceEpoch(date).toString(QStringLiteral("MM/dd/yyyy"));
}

bool CRaceDatabaseWorker::CompletionExtends(const QString& completion, const QString& typed) {
    // "Robotoid" extends "robo", as its first four characters match without case; "Robo" does not
    // extend "Robot", being shorter. An empty completion extends no text of one character or more.
    return completion.size() >= typed.size() &&
           QStringView(completion).left(typed.size()).compare(typed, Qt::CaseInsensitive) == 0;
}

void CRaceDatabaseWorker::Run() {
    CRaceDatabase db;
    // The wait's result doubles as the slot number: m_stop takes position 0 (kStop) and the loop
    // puts m_events[i] at position i, so a result of 3 means kByName.
    std::vector<CEvent*> events{&m_stop};
    for (int i = kLoad; i < kSlots; ++i) events.push_back(&m_events[i]);
    for (;;) {
        const int index = CEvent::WaitForAny(events);
        if (index == kStop || index < 0) return;
        if (!Stopping()) emit requestStarted();
        // An exception leaving a thread's function would end the program, so a failed query is
        // reported here and the loop goes on, with requestEnded still sent.
        try {
            Serve(index, db);
        } catch (const CRaceDatabaseError& e) {
            if (!Stopping())
                emit queryFailed(tr("The race database could not answer: %1 (error 0x%2).")
                                     .arg(QString::fromUtf8(e.what()))
                                     .arg(e.Code(), 8, 16, QLatin1Char('0')));
        } catch (const std::exception& e) {
            if (!Stopping()) emit queryFailed(QString::fromUtf8(e.what()));
        }
        if (!Stopping()) emit requestEnded();
    }
}

void CRaceDatabaseWorker::Serve(int index, CRaceDatabase& db) {
    switch (index) {
        case kLoad: {
            const QString path = Copy(m_slotLocks[kLoad], m_path);
            if (!db.Load(path)) return;
            SetVersionDate(db.Date());
            // The count and the servers are read before the first signal, so a query that throws
            // here sends none of the three.
            const int races = db.CountRaces();
            std::vector<S_SERVER> servers;
            db.GetServers(servers);
            if (Stopping()) return;
            emit databaseLoaded(qint64(db.Date()));
            emit racesCounted(qulonglong(races));
            emit serversLoaded(servers);
            return;
        }
        case kCompletion: {
            const QString text = Copy(m_slotLocks[kCompletion], m_completion);
            if (text.isEmpty() || !db.IsLoaded()) return;
            const QString name = db.CompleteName(text);
            // The user may have typed on meanwhile: only a completion of what stands now is offered.
            const QString now = Copy(m_slotLocks[kCompletion], m_completion);
            if (!Stopping() && CompletionExtends(name, now)) emit nameCompleted(name);
            return;
        }
        case kByName: {
            const S_NAME_REQUEST request = Copy(m_slotLocks[kByName], m_byName);
            S_RACE_LIST_RESULT result;
            result.single = db.FindByName(result.races, request.text, request.strict, request.caseSensitive);
            if (!Stopping() && !result.races.empty()) emit racesFound(result);
            return;
        }
        case kGameRaces: {
            S_GAME_RACES_RESULT result;
            result.game = Copy(m_slotLocks[kGameRaces], m_game);
            db.FindGameRaces(result.races, result.game);
            if (!Stopping() && !result.races.empty()) emit gameRacesFound(result);
            return;
        }
        case kById: {
            const long id = Copy(m_slotLocks[kById], m_id);
            S_RACE_LIST_RESULT result;
            db.FindById(result.races, (unsigned long)id);
            result.single = true;
            if (!Stopping() && !result.races.empty()) emit racesFound(result);
            return;
        }
        case kCriteria: {
            const S_SEARCH_CRITERIA criteria = Copy(m_slotLocks[kCriteria], m_criteria);
            S_RACE_LIST_RESULT result;
            db.SearchByCriteria(result.races, criteria, m_progress);
            result.fromCriteria = true;
            // Unlike the other searches, this one sends an empty result too, so that the panel's
            // list is cleared when nothing matched.
            if (!Stopping()) emit racesFound(result);
            return;
        }
        case kByIdFiltered: {
            const S_RACE_FILTER_REQUEST request = Copy(m_slotLocks[kByIdFiltered], m_filtered);
            S_RACE_LIST_RESULT result;
            db.FindByIdFiltered(result.races, (unsigned long)request.id, request.filter);
            result.single = true;
            if (!Stopping() && !result.races.empty()) emit racesFound(result);
            return;
        }
        default:
            return;
    }
}

void CRaceDatabaseWorker::RelayProgress() {
    const std::vector<CEvent*> events{&m_stop, &m_progress.step, &m_progress.done};
    for (;;) {
        const int index = CEvent::WaitForAny(events);
        if (index <= 0) return;
        // The step event is auto-reset, so steps set before this thread wakes merge: three quick
        // Advance() calls may give one searchStepped. A receiver must read the count from
        // Progress() and not count signals.
        if (index == 1) emit searchStepped();
        if (index == 2) emit searchDone();
    }
}
