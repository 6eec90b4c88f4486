/*
 * Keeps one map from game key to database object for a folder, filled by a scan at construction
 * and extended as new databases are created. Lookups hand out counted references, so a database
 * can outlive the registry and is detached from it on destruction. The map lock is taken before a
 * database lock; code that must lock a database first lets go of it before touching the map.
 * Option flags live apart from the map in an atomic and can be rebuilt from a report's text.
 */
#include "client/turndata/GameDBRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "client/foundation/Log.h"
#include "client/turndata/GameDBClock.h"
#include "client/turndata/GameDBView.h"

// Trailing separators go because paths are built as folder, slash, name; the size check keeps a
// lone "/" intact.
CGameDBRegistry::CGameDBRegistry(const QString& folder) : m_Folder(folder) {
    while (m_Folder.size() > 1 && (m_Folder.endsWith(u'/') || m_Folder.endsWith(u'\\'))) m_Folder.chop(1);
    Scan();
}

CGameDBRegistry::~CGameDBRegistry() {
    CObjectLock lock(&m_Databases);
    // A database still referenced elsewhere must not reach back into this registry.
    for (auto& [key, db] : m_Databases.Value()) {
        CObjectLock dbLock(db.Get());
        db->DetachOwner();
    }
    m_Databases.Value().clear();
}

void CGameDBRegistry::Scan() {
    const QDir dir(m_Folder);
    const QStringList names = dir.entryList({QStringLiteral("*.gdd")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        const S_GAMEKEY key = ParseGameDBFileName(name);
        if (!key.IsValid()) continue;
        AUTO::CSmartPtr<CGameDB> db;
        db.Attach(new CGameDB);
        bool accepted;
        {
            // This scope ends before the map lock is taken below, which keeps the lock order: map
            // first, database second.
            CObjectLock lock(db.Get());
            accepted = db->OpenAndCheck(m_Folder, name, key.raceName, this);
        }
        if (!accepted) continue;
        CObjectLock lock(&m_Databases);
        m_Databases.Value().emplace(key, db);  // the first of two names differing only in case stays
    }
}

uint16_t CGameDBRegistry::Create(const std::u16string& raceName, uint16_t turn, uint16_t revision) {
    if (!IsValidRaceFileName(raceName) || turn > 9999) return 0xFFFF;
    // Held to the end, so two callers asking for the next free revision can't both pick the same
    // one.
    CObjectLock lock(&m_Databases);
    auto& map = m_Databases.Value();
    const bool nextFree = revision == 0xFFFF;
    if (nextFree) {
        uint16_t last = 0xFFFF;
        // Counts revisions of all races: with 0 and 3 registered for the turn, the result is 4,
        // and the gap is not filled. 0xFFFF must be tested apart, since no revision compares
        // greater than it.
        for (const auto& [k, db] : map)
            if (k.turn == turn && (last == 0xFFFF || k.revision > last)) last = k.revision;
        revision = last == 0xFFFF ? 0 : uint16_t(last + 1);
    } else if (map.count(S_GAMEKEY(turn, revision, raceName))) {
        return revision;
    }
    // Never format over a file the scan refused (it may be a newer program's
    // data the user was told to keep).
    for (;; ++revision) {
        if (revision > 9999) return 0xFFFF;
        const QString path = m_Folder + u'/' + FormatGameDBFileName(S_GAMEKEY(turn, revision, raceName));
        const QFileInfo info(path);
        // An empty file holds no data and counts as free.
        if (!info.exists() || info.size() == 0) break;
        if (!nextFree) {
            WriteLog(QStringLiteral("Can't create \"%1\": the file exists.\r\n").arg(info.fileName()));
            return 0xFFFF;
        }
    }
    const S_GAMEKEY key(turn, revision, raceName);
    AUTO::CSmartPtr<CGameDB> db;
    db.Attach(new CGameDB);
    {
        CObjectLock dbLock(db.Get());
        if (!db->Open(m_Folder, key, kGameDBNewFileSize, this)) return 0xFFFF;
        db->StampLastUse();
        // Declared after dbLock, so the view is unmapped while the database is still locked.
        // Format needs the file to be at least kGameDBNewFileSize, the size passed to Open.
        CGameDBView view(*db, CGameDBView::AllAccess);
        if (!view.Format()) return 0xFFFF;
    }
    // Registered only once formatted, so a failure above leaves the map unchanged.
    map.emplace(key, db);
    return revision;
}

AUTO::CSmartPtr<CGameDB> CGameDBRegistry::Find(const S_GAMEKEY& key) const {
    if (!key.IsValid()) return {};
    CObjectLock lock(&m_Databases);
    auto it = m_Databases.Value().find(key);
    return it == m_Databases.Value().end() ? AUTO::CSmartPtr<CGameDB>() : it->second;
}

void CGameDBRegistry::GetKeys(std::vector<S_GAMEKEY>& keys) const {
    keys.clear();
    CObjectLock lock(&m_Databases);
    for (const auto& [k, db] : m_Databases.Value()) keys.push_back(k);
}

uint16_t CGameDBRegistry::GetLastRevision(uint16_t turn) const {
    CObjectLock lock(&m_Databases);
    uint16_t last = 0xFFFF;
    for (const auto& [k, db] : m_Databases.Value())
        if (k.turn == turn && (last == 0xFFFF || k.revision > last)) last = k.revision;
    return last;
}

uint16_t CGameDBRegistry::GetLastTurn() const {
    CObjectLock lock(&m_Databases);
    const auto& map = m_Databases.Value();
    // Relies on keys sorting by turn first. An empty registry gives 0, so IsLastTurn(0) is then
    // true.
    return map.empty() ? 0 : map.rbegin()->first.turn;
}

bool CGameDBRegistry::IsLastTurn(uint16_t turn) const { return turn == GetLastTurn(); }

void CGameDBRegistry::CloseIdle() {
    std::vector<AUTO::CSmartPtr<CGameDB>> databases;
    {
        CObjectLock lock(&m_Databases);
        // The copied references keep the databases alive while they are closed without holding up
        // users of the map.
        for (const auto& [k, db] : m_Databases.Value()) databases.push_back(db);
    }
    for (auto& db : databases) {
        CObjectLock lock(db.Get());
        // Unsigned subtraction survives a wrap of the tick count: last use 0xFFFFFF00 and now
        // 0x100 give 512 ms.
        if (uint32_t(GameDBTickCount() - db->GetLastUse()) > kIdleMilliseconds) db->Close();
    }
}

// An unreadable report leaves the flags as they were, while one without an options list still
// resets the low 24 bits.
void CGameDBRegistry::ReadGameOptions(const QString& reportPath) {
    QFile file(reportPath);
    if (!file.open(QIODevice::ReadOnly)) return;
    static const struct {
        const char* text;
        uint32_t bit;
    } kOptions[] = {
        {"Fleet transporting.", GO_FLEETTRANSPORTING},
        {"Dismantlement to capital.", GO_DISMANTLETOCAPITAL},
        {"+1 of mass production.", GO_MASSPRODUCTIONPLUSONE},
        {"Planets movement.", GO_PLANETSMOVEMENT},
        {"A command disabled.", GO_ADISABLED},
        {"GIFT command disabled.", GO_GIFTDISABLED},
        {"V command disabled.", GO_VDISABLED},
        {"Terraforming version.", GO_TERRAFORMING},
        {"Drive limit enabled.", GO_DRIVELIMIT},
        {"Nonlinear technologies.", GO_NONLINEARTECH},
        {"Turbo-technologies.", GO_TURBOTECH},
        {"Super blind.", GO_SUPERBLIND},
        {"Blind.", GO_BLIND},
    };
    // Line ends are dropped (reports come with CR LF or LF alone).
    auto readLine = [&](QByteArray& line) {
        if (file.atEnd()) return false;
        line = file.readLine();
        while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
        return true;
    };
    QByteArray line;
    bool found = false;
    while (readLine(line))
        if (line.compare("Options list:", Qt::CaseInsensitive) == 0) {
            found = true;
            break;
        }
    // Without this skip the loop below would stop at once on the empty line.
    if (found) readLine(line);  // the empty line after the title
    // 0x4A includes GO_OPTIONSREAD (0x2). With a zero top byte, a list holding just "Blind." gives
    // 0x10004A.
    uint32_t flags = (GetOptions() & 0xFF000000u) | 0x4Au;
    if (found) {
        // Whole lines are compared, so "Super blind." does not also set GO_BLIND; unknown lines
        // are ignored.
        while (readLine(line) && !line.isEmpty())
            for (const auto& o : kOptions)
                if (line.compare(o.text, Qt::CaseInsensitive) == 0) flags |= o.bit;
    }
    SetOptions(flags);
}
