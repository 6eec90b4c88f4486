#include "client/mapview/MapRenderer.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>

#include "client/foundation/Log.h"
#include "client/foundation/ObjectLock.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/ThreadWait.h"
#include "client/mapview/MapObjectBuilder.h"
#include "client/mapview/MapRuleEvaluator.h"
#include "client/mapview/ViewElemStorage.h"
#include "client/script/TableCatalog.h"
#include "client/script/TableHeader.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/readers/TurnRows.h"
#include "platform/Memory.h"
#include "platform/ThreadPriority.h"

namespace {

// A set of records this large (about ten thousand) is built in fresh memory
// only after the kept large buffers went back (see Rebuild).
constexpr size_t kGiveBackBeforeBuildBytes = size_t(4) << 20;

// Stands in for font metrics where no QGuiApplication runs (tools, plain tests).
class CApproximateMeasurer : public ITextMeasurer {
public:
    explicit CApproximateMeasurer(double pixels) : m_Pixels(pixels) {}
    QSizeF Measure(const std::u16string& text) override {
        return text.empty() ? QSizeF(0, 0) : QSizeF(double(text.size()) * m_Pixels * 0.6, m_Pixels * 1.2);
    }

private:
    double m_Pixels;
};

bool IsNumberCell(const S_TABLECELL& c) { return c.m_kind == S_TABLECELL::CK_INT || c.m_kind == S_TABLECELL::CK_FLOAT; }
double CellNumber(const S_TABLECELL& c) { return c.m_kind == S_TABLECELL::CK_INT ? double(c.m_int) : c.m_float; }

// Negative when a is below b: as numbers when both hold numbers, else as texts.
int CompareCells(S_TABLECELL a, S_TABLECELL b) {
    if (IsNumberCell(a) && IsNumberCell(b)) {
        const double x = CellNumber(a), y = CellNumber(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    a.UpdateText();
    b.UpdateText();
    return a.m_text.compare(b.m_text);
}

// The summary row of several selected planets: each column's aggregate over the rows.
void Summarise(const CTableHeader& header, std::vector<CTableItem>& rows, CTableItem& summary) {
    for (const S_TABLECELLHEADER& column : header.m_columns) {
        if (column.m_cellIndex < 0) continue;
        S_TABLECELL& out = summary.GetCell(column.m_cellIndex);
        const size_t index = size_t(column.m_cellIndex);
        switch (column.m_displayOption) {
            case 1:    // sum
            case 4: {  // mean
                double sum = 0;
                for (CTableItem& row : rows)
                    if (index < row.m_cells.size() && IsNumberCell(row.m_cells[index]))
                        sum += CellNumber(row.m_cells[index]);
                if (column.m_displayOption == 4) sum = rows.empty() ? 0.0 : sum / double(rows.size());
                out.SetFloat(float(sum));
                break;
            }
            case 2:    // minimum
            case 3: {  // maximum
                const S_TABLECELL* best = nullptr;
                for (CTableItem& row : rows) {
                    if (index >= row.m_cells.size()) continue;
                    const S_TABLECELL& c = row.m_cells[index];
                    const int order = best ? CompareCells(c, *best) : 0;
                    if (!best || (column.m_displayOption == 2 ? order < 0 : order > 0)) best = &c;
                }
                if (best) out = *best;
                break;
            }
            case 5:  // count
                out.SetInt(int32_t(rows.size()));
                break;
            default:
                break;
        }
    }
}

}  // namespace

CMapRenderer::CMapRenderer(CTableCatalog& catalog, IMapRenderSource& source, bool lowPriority, const CEvent* shutdown,
                           QObject* parent, const CDisplaySettings* display)
    : QObject(parent), m_Catalog(catalog), m_Source(source), m_Shutdown(shutdown), m_Display(display) {
    qRegisterMetaType<MapRenderResultPtr>("MapRenderResultPtr");
    qRegisterMetaType<MapSummaryRowPtr>("MapSummaryRowPtr");
    m_Pool->SetWake([this] { Request(REQ_DROP_SPARES); });
    m_LowPriority = lowPriority;
    m_Thread = std::thread([this, lowPriority] { Run(lowPriority); });
}

CMapRenderer::~CMapRenderer() {
    // Results still held elsewhere outlive the renderer: their records stay in the pool.
    m_Pool->SetWake({});
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stop = true;
    }
    m_Generation.fetch_add(1);
    m_Wake.notify_all();
    // A thread in the idle class would not end on a busy machine while the window waits for it.
    if (m_Thread.joinable()) {
        ThreadPriority::LeaveIdle(m_Thread.native_handle());
        m_Thread.join();
    }
}

void CMapRenderer::SetSettings(const S_MAPRENDERSETTINGS& settings) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Settings = settings;
}

S_MAPRENDERSETTINGS CMapRenderer::Settings() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Settings;
}

void CMapRenderer::Request(unsigned what) {
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Pending |= what;
    }
    m_Wake.notify_all();
}

void CMapRenderer::RequestRebuild() {
    Cancel();
    Request(REQ_REBUILD);
}
void CMapRenderer::RequestRules() { Request(REQ_RULES); }
void CMapRenderer::RequestAnnotations() { Request(REQ_ANNOTATIONS); }
void CMapRenderer::RequestStatus() { Request(REQ_STATUS); }
void CMapRenderer::Cancel() { m_Generation.fetch_add(1); }

void CMapRenderer::SetFrameActive(bool active) {
    if (!m_LowPriority) return;
    if (m_FrameWanted.exchange(active ? FRAME_ACTIVE : FRAME_INACTIVE) == (active ? FRAME_ACTIVE : FRAME_INACTIVE))
        return;
    // Wakes the thread without work for it: it applies the class and waits again.
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Wake.notify_all();
}

namespace {
// Whether the calling thread, once in the idle class, may go back to the normal class: the
// system lets it only with the privilege to raise priorities or a nice limit (RLIMIT_NICE)
// that reaches its nice value. A thread that could not come back stays in the normal class.
bool MayLeaveIdle() {
    if (::geteuid() == 0) return true;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NICE, &limit) != 0) return false;
    return limit.rlim_cur == RLIM_INFINITY || long(limit.rlim_cur) >= 20 - ThreadPriority::CurrentNice();
}
}  // namespace

void CMapRenderer::ApplyFramePriority() {
    const int wanted = m_FrameWanted.load();
    if (wanted == m_FrameApplied || wanted == FRAME_UNKNOWN) return;
    m_FrameApplied = wanted;
    // Below normal is the normal class at the low priority the thread started with; idle is
    // the idle class.
    if (wanted == FRAME_INACTIVE) {
        if (MayLeaveIdle()) ThreadPriority::MakeCurrentIdle();
    } else {
        ThreadPriority::LeaveIdle(::pthread_self());
    }
}

bool CMapRenderer::Cancelled(uint64_t generation) const {
    if (const int us = m_RecordDelayUs.load()) std::this_thread::sleep_for(std::chrono::microseconds(us));
    return m_Generation.load() != generation || ShuttingDown();
}

void CMapRenderer::Run(bool lowPriority) {
    // Named so a look at the process's threads (top -H, /proc) tells the map's apart.
    ::pthread_setname_np(::pthread_self(), "map render");
    // The lowest priority, not the idle class: a thread may lower itself but not raise
    // itself again, and the map of the active window must not starve behind other work.
    if (lowPriority) ThreadPriority::LowerCurrent(ThreadPriority::kLowest);
    // The class is changed outside the lock, which the window takes as well.
    auto priorityAsked = [this, lowPriority] {
        const int wanted = m_FrameWanted.load();
        return lowPriority && wanted != FRAME_UNKNOWN && wanted != m_FrameApplied;
    };
    for (;;) {
        if (lowPriority) ApplyFramePriority();
        unsigned pending = 0;
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            // The program's shutdown event is polled: it belongs to no condition variable of ours.
            while (!m_Stop && m_Pending == 0 && !ShuttingDown() && !priorityAsked())
                m_Wake.wait_for(lock, std::chrono::milliseconds(200));
            if (m_Stop || ShuttingDown()) return;
            if (m_Pending == 0) continue;
            // One pass per wake-up, the most urgent first; the rest stay pending.
            for (unsigned bit : {REQ_REBUILD, REQ_STATUS, REQ_RULES, REQ_ANNOTATIONS, REQ_DROP_SPARES})
                if (m_Pending & bit) {
                    pending = bit;
                    break;
                }
            m_Pending &= ~pending;
            m_Running = true;
        }
        m_PassGeneration = m_Generation.load();
        try {
            switch (pending) {
                case REQ_REBUILD:
                    Rebuild();
                    break;
                case REQ_STATUS:
                    StatusPass();
                    break;
                case REQ_RULES:
                    RulePass();
                    break;
                case REQ_DROP_SPARES:
                    m_Pool->Drop();
                    break;
                default:
                    AnnotationPass();
                    break;
            }
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("! Unhandled exception in the map renderer: ") + QString::fromLocal8Bit(e.what()));
        }
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Running = false;
    }
}

bool CMapRenderer::Idle() const {
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Pending != 0 || m_Running) return false;
    }
    std::lock_guard<std::mutex> lock(m_OutboxMutex);
    return m_Outbox.empty();
}

std::unique_ptr<ITextMeasurer> CMapRenderer::MakeMeasurer(float factor) const {
    S_FONTSETTING font = FontOf(m_Display, FONT_MAP);
    if (font.face.empty() || font.size <= 0) font = DefaultFont(FONT_MAP);
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return MakeFontMeasurer(font, factor);
    return std::make_unique<CApproximateMeasurer>(std::max(1.0, double(font.size) * factor));
}

std::vector<S_MAPOBJECT> CMapRenderer::CRecordPool::Take() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Spares.empty()) return {};
    std::vector<S_MAPOBJECT> taken = std::move(m_Spares.back());
    m_Spares.pop_back();
    return taken;
}

void CMapRenderer::CRecordPool::Give(std::vector<S_MAPOBJECT>&& records) {
    // One pass takes one vector and its result gives one back: a second
    // spare would only hold the records of a large turn once more.
    constexpr size_t kSpares = 1;
    if (records.capacity() == 0) return;
    std::vector<S_MAPOBJECT> dropped;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Spares.push_back(std::move(records));
        // Kept smallest first: Take hands out the largest.
        std::sort(m_Spares.begin(), m_Spares.end(),
                  [](const auto& a, const auto& b) { return a.capacity() < b.capacity(); });
        if (m_Spares.size() > kSpares) {
            dropped = std::move(m_Spares.front());
            m_Spares.erase(m_Spares.begin());
        }
        // Under the lock: the renderer clears the wake-up before it goes.
        if (m_Wake) m_Wake();
    }
}

void CMapRenderer::CRecordPool::Drop() {
    std::vector<std::vector<S_MAPOBJECT>> spares;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        spares.swap(m_Spares);
    }
}

void CMapRenderer::CRecordPool::SetWake(std::function<void()> wake) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Wake = std::move(wake);
}

MapRenderResultPtr CMapRenderer::Share(S_MAPRENDERRESULT&& result) {
    // The last holder may be any thread (the window's, usually): the pool outlives the renderer.
    std::shared_ptr<CRecordPool> pool = m_Pool;
    return MapRenderResultPtr(new S_MAPRENDERRESULT(std::move(result)), [pool](const S_MAPRENDERRESULT* r) {
        std::unique_ptr<S_MAPRENDERRESULT> owned(const_cast<S_MAPRENDERRESULT*>(r));
        pool->Give(std::move(owned->objects));
    });
}

S_MAPRENDERRESULT CMapRenderer::CopyOfResult() {
    S_MAPRENDERRESULT next;
    next.objects = m_Pool->Take();
    // Assigned into the spare storage when it is large enough.
    next.objects = m_Result->drawing ? *m_Result->drawing : m_Result->objects;
    next.tracks = m_Result->tracks;
    next.mapSize = m_Result->mapSize;
    next.key = m_Result->key;
    return next;
}

void CMapRenderer::Deliver(S_MAPRENDERRESULT&& result) {
    // The window shows the records in drawing order with the selection marked:
    // both are done here, so that taking a result costs its thread nothing.
    // The records are put in that order where they lie and handed over as the
    // drawing order alone: a copy in building order beside them would hold
    // every record twice (tens of megabytes for a large turn).
    std::list<S_STORAGELINK> selection;
    const S_GAMEKEY selectionKey = m_Source.GetSelection(selection);
    const std::set<S_STORAGELINK> chosen(selection.begin(), selection.end());
    PutInDrawingOrder(result.objects, selectionKey == result.key ? &chosen : nullptr);
    std::shared_ptr<CRecordPool> pool = m_Pool;
    result.drawing = std::shared_ptr<const std::vector<S_MAPOBJECT>>(
        new std::vector<S_MAPOBJECT>(std::move(result.objects)), [pool](const std::vector<S_MAPOBJECT>* records) {
            std::unique_ptr<std::vector<S_MAPOBJECT>> owned(const_cast<std::vector<S_MAPOBJECT>*>(records));
            pool->Give(std::move(*owned));
        });
    // Handed over whole: the receivers share it, and later passes work on a copy.
    m_Result = Share(std::move(result));
    m_Delivered.fetch_add(1);
    S_OUTGOING item;
    item.result = m_Result;
    Post(std::move(item));
}

void CMapRenderer::Post(S_OUTGOING&& item) {
    {
        // The window takes this lock too: an idle thread preempted inside it would hold it long.
        const ThreadPriority::CNormalWhileHolding normal;
        std::lock_guard<std::mutex> lock(m_OutboxMutex);
        m_Outbox.push_back(std::move(item));
    }
    QMetaObject::invokeMethod(this, "DrainOutbox", Qt::QueuedConnection);
}

void CMapRenderer::DrainOutbox() {
    for (;;) {
        S_OUTGOING item;
        {
            std::lock_guard<std::mutex> lock(m_OutboxMutex);
            if (m_Outbox.empty()) return;
            item = std::move(m_Outbox.front());
            m_Outbox.pop_front();
        }
        switch (item.kind) {
            case S_OUTGOING::RESULT:
                emit resultReady(item.result);
                break;
            case S_OUTGOING::STATUS:
                emit statusReady(item.count, item.row, item.state);
                break;
            case S_OUTGOING::RULE_ERRORS:
                emit ruleErrors(item.name, item.errors);
                break;
        }
    }
}

void CMapRenderer::Rebuild() {
    m_RebuildsBegun.fetch_add(1);
    const uint64_t generation = m_PassGeneration;
    const S_MAPRENDERSETTINGS settings = Settings();
    float flagFactor = 1;
    m_LastFlagLookup = m_RuleCopy.flagName;
    if (auto it = settings.flagScales.find(m_LastFlagLookup); it != settings.flagScales.end() && it->second > 0)
        flagFactor = it->second;

    const S_GAMEKEY key = m_Source.GetCurrentGameKey();
    const uint64_t notesRevision = m_Source.NotesRevision();
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_Source.GetRegistry();
    if (!key.IsValid() || !registry) return;
    AUTO::CSmartPtr<CGameDB> db = registry->Find(key);
    if (!db) return;

    std::unique_ptr<ITextMeasurer> measurer = MakeMeasurer(settings.objectsFactor);
    S_MAPBUILDINPUT input;
    input.noWrap = (registry->GetOptions() & GO_ORIGINPOSITIONS) != 0;
    input.docScale = m_Source.GetMapScale();
    input.objectsSize = settings.objectsSize;
    input.measurer = measurer.get();
    input.flagFactor = flagFactor;
    input.colors = ColorsOf(m_Display);
    input.documentRaceColors = (settings.mapFlags2 & 0x20) != 0;
    input.raceColors = [this](const std::u16string& race, COLORREF& friendly, COLORREF& hostile) {
        return m_Source.GetRaceColors(race, friendly, hostile);
    };
    input.notes = [&](std::vector<S_MAPNOTE>& notes) { return m_Source.CopyNotes(notes) == notesRevision; };
    input.cancelled = [this, generation] { return Cancelled(generation); };

    S_MAPRENDERRESULT built;
    built.objects = m_Pool->Take();
    // Without a spare the build maps a whole new set of records while the
    // window still shows the last one. The large buffers kept for reuse (the
    // tables' columns, the map's picture) go back to the system first: the
    // new set then takes the place of memory the process held idle instead
    // of adding to it. The heaps are not trimmed here: that holds their locks,
    // and this thread runs at the lowest priority while the window's thread
    // allocates from the same heaps.
    if (built.objects.capacity() == 0 && m_Result) {
        const std::vector<S_MAPOBJECT>& last = m_Result->drawing ? *m_Result->drawing : m_Result->objects;
        if (last.size() * sizeof(S_MAPOBJECT) >= kGiveBackBeforeBuildBytes) Memory::CLargeBuffer::ReleaseKept();
    }
    S_MAPLAYOUTCONTEXT ctx;
    const EMapBuild outcome = BuildMapObjects(*db, input, built, ctx);
    if (outcome != EMapBuild::Done) m_Pool->Give(std::move(built.objects));
    if (outcome == EMapBuild::NotesChanged) {
        Request(REQ_REBUILD);
        return;
    }
    if (outcome != EMapBuild::Done) return;
    built.key = key;
    ctx.measurer = nullptr;  // the measurer dies with this pass
    m_Ctx = std::move(ctx);
    m_HasResult = true;
    m_AnnotationsStale = true;
    Deliver(std::move(built));
    // The new records carry no rule results yet: the rule in force, or the annotations, follow at once.
    Request(m_Rules.IsRuleInForce() ? REQ_RULES : REQ_ANNOTATIONS);
}

void CMapRenderer::StatusPass() {
    const uint64_t generation = m_PassGeneration;
    const CTableHeader header = m_Catalog.FindHeader(kSummaryTableId);
    std::list<S_STORAGELINK> selection;
    const S_GAMEKEY key = m_Source.GetSelection(selection);
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_Source.GetRegistry();
    AUTO::CSmartPtr<CGameDB> db = registry && key.IsValid() ? registry->Find(key) : AUTO::CSmartPtr<CGameDB>();

    auto summary = std::make_shared<CTableItem>();
    if (selection.size() == 1) {
        int32_t kind = 0;
        if (db) {
            CObjectLock<CGameDB> lock(db.Get());
            CTurnRows(*db).GetPlanetRow(selection.front(), *summary, header, kind);
        }
        if (Cancelled(generation)) return;
        S_OUTGOING item;
        item.kind = S_OUTGOING::STATUS;
        item.count = 1;
        item.row = summary;
        item.state = kind == 3 || kind == 4 ? kind : 0;
        Post(std::move(item));
        return;
    }
    std::vector<CTableItem> rows;
    if (db) {
        CObjectLock<CGameDB> lock(db.Get());
        CTurnRows turnRows(*db);
        for (const S_STORAGELINK& link : selection) {
            if (Cancelled(generation)) return;
            CTableItem row;
            int32_t kind = 0;
            if (turnRows.GetPlanetRow(link, row, header, kind)) rows.push_back(std::move(row));
        }
    }
    Summarise(header, rows, *summary);
    if (Cancelled(generation)) return;
    S_OUTGOING item;
    item.kind = S_OUTGOING::STATUS;
    item.count = int(selection.size());
    item.row = summary;
    Post(std::move(item));
}

void CMapRenderer::RulePass() {
    const uint64_t generation = m_PassGeneration;
    ::S_MAPRULE rule;
    {
        CSingleLock lock(m_Rules.m_cs);
        if (!m_Rules.IsRuleInForce()) {
            // Plain planets come back only with a new build of the records.
            if (m_RuleApplied) Request(REQ_REBUILD);
            m_RuleApplied = false;
            return;
        }
        rule = m_Rules.CopyRule(m_Rules.CurrentName());
    }
    if ((rule.flags & ::S_MAPRULE::FLAG_SHOWFLAG) && rule.flagName != m_LastFlagLookup) {
        // The flag's size is part of every planet's layout: build again with it, then evaluate.
        m_RuleCopy = rule;
        Request(REQ_REBUILD | REQ_RULES);
        return;
    }
    m_RuleCopy = rule;
    m_RuleApplied = true;
    if (!m_HasResult) return;

    const S_MAPRENDERSETTINGS settings = Settings();
    CMapRuleEvaluator evaluator(m_Catalog, rule, settings.namedColors);
    if (!evaluator.Errors().empty()) {
        const QStringList errors = evaluator.ErrorTexts();
        WriteLog(QStringLiteral("! Map rule \"%1\": %2")
                     .arg(QString::fromStdU16String(rule.name), errors.join(QStringLiteral("; "))));
        S_OUTGOING item;
        item.kind = S_OUTGOING::RULE_ERRORS;
        item.name = QString::fromStdU16String(rule.name);
        item.errors = errors;
        Post(std::move(item));
    }

    std::map<S_STORAGELINK, S_MAPRULERESULT> results;
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_Source.GetRegistry();
    AUTO::CSmartPtr<CGameDB> db = registry ? registry->Find(m_Result->key) : AUTO::CSmartPtr<CGameDB>();
    if (db) {
        // Rows carry the columns the expressions were compiled against.
        const CTableHeader header = m_Catalog.FindHeader(STRID::PlanetsTable);
        CObjectLock<CGameDB> lock(db.Get());
        S_STORAGEITERATOR it = CTurnReader(*db).GetFirstPlanet();
        CTurnRows rows(*db);
        CTurnRows::CBatch batch(rows);
        CTableItem row;
        int32_t kind = 0, marker = 0;
        while (rows.GetNextPlanetRow(it, row, header, kind, marker)) {
            if (Cancelled(generation)) return;
            results[S_STORAGELINK(row.page, row.slot)] = evaluator.Evaluate(row, nullptr);
            row = CTableItem();
        }
    }

    std::unique_ptr<ITextMeasurer> measurer = MakeMeasurer(settings.objectsFactor);
    S_MAPLAYOUTCONTEXT ctx = m_Ctx;
    ctx.measurer = measurer.get();
    S_MAPRENDERRESULT next = CopyOfResult();
    const S_MAPRULERESULT none;
    for (S_MAPOBJECT& object : next.objects) {
        if (Cancelled(generation)) return;
        auto found = results.find(object.link);
        ApplyRuleResult(ctx, object, found == results.end() ? none : found->second);
    }
    Deliver(std::move(next));
}

void CMapRenderer::AnnotationPass() {
    const uint64_t generation = m_PassGeneration;
    if (m_Rules.IsRuleInForce()) return;
    std::map<int32_t, S_MAPRULERESULT> changed;
    m_Source.TakeChangedAnnotations(changed);
    for (auto& [number, entry] : changed) m_Annotations[number] = std::move(entry);
    // Nothing new to show: no change, and the records already carry the table (or it is empty).
    if (!m_HasResult || (changed.empty() && (!m_AnnotationsStale || m_Annotations.empty()))) return;
    std::unique_ptr<ITextMeasurer> measurer = MakeMeasurer(Settings().objectsFactor);
    S_MAPLAYOUTCONTEXT ctx = m_Ctx;
    ctx.measurer = measurer.get();
    S_MAPRENDERRESULT next = CopyOfResult();
    const S_MAPRULERESULT none;
    for (S_MAPOBJECT& object : next.objects) {
        if (Cancelled(generation)) return;
        auto found = m_Annotations.find(object.number);
        ApplyRuleResult(ctx, object, found == m_Annotations.end() ? none : found->second);
    }
    m_AnnotationsStale = false;
    Deliver(std::move(next));
}
