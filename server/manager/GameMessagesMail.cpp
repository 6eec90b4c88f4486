// Received mail: the command dispatcher, the order command and pending orders.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

#include "server/kernel/SecureFile.h"
#include "server/manager/Clock.h"
#include "server/manager/GamesManager.h"
#include "server/manager/MailAccess.h"
#include "server/manager/ManagerHelpers.h"
#include "server/manager/TextFile.h"
#include "server/reports/ReportTextHelpers.h"

namespace VORLAX_KERNEL {

namespace {

// Shared by OrderCommand and PendingOrder for an order that could not be processed. It names the
// optional turn part, which the reply to a header with too few words leaves out.
const char* const kOrderHeaderHelp = "Right header: #order <game_name> <password> [turn <turn_number>]\n";

// A name that can stand in a file name of the server's folders.
bool IsFileNamePart(const std::string& name) {
    // A slash, "." or ".." would lead the built path into another folder, and a NUL would cut the
    // name short once c_str() hands it to fopen. So "a/b" and ".." fail while "..a" passes.
    // PendingOrder relies on this before it builds file names from a race name.
    return !name.empty() && name.find('/') == std::string::npos && name.find('\0') == std::string::npos &&
           name != "." && name != "..";
}

// Who the log may name for a password: the race it opens, else a hash.
std::string PasswordOwner(const Game& game, const std::string& password) {
    // Counts on RaceAt giving null for the result of a failed password lookup. The password itself
    // stays out of the returned text: an unknown one shows up as its hash, which still lets equal
    // wrong passwords be matched across log lines.
    const Race* race = game.RaceAt(game.FindRaceIdByPassword(password));
    return race ? "race \"" + PrintableName(race->name) + "\"" : "password " + SecretHash(password);
}

}  // namespace

// Returns true when there was nothing to answer, which includes an empty mail and an unknown
// command, and false both for an error reply and for a file that does not open. In the latter case
// the three output flags keep the values the caller gave them.
bool GameMessages::ProcessFile(const std::string& path, const std::string& sender, bool& messageDelivered,
                               bool& reportRequested, bool& anonymous) {
    CSecureFile mail;
    if (!mail.OpenNarrow(path, "r")) return false;
    const MailResult result = DispatchMailCommand(mail, path, sender);
    mail.Close();
    messageDelivered = result.messageDelivered;
    reportRequested = result.reportRequested;
    anonymous = result.anonymous;
    // When the mail came from a known race, its answer goes to that race's own address.
    const std::string to = result.replyTo.empty() ? sender : result.replyTo;
    // An empty sender stops the reply even when replyTo is known, so a caller that passes no
    // sender gets the result through the return value and the flags alone.
    if (!result.reply.empty() && !sender.empty() && !to.empty()) MailReply(result.reply, to);
    return result.reply.empty();
}

// Turns the reply into a one-line subject by replacing line breaks with ';' and dropping those at
// the end: "Process treaty error\nRight header\n" becomes "Process treaty error;Right header". The
// text file keeps the reply with its line breaks.
void GameMessages::MailReply(const std::string& reply, const std::string& sender) {
    std::string subject = reply;
    for (char& c : subject)
        if (c == '\r' || c == '\n') c = ';';
    while (!subject.empty() && subject.back() == ';') subject.pop_back();
    // The answer is the subject and a copy of it as the text; the received mail is
    // never sent back, so the server cannot be made to mail a text to a third party.
    std::string name = m_manager.GetRootFolder() + "replyXXXXXX";
    // mkstemp writes the unique ending into name itself, so name is the real path from here on. It
    // also creates the file, which is why the descriptor can be closed at once and the file opened
    // again by name.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        m_manager.WriteLog("", "Can't create a reply file in \"%s\".\n",
                           PrintableName(m_manager.GetRootFolder()).c_str());
        return;
    }
    ::close(fd);
    TextFileWriter file;
    if (file.Open(name)) file.Stream() << reply;
    // The result of Close decides alone whether the reply is queued, so it has to be false after a
    // failed Open as well. The file is deleted right after this call, whether or not it was
    // queued, so nothing later may count on its path.
    if (file.Close()) QueueMail(subject, name, sender, "ansi", "");
    ::unlink(name.c_str());
}

// Reads the first line as words and picks the command by the first of them, in any letter case.
// The stream then stands at the line after the header, where the commands read their body. An
// empty file, an unreadable or blank first line and an unknown command all give an empty reply, so
// no answer is mailed for them.
MailResult GameMessages::DispatchMailCommand(CSecureFile& mail, const std::string& path, const std::string& sender) {
    MailResult result;
    if (!mail.IsOpen()) {
        result.reply = "Internal error.";
        return result;
    }
    if (mail.IsEof()) return result;
    std::vector<std::string> words;
    try {
        words = mail.ReadWordsLine();
    } catch (const std::exception&) {
        return result;
    }
    if (words.empty()) return result;
    const std::string command = AsciiLower(words[0]);
    if (command == "#order") {
        result.reply = OrderCommand(mail, path, words, sender, result);
    } else if (command == "#mail") {
        result.reply = PrivateMailCommand(mail, words, sender, result);
    } else if (command == "#anonymously") {
        result.reply = AnonymousMailCommand(mail, words, sender, result);
    } else if (command == "#teamwall") {
        result.reply = WallCommand(mail, words, true, result);
    } else if (command == "#wall") {
        result.reply = WallCommand(mail, words, false, result);
    } else if (command == "#hypercast") {
        result.reply = HypercastCommand(mail, words, result);
    } else if (command == "#treaty") {
        result.reply = TreatyCommand(mail, words, result);
    } else if (command == "#query") {
        result.reply = m_manager.Queries().QueryCommand(words, sender, result);
    }
    // Depends on the command word alone and not on the reply: a "#wall" with too few words sets
    // the flag too. "#order" and "#query" leave it as it was.
    if (command == "#mail" || command == "#anonymously" || command == "#teamwall" || command == "#wall" ||
        command == "#hypercast" || command == "#treaty")
        result.messageDelivered = true;
    return result;
}

// Sorts an order by its turn number: the current turn is processed at once, a later one within
// reach is stored by PendingOrder, anything else is refused. Each of the three ways out sets
// allRacesReady before it returns, to go with MailSave::WithReadyFlag; a new way out has to do the
// same.
std::string GameMessages::OrderCommand(CSecureFile& mail, const std::string& path,
                                       const std::vector<std::string>& words, const std::string& sender,
                                       MailResult& result) {
    if (words.size() < 3) return "Need more arguments in orders header\nRight header: #order <game_name> <password>\n";
    return WithMailGame(m_manager, words[1], MailSave::WithReadyFlag, [&](Game& game, GameSchedule& schedule) {
        const int32_t current = game.Turn;
        int32_t target = current;
        // The word "turn" must be in lower case and have a number after it. With "#order game pass
        // turn" there are four words, so the target stays the current turn and the order is
        // processed now.
        if (words.size() >= 5 && words[3] == "turn") target = ParseUnsigned(words[4]);
        // Set before the turn is checked, so that refusals also go to the race's own address. With
        // an unknown password replyTo stays empty and ProcessFile falls back to the sender.
        if (const Race* race = game.RaceAt(game.FindRaceIdByPassword(words[2]))) result.replyTo = race->address;
        // In turn 10, orders for turns 11 up to and including 10 + kPendingTurnsAhead are stored.
        // Turn 9, or one beyond that limit, falls through to the refusal below.
        if (target > current && target <= current + kPendingTurnsAhead) {
            schedule.allRacesReady = game.AreAllRacesReady();
            return PendingOrder(game, path, words, target);
        }
        if (target != current) {
            m_manager.WriteLog(game.Name, "Turn number out of range in order from %s.\n",
                               PasswordOwner(game, words[2]).c_str());
            schedule.allRacesReady = game.AreAllRacesReady();
            return Subject(game, " Turn number out of range.\nCurrent turn: %d\n", current);
        }
        std::string reply;
        // Takes the open stream, already past its header line, whereas PendingOrder works from the
        // path. The log gets only a hash of the password.
        if (!m_manager.Turns().ProcessOrderFile(game, mail, words, sender, result.reportRequested, false)) {
            reply = Subject(game, " Process order error.\n") + kOrderHeaderHelp;
            m_manager.WriteLog(game.Name, "Probably incorrect password %s.\n", SecretHash(words[2]).c_str());
        }
        // Computed after ProcessOrderFile so that the flag takes in whatever the order changed in
        // the game.
        schedule.allRacesReady = game.AreAllRacesReady();
        return reply;
    });
}

// ---- message commands ----

std::string GameMessages::PrivateMailCommand(CSecureFile& mail, std::vector<std::string> words,
                                             const std::string& sender, MailResult& result) {
    const char* const help = "Right header: #mail <game_name> <race_name> <game_name> <password>\n";
    if (words.size() < 5) return std::string("Need more arguments in mail header\n") + help;
    // Extra words are cut off because SendPrivateMessage tells a signed message from an anonymous
    // one by the number of words: five here, three for an anonymous one.
    words.resize(5);
    const std::string body = ReadMailBody(mail);
    std::string reply = WithMailGame(m_manager, words[3], MailSave::No, [&](Game& game, GameSchedule&) {
        const Race* race = game.RaceAt(game.FindRaceIdByPassword(words[4]));
        // The password's place is taken by the race name, since SendPrivateMessage expects the
        // sender's race there. It also keeps the password out of everything that follows.
        words[4] = race ? race->name : std::string();
        if (race) result.replyTo = race->address;
        if (race) return std::string();
        m_manager.WriteLog(game.Name, "Process private mail error.\n");
        return std::string("Process private mail error\n") + help;
    });
    // The sender has to be identified in its own game before the recipient's game is opened. The
    // two steps run one after the other, each in its own WithMailGame call, and words carries the
    // sender's name between them.
    if (!reply.empty() || words[4].empty()) return reply;
    bool delivered = false;
    bool refused = false;
    reply = WithMailGame(m_manager, words[1], MailSave::No, [&](Game& game, GameSchedule&) {
        // True with refused set means that the recipient has used up its messages for the turn.
        // The sender is told so, and delivered stays false so that no receipt is written.
        if (SendPrivateMessage(game, body, words, refused)) {
            delivered = !refused;
            return refused ? "Your message was not delivered: " + words[2] + " has had its " +
                                 "999 private messages"
                                 " this turn.\n"
                           : std::string();
        }
        m_manager.WriteLog(game.Name, "Process private mail error.\n");
        return std::string("Process private mail error\n") + help;
    });
    // The receipt belongs to the sender, so this opens the sender's game, words[3], and not the
    // recipient's. It waits until the delivery is known to have succeeded.
    if (delivered)
        WithMailGame(m_manager, words[3], MailSave::No, [&](Game& game, GameSchedule&) {
            WritePrivateReceipt(game, words[4]);
            return std::string();
        });
    (void)sender;
    return reply;
}

std::string GameMessages::AnonymousMailCommand(CSecureFile& mail, std::vector<std::string> words,
                                               const std::string& sender, MailResult& result) {
    const char* const help = "Right header: #anonymously <game_name> <race_name> <game_name> <password>\n";
    if (words.size() < 5) return std::string("Need more arguments in anonymous mail header\n") + help;
    words.resize(5);
    result.anonymous = true;
    const std::string body = ReadMailBody(mail);
    // Copied out because words is cut to three entries before the message is sent, while the log
    // entry further down still needs the sender's game.
    const std::string senderGame = words[3];
    std::string senderRace;
    std::string reply = WithMailGame(m_manager, senderGame, MailSave::No, [&](Game& game, GameSchedule&) {
        if (const Race* race = game.RaceAt(game.FindRaceIdByPassword(words[4]))) {
            senderRace = race->name;
            result.replyTo = race->address;
            return std::string();
        }
        m_manager.WriteLog(game.Name, "Process anonymous mail error.\n");
        return std::string("Process anonymous mail error\n") + help;
    });
    // An empty senderRace stops the command even when the reply is empty, so no anonymous message
    // goes out without a known sender for the log.
    if (!reply.empty() || senderRace.empty()) return reply;
    // Dropping the sender's game and password is what makes the message anonymous:
    // SendPrivateMessage gets three words and so has no sender to name.
    words.resize(3);
    return WithMailGame(m_manager, words[1], MailSave::Yes, [&](Game& game, GameSchedule&) {
        bool refused = false;
        if (!SendPrivateMessage(game, body, words, refused)) {
            m_manager.WriteLog(game.Name, "Process anonymous mail error.\n");
            return std::string("Process anonymous mail error\n") + help;
        }
        if (refused)
            return "Your message was not delivered: " + words[2] + " has had its 999 private messages this turn.\n";
        // The recipient does not learn the sender from the message, but the server keeps the race
        // and game in this log. Refused and failed messages have returned by now, so an entry
        // stands for one that was accepted.
        m_manager.GetZombiesLog().Write(game.Name + " (turn " + std::to_string(game.Turn) + "), \"" + words[2] +
                                        "\" has received an anonymous message from \"" + senderRace + "\" in game \"" +
                                        senderGame + "\" at " + CTimeText(ServerNow()));
        (void)sender;
        return std::string();
    });
}

std::string GameMessages::WallCommand(CSecureFile& mail, std::vector<std::string> words, bool team,
                                      MailResult& result) {
    const std::string kind = team ? "teamwall" : "wall";
    const std::string help = "Right header: #" + kind + " <game_name> <password>\n";
    if (words.size() < 3) return "Need more arguments in '" + kind + "' mail header\n" + help;
    // Makes room for what the posting call fills in: [3] the sender's name and [4] the reason of a
    // refusal. With the shortest header of three words both start out empty.
    words.resize(5);
    const std::string body = ReadMailBody(mail);
    return WithMailGame(m_manager, words[1], MailSave::Yes, [&](Game& game, GameSchedule&) {
        int refused = 0;
        const bool posted =
            team ? PostTeamWallMessage(game, body, words, refused) : PostWallMessage(game, body, words, refused);
        // The race is found by the name that the posting call put into words[3], so this has to
        // come after it. It stands before the check of posted so that error replies go to the
        // race's address too.
        if (const Race* race = game.RaceAt(game.FindRaceId(words[3]))) result.replyTo = race->address;
        if (!posted) {
            const std::string reply = "Process " + kind + " error in " + words[1] + ".\n" + help;
            // The exact reason, if there is one, goes to the log alone; the sender gets the
            // general reply with the header help.
            m_manager.WriteLog(game.Name, "%s", (words[4].empty() ? reply : words[4]).c_str());
            return reply;
        }
        // Posting can succeed for some races and be refused by others. With two full walls the
        // others keep the message and the sender reads "on 2 wall(s)".
        if (refused > 0)
            return "Your message was not written on " + std::to_string(refused) +
                   " wall(s): those races have had their 99 walls this turn.\n";
        return std::string();
    });
}

std::string GameMessages::HypercastCommand(CSecureFile& mail, std::vector<std::string> words, MailResult& result) {
    const char* const help = "Right header: #hypercast <game_name> <password> <planet_from> <planet_to>\n";
    if (words.size() < 5) return std::string("Need more arguments in 'hypercast' mail header\n") + help;
    words.resize(5);
    const std::string body = ReadMailBody(mail);
    return WithMailGame(m_manager, words[1], MailSave::Yes, [&](Game& game, GameSchedule&) {
        // Unlike in WallCommand, the race is looked up by password before posting, so the reply
        // address does not depend on what PostHypercast leaves in words.
        if (const Race* race = game.RaceAt(game.FindRaceIdByPassword(words[2]))) result.replyTo = race->address;
        int refused = 0;
        if (!PostHypercast(game, body, words, refused)) {
            const std::string reply = "Process hypercast error in " + words[1] + ".\n" + help;
            m_manager.WriteLog(game.Name, "%s", reply.c_str());
            return reply;
        }
        if (refused > 0)
            return "Your hypercast did not reach " + std::to_string(refused) +
                   " race(s): they have had their 999 hypercasts this turn.\n";
        return std::string();
    });
}

std::string GameMessages::TreatyCommand(CSecureFile& mail, std::vector<std::string> words, MailResult& result) {
    const char* const help =
        "Right header: #treaty <game_name> <password> <race_name1> [<race_name2> ... <race_nameN>]\n";
    if (words.size() < 4) return std::string("Need more arguments in treaty header\n") + help;
    // The words are not resized here, as the other message commands do, because each word from the
    // fourth on is the name of a race to join the treaty.
    const std::string body = ReadMailBody(mail);
    return WithMailGame(m_manager, words[1], MailSave::Yes, [&](Game& game, GameSchedule&) {
        if (const Race* race = game.RaceAt(game.FindRaceIdByPassword(words[2]))) result.replyTo = race->address;
        std::string reason;
        if (ProposeTreaty(game, body, words, reason)) return std::string();
        m_manager.WriteLog(game.Name, "Process treaty error.\n");
        // reason is empty for most failures, and the reply is then just the general error with the
        // help. It holds a full line when the race has used up its requests for the turn.
        return reason + "Process treaty error\n" + help;
    });
}

std::string GameMessages::PendingOrder(Game& game, const std::string& path, const std::vector<std::string>& words,
                                       int32_t turn) {
    bool temporary = false;
    Race* race = game.RaceAt(game.FindRaceIdByPassword(words[2], &temporary));
    if (!race) return Subject(game, " Process order error.\n") + kOrderHeaderHelp;
    // A temporary password has to hold in the turn the order is meant for, not just today: one
    // that opens the race in turn 10 but is no longer valid in turn 12 cannot leave an order for
    // turn 12.
    if (temporary) {
        auto it = game.TempPasswords.find(words[2]);
        if (it == game.TempPasswords.end() || !it->second.IsValidAt(turn))
            return Subject(game, " The password will not be valid in turn %d. The order was cancelled.\n", turn);
    }
    const std::string pending = m_manager.Table().GetGamePendingFolder(game.Name);
    const std::string raceFolder = m_manager.Table().GetRaceFolder(game, *race);
    if (pending.empty() || raceFolder.empty() || !IsFileNamePart(race->name))
        return Subject(game, " Internal error. The order was cancelled.\n");
    const std::string raceFile = NameToPathComponent(race->name);
    // One name for each turn and race, such as "12_" plus the race's path component and ".ord". A
    // later order for the same turn therefore overwrites the earlier one, as the notice below
    // tells the player.
    const std::string target = pending + std::to_string(turn) + "_" + raceFile + ".ord";
    // Opened again from the start because the mail stream has already passed the header line; this
    // way CopyOrderText gets the header too.
    std::FILE* source = std::fopen(path.c_str(), "rb");
    std::FILE* copy = source ? std::fopen(target.c_str(), "wb") : nullptr;
    bool copied = copy && CopyOrderText(source, copy, true);
    // Buffered bytes may be written out only now, so a full disk can show up first in fclose. The
    // order counts as stored only when this succeeds as well.
    if (copy && std::fclose(copy) != 0) copied = false;
    if (source) std::fclose(source);
    if (!copied) {
        ::unlink(target.c_str());
        return Subject(game, " Internal error. The order was cancelled.\n");
    }
    const std::string notice = raceFolder + raceFile + "_" + std::to_string(turn) + ".pnd";
    TextFileWriter file;
    if (file.Open(notice))
        file.Stream() << "Order accepted and will be carried out in turn " << turn << ".\n"
                      << "Previous order for that turn was cancelled.\n";
    // The order is already stored at this point, so a notice that cannot be written is logged and
    // the command still ends with an empty reply.
    if (file.Close())
        QueueMail(Subject(game, " Pending order"), notice, race->address, race->codepage, "");
    else
        m_manager.WriteLog(game.Name, "Can't write the pending order notice \"%s\".\n", PrintableName(notice).c_str());
    return "";
}

}  // namespace VORLAX_KERNEL
