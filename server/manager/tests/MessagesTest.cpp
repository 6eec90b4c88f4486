/*
 * Feeds whole mails to the manager and checks what comes out: files in the race folders and the
 * game master's "-" folder, queued mail, counters and log lines. The first line of a mail names
 * the command, the game and the sender's password, and the rest is the body. The fixture's Mail
 * returns true when no reply was needed, so a refusal shows as false plus a reply whose subject
 * names the error. Messages from the game master and the server skip the mail parser and are sent
 * by direct calls.
 */
#include "server/manager/ManagerTurnHost.h"
#include "server/manager/tests/ManagerFixture.h"

using namespace VORLAX_KERNEL;
using namespace managertest;
namespace fs = std::filesystem;

namespace {

class Messages : public ManagerFixture {
protected:
    // Runs f on one race with the game locked. The result comes back by value, so it stays usable
    // after the lock is released.
    template <class F>
    auto Race_(int32_t id, int n, F f) {
        return WithGame(id, [&](Game& g) { return f(g.Races[n]); });
    }
    // Names are sorted because directory iteration has no fixed order. A folder that does not
    // exist counts as empty.
    std::vector<std::string> FilesOf(const fs::path& folder, const std::string& extension) {
        std::vector<std::string> names;
        if (!fs::exists(folder)) return names;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().extension() == extension) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// A mail that ends with a line end gives its body one more, empty, line (the read at its very end).
TEST_F(Messages, AWallReachesEveryRaceAndTheGameMaster) {
    CreateGame("alpha", 3, 7);
    // Words after the password are ignored, trailing spaces are cut, and "#end" closes the body,
    // so "secret" must appear nowhere.
    EXPECT_TRUE(Mail("#wall alpha race1_pw extra words\nHello all   \n#end\nsecret\n"));
    for (int r = 0; r < 3; ++r) {
        const fs::path file = RaceFolder("alpha", r) / "race1007000.wal";
        ASSERT_TRUE(fs::exists(file)) << r;
        // The race's file opens with a line naming the sender and an empty line. The game master's
        // copy below holds the body alone.
        EXPECT_EQ(ReadFile(file), "race1 has written message on vorlax wall.\r\n\r\nHello all\r\n");
        EXPECT_EQ(LastSubjectTo("race" + std::to_string(r) + "@example.org"),
                  "[QMR] {alpha} Turn 7 broadcast message from race1");
    }
    EXPECT_EQ(ReadFile(GameFolder("alpha") / "-" / "race1007000.wal"), "Hello all\r\n");
    const auto copies = MailsAbout("broadcast message from race1");
    // The game master's copy is queued after those of the races, so it is the last match.
    EXPECT_EQ(copies.back().addresses, "gm@example.org");
    EXPECT_EQ(copies.back().codePage, "KOI8");
}

TEST_F(Messages, TheFlameLimitRationsWalls) {
    const int32_t id = CreateGame("alpha", 3, 7, "f", [](Game& g) {
        g.Races[0].flameLimit = 1;
        g.Races[2].flameLimit = -1;
    });
    // The fixture runs SetUpRace after the shape callback, so the limits are written again here
    // and hold whatever setup did to them.
    Race_(id, 0, [](Race& r) { r.flameLimit = 1; });
    Race_(id, 2, [](Race& r) { r.flameLimit = -1; });
    EXPECT_TRUE(Mail("#wall alpha race0_pw\nfirst\n"));
    EXPECT_EQ(Race_(id, 0, [](Race& r) { return r.flameLimit; }), 0);
    // The first wall took the limit from 1 to 0, and at 0 the next is refused. The password was
    // right, so the reply goes to the race's registered address and not to the address the mail
    // came from.
    EXPECT_FALSE(Mail("#wall alpha race0_pw\nsecond\n"));
    EXPECT_EQ(LastSubjectTo("race0@example.org"),
              "Process wall error in alpha.;Right header: #wall <game_name> <password>");
    EXPECT_TRUE(Logged("alpha: [Tue Mar  5 10:00:00 2024] Your race has reached the limit of broadcasts.\n"));
    // Number 001 would have been the second wall's, so its absence shows that nothing was written
    // before the refusal.
    EXPECT_FALSE(fs::exists(RaceFolder("alpha", 1) / "race0007001.wal"));
    // Unlimited races stay unlimited.
    EXPECT_TRUE(Mail("#wall alpha race2_pw\nfree\n"));
    EXPECT_TRUE(Mail("#wall alpha race2_pw\nfree\n"));
    // -1 means no limit and must not be counted down, or it would stop meaning that.
    EXPECT_EQ(Race_(id, 2, [](Race& r) { return r.flameLimit; }), -1);
    // In a finished game the limit does not hold, and still counts down.
    WithGame(id, [](Game& g) {
        g.Completed = true;
        g.Races[1].flameLimit = 3;
    });
    // Race 0 is still at 0 and posts anyway because the game is completed. Race 1 goes from 3 to
    // 2, so the count goes on.
    EXPECT_TRUE(Mail("#wall alpha race0_pw\nlast words\n"));
    EXPECT_TRUE(Mail("#wall alpha race1_pw\nmine\n"));
    EXPECT_EQ(Race_(id, 1, [](Race& r) { return r.flameLimit; }), 2);
}

TEST_F(Messages, PunishedRacesPostNothing) {
    const int32_t id = CreateGame("alpha", 2, 7);
    // The game is in turn 7 and the punishment lasts to turn 9, the number quoted in the log.
    Race_(id, 0, [](Race& r) { r.punishment = 9; });
    EXPECT_FALSE(Mail("#wall alpha race0_pw\nx\n"));
    EXPECT_TRUE(Logged("] Your race is disconnected from game action to 9 turn.\n"));
    EXPECT_FALSE(Mail("#teamwall alpha race0_pw\nx\n"));
    // The log text for #teamwall ends with one more line end than the text searched for after
    // #wall, and Logged looks for the exact characters.
    EXPECT_TRUE(Logged("] Your race is disconnected from game action to 9 turn.\n\n"));
    EXPECT_TRUE(FilesOf(RaceFolder("alpha", 1), ".wal").empty());
}

TEST_F(Messages, TheHundredthWallIsNotWrittenAndTheSenderIsTold) {
    const int32_t id = CreateGame("alpha", 2, 7);
    // With 99 walls already counted, race 1 can take no more. The limit belongs to the receiver,
    // so the sender's own wall and the game master's copy are still written, and the reply counts
    // one missed wall.
    Race_(id, 1, [](Race& r) { r.wallMessagesThisTurn = 99; });
    EXPECT_FALSE(Mail("#wall alpha race0_pw\nmore\n"));
    EXPECT_EQ(LastSubjectTo("race0@example.org"),
              "Your message was not written on 1 wall(s): those races have had their 99 walls this turn.");
    EXPECT_TRUE(FilesOf(RaceFolder("alpha", 1), ".wal").empty());
    EXPECT_EQ(FilesOf(RaceFolder("alpha", 0), ".wal").size(), 1u);
    EXPECT_EQ(FilesOf(GameFolder("alpha") / "-", ".wal").size(), 1u);
}

TEST_F(Messages, TeamWallsReachTheTeamOrTheRacesOfTheSendersCaptains) {
    const int32_t id = CreateGame("alpha", 4, 7, "", [](Game& g) {
        g.Teams.push_back(STeam("reds"));
        g.Teams[0].members = {0, 2};
        g.Races[0].team = 0;
        g.Races[2].team = 0;
        g.Races[3].captainOf = {1, 3};
    });
    EXPECT_TRUE(Mail("#teamwall alpha race0_pw\nteam talk\n"));
    // This mail has no "#end" and finishes with a line end, so the body gains an empty line, seen
    // as the second CR LF.
    EXPECT_EQ(ReadFile(RaceFolder("alpha", 2) / "race0007000.wal"),
              "race0 has written message on vorlax teams wall.\r\n\r\nteam talk\r\n\r\n");
    EXPECT_TRUE(fs::exists(RaceFolder("alpha", 0) / "race0007000.wal"));
    EXPECT_FALSE(fs::exists(RaceFolder("alpha", 1) / "race0007000.wal"));
    // Without a team: every race its captains lead.
    EXPECT_TRUE(Mail("#teamwall alpha race1_pw\ncaptain's talk\n"));
    // Race 1 has no team, but race 3 is captain of races 1 and 3. The message goes to both, the
    // sender included, and race 0 gets nothing.
    EXPECT_TRUE(fs::exists(RaceFolder("alpha", 1) / "race1007000.wal"));
    EXPECT_TRUE(fs::exists(RaceFolder("alpha", 3) / "race1007000.wal"));
    EXPECT_FALSE(fs::exists(RaceFolder("alpha", 0) / "race1007000.wal"));
    // A race no captain names reaches only the game master.
    WithGame(id, [](Game& g) { g.Races[3].captainOf.clear(); });
    EXPECT_TRUE(Mail("#teamwall alpha race3_pw\nalone\n"));
    for (int r = 0; r < 4; ++r) EXPECT_FALSE(fs::exists(RaceFolder("alpha", r) / "race3007000.wal")) << r;
    // The number is 002 because the game master's copies share one counter per game: race0 took
    // 000 and race1 took 001.
    EXPECT_TRUE(fs::exists(GameFolder("alpha") / "-" / "race3007002.wal"));
}

TEST_F(Messages, HypercastsReachTheRacesThatSeeTheTarget) {
    const int32_t id = CreateGame("alpha", 3, 7);
    WithGame(id, [](Game& g) {
        g.Planets[2].owner = 2;  // each race sees its own planet only
    });
    // P1 belongs to race 1, and a race can only send from a planet of its own, so the reply shows
    // the correct header.
    EXPECT_FALSE(Mail("#hypercast alpha race0_pw P1 P2\nnot mine\n"));
    EXPECT_EQ(LastSubjectTo("race0@example.org"),
              "Process hypercast error in alpha.;Right header: #hypercast <game_name> <password> <planet_from> "
              "<planet_to>");
    EXPECT_TRUE(Mail("#hypercast alpha race0_pw P0 P2\nping\n"));
    // The receivers are not written down as fixed numbers. They are taken from SeesPlanet, and a
    // file must exist for exactly the races that see P2.
    const auto seers = WithGame(id, [](Game& g) {
        std::vector<bool> sees;
        for (const Race& r : g.Races) sees.push_back(r.SeesPlanet(2));
        return sees;
    });
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(fs::exists(RaceFolder("alpha", r) / "race0007000.hyp"), static_cast<bool>(seers[r])) << r;
    // The comparison above would also hold if no race saw the planet, so the owner's file is
    // required separately.
    ASSERT_TRUE(fs::exists(RaceFolder("alpha", 2) / "race0007000.hyp"));
    EXPECT_EQ(ReadFile(RaceFolder("alpha", 2) / "race0007000.hyp"),
              "Hypercast have got on planet P2 from planets P0 (#0) from race race0.\r\n\r\nping\r\n\r\n");
    EXPECT_EQ(LastSubjectTo("race2@example.org"), "[QMR] {alpha} Turn 7 hypercast from P0 (#0) (race0) to P2 (race2)");
    // The limit is again the receiver's: with 999 hypercasts counted, race 2 gets no second file
    // and the sender gets a reply.
    WithGame(id, [](Game& g) { g.Races[2].hypercastsThisTurn = 999; });
    EXPECT_FALSE(Mail("#hypercast alpha race0_pw P0 P2\nagain\n"));
    EXPECT_FALSE(fs::exists(RaceFolder("alpha", 2) / "race0007001.hyp"));
}

TEST_F(Messages, PrivateMailBetweenGamesLeavesAReceiptWithTheSender) {
    CreateGame("alpha", 2, 7);
    CreateGame("beta", 2, 3);
    // The header gives the receiving game and race first, then the sender's game and password. The
    // password alone identifies race0 of beta.
    EXPECT_TRUE(Mail("#mail alpha race1 beta race0_pw\nHi there\n"));
    // The file name carries the sender's game and race but the receiver's turn, 7. The receipt
    // below lies in the sender's folder and uses beta's turn, 3.
    const fs::path file = RaceFolder("alpha", 1) / "beta-race0007000.prv";
    ASSERT_TRUE(fs::exists(file));
    // The first line is shaped like a #mail header leading back to the sender, without a password.
    EXPECT_EQ(ReadFile(file),
              ">#mail beta race0 alpha \r\n\talpha turn 7 Private message for race1 from race0 (beta) \r\n\r\nHi "
              "there\r\n\r\n");
    EXPECT_EQ(LastSubjectTo("race1@example.org"), "[QMR] {alpha} Turn 7 private message for race1 from race0 (beta)");
    const fs::path receipt = RaceFolder("beta", 0) / "Check003000.prv";
    ASSERT_TRUE(fs::exists(receipt));
    EXPECT_EQ(ReadFile(receipt),
              "Your letter from race race0 in the game beta has been processed successfully.\r\nProcessing date/time "
              "is: Tue Mar  5 10:00:00 2024\r\n");
    EXPECT_EQ(LastSubjectTo("race0@example.org"), "[QMR] {beta} Turn 3. Your message has been processed successfully.");
}

// A faulty mail and the subject of the reply it must get, which contains the reason and, for most
// faults, the correct header after a semicolon.
struct ReplyCase {
    const char* mail;
    const char* subject;
};

TEST_F(Messages, FaultyMessageMailsGetTheirReplies) {
    CreateGame("alpha", 2, 7);
    // In #mail the fourth word is the sender's game, and an unknown one is named in the reply. An
    // unknown receiving game in the second word, sent with a wrong password, gets only the general
    // error.
    const ReplyCase cases[] = {
        {"#mail alpha race1 alpha\n",
         "Need more arguments in mail header;Right header: #mail <game_name> <race_name> <game_name> <password>"},
        {"#mail alpha race1 alpha wrong\n",
         "Process private mail error;Right header: #mail <game_name> <race_name> <game_name> <password>"},
        {"#mail nosuch race1 alpha wrong\n",
         "Process private mail error;Right header: #mail <game_name> <race_name> <game_name> <password>"},
        {"#mail alpha race1 nosuch pw\n", "Unknown game nosuch."},
        {"#anonymously alpha race1 alpha\n",
         "Need more arguments in anonymous mail header;Right header: #anonymously <game_name> <race_name> "
         "<game_name> <password>"},
        {"#anonymously alpha race1 alpha wrong\n",
         "Process anonymous mail error;Right header: #anonymously <game_name> <race_name> <game_name> <password>"},
        {"#wall alpha\n", "Need more arguments in 'wall' mail header;Right header: #wall <game_name> <password>"},
        {"#wall alpha wrong\n", "Process wall error in alpha.;Right header: #wall <game_name> <password>"},
        {"#teamwall alpha\n",
         "Need more arguments in 'teamwall' mail header;Right header: #teamwall <game_name> <password>"},
        {"#hypercast alpha pw P0\n",
         "Need more arguments in 'hypercast' mail header;Right header: #hypercast <game_name> <password> "
         "<planet_from> <planet_to>"},
        {"#treaty alpha pw\n",
         "Need more arguments in treaty header;Right header: #treaty <game_name> <password> <race_name1> "
         "[<race_name2> ... <race_nameN>]"},
        {"#treaty alpha wrong race1\n",
         "Process treaty error;Right header: #treaty <game_name> <password> <race_name1> [<race_name2> ... "
         "<race_nameN>]"},
        {"#wall nosuch pw\n", "Unknown game nosuch."},
    };
    for (const ReplyCase& c : cases) {
        EXPECT_FALSE(Mail(c.mail)) << c.mail;
        // With no valid password there is no race to answer, so replies go to the address the mail
        // came from, which is the default sender of Mail.
        EXPECT_EQ(LastSubjectTo("player@example.org"), c.subject) << c.mail;
    }
    // The unknown recipient race is told to the sender's registered address.
    EXPECT_FALSE(Mail("#mail alpha nobody alpha race0_pw\nx\n"));
    // Here the password is valid and only the recipient is unknown, so the reply goes to the
    // race's own address.
    EXPECT_EQ(LastSubjectTo("race0@example.org"),
              "Process private mail error;Right header: #mail <game_name> <race_name> <game_name> <password>");
    // The password tried in the cases above was "wrong"; a rejected password must not end up in
    // the log.
    EXPECT_FALSE(Logged("wrong"));
}

TEST_F(Messages, AnonymousMailHidesTheSenderButNotFromTheZombiesLog) {
    CreateGame("alpha", 2, 7);
    CreateGame("beta", 2, 3);
    EXPECT_TRUE(Mail("#anonymously alpha race1 beta race0_pw\nguess who\n"));
    const fs::path file = RaceFolder("alpha", 1) / "Unknown007000.prv";
    ASSERT_TRUE(fs::exists(file));
    // Neither the file name nor the text names the sender, and the line leading back to the sender
    // in ordinary private mail is absent.
    EXPECT_EQ(ReadFile(file), "\talpha turn 7 Private message for race1 from Unknown \r\n\r\nguess who\r\n\r\n");
    EXPECT_EQ(LastSubjectTo("race1@example.org"), "[QMR] {alpha} Turn 7 private message for race1 from Unknown");
    // The true sender and game are recorded here, with the receiver and the time, so the message
    // can still be traced.
    EXPECT_EQ(m_manager->GetZombiesLog().Lines().back(),
              "alpha (turn 7), \"race1\" has received an anonymous message from \"race0\" in game \"beta\" at Tue Mar  "
              "5 10:00:00 2024");
    // Ordinary private mail would have left this receipt; anonymous mail leaves none.
    EXPECT_FALSE(fs::exists(RaceFolder("beta", 0) / "Check003000.prv"));
}

TEST_F(Messages, TheGameMasterWritesToWallsOrToChosenRaces) {
    const int32_t id = CreateGame("alpha", 3, 7, "", [](Game& g) { g.Races[2].isOut = true; });
    // An empty list of races means a wall message to the races still in the game, so race 2, which
    // is out, gets no file.
    m_manager->Messages().SendGMMessage(id, "Attention", {});
    // Unlike mailed walls, this text keeps bare line feeds and gains no line end after
    // "Attention".
    EXPECT_EQ(ReadFile(RaceFolder("alpha", 0) / "GM_007000.wal"),
              "{alpha} Turn 7 broadcast message from GM.\n\nAttention");
    EXPECT_TRUE(fs::exists(RaceFolder("alpha", 1) / "GM_007000.wal"));
    EXPECT_FALSE(fs::exists(RaceFolder("alpha", 2) / "GM_007000.wal"));
    EXPECT_EQ(ReadFile(GameFolder("alpha") / "-" / "GM007000.wal"), "Attention");
    EXPECT_EQ(LastSubjectTo("race0@example.org"), "[QMR] {alpha} Turn 7 broadcast message from GM");

    // With names given, the text goes out as private messages. A name that matches no race is
    // passed over without stopping the others.
    m_manager->Messages().SendGMMessage(id, "Just you\n", {"race1", "nobody"});
    EXPECT_EQ(ReadFile(RaceFolder("alpha", 1) / "alpha-GM_007000.prv"),
              "{alpha} Turn 7 private message for race1 from GM.\n\nJust you\n");
    EXPECT_EQ(LastSubjectTo("race1@example.org"), "[QMR] {alpha} Turn 7 private message for race1 from GM (alpha)");
    EXPECT_FALSE(fs::exists(RaceFolder("alpha", 0) / "alpha-GM_007000.prv"));
    // Private messages add no game master's copy, so the one from the broadcast is still the only
    // one.
    EXPECT_EQ(FilesOf(GameFolder("alpha") / "-", ".wal").size(), 1u);
    // 0 is no valid game handle, and the call has to return without harm. There is nothing to
    // compare afterwards.
    m_manager->Messages().SendGMMessage(0, "nobody hears", {});
}

TEST_F(Messages, TheServerSpeaksThroughTheTurnHost) {
    const int32_t id = CreateGame("alpha", 2, 7, "", [](Game& g) { g.Races[1].address.clear(); });
    WithGame(id, [&](Game& g) {
        // Hypercasts go to the races that see the target planet, so visibility is refreshed before
        // one is sent.
        g.UpdatePlanetVisibility();
        ManagerTurnHost host(*m_manager);
        // The calls go through the interface, so the test covers ManagerTurnHost's overrides the
        // way a user of ITurnHost reaches them.
        VORLAX_TURN::ITurnHost& access = host;
        access.SendServerBroadcast(g, "Storm ahead", "Tournament table");
        access.SendServerMessage(g, "For you", 0);
        access.SendServerHypercast(g, "From the depths", 0, 0);
        // The game has only races 0 and 1, so race number 9 is refused with false.
        EXPECT_FALSE(m_manager->Messages().SendServerMessage(g, "nobody", 9));
    });
    // The two texts of the broadcast become two lines. The races' files use CR LF, while the game
    // master's copy keeps plain line feeds and has no opening line.
    EXPECT_EQ(ReadFile(RaceFolder("alpha", 0) / "Server007000.wal"),
              "Server has written message on vorlax wall.\r\n\r\nStorm ahead\r\nTournament table\r\n");
    // A race without an address gets its wall file but no mail.
    EXPECT_TRUE(fs::exists(RaceFolder("alpha", 1) / "Server007000.wal"));
    EXPECT_EQ(ReadFile(GameFolder("alpha") / "-" / "GM007000.wal"), "Storm ahead\nTournament table\n");
    // For the server, the line leading back names "Server" as the race and the same game on both
    // sides.
    EXPECT_EQ(ReadFile(RaceFolder("alpha", 0) / "Server007000.prv"),
              ">#mail alpha Server alpha \r\n\talpha turn 7 Private message for race0 from Server (alpha) \r\n\r\nFor "
              "you\r\n");
    EXPECT_EQ(ReadFile(RaceFolder("alpha", 0) / "Server007000.hyp"),
              "Hypercast have got on planet P0 from planets P0 (#0) from Server.\r\n\r\nFrom the depths\r\n");
    EXPECT_TRUE(MailsAbout("race1").empty() || LastSubjectTo("race1@example.org").empty());
}

}  // namespace
