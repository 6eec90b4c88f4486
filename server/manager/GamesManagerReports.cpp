// Race report files, the closing report, statistics and the purge of old turn files.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "platform/CodePage.h"
#include "server/manager/Clock.h"
#include "server/manager/GamesManager.h"
#include "server/manager/ManagerHelpers.h"
#include "server/manager/TextFile.h"
#include "server/reports/ReportTable.h"
#include "server/reports/ReportTextHelpers.h"

namespace VORLAX_KERNEL {

namespace {

// Builds the text files of a game in its race and statistics folders, queues mail from them and
// deletes those of old turns. The writers share one path: build a name, open a TextFileWriter,
// stream the text, and go on only if Close succeeds, so that a broken file is not mailed. File
// names are computed from race and turn and stored nowhere, so resending, mailing statistics and
// purging all find a file by building its name again. A change to a name format must therefore be
// made for writing and purging alike. WriteStatistics has to run before MailStatistics, which
// skips turns without a file.
std::string Turn3(int32_t turn) {
    char text[16];
    // The width is a minimum: turn 7 gives "007" and turn 1234 stays "1234". Sixteen bytes hold
    // every int32_t with its sign.
    std::snprintf(text, sizeof text, "%03d", turn);
    return text;
}

// Turn 7 and part 3 give "00703". PurgeOldTurnFiles uses this form for the numbered files of one
// turn.
std::string Turn3Part2(int32_t turn, int32_t part) {
    char text[32];
    std::snprintf(text, sizeof text, "%03d%02d", turn, part);
    return text;
}

// True only for a regular file; a folder of that name, or a path stat can't reach, counts as
// missing.
bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// True only if something was really deleted. The purge loops depend on this to know where a series
// ends.
bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace

// Only the first five bytes of the race name are used: "Zandor" at turn 12 gives "Zando012.rep" if
// NameToPathComponent leaves the letters alone. Races that begin alike get the same name, so their
// files must be in different folders.
std::string GamesManager::ReportFileName(const Race& race, int32_t turn) {
    return NameToPathComponent(race.name.substr(0, 5)) + Turn3(turn) + ".rep";
}

// Works in three ways. Layout "L" mails the existing report of the current turn again without
// rewriting it; another layout with a file name writes an intermediate report under that name;
// otherwise the turn's normal report is written. The race must have a parent game.
bool GamesManager::WriteRaceReport(Race& race, const std::string& layout, const std::string& fileName) {
    Game& game = *race.GetParent();
    const std::string folder = GetRaceFolder(game, race);
    if (folder.empty()) {
        WriteLog(game.Name, "The report of race \"%s\" has no folder.\n", PrintableName(race.name).c_str());
        return false;
    }
    const bool again = layout == "L";
    const bool intermediate = !fileName.empty() && !again;
    // The given name is appended to the race folder, so one that could lead out of it is refused.
    if (intermediate && (fileName.find('/') != std::string::npos || fileName == "." || fileName == "..")) return false;
    const std::string path = folder + (intermediate ? fileName : ReportFileName(race, game.Turn));
    bool result = false;
    if (again) {
        result = FileExists(path);
        if (!result) return false;
    } else {
        TextFileWriter file;
        if (!file.Open(path)) {
            WriteLog(game.Name, "Can't create the report \"%s\".\n", PrintableName(path).c_str());
            return false;
        }
        // The result is kept, not tested: a false from the report writer is returned to the
        // caller, but the file is still mailed. Only a failed open or close stops the mail.
        result = m_reports.WriteRaceReportText(race, layout, file.Stream());
        if (!file.Close()) {
            WriteLog(game.Name, "Can't write the report \"%s\".\n", PrintableName(path).c_str());
            return false;
        }
    }
    const std::string subject = intermediate
                                    ? Subject(game, " Turn %d intermediate report for %s", game.Turn, race.name.c_str())
                                    : Subject(game, " Turn %d report for %s", game.Turn, race.name.c_str());
    QueueMail(subject, path, race.address, race.codepage, race.pack);
    return result;
}

// Brings the game into its final state before reporting on it. This changes the game passed in: it
// stays marked as completed, and every race's vote is overwritten.
bool GamesManager::WriteClosingReport(std::ostream& out, Game& game, int32_t raceIndex) {
    game.Completed = true;
    for (Race& r : game.Races) r.ownedPlanets.clear();
    // The sets are rebuilt from the planets' owner field, so they were emptied first to drop
    // planets a race no longer holds. A planet whose owner is no race is skipped.
    for (const Planet& p : game.Planets)
        if (Race* owner = game.RaceAt(p.owner)) owner->ownedPlanets.insert(p.number);
    for (Race& r : game.Races) {
        r.voteFor = r.number;
        r.RecalculateTotals();
        r.CountVotes();
    }
    game.UpdatePlanetVisibility();
    return WriteRaceReportByIndex(out, game, raceIndex);
}

bool GamesManager::WriteRaceReportByIndex(std::ostream& out, Game& game, int32_t raceIndex) {
    Race* race = game.RaceAt(raceIndex);
    // An unknown index writes nothing to the stream.
    if (!race) return false;
    game.UpdatePlanetVisibility();
    return m_reports.WriteRaceReportText(*race, kRaceReportLayout, out);
}

std::string GamesManager::GetStatisticsFile(const Game& game, int32_t turn) const {
    const std::string root = GetGameRootFolder(game.Name);
    // An empty result means there is no root folder; callers must test for it before they use the
    // path.
    if (root.empty()) return "";
    return root + "statistics/" + NameToPathComponent(game.Name) + Turn3(turn) + ".rep";
}

bool GamesManager::WriteStatistics(Game& game) {
    // Having nothing to write counts as success. With statistics turns 5 and 10, turn 7 returns
    // true without a file, unless the game is completed, when any turn gets one.
    if (!game.StatisticsTurns.count(game.Turn) && !game.IsCompleted()) return true;
    const std::string path = GetStatisticsFile(game, game.Turn);
    TextFileWriter file;
    if (path.empty() || !file.Open(path)) {
        WriteLog(game.Name, "Can't create the statistics \"%s\".\n", PrintableName(path).c_str());
        return false;
    }
    std::ostream& out = file.Stream();
    out << "\tSTATISTICS for Vorlax ZANDO " << game.Name << " Turn " << game.Turn << ' ' << CTimeText(ServerNow())
        << '\n';
    out << "\t\tSize: " << ReportFixed2(game.Size) << "  Planets: " << game.GetPlanetCount()
        << "  Players: " << game.GetRaceCount() << '\n';

    WriteStatisticsStatus(game, out);
    if (game.IsCompleted()) WriteGameOver(game, out);
    if (!file.Close()) {
        WriteLog(game.Name, "Can't write the statistics \"%s\".\n", PrintableName(path).c_str());
        return false;
    }
    return true;
}

// Sends nothing until the game is completed, then one mail for each statistics turn that has a
// file. The server's statistics address and the game's own are joined with a space into one list.
void GamesManager::MailStatistics(Game& game) {
    std::string addresses = GetStatAddress();
    if (!game.GMAddress.empty()) addresses += (addresses.empty() ? "" : " ") + game.GMAddress;
    if (SplitMailAddresses(addresses).empty() || !game.IsCompleted()) return;
    // A copy, so adding the last turn does not change the game's settings. As a set it holds no
    // turn twice: turns 5 and 10 with an end at turn 10 give two mails, with an end at turn 12
    // three.
    std::set<int32_t> turns = game.StatisticsTurns;
    turns.insert(game.Turn);
    for (int32_t t : turns) {
        const std::string path = GetStatisticsFile(game, t);
        // A statistics turn the game never reached has no file: nothing is sent for it.
        if (path.empty() || !FileExists(path)) continue;
        QueueMail(Subject(game, " Turn %dreport to STATISTICS", t), path, addresses, kServerMailCoding, "");
    }
}

// Walks back from the newest turn that is no longer kept. At turn 20 with a depth of 5 it starts
// at turn 15, so 16 to 20 stay. If turn 14 was purged earlier, nothing is found there and the walk
// ends.
void GamesManager::PurgeOldTurnFiles(Game& game) {
    // A depth below 1 turns purging off, a younger game has no turn old enough, and a completed
    // game keeps all its files.
    if (HistoryDepth < 1 || game.Turn < HistoryDepth || game.IsCompleted()) return;
    const std::string data = GetGameDataFolder(game.Name);
    if (data.empty()) return;
    for (int32_t t = game.Turn - HistoryDepth; t >= 0; --t) {
        // The turn is not padded in this name: turn 7 is "gamedat.7", unlike the three-digit forms
        // below.
        bool removed = RemoveFile(data + "gamedat." + std::to_string(t));
        for (const Race& race : game.Races) {
            if (race.isOut) continue;
            const std::string folder = GetRaceFolder(game, race);
            if (folder.empty()) continue;
            if (RemoveFile(folder + ReportFileName(race, t))) removed = true;
            const std::string short3 = NameToPathComponent(race.name.substr(0, 3));
            // The loop's condition does the deleting. Parts are taken from 0 upwards and the first
            // gap ends the series.
            for (int n = 0; n < 100 && RemoveFile(folder + short3 + Turn3Part2(t, n) + ".irp"); ++n) {
            }
            const std::string current = ReportFileName(race, game.Turn);
            for (int n = 0; n < 100; ++n) {
                const std::string name = short3 + Turn3Part2(t, n) + ".rep";
                // The two name forms can meet. A race named "Foo00" has the report "Foo00100.rep"
                // at turn 100, and turn 1, part 0 gives the same name here. Without this test the
                // current report would be deleted.
                if (name == current || !RemoveFile(folder + name)) break;
            }
        }
        const std::string prefix = Turn3(t);
        if (DIR* dir = ::opendir(data.c_str())) {
            // Names are collected first and deleted after closedir, because changing a folder
            // while readdir walks it leaves open which entries are returned.
            std::vector<std::string> doomed;
            while (const dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                if (name.compare(0, prefix.size(), prefix) != 0) continue;
                struct stat st {};
                // lstat looks at the entry itself, so symbolic links and folders with this prefix
                // are left in place.
                if (::lstat((data + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) doomed.push_back(name);
            }
            ::closedir(dir);
            for (const std::string& name : doomed) RemoveFile(data + name);
        }
        // Only the database file and the main race reports count here. If a turn had none of them,
        // older turns are taken as already purged.
        if (!removed) break;
    }
}

}  // namespace VORLAX_KERNEL

namespace VORLAX_KERNEL {

// Writes the letter into the race's folder and mails it to the race's address. False means that it
// could not be written and no mail was queued. The schedule is a copy, so nothing done here
// reaches the live one.
bool GamesManager::SendWelcomeLetter(Race& race, GameSchedule schedule) {
    Game& game = *race.GetParent();
    const std::string gm = GetGameGMAddress(game);
    const std::string server = GetServerMailAddress();
    const std::string folder = GetRaceFolder(game, race);
    // A missing folder must leave the path empty; the bare file name would land in the working
    // directory. The test below then refuses it.
    const std::string path = folder.empty() ? folder : folder + NameToPathComponent(race.name) + ".inv";
    TextFileWriter file;
    // The letter tells the race its password: only the server's user reads it.
    if (path.empty() || !file.Open(path, true, 0600)) {
        WriteLog(game.Name, "Can't create the welcome letter \"%s\".\n", PrintableName(path).c_str());
        return false;
    }
    std::ostream& out = file.Stream();
    out << (game.Anonymizer ? "Welcome to new game " : "Welcome to new Ferund Vorlax game ") << game.Name << "!\n\n"
        << "Your race: " << race.name << "\nYour password: " << race.password << "\nYour address(es): " << race.address
        << "\nYour archiver: " << race.pack << "\nYour coding: " << race.codepage << "\n\n";
    if (!server.empty()) out << "Send Your orders and diplomatic messages to " << server << "\n";
    if (!gm.empty()) out << "With questions appeal to " << gm << "\n";
    out << "\n";
    // A game with Anonymizer set gets a shorter letter, without the options, the next turn notice
    // and the query hint.
    if (!game.Anonymizer) {
        WriteOptionsList(game, out);
        out << "\n";
        if (MakeOnHold) out << schedule.GetNextTurnNotice();
        out << "To get the turn schedule, send an e-mail with a single \"#query game " << game.Name << " "
            << race.password << "\" line to the server.\n";
    }
    if (!file.Close()) {
        WriteLog(game.Name, "Can't write the welcome letter \"%s\".\n", PrintableName(path).c_str());
        return false;
    }
    QueueMail(Subject(game, " %s! Welcome to new %s game!!!", race.name.c_str(), game.Name.c_str()), path, race.address,
              race.codepage, "");
    return true;
}

// Stores the notice in the statistics folder and mails it if there is anyone to send it to. Having
// no address is no error: the file is still written and the result is true.
bool GamesManager::WriteStartNotice(Game& game) {
    const std::string root = GetGameRootFolder(game.Name);
    const std::string path = root.empty() ? root : root + "statistics/" + NameToPathComponent(game.Name) + ".stn";
    TextFileWriter file;
    if (path.empty() || !file.Open(path)) {
        WriteLog(game.Name, "Can't create the start notice \"%s\".\n", PrintableName(path).c_str());
        return false;
    }
    std::ostream& out = file.Stream();
    out << "\t*** Games start notify. ***\n\n"
        << "The game \"" << game.Name << "\" was started at " << CTimeText(ServerNow()) << "\n"
        << "Size: " << FormatG(game.Size) << " Planets: " << game.GetPlanetCount() << " Options: " << game.Options
        << "\n\n\tPlayers list:\n\n\t";
    std::vector<std::string> names;
    for (const Race& r : game.Races) names.push_back(r.GetReportName());
    // Sorted by report name, so the printed list does not show the order in which the game holds
    // its races.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) out << name << "\n\t";
    out << "\nTotal: " << game.GetRaceCount() << "\n";
    if (!file.Close()) {
        WriteLog(game.Name, "Can't write the start notice \"%s\".\n", PrintableName(path).c_str());
        return false;
    }
    std::string addresses = GetStatAddress();
    if (!game.GMAddress.empty()) addresses += (addresses.empty() ? "" : " ") + game.GMAddress;
    // The joined text is tested after splitting, so a string that yields no address queues no
    // mail.
    if (!SplitMailAddresses(addresses).empty())
        QueueMail(Subject(game, " Games start notification."), path, addresses, kServerMailCoding, "");
    return true;
}

}  // namespace VORLAX_KERNEL
