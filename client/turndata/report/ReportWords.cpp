#include "client/turndata/report/ReportWords.h"

#include <cctype>

#include "client/turndata/GameDBRecords.h"
#include "client/turndata/report/ReportScan.h"

namespace {

struct S_WORD {
    std::string_view word;
    int value;
};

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

// The words of up to eight bytes in one number each, packed as a row's word
// is (0 for a longer word, which no word of up to eight bytes packs to).
template <size_t N>
struct S_WORDKEYS {
    uint64_t key[N];
    size_t size[N];
};

template <size_t N>
constexpr S_WORDKEYS<N> KeysOf(const S_WORD (&table)[N]) {
    S_WORDKEYS<N> keys{};
    for (size_t i = 0; i < N; ++i) {
        keys.key[i] = table[i].word.size() <= 8 ? packedtext::PackUpTo8(table[i].word.data(), table[i].word.size()) : 0;
        keys.size[i] = table[i].word.size();
    }
    return keys;
}

// The tables hold their words in lower case: a word of any case is compared
// whole only with the entries of its length, the first of them winning. A
// word of up to eight bytes is compared with every entry at once by its
// (lowered) number, without a branch on which entry it is.
template <size_t N>
int Lookup(const S_WORD (&table)[N], const S_WORDKEYS<N>& keys, std::string_view word, bool anyCase, int otherwise) {
    static_assert(N <= 32);
    const size_t n = word.size();
    if (n == 0) return otherwise;
    if (n <= 8) {
        uint64_t key = packedtext::PackUpTo8(word.data(), n);
        if (anyCase) key = reportcase::LowerAscii8(key);
        uint32_t same = 0;
        for (size_t i = 0; i < N; ++i) same |= uint32_t(keys.size[i] == n && keys.key[i] == key) << i;
        return same ? table[__builtin_ctz(same)].value : otherwise;
    }
    for (const S_WORD& w : table)
        if (n == w.word.size() && (anyCase ? ReportEqualNoCase(word, w.word) : word == w.word)) return w.value;
    return otherwise;
}

constexpr auto kGroupStateKeys = KeysOf(kGroupStates);
constexpr auto kHeroKindKeys = KeysOf(kHeroKinds);
constexpr auto kFinalStateKeys = KeysOf(kFinalStates);
constexpr auto kRelationKeys = KeysOf(kRelations);
constexpr auto kCargoKeys = KeysOf(kCargo);
constexpr auto kBattleStateKeys = KeysOf(kBattleStates);
constexpr auto kShotResultKeys = KeysOf(kShotResults);

}  // namespace

int GroupStateFromWord(std::string_view word) { return Lookup(kGroupStates, kGroupStateKeys, word, true, GS_OTHER); }
int HeroKindFromWord(std::string_view word) { return Lookup(kHeroKinds, kHeroKindKeys, word, false, -1); }
int FinalStateFromWord(std::string_view word) { return Lookup(kFinalStates, kFinalStateKeys, word, true, 0); }
int RelationFromWord(std::string_view word) { return Lookup(kRelations, kRelationKeys, word, true, 2); }
int CargoFromWord(std::string_view word) { return Lookup(kCargo, kCargoKeys, word, true, 3); }
int BattleGroupStateFromWord(std::string_view word) { return Lookup(kBattleStates, kBattleStateKeys, word, true, 0); }
int ShotResultFromWord(std::string_view word) { return Lookup(kShotResults, kShotResultKeys, word, true, -1); }

int ParseMonthName(std::string_view word) {
    static const char* const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    if (word.size() < 3) return 12;
    char key[4] = {};
    for (int i = 0; i < 3; ++i) key[i] = char(std::tolower(static_cast<unsigned char>(word[i])));
    for (int m = 0; m < 12; ++m)
        if (std::string_view(key, 3) == months[m]) return m;
    return 12;
}
