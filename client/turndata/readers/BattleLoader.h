#pragma once
// The battle loader: a stored battle's sides worked out from its shot
// protocol, its groups in battle gathered into battle groups per side, and its
// shots turned into (side, group) indices, for the battle viewer's replay and
// the simulator. The caller holds the database's lock; nothing is kept
// between calls.
#include <list>
#include <vector>

#include "client/turndata/readers/BattleRecords.h"

class CGameDB;
class CGameDBView;

// False (outputs unchanged) for page -1 or a file that cannot be mapped.
bool GetBattle(CGameDB& db, const S_STORAGELINK& battle, std::vector<S_BATTLESIDE>& sides,
               std::vector<S_BATTLESHOT>& shots);

// Fills one side's battle groups from the battle's groups in battle of the
// side's races in state "in battle" whose ship type is not deleted; new
// (race, ship type) pairs get the side's next index in the map.
void LoadBattleGroups(CGameDBView& view, const S_STORAGELINK& battle, std::vector<S_BATTLEGROUP>& groups,
                      const std::list<S_STORAGELINK>& races, BattleIndexMap& indices, int32_t side);

// Adds empty mass x ships and empty mass x ships lost of the races' groups in
// the battle to the two totals (not reset first).
void SumSideMasses(const CGameDBView& view, const S_STORAGELINK& battle, const std::list<S_STORAGELINK>& races,
                   float& mass, float& loss);
