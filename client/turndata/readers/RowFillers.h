#pragma once
// Cell writers of the report tables: each fills one table row from one record
// of a mapped view (records behind its links read at their newest copy), every
// value into the cell of its column's header string id. They run inside a
// view their caller mapped and holds the database's lock for; the ship-type
// and science writers refill the race's lookup caches.
#include <string>

#include "client/script/TableHeader.h"
#include "client/script/TableItem.h"
#include "client/turndata/GameDBRecords.h"

class CGameDBView;

// Texts of the cargo kinds and of the group and fleet states the tables show.
std::u16string CargoKindText(int32_t cargo);
std::u16string GroupStateText(int32_t state);

void FillBattleRow(const CGameDBView& view, const S_BATTLERECORD& battle, CTableItem& row, const CTableHeader& header);
// totals: per-ship figures times the ships at the start of the battle.
void FillGroupInBattleRow(const CGameDBView& view, const S_GROUPTECHSTATE& group, CTableItem& row,
                          const CTableHeader& header, bool totals);
void FillShipTypeRow(CGameDBView& view, const S_SHIPTYPERECORD& type, CTableItem& row, const CTableHeader& header);
void FillScienceRow(CGameDBView& view, const S_SCIENCERECORD& science, CTableItem& row, const CTableHeader& header);
// turn: the turn number the arrival turn counts from. The link outputs (when
// given) receive the planets of the planet columns, page -1 for none.
void FillFleetRow(const CGameDBView& view, const S_FLEETRECORD& fleet, CTableItem& row, const CTableHeader& header,
                  int32_t turn, S_STORAGELINK* origin = nullptr, S_STORAGELINK* destination = nullptr);
void FillGroupRow(const CGameDBView& view, const S_GROUPTECHSTATE& group, CTableItem& row, const CTableHeader& header,
                  int32_t turn, bool totals, S_STORAGELINK* origin = nullptr, S_STORAGELINK* destination = nullptr);
// The most cells a group's row of the header holds: those of its columns and
// the values appended for the columns it lacks.
size_t GroupRowCells(const CTableHeader& header);
void FillRouteRow(const CGameDBView& view, const S_STORAGELINK& destination, const S_STORAGELINK& origin,
                  CTableItem& row, const CTableHeader& header, const std::u16string& routeText);
// base: the number the quit countdown is added to (the database's turn).
void FillRaceRow(const CGameDBView& view, const S_RACESTATE& race, CTableItem& row, const CTableHeader& header,
                 int32_t& relation, int32_t base);
// Differences against the race of the same name in the base view.
void FillRaceComparisonRow(const CGameDBView& view, const S_RACESTATE& race, CGameDBView& baseView, CTableItem& row,
                           const CTableHeader& header, int32_t& relation, int32_t base);
// Also sets the row's position; displayKind as PlanetDisplayKind.
void FillPlanetRow(const CGameDBView& view, const S_PLANETSTATE& planet, CTableItem& row, const CTableHeader& header,
                   int32_t& displayKind);
void FillTeamRow(const CGameDBView& view, const S_TEAMRECORD& team, CTableItem& row, const CTableHeader& header);
void FillDamageRow(const CGameDBView& view, const S_DAMAGERECORD& damage, CTableItem& row, const CTableHeader& header);
// An origin or destination of -1 leaves its two cells untouched; both outputs start at (-1, 0).
void FillIncomingRow(const CGameDBView& view, const S_INCOMINGRECORD& incoming, CTableItem& row,
                     const CTableHeader& header, S_STORAGELINK* origin = nullptr, S_STORAGELINK* destination = nullptr);
void FillBombingRow(const CGameDBView& view, const S_BOMBINGRECORD& bombing, CTableItem& row,
                    const CTableHeader& header);

// Ship mass producible per turn from free production, materials and resources.
float ProducibleShipMass(float freeProduction, float materials, float resources);
// turn + trunc((range - 0.005) / speed) + 1.
int32_t ArrivalTurn(int32_t turn, float range, float speed);
// What the figures of an unidentified planet show: only its place is known.
inline constexpr char16_t kUnknownFigure[] = u"?";
