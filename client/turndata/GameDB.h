#pragma once
// CGameDB: one turn database file of a game folder (one turn, revision and
// race). Owned by the folder's CGameDBRegistry and shared as
// AUTO::CSmartPtr<CGameDB>. Every use, reads included, happens under m_cs
// (CObjectLock<CGameDB>): lookups refill the caches below. The operations take
// no lock themselves. Each operation maps a view of the whole file for its own
// duration (CGameDBView) and reopens the file when the registry closed it for
// idleness. Failures are false/empty results; only the header check logs.
#include <QString>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "client/foundation/SmartPtr.h"
#include "client/turndata/GameDBNameIndex.h"
#include "client/turndata/GameDBRecords.h"
#include "client/turndata/GameKey.h"
#include "client/turndata/RaceEntry.h"
#include "platform/CriticalSection.h"

class CBesideThread;
class CGameDBPrivatePages;
class CGameDBRegistry;
class CGameDBView;

// One imported order line as read back.
struct S_ORDERLINE {
    uint8_t status = 255;  // 255: no error
    std::u16string line;
    std::u16string message;
    std::u16string normalized;
    int32_t length = 0;  // length of the line plus one
};

// One race's area on the map (the race-area cache).
struct S_RACEAREA {
    float x = 0, y = 0, width = 0, height = 0;
    S_STORAGELINK race;
    int32_t computed = 0;
};

struct S_HEROENTRY {
    S_STORAGELINK link;
    uint8_t kind = 0;  // 0 normal, 1 immortal, 2 artefact
};

class CGameDB {
public:
    CGameDB();
    ~CGameDB();
    CGameDB(const CGameDB&) = delete;
    CGameDB& operator=(const CGameDB&) = delete;

    // Closes the file (and so every way to map it); reopened on the next use.
    void Close();
    // Finishes the file work the last writable view left to a thread (cutting
    // off the unused end) and writes out the pages a writable view still holds
    // in memory of its own, so that the file on disk is as the views left it:
    // for reading or copying the file by its path while it is open.
    void Settle();
    // Opens or creates the key's file in the folder and extends it to at least
    // size bytes. False when the race name cannot be a file name or the file
    // cannot be opened.
    bool Open(const QString& folder, const S_GAMEKEY& key, uint32_t size, CGameDBRegistry* owner);
    // Opens an existing file and checks its header; an accepted file is left
    // closed. Logs why a file is refused (except files shorter than one page).
    bool OpenAndCheck(const QString& folder, const QString& fileName, const std::u16string& raceName,
                      CGameDBRegistry* owner);
    // Reopens the file when it was closed; silent on failure.
    void Reopen();

    // Empties the file for a new import of the same turn; the lookup caches are dropped too.
    bool Clear();
    // Drops every effect of imported orders; the lookup caches are dropped first.
    bool RevertToReport();
    bool HasRaceMarks();
    // Reads every order line back in order (starts an empty order chain when there is none).
    bool GetOrders(std::vector<S_ORDERLINE>& lines);
    // 1 no order lines, 0 all sent (nothing follows the last " Sent at " line), 2 lines not yet sent.
    int GetOrdersState();
    // Copies the header record; false (header unchanged) when there is none.
    bool GetHeader(S_GAMEDBHEADER& header);
    // True when the header's flag bit 0 (post-import steps done) is clear.
    bool NeedsPostImport();

    // Lookups by name and number through a read-only view of their own (see
    // CGameDBView for the rules); page -1 when nothing matches or the file
    // cannot be mapped.
    S_STORAGELINK FindRace(const std::u16string& name);
    S_STORAGELINK FindPlanet(const std::u16string& text);
    S_STORAGELINK FindPlanetByNumber(int32_t number);
    S_STORAGELINK FindShipType(const std::u16string& race, const std::u16string& type);
    S_STORAGELINK FindScience(const std::u16string& race, const std::u16string& science);
    S_STORAGELINK FindFleet(const std::u16string& race, const std::u16string& fleet);
    S_STORAGELINK FindGroup(const std::u16string& race, int32_t number);
    S_STORAGELINK FindBattleAtPlanet(const S_STORAGELINK& planet, int32_t indexAtPlanet);
    // The destination of the planet's cargo route of a kind (0-3); the planet's
    // link is returned through the first argument.
    S_STORAGELINK GetRouteByNumber(S_STORAGELINK& planet, int32_t number, int32_t routeKind);
    S_STORAGELINK GetRouteByName(S_STORAGELINK& planet, const std::u16string& text, int32_t routeKind);
    // True when the hero cache holds the name as a ship type (not an artefact).
    bool IsHeroShipType(const std::u16string& name);

    // Empties all five lookup caches and marks them stale.
    void DropCaches();

    const QString& GetFolder() const { return m_Folder; }
    const QString& GetFileName() const { return m_FileName; }
    QString GetPath() const;
    const std::u16string& GetRaceName() const { return m_RaceName; }
    const S_GAMEKEY& GetKey() const { return m_Key; }
    uint32_t GetSize() const { return m_Size; }
    uint32_t GetLastUse() const { return m_LastUse; }
    void StampLastUse();
    bool IsOpen() const { return m_File >= 0; }
    CGameDBRegistry* GetOwner() const { return m_Owner; }
    // Called by a registry that is going away while the database is still referenced.
    void DetachOwner() { m_Owner = nullptr; }
    // The registry's game option flags (0 without a registry).
    uint32_t GetOptions() const;

    // Lookup caches of the query layer: filled, read and emptied only under m_cs.
    // Hashed: a report's every group row looks its planets up here.
    CGameDBNameIndex m_PlanetNames;
    bool m_PlanetNamesStale = true;
    CGameDBNumberIndex m_PlanetNumbers;
    bool m_PlanetNumbersStale = true;
    std::map<std::u16string, AUTO::CSmartPtr<CRaceEntry>> m_Races;
    bool m_RacesStale = true;
    std::map<std::u16string, S_RACEAREA> m_RaceAreas;
    bool m_RaceAreasStale = true;
    std::map<std::u16string, S_HEROENTRY> m_Heroes;
    bool m_HeroesStale = true;

    mutable CCriticalSection m_cs;

private:
    friend class CGameDBView;
    friend class CGameDBPrivatePages;
    bool OpenFile(bool create);

    QString m_Folder;
    QString m_FileName;
    int m_File = -1;
    uint32_t m_Size = 0;
    CGameDBRegistry* m_Owner = nullptr;
    std::u16string m_RaceName;
    S_GAMEKEY m_Key;
    uint32_t m_LastUse = 0;
    // Raised by every view that changes the directory, so that the directory
    // index of another view of the same file knows it must look again.
    uint64_t m_DirStamp = 0;
    // The file is extended ahead of the pages in use (m_Size) while views
    // grow it; the last writable view to close cuts it back to m_Size.
    uint64_t m_FileBytes = 0;
    bool m_GrownAhead = false;
    // From here to m_FileBytes the file is as its extension left it, all
    // zeros, and never at or below m_Size: a page taken into use there needs
    // no clearing (writing zeros over it would only touch every page twice).
    uint64_t m_ZeroFrom = 0;
    // Cutting a file back takes the file system a while (a few tenths of a
    // millisecond even for a short end), so the last writable view to close
    // leaves it to a thread of its own and records the file as already cut.
    // Whatever looks at the file's length, changes it or closes the file
    // finishes the cut first; a cut that failed leaves the file as it was.
    void CutBackTo(uint64_t size);
    void FinishCut();
    std::unique_ptr<CBesideThread> m_Cutting;
    uint64_t m_CutFrom = 0;      // m_FileBytes before the cut
    uint64_t m_CutZeroFrom = 0;  // m_ZeroFrom before the cut

    // Views mapped now, and the pages of the one of them (if any) that keeps
    // the pages it added in memory of its own until it closes: a view may do
    // so only while it is the only one, and writes them to the file before
    // any other view maps it, the file is settled or closed.
    std::atomic<int> m_LiveViews{0};
    CGameDBPrivatePages* m_PrivateWriter = nullptr;
    void PublishPrivatePages();

    // The mappings of the last views to close, kept for the next views: their
    // pages stay mapped, so a view made right after another (an import, then
    // its derived values; a table's refill, which reads through a view it
    // keeps and short ones beside it) touches no page anew. One mapping for
    // reading and one for writing are kept; a read-only view also reads
    // through the kept writable one, which spares a third mapping of the
    // whole file (every page of each counts in the process's memory) and
    // finds the pages the last writer wrote mapped already. A read-only
    // mapping never serves a writable view. Dropped when the file is closed:
    // a mapping outlives no reopening.
    struct S_SPAREMAP {
        uint8_t* base = nullptr;
        size_t reserved = 0;
        uint32_t populated = 0;  // bytes from the file's start its views mapped for writing
        bool writable = false;   // mapped for writing
    };
    // Hands over a kept mapping a view of the access may use when it covers
    // at least size bytes (else unmaps it); false when none. A read-only view
    // takes the read-only one first. generation: of the open file.
    bool TakeSpareMapping(bool writable, size_t size, uint64_t& generation, S_SPAREMAP& map);
    // Keeps a closing view's mapping in the place of its kind (or unmaps it
    // when the file was closed since, or one is kept there already).
    void KeepSpareMapping(const S_SPAREMAP& map, uint64_t generation);
    void DropSpareMappings();
    // The mapping the read-only views live now read through. A read-only view
    // made while another is live shares its mapping instead of mapping the
    // whole file again (a table's refill reads through a view it keeps and
    // makes short ones beside it for look-ups): the pages each touches would
    // otherwise count twice in the process's memory. Read-only views never
    // move their mapping, so a shared one stays where its users found it.
    // The last view to leave it keeps or unmaps it as a view alone would.
    struct S_LIVEMAP {
        S_SPAREMAP map;
        uint64_t generation = 0;
        int users = 0;
    };
    // Joins the live mapping when one covers at least size bytes of the open file; false when none.
    bool ShareLiveMapping(size_t size, uint64_t& generation, S_SPAREMAP& map);
    // Offers a read-only view's own mapping for sharing (ignored when one is live already); false when ignored.
    bool OfferLiveMapping(const S_SPAREMAP& map, uint64_t generation);
    // Leaves the live mapping; true for its last user, who then disposes of it.
    bool LeaveLiveMapping();
    std::mutex m_SpareLock;
    static constexpr size_t kReadSpare = 0, kWriteSpare = 1;
    S_SPAREMAP m_Spare[2];
    S_LIVEMAP m_Live;
    uint64_t m_FileGeneration = 0;  // raised whenever the file is closed
};
