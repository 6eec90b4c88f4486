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
          .hasWindows = [this] { return m_Windows.HasWindows(); },
          .postToUi = [this](std::function<void(IDocumentUi&)> fn) { return m_Windows.Post(std::move(fn)); },
          // A pass's context: the turn data, the shown key and selection, the colours.
          .makeContext =
              [this] {
                  S_REFRESHCONTEXT ctx;
                  ctx.gameData = GetGameDBRegistry();
                  ctx.key = m_Selection.Get(ctx.selection);
                  ctx.raceColors = GetRaceColorMap(ctx.key);
                  // The command rules of the UI thread read the shown turn's record kinds from here.
                  if (ctx.gameData)
                      if (auto db = ctx.gameData->Find(ctx.key)) {
                          uint32_t kinds;
                          {
                              CObjectLock lock(db.Get());
                              kinds = CDocumentGameData::RecordKindsOf(*db);
                          }
                          m_GameData.KeepRecordKinds(ctx.key, kinds);
                      }
                  return ctx;
              },
          .gameData = [this] { return GetGameDBRegistry(); },
          .descriptions = &m_Script,
          .jobFailed =
              [this](const char* what) {
                  m_Host.WriteLog(
                      QStringLiteral("! Unhandled exception in the load and update thread of %1: %2")
                          .arg(QString::fromStdU16String(m_Paths.GetGameName()), QString::fromLocal8Bit(what)));
              },
      }) {
    m_AIRunner.Start();
    m_GameData.Start();
    m_RouteGuess.Start();
}

CZELKDoc::~CZELKDoc() {
    // Work posted to the UI thread finds the game gone from now on (work that runs is waited for).
    m_Windows.Close();
    m_GameData.Stop();
    m_AIRunner.Stop();
    m_Refresh.Stop();
    m_RouteGuess.Stop();
    // The order writer goes last and first writes what it was given (the runner's lines
    // too): a closing game loses no posted line.
    m_Orders.Stop();
    m_GameData.Close();
    m_Host.DocumentGone(m_Paths.GetGameName());
}

void CZELKDoc::StartLoadThread(bool idle) { m_Refresh.Start(idle); }

// ---- life cycle ----------------------------------------------------------------------------

bool CZELKDoc::OnNewDocument(S_NEWGAME params) {
    if (IDocumentUi* ui = m_Windows.Ui()) ui->RestoreContext();
    if (params.mode != 1 && !m_Host.AskNewGame(params)) return false;
    if (!params.host.empty()) params.mode = 1;
    const std::u16string name = WStringToCString(params.game).toLower().toStdU16String();
    if (!IsValidGameName(name)) {
        m_Host.WriteLog(
            QStringLiteral("! The game name \"%1\" cannot be used as a file name").arg(WStringToCString(params.game)));
        return false;
    }
    const QString base = m_Host.GamesFolder() + WStringToCString(name);
    m_Paths.SetGameName(name);
    m_Paths.SetPathName(base + QStringLiteral(".gds"));
    for (const QString& folder : {base + u'/', base + QStringLiteral(".mail/"), base + QStringLiteral(".misc/")}) {
        if (QDir().mkdir(folder)) continue;
        m_Host.WriteLog(QStringLiteral("! The folder %1 cannot be created").arg(folder));
        const EAnswer a =
            m_Host.Ask(STRID::CreateFolderQuestion,
                       QStringLiteral("The folder %1 cannot be created. Go on?").arg(folder), EAnswer::No);
        if (a != EAnswer::Yes) return false;
    }
    SetModifiedFlag();
    m_GameData.Open(base + u'/', true);
    S_RACEENTRY entry;
    entry.info.race = params.race;
    entry.info.password = params.password;
    m_Races.Add(entry);
    IDocumentTransport* transport = m_Host.Transport();
    {
        CSingleLock lock(m_Data.m_ConnectionLock);
        if (params.mode == 1) {
            m_Data.m_ConnectionMode.transferMode = S_TRANSPORT_CONNECTION_MODE::TRANSFER_DIRECT;
            m_Data.m_ConnectionMode.directServer = params.host;
            m_Data.m_ConnectionMode.directPort = params.port;
            if (transport) transport->FakeLogin(m_Data.m_ConnectionMode, name, params.race, params.password);
            m_Data.m_nServerKind = 1;
        } else {
            m_Data.m_ConnectionMode.transferMode = S_TRANSPORT_CONNECTION_MODE::TRANSFER_BYDEFAULT;
        }
    }
    if (transport) transport->NewGame(name);
    const bool saved = SaveModified();
    m_Data.LoadMailIndex(m_Paths.MailFolder(), [this](const QString& line) { m_Host.WriteLog(line); });
    m_RouteGuess.Rescan();
    if (saved) {
        m_Host.DocumentReady(this);
        if (transport) {
            transport->UpdateConfig(name, m_Data.GetConnectionMode());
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
        m_Paths.SetLastError(QStringLiteral("\"%1\" is no game's name: a game file is named after its game.")
                                 .arg(dot > 0 ? fileName.left(dot) : fileName));
        return false;
    }
    const QString base = info.absolutePath() + u'/' + fileName.left(dot);
    m_Paths.SetPathName(info.absoluteFilePath());
    for (const QString& folder : {base + u'/', base + QStringLiteral(".mail/"), base + QStringLiteral(".misc/")})
        QDir().mkpath(folder);
    m_GameData.Open(base + u'/', false);
    QString error;
    if (!ReadArchiveFile(
            path, [this](CArchive& ar) { Serialize(ar); }, &error, false)) {
        m_Paths.SetLastError(error);
        m_Host.WriteLog(QStringLiteral("! ") + error);
        return false;
    }
    std::vector<S_GAMEKEY> keys;
    GetGameDBRegistry()->GetKeys(keys);
    if (!keys.empty()) {
        m_Selection.MoveToTurnOf(*std::max_element(keys.begin(), keys.end()));
    }
    m_Data.LoadMailIndex(m_Paths.MailFolder(), [this](const QString& line) { m_Host.WriteLog(line); });
    if (IDocumentUi* ui = m_Windows.Ui()) ui->RestoreContext();
    m_Host.DocumentReady(this);
    if (IDocumentTransport* transport = m_Host.Transport()) {
        const std::u16string game = m_Paths.GetGameName();
        transport->NewGame(game);
        transport->UpdateConfig(game, m_Data.GetConnectionMode());
        std::vector<S_TRANSPORT_RACE_INFORMATION> races;
        for (const auto& r : m_Races.All())
            if (!r.hidden) races.push_back(r.info);
        transport->UpdateRaces(game, races);
    }
    m_RouteGuess.Rescan();
    StartLoadThread(true);
    return true;
}

bool CZELKDoc::SaveModified() { return SaveDocument(m_Paths.GetPathName()); }

bool CZELKDoc::SaveDocument(const QString& path) {
    QString error;
    const bool ok = WriteArchiveFile(
        path, [this](CArchive& ar) { Serialize(ar); }, &error);
    if (ok) {
        m_Paths.SetPathName(path);
        m_Paths.SetLastError(QString());
        SetModifiedFlag(false);
    } else {
        m_Paths.SetLastError(error);
    }
    return ok;
}

// ---- shared entry points -------------------------------------------------------------------

void CZELKDoc::QueueImportedTurn(const S_GAMEKEY& key) {
    // The turn was imported anew: what it holds is read again.
    m_GameData.ForgetRecordKinds();
    m_RouteGuess.Queue(key);
}

// ---- turn data ---------------------------------------------------------------------------

void CZELKDoc::OnCurrentKeyChanged() {
    m_Windows.Post([](IDocumentUi& ui) { ui.CurrentChanged(); });
}
