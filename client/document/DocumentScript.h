#pragma once
// What scripts see of one game: the game data at any turn ("game"), the
// game's shared variables ("common") and the context a script of this game
// starts in. Each answer finds the turn database of the key and reads it
// under the database's lock; "Not found" answers a missing object, the
// number 0 a turn database that is not open. The game document owns one and
// hands it to scripts, tables and consoles as their descriptions. Any thread.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/document/DocumentServices.h"
#include "client/foundation/SmartPtr.h"
#include "client/records/SimulatorsOptimizationContext.h"
#include "client/script/CommonVarAccess.h"
#include "client/script/DescriptionsAccess.h"
#include "client/script/GameKey.h"
#include "client/script/VariablesAccess.h"
#include "client/script/statements/CommonVariables.h"

class CGameDB;
class CTableHeader;
class CTableItem;
class CGameParts;

class CDocumentScript : public IVariablesAccess, public ICommonVarAccess, public IDescriptionsAccess {
public:
    explicit CDocumentScript(CGameParts& doc) : m_Doc(doc) {}
    CDocumentScript(const CDocumentScript&) = delete;
    CDocumentScript& operator=(const CDocumentScript&) = delete;

    // The game these answers come from (table fills reach the rest of the game through it).
    CGameParts& Document() const { return m_Doc; }
    // The game behind a table's descriptions; null when they are not a game's.
    static CGameParts* DocumentOf(IDescriptionsAccess* descriptions) {
        auto* script = dynamic_cast<CDocumentScript*>(descriptions);
        return script ? &script->m_Doc : nullptr;
    }

    // ICommonVarAccess: the game's shared script variables.
    void BindCommon(const std::vector<std::u16string>& names, const std::u16string& groupName,
                    VARIABLE_SCOPE& scope) override;
    void Lock(const std::u16string& name) override;
    void Unlock(const std::u16string& name) override;
    void EnumCommon(const Collector& collector, std::vector<std::u16string>& list) override;
    void GetGroup(const std::u16string& groupName, VARIABLE_SCOPE& scope) override;
    void Clear() override;
    void Remove(const std::u16string& name) override;

    // IVariablesAccess: script access to the game data.
    S_VARIABLE GetPlanet(const S_GAMEKEY& key, const S_VARIABLE& planet, const S_VARIABLE& field) override;
    S_VARIABLE GetRace(const S_GAMEKEY& key, const S_VARIABLE& name, const S_VARIABLE& field) override;
    S_VARIABLE GetShipType(const S_GAMEKEY& key, const S_VARIABLE& race, const S_VARIABLE& name,
                           const S_VARIABLE& field) override;
    S_VARIABLE GetGroup(const S_GAMEKEY& key, const S_VARIABLE& num, const S_VARIABLE& field) override;
    S_VARIABLE GetScience(const S_GAMEKEY& key, const S_VARIABLE& race, const S_VARIABLE& name,
                          const S_VARIABLE& field) override;
    S_VARIABLE GetRange(const S_GAMEKEY& key, const S_VARIABLE& from, const S_VARIABLE& to) override;
    S_VARIABLE GetCurrentPlanet(const S_VARIABLE& field) override;
    S_VARIABLE GetRaceMass(const S_GAMEKEY& key, const S_VARIABLE& race, const S_VARIABLE& planet) override;
    S_VARIABLE GetRoute(const S_GAMEKEY& key, const S_VARIABLE& planet, const S_VARIABLE& type,
                        const S_VARIABLE& field) override;
    S_VARIABLE IsFight(const S_GAMEKEY& key, const S_VARIABLE& planet, const S_VARIABLE& battle,
                       const S_VARIABLE& race) override;
    S_VARIABLE IsPresent(const S_GAMEKEY& key, const S_VARIABLE& planet, const S_VARIABLE& battle,
                         const S_VARIABLE& race) override;
    S_VARIABLE IsPresentOnPlanet(const S_GAMEKEY& key, const S_VARIABLE& planet, const S_VARIABLE& race,
                                 const S_VARIABLE& shipType) override;
    S_VARIABLE GetGroupsCount(const S_GAMEKEY& key, const S_VARIABLE& race) override;
    S_VARIABLE GetMassProd(const S_GAMEKEY& key, const S_VARIABLE& planet, const S_VARIABLE& turns) override;
    S_VARIABLE GetBombing(const S_GAMEKEY& key, const S_VARIABLE& planet) override;
    S_VARIABLE GetCap(const S_GAMEKEY& key, const S_VARIABLE& planet, const S_VARIABLE& turns) override;
    S_VARIABLE GetCol(const S_GAMEKEY& key, const S_VARIABLE& planet, const S_VARIABLE& turns) override;
    S_VARIABLE GetSystemVariable(const S_GAMEKEY& key, int code) override;
    void PeaceStateFromBattles(const S_GAMEKEY& key, S_VARIABLE& value) override;
    void WarStateFromBattles(const S_GAMEKEY& key, S_VARIABLE& value) override;
    bool IsValidColor(const S_VARIABLE& name) override;
    S_VARIABLE GetRacesColor(const S_GAMEKEY& key, const S_VARIABLE& race) override;
    S_VARIABLE GetMinSpeed(const S_GAMEKEY& key, const S_VARIABLE& race, const S_VARIABLE& planet) override;
    S_VARIABLE GetMaxSpeed(const S_GAMEKEY& key, const S_VARIABLE& race, const S_VARIABLE& planet) override;
    bool SelectRows(AUTO::CSmartPtr<CItemsList> list, const S_COMPILEDEXPRESSION* condition, int32_t tableId,
                    const S_GAMEKEY& key) override;
    bool SelectTableRows(AUTO::CSmartPtr<CItemsList> list, const S_COMPILEDEXPRESSION* condition, int32_t tableId,
                         const S_GAMEKEY& key, uint32_t flags) override;
    int UpdateObjectField(const std::u16string& field, const std::u16string& value, const S_GAMEKEY& key) override;
    S_VARIABLE GetPredominateRace(const S_GAMEKEY& key, const S_VARIABLE& planet) override;
    void InitContext(const VARIABLE_SCOPE& source, VARIABLE_SCOPE& target) override;

    // IDescriptionsAccess: "application", "common", "game" and the shown key's race, turn and section.
    void FillScriptContext(VARIABLE_SCOPE& scope) override;

    // Starts a script of this game in a mini console (the macro with its parameter,
    // or the text); the game keeps the run until it ends. Null when none could be
    // started. UI thread.
    // With a request the macro is a simulator batch function called with it; done
    // then gets the macro's answer on the UI thread (posted: the run never waits).
    std::shared_ptr<IMiniConsoleRun> RunMacroInMiniConsole(
        const std::u16string& macro, const std::u16string& parameter,
        const AUTO::CSmartPtr<CSimulatorsOptimizationContext>& request = {}, MiniConsoleDone done = {});
    bool RunTextInMiniConsole(const std::u16string& text);
    // Stops a run of this game that still goes on (its macro sees the break) and
    // returns once it has ended; a done already posted may still arrive. UI thread.
    void StopMiniConsole(const std::shared_ptr<IMiniConsoleRun>& run);
    size_t MiniConsoleCount() const { return m_MiniConsoles.size(); }

private:
    std::shared_ptr<IMiniConsoleRun> StartMiniConsole(const std::u16string& macro, const std::u16string& parameter,
                                                      const std::u16string& text,
                                                      const AUTO::CSmartPtr<CSimulatorsOptimizationContext>& request,
                                                      MiniConsoleDone done);

    AUTO::CSmartPtr<CGameDB> FindDatabase(const S_GAMEKEY& key) const;
    template <typename Fn>
    S_VARIABLE WithDatabase(const S_GAMEKEY& key, Fn&& fn);
    // 1 or 0 as ask(db, planet number or name, battle index, race) answers for
    // the planet, battle (1 or 2) and race arguments; "Not found" for any other battle.
    template <typename Ask>
    S_VARIABLE AnswerAboutBattle(const S_GAMEKEY& key, const S_VARIABLE& planet, const S_VARIABLE& battle,
                                 const S_VARIABLE& race, Ask&& ask);
    S_VARIABLE FieldOfRow(int32_t tableId, const S_GAMEKEY& key, const S_VARIABLE& field,
                          const std::function<bool(CGameDB&, CTableItem&, const CTableHeader&)>& fill);

    CGameParts& m_Doc;
    CCommonVariables m_CommonVariables;
    // The mini consoles still running a script of this game (UI thread only).
    std::vector<std::shared_ptr<IMiniConsoleRun>> m_MiniConsoles;
};
