#include "client/turndata/report/ReportWords.h"

#include "client/turndata/GameDBRecords.h"
#include "client/turndata/report/ReportScan.h"

namespace {

struct S_WORD {
    std::string_view word;
    int value;
};

// The tables hold their words in lower case: a word of any case is compared
// whole only with the entries of its length and its first letter.
template <size_t N>
int Lookup(const S_WORD (&table)[N], std::string_view word, bool anyCase, int otherwise) {
    if (word.empty()) return otherwise;
    const char first = anyCase && word[0] >= 'A' && word[0] <= 'Z' ? char(word[0] - 'A' + 'a') : word[0];
    for (const S_WORD& w : table)
        if (word.size() == w.word.size() && w.word[0] == first &&
            (anyCase ? ReportEqualNoCase(word, w.word) : word == w.word))
            return w.value;
    return otherwise;
}

constexpr S_WORD kGroupStates[] = {
    {"in_orbit", GS_INORBIT}, {"launched", GS_LAUNCHED},           {"in_space", GS_INSPACE},
    {"upgrade", GS_UPGRADE},  {"transfer_status", GS_TRANSFERRED}, {"transferred", GS_TRANSFERRED}};
// A game master's report calls a normal hero whose group has no ships left
// "dead"; the record keeps it as the normal hero it is.
constexpr S_WORD kHeroKinds[] = {{"normal", 0}, {"dead", 0}, {"immortal", 1}, {"artefact", 2}};
constexpr S_WORD kFinalStates[] = {{"lost", 1},      {"ally", 2},     {"barbarian", 3}, {"emperor", 4},
                                   {"president", 5}, {"majority", 6}, {"opposition", 7}};
constexpr S_WORD kRelations[] = {{"war", 0}, {"peace", 1}};
constexpr S_WORD kCargo[] = {{"cap", 0}, {"mat", 1}, {"col", 2}};
constexpr S_WORD kBattleStates[] = {{"in_battle", GS_INBATTLE}, {"out_battle", GS_OUTOFBATTLE}};
constexpr S_WORD kShotResults[] = {{"destroyed", 0}, {"shields", 1}, {"captured", 2}};

template <size_t N>
constexpr bool InLowerCase(const S_WORD (&table)[N]) {
    for (const S_WORD& w : table) {
        if (w.word.empty()) return false;
        for (char c : w.word)
            if (c >= 'A' && c <= 'Z') return false;
    }
    return true;
}
static_assert(InLowerCase(kGroupStates) && InLowerCase(kHeroKinds) && InLowerCase(kFinalStates) &&
              InLowerCase(kRelations) && InLowerCase(kCargo) && InLowerCase(kBattleStates) &&
              InLowerCase(kShotResults));

}  // namespace

int GroupStateFromWord(std::string_view word) { return Lookup(kGroupStates, word, true, GS_OTHER); }
int HeroKindFromWord(std::string_view word) { return Lookup(kHeroKinds, word, false, -1); }
int FinalStateFromWord(std::string_view word) { return Lookup(kFinalStates, word, true, 0); }
int RelationFromWord(std::string_view word) { return Lookup(kRelations, word, true, 2); }
int CargoFromWord(std::string_view word) { return Lookup(kCargo, word, true, 3); }
int BattleGroupStateFromWord(std::string_view word) { return Lookup(kBattleStates, word, true, 0); }
int ShotResultFromWord(std::string_view word) { return Lookup(kShotResults, word, true, -1); }
