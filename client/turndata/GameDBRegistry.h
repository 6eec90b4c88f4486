#pragma once
// CGameDBRegistry: the turn databases of one game folder, keyed by
// (turn, revision, race). Owned by the game document and shared as
// AUTO::CSmartPtr<CGameDBRegistry>; every member may be called from any
// thread. The registry's lock guards only the key map; a database's own lock
// may be taken while it is held, never the reverse. Databases stay registered
// until the registry is destroyed; idle ones are closed and reopen on use.
#include <QString>
#include <atomic>
#include <vector>

#include "client/foundation/ObjectLock.h"
#include "client/foundation/SmartPtr.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameKey.h"

// Game option flags (set from a report's options list, some by the parser).
enum EGameOption : uint32_t {
    GO_FLEETTRANSPORTING = 0x1,
    GO_OPTIONSREAD = 0x2,
    GO_ORIGINPOSITIONS = 0x4,
    GO_HASHNUMBERSARENAMES = 0x10,  // also weighs production 0.1 population + 0.9 industry
    GO_DISMANTLETOCAPITAL = 0x20,
    GO_MASSPRODUCTIONPLUSONE = 0x80,
    GO_PLANETSMOVEMENT = 0x100,
    GO_ADISABLED = 0x200,
    GO_GIFTDISABLED = 0x400,
    GO_VDISABLED = 0x800,
    GO_TERRAFORMING = 0x1000,
    GO_DRIVELIMIT = 0x2000,
    GO_NONLINEARTECH = 0x4000,
    GO_USUALPRODUCTIONWEIGHTS = 0x10000,  // keeps 0.25 population + 0.75 industry despite 0x10
    GO_TEAMS = 0x20000,
    GO_TURBOTECH = 0x40000,
    GO_SUPERBLIND = 0x80000,
    GO_BLIND = 0x100000,
};

class CGameDBRegistry {
public:
    // Scans the folder's "*.gdd" files; files refused by the header check are
    // left in the folder, unregistered, with their message in the log.
    explicit CGameDBRegistry(const QString& folder);
    ~CGameDBRegistry();
    CGameDBRegistry(const CGameDBRegistry&) = delete;
    CGameDBRegistry& operator=(const CGameDBRegistry&) = delete;

    uint32_t GetOptions() const { return m_Options.load(std::memory_order_relaxed); }
    void SetOptions(uint32_t options) { m_Options.store(options, std::memory_order_relaxed); }
    const QString& GetFolder() const { return m_Folder; }

    // Creates, formats and registers a new database; revision 0xFFFF asks for
    // the next free revision of the turn (any race). Returns the revision, or
    // 0xFFFF on failure (race name not usable as a file name, file not
    // creatable). A key already registered returns its revision unchanged.
    // An unregistered file of the same name is never formatted over: with a
    // requested revision the creation fails, with 0xFFFF the next free name is taken.
    uint16_t Create(const std::u16string& raceName, uint16_t turn, uint16_t revision);
    // The database of a key with one more reference; empty when invalid or not registered.
    AUTO::CSmartPtr<CGameDB> Find(const S_GAMEKEY& key) const;
    void GetKeys(std::vector<S_GAMEKEY>& keys) const;
    uint16_t GetLastRevision(uint16_t turn) const;
    bool IsLastTurn(uint16_t turn) const;
    uint16_t GetLastTurn() const;
    // Closes the files of databases not used for more than 60,000 ms.
    void CloseIdle();
    // Rebuilds the low 24 bits of the flags from a report's "Options list:".
    void ReadGameOptions(const QString& reportPath);

    static constexpr uint32_t kIdleMilliseconds = 60000;

private:
    void Scan();

    std::atomic<uint32_t> m_Options{0};
    QString m_Folder;
    CLockedMap<S_GAMEKEY, AUTO::CSmartPtr<CGameDB>> m_Databases;
};
