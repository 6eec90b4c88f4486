#pragma once
// CMapRenderer: the render thread of one map view. It reads the turn on
// show from the document (through IMapRenderSource), builds and lays out its
// map objects, evaluates the display rule in force or applies the planets'
// script annotations, and sums up the selection for the status strip. It
// never touches a window: each finished result is a new shared value handed
// to the user-interface thread by a queued signal.
//
// Requests coalesce: asking for a rebuild while one is pending gives one
// rebuild; a new rebuild request also makes a pass in progress give up
// within one record. Passes run one at a time in this order of precedence:
// rebuild, status, rule, annotations. A cancelled pass sends nothing.
//
// Threads: construct, request and destroy on one thread with an event loop
// (the view's); the signals are emitted there, from that loop. The
// destructor stops the thread within one record and joins it; results not
// yet emitted are dropped with the renderer.
#include <QObject>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "client/foundation/DisplaySettings.h"
#include "client/foundation/ViewIds.h"
#include "client/mapview/MapLayout.h"
#include "client/mapview/MapObject.h"
#include "client/mapview/MapRenderSource.h"
#include "client/mapview/MapRule.h"
#include "client/script/TableItem.h"
#include "platform/Event.h"

// What the view hands the renderer from the program's settings and dictionaries.
struct S_MAPRENDERSETTINGS {
    int32_t objectsSize = 5;  // the ObjectsSize setting
    uint8_t mapFlags2 = 0;    // the second MapFlags byte; bit 5: race colours from the document
    float objectsFactor = 1;  // size factor of the label font
    std::map<QString, COLORREF> namedColors;
    std::map<std::u16string, float> flagScales;  // the map-flag table: flag name -> size factor
};

using MapRenderResultPtr = std::shared_ptr<const S_MAPRENDERRESULT>;
using MapSummaryRowPtr = std::shared_ptr<const CTableItem>;

class CTableCatalog;

class CMapRenderer : public QObject {
    Q_OBJECT
public:
    // Table whose column set the status summary uses.
    static constexpr int32_t kSummaryTableId = VIEWID::Planets;

    // lowPriority: run the thread at the lowest priority (the program's choice;
    // tests on a loaded machine pass false); shutdown: the program's shutdown
    // event, which ends the thread and cancels a pass (null: none); display: the program's fonts
    // and colours the thread reads (null: the built-in ones), which outlive the renderer.
    // catalog: the tables' column sets the rules and the status summary read; it outlives the renderer.
    CMapRenderer(CTableCatalog& catalog, IMapRenderSource& source, bool lowPriority = true,
                 const CEvent* shutdown = nullptr, QObject* parent = nullptr,
                 const CDisplaySettings* display = nullptr);
    ~CMapRenderer() override;
    CMapRenderer(const CMapRenderer&) = delete;
    CMapRenderer& operator=(const CMapRenderer&) = delete;

    // The view's display rules; change them under their own lock, then RequestRules().
    CMapRuleBlock& RuleBlock() { return m_Rules; }
    CTableCatalog& Catalog() const { return m_Catalog; }
    void SetSettings(const S_MAPRENDERSETTINGS& settings);
    S_MAPRENDERSETTINGS Settings() const;

    // A new picture of the turn on show; a pass in progress gives up.
    void RequestRebuild();
    // The rule in force evaluated again (or, with none, plain planets back).
    void RequestRules();
    // The document's changed annotations applied.
    void RequestAnnotations();
    // The selection's summary row for the status strip.
    void RequestStatus();
    // The pass in progress gives up and sends nothing.
    void Cancel();
    // Whether the map's window is the active one: while it is, the thread runs in the normal
    // scheduling class (at the lowest priority it started with, as a thread cannot raise its
    // own priority again on Linux); while it is not, in the idle class, so a map in the
    // background renders only on a processor nothing else wants. Applied by the thread itself
    // as it next wakes. Ignored for a renderer made without its low priority.
    void SetFrameActive(bool active);

    // Nothing asked for is waiting or running, and every result is handed over.
    bool Idle() const;
    // For tests and diagnostics: passes that delivered a result, and rebuilds begun.
    uint64_t DeliveredCount() const { return m_Delivered.load(); }
    uint64_t RebuildsBegun() const { return m_RebuildsBegun.load(); }
    // For tests: each record of a pass first waits this long (0: no wait).
    void SetRecordDelayForTesting(int microseconds) { m_RecordDelayUs.store(microseconds); }

signals:
    void resultReady(MapRenderResultPtr result);
    // count: 1 for one selected object (its own planet row), else how many
    // are selected (the row holds the columns' aggregates); planetState: the
    // one selected planet's 3 (its owner is at war) or 4 (at peace), else 0.
    void statusReady(int count, MapSummaryRowPtr row, int planetState);
    void ruleErrors(QString ruleName, QStringList errors);

private:
    // What the thread hands over, kept in a locked outbox and emitted on the
    // renderer's own thread: the queued call that wakes it carries no data.
    struct S_OUTGOING {
        enum { RESULT, STATUS, RULE_ERRORS } kind = RESULT;
        MapRenderResultPtr result;
        int count = 0;
        MapSummaryRowPtr row;
        int state = 0;
        QString name;
        QStringList errors;
    };
    void Post(S_OUTGOING&& item);
    Q_INVOKABLE void DrainOutbox();

    // REQ_DROP_SPARES: the pool's spare records go (see CRecordPool).
    enum : unsigned { REQ_REBUILD = 1, REQ_STATUS = 2, REQ_RULES = 4, REQ_ANNOTATIONS = 8, REQ_DROP_SPARES = 16 };
    void Request(unsigned what);
    void Run(bool lowPriority);
    bool ShuttingDown() const { return m_Shutdown && m_Shutdown->IsSet(); }
    // On the thread: the scheduling class SetFrameActive last asked for.
    void ApplyFramePriority();
    bool Cancelled(uint64_t generation) const;
    void Rebuild();
    void StatusPass();
    void RulePass();
    void AnnotationPass();
    std::unique_ptr<ITextMeasurer> MakeMeasurer(float factor) const;
    void Deliver(S_MAPRENDERRESULT&& result);

    // A spare record vector (a result holds its records once, in drawing
    // order): a result let go by every holder gives its storage back, and a
    // pass that starts meanwhile builds into it, so the pages of tens of
    // thousands of records are not faulted in again. A spare no pass took
    // goes as soon as the render thread has nothing else to do: kept until
    // the next pass, it held every record of a large turn a second time (tens
    // of megabytes) for as long as the turn was shown. The records given back
    // are destroyed by the render thread, not by the thread that let go (the window's).
    class CRecordPool {
    public:
        // The largest spare, still holding its old records.
        std::vector<S_MAPOBJECT> Take();
        // Keeps the records as the spare and calls the wake-up set (see SetWake).
        void Give(std::vector<S_MAPOBJECT>&& records);
        // Destroys the spares, on the calling thread.
        void Drop();
        // What Give calls, under the pool's lock, once it holds a spare; empty: nothing.
        void SetWake(std::function<void()> wake);

    private:
        std::mutex m_Mutex;
        std::vector<std::vector<S_MAPOBJECT>> m_Spares;
        std::function<void()> m_Wake;
    };
    // A result handed over whole to the receivers, its storage returning to the pool.
    MapRenderResultPtr Share(S_MAPRENDERRESULT&& result);
    // A copy of the last result in the pool's storage.
    S_MAPRENDERRESULT CopyOfResult();

    CTableCatalog& m_Catalog;
    IMapRenderSource& m_Source;
    CMapRuleBlock m_Rules;
    std::shared_ptr<CRecordPool> m_Pool = std::make_shared<CRecordPool>();

    mutable std::mutex m_Mutex;
    std::condition_variable m_Wake;
    unsigned m_Pending = 0;
    bool m_Running = false;  // a pass runs
    bool m_Stop = false;
    const CEvent* m_Shutdown;
    const CDisplaySettings* m_Display;
    S_MAPRENDERSETTINGS m_Settings;
    std::atomic<uint64_t> m_Generation{0};
    std::atomic<uint64_t> m_Delivered{0};
    std::atomic<uint64_t> m_RebuildsBegun{0};
    std::atomic<int> m_RecordDelayUs{0};
    mutable std::mutex m_OutboxMutex;
    std::deque<S_OUTGOING> m_Outbox;

    // What SetFrameActive asked for (FRAME_*), and what the thread applied last.
    enum : int { FRAME_UNKNOWN, FRAME_ACTIVE, FRAME_INACTIVE };
    std::atomic<int> m_FrameWanted{FRAME_UNKNOWN};
    bool m_LowPriority = true;
    // Owned by the thread.
    int m_FrameApplied = FRAME_UNKNOWN;
    uint64_t m_PassGeneration = 0;
    bool m_HasResult = false;
    MapRenderResultPtr m_Result;  // the last result handed over
    S_MAPLAYOUTCONTEXT m_Ctx;
    ::S_MAPRULE m_RuleCopy;
    std::u16string m_LastFlagLookup = u"Normal";
    bool m_RuleApplied = false;
    std::map<int32_t, S_MAPRULERESULT> m_Annotations;  // by planet number
    bool m_AnnotationsStale = false;                   // the records were built after the table was last applied

    std::thread m_Thread;
};
