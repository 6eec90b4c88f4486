#include "client/document/ZELKDoc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "client/document/DocumentFileIO.h"
#include "client/foundation/GameName.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/Text.h"
#include "client/turndata/GameDBView.h"
#include "platform/Archive.h"
#include "platform/ThreadPriority.h"

namespace {}  // namespace

CZELKDoc::CZELKDoc(IDocumentHost& host, S_DOCUMENTTIMING timing)
    : m_Host(host),
      m_Timing(timing),
      m_Refresh(CDocumentRefresh::S_SOURCE{
          .shutdown = &host.ShutdownEvent(),
          .hasWindows = [this] { return m_Dispatcher && m_Ui; },
          .postToUi = [this](std::function<void(IDocumentUi&)> fn) { return PostToUi(std::move(fn)); },
          .makeContext = [this] { return MakeRefreshContext(); },
          .gameData = [this] { return GetGameDBRegistry(); },
          .descriptions = &m_Script,
          .jobFailed =
              [this](const char* what) {
                  m_Host.WriteLog(QStringLiteral("! Unhandled exception in the load and update thread of %1: %2")
                                      .arg(QString::fromStdU16String(GetGameName()), QString::fromLocal8Bit(what)));
              },
      }) {
    m_fPlanetScale.Set(1.0f);
    m_UiLink->doc = this;
    m_AIRunner.Start();
    m_PeriodicThread = std::thread([this] {
        ThreadPriority::MakeCurrentIdle();
        PeriodicThreadProc();
    });
    m_RouteGuess.Start();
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
    m_PeriodicStopEvent.Set();
    m_AIRunner.Stop();
    m_Refresh.Stop();
    m_RouteGuess.Stop();
    // A thread lowered to the idle class gets no processor while the machine is busy:
    // one that is asked to stop is raised again, so it ends at once.
    if (m_PeriodicThread.joinable()) {
        ThreadPriority::LeaveIdle(m_PeriodicThread.native_handle());
        m_PeriodicThread.join();
    }
    // The order writer goes last and first writes what it was given (the runner's lines
    // too): a closing game loses no posted line.
    m_Orders.Stop();
}

void CZELKDoc::SetUi(IDocumentUi* ui, IUiQueue* dispatcher) {
    m_Ui = ui;
    m_Dispatcher = dispatcher;
}

void CZELKDoc::StartLoadThread(bool idle) { m_Refresh.Start(idle); }

// ---- names and folders ---------------------------------------------------------------------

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
    const std::u16string name = WStringToCString(params.game).toLower().toStdU16String();
    if (!IsValidGameName(name)) {
        m_Host.WriteLog(
            QStringLiteral("! The game name \"%1\" cannot be used as a file name").arg(WStringToCString(params.game)));
        return false;
    }
    const QString base = m_Host.GamesFolder() + WStringToCString(name);
    {
        CSingleLock lock(m_NameLock);
        m_strGameName = name;
        m_strPathName = base + QStringLiteral(".gds");
    }
    for (const QString& folder : {base + u'/', base + QStringLiteral(".mail/"), base + QStringLiteral(".misc/")}) {
        if (QDir().mkdir(folder)) continue;
        m_Host.WriteLog(QStringLiteral("! The folder %1 cannot be created").arg(folder));
        const EAnswer a =
            m_Host.Ask(STRID::CreateFolderQuestion,
                       QStringLiteral("The folder %1 cannot be created. Go on?").arg(folder), EAnswer::No);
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
    m_Races.Add(entry);
    IDocumentTransport* transport = m_Host.Transport();
    {
        CSingleLock lock(m_ConnectionLock);
        if (params.mode == 1) {
            m_ConnectionMode.transferMode = S_TRANSPORT_CONNECTION_MODE::TRANSFER_DIRECT;
            m_ConnectionMode.directServer = params.host;
            m_ConnectionMode.directPort = params.port;
            if (transport) transport->FakeLogin(m_ConnectionMode, name, params.race, params.password);
            m_nServerKind = 1;
        } else {
            m_ConnectionMode.transferMode = S_TRANSPORT_CONNECTION_MODE::TRANSFER_BYDEFAULT;
        }
    }
    if (transport) transport->NewGame(name);
    const bool saved = SaveModified();
    LoadMailIndex();
    m_RouteGuess.Rescan();
    if (saved) {
        m_Host.DocumentReady(this);
        if (transport) {
            transport->UpdateConfig(name, GetConnectionMode());
            std::vector<S_TRANSPORT_RACE_INFORMATION> races;
            for (const auto& r : m_Races.All())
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
    const std::u16string name = dot > 0 ? fileName.left(dot).toStdU16String() : std::u16string();
    if (dot <= 0 || !IsValidGameName(name)) {
        // The game's name comes from the file's: it must be one a game can have.
        CSingleLock lock(m_NameLock);
        m_LastError = QStringLiteral("\"%1\" is no game's name: a game file is named after its game.")
                          .arg(dot > 0 ? fileName.left(dot) : fileName);
        return false;
    }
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
        m_Selection.MoveToTurnOf(*std::max_element(keys.begin(), keys.end()));
    }
    LoadMailIndex();
    if (m_Ui) m_Ui->RestoreContext();
    m_Host.DocumentReady(this);
    if (IDocumentTransport* transport = m_Host.Transport()) {
        const std::u16string game = GetGameName();
        transport->NewGame(game);
        transport->UpdateConfig(game, GetConnectionMode());
        std::vector<S_TRANSPORT_RACE_INFORMATION> races;
        for (const auto& r : m_Races.All())
            if (!r.hidden) races.push_back(r.info);
        transport->UpdateRaces(game, races);
    }
    m_RouteGuess.Rescan();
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

S_GAMEKEY CZELKDoc::GetCurrentGameKey() const { return m_Selection.Key(); }

bool CZELKDoc::IsCurrentGameKey(const S_GAMEKEY& key) const { return m_Selection.IsKey(key); }

void CZELKDoc::SelectionChanged(bool modified) {
    OnCurrentKeyChanged();
    m_Refresh.RequestFullRefresh();
    if (modified) SetModifiedFlag();
}

void CZELKDoc::SetCurrentGameKey(const S_GAMEKEY& key) {
    m_Selection.SetKey(key);
    SelectionChanged(true);
}

S_GAMEKEY CZELKDoc::GetSelection(std::list<S_SELECTIONITEM>& out) const { return m_Selection.Get(out); }

int CZELKDoc::ToggleSelection(const S_STORAGELINK& link, const S_GAMEKEY& key) {
    const std::optional<int> count = m_Selection.Toggle(link, key);
    if (!count) return 0;
    SelectionChanged(true);
    return *count;
}

void CZELKDoc::AddToSelection(const std::list<S_SELECTIONITEM>& items) {
    if (m_Selection.Add(items)) SelectionChanged(false);
}

void CZELKDoc::RequestFullRefresh() { m_Refresh.RequestFullRefresh(); }

bool CZELKDoc::RunOnWorker(std::function<std::function<void()>()> job) { return m_Refresh.RunOnWorker(std::move(job)); }

void CZELKDoc::QueueImportedTurn(const S_GAMEKEY& key) {
    // The turn was imported anew: what it holds is read again.
    m_RecordKinds.Set({S_GAMEKEY(), 0});
    m_RouteGuess.Queue(key);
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

// ---- simple data ---------------------------------------------------------------------------

S_AISETTINGS CZELKDoc::GetOwnAISettings() const { return m_AISettings.Get(); }

void CZELKDoc::SetOwnAISettings(const S_AISETTINGS& settings) { m_AISettings.Set(settings); }

void CZELKDoc::SetBatchSetup(const S_BATCHSETUP& setup) {
    {
        CObjectLock lock(&m_BatchSetup);
        if (m_BatchSetup.Value() == setup) return;
        m_BatchSetup.Value() = setup;
    }
    SetModifiedFlag();
}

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

// ---- scripts in mini consoles and the mail index -------------------------------------------

bool CZELKDoc::RunMacroInMiniConsole(const std::u16string& macro, const std::u16string& parameter) {
    VARIABLE_SCOPE scope;
    m_Script.FillScriptContext(scope);
    auto run = m_Host.StartMiniConsole(scope, macro, parameter, std::u16string());
    if (run) m_MiniConsoles.push_back(run);
    std::erase_if(m_MiniConsoles, [](const auto& c) { return !c->IsRunning(); });
    return run != nullptr;
}

bool CZELKDoc::RunTextInMiniConsole(const std::u16string& text) {
    VARIABLE_SCOPE scope;
    m_Script.FillScriptContext(scope);
    auto run = m_Host.StartMiniConsole(scope, std::u16string(), std::u16string(), text);
    if (run) m_MiniConsoles.push_back(run);
    std::erase_if(m_MiniConsoles, [](const auto& c) { return !c->IsRunning(); });
    return run != nullptr;
}

void CZELKDoc::LoadMailIndex() {
    CSingleLock lock(m_MailIndex.cs);
    m_MailIndex.path = MailFolder() + QStringLiteral("index.xml");
    m_MailIndex.document.reset();
    QFile file(m_MailIndex.path);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = file.readAll();
    const pugi::xml_parse_result result = m_MailIndex.document.load_buffer(bytes.constData(), size_t(bytes.size()));
    if (!result) {
        m_Host.WriteLog(QStringLiteral("! The mail index %1 cannot be read: %2")
                            .arg(m_MailIndex.path, QString::fromUtf8(result.description())));
        m_MailIndex.document.reset();
    }
}
