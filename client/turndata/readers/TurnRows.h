#pragma once
// CTurnRows: the rows of the report tables (battles, groups in battle, ship
// types, sciences, fleets, groups, routes, races, turn comparison, planets,
// teams, damages, incomings, bombings) filled from one turn database. Same
// access rules as CTurnReader: each call maps a read-only view of its own; a
// file that cannot be mapped gives false with the row untouched; the caller
// holds the database's lock when others share it (both databases' locks, in
// CGameDBPairLock order, for the comparison rows).
//
// Each GetNext... fills the row from the record at the iterator, stores the
// record's link in the row and advances; false at the end.
//
// Filling a whole table (or a batch of rows): keep a CTurnRows::CBatch alive
// around the loop. Every call of the CTurnRows it names then works in one
// read-only mapping of the file instead of mapping it per row, which is what
// makes tables of tens of thousands of rows fill in milliseconds:
//
//     CObjectLock<CGameDB> lock(db.Get());   // held for the whole batch
//     CTurnRows rows(*db);
//     CTurnRows::CBatch batch(rows);
//     S_STORAGEITERATOR it = CTurnReader(*db).GetFirstPlanet();
//     for (CTableItem row; rows.GetNextPlanetRow(it, row, header, kind, marker); row = CTableItem())
//         model.Append(row);
//
// The rows are the same as the per-row calls give. The caller holds the
// database's lock for the batch's whole life and writes nothing to the file
// meanwhile (through this thread or another). Single lookups keep using the
// plain calls.
#include <memory>
#include <string>

#include "client/script/TableHeader.h"
#include "client/script/TableItem.h"
#include "client/turndata/GameDBRecords.h"

class CGameDB;
class CGameDBView;
namespace READERS {
class CTextCache;
}

class CTurnRows {
public:
    explicit CTurnRows(CGameDB& db) : m_DB(db) {}
    CTurnRows(const CTurnRows&) = delete;
    CTurnRows& operator=(const CTurnRows&) = delete;

    // One read-only mapping shared by every call of the rows while it lives
    // (see above). Batches do not nest; a file that cannot be mapped leaves
    // the calls mapping per row as without a batch (and failing as they do).
    class CBatch {
    public:
        explicit CBatch(CTurnRows& rows);
        ~CBatch();
        CBatch(const CBatch&) = delete;
        CBatch& operator=(const CBatch&) = delete;

    private:
        CTurnRows& m_Rows;
        std::unique_ptr<CGameDBView> m_View;
        // Texts are read once per batch (a table names the same races, types
        // and planets on many rows).
        std::unique_ptr<READERS::CTextCache> m_Texts;
    };

    bool GetNextBattleRow(S_STORAGEITERATOR& it, CTableItem& row, const CTableHeader& header);
    // The row's link is the group's ship type; totals multiplies per-ship figures by the ships.
    bool GetNextGroupInBattleRow(S_STORAGEITERATOR& it, CTableItem& row, const CTableHeader& header, bool totals);
    // Deleted ship types and sciences are passed over.
    bool GetNextShipTypeRow(S_STORAGEITERATOR& it, CTableItem& row, const CTableHeader& header);
    bool GetNextScienceRow(S_STORAGEITERATOR& it, CTableItem& row, const CTableHeader& header);
    bool GetShipTypeRow(const S_STORAGELINK& link, CTableItem& row, const CTableHeader& header);
    bool GetScienceRow(const S_STORAGELINK& link, CTableItem& row, const CTableHeader& header);
    // turn: the turn the arrival turns count from; origin and destination may be null.
    bool GetNextFleetRow(S_STORAGEITERATOR& it, CTableItem& row, const CTableHeader& header, int32_t& state,
                         int32_t turn, S_STORAGELINK* origin = nullptr, S_STORAGELINK* destination = nullptr);
    bool GetFleetRow(CTableItem& row, const CTableHeader& header, int32_t turn, const S_STORAGELINK& fleet);
    // Also sets the row's position to the group's.
    bool GetNextGroupRow(S_STORAGEITERATOR& it, CTableItem& row, const CTableHeader& header, int32_t& state,
                         int32_t turn, bool totals, S_STORAGELINK* origin = nullptr,
                         S_STORAGELINK* destination = nullptr);
    bool GetGroupRow(CTableItem& row, const S_STORAGELINK& link, const CTableHeader& header, int32_t& state,
                     int32_t turn);
    // The most cells a group's row of the header holds (room to give a row
    // before it is filled).
    static size_t GroupRowCells(const CTableHeader& header);
    // The owner of the group at the iterator, and the iterator past it: a
    // group of an owner whose rows are not wanted is passed over without
    // filling a row. False at the end.
    bool GroupOwnerAt(const S_STORAGEITERATOR& it, S_STORAGELINK& owner, S_STORAGEITERATOR& past);
    // The race's name as its groups' rows show it.
    std::u16string GroupRaceName(const S_STORAGELINK& owner);
    bool GetRouteRow(const S_STORAGELINK& destination, const S_STORAGELINK& origin, CTableItem& row,
                     const CTableHeader& header, const std::u16string& routeText);
    // One row per cargo route; the iterator comes from CTurnReader::GetFirstRoute
    // and its spare member holds the route kind. The route's name goes to the
    // row's appendix.
    bool GetNextRouteRow(CTableItem& row, S_STORAGEITERATOR& it, const CTableHeader& header);
    // base: the number quit countdowns are added to (the database's turn).
    bool GetNextRaceRow(S_STORAGEITERATOR& it, CTableItem& row, const CTableHeader& header, int32_t& relation,
                        int32_t base);
    bool GetRaceRow(const S_STORAGELINK& link, CTableItem& row, const CTableHeader& header, int32_t& relation,
                    int32_t base);
    // Called on the database whose races are listed; differences against baseDB.
    bool GetNextRaceComparisonRow(CGameDB& baseDB, S_STORAGEITERATOR& it, CTableItem& row, const CTableHeader& header,
                                  int32_t& relation, int32_t base);
    // marker: the planet's data origin (1: taken from an older turn).
    bool GetNextPlanetRow(S_STORAGEITERATOR& it, CTableItem& row, const CTableHeader& header, int32_t& displayKind,
                          int32_t& marker);
    bool GetPlanetRow(const S_STORAGELINK& link, CTableItem& row, const CTableHeader& header, int32_t& displayKind);
    bool GetNextTeamRow(S_STORAGEITERATOR& it, CTableItem& row, const CTableHeader& header);
    bool GetNextDamageRow(S_STORAGEITERATOR& it, CTableItem& row, const CTableHeader& header);
    // Also sets the row's position to the group's.
    bool GetNextIncomingRow(S_STORAGEITERATOR& it, CTableItem& row, const CTableHeader& header,
                            S_STORAGELINK* origin = nullptr, S_STORAGELINK* destination = nullptr);
    // Sets neither the row's link nor its position; false for page -1.
    bool GetIncomingRow(const S_STORAGELINK& link, CTableItem& row, const CTableHeader& header);
    bool GetNextBombingRow(S_STORAGEITERATOR& it, CTableItem& row, const CTableHeader& header);
    bool GetBombingRow(const S_STORAGELINK& link, CTableItem& row, const CTableHeader& header);

private:
    struct S_VIEWUSE;
    CGameDB& m_DB;
    CGameDBView* m_Batch = nullptr;
};
