#include "client/document/ZELKDoc.h"

#include <pthread.h>
#include <sched.h>

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "client/document/DocumentFileIO.h"
#include "client/turndata/GameDBView.h"
#include "platform/Archive.h"

namespace {
QString Q(const std::u16string& s) { return QString::fromUtf16(s.data(), qsizetype(s.size())); }
std::u16string U(const QString& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size()));
}
}  // namespace

namespace {
// A thread lowered to the idle class gets no processor while the machine is busy:
// one that is asked to stop is raised again, so it ends at once.
void RaiseToNormal(std::thread& thread) {
    if (!thread.joinable()) return;
    sched_param param{};
    param.sched_priority = 0;
    pthread_setschedparam(thread.native_handle(), SCHED_OTHER, &param);
}
}  // namespace

void SetCurrentThreadIdle() {
    sched_param param{};
    param.sched_priority = 0;
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
}

CZELKDoc::CZELKDoc(IDocumentHost& host, S_DOCUMENTTIMING timing) : m_Host(host), m_Timing(timing) {
    m_nCurrentDevPlanet.Set(-1);
    m_fPlanetScale.Set(1.0f);
    m_UiLink->doc = this;
    m_RunnerThread = std::thread([this] {
        SetCurrentThreadIdle();
        RunnerThreadProc();
    });
    m_PeriodicThread = std::thread([this] {
        SetCurrentThreadIdle();
        PeriodicThreadProc();
    });
    m_WorkerThread = std::thread([this] {
        SetCurrentThreadIdle();
        WorkerThreadProc();
    });
    // Normal priority: the player waits to see the lines he wrote.
    m_OrderWriterThread = std::thread([this] { OrderWriterProc(); });
}

CZELKDoc::~CZELKDoc() {
    {
        // Work posted to the UI thread finds the document gone from now on (one that runs waits here).
        std::lock_guard lock(m_UiLink->lock);
        m_UiLink->doc = nullptr;
    }
    StopThreads();
    {
        CSingleLock lock(m_GameDBLock);
        m_pGameDB.Release();
    }
    m_Host.DocumentGone(GetGameName());
}

void CZELKDoc::StopThreads() {
    m_RunnerStopEvent.Set();
    m_PeriodicStopEvent.Set();
    m_WorkerStopEvent.Set();
    m_AbortRefreshEvent.Set();
    m_LoadThreadStopEvent.Set();
    for (std::thread* t : {&m_RunnerThread, &m_PeriodicThread, &m_WorkerThread, &m_LoadThread}) RaiseToNormal(*t);
    for (std::thread* t : {&m_RunnerThread, &m_PeriodicThread, &m_WorkerThread, &m_LoadThread})
        if (t->joinable()) t->join();
    // The order writer goes last and first writes what it was given (the runner's lines
    // too): a closing game loses no posted line.
    {
        std::lock_guard lock(m_OrderJobsLock);
        m_OrderWriterStop = true;
    }
    m_OrderJobsChanged.notify_all();
    if (m_OrderWriterThread.joinable()) m_OrderWriterThread.join();
}

void CZELKDoc::SetUi(IDocumentUi* ui, IUiDispatcher* dispatcher) {
    m_Ui = ui;
    m_Dispatcher = dispatcher;
}

void CZELKDoc::StartLoadThread(bool idle) {
    if (m_LoadThread.joinable()) return;
    m_LoadThread = std::thread([this, idle] {
        if (idle) SetCurrentThreadIdle();
        LoadThreadProc();
    });
}

// ---- names and folders ---------------------------------------------------------------------

bool CZELKDoc::IsValidGameName(const std::u16string& name) {
    if (name.empty() || name == u"." || name == u".." || name.size() > 255) return false;
    for (char16_t c : name)
        if (c < 0x20 || c == 0x7F || c == u'/' || c == u'\\' || c == u':') return false;
    return true;
}

QString CZELKDoc::GetPathName() const {
    CSingleLock lock(m_NameLock);
    return m_strPathName;
}

QString CZELKDoc::LastError() const {
    CSingleLock lock(m_NameLock);
    return m_LastError;
}

QString CZELKDoc::GameFolder() const {
    const QString path = GetPathName();
    const int dot = path.lastIndexOf(u'.');
    return dot < 0 ? QString() : path.left(dot) + u'/';
}

QString CZELKDoc::MailFolder() const {
    const QString path = GetPathName();
    const int dot = path.lastIndexOf(u'.');
    return dot < 0 ? QString() : path.left(dot) + QStringLiteral(".mail/");
}

QString CZELKDoc::MiscFolder() const {
    const QString path = GetPathName();
    const int dot = path.lastIndexOf(u'.');
    return dot < 0 ? QString() : path.left(dot) + QStringLiteral(".misc/");
}

// ---- life cycle ----------------------------------------------------------------------------

bool CZELKDoc::OnNewDocument(S_NEWGAME params) {
    if (m_Ui) m_Ui->RestoreContext();
    if (params.mode != 1 && !m_Host.AskNewGame(params)) return false;
    if (!params.host.empty()) params.mode = 1;
    const std::u16string name = U(Q(params.game).toLower());
    if (!IsValidGameName(name)) {
        m_Host.WriteLog(QStringLiteral("! The game name \"%1\" cannot be used as a file name").arg(Q(params.game)));
        return false;
    }
    const QString base = m_Host.GamesFolder() + Q(name);
    {
        CSingleLock lock(m_NameLock);
        m_strGameName = name;
        m_strPathName = base + QStringLiteral(".gds");
    }
    for (const QString& folder : {base + u'/', base + QStringLiteral(".mail/"), base + QStringLiteral(".misc/")}) {
        if (QDir().mkdir(folder)) continue;
        m_Host.WriteLog(QStringLiteral("! The folder %1 cannot be created").arg(folder));
        const EAnswer a =
            m_Host.Ask(40456, QStringLiteral("The folder %1 cannot be created. Go on?").arg(folder), EAnswer::No);
        if (a != EAnswer::Yes) return false;
    }
    SetModifiedFlag();
    {
        CSingleLock lock(m_GameDBLock);
        if (!m_pGameDB) m_pGameDB.Attach(new CGameDBRegistry(base + u'/'));
    }
    S_RACEENTRY entry;
    entry.info.race = params.race;
    entry.info.password = params.password;
    {
        CSingleLock lock(m_RacesLock);
        if (!params.race.empty() && !m_RaceIndex.count(params.race)) {
            m_Races.push_back(entry);
            m_RaceIndex[params.race] = int(m_Races.size()) - 1;
        }
    }
    IDocumentTransport* transport = m_Host.Transport();
    {
        CSingleLock lock(m_ConnectionLock);
        if (params.mode == 1) {
            m_ConnectionMode.transferMode = 1;
            m_ConnectionMode.directServer = params.host;
            m_ConnectionMode.directPort = params.port;
            if (transport) transport->FakeLogin(m_ConnectionMode, name, params.race, params.password);
            m_nServerKind = 1;
        } else {
            m_ConnectionMode.transferMode = -1;
        }
    }
    if (transport) transport->NewGame(name);
    const bool saved = SaveModified();
    LoadMailIndex();
    m_WorkerRescanEvent.Set();
    if (saved) {
        m_Host.DocumentReady(this);
        if (transport) {
            transport->UpdateConfig(name, GetConnectionMode());
            std::vector<S_TRANSPORT_RACE_INFORMATION> races;
            for (const auto& r : GetRaces())
                if (!r.hidden) races.push_back(r.info);
            transport->UpdateRaces(name, races);
        }
    }
    StartLoadThread(false);
    return saved;
}

bool CZELKDoc::OnOpenDocument(const QString& path) {
    const QFileInfo info(path);
    const QString fileName = info.fileName();
    const int dot = fileName.lastIndexOf(u'.');
    if (dot <= 0) return false;
    const std::u16string name = U(fileName.left(dot));
    if (!IsValidGameName(name)) return false;
    const QString base = info.absolutePath() + u'/' + fileName.left(dot);
    {
        CSingleLock lock(m_NameLock);
        m_strPathName = info.absoluteFilePath();
    }
    for (const QString& folder : {base + u'/', base + QStringLiteral(".mail/"), base + QStringLiteral(".misc/")})
        QDir().mkpath(folder);
    {
        CSingleLock lock(m_GameDBLock);
        m_pGameDB.Attach(new CGameDBRegistry(base + u'/'));
    }
    QString error;
    if (!ReadArchiveFile(
            path, [this](CArchive& ar) { Serialize(ar); }, &error, false)) {
        CSingleLock lock(m_NameLock);
        m_LastError = error;
        m_Host.WriteLog(QStringLiteral("! ") + error);
        return false;
    }
    std::vector<S_GAMEKEY> keys;
    GetGameDBRegistry()->GetKeys(keys);
    if (!keys.empty()) {
        const S_GAMEKEY latest = *std::max_element(keys.begin(), keys.end());
        CSingleLock lock(m_CurrentLock);
        if (latest.turn != m_CurrentKey.turn || latest.revision != m_CurrentKey.revision) {
            m_CurrentKey = latest;
            m_Selection.clear();
        }
    }
    LoadMailIndex();
    if (m_Ui) m_Ui->RestoreContext();
    m_Host.DocumentReady(this);
    if (IDocumentTransport* transport = m_Host.Transport()) {
        const std::u16string game = GetGameName();
        transport->NewGame(game);
        transport->UpdateConfig(game, GetConnectionMode());
        std::vector<S_TRANSPORT_RACE_INFORMATION> races;
        for (const auto& r : GetRaces())
            if (!r.hidden) races.push_back(r.info);
        transport->UpdateRaces(game, races);
    }
    m_WorkerRescanEvent.Set();
    StartLoadThread(true);
    return true;
}

bool CZELKDoc::SaveModified() { return SaveDocument(GetPathName()); }

bool CZELKDoc::SaveDocument(const QString& path) {
    QString error;
    const bool ok = WriteArchiveFile(
        path, [this](CArchive& ar) { Serialize(ar); }, &error);
    CSingleLock lock(m_NameLock);
    if (ok) {
        m_strPathName = path;
        m_LastError.clear();
        SetModifiedFlag(false);
    } else {
        m_LastError = error;
    }
    return ok;
}

// ---- shared entry points -------------------------------------------------------------------

AUTO::CSmartPtr<CGameDBRegistry> CZELKDoc::GetGameDBRegistry() const {
    CSingleLock lock(m_GameDBLock);
    return m_pGameDB;
}

std::u16string CZELKDoc::GetGameName() const {
    CSingleLock lock(m_NameLock);
    return m_strGameName;
}

S_GAMEKEY CZELKDoc::GetCurrentGameKey() const {
    CSingleLock lock(m_CurrentLock);
    return m_CurrentKey;
}

bool CZELKDoc::IsCurrentGameKey(const S_GAMEKEY& key) const {
    CSingleLock lock(m_CurrentLock);
    return key == m_CurrentKey;
}

void CZELKDoc::SetCurrentGameKey(const S_GAMEKEY& key) {
    {
        CSingleLock lock(m_CurrentLock);
        m_CurrentKey = key;
        m_Selection.clear();
    }
    OnCurrentKeyChanged();
    m_AbortRefreshEvent.Set();
    m_FullRefreshEvent.Set();
    SetModifiedFlag();
}

S_GAMEKEY CZELKDoc::GetSelection(std::list<S_SELECTIONITEM>& out) const {
    CSingleLock lock(m_CurrentLock);
    out = m_Selection;
    return m_CurrentKey;
}

int CZELKDoc::ToggleSelection(const S_STORAGELINK& link, const S_GAMEKEY& key) {
    int count;
    {
        CSingleLock lock(m_CurrentLock);
        if (!(key == m_CurrentKey)) return 0;
        auto it = std::find_if(m_Selection.begin(), m_Selection.end(),
                               [&](const S_SELECTIONITEM& i) { return i.link == link; });
        if (it != m_Selection.end())
            m_Selection.erase(it);
        else
            m_Selection.push_back(S_SELECTIONITEM{link, {}});
        count = int(m_Selection.size());
    }
    OnCurrentKeyChanged();
    m_AbortRefreshEvent.Set();
    m_FullRefreshEvent.Set();
    SetModifiedFlag();
    return count;
}

void CZELKDoc::AddToSelection(const std::list<S_SELECTIONITEM>& items) {
    bool added = false;
    {
        CSingleLock lock(m_CurrentLock);
        for (const auto& item : items) {
            const bool present = std::any_of(m_Selection.begin(), m_Selection.end(),
                                             [&](const S_SELECTIONITEM& i) { return i.link == item.link; });
            if (!present) {
                m_Selection.push_back(S_SELECTIONITEM{item.link, {}});
                added = true;
            }
        }
    }
    if (added) {
        OnCurrentKeyChanged();
        m_AbortRefreshEvent.Set();
        m_FullRefreshEvent.Set();
    }
}

void CZELKDoc::RequestViewUpdate(WindowId window) {
    {
        CObjectLock lock(&m_ViewsToUpdate);
        m_ViewsToUpdate.Value().insert(window);
    }
    m_ViewUpdateEvent.Set();
}

void CZELKDoc::RequestTableReload(WindowId window) {
    {
        CObjectLock lock(&m_TablesToReload);
        m_TablesToReload.Value().insert(window);
    }
    m_TableReloadEvent.Set();
}

void CZELKDoc::RequestFullRefresh() {
    m_AbortRefreshEvent.Set();
    m_FullRefreshEvent.Set();
}

void CZELKDoc::QueueImportedTurn(const S_GAMEKEY& key) {
    // The turn was imported anew: what it holds is read again.
    m_RecordKinds.Set({S_GAMEKEY(), 0});
    {
        CObjectLock lock(&m_WorkerQueue);
        m_WorkerQueue.Value().push_back(key);
    }
    m_WorkerQueueEvent.Set();
}

void CZELKDoc::LowerPlanetScale(float scale) {
    CObjectLock lock(&m_fPlanetScale);
    m_fPlanetScale.Value() = std::min(m_fPlanetScale.Value(), scale);
}

float CZELKDoc::GetPlanetScale() const { return m_fPlanetScale.Get(); }

unsigned CZELKDoc::GetMinutesToNextTurn() const { return GetMinutesToNextTurn(QDateTime::currentDateTime()); }

unsigned CZELKDoc::GetMinutesToNextTurn(const QDateTime& now) const {
    const S_SCHEDULE schedule = GetSchedule();
    QDateTime start = now;
    const QDateTime scheduled = schedule.date.ToLocal();
    if (schedule.date.IsValid() && scheduled > now) start = scheduled;
    auto registry = GetGameDBRegistry();
    const int turn = registry ? registry->GetLastTurn() : 0;
    QDate day = start.date().addDays(-1);
    for (int i = 0; i < 14; ++i, day = day.addDays(1)) {
        std::vector<COleDateTime> times;
        schedule.GetDayTimes(day.dayOfWeek() % 7, turn, COleDateTime::FromLocal(QDateTime(day, QTime(0, 0))), times);
        for (const COleDateTime& time : times) {
            const QDateTime t = time.ToLocal();
            if (t.isValid() && t >= now) return unsigned(std::max<qint64>(0, now.secsTo(t) / 60));
        }
    }
    return 0;
}

// ---- planet developments and simple data ---------------------------------------------------

bool CZELKDoc::GetPlanetDevelopment(int32_t planet, CPlanetDevElement& out) const {
    CObjectLock lock(&m_PlanetDevelopments);
    auto it = m_PlanetDevelopments.Value().find(planet);
    if (it == m_PlanetDevelopments.Value().end()) return false;
    out = it->second;
    return true;
}

void CZELKDoc::SetPlanetDevelopment(int32_t planet, const CPlanetDevElement& element) {
    CObjectLock lock(&m_PlanetDevelopments);
    m_PlanetDevelopments.Value()[planet] = element;
}

std::map<int32_t, CPlanetDevElement> CZELKDoc::GetPlanetDevelopments() const { return m_PlanetDevelopments.Get(); }

int32_t CZELKDoc::GetCurrentDevPlanet() const { return m_nCurrentDevPlanet.Get(); }

void CZELKDoc::SetCurrentDevPlanet(int32_t planet) { m_nCurrentDevPlanet.Set(planet); }

S_AISETTINGS CZELKDoc::GetOwnAISettings() const { return m_AISettings.Get(); }

void CZELKDoc::SetOwnAISettings(const S_AISETTINGS& settings) { m_AISettings.Set(settings); }

S_SCHEDULE CZELKDoc::GetSchedule() const { return m_Schedule.Get(); }

void CZELKDoc::SetSchedule(const S_SCHEDULE& schedule) { m_Schedule.Set(schedule); }

S_TRANSPORT_CONNECTION_MODE CZELKDoc::GetConnectionMode() const {
    CSingleLock lock(m_ConnectionLock);
    return m_ConnectionMode;
}

void CZELKDoc::SetConnectionMode(const S_TRANSPORT_CONNECTION_MODE& mode) {
    CSingleLock lock(m_ConnectionLock);
    m_ConnectionMode = mode;
}

std::vector<S_RACEENTRY> CZELKDoc::GetRaces() const {
    CSingleLock lock(m_RacesLock);
    return m_Races;
}

void CZELKDoc::SetRaces(const std::vector<S_RACEENTRY>& races) {
    CSingleLock lock(m_RacesLock);
    m_Races = races;
    m_RaceIndex.clear();
    for (size_t i = 0; i < m_Races.size(); ++i) m_RaceIndex.emplace(m_Races[i].info.race, int(i));
}

void CZELKDoc::OnCurrentKeyChanged() {
    PostToUi([](IDocumentUi& ui) { ui.CurrentChanged(); });
}

uint32_t CZELKDoc::RecordKindsOf(CGameDB& db) {
    CGameDBView view(db, CGameDBView::ReadOnly);
    if (!view) return 0;
    uint32_t kinds = 0;
    for (int32_t kind = 0; kind < 32; ++kind) {
        const S_STORAGELINK entry = view.FindDirEntry(kKeyReport, kind);
        if (entry.IsNone()) continue;
        const S_PAGEHEADER* page = view.PageOfEntry(entry);
        if (page && view.UsedSlots(page) > 0) kinds |= 1u << kind;
    }
    return kinds;
}

bool CZELKDoc::HasRecordsOfKind(CGameDB& db, int32_t kind) {
    CGameDBView view(db, CGameDBView::ReadOnly);
    if (!view) return false;
    const S_STORAGELINK entry = view.FindDirEntry(kKeyReport, kind);
    if (entry.IsNone()) return false;
    const S_PAGEHEADER* page = view.PageOfEntry(entry);
    return page && view.UsedSlots(page) > 0;
}
