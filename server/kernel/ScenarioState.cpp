/*
 * Decides whether a scenario rule applies on a given turn, applies the scoring and the
 * game-changing actions, and stores the rules with the game. Conditions, counters, actions and
 * messages share one turn check and one stored prefix, written before their own fields. Where a
 * rule has a Resolve, it turns planet names into planet numbers, which the tests and scoring then
 * use. Each Read takes the fields in the order its Write put them, behind the same format checks,
 * so the two must change together.
 */
#include "server/kernel/ScenarioState.h"

#include <map>

#include "server/kernel/Game.h"
#include "server/kernel/GameDbReader.h"
#include "server/kernel/GameDbWriter.h"
#include "server/kernel/KernelText.h"
#include "server/kernel/PlanetRanking.h"

namespace VORLAX_KERNEL {

// Suspended overrides everything, and turn ranges override the parity flags. With a range 5 to 7
// and only EvenTurns set, turn 7 is still active, because the flags count only when there are no
// ranges. With neither ranges nor flags the entry is active on every turn.
bool ScenarioEntry::IsActiveAt(int32_t turn) const {
    if (Suspended) return false;
    if (Ranges.empty()) {
        if (!EvenTurns && !OddTurns) return true;
        return (EvenTurns && turn % 2 == 0) || (OddTurns && turn % 2 != 0);
    }
    for (const auto& [first, last] : Ranges)
        if (first <= turn && turn <= last) return true;
    return false;
}

void ScenarioEntry::WriteCommon(GameDbWriter& out, const Game& game) const {
    out.WriteByte(Suspended);
    out.WriteCount(Ranges.size());
    for (const auto& [first, last] : Ranges) {
        out.WriteInt32(first);
        out.WriteInt32(last);
    }
    // Older formats have no place for the parity flags. On reading such a game they keep their
    // prior values, zero in a fresh entry, so an entry without ranges then applies every turn.
    if (game.IsFormatAtLeast(27)) {
        out.WriteByte(EvenTurns);
        out.WriteByte(OddTurns);
    }
}

void ScenarioEntry::ReadCommon(GameDbReader& in, const Game& game) {
    Suspended = in.ReadByte();
    Ranges.assign(in.ReadCount(8), {});
    for (auto& [first, last] : Ranges) {
        first = in.ReadInt32();
        last = in.ReadInt32();
    }
    if (game.IsFormatAtLeast(27)) {
        EvenTurns = in.ReadByte();
        OddTurns = in.ReadByte();
    }
}

// ---- conditions ----

void ScenarioCondition::Resolve(const Game& game) {
    // An empty name means there is nothing to look up, so a Planet already set is kept. Clearing
    // the name at the end makes a second call harmless.
    if (PlanetName.empty()) return;
    // The two vote kinds are matched by text in MatchesName, so for them the text moves to Name
    // and Planet is left alone.
    if (Kind == SpecialVote || Kind == SpecialVoteIfPlanetExists)
        Name = PlanetName;
    else
        Planet = game.FindPlanetByName(PlanetName);
    PlanetName.clear();
}

// The comparison is strict: with Value 10, x = 10 gives false and x = 10.5 gives true.
bool ScenarioCondition::TestKind1(int32_t turn, double x) const {
    return IsActiveAt(turn) && Kind == FlightLimit && Value < x;
}

// True when x lies outside the bound. A lower bound of 5 gives true for 4 and false for 5; an
// upper bound of 5 gives true for 6. TestKinds4And5 works the same way for its own kinds.
bool ScenarioCondition::TestKinds2And3(int32_t turn, double x) const {
    return IsActiveAt(turn) &&
           ((Kind == LowerBoundSpeedToProduce && Value > x) || (Kind == UpperBoundSpeedToProduce && Value < x));
}

bool ScenarioCondition::TestKinds4And5(int32_t turn, double x) const {
    return IsActiveAt(turn) &&
           ((Kind == LowerBoundSpeedToSend && Value > x) || (Kind == UpperBoundSpeedToSend && Value < x));
}

bool ScenarioCondition::IsKind6Or7(int32_t turn) const {
    return IsActiveAt(turn) && (Kind == DisallowToSend || Kind == DisallowToSetRoute);
}

bool ScenarioCondition::MatchesKind6(int32_t turn, int32_t p) const {
    return IsActiveAt(turn) && Kind == DisallowToSend && Planet == p;
}

bool ScenarioCondition::MatchesKind7(int32_t turn, int32_t p) const {
    return IsActiveAt(turn) && Kind == DisallowToSetRoute && Planet == p;
}

bool ScenarioCondition::MatchesKind8(int32_t turn, int32_t p) const {
    return IsActiveAt(turn) && Kind == DisableMovement && Planet == p;
}

bool ScenarioCondition::MatchesName(int32_t turn, const std::string& name) const {
    return IsActiveAt(turn) && (Kind == SpecialVote || Kind == SpecialVoteIfPlanetExists) && EqualsNoCase(Name, name);
}

void ScenarioCondition::Write(GameDbWriter& out, const Game& game) const {
    WriteCommon(out, game);
    out.WriteString(Comment);
    out.WriteByte(Kind);
    out.WriteDouble(Value);
    if (game.IsFormatAtLeast(29)) {
        out.WriteInt32(Planet);
        out.WriteString(PlanetName);
    }
    // Name has its own, later threshold than the planet fields, and stays last so that formats 29
    // and 30 keep their layout.
    if (game.IsFormatAtLeast(31)) out.WriteString(Name);
}

void ScenarioCondition::Read(GameDbReader& in, const Game& game) {
    ReadCommon(in, game);
    Comment = in.ReadString();
    Kind = in.ReadByte();
    Value = in.ReadDouble();
    if (game.IsFormatAtLeast(29)) {
        Planet = in.ReadInt32();
        PlanetName = in.ReadString();
    }
    if (game.IsFormatAtLeast(31)) Name = in.ReadString();
}

// ---- counters ----

void ScenarioCounter::Resolve(const Game& game) {
    if (PlanetName.empty()) return;
    Planet = game.FindPlanetByName(PlanetName);
    PlanetName.clear();
}

std::vector<std::pair<int32_t, double>> RankByMassAtPlanet(const Game& game, int32_t planet) {
    PlanetRanking rankingAtPlanet(game, planet);
    // The ranking is reached by reference through a local object, so its pairs are copied out
    // before that object goes away. The copy swaps each pair from (mass, race) to (race, mass).
    const std::multimap<double, int>& ranking = rankingAtPlanet.FinishRanking();
    std::vector<std::pair<int32_t, double>> result;
    for (const auto& [mass, race] : ranking) result.emplace_back(race, mass);
    return result;
}

void ScenarioCounter::RunCounter(Game& game, bool stop) const {
    // Planet is still -1 when no planet was set. Both planet checks come before the ranking, which
    // is built for an existing planet only.
    if (stop || !IsActiveAt(game.Turn) || Kind != 3 || Planet == -1 || !game.PlanetAt(Planet)) return;
    auto ranking = RankByMassAtPlanet(game, Planet);
    if (ranking.empty()) return;
    auto give = [&](int32_t race, double amount) {
        if (Race* r = game.RaceAt(race)) r->AddScore(amount);
    };
    switch (SubKind) {
        case 1:  // mass_on_planet
            // With Value 0.5, masses of 10 and 30 earn 5 and 15 points.
            for (const auto& [race, mass] : ranking) give(race, mass * Value);
            break;
        case 4:  // for_survived_on_planet
            for (const auto& entry : ranking) give(entry.first, Value);
            break;
        case 2:  // for_winner_on_planet
        case 5:  // for_winner_on_planet_by_mass: of equal largest, the later race
            give(ranking.back().first, Value);
            break;
        case 3:  // for_looser_on_planet: every race but the winner
            // The last entry is the winner and is left out; a race alone at the planet gets
            // nothing.
            for (size_t i = 0; i + 1 < ranking.size(); ++i) give(ranking[i].first, Value);
            break;
        case 6:  // for_looser_on_planet_by_mass: the smallest mass
            // A single race is both smallest and largest, so it must not score here as the loser.
            if (ranking.size() > 1) give(ranking.front().first, Value);
            break;
        default:
            break;
    }
}

// PlanetName is not stored, so Resolve has to run before this or the planet is lost.
void ScenarioCounter::Write(GameDbWriter& out, const Game& game) const {
    WriteCommon(out, game);
    out.WriteByte(SubKind);
    out.WriteByte(Kind);
    out.WriteDouble(Value);
    out.WriteInt32(Planet);
}

void ScenarioCounter::Read(GameDbReader& in, const Game& game) {
    ReadCommon(in, game);
    SubKind = in.ReadByte();
    Kind = in.ReadByte();
    Value = in.ReadDouble();
    Planet = in.ReadInt32();
}

// ---- actions ----

bool ScenarioAction::DecidesWinnerA() const { return Kind == 1 && Operation == 8 && (SubKind == 5 || SubKind == 6); }

bool ScenarioAction::DecidesWinnerB() const { return Kind == 1 && Operation == 8 && SubKind >= 11 && SubKind <= 15; }

// Answers true unless this very action is a matching, active ban, so unrelated or inactive actions
// never block. AllowsB and AllowsC follow the same pattern with other codes.
bool ScenarioAction::AllowsA(int32_t turn) const {
    return !(Kind == 4 && Operation == 10 && SubKind >= 8 && SubKind <= 10 && IsActiveAt(turn));
}

bool ScenarioAction::AllowsB(int32_t turn) const {
    return !(Kind == 4 && Operation == 9 && SubKind >= 8 && SubKind <= 10 && IsActiveAt(turn));
}

bool ScenarioAction::AllowsC(int32_t turn) const {
    return !(Kind == 4 && Operation == 2 && SubKind == 9 && IsActiveAt(turn));
}

// The turn is not checked here, so the caller must do that. A set Flag makes the result false even
// for the operations handled below.
bool ScenarioAction::Run(Game& game) const {
    if (Flag) return false;
    switch (Operation) {
        case 3: {  // catch_loosers_planets: the strongest takes the others' planets
            auto ranking = RankByMassAtPlanet(game, Target);
            // A lone race has nobody to take planets from; the operation still counts as handled.
            if (ranking.size() < 2) return true;
            std::vector<int> races;
            // The ranking ascends, so it is walked backwards to put the strongest race first in
            // the list.
            for (auto it = ranking.rbegin(); it != ranking.rend(); ++it) races.push_back(it->first);
            // Target only decides the ranking: the transfer is offered to every planet of the
            // game, not just that one.
            for (Planet& p : game.Planets) p.TransferFrom(races);
            return true;
        }
        case 4: {  // wipe_out
            auto ranking = RankByMassAtPlanet(game, Target);
            // The ranking is a separate copy, so wiping out races cannot disturb this loop.
            for (auto it = ranking.rbegin(); it != ranking.rend(); ++it)
                if (Race* r = game.RaceAt(it->first)) r->WipeOut();
            return true;
        }
        case 6:  // erase_colonists
            for (Planet& p : game.Planets) p.EraseColonists();
            return true;
        case 11:
        case 12:
        case 13:
        case 14:
            // These four operations need trigger 16; with another trigger nothing changes and the
            // result is false.
            if (SubKind != 16) return false;
            for (Race& r : game.Races) {
                if (Operation == 11)
                    r.IncrementKarma(Text);
                else if (Operation == 12)
                    r.DecrementKarma(Text);
                else if (Operation == 13)
                    r.IncrementExperience(Text);
                else
                    r.NormalizeKarma(Text);
            }
            return true;
        case 15:
            if (SubKind != 17) return false;
            for (Race& r : game.Races) r.SetRoleIfNoPlanets(Text);
            return true;
        default:
            return false;
    }
}

void ScenarioAction::Write(GameDbWriter& out, const Game& game) const {
    WriteCommon(out, game);
    out.WriteByte(Kind);
    out.WriteByte(SubKind);
    out.WriteByte(Operation);
    out.WriteInt32(Target);
    if (game.IsFormatAtLeast(24)) {
        out.WriteIntSet(Set1);
        out.WriteIntSet(Set2);
        out.WriteDouble(Factor);
    }
    if (game.IsFormatAtLeast(26)) {
        out.WriteIntList(Values);
        out.WriteByte(Flag);
    }
    if (game.IsFormatAtLeast(31)) {
        out.WriteString(Text);
        out.WriteDouble(Amount);
    }
}

void ScenarioAction::Read(GameDbReader& in, const Game& game) {
    ReadCommon(in, game);
    Kind = in.ReadByte();
    SubKind = in.ReadByte();
    Operation = in.ReadByte();
    Target = in.ReadInt32();
    if (game.IsFormatAtLeast(24)) {
        Set1 = in.ReadIntSet();
        Set2 = in.ReadIntSet();
        Factor = in.ReadDouble();
    }
    if (game.IsFormatAtLeast(26)) {
        Values = in.ReadIntList();
        Flag = in.ReadByte();
    }
    if (game.IsFormatAtLeast(31)) {
        Text = in.ReadString();
        Amount = in.ReadDouble();
    }
}

// ---- messages ----

void ScenarioMessage::Resolve(const Game& game) {
    if (!PlanetName1.empty()) Planet1 = game.FindPlanetByName(PlanetName1);
    if (!PlanetName2.empty()) Planet2 = game.FindPlanetByName(PlanetName2);
    PlanetName1.clear();
    PlanetName2.clear();
}

// The two planet names are not stored, only their numbers, so Resolve must come first.
void ScenarioMessage::Write(GameDbWriter& out, const Game& game) const {
    WriteCommon(out, game);
    out.WriteByte(Kind);
    out.WriteByte(SubKind);
    out.WriteInt32(Target);
    out.WriteInt32(Planet1);
    out.WriteInt32(Planet2);
    out.WriteString(Text);
}

void ScenarioMessage::Read(GameDbReader& in, const Game& game) {
    ReadCommon(in, game);
    Kind = in.ReadByte();
    SubKind = in.ReadByte();
    Target = in.ReadInt32();
    Planet1 = in.ReadInt32();
    Planet2 = in.ReadInt32();
    Text = in.ReadString();
}

}  // namespace VORLAX_KERNEL
