/*
 * Checks the chat payload builders and parsers against fixed byte layouts. The build tests read
 * single fields at known positions, so a moved or resized field shows up as a wrong number. The
 * parse tests take bytes from the chattest builders, which are written independently of the
 * functions under test, and inspect the structure the parser fills. The last test damages one
 * field or cuts the input short and expects a refusal. No state is shared between tests, so they
 * can run in any order.
 */
#include <gtest/gtest.h>

#include "platform/chat/ChatPayload.h"
#include "platform/chat/tests/ServerPayloads.h"

using namespace CHAT;
using namespace CHAT::TRANSPORT;

namespace {
// No bounds check is made here, so callers first assert the payload size; that ASSERT stops the
// test before a short buffer could be read past its end.
std::string Text(const Bytes& b, size_t at, size_t n) {
    return std::string(b.begin() + long(at), b.begin() + long(at + n));
}
}  // namespace

// Offsets count from the end of the fixed part, not from byte 0. For "hello" and "Gal" the fixed
// part is 17 bytes, the text has offset 0 and length 5, and the game has offset 5 and length 3, so
// the game really starts at byte 22.
TEST(ChatPayloadBuild, TextsToGameWallAndRoom) {
    const Bytes game = BuildGameTextPayload("hello", "Gal");
    ASSERT_EQ(game.size(), 17u + 5 + 3);
    EXPECT_EQ(GetU32(game.data()), 0u);
    EXPECT_EQ(GetU32(game.data() + 4), 5u);
    EXPECT_EQ(GetU32(game.data() + 8), 5u);
    EXPECT_EQ(GetU32(game.data() + 12), 3u);
    EXPECT_EQ(game[16], 0);
    EXPECT_EQ(Text(game, 17, 8), "helloGal");

    // A wall text keeps the 17 byte fixed part but has no game: its offset and length are both
    // zero and the byte at +16 is 1 instead of 0.
    const Bytes wall = BuildWallTextPayload("hi");
    ASSERT_EQ(wall.size(), 19u);
    EXPECT_EQ(GetU32(wall.data() + 8), 0u);
    EXPECT_EQ(GetU32(wall.data() + 12), 0u);
    EXPECT_EQ(wall[16], 1);
    EXPECT_EQ(Text(wall, 17, 2), "hi");

    // The room form has a shorter fixed part of 12 bytes, with the room id at +8 where the other
    // form has the game offset. The negative id shows that the sign survives.
    const Bytes room = BuildRoomTextPayload("yo", -3);
    ASSERT_EQ(room.size(), 14u);
    EXPECT_EQ(GetI32(room.data() + 8), -3);
    EXPECT_EQ(Text(room, 12, 2), "yo");
}

TEST(ChatPayloadBuild, PrivateRequestAndNewRoomTables) {
    const std::vector<GameRace> races = {{"sig", "G1", "Ra"}, {"sig", "Game2", "R"}};
    const Bytes priv = BuildPrivateRequestPayload(races);
    // Five fixed bytes, two table entries of 17 bytes, then the strings. The sum leaves no room
    // for "sig", so the first member of a GameRace does not travel in the payload.
    ASSERT_EQ(priv.size(), 5u + 34 + 2 + 2 + 5 + 1);
    EXPECT_EQ(GetU32(priv.data()), 2u);
    EXPECT_EQ(priv[4], 1);
    // Second entry: game at 34 + 4, race after it; offsets relative to +5.
    EXPECT_EQ(GetU32(priv.data() + 5 + 17 + 1), 38u);
    EXPECT_EQ(GetU32(priv.data() + 5 + 17 + 5), 5u);
    EXPECT_EQ(GetU32(priv.data() + 5 + 17 + 9), 43u);
    EXPECT_EQ(Text(priv, 5 + 34, 10), "G1RaGame2R");

    const Bytes room = BuildNewRoomPayload(races, u"Ab");
    // The same 17 byte entries follow a 12 byte fixed part here. The title comes last, two bytes
    // per character, so its offset is 34 + 10 = 44 and it starts at byte 12 + 44 = 56.
    ASSERT_EQ(room.size(), 12u + 34 + 10 + 4);
    EXPECT_EQ(GetU32(room.data() + 4), 44u) << "title offset, relative to +12";
    EXPECT_EQ(GetU32(room.data() + 8), 4u);
    EXPECT_EQ(GetU32(room.data() + 12 + 1), 34u);
    EXPECT_EQ(Text(room, 12 + 34, 10), "G1RaGame2R");
    // The explicit length 4 is needed because the literal holds zero bytes; without it the string
    // would end after "A".
    EXPECT_EQ(Text(room, 56, 4), std::string("A\0b\0", 4));
}

// A count that the words cannot satisfy still parses as true but gives no games at all. With count
// 2 and five words, six would be needed, so even the complete first game is not reported.
TEST(ChatPayloadParse, StateListNeedsThreeWordsPerGame) {
    struct Case {
        int16_t count;
        std::string text;
        size_t games;
    };
    // The third case mixes tabs, line ends and blanks as separators, and its "7x" and "3" check
    // how loosely numbers are read: 7 and true.
    const Case cases[] = {{1, "Alpha 1700000000 1 extra words", 1},
                          {2, "Alpha 1700000000 1 extra words", 0},
                          {2, " A\t-5 0\r\nB 7x 3 ", 2},
                          {0, "", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        S_DATA_SYNC_PARAM p;
        ASSERT_TRUE(ParseDataSync(chattest::CountedText(c.count, c.text), p));
        EXPECT_EQ(p.Games.size(), c.games);
    }
    S_DATA_SYNC_PARAM p;
    // The result needs no check here, since the loop above has already asserted it for the same
    // bytes.
    ParseDataSync(chattest::CountedText(2, " A\t-5 0\r\nB 7x 3 "), p);
    ASSERT_EQ(p.Games.size(), 2u);
    EXPECT_EQ(p.Games[0].Game, "A");
    EXPECT_EQ(p.Games[0].LastMessageTime, -5);
    EXPECT_FALSE(p.Games[0].Flag);
    EXPECT_EQ(p.Games[1].LastMessageTime, 7);
    EXPECT_TRUE(p.Games[1].Flag);
    EXPECT_EQ(p.Games[1].ReadState, 0);
}

// The count passed is 0 and yet two names come back, so the names are taken from the text and not
// limited by the count.
TEST(ChatPayloadParse, Superusers) {
    S_SUPERUSERS_PARAM p;
    ASSERT_TRUE(ParseSuperusers(chattest::CountedText(0, "  root\nadmin  "), p));
    ASSERT_EQ(p.Names.size(), 2u);
    EXPECT_EQ(p.Names[1].Name, "admin");
    EXPECT_EQ(p.Names[1].Flag, 0);
}

// The alias column is an index into the alias words: 1 gives "one", 0 gives "zero", and both -1
// and 9 give an empty alias. Team numbers start at 0 and count only lines with names, so the blank
// line is skipped and "C" is team 1, "D A" team 2.
TEST(ChatPayloadParse, RacesWithAliasesAndTeams) {
    const std::string teams = "A B\r\n\r\nC\nD A";
    const Bytes b = chattest::Races("Gal", 14, {{1, 1, 2, 3}, {2, -1, 0, 0}, {3, 0, 0, 0}, {4, 9, 0, 0}}, "A B C D",
                                    "zero one", &teams);
    S_RACES_PARAM p;
    ASSERT_TRUE(ParseRaces(b, false, p));
    EXPECT_EQ(p.Game, "Gal");
    EXPECT_EQ(p.Turn, 14);
    EXPECT_EQ(p.Short, 0);
    ASSERT_EQ(p.Races.size(), 4u);
    struct Want {
        std::string name, alias;
        int number, team;
        uint8_t leader;
    };
    // A stands in two teams. The later line decides the number, 2, while the leader mark earned by
    // coming first in "A B" stays even though A is second in "D A".
    const Want want[] = {{"A", "one", 1, 2, 1}, {"B", "", 2, 0, 0}, {"C", "zero", 3, 1, 1}, {"D", "", 4, 2, 1}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p.Races[i].Name, want[i].name);
        EXPECT_EQ(p.Races[i].Alias, want[i].alias) << "an alias index past the table gives none";
        EXPECT_EQ(p.Races[i].Number, want[i].number);
        EXPECT_EQ(p.Races[i].Team, want[i].team);
        EXPECT_EQ(p.Races[i].TeamLeader, want[i].leader);
    }
    EXPECT_EQ(p.Races[0].State1, 2);
    EXPECT_EQ(p.Races[0].State2, 3);
}

// The payload carries names, aliases and teams, but the short reading must ignore them. The race
// keeps its number from the table, and Team stays at -1, which stands for no team.
TEST(ChatPayloadParse, ShortRacesListReadsOnlyTheTable) {
    const std::string teams = "A";
    const Bytes b = chattest::Races("Gal", 3, {{7, 0, 1, 1}}, "A", "x", &teams);
    S_RACES_PARAM p;
    ASSERT_TRUE(ParseRaces(b, true, p));
    EXPECT_EQ(p.Short, 1);
    ASSERT_EQ(p.Races.size(), 1u);
    EXPECT_EQ(p.Races[0].Number, 7);
    EXPECT_EQ(p.Races[0].Name, "");
    EXPECT_EQ(p.Races[0].Alias, "");
    EXPECT_EQ(p.Races[0].TeamLeader, 0);
    EXPECT_EQ(p.Races[0].Team, -1);
}

TEST(ChatPayloadParse, MessagesOfGamesRoomsAndTheWall) {
    // The second message has an empty tip and body, so zero length pieces sit around its author.
    // With two 32 byte entries the first tip starts at 64, the author at 67 and the body at 73.
    const std::vector<chattest::Message> ms = {{100, "tip", "Author", "{\\rtf1 x}"}, {200, "", "B", ""}};
    S_MESSAGES_PARAM game;
    ASSERT_TRUE(ParseMessages(chattest::Messages(ms, 42, false), false, game));
    EXPECT_EQ(game.Key, 42);
    ASSERT_EQ(game.Messages.size(), 2u);
    EXPECT_EQ(game.Messages[0].Time, 100);
    EXPECT_EQ(game.Messages[0].Tip, "tip");
    EXPECT_EQ(game.Messages[0].Author, "Author");
    EXPECT_EQ(game.Messages[0].Body, "{\\rtf1 x}");
    EXPECT_EQ(game.Messages[1].Author, "B");

    S_MESSAGES_PARAM wall;
    // The key is preset so that the check for -1 proves the parser writes it; a server-wide list
    // carries no key of its own.
    wall.Key = 5;
    ASSERT_TRUE(ParseMessages(chattest::Messages(ms, 0, true), true, wall));
    EXPECT_EQ(wall.Key, -1);
    ASSERT_EQ(wall.Messages.size(), 2u);
    EXPECT_EQ(wall.Messages[1].Time, 200);
}

TEST(ChatPayloadParse, RoomsAndTheirUsers) {
    S_CHAT_ROOMS_PARAM rooms;
    // The builder takes its two header values in byte order, +4 then +8, while Value1 is the one
    // at +8. Different numbers, 4 and 8, make a swap visible.
    ASSERT_TRUE(ParseChatRooms(chattest::Rooms(4, 8, {{9, u"Tea", 1, 2, 2, 3}, {10, u"", 0, 0, 1, 0}}), rooms));
    EXPECT_EQ(rooms.Value1, 8);
    EXPECT_EQ(rooms.Value2, 4);
    ASSERT_EQ(rooms.Rooms.size(), 2u);
    EXPECT_EQ(rooms.Rooms[0].Title, u"Tea") << "six bytes, three characters";
    EXPECT_EQ(rooms.Rooms[0].Kind, 2);
    EXPECT_EQ(rooms.Rooms[0].Value3, 3);
    EXPECT_EQ(rooms.Rooms[1].Id, 10);

    S_ROOM_USERS_PARAM users;
    ASSERT_TRUE(ParseRoomUsers(chattest::Users(6, 9, {{1, 2, -4, "Gal", "Zorg"}}), users));
    EXPECT_EQ(users.Value, 6);
    EXPECT_EQ(users.RoomId, 9);
    ASSERT_EQ(users.Users.size(), 1u);
    EXPECT_EQ(users.Users[0].Game, "Gal");
    EXPECT_EQ(users.Users[0].Race, "Zorg");
    EXPECT_EQ(users.Users[0].Value, -4);
    EXPECT_EQ(users.Users[0].State2, 2);
}

TEST(ChatPayloadParse, OffsetsOutsideThePayloadParseAsEmpty) {
    Bytes messages = chattest::Messages({{1, "a", "b", "c"}}, 1, false);
    // The entry starts at +8 and its body offset follows the tip and author pairs, 16 bytes
    // further on. The list must stay empty as well, so a refused payload leaves no half-read
    // message.
    PutU32(messages.data() + 8 + 16, 1000);  // body offset past the end
    S_MESSAGES_PARAM m;
    EXPECT_FALSE(ParseMessages(messages, false, m));
    EXPECT_TRUE(m.Messages.empty());

    Bytes count = chattest::Messages({}, 1, false);
    PutU32(count.data(), 0xFFFFFFFFu);  // more entries than bytes
    EXPECT_FALSE(ParseMessages(count, false, m));

    Bytes rooms = chattest::Rooms(0, 0, {{1, u"x", 0, 0, 0, 0}});
    // An offset of 25 plus this length no longer fits a signed 32 bit number, so a range check
    // done in that type would go wrong.
    PutU32(rooms.data() + 12 + 8, 0x7FFFFFFFu);  // title length
    S_CHAT_ROOMS_PARAM r;
    EXPECT_FALSE(ParseChatRooms(rooms, r));
    EXPECT_TRUE(r.Rooms.empty());

    S_DATA_SYNC_PARAM d;
    // These three inputs are shorter than the fixed parts they need: 3 bytes of 10, 20 of 49 and 5
    // of 12.
    EXPECT_FALSE(ParseDataSync(Bytes{1, 0, 0}, d));
    S_RACES_PARAM races;
    EXPECT_FALSE(ParseRaces(Bytes(20, 0xFF), false, races));
    S_ROOM_USERS_PARAM u;
    EXPECT_FALSE(ParseRoomUsers(Bytes(5, 0), u));
}
