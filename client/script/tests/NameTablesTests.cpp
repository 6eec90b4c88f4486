/*
 * Pins the fixed tables of the script language. One test samples single entries and the empty
 * answer for codes without text; the other walks the function list and compares it with the map
 * keyed by name and with the functions the runtime can run. Adding, removing or renumbering a
 * function therefore means changing the counts here too.
 */
#include <gtest/gtest.h>

#include <set>

#include "client/script/NameTables.h"
#include "client/script/ScriptRuntime.h"
#include "client/script/SystemFunctions.h"

namespace {

TEST(NameTablesTest, CodeToTextLookupsGiveEmptyForUnknownCodes) {
    EXPECT_EQ(NameTables::Lookup(NameTables::RaceStatusImageKeys(), 6), u"mahority");
    EXPECT_EQ(NameTables::Lookup(NameTables::GroupStates(), 9), u"frombattle");
    // Code 6 has no text although 9 above has one, so the known codes are not one dense range.
    EXPECT_EQ(NameTables::Lookup(NameTables::GroupStates(), 6), u"");
    EXPECT_EQ(NameTables::Lookup(NameTables::ChatConnectionStates(), 5), u"");
    EXPECT_EQ(NameTables::Lookup(NameTables::SimulatorRelationWords(), 3), u"peace");
    EXPECT_EQ(NameTables::ChatColorItems().at(u"Even lines"), 9);
    EXPECT_EQ(NameTables::GameInfoSections().at(u"Options list:"), 3);
    EXPECT_EQ(NameTables::Lookup(NameTables::RelationKinds(), 2), u"to planets");
    EXPECT_EQ(std::u16string(NameTables::kStopCharacters).size(), 27u);
}

TEST(VocabularyTest, TablesAreCompleteAndConsistent) {
    EXPECT_EQ(ScriptVocabulary::Operators().size(), 28u);
    EXPECT_EQ(ScriptVocabulary::Functions().size(), 63u);
    EXPECT_EQ(ScriptVocabulary::Variables().size(), 26u);
    EXPECT_EQ(ScriptVocabulary::LongestOperator(), 2u);
    std::set<int> codes;
    for (const auto& f : ScriptVocabulary::kFunctions) {
        codes.insert(f.code);
        // Every function of the vocabulary has a body to run.
        EXPECT_TRUE(ScriptRuntime::HasSystemFunction(f.code)) << f.code;
        const auto& e = ScriptVocabulary::Functions().at(f.name);
        EXPECT_EQ(e.counter, e.argCount);
        EXPECT_EQ(e.cls, 0);
        // The parameter text names as many parameters as the function takes.
        std::u16string p = f.params;
        // Commas separate the names, so two commas mean three parameters. Functions without
        // parameters are left out because even an empty text would count as one.
        if (f.argCount > 0 && p != u"n/a") {
            EXPECT_EQ(size_t(std::count(p.begin(), p.end(), u',') + 1), size_t(f.argCount)) << f.code;
        }
    }
    // With 63 distinct codes, the lowest 1 and the highest 63, the codes fill 1 to 63 without a
    // gap or a repeat.
    EXPECT_EQ(codes.size(), 63u);
    EXPECT_EQ(*codes.begin(), 1);
    EXPECT_EQ(*codes.rbegin(), 63);
    EXPECT_FALSE(ScriptRuntime::HasSystemFunction(0));
    EXPECT_FALSE(ScriptRuntime::HasSystemFunction(64));
    EXPECT_EQ(ScriptVocabulary::Variables().at(u"sid").code, 21);
    EXPECT_EQ(ScriptVocabulary::Operators().at(u":").cls, 4);
    EXPECT_EQ(ScriptVocabulary::Operators().at(u"^").cls, 1);
}

}  // namespace
