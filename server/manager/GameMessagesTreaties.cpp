// Treaties: proposals, status notices and publication.
#include <cstdio>

#include "platform/Rand250.h"
#include "server/kernel/KernelRandom.h"
#include "server/kernel/SecureFile.h"
#include "server/manager/Clock.h"
#include "server/manager/GamesManager.h"
#include "server/manager/ManagerHelpers.h"
#include "server/manager/MessageFile.h"

namespace VORLAX_KERNEL {

namespace {

// The treaty record's fields: the ID, the status, and each history event's
// time, turn, race and kind.
enum TreatyStatus : int32_t { Proposed = 0, Signed = 1, Refused = 2, Broken = 3 };
// Kept in field c of each history event, beside the time in value, the turn in a and the race
// number in b. EventList picks out events by these numbers.
enum TreatyEventKind : int32_t {
    EventProposed = 0,
    EventSigned = 1,
    EventRefused = 2,
    EventPublished = 3,
    EventBroken = 4
};

// The ID is unsigned but stored in a signed field, so it has to be cast back before it is compared
// or printed: 4000000000 is stored as -294967296 and comes back as 4000000000.
uint32_t IdOf(const STreaty& t) { return static_cast<uint32_t>(t.value1); }

// Adds the line feed that CTimeText leaves out, so text built with it ends its line here and
// callers add none.
std::string AscTime(int64_t t) { return CTimeText(t) + "\n"; }

// The lines of the treaty's text file, each with a line feed; false when it does not open.
bool TreatyText(const std::string& path, std::string& text) {
    CSecureFile file;
    // GetTreatyFile returns an empty path when the game has no root folder, and that counts as a
    // file that does not open.
    if (path.empty() || !file.OpenNarrow(path, "r")) return false;
    try {
        while (!file.IsEof()) {
            const std::string line = file.ReadLine();
            // After the last line feed one more empty read can follow; it is not a line of the
            // text, and without this check the copy would gain a blank line at its end.
            if (file.IsEof() && line.empty()) break;
            text += line + "\n";
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

std::string RaceName(const Game& game, int32_t number) {
    const Race* race = game.RaceAt(number);
    return race ? race->name : "?";
}

// "N. race, on turn T at <asctime>" for each event of the kind, numbered from 1.
std::string EventList(const Game& game, const STreaty& treaty, int32_t kind) {
    std::string text;
    int n = 0;
    for (const STreatySignature& e : treaty.signatures) {
        // Skipped events do not use up a number: with one proposal followed by two signings, the
        // list of signings runs 1, 2.
        if (e.c != kind) continue;
        text += std::to_string(++n) + ". " + RaceName(game, e.b) + ", on turn " + std::to_string(e.a) + " at " +
                AscTime(e.value);
    }
    return text;
}

}  // namespace

std::string GameMessages::GetTreatyFile(const Game& game, uint32_t id) const {
    const std::string root = m_manager.Table().GetGameRootFolder(game.Name);
    return root.empty() ? root : root + "treaties/" + UnsignedToString(id) + ".txt";
}

bool GameMessages::ProposeTreaty(Game& game, const std::string& body, const std::vector<std::string>& words,
                                 std::string& reason) {
    // Games of a format below 16 get no treaties. Like most failures here it leaves reason empty,
    // so the player sees the general error.
    if (game.FormatVersion < 16 || words.size() < 4) return false;
    const int64_t now = ServerNow();
    // An ID of the operation's own generator, unique within the game.
    rand250 generator(static_cast<uint32_t>(now));
    // The clock gives both the seed and the first value, so two proposals within one second start
    // alike. It is the comparison with the game's treaties that moves the second one on to another
    // ID, for at most 10000 rounds.
    uint32_t id = static_cast<uint32_t>(now);
    bool taken = true;
    for (int round = 0; taken && round < 10000; ++round) {
        MaskWord(generator, id);
        taken = false;
        for (const STreaty& t : game.Treaties)
            if (IdOf(t) == id) taken = true;
    }
    if (taken) return false;

    STreaty treaty;
    // Adds a race once, however often it is named. The proposer is joined the same way later, so
    // it may name itself without being listed twice.
    auto join = [&treaty](int32_t number) {
        for (int32_t m : treaty.members)
            if (m == number) return;
        treaty.members.push_back(number);
    };
    for (size_t i = 3; i < words.size(); ++i) {
        const int32_t number = game.FindRaceId(words[i]);
        // One unknown name cancels the whole proposal. Nothing in the game has been changed yet,
        // because the treaty is still a local object.
        if (number < 0) return false;
        join(number);
    }
    Race* proposer = game.RaceAt(game.FindRaceIdByPassword(words[2]));
    if (!proposer) return false;
    // The counter is shared with queries, as the reply says. It goes up only after the treaty file
    // has been written, so a failed proposal costs the race nothing.
    if (proposer->spareCounter >= kMaxServerRequestsPerTurn) {
        reason = "Your race has made its " + std::to_string(kMaxServerRequestsPerTurn) +
                 " treaty proposals and queries of this turn.\n";
        return false;
    }
    treaty.signatures.push_back({now, game.Turn, proposer->number, EventProposed});
    join(proposer->number);
    // A proposer who names just itself ends up here: the second join finds it already present, one
    // member is left, and a treaty needs two.
    if (treaty.members.size() < 2) return false;
    treaty.value1 = static_cast<int32_t>(id);
    treaty.value2 = Proposed;

    const std::string path = GetTreatyFile(game, id);
    {
        TextFileWriter file;
        if (path.empty() || !file.Open(path)) {
            m_manager.WriteLog(game.Name, "Can't create the treaty \"%s\".\n", PrintableName(path).c_str());
            return false;
        }
        std::ostream& out = file.Stream();
        out << "******* Treaty ********\n\n"
            << "Game: " << game.Name << "\nID: " << id << "\n"
            << "Created by " << proposer->name << " on turn " << game.Turn << " at " << AscTime(now)
            << "A treaty between races ";
        // Three members come out as "A, B, C. ": a comma after each but the last, which gets the
        // full stop.
        for (size_t i = 0; i < treaty.members.size(); ++i)
            out << RaceName(game, treaty.members[i]) << (i + 1 < treaty.members.size() ? ',' : '.') << ' ';
        out << "\n\n******** text *********\n\n" << body << "\n***** end of text *****\n";
        // A failed Close can leave a partial file behind, so it is removed, and the game is left
        // without a record of the treaty.
        if (!file.Close()) {
            std::remove(path.c_str());
            m_manager.WriteLog(game.Name, "Can't write the treaty \"%s\".\n", PrintableName(path).c_str());
            return false;
        }
    }
    // The game is changed only from here on, once the file is complete, so each recorded treaty
    // starts out with its text on disk.
    ++proposer->spareCounter;
    game.Treaties.push_back(treaty);
    std::string text;
    TreatyText(path, text);
    const std::string orders = "\nTo sign the treaty with these races, send \"O TREATY SIGN " + UnsignedToString(id) +
                               "\" string in your order to the server.\n" +
                               "To refuse signing the treaty, send \"O TREATY REFUSE " + UnsignedToString(id) +
                               "\" string in your order to the server.\n";
    // The proposer is a member too and gets the same text and signing instructions. A member whose
    // file cannot be written is passed over, and the proposal still counts as made.
    for (int32_t number : treaty.members) {
        Race* member = game.RaceAt(number);
        if (!member) continue;
        MessageFile file(m_manager, game);
        if (file.Open(*member, kPrivateNoLimit, "treaty") != MessageOutcome::Written) continue;
        file.Stream() << text << orders;
        if (!file.Close()) continue;
        QueueMail(
            Subject(game, " turn %d treaty for %s from %s", game.Turn, member->name.c_str(), proposer->name.c_str()),
            file.Path(), member->address, member->codepage, "");
    }
    return true;
}

void GameMessages::NotifyTreatyStatus(Game& game, const STreaty& treaty) {
    const int32_t status = treaty.value2;
    // A treaty that is merely proposed sends no notice here, as ProposeTreaty has already written
    // to its members.
    if (status != Signed && status != Refused && status != Broken) return;
    std::string text;
    if (status == Signed) {
        if (!TreatyText(GetTreatyFile(game, IdOf(treaty)), text)) return;
        text += "\nThe treaty has been signed by the following parties:\n\n" + EventList(game, treaty, EventSigned) +
                "\nThe treaty comes into effect only after being signed by the last involved party.\n";
    } else if (!treaty.signatures.empty()) {
        // The race and turn are taken from the newest event, so the caller has to append the
        // refusal or the break to the history before calling this.
        const STreatySignature& last = treaty.signatures.back();
        text = "Game: " + game.Name + "\nThe " + UnsignedToString(IdOf(treaty)) + " treaty had been " +
               (status == Refused ? "rejected" : "broken off") + " by race " + RaceName(game, last.b) + " on turn " +
               std::to_string(last.a) + " at " + AscTime(last.value);
    }
    for (int32_t number : treaty.members) {
        Race* member = game.RaceAt(number);
        if (!member || member->isOut) continue;
        MessageFile file(m_manager, game);
        if (file.Open(*member, kPrivateNoLimit, "notify") != MessageOutcome::Written) continue;
        file.Stream() << text;
        if (!file.Close()) continue;
        QueueMail(Subject(game, " turn %d treaty status change notification for %s", game.Turn, member->name.c_str()),
                  file.Path(), member->address, member->codepage, "");
    }
}

bool GameMessages::PublishTreaty(Game& game, const STreaty& treaty) {
    if (treaty.signatures.empty()) return false;
    // The publisher is read from the last event of the history, so the event of publishing has to
    // be appended before this call.
    const std::string publisher = RaceName(game, treaty.signatures.back().b);
    std::string text;
    if (!TreatyText(GetTreatyFile(game, IdOf(treaty)), text)) return true;
    text += "\nThe treaty has been signed by the following parties:\n\n" + EventList(game, treaty, EventSigned);
    const std::string broken = EventList(game, treaty, EventBroken);
    if (!broken.empty()) text += "\nThe treaty has been broken off by the following race(s):\n\n" + broken;
    const std::string subject = Subject(game, " Turn %d treaty published by %s", game.Turn, publisher.c_str());
    // Goes to each race still in the game, members or not, whereas the status notices go to the
    // members alone.
    for (Race& race : game.Races) {
        if (race.isOut) continue;
        MessageFile file(m_manager, game);
        if (file.Open(race, kPublishedTreaty, "srv") != MessageOutcome::Written) continue;
        file.Stream() << text;
        // A race without a mail address still gets its file; only the mailing is left out. The
        // size is asked for after Close, when the whole text has been written, to choose the
        // archiver.
        if (!file.Close() || SplitMailAddresses(race.address).empty()) continue;
        QueueMail(subject, file.Path(), race.address, race.codepage, ArchiverForSize(race, file.Size()));
    }
    return true;
}

}  // namespace VORLAX_KERNEL
