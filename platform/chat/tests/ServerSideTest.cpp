// The server's half of the protocol: what it builds must be what the
// client's parsers (and the hand-built layouts) read, and what the client
// builds must be what the server's parsers read.
#include <gtest/gtest.h>

#include "platform/chat/ChatPayload.h"
#include "platform/chat/tests/ServerPayloads.h"

using namespace CHAT;
using namespace CHAT::TRANSPORT;

// Whole payloads are compared byte for byte with the hand-built ones. A round trip through the
// matching parser would miss a mistake made the same way on both sides.
TEST(ChatServerPayload, ServerBuildsTheLayoutsTheClientReads) {
    const std::vector<S_CHAT_MESSAGE_ITEM> messages = {{100, "tip", "Ann", "{\\rtf1 hi}"}, {101, "", "Bob", "x"}};
    EXPECT_EQ(BuildMessagesPayload(messages, 7, false),
              chattest::Messages({{100, "tip", "Ann", "{\\rtf1 hi}"}, {101, "", "Bob", "x"}}, 7, false));
    EXPECT_EQ(BuildMessagesPayload(messages, 0, true),
              chattest::Messages({{100, "tip", "Ann", "{\\rtf1 hi}"}, {101, "", "Bob", "x"}}, 0, true));
    // The builder takes the value for +8 first and the one for +4 second, the reverse of the test
    // helper, hence 9, 8 against 8, 9.
    EXPECT_EQ(BuildChatRoomsPayload({{5, u"Room", 1, 2, 2, 3}}, 9, 8),
              chattest::Rooms(8, 9, {{5, u"Room", 1, 2, 2, 3}}));
    // The user item names the race first and the game second, while the payload stores the game
    // first; the hand-built side shows the stored order.
    EXPECT_EQ(BuildRoomUsersPayload(4, 5, {{"Ann", "gal", 1, 0, 6}}), chattest::Users(4, 5, {{1, 0, 6, "gal", "Ann"}}));
    // Three words are written for each game, joined by single blanks with none at the end. The
    // fourth member of the item does not appear in the text.
    EXPECT_EQ(BuildDataSyncPayload({{"gal", 1700000000, true, 0}, {"x", 5, false, 0}}),
              chattest::CountedText(2, "gal 1700000000 1 x 5 0"));
}

// Bob and Cid share the alias "Bee", and both must get it back, while Ann's empty alias must stay
// empty.
TEST(ChatServerPayload, RacesRoundTripWithAliasesAndTeams) {
    std::vector<S_CHAT_RACE_ITEM> races(3);
    races[0].Name = "Ann";
    races[0].Number = 1;
    races[0].State2 = 1;
    races[1].Name = "Bob";
    races[1].Alias = "Bee";
    races[1].Number = 2;
    races[2].Name = "Cid";
    races[2].Alias = "Bee";
    races[2].Number = 3;
    races[2].State1 = 1;
    // The first name of a team is its leader, so Bob leads team 0 and Ann is only a member. The
    // empty second team writes no line, which is why Cid ends up in team 1 and not 2.
    const Bytes full = BuildRacesPayload("gal", 12, races, {{"Bob", "Ann"}, {}, {"Cid"}}, false);
    S_RACES_PARAM p;
    ASSERT_TRUE(ParseRaces(full, false, p));
    EXPECT_EQ(p.Game, "gal");
    EXPECT_EQ(p.Turn, 12);
    ASSERT_EQ(p.Races.size(), 3u);
    EXPECT_EQ(p.Races[0].Name, "Ann");
    EXPECT_EQ(p.Races[0].Alias, "");
    EXPECT_EQ(p.Races[0].State2, 1);
    EXPECT_EQ(p.Races[0].Team, 0);
    EXPECT_EQ(p.Races[0].TeamLeader, 0);
    EXPECT_EQ(p.Races[1].Alias, "Bee");
    EXPECT_EQ(p.Races[1].TeamLeader, 1);
    EXPECT_EQ(p.Races[2].Alias, "Bee");
    EXPECT_EQ(p.Races[2].Team, 1) << "an empty team makes no line";
    EXPECT_EQ(p.Races[2].State1, 1);

    const Bytes brief = BuildRacesPayload("gal", 12, races, {}, true);
    // The structure still holds the full list at this point. Three races with empty names
    // therefore also show that parsing replaces the earlier contents and does not add to them.
    ASSERT_TRUE(ParseRaces(brief, true, p));
    ASSERT_EQ(p.Races.size(), 3u);
    EXPECT_EQ(p.Races[2].Number, 3);
    EXPECT_EQ(p.Races[2].Name, "");
}

TEST(ChatServerPayload, SuperusersAndServerWideMessagesParse) {
    S_SUPERUSERS_PARAM su;
    ASSERT_TRUE(ParseSuperusers(BuildSuperusersPayload({"root", "admin"}), su));
    ASSERT_EQ(su.Names.size(), 2u);
    EXPECT_EQ(su.Names[1].Name, "admin");
    S_MESSAGES_PARAM m;
    // The key 3 given to the builder does not come back: for a server-wide list the parser reports
    // -1.
    ASSERT_TRUE(ParseMessages(BuildMessagesPayload({{9, "t", "a", "b"}}, 3, true), true, m));
    EXPECT_EQ(m.Key, -1);
    ASSERT_EQ(m.Messages.size(), 1u);
    EXPECT_EQ(m.Messages[0].Body, "b");
}

// One structure is reused for the three texts, so the Wall mark has to be written on every parse,
// both when it is false and when it is true.
TEST(ChatServerPayload, ServerReadsWhatTheClientBuilds) {
    S_RECEIVED_TEXT t;
    ASSERT_TRUE(ParseGameOrWallText(BuildGameTextPayload("hello", "gal"), t));
    EXPECT_FALSE(t.Wall);
    EXPECT_EQ(t.Game, "gal");
    EXPECT_EQ(t.Text, "hello");
    ASSERT_TRUE(ParseGameOrWallText(BuildWallTextPayload("all"), t));
    EXPECT_TRUE(t.Wall);
    EXPECT_EQ(t.Text, "all");
    ASSERT_TRUE(ParseRoomText(BuildRoomTextPayload("yo", 17), t));
    EXPECT_EQ(t.RoomId, 17);
    EXPECT_EQ(t.Text, "yo");

    // The empty game of the second entry is a zero length piece and must not shift the race that
    // follows it.
    const std::vector<GameRace> races = {{"sig", "gal", "Ann"}, {"sig", "", "root"}};
    std::vector<GameRace> back;
    ASSERT_TRUE(ParsePrivateRequest(BuildPrivateRequestPayload(races), back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].Game, "gal");
    EXPECT_EQ(back[0].Race, "Ann");
    EXPECT_EQ(back[1].Game, "");
    EXPECT_EQ(back[1].Race, "root");
    std::u16string title;
    ASSERT_TRUE(ParseNewRoom(BuildNewRoomPayload(races, u"Talk"), back, title));
    EXPECT_EQ(title, u"Talk");
    // The vector was already filled by the private request. A size of 2 and not 4 shows that the
    // parser clears it first.
    EXPECT_EQ(back.size(), 2u);
}

TEST(ChatServerPayload, DamagedClientPayloadsAreRefused) {
    struct Case {
        const char* name;
        Bytes payload;
    };
    // The intact payload is 17 + 5 + 3 = 25 bytes, and each damaged copy below changes one thing
    // about it, so a refusal can be put down to that change.
    Bytes text = BuildGameTextPayload("hello", "gal");
    Bytes longText = text;
    PutU32(longText.data() + 4, 1000);  // text runs past the end
    Bytes farGame = text;
    // Added to the 17 byte fixed part in 32 bits, this offset wraps to 1, and the three byte game
    // would end at 4, seemingly inside the payload. The check must not be fooled by that sum.
    PutU32(farGame.data() + 8, 0xFFFFFFF0u);
    Bytes priv = BuildPrivateRequestPayload({{"s", "g", "r"}});
    // The count claims 268435456 entries of 17 bytes, while the whole payload is 24 bytes and
    // holds one.
    PutU32(priv.data(), 0x10000000u);  // far more entries than bytes
    const Case cases[] = {{"empty", {}},
                          {"cut header", Bytes(text.begin(), text.begin() + 10)},
                          {"text past the end", longText},
                          {"game offset wraps", farGame}};
    for (const Case& c : cases) {
        S_RECEIVED_TEXT t;
        EXPECT_FALSE(ParseGameOrWallText(c.payload, t)) << c.name;
    }
    std::vector<GameRace> races;
    EXPECT_FALSE(ParsePrivateRequest(priv, races));
    std::u16string title;
    // Three bytes cannot hold the 12 byte fixed part of a new room request.
    EXPECT_FALSE(ParseNewRoom(Bytes(3, 0), races, title));
}

// Follows one login through both sides: the client's request is read and its proof checked with a
// key derived from the password, then the server's answer is read back by the client. The number
// and the time must be the same throughout.
TEST(ChatServerLogin, ProofAndAnswerMatchTheClient) {
    const int64_t t = 1700000123;
    const Bytes login = BuildLogin(4242, t, "gal", "Ann", "secret");
    S_LOGIN_REQUEST request;
    ASSERT_TRUE(ReadLogin(login.data(), login.size(), request));
    EXPECT_EQ(request.game, "gal");
    EXPECT_EQ(request.race, "Ann");
    EXPECT_FALSE(request.emptyGame);
    EXPECT_TRUE(CheckLoginProof(request, t, LoginKey("gal", "Ann", "secret", 4242)));
    EXPECT_FALSE(CheckLoginProof(request, t, LoginKey("gal", "Ann", "wrong", 4242)));
    // One second of difference is enough to fail the proof, so the caller must pass the very time
    // used in the login.
    EXPECT_FALSE(CheckLoginProof(request, t + 1, LoginKey("gal", "Ann", "secret", 4242)));

    Key sessionKey;
    // The largest value is 15 * 7 = 105, so the 16 bytes are all different and a misplaced one
    // would be noticed.
    for (int i = 0; i < 16; ++i) sessionKey[size_t(i)] = uint8_t(i * 7);
    const Bytes answer = BuildLoginAnswer(4242, t, true, sessionKey, LoginKey("gal", "Ann", "secret", 4242));
    ASSERT_EQ(answer.size(), kLoginAnswerSize);
    Key back{};
    // The reader is given the names and the password but no ready key, and must still recover the
    // session key that was sealed with the server's LoginKey.
    ASSERT_TRUE(ReadLoginAnswer(answer.data(), answer.size(), "gal", "Ann", "secret", back));
    EXPECT_EQ(back, sessionKey);
    // A refusal is built with an empty login key, and the client's reader reports it as false.
    const Bytes refused = BuildLoginAnswer(4242, t, false, sessionKey, {});
    EXPECT_FALSE(ReadLoginAnswer(refused.data(), refused.size(), "gal", "Ann", "secret", back));

    const Bytes superuser = BuildLogin(1, t, "", "root", "pw");
    // The request object is used again, so emptyGame has to change from false to true and the old
    // game name has to be cleared.
    ASSERT_TRUE(ReadLogin(superuser.data(), superuser.size(), request));
    EXPECT_TRUE(request.emptyGame);
    EXPECT_EQ(request.game, "");
    Bytes cut = login;
    cut.pop_back();
    EXPECT_FALSE(ReadLogin(cut.data(), cut.size(), request)) << "length field no longer matches";
}
