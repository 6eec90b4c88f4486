/*
 * Checks how message files are named, numbered, limited and mailed. A message is opened for a race
 * or for the game master, which picks the file name and applies the limit, then written through
 * the stream and closed, and only after that measured and queued as mail. The counters behind the
 * numbers and limits live in the game and its races, so the work is done with the game's lock
 * held, through WithGame. Several tests set a counter directly to reach a limit without writing
 * hundreds of files.
 */
#include "server/manager/MessageFile.h"
#include "server/manager/tests/ManagerFixture.h"

using namespace VORLAX_KERNEL;
using namespace managertest;
namespace fs = std::filesystem;

namespace {

class MessageFiles : public ManagerFixture {
protected:
    // Writes one message of the kind to race `n` and mails it as the message writers do.
    MessageOutcome Send(int32_t id, int n, const MessageKind& kind, const std::string& prefix,
                        const std::string& text = "hello\n") {
        // The whole sequence runs under one lock, so the number taken by Open and the turn in the
        // subject belong to the same state of the game.
        return WithGame(id, [&](Game& game) {
            MessageFile file(*m_manager, game);
            Race& race = game.Races[n];
            const MessageOutcome outcome = file.Open(race, kind, prefix);
            // Skipped, OverLimit and Failed return here, before anything is written or queued.
            if (outcome != MessageOutcome::Written) return outcome;
            file.Stream() << text;
            // Closing comes before Path() and Size() are used, because the mail needs the complete
            // file and its size decides on packing.
            if (!file.Close()) return MessageOutcome::Failed;
            m_manager->Messages().QueueMail(m_manager->Messages().Subject(game, " Turn %d message", game.Turn),
                                            file.Path(), race.address, race.codepage,
                                            GameMessages::ArchiverForSize(race, file.Size()));
            return outcome;
        });
    }
};

TEST_F(MessageFiles, MessagesOfATurnAreNumberedPerRaceAndKind) {
    const int32_t id = CreateGame("alpha", 2, 7);
    EXPECT_EQ(Send(id, 1, kPrivateMessage, "alpha-race0"), MessageOutcome::Written);
    EXPECT_EQ(Send(id, 1, kPrivateMessage, "alpha-race0"), MessageOutcome::Written);
    EXPECT_EQ(Send(id, 1, kHypercast, "race0"), MessageOutcome::Written);
    EXPECT_EQ(Send(id, 0, kPrivateMessage, "Check"), MessageOutcome::Written);
    // A name is the prefix, the turn in three digits, a three-digit number from 000 and the kind's
    // extension. Prefix "race0" in turn 7 gives race0007000.hyp. The hypercast starts at 000 again
    // because it does not share the private messages' counter.
    for (const char* name : {"alpha-race0007000.prv", "alpha-race0007001.prv", "race0007000.hyp"})
        EXPECT_TRUE(fs::exists(RaceFolder("alpha", 1) / name)) << name;
    EXPECT_TRUE(fs::exists(RaceFolder("alpha", 0) / "Check007000.prv"));
    // The stream was given a bare line feed; the file holds CR LF.
    EXPECT_EQ(ReadFile(RaceFolder("alpha", 1) / "alpha-race0007000.prv"), "hello\r\n");
    EXPECT_EQ(WithGame(id, [](Game& g) { return g.Races[1].privateMessagesThisTurn; }), 2);
}

TEST_F(MessageFiles, TheHundredthWallIsRefusedButNotTheHundredthPrivateMessage) {
    const int32_t id = CreateGame("alpha", 2, 7);
    // These take the numbers 000 to 098, so the refused hundredth would have been 099.
    for (int i = 0; i < 99; ++i) ASSERT_EQ(Send(id, 1, kWallMessage, "race0"), MessageOutcome::Written) << i;
    EXPECT_EQ(Send(id, 1, kWallMessage, "race0"), MessageOutcome::OverLimit);
    EXPECT_FALSE(fs::exists(RaceFolder("alpha", 1) / "race0007099.wal"));
    for (int i = 0; i < 100; ++i) ASSERT_EQ(Send(id, 1, kPrivateMessage, "x"), MessageOutcome::Written) << i;
    EXPECT_TRUE(fs::exists(RaceFolder("alpha", 1) / "x007099.prv"));
    // Private messages stop at 999, and the counter is set there directly. kPrivateNoLimit still
    // goes through with the same counter value.
    WithGame(id, [](Game& g) { g.Races[1].privateMessagesThisTurn = 999; });
    EXPECT_EQ(Send(id, 1, kPrivateMessage, "x"), MessageOutcome::OverLimit);
    EXPECT_EQ(Send(id, 1, kPrivateNoLimit, "info"), MessageOutcome::Written);
}

TEST_F(MessageFiles, RacesOutOfTheGameGetNoWalls) {
    const int32_t id = CreateGame("alpha", 2, 7, "", [](Game& g) { g.Races[1].isOut = true; });
    // Being out of the game gives Skipped, not OverLimit, so a caller can tell the two apart.
    // Private messages still arrive.
    EXPECT_EQ(Send(id, 1, kWallMessage, "race0"), MessageOutcome::Skipped);
    EXPECT_EQ(Send(id, 1, kPrivateMessage, "race0"), MessageOutcome::Written);
}

TEST_F(MessageFiles, FilesOverThirtyKilobytesAreMailedPacked) {
    const int32_t id = CreateGame("alpha", 2, 7);
    // 30720 bytes in the file: 3072 lines of eight characters and CR LF.
    std::string text;
    // Each line takes 8 + 2 = 10 bytes on disk, and 3072 x 10 = 30720, which is 30 x 1024. That
    // size still goes unpacked; one byte more is packed with the ZIP archiver the fixture gives
    // its races.
    for (int i = 0; i < 3072; ++i) text += "12345678\n";
    ASSERT_EQ(Send(id, 0, kPrivateMessage, "p", text), MessageOutcome::Written);
    ASSERT_EQ(Send(id, 0, kPrivateMessage, "p", text + "x"), MessageOutcome::Written);
    EXPECT_EQ(fs::file_size(RaceFolder("alpha", 0) / "p007000.prv"), 30720u);
    EXPECT_EQ(fs::file_size(RaceFolder("alpha", 0) / "p007001.prv"), 30721u);
    const auto mails = Mails();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].archiver, "");
    EXPECT_EQ(mails[0].file, "ml000001.prv");
    EXPECT_EQ(mails[1].archiver, "ZIP");
    EXPECT_EQ(mails[1].file, "ml000002.zip");
}

TEST_F(MessageFiles, GameMasterCopiesAreCountedPerGame) {
    const int32_t id = CreateGame("alpha", 2, 7);
    WithGame(id, [&](Game& game) {
        // Both kinds of copy draw on WallMessageCount, so the second file is GM007001.wal although
        // its prefix is new. It also exists without any text written to it.
        MessageFile first(*m_manager, game);
        ASSERT_EQ(first.OpenForGM(kGMWallCopy, "race0"), MessageOutcome::Written);
        first.Stream() << "copy\n";
        EXPECT_TRUE(first.Close());
        MessageFile second(*m_manager, game);
        ASSERT_EQ(second.OpenForGM(kGMBroadcastCopy, "GM"), MessageOutcome::Written);
        EXPECT_TRUE(second.Close());
        EXPECT_EQ(game.WallMessageCount, 2);
        game.WallMessageCount = 999;
        MessageFile third(*m_manager, game);
        EXPECT_EQ(third.OpenForGM(kGMBroadcastCopy, "GM"), MessageOutcome::OverLimit);
    });
    EXPECT_TRUE(fs::exists(GameFolder("alpha") / "-" / "race0007000.wal"));
    EXPECT_TRUE(fs::exists(GameFolder("alpha") / "-" / "GM007001.wal"));
}

TEST_F(MessageFiles, AFileThatCannotBeCreatedIsReported) {
    const int32_t id = CreateGame("alpha", 2, 7);
    // Without its folder the file cannot be created. The prefix "a/b" fails in the same way, as it
    // points into a folder "a" that does not exist.
    fs::remove_all(RaceFolder("alpha", 0));
    EXPECT_EQ(Send(id, 0, kPrivateMessage, "x"), MessageOutcome::Failed);
    EXPECT_EQ(Send(id, 1, kPrivateMessage, "a/b"), MessageOutcome::Failed);
    EXPECT_TRUE(Mails().empty());
    EXPECT_TRUE(Logged("Can't create the message"));
}

}  // namespace
