#pragma once
// One player of a game. Its number is its index in the game's race vector and
// every cross reference (owner, vote, team member, relation entry) is such a
// number. Owns its ship types, sciences, groups and fleets by value. Used under
// the game's lock; nothing here locks. Element accessors (GetShipType, ...)
// are checked: an index outside the vector gives null.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "server/kernel/Fleet.h"
#include "server/kernel/Group.h"
#include "server/kernel/ParentLink.h"
#include "server/kernel/PointT.h"
#include "server/kernel/Science.h"
#include "server/kernel/ShipType.h"
#include "server/kernel/TechState.h"

namespace VORLAX_KERNEL {

class Explosion;
class ModifierContext;
class Planet;
struct ScenarioPlacementEntry;

class Race : public TechState, public PointT<double>, public ParentLink {
public:
    Race();
    Race(Game* game, int32_t number, std::string name, std::string password, std::string address,
         const std::string& spareText, std::string idText, int32_t descriptionId);
    Race(const Race&) = default;
    Race& operator=(const Race&) = default;
    Race(Race&&) noexcept = default;
    Race& operator=(Race&&) noexcept = default;

    void Write(GameDbWriter& out, const Game& game) const override;
    void Read(GameDbReader& in, Game& game) override;
    void WriteInformation(std::map<std::string, std::string>& info) const;
    // Writes the race as a scenario race through a scenario storage node (the
    // storage interface of the scenario engine). Defined in StorageSave.h.
    template <class Storage>
    void SaveToStorage(Storage& node) const;
    template <class Storage>
    void SaveTechToStorage(Storage& node) const;
    // Applies only the keys the map holds. Refuses the whole update (false,
    // nothing changed) when it carries an empty "name" or "password".
    bool ReadInformation(const std::map<std::string, std::string>& info);

    ShipType* GetShipType(int i);
    const ShipType* GetShipType(int i) const;
    Science* GetScience(int i);
    Group* GetGroup(int i);
    const Group* GetGroup(int i) const;
    Fleet* GetFleet(int i);
    int FindShipType(const std::string& name) const;
    int FindScience(const std::string& name) const;
    int FindFleet(const std::string& name) const;
    Group& AddGroup(const Group& group);
    void RemoveOwnedPlanet(int planet) { ownedPlanets.erase(planet); }
    bool IsFavoured() const { return favoured; }
    std::string GetReportName() const { return isOut ? name + "_RIP" : name; }
    void SetPassword(const std::string& text) { password = text; }
    void SetAddress(const std::string& text) { address = text; }
    void SetPack(const std::string& text) { pack = text; }
    void SetCodepage(const std::string& text) { codepage = text; }
    void AddScore(double x);
    void CollectPresencePlanets(std::set<int32_t>& planets) const;
    template <class Container>
    std::string FormatPlanetNumbers(const Container& planets) const;
    void RecalculateTotals();
    // Parent link of the race, its groups and its fleets.
    void AttachToGame(Game* game);

    double ToRelativeX(double c) const;
    double ToRelativeY(double c) const;
    double FromRelativeX(double c) const;
    double FromRelativeY(double c) const;
    int GetVisiblePlanetNumber(int n) const;
    std::string GetPlanetName(int n) const;
    bool SeesPlanet(int i) const;
    bool SeesPlanetNamed(const std::string& text) const;
    double DistanceToNearestPlanet(const PointT<double>& point) const;
    bool IsWithinDriveRange(int planet, double distance) const;
    static bool IsNotReservedName(const std::string& name);

    // Votes, roles, karma.
    void CountVotes();
    void SetRoleEmperor(int winner);
    void SetRoleBarbarian();
    void SetRolePresident(int president);
    void SetRoleLostInTime() { role = "Lost in time"; }
    bool IsCandidate(double threshold);
    void IncrementKarma(const std::string& roleName);
    void DecrementKarma(const std::string& roleName);
    void IncrementExperience(const std::string& roleName);
    void NormalizeKarma(const std::string& roleName);

    // Race steps of a turn. Each does nothing for a race out of the game
    // unless it says otherwise; the event steps do nothing for a favoured race.
    void StartTurn(bool flamesOn);
    void DeathOfSpies();
    void Disorganization();
    void PeacefulMode();
    void MetalFatigue();
    void DrankNavigators();
    void DropGoods();
    // Merges; renumbers unless the race's lower-cased name is among the waiting order files.
    bool TidyGroups(const std::set<std::string>& waitingNames);
    void MergeGroups();
    void RemoveEmptyGroups();
    void RemoveEmptyFleets();
    void Quit();
    void WipeOut();
    void UnloadAtRouteDestinations();
    void MoveGroups();
    void SufferExplosion(Explosion& x);
    void ApplyGroupModifiers(const ModifierContext& context);
    // Enters (mass in orbit at the planet, race) when the mass is positive and drops the race from the candidates.
    void RankByMassAtPlanet(int planet, std::multimap<double, int>& ranking, std::set<int>& candidates) const;

    // Group and cargo operations.
    void UnloadCargo(Planet& planet, int cargoType, double amount);
    void UpgradeGroupTech(Planet& planet, double& target, double& current, double weight, Group& group);
    // The race's fleet named like `fleet` after the group joined it; null only when the group index is no group.
    Fleet* JoinFleet(const Fleet& fleet, int groupIndex);
    void CloneGroups(const std::set<int>& from, const std::set<int>& to);
    void CancelLaunches(const std::set<int>& from, const std::set<int>& to);
    // destinationCode: 8 groups in space, 9 launched, 10 launched or in space.
    void ModifySpeedInRegion(const std::vector<int>& region, bool closed, double factor, int destinationCode);

    // A segment AB tested against segments and regions of the map plane.
    class CheckForInsideRgn {
    public:
        CheckForInsideRgn(const PointT<double>& a, const PointT<double>& b) : m_a(a), m_b(b) {}
        // The segments AB and CD cross or touch.
        bool Crosses(const PointT<double>& c, const PointT<double>& d) const;
        // Even-odd test of a point against a closed polygon.
        static bool Inside(const std::vector<PointT<double>>& polygon, const PointT<double>& p);

    private:
        PointT<double> m_a;
        PointT<double> m_b;
    };

    bool HasHero() const;
    // True when the number, taken unsigned, is not below the race count of its
    // game (a race without a game has no valid number).
    bool HasInvalidNumber() const;
    // Smaller planet of its game first; equal sizes compare false both ways.
    bool IsPlanetSmaller(int32_t first, int32_t second) const;
    void SetRoleIfNoPlanets(const std::string& text) {
        if (ownedPlanets.empty()) roleMode = text;
    }
    template <class Collector>
    void ApplyGroupStep(Collector& collector) const {
        for (const Group& g : groups) g.ReportHeroPlace(collector);
    }

    // Places the race's groups and heroes as a scenario describes them (relative
    // mode: locations count the race's own planets, smallest first). Raises
    // Exception with the fault's text converted from code page 866. Defined in
    // ScenarioPlacement.h.
    template <class Exception, class ScenarioRace>
    void PlaceScenarioGroups(const ScenarioRace& scenarioRace, bool relative);
    // The work of PlaceScenarioGroups on plain entries: the race's groups from the
    // first take the scenario groups, then the heroes. Stops at the first fault and
    // returns its text (code page 866); empty when every group was placed.
    std::string PlaceGroups(const std::vector<ScenarioPlacementEntry>& groupEntries,
                            const std::vector<ScenarioPlacementEntry>& heroEntries, bool relative);

    TechState techGain{0, 0, 0, 0};
    std::string name;
    std::string password;
    std::string address;
    std::string idText;
    std::string pack;
    std::string codepage;
    std::string role;
    int32_t descriptionFlag = 0;
    int32_t descriptionId = -1;
    int32_t voteFor = 0;
    int32_t number = 0;
    int32_t ordersThisTurn = 0;
    int32_t privateMessagesThisTurn = 0;
    int32_t wallMessagesThisTurn = 0;
    int32_t hypercastsThisTurn = 0;
    int32_t spareCounter = 0;
    int32_t queryReportsThisTurn = 0;
    int32_t sleepTime = 0;
    int32_t inBattle = 0;
    bool isOut = false;
    double votes = 0;
    double totalPopulation = 0;
    double totalIndustry = 0;
    PointT<double> origin;
    int32_t homePlanet = 0;
    int32_t punishment = 0;
    int32_t flameLimit = -1;
    std::vector<int32_t> relations;
    std::vector<int32_t> previousRelations;
    std::vector<int32_t> engagedBy;
    std::set<int32_t> battlesRound1;
    std::set<int32_t> battlesRound2;
    std::set<int32_t> bombedPlanets;
    std::vector<int32_t> spareList;
    std::set<int32_t> ownedPlanets;
    std::vector<ShipType> shipTypes;
    std::vector<Science> sciences;
    std::vector<Group> groups;
    std::vector<Fleet> fleets;
    bool ready = false;
    bool isBot = false;
    int32_t lastReportTurn = -1;
    int32_t aiConfig = 0;
    int32_t team = -1;
    int64_t ordersTime = 0;
    std::set<int32_t> captainOf;
    std::set<int32_t> hatred;
    std::set<int32_t> trust;
    bool favoured = false;
    int32_t quitTurn = -1;
    double winScore = 0;
    double punishScore = 0;
    int32_t karma = 0;
    int32_t experience = 0;
    std::string roleMode;

private:
    Race* OtherRace(int n) const;
    const Planet* PlanetAt(int n) const;
    double WrapCoordinate(double c) const;
};

std::string PlanetNumberText(int n);

template <class Container>
std::string Race::FormatPlanetNumbers(const Container& planets) const {
    std::string text;
    for (int n : planets) {
        if (!text.empty()) text += ',';
        const Planet* p = PlanetAt(n);
        text += PlanetNumberText(p ? GetVisiblePlanetNumber(n) : n);
    }
    return text;
}

}  // namespace VORLAX_KERNEL
