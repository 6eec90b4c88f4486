#include "client/shell/import/ImportWorker.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <list>
#include <memory>
#include <new>
#include <set>
#include <utility>

#include "client/document/DocumentAIRunner.h"
#include "client/document/DocumentData.h"
#include "client/document/DocumentGameData.h"
#include "client/document/DocumentRefresh.h"
#include "client/document/DocumentServices.h"
#include "client/document/GameParts.h"
#include "client/foundation/MappedTextFile.h"
#include "client/foundation/ObjectLock.h"
#include "client/foundation/Text.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/GameKey.h"
#include "client/turndata/orders/OrderImporter.h"
#include "client/turndata/readers/TurnLinker.h"
#include "client/turndata/report/PostImport.h"
#include "client/turndata/report/ReportParser.h"
#include "platform/Archive.h"
#include "platform/CodePage.h"
#include "platform/Memory.h"
#include "platform/ThreadPriority.h"

// The game document of one import job, obtained from the frame. While it is
// held the import counts as running; the frame hears of its end exactly once
// for every document it handed out, whatever way the job ends.
class CImportWorker::CDocumentHolder {
public:
    CDocumentHolder(CImportWorker& worker, S_IMPORTJOB& job) : m_Worker(worker), m_Job(job), m_Scope(worker.m_Imports) {
        m_Doc = worker.m_Frame.OpenDocumentForImport(job);
        if (!m_Doc) return;
        m_Scope.Acquire();
        m_Registry = m_Doc->GameData().Registry();
    }
    ~CDocumentHolder() {
        m_Registry = AUTO::CSmartPtr<CGameDBRegistry>();
        if (m_Doc) m_Worker.m_Frame.ImportDone(m_Job);
        m_Scope.Release();
    }
    CDocumentHolder(const CDocumentHolder&) = delete;
    CDocumentHolder& operator=(const CDocumentHolder&) = delete;

    CGameParts* Doc() const { return m_Doc; }
    CGameDBRegistry* Registry() const { return m_Registry.Get(); }

private:
    CImportWorker& m_Worker;
    S_IMPORTJOB& m_Job;
    CGameParts* m_Doc = nullptr;
    CActiveImportScope m_Scope;
    AUTO::CSmartPtr<CGameDBRegistry> m_Registry;
};

namespace {

bool IsTemporaryFile(const QString& path) { return path.endsWith(QLatin1String(".tmp"), Qt::CaseInsensitive); }

// A report's import leaves a mark beside the turn database it fills,
// "<database file>.importing", from before the database is made (or emptied)
// until its post-import steps are done. A mark found at the next import of the
// same turn and race means the program died in the middle of that import: the
// half-filled database is filled anew at the same revision.
constexpr QLatin1String kImportMark(".importing");

QString DatabasePath(const CGameDBRegistry& registry, const S_GAMEKEY& key) {
    return registry.GetFolder() + u'/' + FormatGameDBFileName(key);
}

// The revision of the race's interrupted import of the turn, 0xFFFF when none.
uint16_t InterruptedRevision(const CGameDBRegistry& registry, const std::u16string& race, uint16_t turn) {
    const QDir folder(registry.GetFolder());
    uint16_t found = 0xFFFF;
    for (const QString& mark : folder.entryList({QStringLiteral("*") + kImportMark}, QDir::Files)) {
        const S_GAMEKEY key = ParseGameDBFileName(mark.left(mark.size() - kImportMark.size()));
        if (!key.IsValid() || key.turn != turn || !(key == S_GAMEKEY(turn, key.revision, race))) continue;
        if (found == 0xFFFF || key.revision < found) found = key.revision;
    }
    return found;
}

bool SetImportMark(const CGameDBRegistry& registry, const S_GAMEKEY& key) {
    QFile mark(DatabasePath(registry, key) + kImportMark);
    return mark.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

void ClearImportMark(const CGameDBRegistry& registry, const S_GAMEKEY& key) {
    QFile::remove(DatabasePath(registry, key) + kImportMark);
}

// Beside a database whose import finished: "<database file>.report", the
// SHA-256 of the report that filled it. The same report imported again is
// then known, and the database, which holds that report and whatever other
// reports gave it since, is kept as it is instead of being filled anew.
constexpr QLatin1String kReportDigest(".report");

QByteArray DigestOf(std::string_view text) {
    return QCryptographicHash::hash(QByteArrayView(text.data(), qsizetype(text.size())), QCryptographicHash::Sha256)
        .toHex();
}

bool HoldsReport(const CGameDBRegistry& registry, const S_GAMEKEY& key, const QByteArray& digest) {
    QFile file(DatabasePath(registry, key) + kReportDigest);
    return file.open(QIODevice::ReadOnly) && file.read(digest.size() + 1) == digest;
}

void SetReportDigest(const CGameDBRegistry& registry, const S_GAMEKEY& key, const QByteArray& digest) {
    QFile file(DatabasePath(registry, key) + kReportDigest);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(digest);
}

void ClearReportDigest(const CGameDBRegistry& registry, const S_GAMEKEY& key) {
    QFile::remove(DatabasePath(registry, key) + kReportDigest);
}

// The revision the registry's Create gives a turn that has no database yet:
// the first whose file is absent or empty (a file the registry refused at
// its scan is never formatted over).
uint16_t FirstFreeRevision(const CGameDBRegistry& registry, const std::u16string& race, uint16_t turn) {
    for (uint16_t revision = 0; revision <= 9999; ++revision) {
        const QFileInfo info(DatabasePath(registry, S_GAMEKEY(turn, revision, race)));
        if (!info.exists() || info.size() == 0) return revision;
    }
    return 0xFFFF;
}

}  // namespace

CImportWorker::CImportWorker(IImportFrame& frame, CImportQueue& files, CConfigNoticeQueue& notices,
                             CActiveImports& imports, S_IMPORTTIMING timing)
    : m_Frame(frame), m_Files(files), m_Notices(notices), m_Imports(imports), m_Timing(timing) {}

CImportWorker::~CImportWorker() { Stop(); }

void CImportWorker::Start() {
    if (m_Thread.joinable()) return;
    m_Stop.Reset();
    m_Thread = std::thread([this] { Run(); });
}

void CImportWorker::Stop() {
    m_Stop.Set();
    if (m_Thread.joinable()) m_Thread.join();
}

void CImportWorker::Run() {
    ThreadPriority::LowerCurrent(ThreadPriority::kLowest);
    for (;;) {
        // A stop goes before queued work, and files before notices.
        const int i = CEvent::WaitForAny({&m_Stop, &m_Files.Event(), &m_Notices.Event()});
        if (i == 0) return;
        if (i == 1) ServeFile();
        if (i == 2) ServeNotice();
    }
}

void CImportWorker::ServeFile() {
    S_IMPORTFILE item;
    if (!m_Files.Take(item)) return;
    std::unique_ptr<CMappedTextFile> file;
    std::string_view text;
    try {
        file = std::make_unique<CMappedTextFile>(item.path);
        text = file->Text();
        if (file->Length() > 0 && text.empty()) throw CFileException(CFileException::genericException, "", 0);
    } catch (const CFileException&) {
        // Not there yet or not readable: files queued after it go first.
        if (item.retries > 0) {
            S_IMPORTFILE again = item;
            --again.retries;
            m_Files.Add(again);
        } else
            m_Frame.WriteLog(
                QStringLiteral("The file \"%1\" could not be opened and was not imported.\r\n").arg(item.path));
        m_Stop.Wait(m_Timing.retryDelayMs);
        return;
    }
    ImportFile(item.path, text, item.received, item.duplicate, item.gameOpened);
    file.reset();
    // A report's import leaves tens of megabytes free in the heaps and in
    // large buffers kept for reuse; the next import is rarely soon, while
    // the tables and the map the import refreshes are about to fill: they
    // get that memory back from the system instead of it being held twice.
    Memory::GiveBackFreeMemory();
}

void CImportWorker::ServeNotice() {
    S_CONFIGNOTICE notice;
    if (!m_Notices.Peek(notice)) return;
    m_Frame.InvalidConfiguration(notice);
    m_Notices.RemoveGame(notice.game);
}

void CImportWorker::ImportFile(const QString& path, std::string_view text, bool received, EDuplicatePolicy duplicate,
                               bool gameOpened) {
    S_IMPORTJOB job;
    job.path = path;
    job.received = received;
    job.duplicate = duplicate;
    job.gameOpened = gameOpened;
    const std::vector<S_REPORTSECTION> sections = CReportSectionScanner(&m_Frame).Scan(text, job);
    // A file that is no importable report is kept, also a temporary one.
    if (sections.empty() || job.kind == IK_NONE) return;
    bool aiTookFile = false;
    try {
        switch (job.kind) {
            case IK_REPORT:
                ImportReport(job, text, sections, aiTookFile);
                break;
            case IK_ORDERS:
                ImportOrders(job, text, sections);
                break;
            case IK_MULTIRACE:
                if (!job.races.isEmpty()) ImportRaces(job, text, sections);
                break;
        }
    } catch (const std::bad_alloc&) {
        m_Frame.WriteLog(QStringLiteral("Not enough memory to import \"%1\".\r\n").arg(path));
    } catch (const std::exception& e) {
        m_Frame.WriteLog(QString::fromLocal8Bit(e.what()) +
                         QStringLiteral("\r\nThe file \"%1\" was not imported.\r\n").arg(path));
    }
    // Progress ends also after a failure, so the frame's bar never stays up.
    EndProgress();
    // A file the frame took back comes again: it stays until its import is settled.
    if (IsTemporaryFile(path) && !aiTookFile && !job.handedBack) QFile::remove(path);
}

void CImportWorker::BeginProgress(int64_t total) {
    m_ProgressShown = true;
    m_Frame.ProgressBegin(total);
}

void CImportWorker::EndProgress() {
    if (!std::exchange(m_ProgressShown, false)) return;
    m_Frame.ProgressEnd();
}

void CImportWorker::FillDatabase(CGameDB& db, std::string_view text, const std::vector<S_REPORTSECTION>& sections) {
    CObjectLock<CGameDB> lock(&db);
    CGameDBView view(db, CGameDBView::AllAccess);
    if (!view) {
        m_Frame.WriteLog(
            QStringLiteral("The turn database \"%1\" could not be opened for the import.\r\n").arg(db.GetPath()));
        return;
    }
    const int64_t total = int64_t(sections.size());
    BeginProgress(total);
    const int64_t every = std::max<int64_t>(1, (total + kMaxFillSteps - 1) / kMaxFillSteps);
    ImportReportSections(db, view, text, sections, [&](size_t i) {
        if (int64_t(i) % every == 0) m_Frame.ProgressStep(int64_t(i));
    });
}

void CImportWorker::LinkTurns(CGameDBRegistry& registry, const S_GAMEKEY& key) {
    std::list<S_TURNLINK> links;
    const int64_t weight = std::max<int32_t>(1, BuildLinks(registry, key, links));
    m_Frame.StatusText(kIdsAligning);
    EndProgress();

    BeginProgress(int64_t(links.size()) * weight);
    int64_t i = 0;
    // Pairs of races whose maps share no planet, each told once.
    std::set<std::pair<std::u16string, std::u16string>> apart;
    for (S_TURNLINK& link : links) {
        m_Frame.ProgressStep(i * weight);
        AlignLink(
            registry, link, m_Alignments[registry.GetFolder()],
            [this](int64_t value) {
                m_Frame.ProgressStep(value);
                return true;
            },
            i * weight);
        ++i;
        if (link.alignment != 0) continue;
        const std::u16string& a = std::min(link.source.raceName, link.target.raceName);
        const std::u16string& b = std::max(link.source.raceName, link.target.raceName);
        if (!apart.insert({a, b}).second) continue;
        // Without a common planet the two maps have no common frame: each keeps its own planets.
        m_Frame.WriteLog(QStringLiteral("The map of race \"%1\" (turn %2) and the map of race \"%3\" (turn %4) share "
                                        "no planets that can be matched, so they cannot be aligned: their planets are "
                                        "kept apart until a report that shares planets with both is imported.\r\n")
                             .arg(WStringToCString(link.source.raceName))
                             .arg(link.source.turn)
                             .arg(WStringToCString(link.target.raceName))
                             .arg(link.target.turn));
    }

    EndProgress();

    m_Frame.StatusText(kIdsMerging);
    BeginProgress(int64_t(links.size()));
    int64_t j = 0;
    for (const S_TURNLINK& link : links) {
        m_Frame.ProgressStep(j++);
        MergeLink(registry, link, key.raceName);
    }
}

void CImportWorker::PostImport(CGameDBRegistry& registry, CGameDB& db, float& scale, bool& final) {
    m_Frame.StatusText(kIdsUpdating);
    LinkTurns(registry, db.GetKey());
    CObjectLock<CGameDB> lock(&db);
    m_Frame.StatusText(kIdsFinishing);
    UpdateDerivedValues(db);
    scale = ComputePlanetScale(db);
    final = db.HasRaceMarks();
}

EAnswer CImportWorker::DuplicateAnswer(S_IMPORTJOB& job) {
    if (job.received) return EAnswer::No;
    switch (job.duplicate) {
        case EDuplicatePolicy::Refill:
            return EAnswer::Yes;
        case EDuplicatePolicy::NewRevision:
            return EAnswer::No;
        case EDuplicatePolicy::Skip:
            return EAnswer::Cancel;
        case EDuplicatePolicy::Ask:
            break;
    }
    const EAnswer answer = m_Frame.QueryDuplicate(job);
    // Handed back with the question: nothing is imported in this pass.
    return job.handedBack ? EAnswer::Cancel : answer;
}

bool CImportWorker::ImportReport(S_IMPORTJOB& job, std::string_view text, const std::vector<S_REPORTSECTION>& sections,
                                 bool& aiTookFile) {
    float scale = 1.0f;
    CDocumentHolder holder(*this, job);
    CGameDBRegistry* registry = holder.Registry();
    if (!registry) return false;
    const std::u16string race = job.key.raceName;
    const uint16_t turn = job.key.turn;
    const uint16_t last = registry->GetLastRevision(turn);
    uint16_t revision = last;
    const uint16_t interrupted = InterruptedRevision(*registry, race, turn);
    const QByteArray digest = DigestOf(text);
    if (interrupted != 0xFFFF) {
        // Not a second import of the turn: the first one never finished.
        revision = interrupted;
        // Killed before even the header was written, the scan refused the
        // file: it goes, to be made anew. A registered one is emptied below.
        if (!registry->Find(S_GAMEKEY(turn, revision, race)))
            QFile::remove(DatabasePath(*registry, S_GAMEKEY(turn, revision, race)));
        m_Frame.WriteLog(QStringLiteral("The import of race \"%1\", turn %2 of game \"%3\" was interrupted; it is "
                                        "made again.\r\n")
                             .arg(WStringToCString(race))
                             .arg(turn)
                             .arg(job.game));
    } else if (last != 0xFFFF && registry->Find(S_GAMEKEY(turn, last, race))) {
        // A turn the transport delivers again asks nobody: the worker would
        // wait on a question that, at a check nobody started, nobody expects.
        // A copy of the very report held changes nothing, not even the turn
        // shown; another report of the turn becomes its next revision, and
        // the old one stays beside it.
        if (job.received && HoldsReport(*registry, S_GAMEKEY(turn, last, race), digest)) {
            m_Frame.WriteLog(QStringLiteral("The report of race \"%1\", turn %2 of game \"%3\" came again; the turn "
                                            "holds it already.\r\n")
                                 .arg(WStringToCString(race))
                                 .arg(turn)
                                 .arg(job.game));
            m_Frame.StatusText(kIdsReady);
            return false;
        }
        // The question names the revision imported before.
        job.key.revision = last;
        switch (DuplicateAnswer(job)) {
            case EAnswer::Cancel:
                m_Frame.StatusText(kIdsReady);
                return false;
            case EAnswer::Yes:
                break;
            case EAnswer::No:
                revision = uint16_t(last + 1);
                if (job.received)
                    m_Frame.WriteLog(QStringLiteral("The report of race \"%1\", turn %2 of game \"%3\" came again and "
                                                    "differs from the one imported; it is kept as revision %4 beside "
                                                    "it.\r\n")
                                         .arg(WStringToCString(race))
                                         .arg(turn)
                                         .arg(job.game)
                                         .arg(revision));
                break;
        }
    }
    if (revision == 0xFFFF) revision = FirstFreeRevision(*registry, race, turn);
    bool final = false;
    AUTO::CSmartPtr<CGameDB> db;
    if (interrupted == 0xFFFF && revision == last && HoldsReport(*registry, S_GAMEKEY(turn, revision, race), digest) &&
        (db = registry->Find(S_GAMEKEY(turn, revision, race)))) {
        // The very report that filled this database, which holds it with what
        // the linked reports gave it and the orders: filled anew it could at
        // best be the same turn again, without the orders.
        job.key.revision = revision;
        m_Frame.WriteLog(QStringLiteral("The report of race \"%1\", turn %2 of game \"%3\" was imported before; its "
                                        "turn is kept as it is.\r\n")
                             .arg(WStringToCString(race))
                             .arg(turn)
                             .arg(job.game));
        CObjectLock<CGameDB> lock(db.Get());
        scale = ComputePlanetScale(*db);
        final = db->HasRaceMarks();
    } else {
        m_Frame.StatusText(kIdsFilling);
        const S_GAMEKEY planned(turn, revision, race);
        const bool marked = revision != 0xFFFF && SetImportMark(*registry, planned);
        if (!marked)
            m_Frame.WriteLog(QStringLiteral("The import of \"%1\" cannot be marked as running in \"%2\".\r\n")
                                 .arg(job.path, registry->GetFolder()));
        if (marked) ClearReportDigest(*registry, planned);
        if (auto old = registry->Find(planned)) {
            // Refilling a turn imported before (the duplicate question's Yes, or an interrupted import).
            CObjectLock<CGameDB> lock(old.Get());
            old->Clear();
        }
        job.key.revision = marked ? registry->Create(race, turn, revision) : 0xFFFF;
        if (marked && job.key.revision == 0xFFFF) ClearImportMark(*registry, planned);
        db = job.key.revision == 0xFFFF ? AUTO::CSmartPtr<CGameDB>() : registry->Find(job.key);
        if (db) {
            FillDatabase(*db, text, sections);
            PostImport(*registry, *db, scale, final);
            SetReportDigest(*registry, job.key, digest);
            ClearImportMark(*registry, job.key);
        } else {
            m_Frame.WriteLog(
                QStringLiteral("No turn database could be made for race \"%1\", turn %2 of game \"%3\".\r\n")
                    .arg(WStringToCString(race))
                    .arg(turn)
                    .arg(job.game));
        }
    }
    db = AUTO::CSmartPtr<CGameDB>();
    m_Frame.StatusText(kIdsImported);
    // The import's progress is over before the route guess it starts, so the
    // guess's progress always finds the status bar's pane free.
    EndProgress();
    m_Frame.ImportComplete(job);
    // The document is told while the holder still keeps the import counted,
    // so the frame cannot close it in between.
    CGameParts* doc = holder.Doc();
    if (final) {
        doc->QueueImportedTurn(job.key);
        doc->Data().LowerPlanetScale(scale);
        doc->Refresh().RequestFullRefresh();
        m_Frame.GameOver(job);
        return true;
    }
    aiTookFile = doc->AIRunner().QueueAIJob(job.path, job.key);
    doc->QueueImportedTurn(job.key);
    doc->Data().LowerPlanetScale(scale);
    m_Frame.ImportNotices(job, doc);
    doc->Refresh().RequestFullRefresh();
    return true;
}

void CImportWorker::ImportOrders(S_IMPORTJOB& job, std::string_view text,
                                 const std::vector<S_REPORTSECTION>& sections) {
    CDocumentHolder holder(*this, job);
    CGameDBRegistry* registry = holder.Registry();
    if (!registry || job.key.raceName.empty()) return;
    const uint16_t last = registry->GetLastRevision(job.key.turn);
    if (last == 0xFFFF) return;
    job.key.revision = last;
    m_Frame.StatusText(kIdsFilling);
    auto db = registry->Find(job.key);
    if (!db) return;
    // The orders run from after the last "#order" line to the last "#end" line (or the end of the file).
    size_t start = 0, stop = text.size();
    for (const S_REPORTSECTION& s : sections) {
        if (s.id == RS_ORDER) start = s.offset + s.length;
    }
    for (const S_REPORTSECTION& s : sections) {
        if (s.id == RS_ORDEREND) stop = s.offset;
    }
    if (start >= stop) return;
    const QString orders = AnsiToCString(text.substr(start, stop - start));
    {
        CObjectLock<CGameDB> lock(db.Get());
        db->RevertToReport();
        COrderImporter::ImportOrders(*db, CStringToWString(orders));
    }
    db = AUTO::CSmartPtr<CGameDB>();
    m_Frame.StatusText(kIdsImported);
    m_Frame.ImportComplete(job);
    holder.Doc()->Refresh().RequestFullRefresh();
}

void CImportWorker::ImportRaces(S_IMPORTJOB& job, std::string_view text, const std::vector<S_REPORTSECTION>& sections) {
    float scale = 1.0f;
    // First every race's database is filled, then each gets its post-import steps.
    for (const QString& race : job.races) {
        job.key.raceName = CStringToWString(race);
        CDocumentHolder holder(*this, job);
        CGameDBRegistry* registry = holder.Registry();
        // Handed back to open the game: the whole file comes again.
        if (job.handedBack) return;
        if (!registry) break;
        const uint16_t last = registry->GetLastRevision(job.key.turn);
        if (last != 0xFFFF) {
            if (auto db = registry->Find(S_GAMEKEY(job.key.turn, last, job.key.raceName))) {
                CObjectLock<CGameDB> lock(db.Get());
                db->Clear();
            }
        }
        m_Frame.StatusText(kIdsFilling);
        job.key.revision = registry->Create(job.key.raceName, job.key.turn, last);
        if (job.key.revision == 0xFFFF) continue;
        if (auto db = registry->Find(job.key)) FillDatabase(*db, text, sections);
    }
    for (const QString& race : job.races) {
        job.key.raceName = CStringToWString(race);
        CDocumentHolder holder(*this, job);
        CGameDBRegistry* registry = holder.Registry();
        if (!registry) break;
        job.key.revision = registry->Create(job.key.raceName, job.key.turn, registry->GetLastRevision(job.key.turn));
        if (job.key.revision == 0xFFFF) continue;
        if (auto db = registry->Find(job.key)) {
            float raceScale = 1.0f;
            bool final = false;
            PostImport(*registry, *db, raceScale, final);
            scale = std::min(scale, raceScale);
            EndProgress();
            holder.Doc()->QueueImportedTurn(job.key);
        }
    }
    job.key.raceName = CStringToWString(job.races.front());
    m_Frame.StatusText(kIdsImported);
    m_Frame.ImportComplete(job);
    CDocumentHolder holder(*this, job);
    if (holder.Doc()) {
        holder.Doc()->Data().LowerPlanetScale(scale);
        holder.Doc()->Refresh().RequestFullRefresh();
    }
}
