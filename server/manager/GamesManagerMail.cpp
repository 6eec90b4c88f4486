// Received mail: the command dispatcher, the order command and pending orders.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

#include "server/kernel/SecureFile.h"
#include "server/manager/GamesManager.h"
#include "server/manager/ManagerHelpers.h"
#include "server/manager/TextFile.h"
#include "server/reports/ReportTextHelpers.h"

namespace VORLAX_KERNEL {

namespace {

// Turns a received mail file into an action on a game and, where needed, an answer to the sender.
// ProcessFile opens the mail, lets DispatchMailCommand act on its first line, and mails any reply
// text; an empty reply means there is nothing to report. An order for the current turn is
// processed at once under the game's lock, while one for a later turn is stored as a file by
// PendingOrder. The mail is read from one stream in order, so the header must be consumed before
// the order text that follows it.
const char* const kOrderHeaderHelp = "Right header: #order <game_name> <password> [turn <turn_number>]\n";

// A name that can stand in a file name of the server's folders.
bool IsFileNamePart(const std::string& name) {
    // A slash, "." or ".." would lead to another folder, and an embedded zero byte would cut the
    // path short at c_str().
    return !name.empty() && name.find('/') == std::string::npos && name.find('\0') == std::string::npos &&
           name != "." && name != "..";
}

// Who the log may name for a password: the race it opens, else a hash.
std::string PasswordOwner(const Game& game, const std::string& password) {
    // A password that opens no race gives a null race here, and then only its hash reaches the
    // log.
    const Race* race = game.RaceAt(game.FindRaceIdByPassword(password));
    return race ? "race \"" + PrintableName(race->name) + "\"" : "password " + SecretHash(password);
}

}  // namespace

// Returns true only if the mail was opened and produced no reply. If it can't be opened, the three
// flags keep the caller's values. A reply with an empty sender is not mailed, but the result is
// still false.
bool GamesManager::ProcessFile(const std::string& path, const std::string& sender, bool& messageDelivered,
                               bool& reportRequested, bool& anonymous) {
    CSecureFile mail;
    if (!mail.OpenNarrow(path, "r")) return false;
    // The path goes along with the open stream because a pending order copies the mail from its
    // beginning, which this stream has already passed.
    const MailResult result = DispatchMailCommand(mail, path, sender);
    mail.Close();
    messageDelivered = result.messageDelivered;
    reportRequested = result.reportRequested;
    anonymous = result.anonymous;
    if (!result.reply.empty() && !sender.empty()) MailReply(result.reply, sender);
    return result.reply.empty();
}

void GamesManager::MailReply(const std::string& reply, const std::string& sender) {
    std::string subject = reply;
    // A line break would end the subject's header line. "Turn number out of range.\nCurrent turn:
    // 5\n" becomes "Turn number out of range.;Current turn: 5" once the last semicolon is trimmed.
    for (char& c : subject)
        if (c == '\r' || c == '\n') c = ';';
    while (!subject.empty() && subject.back() == ';') subject.pop_back();
    // The answer is the subject and a copy of it as the text; the received mail is
    // never sent back, so the server cannot be made to mail a text to a third party.
    std::string name = m_root + "replyXXXXXX";
    // mkstemp replaces the X's inside name and creates the file, so replies made at the same time
    // never share one. Only the name is used afterwards, hence the early close.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        WriteLog("", "Can't create a reply file in \"%s\".\n", PrintableName(m_root).c_str());
        return;
    }
    ::close(fd);
    TextFileWriter file;
    if (file.Open(name)) file.Stream() << reply;
    // Queue only after a successful Close, when the text is complete. The file is unlinked
    // straight afterwards, so QueueMail must not need that name once it has returned.
    if (file.Close()) QueueMail(subject, name, sender, "ansi", "");
    ::unlink(name.c_str());
}

MailResult GamesManager::DispatchMailCommand(CSecureFile& mail, const std::string& path, const std::string& sender) {
    MailResult result;
    if (!mail.IsOpen()) {
        result.reply = "Internal error.";
        return result;
    }
    // An empty mail, an unreadable first line and a line without words all end without a reply.
    if (mail.IsEof()) return result;
    std::vector<std::string> words;
    try {
        words = mail.ReadWordsLine();
    } catch (const std::exception&) {
        return result;
    }
    if (words.empty()) return result;
    // Only the command word is lowered; the game name and password in words keep their case. The
    // entries of kMailCommands must be lower case to match.
    const std::string command = AsciiLower(words[0]);
    if (command == "#order") {
        result.reply = OrderCommand(mail, path, words, sender, result.reportRequested);
    } else if (command == "#query") {
        // Answered by the query command.
    } else {
        for (const char* message : kMailCommands)
            if (command == message) result.messageDelivered = true;
    }
    return result;
}

// Returns the text for the sender, or an empty string if there is nothing to answer. It works on a
// copy of the schedule while the game is locked, then takes the schedule's own lock after the
// game's has been released, so the two guards here are never held together.
std::string GamesManager::OrderCommand(CSecureFile& mail, const std::string& path,
                                       const std::vector<std::string>& words, const std::string& sender,
                                       bool& reportRequested) {
    // words[0] is the command, words[1] the game and words[2] the password, so the code below may
    // index them freely.
    if (words.size() < 3) return "Need more arguments in orders header\nRight header: #order <game_name> <password>\n";
    const int32_t id = OpenGame(words[1]);
    if (id == 0) {
        const std::string reply = "Unknown game " + PrintableName(words[1]) + ".\n";
        // The name comes from the mail, so it selects a game's log only if it is a valid game
        // name. The "%s" keeps percent signs in it from being read as a format.
        WriteLog(IsValidGameName(words[1]) ? words[1] : "", "%s", reply.c_str());
        return reply;
    }
    SmartPtr<GameSlot> slot = GetGameSlot(id);
    if (!slot.IsValid()) return "";
    GameSchedule schedule = slot->schedule.Get();
    std::string reply;
    {
        CriticalSectionGuard<Game> game(&slot->game);
        EnsureGameAttached(*game);
        if (game->DatabaseState != DbLoaded) return Subject(*game, " Internal error. The order was cancelled.\n");
        const int32_t current = game->Turn;
        int32_t target = current;
        // The turn needs five words, as in "#order game password turn 12". With fewer words, or
        // another fourth word, the order is for the current turn.
        if (words.size() >= 5 && words[3] == "turn") target = ParseUnsigned(words[4]);
        // At turn 10, turn 11 up to 10 + kPendingTurnsAhead is stored for later. Turn 9, or one
        // beyond that limit, is refused below.
        if (target > current && target <= current + kPendingTurnsAhead) return PendingOrder(*game, path, words, target);
        if (target != current) {
            WriteLog(game->Name, "Turn number out of range in order from %s.\n",
                     PasswordOwner(*game, words[2]).c_str());
            return Subject(*game, " Turn number out of range.\nCurrent turn: %d\n", current);
        }
        if (!ProcessOrderFile(*game, mail, words, sender, reportRequested, false)) {
            reply = Subject(*game, " Process order error.\n") + kOrderHeaderHelp;
            WriteLog(game->Name, "Probably incorrect password %s.\n", SecretHash(words[2]).c_str());
        }
        // Reached after a refused order as well. The database is saved with the schedule copy, so
        // both values must be set in the copy first.
        schedule.allRacesReady = game->AreAllRacesReady();
        schedule.UpdateLastAccess();
        SaveGameDatabase(*game, schedule);
    }
    // Only these two fields are copied back; writing the whole copy would undo changes made to the
    // live schedule while the order was being processed.
    CriticalSectionGuard<GameSchedule> live(&slot->schedule);
    live->allRacesReady = schedule.allRacesReady;
    live->lastAccessTime = schedule.lastAccessTime;
    return reply;
}

// Keeps one file per race and turn, so a later order for the same turn overwrites the earlier one.
// The password is checked now, but the orders themselves are not carried out here. The
// confirmation goes to the race's own address, not to the sender, and the returned reply is then
// empty.
std::string GamesManager::PendingOrder(Game& game, const std::string& path, const std::vector<std::string>& words,
                                       int32_t turn) {
    bool temporary = false;
    Race* race = game.RaceAt(game.FindRaceIdByPassword(words[2], &temporary));
    if (!race) return Subject(game, " Process order error.\n") + kOrderHeaderHelp;
    if (temporary) {
        // A temporary password is judged at the turn the order is for: one that works today is
        // refused if it has run out by then.
        auto it = game.TempPasswords.find(words[2]);
        if (it == game.TempPasswords.end() || !it->second.IsValidAt(turn))
            return Subject(game, " The password will not be valid in turn %d. The order was cancelled.\n", turn);
    }
    const std::string pending = GetGamePendingFolder(game.Name);
    const std::string raceFolder = GetRaceFolder(game, *race);
    if (pending.empty() || raceFolder.empty() || !IsFileNamePart(race->name))
        return Subject(game, " Internal error. The order was cancelled.\n");
    const std::string raceFile = NameToPathComponent(race->name);
    // Turn 12 and the file component R give "12_R.ord".
    const std::string target = pending + std::to_string(turn) + "_" + raceFile + ".ord";
    std::FILE* source = std::fopen(path.c_str(), "rb");
    std::FILE* copy = source ? std::fopen(target.c_str(), "wb") : nullptr;
    bool copied = copy && CopyOrderText(source, copy, true);
    // Buffered text may reach the disk only in fclose, so a failure there counts as a failed copy.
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
    // The order is already stored at this point. A failed notice is therefore only logged, and the
    // order still counts as accepted.
    if (file.Close())
        QueueMail(Subject(game, " Pending order"), notice, race->address, race->codepage, "");
    else
        WriteLog(game.Name, "Can't write the pending order notice \"%s\".\n", PrintableName(notice).c_str());
    return "";
}

}  // namespace VORLAX_KERNEL
