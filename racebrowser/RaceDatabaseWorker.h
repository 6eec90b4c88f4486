#pragma once
// CRaceDatabaseWorker: the one thread on which every race database
// operation runs, so that loading a large file or a long search never blocks
// the window. Each kind of request has a slot that keeps only its latest
// request (requests that arrive before the worker reaches the slot collapse
// into the last) and an event; when several are waiting the lower kind is
// served first (a load before anything else). Results leave by signal
// (queued to receivers on other threads); none is sent once Stop() began.
// A second thread relays the criteria search's progress.
//
// Request calls and VersionDate are thread-safe; Start and Stop belong to the
// owner's thread. The destructor stops both threads.
#include <QObject>
#include <QString>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Event.h"
#include "racebrowser/RaceDatabase.h"

struct S_NAME_REQUEST {
    QString text;
    bool strict = false;
    bool caseSensitive = false;
};

struct S_RACE_FILTER_REQUEST {
    long id = -1;
    S_SEARCH_CRITERIA filter;  // server, type and game number only
};

struct S_RACE_LIST_RESULT {
    std::vector<S_RACE> races;
    bool single = false;
    bool fromCriteria = false;
};

struct S_GAME_RACES_RESULT {
    QString game;
    std::vector<S_RACE_INGAME> races;
};

Q_DECLARE_METATYPE(S_RACE_LIST_RESULT)
Q_DECLARE_METATYPE(S_GAME_RACES_RESULT)
Q_DECLARE_METATYPE(std::vector<S_SERVER>)

class CRaceDatabaseWorker : public QObject {
    Q_OBJECT
public:
    explicit CRaceDatabaseWorker(QObject* parent = nullptr);
    ~CRaceDatabaseWorker() override;

    // Starts the worker and the progress relay; requests made before are served at once.
    void Start();
    // Ends both threads: a request being served runs to its end and sends nothing.
    void Stop();
    // Stop's first half, callable from any thread: nothing is sent from now on.
    void SignalStop() { m_stop.Set(); }

    void RequestLoad(const QString& path);
    void RequestCompletion(const QString& text);
    void RequestByName(const S_NAME_REQUEST& request);
    void RequestGameRaces(const QString& game);
    void RequestById(long id);
    void RequestCriteria(const S_SEARCH_CRITERIA& criteria);
    void RequestByIdFiltered(const S_RACE_FILTER_REQUEST& request);

    // The date of the loaded database (local midnight, seconds), 0 when none.
    int64_t VersionDate() const;
    void SetVersionDate(int64_t date);
    // The date as the settings keep it: "%m/%d/%Y", month and day of two digits.
    static QString FormatVersionDate(int64_t date);
    // Whether a completion still extends the typed text (its first characters equal it, without case).
    static bool CompletionExtends(const QString& completion, const QString& typed);

    const CSearchProgress& Progress() const { return m_progress; }

signals:
    void requestStarted();
    void requestEnded();
    // After a successful load: the number of races, the database's date (to be
    // written to the settings as "VersionDate") and its servers.
    void racesCounted(qulonglong races);
    void databaseLoaded(qint64 date);
    void serversLoaded(const std::vector<S_SERVER>& servers);
    void nameCompleted(const QString& name);
    void racesFound(const S_RACE_LIST_RESULT& result);
    void gameRacesFound(const S_GAME_RACES_RESULT& result);
    // A query met an incomplete database or a bad expression; the text says which.
    void queryFailed(const QString& message);
    void searchStepped();
    void searchDone();

private:
    enum { kStop, kLoad, kCompletion, kByName, kGameRaces, kById, kCriteria, kByIdFiltered, kSlots };
    void Run();
    void RelayProgress();
    void Serve(int index, CRaceDatabase& db);
    bool Stopping() const { return m_stop.IsSet(); }

    CEvent m_stop = CEvent::ManualReset();
    // [kStop] unused: m_stop stands first in the wait. One initialiser per slot:
    // a slot added without one does not compile.
    CEvent m_events[kSlots] = {CEvent::AutoReset(), CEvent::AutoReset(), CEvent::AutoReset(), CEvent::AutoReset(),
                               CEvent::AutoReset(), CEvent::AutoReset(), CEvent::AutoReset(), CEvent::AutoReset()};
    mutable std::mutex m_slotLocks[kSlots];
    QString m_path;
    QString m_completion;
    S_NAME_REQUEST m_byName;
    QString m_game;
    long m_id = -1;
    S_SEARCH_CRITERIA m_criteria;
    S_RACE_FILTER_REQUEST m_filtered;
    mutable std::mutex m_dateLock;
    int64_t m_versionDate = 0;
    CSearchProgress m_progress;
    std::thread m_worker;
    std::thread m_relay;
};
