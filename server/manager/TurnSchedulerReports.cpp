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

// Pads to at least three digits and never cuts: 7 gives "007", 1000 gives "1000". The buffer holds
// the longest int32_t with its sign.
std::string Turn3(int32_t turn) {
    char text[16];
    std::snprintf(text, sizeof text, "%03d", turn);
    return text;
}

// Three digits of turn and two of part run together with nothing between them, so turn 7 part 2
// gives "00702".
std::string Turn3Part2(int32_t turn, int32_t part) {
    char text[32];
    std::snprintf(text, sizeof text, "%03d%02d", turn, part);
    return text;
}

// stat follows symbolic links, so a link to a regular file counts as existing; a directory does
// not.
bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A file that is not there gives false as well, which PurgeOldTurnFiles uses to find the end of a
// numbered series.
bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace

// The name is cut to five bytes before it is turned into a path component, so the limit applies to
// the stored name and not to the converted text. Race "Zorgons" on turn 7 gives "Zorgo007.rep".
// PurgeOldTurnFiles rebuilds names through this method, so a changed pattern would leave the files
// already on disk unpurged.
std::string TurnScheduler::ReportFileName(const Race& race, int32_t turn) {
    return NameToPathComponent(race.name.substr(0, 5)) + Turn3(turn) + ".rep";
}

// Works in three ways. Layout "L" writes nothing and mails the turn's existing report again,
// ignoring fileName; a given fileName makes an intermediate report under that name; otherwise the
// normal report of the current turn is written. A missing folder, a refused name or a file that
// can't be created or closed returns false before any mail is queued.
bool TurnScheduler::WriteRaceReport(Race& race, const std::string& layout, const std::string& fileName,
                                    OutgoingMailBatch* batch) {
    Game& game = *race.GetParent();
    const std::string folder = m_manager.Table().GetRaceFolder(game, race);
    if (folder.empty()) {
        m_manager.WriteLog(game.Name, "The report of race \"%s\" has no folder.\n", PrintableName(race.name).c_str());
        return false;
    }
    const bool again = layout == "L";
    const bool intermediate = !fileName.empty() && !again;
    // The name is appended to the race folder as it stands, so it must be a single path component;
    // a slash or a dot name would lead out of that folder.
    if (intermediate && (fileName.find('/') != std::string::npos || fileName == "." || fileName == "..")) return false;
    const std::string path = folder + (intermediate ? fileName : ReportFileName(race, game.Turn));
    bool result = false;
    if (again) {
        result = FileExists(path);
        if (!result) return false;
    } else {
        TextFileWriter file;
        if (!file.Open(path)) {
            m_manager.WriteLog(game.Name, "Can't create the report \"%s\".\n", PrintableName(path).c_str());
            return false;
        }
        result = m_reports.WriteRaceReportText(race, layout, file.Stream());
        // The file is closed before the mail step, so buffered text is on its way to disk and a
        // late write error is noticed before the path is handed to the mail code.
        if (!file.Close()) {
            m_manager.WriteLog(game.Name, "Can't write the report \"%s\".\n", PrintableName(path).c_str());
            return false;
        }
    }
    const std::string subject =
        intermediate
            ? m_manager.Messages().Subject(game, " Turn %d intermediate report for %s", game.Turn, race.name.c_str())
            : m_manager.Messages().Subject(game, " Turn %d report for %s", game.Turn, race.name.c_str());
    // With a batch the caller collects several mails and decides when they go; without one this
    // report is queued as a mail of its own.
    if (batch)
        m_manager.Messages().AddToMailBatch(*batch, subject, path, race.address, race.codepage, race.pack);
    else
        m_manager.Messages().QueueMail(subject, path, race.address, race.codepage, race.pack);
    return result;
}

// Changes the game and not just the stream: it marks the game completed, rebuilds every race's
// planet set from the planets' owners and resets each vote to the race itself. The sets are
// emptied first so that planets lost earlier don't linger, and a planet whose owner is no race
// joins no set.
bool TurnScheduler::WriteClosingReport(std::ostream& out, Game& game, int32_t raceIndex) {
    game.Completed = true;
    for (Race& r : game.Races) r.ownedPlanets.clear();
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

// An index that matches no race returns false with nothing written to the stream.
bool TurnScheduler::WriteRaceReportByIndex(std::ostream& out, Game& game, int32_t raceIndex) {
    Race* race = game.RaceAt(raceIndex);
    if (!race) return false;
    game.UpdatePlanetVisibility();
    return m_reports.WriteRaceReportText(*race, kRaceReportLayout, out);
}

// An empty result means that the game has no usable root folder; both callers test for it before
// they touch the disk.
std::string TurnScheduler::GetStatisticsFile(const Game& game, int32_t turn) const {
    const std::string root = m_manager.Table().GetGameRootFolder(game.Name);
    if (root.empty()) return "";
    return root + "statistics/" + NameToPathComponent(game.Name) + Turn3(turn) + ".rep";
}

bool TurnScheduler::WriteStatistics(Game& game) {
    // Returns true when no statistics are due, so false always means a failed write. A completed
    // game gets its file even if the turn is not among StatisticsTurns.
    if (!game.StatisticsTurns.count(game.Turn) && !game.IsCompleted()) return true;
    const std::string path = GetStatisticsFile(game, game.Turn);
    TextFileWriter file;
    if (path.empty() || !file.Open(path)) {
        m_manager.WriteLog(game.Name, "Can't create the statistics \"%s\".\n", PrintableName(path).c_str());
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
        m_manager.WriteLog(game.Name, "Can't write the statistics \"%s\".\n", PrintableName(path).c_str());
        return false;
    }
    return true;
}

// Sends the statistics of a completed game, one mail for each turn whose file exists, to the
// server's statistics address and the game master together.
void TurnScheduler::MailStatistics(Game& game) {
    std::string addresses = m_manager.GetStatAddress();
    if (!game.GMAddress.empty()) addresses += (addresses.empty() ? "" : " ") + game.GMAddress;
    if (SplitMailAddresses(addresses).empty() || !game.IsCompleted()) return;
    // Works on a copy, so the final turn is added for this mailing without changing the game's own
    // set. If that turn is already listed, the set keeps it once and it is mailed once.
    std::set<int32_t> turns = game.StatisticsTurns;
    turns.insert(game.Turn);
    for (int32_t t : turns) {
        const std::string path = GetStatisticsFile(game, t);
        // A statistics turn the game never reached has no file: nothing is sent for it.
        if (path.empty() || !FileExists(path)) continue;
        m_manager.Messages().QueueMail(m_manager.Messages().Subject(game, " Turn %dreport to STATISTICS", t), path,
                                       addresses, kServerMailCoding, "");
    }
}

// Walks down from the newest expired turn. With turn 20 and a depth of 5 it starts at 15, so turns
// 16 to 20 stay. A depth below 1 switches the purge off, and completed games keep all their files.
void TurnScheduler::PurgeOldTurnFiles(Game& game) {
    if (m_manager.HistoryDepth < 1 || game.Turn < m_manager.HistoryDepth || game.IsCompleted()) return;
    const std::string data = m_manager.Table().GetGameDataFolder(game.Name);
    if (data.empty()) return;
    for (int32_t t = game.Turn - m_manager.HistoryDepth; t >= 0; --t) {
        bool removed = RemoveFile(data + "gamedat." + std::to_string(t));
        for (const Race& race : game.Races) {
            if (race.isOut) continue;
            const std::string folder = m_manager.Table().GetRaceFolder(game, race);
            if (folder.empty()) continue;
            if (RemoveFile(folder + ReportFileName(race, t))) removed = true;
            const std::string short3 = NameToPathComponent(race.name.substr(0, 3));
            // The removal is done in the loop condition, so the body is empty. Parts are tried
            // from 00 upwards and the first number that can't be removed ends the series.
            for (int n = 0; n < 100 && RemoveFile(folder + short3 + Turn3Part2(t, n) + ".irp"); ++n) {
            }
            // A numbered part can have the same name as the current report: race "Zor00" on turn
            // 700 has "Zor00700.rep", which is also part 00 of turn 7 for the prefix "Zor". The
            // comparison below keeps that file.
            const std::string current = ReportFileName(race, game.Turn);
            for (int n = 0; n < 100; ++n) {
                const std::string name = short3 + Turn3Part2(t, n) + ".rep";
                if (name == current || !RemoveFile(folder + name)) break;
            }
        }
        const std::string prefix = Turn3(t);
        if (DIR* dir = ::opendir(data.c_str())) {
            // Names are collected first and removed after the directory is closed, so its entries
            // don't change while readdir walks them. lstat does not follow links, so a symbolic
            // link is left in place.
            std::vector<std::string> doomed;
            while (const dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                if (name.compare(0, prefix.size(), prefix) != 0) continue;
                struct stat st {};
                if (::lstat((data + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) doomed.push_back(name);
            }
            ::closedir(dir);
            for (const std::string& name : doomed) RemoveFile(data + name);
        }
        // Only the gamedat file and the full race reports set the flag; numbered parts and files
        // with the turn prefix do not. The first turn without either ends the walk, which spares a
        // regular run the way down to turn 0.
        if (!removed) break;
    }
}

}  // namespace VORLAX_KERNEL
