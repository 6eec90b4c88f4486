// The server's mail subjects and queue; walls, broadcasts, hypercasts, private
// messages, receipts and the game master's messages.
#include <algorithm>
#include <cstdio>
#include <set>

#include "platform/CodePage.h"
#include "server/kernel/SecureFile.h"
#include "server/manager/Clock.h"
#include "server/manager/GamesManager.h"
#include "server/manager/ManagerHelpers.h"
#include "server/manager/MessageFile.h"

namespace VORLAX_KERNEL {

namespace {

// A path as log lines quote it: in code page 1251.
std::string LogPath(const std::string& path) { return WideToCodePage(CodePage::Utf8ToUtf16(path), kLogPathCodePage); }

// WhenAddress ends a delivery before QueueMail if the race has no address; Always leaves that
// check to QueueMail. The message file is written either way.
enum class Mailing { WhenAddress, Always };
// What decides on an archiver: the size of the finished file, the size of the text handed to
// Deliver, or nothing at all, so that the mail goes unpacked.
enum class Packing { BySize, BySizeOfText, Never };

// Fills up to three %s places, and no other conversion, since each argument is passed as a C
// string. Surplus arguments are ignored, and longer texts are joined from several calls. An
// argument is cut at its first NUL character.
std::string Format(const char* format, const std::string& a = "", const std::string& b = "",
                   const std::string& c = "") {
    std::string out;
    // The first call only measures: "%s-%s" with "ab" and "c" gives 4, and the string is sized to
    // that before the second call fills it.
    const int n = std::snprintf(nullptr, 0, format, a.c_str(), b.c_str(), c.c_str());
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    // The size plus one makes room for the closing NUL, which lands on the terminator the string
    // already owns; without it the last character would be lost.
    if (n > 0) std::snprintf(out.data(), out.size() + 1, format, a.c_str(), b.c_str(), c.c_str());
    return out;
}

// One message to one race: the next file of its kind, the text, and the mail.
// False when the file could not be written; a recipient past its limit is
// counted in `refused` and is no failure; one out of the game is passed over.
bool Deliver(GamesManager& manager, Game& game, Race& race, const MessageKind& kind, const std::string& prefix,
             const std::string& text, const std::string& subject, Mailing mailing, Packing packing, int& refused,
             bool raw = false) {
    MessageFile file(manager, game);
    switch (file.Open(race, kind, prefix, raw)) {
        case MessageOutcome::Skipped:
            return true;
        case MessageOutcome::OverLimit:
            ++refused;
            return true;
        case MessageOutcome::Failed:
            return false;
        case MessageOutcome::Written:
            break;
    }
    file.Stream() << text;
    // The file is closed before its size is taken and before it is mailed, so both see the whole
    // message.
    if (!file.Close()) return false;
    if (mailing == Mailing::WhenAddress && SplitMailAddresses(race.address).empty()) return true;
    std::string archiver;
    if (packing == Packing::BySize) archiver = GameMessages::ArchiverForSize(race, file.Size());
    if (packing == Packing::BySizeOfText) archiver = GameMessages::ArchiverForSize(race, text.size());
    // The result of the queueing is not passed on: once its file is written, the message counts as
    // delivered even if no mail goes out.
    manager.Messages().QueueMail(subject, file.Path(), race.address, race.codepage, archiver);
    return true;
}

// The turn as a string, because Format takes nothing else.
std::string TurnText(const Game& game) { return std::to_string(game.Turn); }

}  // namespace

// Collects what CopyMailBody writes, so the text stops before "#end" and may close with that
// method's note about a message too long to copy.
std::string GameMessages::ReadMailBody(CSecureFile& mail) {
    std::ostringstream out;
    CopyMailBody(mail, out);
    return out.str();
}

// ---- walls ----

namespace {

// The sender of a wall message, found by the password in words[2], its name
// put in words[3] and words[4] emptied; null when no race has the password,
// or, with words[4] saying why (closed by the line ends given), when the race
// is disconnected from game action until a later turn.
Race* WallSender(Game& game, std::vector<std::string>& words, const char* lineEnds) {
    // Reads words[2] and writes words[3] and words[4], so the callers check for at least five
    // words first.
    Race* sender = game.RaceAt(game.FindRaceIdByPassword(words[2]));
    if (!sender) return nullptr;
    words[3] = sender->name;
    words[4].clear();
    // The turn stored in punishment is the first one on which the race may post again: with 12,
    // turn 11 is refused and turn 12 goes through.
    if (game.Turn < sender->punishment) {
        words[4] =
            "Your race is disconnected from game action to " + std::to_string(sender->punishment) + " turn." + lineEnds;
        return nullptr;
    }
    return sender;
}

}  // namespace

// Needs at least five words, with the password in words[2]. False means either that nothing was
// posted, with words[4] giving the reason when there is one to give, or that some race's file
// could not be written while the others still got theirs. Recipients past their limit only raise
// the refused count.
bool GameMessages::PostWallMessage(Game& game, const std::string& body, std::vector<std::string>& words, int& refused) {
    if (words.size() < 5) return false;
    Race* sender = WallSender(game, words, "\n");
    if (!sender) return false;
    // Only a counter of exactly 0 refuses, and only while the game limits broadcasts and is not
    // completed; a negative counter never refuses.
    if (game.IsFlamesLimitation() && sender->flameLimit == 0 && !game.IsCompleted()) {
        words[4] = "Your race has reached the limit of broadcasts.\n";
        return false;
    }
    // The counter goes down whether or not the game limits broadcasts, from 3 to 2 for example. It
    // stops at 0, so posts in a completed game cannot push it below zero.
    if (sender->flameLimit > 0) --sender->flameLimit;
    bool result = true;
    // The sender is among the recipients, and one failed file does not stop the rest.
    for (Race& race : game.Races)
        if (!WriteWallMessage(race, body, words, false, refused)) result = false;
    // The game master's copy has no say in the result.
    WriteWallCopyForGM(game, body, words);
    return result;
}

// Takes the same words as PostWallMessage, but neither checks nor lowers the sender's broadcast
// counter. The recipients are gathered as race numbers first and written to afterwards.
bool GameMessages::PostTeamWallMessage(Game& game, const std::string& body, std::vector<std::string>& words,
                                       int& refused) {
    if (words.size() < 5) return false;
    Race* sender = WallSender(game, words, "\n\n");
    if (!sender) return false;
    std::vector<int32_t> recipients;
    // Teams are used in team mode, and also in other games when the sender has a team index of 0
    // or more; otherwise the captains' lists decide.
    if (game.IsTeamMode() || sender->team >= 0) {
        // A team index that names no team reaches nobody but the game master.
        if (const STeam* team = game.GetTeam(sender->team)) recipients = team->members;
    } else {
        // Joins the lists of all captains who lead the sender. With lists {1, 2} and {2, 3} and
        // sender 2, races 1, 2 and 3 are reached, each once because the set drops duplicates. A
        // captain gets the message only if its own number is in one of these lists. If no captain
        // leads the sender, the set stays empty and only the game master's copy is attempted.
        std::set<int32_t> led;
        for (const Race& captain : game.Races)
            if (captain.captainOf.count(sender->number)) led.insert(captain.captainOf.begin(), captain.captainOf.end());
        recipients.assign(led.begin(), led.end());
    }
    bool result = true;
    // A number that no longer finds a race is passed over and does not count as a failure.
    for (int32_t number : recipients)
        if (Race* race = game.RaceAt(number))
            if (!WriteWallMessage(*race, body, words, true, refused)) result = false;
    WriteWallCopyForGM(game, body, words);
    return result;
}

// Expects the sender's name in words[3], where WallSender puts it. The name serves as the file
// prefix and appears in the text and the subject. False only when the file could not be written.
bool GameMessages::WriteWallMessage(Race& race, const std::string& body, const std::vector<std::string>& words,
                                    bool team, int& refused) {
    Game& game = *race.GetParent();
    const std::string& sender = words[3];
    // Only the heading passes through Format; the body is appended as it is, so it keeps every
    // byte.
    const std::string text =
        Format(team ? "%s has written message on vorlax teams wall.\n\n" : "%s has written message on vorlax wall.\n\n",
               sender) +
        body;
    const std::string subject = Subject(game, " Turn %d broadcast message from %s", game.Turn, sender.c_str());
    return Deliver(m_manager, game, race, kWallMessage, sender, text, subject, Mailing::WhenAddress, Packing::BySize,
                   refused);
}

// Does nothing when the game has no game master address, and a file that cannot be written ends it
// without a report to the caller. The copy holds the bare body, without the heading the races get;
// the sender is named in the subject.
void GameMessages::WriteWallCopyForGM(Game& game, const std::string& body, const std::vector<std::string>& words) {
    const std::string gm = m_manager.GetGameGMAddress(game);
    if (gm.empty()) return;
    MessageFile file(m_manager, game);
    if (file.OpenForGM(kGMWallCopy, words[3]) != MessageOutcome::Written) return;
    file.Stream() << body;
    if (!file.Close()) return;
    QueueMail(Subject(game, " Turn %d broadcast message from %s", game.Turn, words[3].c_str()), file.Path(), gm,
              kServerMailCoding, "");
}

// Failures for single races are not reported. The game master's copy keeps the first line even
// when text1 is empty, while WriteServerBroadcast leaves empty texts out: with "" and "b" the copy
// is an empty line and "b", and the races get just "b" under the heading.
void GameMessages::SendServerBroadcast(Game& game, const std::string& text1, const std::string& text2) {
    for (Race& race : game.Races) WriteServerBroadcast(race, text1, text2);
    std::string copy = text1 + "\n";
    if (!text2.empty()) copy += text2 + "\n";
    WriteBroadcastCopyForGM(game, copy);
}

bool GameMessages::WriteServerBroadcast(Race& race, const std::string& text1, const std::string& text2) {
    Game& game = *race.GetParent();
    std::string text = "Server has written message on vorlax wall.\n\n";
    if (!text1.empty()) text += text1 + "\n";
    if (!text2.empty()) text += text2 + "\n";
    // A refusal is counted here and then dropped, so a race past its limit gives true like a
    // written message.
    int refused = 0;
    return Deliver(m_manager, game, race, kWallMessage, "Server", text,
                   Subject(game, " Turn %d broadcast message from Server", game.Turn), Mailing::WhenAddress,
                   Packing::BySize, refused);
}

// Serves both server broadcasts and the game master's own ones, and takes the text complete, with
// its line ends.
void GameMessages::WriteBroadcastCopyForGM(Game& game, const std::string& text) {
    const std::string gm = m_manager.GetGameGMAddress(game);
    if (gm.empty()) return;
    MessageFile file(m_manager, game);
    if (file.OpenForGM(kGMBroadcastCopy, "GM", true) != MessageOutcome::Written) return;
    file.Stream() << text;
    if (!file.Close()) return;
    QueueMail(Subject(game, " Turn %d broadcast message from GM", game.Turn), file.Path(), gm, kServerMailCoding, "");
}

// ---- hypercasts ----

bool GameMessages::PostHypercast(Game& game, const std::string& body, std::vector<std::string>& words, int& refused) {
    if (game.Anonymizer || words.size() < 5) return false;
    Race* sender = game.RaceAt(game.FindRaceIdByPassword(words[2]));
    if (!sender) return false;
    // WriteHypercast reads the sender's name from words[5], so the list is made exactly six long,
    // whether it came with five words or more.
    words.resize(6);
    words[5] = sender->name;
    // Both planets are looked up as the sender names them, before the words are overwritten below.
    const Planet* target = game.PlanetAt(game.FindPlanetNumber(words[4], *sender));
    if (!target) return false;
    // The same word goes into every race's SeesPlanetNamed check, so here the planet's own name
    // replaces what the sender wrote.
    if (game.IsSuperBlind()) words[4] = target->name;
    const Planet* source = game.PlanetAt(game.FindPlanetNumber(words[3], *sender));
    if (!source || source->owner != sender->number) return false;
    // Must come before the loop, where WriteHypercast asks which races see the target.
    game.UpdatePlanetVisibility();
    bool result = true;
    for (Race& race : game.Races) {
        // In a super blind game the number shown is the one the receiving race has for the source;
        // otherwise all get the real number, as in "Alpha (#17)".
        const int shown = game.IsSuperBlind() ? race.GetVisiblePlanetNumber(source->number) : source->number;
        // Rewritten on each pass, so the previous race's number is never shown to the next.
        words[3] = source->name + " (#" + std::to_string(shown) + ")";
        if (!WriteHypercast(race, body, words, refused)) result = false;
    }
    return result;
}

bool GameMessages::WriteHypercast(Race& race, const std::string& body, const std::vector<std::string>& words,
                                  int& refused) {
    Game& game = *race.GetParent();
    // A race that is out or does not see the target gets nothing, and that counts as success.
    if (race.isOut || !race.SeesPlanetNamed(words[4])) return true;
    const std::string text =
        Format("Hypercast have got on planet %s from planets %s from race %s.\n\n", words[4], words[3], words[5]) +
        body;
    const std::string subject = Subject(game, " Turn %d hypercast from %s (%s) to %s (%s)", game.Turn, words[3].c_str(),
                                        words[5].c_str(), words[4].c_str(), race.name.c_str());
    return Deliver(m_manager, game, race, kHypercast, words[5], text, subject, Mailing::Always, Packing::BySize,
                   refused);
}

// Both planets are given by real number. An anonymized game or a number without a planet ends the
// call with nothing sent, and the results for single races are dropped.
void GameMessages::SendServerHypercast(Game& game, const std::string& text, int32_t source, int32_t target) {
    const Planet* from = game.PlanetAt(source);
    if (game.Anonymizer || !from || !game.PlanetAt(target)) return;
    for (Race& race : game.Races) {
        const int shown = game.IsSuperBlind() ? race.GetVisiblePlanetNumber(source) : source;
        WriteServerHypercast(race, text, from->name + " (#" + std::to_string(shown) + ")", target);
    }
}

// True covers a message written, a race passed over and a race past its limit; false means the
// file could not be written.
bool GameMessages::WriteServerHypercast(Race& race, const std::string& text, const std::string& sourceText,
                                        int32_t target) {
    Game& game = *race.GetParent();
    const Planet* to = game.PlanetAt(target);
    if (!to || race.isOut || !race.SeesPlanet(target)) return true;
    const std::string content =
        Format("Hypercast have got on planet %s from planets %s from Server.\n\n", to->name, sourceText) + text + "\n";
    const std::string subject = Subject(game, " Turn %d hypercast from %s (Server) to %s (%s)", game.Turn,
                                        sourceText.c_str(), to->name.c_str(), race.name.c_str());
    int refused = 0;
    // The size compared with the mail limit is that of the text built here, not of the file on
    // disk.
    return Deliver(m_manager, game, race, kHypercast, "Server", content, subject, Mailing::Always,
                   Packing::BySizeOfText, refused);
}

// ---- private messages ----

bool GameMessages::SendPrivateMessage(Game& game, const std::string& body, const std::vector<std::string>& words,
                                      bool& refused) {
    // words[2] names the recipient. The sender is named only when there are exactly five words;
    // any other count of three or more makes the message come from "Unknown".
    if (words.size() < 3) return false;
    Race* recipient = game.RaceAt(game.FindRaceId(words[2]));
    if (!recipient) return false;
    const bool named = words.size() == 5;
    std::string text;
    // With words[3] "A" and words[4] "B" this line reads ">#mail A B" and the game's name, the
    // next one ends "from B (A)", and the file prefix is "A-B". The order differs on purpose of
    // place, so the two words must not be swapped in just one of them.
    if (named) text = Format(">#mail %s %s %s \n", words[3], words[4], game.Name);
    // The line is joined from two calls because Format takes three strings at most.
    text += Format("\t%s turn %s Private message for %s from ", game.Name, TurnText(game), recipient->name);
    text += named ? Format("%s (%s) \n\n", words[4], words[3]) : std::string("Unknown \n\n");
    text += body;
    const std::string subject =
        named ? Subject(game, " Turn %d private message for %s from %s (%s)", game.Turn, recipient->name.c_str(),
                        words[4].c_str(), words[3].c_str())
              : Subject(game, " Turn %d private message for %s from Unknown", game.Turn, recipient->name.c_str());
    int over = 0;
    const bool written =
        Deliver(m_manager, game, *recipient, kPrivateMessage, named ? words[3] + "-" + words[4] : "Unknown", text,
                subject, Mailing::Always, Packing::BySize, over);
    // Set only when a delivery was tried; the early returns leave the caller's value alone. A
    // recipient past its limit gives true together with refused, so a caller must look at both.
    refused = over > 0;
    return written;
}

// Goes to the race whose letter was processed and is filed as a private message under the prefix
// "Check". False when the race is not found or the file fails; a refusal over the limit is not
// reported.
bool GameMessages::WritePrivateReceipt(Game& game, const std::string& raceName) {
    Race* race = game.RaceAt(game.FindRaceId(raceName));
    if (!race) return false;
    const std::string text =
        Format("Your letter from race %s in the game %s has been processed successfully.\n", race->name, game.Name) +
        "Processing date/time is: " + CTimeText(ServerNow()) + "\n";
    int refused = 0;
    return Deliver(m_manager, game, *race, kPrivateMessage, "Check", text,
                   Subject(game, " Turn %d. Your message has been processed successfully.", game.Turn), Mailing::Always,
                   Packing::Never, refused);
}

bool GameMessages::SendServerMessage(Game& game, const std::string& text, int32_t raceNumber) {
    // A number that names no race of the game reaches nobody.
    Race* race = game.RaceAt(raceNumber);
    if (!race) {
        m_manager.WriteLog(game.Name, "A server message to race number %d, which the game does not have, is dropped.\n",
                           raceNumber);
        return false;
    }
    // Follows the layout of a named private message, with the game's name as words[3] and "Server"
    // as words[4]: for game "X" the first line is ">#mail X Server X".
    const std::string content =
        Format(">#mail %s Server %s \n", game.Name, game.Name) +
        Format("\t%s turn %s Private message for %s from Server", game.Name, TurnText(game), race->name) +
        Format(" (%s) \n\n", game.Name) + text + "\n";
    int refused = 0;
    return Deliver(m_manager, game, *race, kPrivateMessage, "Server", content,
                   Subject(game, " Turn %d private message for %s from Server (%s)", game.Turn, race->name.c_str(),
                           game.Name.c_str()),
                   Mailing::Always, Packing::BySizeOfText, refused);
}

// An empty list of names means a broadcast to the races still in the game. The game stays locked
// from loading to saving, and the live schedule is locked only after that, so the two guards are
// not held together.
void GameMessages::SendGMMessage(int32_t id, const std::string& text, const std::vector<std::string>& raceNames) {
    SmartPtr<GameSlot> slot = m_manager.Table().GetGameSlot(id);
    if (!slot.IsValid()) return;
    GameSchedule schedule = slot->schedule.Get();
    {
        CriticalSectionGuard<Game> guard(&slot->game);
        Game& game = *guard;
        // A detached game has no races in memory, so it is loaded before names are looked up; if
        // it is still not loaded after this, nothing is sent.
        m_manager.Table().EnsureGameAttached(game);
        if (game.DatabaseState != DbLoaded) return;
        std::vector<std::string> names = raceNames;
        const bool broadcast = names.empty();
        if (broadcast)
            for (const Race& race : game.Races)
                if (!race.isOut) names.push_back(race.name);
        for (const std::string& name : names) {
            Race* race = game.RaceAt(game.FindRaceId(name));
            // A name that finds no race is skipped, and the others still get the message.
            if (!race) continue;
            int refused = 0;
            if (broadcast)
                Deliver(m_manager, game, *race, kGMBroadcast, "GM_",
                        "{" + game.Name + "} Turn " + TurnText(game) + " broadcast message from GM.\n\n" + text,
                        Subject(game, " Turn %d broadcast message from GM", game.Turn), Mailing::Always, Packing::Never,
                        refused, true);
            else
                Deliver(m_manager, game, *race, kPrivateMessage, game.Name + "-GM_",
                        "{" + game.Name + "} Turn " + TurnText(game) + " private message for " + race->name +
                            " from GM.\n\n" + text,
                        Subject(game, " Turn %d private message for %s from GM (%s)", game.Turn, race->name.c_str(),
                                game.Name.c_str()),
                        Mailing::Always, Packing::Never, refused, true);
        }
        // The game master gets a copy of broadcasts only, and without the heading line the races
        // see.
        if (broadcast) WriteBroadcastCopyForGM(game, text);
        schedule.UpdateLastAccess();
        m_manager.Table().SaveGameDatabase(game, schedule);
    }
    // Only the access time is carried back. Storing the whole copy would undo changes made to the
    // live schedule while the messages were being written.
    CriticalSectionGuard<GameSchedule> live(&slot->schedule);
    live->lastAccessTime = schedule.lastAccessTime;
}

// Puts the server tag and the game's name before the formatted rest: tag "S", game "G" and " Turn
// %d" with 5 give "[S] {G} Turn 5", so a format begins with its own space. Arguments pass through
// a variable list, so strings must be given as c_str() and must match the format.
std::string GameMessages::Subject(const Game& game, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The measuring call uses up the list it is given, so it gets a copy and the original is kept
    // for the writing call.
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string rest(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(rest.data(), rest.size() + 1, format, args);
    va_end(args);
    return "[" + m_manager.ServerTag + "] {" + game.Name + "}" + rest;
}

// The limit itself still goes out plain; only a size above it uses the race's packing choice.
std::string GameMessages::ArchiverForSize(const Race& race, uint64_t size) {
    return size > kPlainMailLimit ? race.pack : std::string();
}

// True means that the mail was put on hold or that the queue accepted it; false covers an empty
// address list, a missing queue, a refused mail and a failed copy. A hold takes precedence over
// the queue.
bool GameMessages::QueueMail(const std::string& subject, const std::string& file, const std::string& addresses,
                             const std::string& codePage, const std::string& archiver) {
    // A race without an address plays on this server directly (or locally):
    // its files stay in its folder, and that is no fault worth a log line.
    if (SplitMailAddresses(addresses).empty()) return false;
    if (!m_manager.MailQueue) {
        m_manager.WriteLog("", "No mail queue: \"%s\" is not mailed.\n", LogPath(file).c_str());
        return false;
    }
    if (OutgoingMailHold* hold = OutgoingMailHold::Active()) {
        // Checked when the mail is put on hold, while the caller can still be told of the refusal.
        const std::string refusal = CheckOutgoingMail(file, addresses, codePage);
        if (!refusal.empty()) {
            m_manager.WriteLog("", "%s", refusal.c_str());
            return false;
        }
        // Each held mail has its own numbered folder, the third one ending in 2, so files of the
        // same name do not overwrite each other.
        const std::string folder = hold->folder + std::to_string(hold->mails.size());
        const std::string copy = folder + "/" + std::filesystem::path(file).filename().string();
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        // A folder that could not be created shows up here as a failed copy. Overwriting is
        // allowed because a failed attempt adds no mail, so the next one uses the same number
        // again.
        if (!std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing, ec)) {
            m_manager.WriteLog("", "Can't keep \"%s\" for mailing after the turn.\n", LogPath(file).c_str());
            return false;
        }
        // Added only after the copy succeeded, and with the copy's path, so later changes to the
        // original file do not reach the held mail.
        hold->mails.push_back({subject, copy, addresses, codePage, archiver});
        return true;
    }
    // An empty key means plain queueing; otherwise the key goes along so that the mail is queued
    // once.
    const std::string key = OutgoingMailScope::NextKey(subject, addresses);
    if (!key.empty())
        return m_manager.MailQueue->QueueOutgoingMailOnce(key, subject, file, addresses, codePage, archiver);
    return m_manager.MailQueue->QueueOutgoingMail(subject, file, addresses, codePage, archiver);
}

std::unique_ptr<OutgoingMailBatch> GameMessages::StartMailBatch() {
    // Null when there is no queue or while a hold is active: held mail has to pass through
    // QueueMail, which a batch would bypass.
    if (!m_manager.MailQueue || OutgoingMailHold::Active()) return nullptr;
    return m_manager.MailQueue->StartBatch();
}

void GameMessages::AddToMailBatch(OutgoingMailBatch& batch, const std::string& subject, const std::string& file,
                                  const std::string& addresses, const std::string& codePage,
                                  const std::string& archiver) {
    if (SplitMailAddresses(addresses).empty()) return;  // as QueueMail: nothing to mail, nothing to say
    // The key is taken as in QueueMail and may be empty here too.
    batch.Add({OutgoingMailScope::NextKey(subject, addresses), subject, file, addresses, codePage, archiver});
}

// Copies lines up to the first one that begins with "#end", which is itself left out, or to the
// end of the file. A file that is not open gives nothing, and each copied line ends in a line feed
// even if the last one had none.
void GameMessages::CopyMailBody(CSecureFile& mail, std::ostream& out) {
    try {
        while (mail.IsOpen() && !mail.IsEof()) {
            std::string line = mail.ReadLine();
            // Compares the first four characters only, so a longer word such as "#ending" stops
            // the copy too; a line shorter than four characters never matches.
            if (line.compare(0, 4, "#end") == 0) break;
            out << line << '\n';
        }
    } catch (const std::exception&) {
        // The lines copied before the exception stay in the output, and the note takes the place
        // of the rest.
        out << "[the rest of the message was too long to copy]\n";
    }
}

}  // namespace VORLAX_KERNEL
