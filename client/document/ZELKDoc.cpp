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

CZELKDoc::CZELKDoc(IDocumentHost& host, S_DOCUMENTTIMING timing) : CGameParts(host, timing) {}

// The parts stop their threads and go with CGameParts.
CZELKDoc::~CZELKDoc() = default;

void CZELKDoc::StartLoadThread(bool idle) { Refresh().Start(idle); }

// ---- life cycle ----------------------------------------------------------------------------

bool CZELKDoc::OnNewDocument(S_NEWGAME params) {
    if (IDocumentUi* ui = Windows().Ui()) ui->RestoreContext();
    if (params.mode != 1 && !m_Host.AskNewGame(params)) return false;
    if (!params.host.empty()) params.mode = 1;
    const std::u16string name = WStringToCString(params.game).toLower().toStdU16String();
    if (!IsValidGameName(name)) {
        m_Host.WriteLog(
            QStringLiteral("! The game name \"%1\" cannot be used as a file name").arg(WStringToCString(params.game)));
        return false;
    }
    const QString base = m_Host.GamesFolder() + WStringToCString(name);
    Paths().SetGameName(name);
    Paths().SetPathName(base + QStringLiteral(".gds"));
    for (const QString& folder : {base + u'/', base + QStringLiteral(".mail/"), base + QStringLiteral(".misc/")}) {
        if (QDir().mkdir(folder)) continue;
        m_Host.WriteLog(QStringLiteral("! The folder %1 cannot be created").arg(folder));
        const EAnswer a =
            m_Host.Ask(STRID::CreateFolderQuestion,
                       QStringLiteral("The folder %1 cannot be created. Go on?").arg(folder), EAnswer::No);
        if (a != EAnswer::Yes) return false;
    }
    SetModifiedFlag();
    GameData().Open(base + u'/', true);
    S_RACEENTRY entry;
    entry.info.race = params.race;
    entry.info.password = params.password;
    Races().Add(entry);
    IDocumentTransport* transport = m_Host.Transport();
    {
        CObjectLock lock(&Data().m_ConnectionMode);
        S_TRANSPORT_CONNECTION_MODE& connection = Data().m_ConnectionMode.Value();
        if (params.mode == 1) {
            connection.transferMode = S_TRANSPORT_CONNECTION_MODE::TRANSFER_DIRECT;
            connection.directServer = params.host;
            connection.directPort = params.port;
            if (transport) transport->FakeLogin(connection, name, params.race, params.password);
            Data().m_nServerKind = 1;
        } else {
            connection.transferMode = S_TRANSPORT_CONNECTION_MODE::TRANSFER_BYDEFAULT;
        }
    }
    if (transport) transport->NewGame(name);
    // The disk is not waited for: a report that makes the game imports meanwhile.
    const bool saved = SaveModifiedLater();
    Data().LoadMailIndex(Paths().MailFolder(), [this](const QString& line) { m_Host.WriteLog(line); });
    RouteGuess().Rescan();
    if (saved) {
        m_Host.DocumentReady(this);
        if (transport) {
            transport->UpdateConfig(name, Data().GetConnectionMode());
            std::vector<S_TRANSPORT_RACE_INFORMATION> races;
            for (const auto& r : Races().All())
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
        Paths().SetLastError(QStringLiteral("\"%1\" is no game's name: a game file is named after its game.")
                                 .arg(dot > 0 ? fileName.left(dot) : fileName));
        return false;
    }
    const QString base = info.absolutePath() + u'/' + fileName.left(dot);
    Paths().SetPathName(info.absoluteFilePath());
    for (const QString& folder : {base + u'/', base + QStringLiteral(".mail/"), base + QStringLiteral(".misc/")})
        QDir().mkpath(folder);
    GameData().Open(base + u'/', false);
    QString error;
    if (!ReadArchiveFile(
            path, [this](CArchive& ar) { Serialize(ar); }, &error, false)) {
        Paths().SetLastError(error);
        m_Host.WriteLog(QStringLiteral("! ") + error);
        return false;
    }
    std::vector<S_GAMEKEY> keys;
    GameData().Registry()->GetKeys(keys);
    if (!keys.empty()) {
        Selection().MoveToTurnOf(*std::max_element(keys.begin(), keys.end()));
    }
    Data().LoadMailIndex(Paths().MailFolder(), [this](const QString& line) { m_Host.WriteLog(line); });
    if (IDocumentUi* ui = Windows().Ui()) ui->RestoreContext();
    m_Host.DocumentReady(this);
    if (IDocumentTransport* transport = m_Host.Transport()) {
        const std::u16string game = Paths().GetGameName();
        transport->NewGame(game);
        transport->UpdateConfig(game, Data().GetConnectionMode());
        std::vector<S_TRANSPORT_RACE_INFORMATION> races;
        for (const auto& r : Races().All())
            if (!r.hidden) races.push_back(r.info);
        transport->UpdateRaces(game, races);
    }
    RouteGuess().Rescan();
    StartLoadThread(true);
    return true;
}

bool CZELKDoc::SaveModified() { return SaveDocument(Paths().GetPathName()); }

bool CZELKDoc::SaveDocument(const QString& path) {
    QString error;
    std::vector<uint8_t> bytes;
    const bool ok = StoreArchive([this](CArchive& ar) { Serialize(ar); }, bytes, &error) &&
                    m_Saver.SaveNow(path, std::move(bytes), &error);
    if (ok) {
        Paths().SetPathName(path);
        Paths().SetLastError(QString());
        SetModifiedFlag(false);
    } else {
        Paths().SetLastError(error);
    }
    return ok;
}

bool CZELKDoc::SaveModifiedLater() {
    const QString path = Paths().GetPathName();
    QString error;
    std::vector<uint8_t> bytes;
    if (!StoreArchive([this](CArchive& ar) { Serialize(ar); }, bytes, &error) || !CanWriteFileWhole(path, &error)) {
        Paths().SetLastError(error);
        return false;
    }
    // What changes from now on is not in these bytes: it marks the document modified again.
    SetModifiedFlag(false);
    Paths().SetLastError(QString());
    m_Saver.SaveLater(path, std::move(bytes), [this](bool ok, const QString& why) {
        if (ok) return;
        Paths().SetLastError(why);
        SetModifiedFlag(true);
        m_Host.WriteLog(
            QStringLiteral("! The game %1 was not saved: %2").arg(WStringToCString(Paths().GetGameName()), why));
    });
    return true;
}
