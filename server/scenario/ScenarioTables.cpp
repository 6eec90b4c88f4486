/*
 * Holds the vocabulary that turns scenario words into small codes and back. The two-way tables are
 * function-local statics: the first call builds one, later calls return a reference to the same
 * object, and the language makes concurrent first calls build it only once. Except for the week
 * days they go through FromNames, which derives the reverse map from the forward one, so a word is
 * added in a single place. The g_ arrays are plain constants for FindNamed and NameOfValue, which
 * scan them from the front; EqualsIgnoringCase can serve as the comparison for the narrow ones.
 */
#include "server/scenario/ScenarioTables.h"

#include <initializer_list>
#include <utility>

namespace SCENARIO {
namespace {

// Fills byName first and derives byValue from it, so the order of the entries does not decide
// which synonym is written back. Only a name listed twice depends on it: emplace keeps the first
// entry and drops the later one. V is given explicitly at the calls so that the literals become
// codes of that type.
template <typename V>
WordTable<V> FromNames(std::initializer_list<std::pair<const char16_t*, V>> entries) {
    WordTable<V> table;
    for (const auto& [name, value] : entries)
        table.byName.emplace(name, value);
    // Visiting the names in order and never overwriting keeps the first-sorting name.
    for (const auto& [name, value] : table.byName)
        table.byValue.emplace(value, name);
    return table;
}

}  // namespace

// Four synonyms for each value. The digits sort before the letters, so byValue holds "0" for 0 and
// "1" for 1: a text read as "yes" is written back as "1".
const WordTable<uint8_t>& BooleanWords() {
    static const auto table = FromNames<uint8_t>({{u"disabled", 0}, {u"false", 0}, {u"0", 0}, {u"no", 0},
                                                  {u"enabled", 1}, {u"true", 1}, {u"1", 1}, {u"yes", 1}});
    return table;
}

// The index in the array is the code, counted from Sunday as ScheduleEntry::day counts it, so the
// order of the names must not change. Each name has its own code, so both maps are filled
// directly.
const WordTable<int32_t>& WeekDayNames() {
    static const auto table = [] {
        WordTable<int32_t> t;
        const char16_t* names[] = {u"sun", u"mon", u"tue", u"wed", u"thu", u"fri", u"sat"};
        for (int32_t day = 0; day < 7; ++day) {
            t.byValue.emplace(day, names[day]);
            t.byName.emplace(names[day], day);
        }
        return t;
    }();
    return table;
}

// Codes start at 1, so NameOf(0) gives an empty text, and a lookup of an unlisted name returns
// false and leaves the caller's value as it was.
const WordTable<uint8_t>& ConditionKinds() {
    static const auto table = FromNames<uint8_t>({{u"flight_limit", 1},
                                                  {u"lower_bound_speed_to_produce", 2},
                                                  {u"upper_bound_speed_to_produce", 3},
                                                  {u"lower_bound_speed_to_send", 4},
                                                  {u"upper_bound_speed_to_send", 5},
                                                  {u"disallow_to_send", 6},
                                                  {u"disallow_to_set_route", 7},
                                                  {u"disable_movement", 8},
                                                  {u"special_vote", 9},
                                                  {u"special_vote_if_planet_exists", 10}});
    return table;
}

// Numbered independently of the other tables, even where a word such as "for_winner_on_planet"
// also occurs among the action triggers. The spelling is matched exactly, so changing a word here
// makes texts that use the old one miss.
const WordTable<uint8_t>& CounterKinds() {
    static const auto table = FromNames<uint8_t>({{u"mass_on_planet", 1},
                                                  {u"for_winner_on_planet", 2},
                                                  {u"for_looser_on_planet", 3},
                                                  {u"for_survived_on_planet", 4},
                                                  {u"for_winner_on_planet_by_mass", 5},
                                                  {u"for_looser_on_planet_by_mass", 6}});
    return table;
}

// Several words begin alike, such as "votes_limit" (5) and "votes_limit_single" (6). The map
// compares whole names, so neither can be taken for the other.
const WordTable<uint8_t>& ActionTriggerKinds() {
    static const auto table = FromNames<uint8_t>({{u"for_all", 1},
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
                                                  {u"for_races_without_planets", 17}});
    return table;
}

const WordTable<uint8_t>& ActionKinds() {
    static const auto table = FromNames<uint8_t>({{u"move_from_space_to_orbit", 1},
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
                                                  {u"modify_role", 15}});
    return table;
}

const WordTable<uint8_t>& WallKinds() {
    static const auto table = FromNames<uint8_t>({{u"tournaments_state", 1}});
    return table;
}

// The codes follow neither the order of the list nor the alphabet: 1 is "last", 2 is "odd", 3 is
// "even".
const WordTable<uint8_t>& TurnRangeModes() {
    static const auto table = FromNames<uint8_t>({{u"last", 1}, {u"even", 3}, {u"odd", 2}});
    return table;
}

// Code 0 is a real word here, unlike in the tables that start at 1; it is also the default of
// Hero::kind, so an untouched hero is written as "normal".
const WordTable<uint8_t>& HeroKinds() {
    static const auto table =
        FromNames<uint8_t>({{u"normal", 0}, {u"immortal", 1}, {u"artefact", 2}, {u"immortal_rnd_resurrection", 3}});
    return table;
}

// Separate from HeroKinds although both begin with "normal" at 0: code 1 is "producible" here but
// "immortal" there, so a kind must be looked up in its own table.
const WordTable<uint8_t>& HeroesTypeKinds() {
    static const auto table = FromNames<uint8_t>(
        {{u"normal", 0}, {u"producible", 1}, {u"bomber", 2}, {u"singleton", 3}, {u"singleton_bomber", 4}});
    return table;
}

const NamedValue<std::string_view, uint8_t> g_GameTypeNames[3] = {{"single", 0}, {"multi", 1}, {"charter", 2}};
// The position is not the code in this and the following arrays: the first entry here has the
// value 1. Look entries up by name or value, never by index.
const NamedValue<std::string_view, int32_t> g_RaceSlotTypes[3] = {{"bot", 1}, {"player", 2}, {"emptyslot", 0}};
// "EMP" is 3, the default cargo_type of a group, so a group without cargo set is written with that
// word.
const NamedValue<std::string_view, int32_t> g_CargoKindNames[4] = {{"EMP", 3}, {"CAP", 0}, {"COL", 2}, {"MAT", 1}};
const NamedValue<std::u16string_view, int32_t> g_ProductionKindNames[4] = {
    {u"CAP", 0}, {u"MAT", 1}, {u"RES", 2}, {u"SHIP", 3}};
// No entry has the code 0, so NameOfValue returns false for it and leaves the name untouched.
const NamedValue<std::u16string_view, uint8_t> g_DestinationNames[4] = {
    {u"to_game", 1}, {u"to_planet", 2}, {u"to_race", 3}, {u"to_group", 4}};
const NamedValue<std::u16string_view, uint8_t> g_MessageKindNames[4] = {
    {u"broadcast", 1}, {u"wall", 2}, {u"private", 3}, {u"hypercast", 4}};
const NamedValue<std::u16string_view, uint8_t> g_ScheduleModeNames[2] = {{u"at", 1}, {u"every", 0}};

// Folds only A to Z by hand instead of calling the library's tolower, so the result does not
// depend on the locale. "Bot" equals "bot", and two empty texts are equal.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    // The equal sizes checked above are what keeps b[i] in range.
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // For 'P' this gives 'P' - 'A' + 'a' = 'p'. Bytes above 127 lie outside the range whether
        // char is signed or not, and stay as they are.
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

}  // namespace SCENARIO
