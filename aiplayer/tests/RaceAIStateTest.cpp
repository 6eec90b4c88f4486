/*
 * Checks how CRaceAIState keeps a race's memory between turns: battle turns, grievances per turn
 * and race, and the anger, peace and drive flags. Load and Save go through a fake store with
 * numbered binary blocks and named text values, so the cases can compare the exact stored form.
 * Block 0 holds the battle records and block 1 the grievance text. SetCurrentTurn has to come
 * before recording, because new entries are filed under that turn.
 */
#include <gtest/gtest.h>

#include "aiplayer/ProcessorRandom.h"
#include "aiplayer/RaceAIState.h"
#include "aiplayer/tests/FakeTurnData.h"

using namespace TELD;

namespace {

// Packs each pair as two 32-bit integers in the machine's byte order, eight bytes a record, the
// form expected in block 0.
QByteArray Records(std::initializer_list<std::pair<int32_t, int32_t>> records) {
    QByteArray out;
    for (auto [a, b] : records) {
        out.append(reinterpret_cast<const char*>(&a), 4);
        out.append(reinterpret_cast<const char*>(&b), 4);
    }
    return out;
}

// Writes two bytes per character, low byte first, with no byte order mark and no terminator.
QByteArray Utf16(const QString& text) {
    QByteArray out;
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

}  // namespace

TEST(RaceAIState, FirstTurnLoadsEmptyAndSavesOnlyTheThreeValues) {
    auto store = std::make_shared<fake::AIStore>();
    CRaceAIState state;
    state.Load(store);
    EXPECT_TRUE(state.BattleTurns().empty());
    EXPECT_TRUE(state.History().empty());
    EXPECT_FALSE(state.Angry());
    EXPECT_FALSE(state.NeedDrive());
    EXPECT_EQ(state.AngryUntil(), 0);
    state.Save(store);
    // Neither block is written while the battle turns and the history are empty. The order of the
    // three values is checked too.
    EXPECT_EQ(store->writes, (std::vector<std::string>{"value peaceful", "value need_drive", "value angry_state"}));
    EXPECT_EQ(store->values["peaceful"], "false");
    EXPECT_EQ(store->values["need_drive"], "false");
    EXPECT_EQ(store->values["angry_state"], "0,0");
}

TEST(RaceAIState, BattleBlockIgnoresATrailingPartialRecordAndLaterKeysWin) {
    auto store = std::make_shared<fake::AIStore>();
    // The four extra bytes are half a record and must be dropped without harming the two whole
    // ones.
    store->blocks[0] = Records({{4, 10}, {9, 11}}) + QByteArray("\x01\x02\x03\x04", 4);
    CRaceAIState state;
    state.Load(store);
    EXPECT_EQ(state.BattleTurns(), (std::map<int32_t, int32_t>{{4, 10}, {9, 11}}));
    // Both records are for planet 4, and the second replaces the first, leaving 12.
    store->blocks[0] = Records({{4, 10}, {4, 12}});
    state.Load(store);
    EXPECT_EQ(state.BattleTurns(), (std::map<int32_t, int32_t>{{4, 12}}));
}

TEST(RaceAIState, GrievanceHistoryLoadsAndTotalsAcrossTurns) {
    auto store = std::make_shared<fake::AIStore>();
    // A turn starts with its number and a count, followed by that many lines of name and amount.
    // Turn 7 announces two races and turn 12 one, so the last word lies outside the counted lines
    // and is ignored. Alpha totals 16 + 3 = 19.
    store->blocks[1] = Utf16(QStringLiteral("7\t2\nAlpha\t16\nBeta\t2.5\n12\t1\nAlpha\t3\ntrailing"));
    CRaceAIState state;
    state.Load(store);
    EXPECT_EQ(state.History().size(), 2u);
    EXPECT_FLOAT_EQ(state.TotalGrievance(QStringLiteral("Alpha")), 19);
    EXPECT_FLOAT_EQ(state.TotalGrievance(QStringLiteral("Beta")), 2.5);
    EXPECT_FLOAT_EQ(state.TotalGrievance(QStringLiteral("Gamma")), 0);
}

TEST(RaceAIState, BlocksOfAnotherKindLoadAsEmpty) {
    auto store = std::make_shared<fake::AIStore>();
    CRaceAIState state;
    state.SetCurrentTurn(3);
    state.AddGrievance(QStringLiteral("X"), 1);
    state.RecordBattleTurn(2);
    // Loading replaces the memory rather than adding to it, so the entries made above must be
    // gone.
    state.Load(store);  // no blocks at all
    EXPECT_TRUE(state.History().empty());
    EXPECT_TRUE(state.BattleTurns().empty());
}

TEST(RaceAIState, AngryStateAndFlagsLoadAsStored) {
    struct Case {
        const char* angry;
        int until;
        bool isAngry;
    };
    // The text is the turn at which anger ends, a comma and a flag. Without the flag the number
    // still counts. A number that cannot be read gives 0 and no anger, even when the flag is 1.
    const Case cases[] = {
        {"17,1", 17, true}, {"17", 17, false}, {"", 0, false}, {"x,1", 0, false}, {"-3,0", -3, false}};
    for (const Case& c : cases) {
        auto store = std::make_shared<fake::AIStore>();
        store->values["angry_state"] = QString::fromLatin1(c.angry);
        // The word true is accepted in capitals, while other words such as yes count as false.
        store->values["peaceful"] = QStringLiteral("TRUE");
        store->values["need_drive"] = QStringLiteral("yes");
        CRaceAIState state;
        state.Load(store);
        EXPECT_EQ(state.AngryUntil(), c.until) << c.angry;
        EXPECT_EQ(state.Angry(), c.isAngry) << c.angry;
        EXPECT_TRUE(state.Peaceful());
        EXPECT_FALSE(state.NeedDrive());
    }
}

TEST(RaceAIState, LoadingARaceWithoutAngerDropsThePreviousRacesAnger) {
    auto angry = std::make_shared<fake::AIStore>();
    angry->values["angry_state"] = QStringLiteral("17,1");
    CRaceAIState state;
    state.Load(angry);
    ASSERT_TRUE(state.Angry());
    // One state object can serve several races in turn, so a missing value has to reset the field
    // instead of leaving it as it was.
    state.Load(std::make_shared<fake::AIStore>());
    EXPECT_FALSE(state.Angry());
    EXPECT_EQ(state.AngryUntil(), 0);
}

TEST(RaceAIState, SavedBlocksHaveTheStoredForm) {
    auto store = std::make_shared<fake::AIStore>();
    CRaceAIState state;
    state.SetCurrentTurn(7);
    state.RecordBattleTurn(9);
    state.AddGrievance(QStringLiteral("Beta"), 2.5f);
    state.AddGrievance(QStringLiteral("Alpha"), 10);
    state.AddGrievance(QStringLiteral("Alpha"), 6);
    state.Save(store);
    // The record is the planet followed by the turn: planet 9, current turn 7.
    EXPECT_EQ(store->blocks[0], Records({{9, 7}}));
    // Alpha comes before Beta although it was added later, so the names are written in sorted
    // order. Its two amounts are merged into 10 + 6 = 16.
    EXPECT_EQ(store->blocks[1], Utf16(QStringLiteral("7\t2\nAlpha\t16\nBeta\t2.5\n")));
    CRaceAIState again;
    again.Load(store);
    EXPECT_EQ(again.BattleTurns(), state.BattleTurns());
    EXPECT_FLOAT_EQ(again.TotalGrievance(QStringLiteral("Alpha")), 16);
}

TEST(RaceAIState, FloatsAreWrittenAsPercentGWithThreeExponentDigits) {
    // Six significant digits are kept, so 123456 stays plain and a million turns to exponent form.
    // At the small end 0.0001 is still plain and 0.00001 is not. The exponent is padded to three
    // digits, as in 1e+006.
    const std::pair<float, const char*> cases[] = {{16, "16"},         {2.5f, "2.5"},       {1.0f / 3, "0.333333"},
                                                   {1e6f, "1e+006"},   {0.0001f, "0.0001"}, {0.00001f, "1e-005"},
                                                   {123456, "123456"}, {-2.25f, "-2.25"}};
    for (auto [value, text] : cases) EXPECT_EQ(CRaceAIState::FormatFloat(value), QString::fromLatin1(text)) << text;
}

TEST(RaceAIState, ComposingATurnAgainStartsItsGrievancesAfresh) {
    CRaceAIState state;
    state.SetCurrentTurn(4);
    state.AddGrievance(QStringLiteral("Beta"), 3);
    state.SetCurrentTurn(5);
    state.AddGrievance(QStringLiteral("Beta"), 2);
    // Drops the 2 of turn 5 and keeps the 3 of turn 4. After the next line the total is 3 + 2 = 5,
    // where it would be 7 without the clearing.
    state.ClearTurnHistory();
    state.AddGrievance(QStringLiteral("Beta"), 2);
    EXPECT_FLOAT_EQ(state.TotalGrievance(QStringLiteral("Beta")), 5);
}

TEST(RaceAIState, BecomeAngryLastsThreeToFiveTurns) {
    CProcessorRandom random(9);
    // Repeated draws cover the range: from turn 10, anger may end at 13, 14 or 15.
    for (int i = 0; i < 50; ++i) {
        CRaceAIState state;
        state.SetCurrentTurn(10);
        state.BecomeAngry(random);
        EXPECT_TRUE(state.Angry());
        EXPECT_GE(state.AngryUntil(), 13);
        EXPECT_LE(state.AngryUntil(), 15);
    }
}

TEST(RaceAIState, ANullStoreIsAPointerError) {
    CRaceAIState state;
    try {
        state.Load(nullptr);
        FAIL();
    } catch (const CComError& e) {
        EXPECT_EQ(e.Code(), E_POINTER);
    }
    EXPECT_THROW(state.Save(nullptr), CComError);
}
