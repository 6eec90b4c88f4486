#pragma once
// Messages: the server's mail subjects and queue, walls, hypercasts, private
// and game-master messages, treaties, and received mail files with their
// commands. Owned by the games manager; callable from any thread while it lives.
#include "server/manager/ManagerRecords.h"

namespace VORLAX_KERNEL {

class GameMessages {
public:
    explicit GameMessages(GamesManager& manager) : m_manager(manager) {}
    GameMessages(const GameMessages&) = delete;
    GameMessages& operator=(const GameMessages&) = delete;

    // ---- message files ----
    // "[QMR] {game}" and the formatted rest: the head of every server subject.
    std::string Subject(const Game& game, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // The race's archiver when the size passes 30720 bytes, else none.
    static std::string ArchiverForSize(const Race& race, uint64_t size);
    // Queues a file through the host's queue; false (logged) when there is no queue or it refused,
    // and false without a word for no address at all (a race playing here directly).
    bool QueueMail(const std::string& subject, const std::string& file, const std::string& addresses,
                   const std::string& codePage, const std::string& archiver);
    // A batch of the host's queue for files mailed one after another (the
    // queue packs each while the caller goes on); null while mail is held or
    // when there is no queue: QueueMail each file then.
    std::unique_ptr<OutgoingMailBatch> StartMailBatch();
    // Adds a file to the batch under the key QueueMail would give it here.
    void AddToMailBatch(OutgoingMailBatch& batch, const std::string& subject, const std::string& file,
                        const std::string& addresses, const std::string& codePage, const std::string& archiver);
    // Copies a received mail's body (the file stands behind its header line)
    // into the stream, each line with a line feed, up to a line that begins
    // with "#end" (exactly, not copied).
    static void CopyMailBody(CSecureFile& mail, std::ostream& out);

    // ---- received mail ----
    // Dispatches a received mail file and mails a non-empty reply (as a short
    // text, never the received file) to a non-empty sender. True when the reply was empty.
    bool ProcessFile(const std::string& path, const std::string& sender, bool& messageDelivered, bool& reportRequested,
                     bool& anonymous);
    // The mail file is open and unread; its path serves the commands that copy it whole.
    MailResult DispatchMailCommand(CSecureFile& mail, const std::string& path, const std::string& sender);
    // The mail commands: each returns its reply ("" when all went well) and
    // notes in the result what the dispatcher reports.
    std::string OrderCommand(CSecureFile& mail, const std::string& path, const std::vector<std::string>& words,
                             const std::string& sender, MailResult& result);
    std::string PrivateMailCommand(CSecureFile& mail, std::vector<std::string> words, const std::string& sender,
                                   MailResult& result);
    std::string AnonymousMailCommand(CSecureFile& mail, std::vector<std::string> words, const std::string& sender,
                                     MailResult& result);
    std::string WallCommand(CSecureFile& mail, std::vector<std::string> words, bool team, MailResult& result);
    std::string HypercastCommand(CSecureFile& mail, std::vector<std::string> words, MailResult& result);
    std::string TreatyCommand(CSecureFile& mail, std::vector<std::string> words, MailResult& result);

    // ---- walls, hypercasts, private and game-master messages ----
    // Each writer returns false when the message could not be written; a
    // recipient that has had its files of the kind this turn is counted in
    // `refused` (the sender is told), one out of the game is passed over.
    // The text of a received mail standing behind its header line, up to "#end".
    static std::string ReadMailBody(CSecureFile& mail);
    // words: command, game, password, [3] receives the sender's name, [4] the reason of a refusal.
    bool PostWallMessage(Game& game, const std::string& body, std::vector<std::string>& words, int& refused);
    bool PostTeamWallMessage(Game& game, const std::string& body, std::vector<std::string>& words, int& refused);
    bool WriteWallMessage(Race& race, const std::string& body, const std::vector<std::string>& words, bool team,
                          int& refused);
    void WriteWallCopyForGM(Game& game, const std::string& body, const std::vector<std::string>& words);
    void SendServerBroadcast(Game& game, const std::string& text1, const std::string& text2);
    bool WriteServerBroadcast(Race& race, const std::string& text1, const std::string& text2);
    void WriteBroadcastCopyForGM(Game& game, const std::string& text);
    // words: command, game, password, planet from, planet to; [5] receives the sender's name.
    bool PostHypercast(Game& game, const std::string& body, std::vector<std::string>& words, int& refused);
    bool WriteHypercast(Race& race, const std::string& body, const std::vector<std::string>& words, int& refused);
    void SendServerHypercast(Game& game, const std::string& text, int32_t source, int32_t target);
    bool WriteServerHypercast(Race& race, const std::string& text, const std::string& sourceText, int32_t target);
    // words: command, recipient game, recipient race, [sender game, sender race] (three words: anonymous).
    bool SendPrivateMessage(Game& game, const std::string& body, const std::vector<std::string>& words, bool& refused);
    bool WritePrivateReceipt(Game& game, const std::string& raceName);
    bool SendServerMessage(Game& game, const std::string& text, int32_t raceNumber);
    // The game master's message to named races, or to every race's wall when no name is given.
    void SendGMMessage(int32_t id, const std::string& text, const std::vector<std::string>& raceNames);

    // ---- treaties ----
    // words: command, game, proposer's password, the other races' names. False
    // (reason filled when there is one to tell) when no treaty was made.
    bool ProposeTreaty(Game& game, const std::string& body, const std::vector<std::string>& words, std::string& reason);
    void NotifyTreatyStatus(Game& game, const STreaty& treaty);
    bool PublishTreaty(Game& game, const STreaty& treaty);
    // "<root>/<game>/treaties/<id>.txt".
    std::string GetTreatyFile(const Game& game, uint32_t id) const;

private:
    GamesManager& m_manager;
    std::string PendingOrder(Game& game, const std::string& path, const std::vector<std::string>& words, int32_t turn);
    // Replies to a received mail with a small text file (never the mail itself).
    void MailReply(const std::string& reply, const std::string& sender);
};

}  // namespace VORLAX_KERNEL
