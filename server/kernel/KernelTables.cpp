/*
 * Holds the server's fixed vocabularies and answers look-ups in them in both directions. Small
 * tables are scanned linearly and give -1 or an empty name on a miss. The scenario keyword arrays
 * are turned into a name map, and the value map is then derived from that one, so both always
 * agree. The maps are local statics behind functions, which lets one be built from another without
 * regard to initialisation order between source files.
 */
#include "server/kernel/KernelTables.h"

#include <cmath>

#include "server/kernel/KernelText.h"

namespace VORLAX_KERNEL {

// The extern declarations in the header give these two constants external linkage; without them a
// const at namespace scope would be private to this file.
const double LogOfFour = std::log(4.0);
const double Pi = std::acos(-1.0);

namespace {

// Returns the value of the first entry whose name matches without regard to case, so "col" finds
// cargo kind 2. Zero is a valid value in these tables, so callers must test for -1 and not for
// zero.
template <class Table>
int FindNoCase(const Table& table, std::string_view name) {
    for (const auto& entry : table)
        if (EqualsNoCase(entry.first, name)) return static_cast<int>(entry.second);
    return -1;
}

// The first map from the array (a repeated key keeps its first entry), then
// the second by visiting the first in ascending key order and keeping the
// first name met for each value.
template <class K, class V, size_t N>
std::map<K, V> FirstMap(const KeywordPair<std::u16string_view, V> (&arr)[N]) {
    std::map<K, V> m;
    // emplace leaves an existing key alone, which is what makes the first entry win; assigning
    // through the index operator would let the last one win.
    for (const auto& e : arr) m.emplace(K(e.first), e.second);
    return m;
}

// Several names may share a value, and the map's ascending key order decides which survives. For
// the boolean words the names sort as "0", "1", "disabled", "enabled" and so on, so 0 maps back to
// "0" and 1 to "1", although "disabled" and "enabled" come earlier in the array.
template <class K, class V>
std::map<V, K> Swapped(const std::map<K, V>& first) {
    std::map<V, K> m;
    for (const auto& [k, v] : first) m.emplace(v, k);
    return m;
}

// Four spellings for each state; all eight are found by name, but only one per state is given back
// by value.
constexpr KeywordPair<std::u16string_view, uint8_t> kBooleanWords[] = {
    {u"disabled", 0}, {u"false", 0}, {u"0", 0}, {u"no", 0}, {u"enabled", 1}, {u"true", 1}, {u"1", 1}, {u"yes", 1}};
constexpr KeywordPair<int32_t, std::u16string_view> kWeekDayNames[] = {
    {0, u"sun"}, {1, u"mon"}, {2, u"tue"}, {3, u"wed"}, {4, u"thu"}, {5, u"fri"}, {6, u"sat"}};
constexpr KeywordPair<std::u16string_view, uint8_t> kConditionKinds[] = {{u"flight_limit", 1},
                                                                         {u"lower_bound_speed_to_produce", 2},
                                                                         {u"upper_bound_speed_to_produce", 3},
                                                                         {u"lower_bound_speed_to_send", 4},
                                                                         {u"upper_bound_speed_to_send", 5},
                                                                         {u"disallow_to_send", 6},
                                                                         {u"disallow_to_set_route", 7},
                                                                         {u"disable_movement", 8},
                                                                         {u"special_vote", 9},
                                                                         {u"special_vote_if_planet_exists", 10}};
// Numbers have meaning only within their own table: 5 is for_winner_on_planet_by_mass here but
// votes_limit among the action triggers. The by-name maps compare keys exactly, so a keyword has
// to be written in a scenario with the spelling and case used here.
constexpr KeywordPair<std::u16string_view, uint8_t> kCounterKinds[] = {
    {u"mass_on_planet", 1},         {u"for_winner_on_planet", 2},         {u"for_looser_on_planet", 3},
    {u"for_survived_on_planet", 4}, {u"for_winner_on_planet_by_mass", 5}, {u"for_looser_on_planet_by_mass", 6}};
constexpr KeywordPair<std::u16string_view, uint8_t> kActionTriggerKinds[] = {
    {u"for_all", 1},
    {u"for_winner_on_planet", 2},
    {u"for_looser_on_planet", 3},
    {u"in_orbit", 4},
    {u"votes_limit", 5},
    {u"votes_limit_single", 6},
    {u"planets_limit", 7},
    {u"in_space", 8},
    {u"launched", 9},
    {u"launched_or_in_space", 10},
    {u"votes_limit_with_zero_karma_single", 11},
    {u"votes_limit_with_zero_karma_president", 12},
    {u"votes_limit_with_zero_karma", 13},
    {u"votes_limit_with_negative_karma", 14},
    {u"votes_limit_with_positive_karma", 15},
    {u"for_specified_role", 16},
    {u"for_races_without_planets", 17}};
constexpr KeywordPair<std::u16string_view, uint8_t> kActionKinds[] = {{u"move_from_space_to_orbit", 1},
                                                                      {u"return_from_launch", 2},
                                                                      {u"catch_loosers_planets", 3},
                                                                      {u"wipe_out", 4},
                                                                      {u"dismount_on_planet", 5},
                                                                      {u"erase_colonists", 6},
                                                                      {u"clone", 7},
                                                                      {u"finalize", 8},
                                                                      {u"modify_speed", 9},
                                                                      {u"modify_speed_by_intersection", 10},
                                                                      {u"increment_karma", 11},
                                                                      {u"decrement_karma", 12},
                                                                      {u"increment_experience", 13},
                                                                      {u"normalize_karma", 14},
                                                                      {u"modify_role", 15}};
constexpr KeywordPair<std::u16string_view, uint8_t> kWallKinds[] = {{u"tournaments_state", 1}};
// The values do not follow the array order: odd is 2 and even is 3.
constexpr KeywordPair<std::u16string_view, uint8_t> kTurnRangeModes[] = {{u"last", 1}, {u"even", 3}, {u"odd", 2}};
constexpr KeywordPair<std::u16string_view, uint8_t> kHeroKinds[] = {
    {u"normal", 0}, {u"immortal", 1}, {u"artefact", 2}, {u"immortal_rnd_resurrection", 3}};
constexpr KeywordPair<std::u16string_view, uint8_t> kHeroesTypeKinds[] = {
    {u"normal", 0}, {u"producible", 1}, {u"bomber", 2}, {u"singleton", 3}, {u"singleton_bomber", 4}};

}  // namespace

int FindGameType(std::string_view name) { return FindNoCase(g_GameTypeNames, name); }
int FindRaceSlotType(std::string_view name) { return FindNoCase(g_RaceSlotTypes, name); }
int FindCargoKind(std::string_view name) { return FindNoCase(g_CargoKindNames, name); }

// Here the number is the key and the name the value, the reverse of the tables FindNoCase scans,
// hence a loop of its own. The comparison is exact: "SHIP" gives 3 and "ship" gives -1.
int FindProductionKind(std::u16string_view name) {
    for (const auto& e : g_ProductionKindNames)
        if (e.second == name) return e.first;
    return -1;
}

// The returned view points into constant data, so it stays valid for the whole run; a kind outside
// 0 to 3 gives an empty view.
std::u16string_view ProductionKindName(int kind) {
    for (const auto& e : g_ProductionKindNames)
        if (e.first == kind) return e.second;
    return {};
}

// Defines the two accessors of one table. The by-value map calls the by-name accessor while it is
// being built, so its source is complete whichever of the two is asked for first. The dependency
// must stay one way, since a static whose initialiser comes back to itself is undefined behaviour.
#define ZELK_TWO_MAPS(Name, array)                                            \
    const NameToByte& Name##ByName() {                                        \
        static const NameToByte m = FirstMap<std::u16string, uint8_t>(array); \
        return m;                                                             \
    }                                                                         \
    const ByteToName& Name##ByValue() {                                       \
        static const ByteToName m = Swapped(Name##ByName());                  \
        return m;                                                             \
    }

// A new keyword table needs its array above, a line here and two declarations in the header.
ZELK_TWO_MAPS(g_BooleanWords, kBooleanWords)
ZELK_TWO_MAPS(g_ConditionKinds, kConditionKinds)
ZELK_TWO_MAPS(g_CounterKinds, kCounterKinds)
ZELK_TWO_MAPS(g_ActionTriggerKinds, kActionTriggerKinds)
ZELK_TWO_MAPS(g_ActionKinds, kActionKinds)
ZELK_TWO_MAPS(g_WallKinds, kWallKinds)
ZELK_TWO_MAPS(g_TurnRangeModes, kTurnRangeModes)
ZELK_TWO_MAPS(g_HeroKinds, kHeroKinds)
ZELK_TWO_MAPS(g_HeroesTypeKinds, kHeroesTypeKinds)
#undef ZELK_TWO_MAPS

const std::map<int32_t, std::u16string>& g_WeekDayNamesByValue() {
    // FirstMap accepts only arrays keyed by name, so this one, keyed by day number, is filled by
    // hand inside the initialiser and is complete before anyone can see it.
    static const std::map<int32_t, std::u16string> m = [] {
        std::map<int32_t, std::u16string> r;
        for (const auto& e : kWeekDayNames) r.emplace(e.first, std::u16string(e.second));
        return r;
    }();
    return m;
}

const std::map<std::u16string, int32_t>& g_WeekDayNamesByName() {
    // The seven names are all different, so the swap loses none: "sun" gives 0 and "sat" gives 6.
    static const std::map<std::u16string, int32_t> m = Swapped(g_WeekDayNamesByValue());
    return m;
}

const std::map<int32_t, std::string>& g_ArtefactNames() {
    static const std::map<int32_t, std::string> m = {
        {0, "Star gate"}, {1, "An academy"},       {2, "Good quality of ships"},
        {3, "Cloning"},   {4, "Ships duplicator"}, {5, "Absolute ground defence"}};
    return m;
}

const std::map<int32_t, std::string>& g_DisasterNames() {
    // The keys are the numbers DrawUniverseEvents stores in the game, so the gap at 9 must not be
    // closed by renumbering.
    static const std::map<int32_t, std::string> m = {{0, "Pilots walkout"},
                                                     {1, "Sclerosis scientists"},
                                                     {2, "Bad quality of ships"},
                                                     {3, "Castration"},
                                                     {4, "Walkout"},
                                                     {5, "Death of spies"},
                                                     {6, "Disorganization"},
                                                     {7, "Hiroshima"},
                                                     {8, "Metal fatigue"},
                                                     {10, "Peaceful mode"},
                                                     {11, "Angry mode"},
                                                     {12, "Goods are dropped out"},
                                                     {13, "Drank navigators"}};
    return m;
}

// Uses find because the map is const and a look-up must not add entries. An empty result does not
// tell "no event" from an unknown number; compare with kNoArtefact for that.
std::string ArtefactName(int32_t number) {
    auto it = g_ArtefactNames().find(number);
    return it == g_ArtefactNames().end() ? std::string() : it->second;
}

// Both the time deformation (9) and "none" (14) give an empty name, so a caller that must tell
// them apart has to compare the number itself.
std::string DisasterName(int32_t number) {
    auto it = g_DisasterNames().find(number);
    return it == g_DisasterNames().end() ? std::string() : it->second;
}

// One lock for the whole process, constructed on the first call, so it is ready even for code that
// runs during static initialisation.
CCriticalSection& ScenarioLock() {
    static CCriticalSection lock;
    return lock;
}

}  // namespace VORLAX_KERNEL
