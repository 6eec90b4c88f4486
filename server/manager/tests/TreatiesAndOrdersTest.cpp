/*
 * Checks what races can change by mail: their address, packer, code page and passwords, whom they
 * trust, the life of a treaty, and report requests. An order goes in as a mailed text, the manager
 * writes a listing into the race's folder, and the verdict is cut out of that listing and compared
 * exactly. Where a verdict alone proves too little, the game's fields, the files in the race
 * folders or the queued mails are looked at as well. The orders inside one test build on each
 * other, so their sequence matters, and the dates and id collisions checked rely on a clock that
 * stands still.
 */
#include <regex>

#include "server/kernel/KernelText.h"
#include "server/manager/tests/ManagerFixture.h"

using namespace VORLAX_KERNEL;
using namespace managertest;
namespace fs = std::filesystem;

namespace {

// Turns an order line into its verdict, so that a test reads as a list of orders and answers. The
// verdict keeps its leading blank and dash where the listing has them, which is why the expected
// strings differ in their first characters.
class OptionOrders : public ManagerFixture {
protected:
    // Runs one order line for race n with its own password (or the given one) and returns its verdict.
    std::string Order(int n, const std::string& line, const std::string& password = "") {
        // An empty password stands for the race's own, so an order with a truly empty password
        // cannot be sent through this helper.
        const std::string pw = password.empty() ? "race" + std::to_string(n) + "_pw" : password;
        EXPECT_TRUE(Mail("#order alpha " + pw + "\n" + line + "\n#end\n")) << line;
        // The verdict stands behind the echoed line in the newest listing.
        std::string listing;
        // Listings pile up over the orders of a test. The write time picks the one the last mail
        // produced, whatever order the directory is walked in.
        fs::file_time_type newest = fs::file_time_type::min();
        for (const auto& e : fs::directory_iterator(RaceFolder("alpha", n)))
            if (e.path().extension() == ".irp" && e.last_write_time() >= newest) {
                newest = e.last_write_time();
                listing = ReadFile(e.path());
            }
        // The echo is the order's words, each with a blank, padded to 50 columns; the verdict follows.
        size_t echoed = 0;
        // For "O PACK zip" this gives 2 + 5 + 4 = 11, so the padding decides and the verdict
        // starts at column 50. The five addresses of the first test give 81, past the padding, and
        // the verdict starts there.
        std::istringstream split(line);
        for (std::string word; split >> word;) echoed += word.size() + 1;
        std::istringstream lines(listing);
        // Stays in place when no line echoes the order, so a comparison fails with a readable
        // text. If several lines match, the last one counts.
        std::string verdict = "<no line in listing>";
        for (std::string l; std::getline(lines, l);) {
            // Listings end their lines with CR LF and getline removes only the LF; a CR left
            // behind would spoil every exact comparison.
            if (!l.empty() && l.back() == '\r') l.pop_back();
            // Handlers may change the case of the words they read.
            if (l.size() >= echoed && EqualsNoCase(l.substr(0, line.size() + 1), line + " "))
                verdict = l.substr(std::max<size_t>(50, echoed));
        }
        return verdict;
    }
    // The id sits in value1, which is converted to unsigned because the orders and file names
    // print it that way. A missing treaty makes at() throw instead of returning a stale id.
    uint32_t TreatyId(int32_t id, size_t n = 0) {
        return WithGame(id, [&](Game& g) { return static_cast<uint32_t>(g.Treaties.at(n).value1); });
    }
    // The tests below meet 0 while signatures are missing, 1 once every party has signed, 2 after
    // a refusal and 3 after a break.
    int32_t TreatyStatus(int32_t id, size_t n = 0) {
        return WithGame(id, [&](Game& g) { return g.Treaties.at(n).value2; });
    }
    int32_t m_id = 0;
};

TEST_F(OptionOrders, AddressPackCodeAndPasswordOrdersChangeTheRace) {
    // The ban list and host settings are set before Start, so that the manager started there works
    // with them.
    WriteFile(Root() / "ban.lst", "spam.example.com\n");
    m_settings = FixedHostSettings("gm@example.org", "Server@Example.org", "stat@example.org");
    Start();
    m_id = CreateGame("alpha", 3, 7);
    // One usable address is enough for OK, and the others are dropped silently: here the first and
    // last of five remain. The server's own address and the banned host are written in a different
    // case from the settings and the list, so both must be matched without regard to case.
    EXPECT_EQ(Order(0, "O ADDR new@x.org bad_@a_b.org server@example.org x@SPAM.example.com second@y.org"), " - OK");
    EXPECT_EQ(WithGame(m_id, [](Game& g) { return g.Races[0].address; }), "new@x.org second@y.org");
    // Neither address is usable, so the order is refused as a whole.
    EXPECT_EQ(Order(0, "O ADDR a@b_c.org @x.org"), " - Invalid address");
    EXPECT_EQ(Order(0, "O PACK zip"), " - OK");
    EXPECT_EQ(Order(0, "O PACK rar"), " - Packer type not supported");
    EXPECT_EQ(Order(0, "O CODE ALT"), " - OK");
    EXPECT_EQ(WithGame(m_id, [](Game& g) { return g.Races[0].codepage; }), "ALT");
    EXPECT_EQ(Order(0, "O CODE latin"), " - Invalid coding name");
    EXPECT_EQ(Order(0, "O COLOUR red"), " - Invalid option COLOUR");
    EXPECT_EQ(Order(0, "O"), " - Invalid arguments list");
    const std::string verdict = Order(1, "O PASS secret");
    // The server puts digits before the word the player chose, so the pattern is checked first and
    // the exact value is then compared with the one stored in the game.
    EXPECT_TRUE(std::regex_match(verdict, std::regex("New password: [0-9]+_secret"))) << verdict;
    const std::string password = WithGame(m_id, [](Game& g) { return g.Races[1].password; });
    EXPECT_EQ("New password: " + password, verdict);
    const auto zombies = m_manager->GetZombiesLog().Lines();
    EXPECT_TRUE(std::any_of(zombies.begin(), zombies.end(), [](const std::string& l) {
        return l.find("Password for race \"race1\" was changed from \"player@example.org\"") != std::string::npos;
    }));
    // The change is logged with the address it came from, but the new password must not appear in
    // any line of that log.
    for (const std::string& l : zombies) EXPECT_EQ(l.find("secret"), std::string::npos) << l;
}

TEST_F(OptionOrders, AddressChangesCanBeLockedByTheGame) {
    m_id = CreateGame("alpha", 2, 7, "", [](Game& g) { g.AddrDisabled = true; });
    // A locked option gets the same answer as an unknown one such as COLOUR.
    EXPECT_EQ(Order(0, "O ADDR new@x.org"), " - Invalid option ADDR");
}

TEST_F(OptionOrders, TemporaryPasswordsGiveOrdersButNotTheRace) {
    m_id = CreateGame("alpha", 2, 7);
    const std::string made = Order(0, "O TEMPPASS helper");
    std::smatch m;
    // Without a count the password lasts five turns: made on turn 7, it names turn 12 as its end,
    // so turn 11 is the last one it works on.
    ASSERT_TRUE(std::regex_match(made, m, std::regex("New temporary password: ([0-9]+_helper) enable until 12 turn")))
        << made;
    const std::string helper = m[1];
    // The helper gives orders...
    EXPECT_EQ(Order(0, "N P0 Helped", helper), " - OK");
    // ...but cannot take over the race.
    for (const char* line :
         {"O ADDR thief@evil.org", "O PACK ZIP", "O CODE koi8", "O TRUSTON race1", "O TREATY SIGN 1"})
        EXPECT_EQ(Order(0, line, helper), " - Not allowed with a temporary password") << line;
    EXPECT_EQ(WithGame(m_id, [](Game& g) { return g.Races[0].address; }), "race0@example.org");
    // PASS with a helper's password changes that password only.
    const std::string changed = Order(0, "O PASS other", helper);
    EXPECT_TRUE(std::regex_match(changed, std::regex("New password: [0-9]+_other"))) << changed;
    EXPECT_EQ(WithGame(m_id, [](Game& g) { return g.Races[0].password; }), "race0_pw");
    // The temporary passwords are keyed by their text, so changing one must remove the old key, or
    // the helper would hold two.
    EXPECT_EQ(WithGame(m_id, [&](Game& g) { return g.TempPasswords.count(helper); }), 0u);

    // Valid from this turn up to, not including, the last: a count of 0 is never valid.
    const std::string never = Order(0, "O TEMPPASS never 0");
    EXPECT_TRUE(std::regex_match(never, std::regex("New temporary password: [0-9]+_never enable until 7 turn")))
        << never;
    // Race 1 never made a password x, yet removing it is answered with Ok. Race 0's REMOVEALL then
    // clears both the changed helper password and the one with a count of 0.
    EXPECT_EQ(Order(1, "O TEMPPASS x REMOVE"), " - Ok");
    EXPECT_EQ(Order(0, "O TEMPPASS REMOVEALL"), " - Ok");
    EXPECT_EQ(WithGame(m_id, [](Game& g) { return g.TempPasswords.size(); }), 0u);
}

TEST_F(OptionOrders, ARaceHoldsABoundedNumberOfTemporaryPasswords) {
    m_id = CreateGame("alpha", 2, 7);
    // The same word is sent each time and still uses up a place, so repeating a word does not get
    // round the limit.
    for (size_t i = 0; i < kMaxTemporaryPasswords; ++i)
        EXPECT_EQ(Order(0, "O TEMPPASS h").rfind("New temporary password: ", 0), 0u) << i;
    EXPECT_EQ(Order(0, "O TEMPPASS h"), " - Too many temporary passwords");
}

TEST_F(OptionOrders, TrustIsListedGivenAndTakenBack) {
    m_id = CreateGame("alpha", 3, 7);
    EXPECT_EQ(Order(0, "O TRUSTON"), "Currently you trust no one.");
    // A race naming itself is skipped without an error: race0 is missing from the list that
    // follows.
    EXPECT_EQ(Order(0, "O TRUSTON race1 race0 race2"), " - OK");
    EXPECT_EQ(Order(0, "O TRUSTON"), "You trust the following races: race1,race2.");
    EXPECT_EQ(Order(0, "O TRUSTON nobody"), "Incorrect trustee race name: nobody");
    EXPECT_EQ(Order(0, "O TRUSTOFF race1"), " - OK");
    EXPECT_EQ(Order(0, "O TRUSTOFF race1"), "You were not trusting the race1 race anyway.");
    // Without names TRUSTOFF drops everyone left, here race2.
    EXPECT_EQ(Order(0, "O TRUSTOFF"), " - Currently you trust no one.");
    // With H among the game's options the trust order is answered as if it did not exist.
    WithGame(m_id, [](Game& g) { g.Options = "H"; });
    EXPECT_EQ(Order(0, "O TRUSTON race1"), " - Invalid option TRUSTON");
}

TEST_F(OptionOrders, ATreatyIsProposedSignedPublishedAndBroken) {
    m_id = CreateGame("alpha", 3, 7);
    // Naming only oneself leaves no second party, so the mail is refused and no treaty is stored.
    EXPECT_FALSE(Mail("#treaty alpha race0_pw race0\nalone\n"));
    EXPECT_TRUE(Mail("#treaty alpha race0_pw race1 race1\nWe keep the peace.\n"));
    const uint32_t id = TreatyId(m_id);
    const std::string ids = std::to_string(id);
    // The race named twice is entered once, and the proposer is added behind the races it named.
    EXPECT_EQ(WithGame(m_id, [](Game& g) { return g.Treaties[0].members; }), (std::vector<int32_t>{1, 0}));
    const std::string text = ReadFile(GameFolder("alpha") / "treaties" / (ids + ".txt"));
    EXPECT_EQ(text, "******* Treaty ********\r\n\r\nGame: alpha\r\nID: " + ids +
                        "\r\nCreated by race0 on turn 7 at Tue Mar  5 10:00:00 2024\r\nA treaty between races race1, "
                        "race0. \r\n\r\n******** text *********\r\n\r\nWe keep the peace.\r\n\r\n\r\n***** end of "
                        "text *****\r\n");
    // The proposer gets the proposal too, since proposing does not count as signing. The file name
    // holds turn 007 and number 000.
    for (int r : {0, 1}) {
        const std::string proposal = ReadFile(RaceFolder("alpha", r) / "treaty007000.prv");
        EXPECT_NE(proposal.find("send \"O TREATY SIGN " + ids + "\" string"), std::string::npos) << proposal;
    }
    EXPECT_EQ(LastSubjectTo("race1@example.org"), "[QMR] {alpha} turn 7 treaty for race1 from race0");
    // A race that is no party gets the answer for an unknown id, which does not tell it that the
    // treaty exists.
    EXPECT_EQ(Order(2, "O TREATY SIGN " + ids), " - Invalid treaty ID " + ids);
    EXPECT_EQ(Order(1, "O TREATY PUBLISH " + ids), " - Only signed treaties may be published");
    EXPECT_EQ(Order(1, "O TREATY SIGN " + ids), " - OK");
    EXPECT_EQ(Order(1, "O TREATY SIGN " + ids), " - you have signed this treaty already");
    // One signature of two changes nothing in the status, and no notice goes out yet.
    EXPECT_EQ(TreatyStatus(m_id), 0);
    // Proposals, notices and other private messages share the race's private numbering.
    EXPECT_FALSE(fs::exists(RaceFolder("alpha", 0) / "notify007001.prv"));
    EXPECT_EQ(Order(0, "O TREATY SIGN " + ids), " - OK");
    EXPECT_EQ(TreatyStatus(m_id), 1);
    // Number 000 went to the proposal, so the notice of the last signature is 001 and the one
    // about the break below is 002.
    const std::string notice = ReadFile(RaceFolder("alpha", 0) / "notify007001.prv");
    EXPECT_NE(notice.find("The treaty has been signed by the following parties:\r\n\r\n1. race1, on turn 7 at "),
              std::string::npos)
        << notice;
    EXPECT_NE(notice.find("2. race0, on turn 7 at "), std::string::npos);
    EXPECT_EQ(Order(0, "O TREATY SIGN " + ids), " - the " + ids + " treaty has been signed already");
    EXPECT_EQ(Order(1, "O TREATY BREAK " + ids), " - OK");
    EXPECT_EQ(TreatyStatus(m_id), 3);
    EXPECT_NE(ReadFile(RaceFolder("alpha", 0) / "notify007002.prv").find("treaty had been broken off by race race1"),
              std::string::npos);
    // A broken treaty can still be published. The text then reaches race2, which is no party,
    // together with the names of those who broke it.
    EXPECT_EQ(Order(0, "O TREATY PUBLISH " + ids), " - OK");
    const std::string wall = ReadFile(RaceFolder("alpha", 2) / "srv007000.wal");
    EXPECT_NE(wall.find("We keep the peace."), std::string::npos);
    EXPECT_NE(wall.find("The treaty has been broken off by the following race(s):\r\n\r\n1. race1"), std::string::npos);
    EXPECT_EQ(LastSubjectTo("race2@example.org"), "[QMR] {alpha} Turn 7 treaty published by race0");
    EXPECT_EQ(Order(0, "O TREATY DANCE " + ids), " - Invalid command DANCE");
}

TEST_F(OptionOrders, ARefusedTreatyIsDeadAndIdsOfOneSecondDiffer) {
    m_id = CreateGame("alpha", 3, 7);
    EXPECT_TRUE(Mail("#treaty alpha race0_pw race1 race2\nOne.\n"));
    EXPECT_TRUE(Mail("#treaty alpha race0_pw race1\nTwo.\n"));
    const uint32_t first = TreatyId(m_id, 0);
    // Both mails arrive in the same second of the standing clock, so an id taken from the time
    // alone would be the same for both.
    EXPECT_NE(first, TreatyId(m_id, 1));
    const std::string ids = std::to_string(first);
    EXPECT_EQ(Order(2, "O TREATY REFUSE " + ids), " - OK");
    EXPECT_EQ(TreatyStatus(m_id), 2);
    // Race1 is a party to both treaties and already holds proposals 000 and 001, so the refusal
    // reaches it as 002.
    EXPECT_NE(ReadFile(RaceFolder("alpha", 1) / "notify007002.prv").find("treaty had been rejected by race race2"),
              std::string::npos);
    // After one refusal the treaty is closed to the others: signing it is answered like an unknown
    // id, while refusing it again gets a different verdict, without the leading blank.
    EXPECT_EQ(Order(1, "O TREATY SIGN " + ids), " - Invalid treaty ID " + ids);
    EXPECT_EQ(Order(1, "O TREATY REFUSE " + ids), "- the " + ids + " treaty has been signed already");
    EXPECT_FALSE(Mail("#treaty alpha race0_pw nobody\nx\n"));
}

TEST_F(OptionOrders, ReportRequestsSendIntermediateReports) {
    m_id = CreateGame("alpha", 2, 7, "", [](Game& g) { g.Races[0].name = "Zorgons"; });
    EXPECT_EQ(Order(0, "Z", "race0_pw"), " - OK");
    EXPECT_EQ(Order(0, "Z S", "race0_pw"), " - OK");
    // The name is made of the race name's first three letters, turn 007 and a running number, so
    // the second request does not overwrite the first report.
    EXPECT_TRUE(fs::exists(RaceFolder("alpha", 0) / "Zor00700.rep"));
    EXPECT_TRUE(fs::exists(RaceFolder("alpha", 0) / "Zor00701.rep"));
    EXPECT_EQ(LastSubjectTo("race0@example.org").rfind("[QMR] {alpha} Turn 7", 0), 0u);
    EXPECT_EQ(MailsAbout("Turn 7 intermediate report for Zorgons").size(), 2u);
    EXPECT_EQ(Order(0, "Z S x", "race0_pw"), " - Invalid number of parameters");
    // The counter is set to its limit directly instead of sending that many requests; the next one
    // is refused with the number in the verdict.
    WithGame(m_id, [](Game& g) { g.Races[0].queryReportsThisTurn = kMaxReportRequestsPerTurn; });
    EXPECT_EQ(Order(0, "Z", "race0_pw"), " - No more reports this turn (20 sent)");
}

}  // namespace
