#pragma once
// The game document as scripts see it (scope variable "game"). Each query
// answers a script value that the calling system function stores as its
// result; the key is built by the caller from the scope's "turn", "section"
// and "racename"; the other arguments are copies in the order the script
// wrote them. Implementations lock the document themselves; any thread.
#include <string>

#include "client/foundation/SmartPtr.h"
#include "client/script/BasicAccess.h"
#include "client/script/GameKey.h"
#include "client/script/Variable.h"

class CItemsList;
struct S_COMPILEDEXPRESSION;

class IVariablesAccess : public IBasicAccess {
public:
    virtual S_VARIABLE GetPlanet(const S_GAMEKEY& key, const S_VARIABLE& planet, const S_VARIABLE& field) = 0;
    virtual S_VARIABLE GetRace(const S_GAMEKEY& key, const S_VARIABLE& name, const S_VARIABLE& field) = 0;
    virtual S_VARIABLE GetShipType(const S_GAMEKEY& key, const S_VARIABLE& race, const S_VARIABLE& name,
                                   const S_VARIABLE& field) = 0;
    virtual S_VARIABLE GetGroup(const S_GAMEKEY& key, const S_VARIABLE& num, const S_VARIABLE& field) = 0;
    virtual S_VARIABLE GetScience(const S_GAMEKEY& key, const S_VARIABLE& race, const S_VARIABLE& name,
                                  const S_VARIABLE& field) = 0;
    virtual S_VARIABLE GetRange(const S_GAMEKEY& key, const S_VARIABLE& from, const S_VARIABLE& to) = 0;
    virtual S_VARIABLE GetCurrentPlanet(const S_VARIABLE& field) = 0;
    virtual S_VARIABLE GetRaceMass(const S_GAMEKEY& key, const S_VARIABLE& race, const S_VARIABLE& planet) = 0;
    virtual S_VARIABLE GetRoute(const S_GAMEKEY& key, const S_VARIABLE& planet, const S_VARIABLE& type,
                                const S_VARIABLE& field) = 0;
    virtual S_VARIABLE IsFight(const S_GAMEKEY& key, const S_VARIABLE& planet, const S_VARIABLE& battle,
                               const S_VARIABLE& race) = 0;
    virtual S_VARIABLE IsPresent(const S_GAMEKEY& key, const S_VARIABLE& planet, const S_VARIABLE& battle,
                                 const S_VARIABLE& race) = 0;
    virtual S_VARIABLE IsPresentOnPlanet(const S_GAMEKEY& key, const S_VARIABLE& planet, const S_VARIABLE& race,
                                         const S_VARIABLE& shipType) = 0;
    virtual S_VARIABLE GetGroupsCount(const S_GAMEKEY& key, const S_VARIABLE& race) = 0;
    virtual S_VARIABLE GetMassProd(const S_GAMEKEY& key, const S_VARIABLE& planet, const S_VARIABLE& turns) = 0;
    virtual S_VARIABLE GetBombing(const S_GAMEKEY& key, const S_VARIABLE& planet) = 0;
    virtual S_VARIABLE GetCap(const S_GAMEKEY& key, const S_VARIABLE& planet, const S_VARIABLE& turns) = 0;
    virtual S_VARIABLE GetCol(const S_GAMEKEY& key, const S_VARIABLE& planet, const S_VARIABLE& turns) = 0;
    // Codes of the system-variable table; 0 for an unknown code or a key whose database cannot be opened.
    virtual S_VARIABLE GetSystemVariable(const S_GAMEKEY& key, int code) = 0;
    // Both take the race from the value handed (the script's own argument) and write the answer into it.
    virtual void PeaceStateFromBattles(const S_GAMEKEY& key, S_VARIABLE& value) = 0;
    virtual void WarStateFromBattles(const S_GAMEKEY& key, S_VARIABLE& value) = 0;
    virtual bool IsValidColor(const S_VARIABLE& name) = 0;
    virtual S_VARIABLE GetRacesColor(const S_GAMEKEY& key, const S_VARIABLE& race) = 0;
    virtual S_VARIABLE GetMinSpeed(const S_GAMEKEY& key, const S_VARIABLE& race, const S_VARIABLE& planet) = 0;
    virtual S_VARIABLE GetMaxSpeed(const S_GAMEKEY& key, const S_VARIABLE& race, const S_VARIABLE& planet) = 0;
    // Adds to the list each row of the table in the key's database for which the condition holds
    // (every row without one); false when there is no list or no such database.
    virtual bool SelectRows(AUTO::CSmartPtr<CItemsList> list, const S_COMPILEDEXPRESSION* condition, int32_t tableId,
                            const S_GAMEKEY& key) = 0;
    virtual bool SelectTableRows(AUTO::CSmartPtr<CItemsList> list, const S_COMPILEDEXPRESSION* condition,
                                 int32_t tableId, const S_GAMEKEY& key, uint32_t flags) = 0;
    virtual int UpdateObjectField(const std::u16string& field, const std::u16string& value, const S_GAMEKEY& key) = 0;
    virtual S_VARIABLE GetPredominateRace(const S_GAMEKEY& key, const S_VARIABLE& planet) = 0;
    // Puts "application", "common" and "game" into the target and copies "racename", "turn",
    // "section", "console", "allvotes" and "@common_lockers" from the source where it has them.
    virtual void InitContext(const VARIABLE_SCOPE& source, VARIABLE_SCOPE& target) = 0;
};
