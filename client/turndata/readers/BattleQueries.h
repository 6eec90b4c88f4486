#pragma once
// CBattleQueries: questions about the battles of one turn database: the main
// battle and the total loss at a planet, and which races behaved as at war or
// at peace with which others, judged from the battles alone. Each call maps a
// read-only view of its own; the caller holds the database's lock.
#include <string>
#include <vector>

#include "client/turndata/GameDBRecords.h"

class CGameDB;

class CBattleQueries {
public:
    explicit CBattleQueries(CGameDB& db) : m_DB(db) {}

    // The battle at the planet with the largest total loss (the earlier on a
    // tie); out unchanged when the planet saw no battle.
    void GetPlanetBattles(const S_STORAGELINK& planet, S_STORAGELINK& out);
    // The summed losses of the battles at the planet; a battle whose shot-line
    // count is not exactly 1 clears allSingle (never sets it).
    float GetBattleLossAt(const S_STORAGELINK& planet, int32_t& allSingle);
    // Append "shooter/target" for every race that fired at another in any battle.
    bool GetWarStateFromBattles(std::vector<std::u16string>& pairs);
    // Append "X/Y" for every armed race X that met Y in a battle and never fired at it.
    bool GetPeaceStateFromBattles(std::vector<std::u16string>& pairs);

private:
    CGameDB& m_DB;
};
