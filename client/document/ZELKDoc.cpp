#include "client/document/ZELKDoc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <pugixml.hpp>
#include <string_view>

#include "client/document/DocumentFileIO.h"
#include "client/foundation/GameName.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/Text.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBPrivatePages.h"
#include "client/turndata/GameDBRecords.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/GameKey.h"
#include "platform/Archive.h"
#include "platform/ThreadPriority.h"

namespace {

// True when the file holds no byte but zeros (an empty file, an import's mark,
// a turn database made but never formatted). Larger files are not read through.
bool HoldsOnlyZeros(const QFileInfo& info) {
    constexpr qint64 kMostRead = qint64(kGameDBNewFileSize);
    if (info.size() == 0) return true;
    if (info.size() > kMostRead) return false;
    QFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    return bytes.size() == info.size() && std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
}

// True when the file is a list the document keeps beside the game
// (treaties, message templates) with nothing in it, as a new game writes it.
bool IsEmptyList(const QFileInfo& info) {
    if (info.fileName() != QLatin1String("treaties.xml") && info.fileName() != QLatin1String("templates.xml"))
        return false;
    if (info.size() > 1024) return false;
    pugi::xml_document doc;
    const QByteArray path = QFile::encodeName(info.absoluteFilePath());
    if (!doc.load_file(path.constData())) return false;
    const pugi::xml_node root = doc.document_element();
    return std::string_view(root.name()) == "root" && !root.first_child() && !root.first_attribute() &&
           !root.next_sibling();
}

// True when the turn database holds nothing its report's next import keeps:
// the program stopped while it wrote the file (the folder's scan refuses it),
// or its import never ended (the mark beside it makes the next import of the
// turn fill it anew).
bool IsTurnDatabaseOfAnUnfinishedImport(const QFileInfo& info) {
    const S_GAMEKEY key = ParseGameDBFileName(info.fileName());
    if (!key.IsValid() || info.size() < qint64(kGameDBPageSize) || info.size() > qint64(0xFFFFFFFFu)) return false;
    if (QFileInfo(info.absoluteFilePath() + QStringLiteral(".importing")).isFile()) return true;
    CGameDB db;
    CObjectLock lock(&db);
    // Opened at its own size, the file is neither made nor extended.
    if (!db.Open(info.absolutePath(), key, uint32_t(info.size()), nullptr)) return false;
    CGameDBView view(db, CGameDBView::ReadOnly);
    return view && CGameDBPrivatePages::IsMarkedAsBeingWritten(view);
}

// True when an existing folder of a game being made holds nothing a user
// could lose: it is empty, or holds only what a creation of the game killed
// early leaves behind (the game's file is written after its folders are made,
// and a report that makes the game imports at once, so the program can die
// with the folders made, a turn database half filled and no game file).
bool HoldsNothingToLose(const QString& folder) {
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return std::all_of(entries.begin(), entries.end(), [](const QFileInfo& entry) {
        return entry.isFile() && !entry.isSymLink() &&
               (HoldsOnlyZeros(entry) || IsEmptyList(entry) || IsTurnDatabaseOfAnUnfinishedImport(entry));
    });
}

}  // namespace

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
        // What a killed creation of this game left (no game file was written) is taken as it is: the
        // report that made the game imports again.
        if (!QFileInfo::exists(base + QStringLiteral(".gds")) && QFileInfo(folder).isDir() &&
            !QFileInfo(folder).isSymLink() && HoldsNothingToLose(folder))
            continue;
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
