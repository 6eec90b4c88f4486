// The game's status line, its scenario form, report ranges, message lists and the daily logs.
#include <sys/stat.h>

#include <cstdio>
#include <sstream>

#include "server/kernel/SecureFile.h"
#include "server/kernel/StorageSave.h"
#include "server/manager/GamesManager.h"
#include "server/manager/ManagerHelpers.h"
#include "server/scenario/StorageAccess.h"

namespace VORLAX_KERNEL {

namespace {

// The word is lowered before comparing, so an entry of kMailCommands can match only if it is
// itself written in lower case.
bool IsMailCommand(const std::string& word) {
    const std::string lower = AsciiLower(word);
    for (const char* command : kMailCommands)
        if (lower == command) return true;
    return false;
}

// Tests by opening for reading, so a file that exists but can't be read counts as missing. The
// handle is closed at once.
bool FileOpens(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

// The race a password opens: its own password, or a temporary one of this
// race valid now; null otherwise. `entry` is the temporary password's record.
const STempPassword* TemporaryPasswordOf(const Game& game, const std::string& password) {
    // The lookup goes by password alone. The callers do the rest: FormatReportRanges compares the
    // race name, GetMessageFilesText the turns. The pointer leads into the game's own map, so it
    // must not outlive that entry.
    auto it = game.TempPasswords.find(password);
    return it == game.TempPasswords.end() ? nullptr : &it->second;
}

}  // namespace

// Builds "name?key=value&...&options=..." with no "&" at the end, which lets FormatReportRanges
// append keys that each begin with their own "&".
std::string GameQueries::FormatGameStatus(const Game& game) const {
    std::ostringstream out;
    out << game.Name << "?size=" << FormatG(game.Size) << "&";
    if (game.IsWaitingForPlayers()) {
        // Preset players are added to both sides of the fraction: 3 joined, 2 preset and 6
        // required give "races=5/8".
        const size_t automated = game.PresetPlayers.size();
        out << "planets=" << game.PlanetCount << "&races=" << game.JoinedPlayers.size() + automated << "/"
            << game.RequiredPlayers + static_cast<int64_t>(automated) << "&status=suspended&";
    } else {
        out << "turn=" << game.Turn << "&planets=" << game.GetPlanetCount() << "&races=" << game.GetRaceCount()
            << "&status=" << (game.IsCompleted() ? "completed&" : "normal&");
        // Lists the races still being waited for, as "name(id)" joined by commas. A race that is
        // ready or has a sleepTime above 2 is left out. With nobody left the key is still written,
        // with an empty value.
        if (game.ListNotFinished) {
            out << "notfinished=";
            bool first = true;
            for (const Race& r : game.Races) {
                if (r.ready || r.sleepTime > 2) continue;
                if (!first) out << ",";
                first = false;
                out << r.name << "(" << r.idText << ")";
            }
            out << "&";
        }
    }
    out << "options=" << game.Options;
    return out.str();
}

// Fills the node from the game, handing each team, race and planet a child node to save itself
// into. Description and conditions are added but left empty here.
void GameQueries::WriteGameAsScenario(SCENARIO::IStorageAccess& node, const Game& game) const {
    node.WriteString(u"name", "The game " + game.Name);
    node.WriteString(u"id", game.Name);
    node.WriteInteger(u"order", 1);
    node.WriteString(u"options", game.Options);
    node.WriteString(u"type", std::string("multi"));
    // The old sections go before new ones are added, so that lists from an earlier write don't mix
    // with the present ones.
    for (const char16_t* name : {u"description", u"teams", u"races", u"planets", u"conditions"})
        node.RemoveChildren(name, false);
    node.AddChild(u"description", false);
    {
        SCENARIO::StoragePtr teams = node.AddChild(u"teams", false);
        for (const STeam& team : game.Teams) {
            SCENARIO::StoragePtr child = teams->AddChild(u"team", true);
            team.SaveToStorage(*child);
        }
    }
    {
        SCENARIO::StoragePtr races = node.AddChild(u"races", false);
        for (const Race& race : game.Races) {
            SCENARIO::StoragePtr child = races->AddChild(u"race", true);
            race.SaveToStorage(*child);
        }
    }
    {
        SCENARIO::StoragePtr planets = node.AddChild(u"planets", false);
        planets->WriteReal(u"mapsize", game.Size);
        planets->WriteInteger(u"planets_num", game.GetPlanetCount());
        for (const Planet& planet : game.Planets) {
            SCENARIO::StoragePtr child = planets->AddChild(u"planet", true);
            planet.SaveToScenario(*child);
        }
    }
    node.AddChild(u"conditions", false);
}

// Returns the extra status keys for one race, or "" while the game waits for players or when the
// race is unknown. A null password is not a wrong one: it only leaves out the range key.
std::string GameQueries::FormatReportRanges(const Game& game, const std::string& raceName, const char* password) const {
    if (game.IsWaitingForPlayers()) return "";
    const Race* race = game.RaceAt(game.FindRaceId(raceName));
    if (!race) return "";
    std::string keys;
    if (password) {
        // Temporary passwords are tried before the race's own one.
        if (const STempPassword* temporary = TemporaryPasswordOf(game, password)) {
            if (temporary->raceName == race->name)
                keys += "&range=" + std::to_string(temporary->firstTurn) + "-" + std::to_string(temporary->lastTurn);
            else
                keys += "&range=0-0";
        } else if (!race->password.empty() && race->password == password) {
            // The race's own password opens everything up to the coming turn: at turn 12 this
            // gives "&range=0-13". A race with an empty password never gets here, so an empty text
            // can't match it.
            keys += "&range=0-" + std::to_string(game.Turn + 1);
        } else {
            // A password that opens nothing learns nothing about the race.
            return "";
        }
    }
    keys += "&racenum=" + std::to_string(race->number);
    const std::string folder = m_manager.Table().GetRaceFolder(game, *race);
    std::vector<std::string> files;
    // Without a folder the list stays empty and the count below is reported as 0.
    if (!folder.empty()) GamesTable::ListMessageFiles(folder, files);
    keys += "&messages=" + std::to_string(files.size());
    if (!folder.empty()) {
        // The prefix is joined straight to the folder, so the folder text has to end with its
        // separator. Only the first three characters of the race name are used.
        const std::string prefix = folder + NameToPathComponent(race->name.substr(0, 3));
        int k = 0;
        // Counts the report files of the current turn from 00 upwards and stops at the first gap
        // or at 100. Turn 12 looks for tails "01200.rep", "01201.rep" and so on.
        while (k < 100) {
            char tail[32];
            std::snprintf(tail, sizeof tail, "%03d%02d.rep", game.Turn, k);
            if (!FileOpens(prefix + tail)) break;
            ++k;
        }
        // The key holds the highest number found, not the count: files 00, 01 and 02 give
        // "&turnapp=2". With no file the key is left out.
        if (k >= 1) keys += "&turnapp=" + std::to_string(k - 1);
    }
    return keys;
}

// The race is found through the password and must then bear the requested name, so a password of
// one race can't list the files of another. Names are joined by line breaks, with none after the
// last.
std::string GameQueries::GetMessageFilesText(const Game& game, const std::string& raceName,
                                             const std::string& password) const {
    if (game.IsWaitingForPlayers()) return "";
    bool temporary = false;
    const Race* race = game.RaceAt(game.FindRaceIdByPassword(password, &temporary));
    if (!race || race->name != raceName) return "";
    const std::string folder = m_manager.Table().GetRaceFolder(game, *race);
    if (folder.empty()) return "";
    std::vector<std::string> files;
    GamesTable::ListMessageFiles(folder, files);
    const STempPassword* range = temporary ? TemporaryPasswordOf(game, password) : nullptr;
    std::string text;
    for (const std::string& name : files) {
        if (temporary) {
            int32_t turn = 0, sequence = 0;
            // The last turn is exclusive: a temporary password for turns 3 to 6 lists files of
            // turns 3, 4 and 5. A name that can't be parsed has no known turn and is skipped too.
            if (!range || !ParseMessageFileName(name, turn, sequence) || turn < range->firstTurn ||
                turn >= range->lastTurn)
                continue;
        }
        if (!text.empty()) text += "\r\n";
        text += name;
    }
    return text;
}

std::string GameQueries::GetMailGameName(const std::string& mailFile, bool& cannotOpen) {
    // Set before the attempt and cleared only after a successful open, so the caller can tell an
    // unreadable file from one without a command, as both return "".
    cannotOpen = true;
    CSecureFile file;
    if (!file.OpenNarrow(mailFile, "r")) return "";
    cannotOpen = false;
    try {
        while (!file.IsEof()) {
            const std::vector<std::string> words = file.ReadWordsLine();
            // The first line that starts with a mail command and has a second word decides; that
            // word is the game name. A command standing alone is passed over and the search goes
            // on.
            if (words.size() >= 2 && IsMailCommand(words[0])) return words[1];
        }
    } catch (const std::exception&) {
    }
    return "";
}

// Does nothing for a null address, and then leaves the log unrotated.
void GameQueries::MailTurnsLog(const char* address) {
    if (!address) return;
    const std::string subject =
        "[" + m_manager.ServerTag + "] Log of yesterday's active turns on server \"Ferund Vorlax\"";
    // The day check must come before Rotate, or the log would be rotated on each call instead of
    // once the day has changed.
    if (!m_manager.GetTurnsLog().IsNewDay()) return;
    const std::string file = m_manager.GetTurnsLog().Rotate();
    if (file.empty()) return;
    m_manager.Messages().QueueMail(subject, file, address, kServerMailCoding, "");
}

// Works like MailTurnsLog but sends to the game master's address; without one the log is not
// rotated here.
void GameQueries::MailZombiesLog() {
    const std::string address = m_manager.GetGMAddress();
    if (address.empty()) return;
    const std::string subject = "[" + m_manager.ServerTag + "] Log of yesterday's zombie alerts.";
    if (!m_manager.GetZombiesLog().IsNewDay()) return;
    const std::string file = m_manager.GetZombiesLog().Rotate();
    if (!file.empty()) m_manager.Messages().QueueMail(subject, file, address, kServerMailCoding, "");
}

// The text is built while the game is attached and returned by value, so nothing refers to the
// game afterwards. A null raceName gives the plain status line.
std::string GameQueries::GetGameStatus(int32_t id, const char* raceName, const char* password) {
    return m_manager.Table().WithAttachedGame(id, "", [&](Game& game) {
        std::string status = FormatGameStatus(game);
        if (raceName) status += FormatReportRanges(game, raceName, password);
        return status;
    });
}

}  // namespace VORLAX_KERNEL
