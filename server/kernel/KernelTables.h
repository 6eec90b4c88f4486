#pragma once
// Fixed vocabularies of the server library: the scenario keyword tables with
// their look-up maps, the names of the "Unstable Universe" events, the name
// constants and two numeric constants. Immutable; read from any thread without
// a lock. The arrays are constant data; each map is built once, on first use
// (thread-safe static initialisation), and never changes afterwards.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "platform/CriticalSection.h"

namespace VORLAX_KERNEL {

template <class A, class B>
struct KeywordPair {
    A first;
    B second;
};

// Tables searched linearly by their users.
inline constexpr KeywordPair<std::string_view, uint8_t> g_GameTypeNames[] = {
    {"single", 0}, {"multi", 1}, {"charter", 2}};
inline constexpr KeywordPair<std::string_view, int32_t> g_RaceSlotTypes[] = {
    {"bot", 1}, {"player", 2}, {"emptyslot", 0}};
inline constexpr KeywordPair<int32_t, std::u16string_view> g_ProductionKindNames[] = {
    {0, u"CAP"}, {1, u"MAT"}, {2, u"RES"}, {3, u"SHIP"}};
inline constexpr KeywordPair<std::string_view, int32_t> g_CargoKindNames[] = {
    {"EMP", 3}, {"CAP", 0}, {"COL", 2}, {"MAT", 1}};
inline constexpr KeywordPair<uint8_t, std::u16string_view> g_DestinationNames[] = {
    {1, u"to_game"}, {2, u"to_planet"}, {3, u"to_race"}, {4, u"to_group"}};
inline constexpr KeywordPair<uint8_t, std::u16string_view> g_MessageKindNames[] = {
    {1, u"broadcast"}, {2, u"wall"}, {3, u"private"}, {4, u"hypercast"}};
inline constexpr KeywordPair<uint8_t, std::u16string_view> g_ScheduleModeNames[] = {{1, u"at"}, {0, u"every"}};

inline constexpr int kGameTypeCount = 3;
inline constexpr int kRaceSlotTypeCount = 3;
inline constexpr int kProductionKindCount = 4;
inline constexpr int kCargoKindCount = 4;

// Linear look-ups as the scenario readers make them: without case for the
// narrow tables, exactly for the production kinds. -1 when nothing matches.
int FindGameType(std::string_view name);
int FindRaceSlotType(std::string_view name);
int FindCargoKind(std::string_view name);
int FindProductionKind(std::u16string_view name);
// The name of a production kind, empty when it has none.
std::u16string_view ProductionKindName(int kind);

// Tables with two maps: <table>ByName (name to value) and <table>ByValue (value
// to name). The by-value map keeps, for a value several names share, the name
// that sorts first. For the week days the array is keyed by value, so its
// by-value map is the one built from the array and the by-name map is derived.
using NameToByte = std::map<std::u16string, uint8_t>;
using ByteToName = std::map<uint8_t, std::u16string>;

const NameToByte& g_BooleanWordsByName();
const ByteToName& g_BooleanWordsByValue();
const std::map<int32_t, std::u16string>& g_WeekDayNamesByValue();
const std::map<std::u16string, int32_t>& g_WeekDayNamesByName();
const NameToByte& g_ConditionKindsByName();
const ByteToName& g_ConditionKindsByValue();
const NameToByte& g_CounterKindsByName();
const ByteToName& g_CounterKindsByValue();
const NameToByte& g_ActionTriggerKindsByName();
const ByteToName& g_ActionTriggerKindsByValue();
const NameToByte& g_ActionKindsByName();
const ByteToName& g_ActionKindsByValue();
const NameToByte& g_WallKindsByName();
const ByteToName& g_WallKindsByValue();
const NameToByte& g_TurnRangeModesByName();
const ByteToName& g_TurnRangeModesByValue();
const NameToByte& g_HeroKindsByName();
const ByteToName& g_HeroKindsByValue();
const NameToByte& g_HeroesTypeKindsByName();
const ByteToName& g_HeroesTypeKindsByValue();

// Event names of the "Unstable Universe" option; an empty name for a number
// without one (6 and 14 are "none"; disaster 9, the time deformation, has none).
const std::map<int32_t, std::string>& g_ArtefactNames();
const std::map<int32_t, std::string>& g_DisasterNames();
std::string ArtefactName(int32_t number);
std::string DisasterName(int32_t number);
inline constexpr int32_t kNoArtefact = 6;
inline constexpr int32_t kNoDisaster = 14;
inline constexpr int32_t kTimeDeformation = 9;

// Name constants.
inline constexpr std::string_view TerraFormingName = "_TerraForming";
inline constexpr std::string_view BombName = "_Bomb";
inline constexpr std::string_view MovePrefix = "Move";
inline constexpr std::string_view DefaultCodePage = "KOI8";
inline constexpr std::string_view CapitalName = "Capital";
inline constexpr std::string_view MaterialsName = "Materials";
inline constexpr std::string_view DriveName = "Drive";
inline constexpr std::string_view WeaponsName = "Weapons";
inline constexpr std::string_view ShieldsName = "Shields";
inline constexpr std::string_view CargoName = "Cargo";

// ln 4, the divisor of the battle's kill probability, and pi.
extern const double LogOfFour;
extern const double Pi;

// The process-wide lock held while a game's scenario storage file is read or
// written (making a scenario game, admitting or checking a player of one).
CCriticalSection& ScenarioLock();

}  // namespace VORLAX_KERNEL
