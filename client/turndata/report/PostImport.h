#pragma once
// Figures worked out once after a report has been parsed into its turn
// database and stored in its records: distances to the own planets, group
// masses at planets and per race, averages of all races, battle side totals,
// groups of other races known only from battles, fleet figures, and the
// planet drawing scale of the map.
//
// The caller holds the database's lock (CObjectLock<CGameDB>) around each
// call; nothing here locks. A file that cannot be mapped changes nothing.
// Averages and distances that have nothing to average or measure stay 0:
// no record ever holds an infinity or NaN.
#include "client/turndata/GameDBRecords.h"

class CGameDB;
class CGameDBView;

// The whole post-import pass (distances, fleets, battle totals, battle groups,
// masses and averages); empties the race-name cache afterwards.
void UpdateDerivedValues(CGameDB& db);
// The planet drawing scale: sqrt(smallest squared distance between two
// unmarked planets) x 2/3 / largest planet size x 250; 1 when it cannot be computed.
float ComputePlanetScale(CGameDB& db);

// The header record's link; page -1 when the file has no header.
S_STORAGELINK HeaderRecordLink(const CGameDBView& view);

// The view steps, also run by the turn merge on a database it changed.
void ComputeBattleTotals(CGameDBView& view);
void AddGroupsFromBattles(CGameDBView& view, const S_STORAGELINK& ownRace);
void ComputeMassesAndAverages(CGameDB& db, CGameDBView& view, const S_STORAGELINK& header,
                              const S_STORAGELINK& ownRace);
