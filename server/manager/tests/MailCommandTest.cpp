/*
 * Feeds mail texts to the manager's message processing and checks what they do to the game, which
 * files they store and which replies go out. A test writes a mail to a file through Process, then
 * looks at the returned flags, the game, the pending folder, the outbox and the log. Orders for
 * the current turn are applied at once, orders for a later turn are stored until that turn is
 * made, and faulty ones are answered with a reply. The last test covers finding the game name in a
 * mail without processing it.
 */
#include "server/kernel/SecureFile.h"
#include "server/manager/tests/ManagerFixture.h"

using namespace VORLAX_KERNEL;
using namespace managertest;
namespace fs = std::filesystem;

namespace {

class MailCommands : public ManagerFixture {
protected:
    // Collects what ProcessFile returns and two of the flags it sets. The third, anonymous, is not
    // passed on to the tests.
    struct Outcome {
        bool handled;
        bool delivered;
        bool report;
    };
    // The default sender differs from the races' registered addresses, so a test can tell a reply
    // to the sender from one to the race.
    Outcome Process(const std::string& text, const std::string& sender = "player@example.org") {
        const fs::path file = m_tmp.Path() / ("mail" + std::to_string(m_next++) + ".txt");
        WriteFile(file, text);
        // The braces set all three flags to false, so a test never reads a leftover value if the
        // call leaves one unset.
        Outcome o{};
        bool anonymous = false;
        o.handled = m_manager->Messages().ProcessFile(file.string(), sender, o.delivered, o.report, anonymous);
        return o;
    }
    // The subject of the last reply mail, "" when none was sent.
    std::string LastReply(const std::string& to = "player@example.org") {
        const auto mails = Mails();
        // Walks from the newest mail to the oldest, so that with several mails to one address the
        // latest counts.
        for (auto it = mails.rbegin(); it != mails.rend(); ++it)
            if (it->addresses == to) return it->subject;
        return "";
    }
    std::string PlanetName(int32_t id, int n) {
        return WithGame(id, [&](Game& g) { return g.GetPlanet(n).name; });
    }
    // Numbers the mail files, so that a second mail in the same test does not overwrite the first.
    int m_next = 0;
};

TEST_F(MailCommands, AnOrderMailAppliesTheOrdersAndMailsTheListing) {
    const int32_t id = CreateGame("alpha", 2, 7);
    // Both the command and the game name are written in another case than the real ones and are
    // still understood. The listing rac00700.irp has three letters of the race name, turn 007 and
    // 00, and it is mailed to the race's registered address while the sender gets nothing.
    const Outcome o = Process("#ORDER Alpha race0_pw\nN P0 Capital7\n#end\n");
    EXPECT_TRUE(o.handled);
    EXPECT_FALSE(o.delivered);
    EXPECT_EQ(PlanetName(id, 0), "Capital7");
    EXPECT_TRUE(fs::exists(RaceFolder("alpha", 0) / "rac00700.irp"));
    ASSERT_FALSE(Mails().empty());
    EXPECT_EQ(Mails().back().addresses, "race0@example.org");
    EXPECT_EQ(LastReply(), "");
    // The change is saved with the game.
    Start();
    // The game is opened by name here because the old handle came from before the restart. The
    // planet name must therefore have been read from disk.
    EXPECT_EQ(PlanetName(m_manager->Table().OpenGame("alpha"), 0), "Capital7");
}

struct ReplyCase {
    const char* mail;
    const char* subject;
    // A reply goes to the registered address of the race the password names, else to the sender.
    const char* to = "player@example.org";
};

// At turn 7 an order for turn 6 is too early, 11 is too far ahead and x is no number; all three
// get the same reply. Once the password has named a race, the reply goes to that race's address,
// otherwise to the sender. An unknown game is quoted as it was typed.
TEST_F(MailCommands, FaultyOrderMailsGetTheirReplies) {
    CreateGame("alpha", 2, 7);
    const ReplyCase cases[] = {
        {"#order alpha\n", "Need more arguments in orders header;Right header: #order <game_name> <password>"},
        {"#order nosuch pw\n", "Unknown game nosuch."},
        {"#order NoSuch pw\n", "Unknown game NoSuch."},
        {"#order alpha race0_pw turn 6\n", "[QMR] {alpha} Turn number out of range.;Current turn: 7",
         "race0@example.org"},
        {"#order alpha race0_pw turn x\n", "[QMR] {alpha} Turn number out of range.;Current turn: 7",
         "race0@example.org"},
        {"#order alpha race0_pw turn 11\n", "[QMR] {alpha} Turn number out of range.;Current turn: 7",
         "race0@example.org"},
        {"#order alpha wrong_pw\nN P0 X\n",
         "[QMR] {alpha} Process order error.;Right header: #order <game_name> <password> [turn <turn_number>]"},
        {"#order ../alpha pw\n", "Unknown game ../alpha."},
    };
    for (const ReplyCase& c : cases) {
        const size_t before = Mails().size();
        EXPECT_FALSE(Process(c.mail).handled) << c.mail;
        // Exactly one mail must be added. Without this check the next line could pick up the reply
        // to the case before.
        ASSERT_EQ(Mails().size(), before + 1) << c.mail;
        const auto reply = Mails().back();
        EXPECT_EQ(reply.subject, c.subject) << c.mail;
        EXPECT_EQ(reply.addresses, c.to) << c.mail;
        EXPECT_EQ(reply.codePage, "ansi");
        // The reply carries its own text, never the mail that was received.
        const std::string body = ReadFile(Outbox() / reply.file);
        EXPECT_EQ(body.find(c.mail), std::string::npos) << body;
        EXPECT_NE(body.find(std::string(c.subject).substr(0, 10)), std::string::npos) << body;
    }
    EXPECT_TRUE(Logged("alpha: [Tue Mar  5 10:00:00 2024] Turn number out of range in order from race \"race0\".\n"));
    EXPECT_TRUE(Logged("nosuch: [Tue Mar  5 10:00:00 2024] Unknown game nosuch.\n"));
    EXPECT_TRUE(Logged("Probably incorrect password #"));
    // The log records the failed attempt but must not contain the password that was typed.
    EXPECT_FALSE(Logged("wrong_pw"));
}

// Having nothing to do counts as handled, so these mails give true and no reply. Without a sender
// address the unknown game still gives false, but there is nobody to answer. The one check for an
// empty outbox covers all four mails.
TEST_F(MailCommands, SilentMailsAndSendersWithoutAddressGetNoReply) {
    CreateGame("alpha", 2, 7);
    EXPECT_TRUE(Process("\n#order alpha race0_pw\n").handled);  // an empty first line
    EXPECT_TRUE(Process("hello there\n").handled);              // no command
    EXPECT_TRUE(Process("").handled);
    EXPECT_FALSE(Process("#order nosuch pw\n", "").handled);
    EXPECT_TRUE(Mails().empty());
    bool delivered = true, report = true, anonymous = true;
    EXPECT_FALSE(m_manager->Messages().ProcessFile((m_tmp.Path() / "missing").string(), "a@x.org", delivered, report,
                                                   anonymous));
}

TEST_F(MailCommands, ACapitalTurnWordMeansTheCurrentTurn) {
    const int32_t id = CreateGame("alpha", 2, 7);
    // Only the lower-case word turn is read as a turn number. Had Turn 9 been taken as one, the
    // order would have been stored for turn 9 and P1 would still have its old name.
    EXPECT_TRUE(Process("#order alpha race1_pw Turn 9\nN P1 Now\n").handled);
    EXPECT_EQ(PlanetName(id, 1), "Now");
    EXPECT_TRUE(Process("#order alpha race1_pw turn 7\nN Now Seven\n").handled);
    EXPECT_EQ(PlanetName(id, 1), "Seven");
}

TEST_F(MailCommands, OrdersForALaterTurnAreStoredAndAcknowledged) {
    const int32_t id = CreateGame("alpha", 2, 7);
    const std::string mail = "#order alpha race1_pw turn 8\nN P1 Later\n#END\nnot copied\n";
    EXPECT_TRUE(Process(mail).handled);
    const fs::path stored = GameFolder("alpha") / "pending" / "8_race1.ord";
    // The stored copy keeps the header and runs up to and including the #END line, whatever its
    // case; the text after it is dropped. The file name joins the turn and the race, so each race
    // has one stored order for a turn.
    EXPECT_EQ(ReadFile(stored), "#order alpha race1_pw turn 8\nN P1 Later\n#END\n");
    EXPECT_EQ(PlanetName(id, 1), "P1");
    const fs::path notice = RaceFolder("alpha", 1) / "race1_8.pnd";
    EXPECT_EQ(ReadFile(notice),
              "Order accepted and will be carried out in turn 8.\r\nPrevious order for that turn was cancelled.\r\n");
    const auto acks = MailsAbout("[QMR] {alpha} Pending order");
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(acks[0].addresses, "race1@example.org");
    EXPECT_EQ(acks[0].codePage, "KOI8");
    EXPECT_EQ(acks[0].archiver, "");

    // A second order for the turn replaces the first.
    EXPECT_TRUE(Process("#order alpha race1_pw turn 8\nN P1 Again\n").handled);
    EXPECT_EQ(ReadFile(stored), "#order alpha race1_pw turn 8\nN P1 Again\n");
    // Turn 10 is three ahead of the current 7 and is accepted, while the test of faulty mails has
    // 11 refused.
    EXPECT_TRUE(Process("#order alpha race1_pw turn 10\nN P1 Far\n").handled);
    EXPECT_TRUE(fs::exists(GameFolder("alpha") / "pending" / "10_race1.ord"));

    // A wrong password stores nothing.
    EXPECT_FALSE(Process("#order alpha nobody turn 8\n").handled);
    EXPECT_EQ(LastReply(),
              "[QMR] {alpha} Process order error.;Right header: #order <game_name> <password> [turn <turn_number>]");
}

// The helper's last turn is 9, yet an order for turn 9 is refused and one for 8 is stored, so for
// stored orders the last turn itself is not covered. The file and the reply go under race0, the
// race the password belongs to.
TEST_F(MailCommands, TemporaryPasswordsStoreOnlyOrdersForTurnsTheyCover) {
    CreateGame("alpha", 2, 7, "", [](Game& g) {
        STempPassword helper;
        helper.raceName = "race0";
        helper.text = "helper";
        helper.firstTurn = 7;
        helper.lastTurn = 9;
        g.TempPasswords["helper"] = helper;
    });
    EXPECT_TRUE(Process("#order alpha helper turn 8\nN P0 Helped\n").handled);
    EXPECT_TRUE(fs::exists(GameFolder("alpha") / "pending" / "8_race0.ord"));
    EXPECT_FALSE(Process("#order alpha helper turn 9\nN P0 Late\n").handled);
    EXPECT_EQ(LastReply("race0@example.org"),
              "[QMR] {alpha} The password will not be valid in turn 9. The order was cancelled.");
    EXPECT_FALSE(fs::exists(GameFolder("alpha") / "pending" / "9_race0.ord"));
}

TEST_F(MailCommands, AStoredOrderIsCarriedOutWhenItsTurnIsMade) {
    const int32_t id = CreateGame("alpha", 2, 7);
    EXPECT_TRUE(Process("#order alpha race0_pw turn 8\nN P0 Eight\n").handled);
    int32_t turn = 0;
    // Making the turn moves the game from 7 to 8, which is when the stored order is applied. The
    // file is then kept with the ending .bak in place of .ord.
    ASSERT_TRUE(m_manager->Turns().MakeTurn(id, turn));
    EXPECT_EQ(PlanetName(id, 0), "Eight");
    EXPECT_TRUE(fs::exists(GameFolder("alpha") / "pending" / "8_race0.bak"));
}

// The delivered flag depends on the kind of command, even when its arguments name nothing real, as
// x y do here. Queries and orders leave it false.
TEST_F(MailCommands, MessageCommandsAreFlaggedAsDelivered) {
    for (const char* command : {"#mail", "#anonymously", "#teamwall", "#wall", "#hypercast", "#treaty"}) {
        const Outcome o = Process(std::string(command) + " x y\n");
        EXPECT_TRUE(o.delivered) << command;
    }
    EXPECT_FALSE(Process("#query list\n").delivered);
    EXPECT_FALSE(Process("#order x\n").delivered);
}

struct GameNameCase {
    const char* text;
    const char* name;
};

// Blank lines and plain text are passed over, and so is #wall, which has no second word. The
// second word is taken as it stands: from a query for gamma the answer is game. No command at all
// gives an empty name.
TEST_F(MailCommands, TheGameOfAMailIsTheSecondWordOfItsFirstCommandLine) {
    const GameNameCase cases[] = {
        {"\n\n#ORDER Alpha pw\n", "Alpha"},
        {"#wall\n#mail beta Race beta pw\n", "beta"},
        {"hello\n#query game gamma pw\n", "game"},
        {"no command here\n", ""},
        {"", ""},
    };
    for (const GameNameCase& c : cases) {
        const fs::path file = m_tmp.Path() / "m.txt";
        WriteFile(file, c.text);
        // Set to the opposite of what is expected, so the check fails if the call does not write
        // the flag. An empty name alone would not tell a mail without a command from a file that
        // cannot be read.
        bool cannotOpen = true;
        EXPECT_EQ(GameQueries::GetMailGameName(file.string(), cannotOpen), c.name) << c.text;
        EXPECT_FALSE(cannotOpen);
    }
    bool cannotOpen = false;
    EXPECT_EQ(GameQueries::GetMailGameName((m_tmp.Path() / "none").string(), cannotOpen), "");
    EXPECT_TRUE(cannotOpen);
}

}  // namespace
