// The "#query" mail command and its answers.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "server/kernel/SecureFile.h"
#include "server/manager/Clock.h"
#include "server/manager/GamesManager.h"
#include "server/manager/MailAccess.h"
#include "server/manager/ManagerHelpers.h"
#include "server/manager/MessageFile.h"
#include "server/reports/ReportTable.h"
#include "server/reports/ReportTextHelpers.h"

namespace VORLAX_KERNEL {

namespace {

// Age up to which the holidays and list files are mailed again instead of being rebuilt.
constexpr int64_t kQueryCacheSeconds = 3600;
// Indexed by the schedule's day number, with Sunday as 0.
const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kQueryHelp = "Right query: #query <holidays|game|list|log|team|report|treaties|treaty>\n";

// Month first, then day and year. The tm fields count months from 0 and years from 1900, so tm_mon
// 6, tm_mday 4 and tm_year 125 give "07/04/2025".
std::string Date(const std::tm& f) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", f.tm_mon + 1, f.tm_mday, f.tm_year + 1900);
    return text;
}

// The date of month/day in this year, or next year when it has passed (at the current time of day).
std::tm NextDate(int64_t now, int month, int day, int yearsAhead = 0) {
    std::tm f = LocalTime(now);
    f.tm_mon = month - 1;
    f.tm_mday = day;
    f.tm_year += yearsAhead;
    // Negative lets the C library work out daylight saving for the target date, which may differ
    // from that of today.
    f.tm_isdst = -1;
    // The conversion runs on a copy, so f still holds the asked month and day when the year has to
    // be moved on.
    std::tm probe = f;
    // The time of day is that of now, so today's date is not earlier than now and stays in this
    // year. With yearsAhead given, the date is taken as it is and this step is skipped.
    if (yearsAhead == 0 && MakeLocalTime(probe) < now) {
        ++f.tm_year;
        probe = f;
    }
    MakeLocalTime(probe);
    return probe;
}

// Treaties with value2 of 2 are left out of the answers. The test for signatures also matters to
// AnswerQuery, which reads the first signature of each treaty that passes.
bool IsTreatyOfRace(const STreaty& t, int32_t race) {
    return t.value2 != 2 && !t.signatures.empty() &&
           std::find(t.members.begin(), t.members.end(), race) != t.members.end();
}

// The asker of a query answered by a private message, found by its password,
// with the message opened and counted among the race's requests this turn;
// null when no race has the password, it asked too often, or no file was made.
Race* OpenQueryAnswer(Game& game, const std::string& password, MessageFile& file) {
    Race* asker = game.RaceAt(game.FindRaceIdByPassword(password));
    // The limit is tested before the message is opened, so a refused request creates no file. The
    // counter rises only after a successful open, so a failed one costs the race nothing.
    if (!asker || asker->spareCounter >= kMaxServerRequestsPerTurn) return nullptr;
    if (file.Open(*asker, kPrivateNoLimit, "info") != MessageOutcome::Written) return nullptr;
    ++asker->spareCounter;
    return asker;
}

// Ends the answer with the server's uptime and mails it to the asker; false
// when the file could not be written whole.
bool SendQueryAnswer(GamesManager& manager, Game& game, const Race& asker, MessageFile& file, int64_t now) {
    // The uptime is the last text, and the file is closed before it is queued, because only the
    // close shows whether everything was written. On false no mail goes out, and QueryCommand
    // replies with an error text instead.
    WriteServerUptime(file.Stream(), manager.GetStartTime(), now);
    if (!file.Close()) return false;
    manager.Messages().QueueMail(
        manager.Messages().Subject(game, " Turn %d private message for %s from SERVER", game.Turn, asker.name.c_str()),
        file.Path(), asker.address, asker.codepage, "");
    return true;
}

}  // namespace

// Returns the text to send back to the asker; an empty string means there is nothing more to say,
// as the answer went out as a mail of its own. The words are taken by value because they are
// lowered and cut here.
std::string GameQueries::QueryCommand(std::vector<std::string> words, const std::string& sender, MailResult& result) {
    if (words.size() < 2) return std::string("Need more arguments in 'query'\n") + kQueryHelp;
    words[1] = AsciiLower(words[1]);
    // A reference into the vector. It stays valid through the resize calls below because they only
    // shrink the vector and keep at least two words.
    const std::string& what = words[1];
    if (what == "report" || what == "treaty") {
        const bool report = what == "report";
        // Five words are the command, the kind, the game, the password and at least one race or
        // treaty ID.
        if (words.size() < 5)
            return "Need more arguments in 'query " + what + "'\n" +
                   (report ? "Right query: #query report <gamename> <pass> <race1> <race2> ... <raceN>\n"
                           : "Right query: #query treaty <gamename> <pass> <ID1> [<ID2> ... <IDN>]\n");
        return WithMailGame(m_manager, words[2], MailSave::No, [&](Game& game, GameSchedule&) {
            // Set before the query is answered, so the race's address is in the result even when
            // the answer fails. An unknown password leaves replyTo as it was.
            if (const Race* race = game.RaceAt(game.FindRaceIdByPassword(words[3]))) result.replyTo = race->address;
            if (report ? AnswerReportQuery(game, words) : AnswerTreatyQuery(game, words)) return std::string();
            const std::string reply =
                report ? "Process query error in " + words[2] +
                             ".\nRight header: #query report <gamesname> <pass> <race1> <race2> ... <raceN>\n"
                       : std::string("Right header: #query treaty <gamesname> <pass> <ID1> [<ID2> ... <IDN>]\n");
            // The reply holds words from the mail, so it is passed as an argument; used as the
            // format, a percent sign in it would be read as a conversion.
            m_manager.WriteLog(game.Name, "%s", reply.c_str());
            return reply;
        });
    }
    if (what == "game" || what == "team" || what == "treaties") {
        if (words.size() < 4)
            return "Need more arguments in 'query " + what + "'\nRight query: #query " + what + " <gamename> <pass>\n";
        // Words after the password are dropped for these three kinds.
        words.resize(4);
        return WithMailGame(m_manager, words[2], MailSave::No, [&](Game& game, GameSchedule& schedule) {
            if (const Race* race = game.RaceAt(game.FindRaceIdByPassword(words[3]))) result.replyTo = race->address;
            if (AnswerQuery(game, words, schedule)) return std::string();
            const std::string reply =
                "Process query error in " + what + ".\nRight header: #query " + what + " " + words[2] + " <pass>\n";
            m_manager.WriteLog(game.Name, "%s", reply.c_str());
            return reply;
        });
    }
    // The remaining kinds concern the whole server: they need neither game nor password, and their
    // answers go to the sender of the mail.
    words.resize(2);
    const int64_t now = ServerNow();
    if (what == "log") {
        // Each answer has a file of its own: two queries at once never share one.
        std::string path = m_manager.GetRootFolder() + "turnsXXXXXX";
        // mkstemp creates the file and puts its real name in place of the six X in path. The
        // descriptor is closed at once because TextFileWriter opens the file again by name.
        const int fd = ::mkstemp(path.data());
        if (fd < 0) return "";
        ::close(fd);
        TextFileWriter file;
        if (file.Open(path)) {
            m_manager.GetTurnsLog().WriteLines(file.Stream());
            file.Stream() << "\n";
            WriteServerUptime(file.Stream(), m_manager.GetStartTime(), now);
        }
        // Queued only when the file was written whole; the file is removed afterwards in either
        // case.
        if (file.Close())
            m_manager.Messages().QueueMail(
                "[" + m_manager.ServerTag + "] Log of today's active turns on server \"Ferund Vorlax\"", path, sender,
                kServerMailCoding, "");
        ::unlink(path.c_str());
        return "";
    }
    if (what == "holidays" || what == "list") {
        const bool holidays = what == "holidays";
        // Copied before the cache is locked, so this call is not made under that lock.
        std::vector<HolidayRange> list = m_manager.GetHolidays();
        std::vector<std::string> games;
        // Held until the mail is queued, so another query cannot delete or replace the cached file
        // in between. The game index is locked inside this lock; code that takes both must keep
        // that order.
        CriticalSectionGuard<QueryFiles> cache(&m_manager.GetQueryFileCache());
        QueryFileEntry& entry = holidays ? cache->holidays : cache->list;
        // A file written at 10:00:00 is still used at 11:00:00 and is rebuilt from 11:00:01 on.
        if (entry.path.empty() || now - entry.written > kQueryCacheSeconds) {
            if (!entry.path.empty()) ::unlink(entry.path.c_str());
            entry.written = now;
            // The name carries the time of writing, so a rebuilt file gets a name other than that
            // of the one just deleted.
            entry.path = m_manager.GetRootFolder() + (holidays ? "holidays" : "list") + std::to_string(now) + ".srp";
            TextFileWriter file;
            if (file.Open(entry.path)) {
                std::ostream& out = file.Stream();
                if (holidays) {
                    out << "Holidays:\n";
                    for (size_t i = 0; i < list.size(); ++i) {
                        const HolidayRange& h = list[i];
                        const std::tm from = NextDate(now, h.FromMonth, h.FromDay);
                        // Equal start and end make a one-day holiday, which is printed as a single
                        // date.
                        if (h.FromMonth == h.ToMonth && h.FromDay == h.ToDay) {
                            out << "At " << Date(from);
                        } else {
                            // A range over the new year ends in the year after its start.
                            const std::tm startThisYear = NextDate(now, h.FromMonth, h.FromDay, 0);
                            // Month * 100 + day puts dates in calendar order: for 28 December to 3
                            // January, 103 is less than 1228, so the range crosses the new year
                            // and ends one year later.
                            const int endYearsAhead =
                                (h.ToMonth * 100 + h.ToDay < h.FromMonth * 100 + h.FromDay) ? 1 : 0;
                            std::tm to = NextDate(now, h.ToMonth, h.ToDay, 0);
                            // The end year is counted from the start, not from today. In October
                            // 2025 the range of 28 December to 3 January prints as 12/28/2025 to
                            // 01/03/2026.
                            to.tm_year = startThisYear.tm_year + endYearsAhead;
                            out << "From " << Date(from) << " to " << Date(to);
                        }
                        out << (i + 1 < list.size() ? ",\n" : ".\n");
                    }
                    out << "\nOn these days the server will not generate new turns.\n";
                } else {
                    {
                        // The index is locked just long enough to copy the names; sorting and
                        // writing happen after its release.
                        CriticalSectionGuard<GameIdMap> ids(&m_manager.Table().Ids());
                        for (const auto& [name, id] : *ids) games.push_back(name);
                    }
                    std::sort(games.begin(), games.end());
                    out << "Games list at " << CTimeText(now) << "\n\n";
                    for (const std::string& name : games) out << name << "\n";
                    out << "\nTotal: " << games.size() << "\n\n";
                }
                WriteServerUptime(out, m_manager.GetStartTime(), now);
            }
            file.Close();
        }
        // Runs for a fresh and a reused file alike, so a reused one shows the list time and uptime
        // of the moment it was written.
        m_manager.Messages().QueueMail(
            "[" + m_manager.ServerTag + (holidays ? "] {*} Holidays list." : "] {*} Active games."), entry.path, sender,
            kServerMailCoding, "");
        return "";
    }
    return std::string("The invalid argument in 'query'\n") + kQueryHelp;
}

bool GameQueries::AnswerQuery(Game& game, const std::vector<std::string>& words, const GameSchedule& schedule) {
    // Games with Anonymizer set give no answer here, and the request is not counted because
    // OpenQueryAnswer has not run yet.
    if (game.Anonymizer || words.size() < 4) return false;
    MessageFile file(m_manager, game);
    Race* asker = OpenQueryAnswer(game, words[3], file);
    if (!asker) return false;
    std::ostream& out = file.Stream();
    const std::string& what = words[1];
    const int64_t now = ServerNow();
    if (what == "game") {
        out << "*** Schedule ***\n\n";
        // A day may have fixed times, a repeating period, both or neither; each that is set gets
        // its own line.
        for (int d = 0; d < 7; ++d) {
            const std::string times = schedule.GetDayTimesText(d);
            const std::string period = schedule.GetDayRecordText(d);
            if (!times.empty()) out << kWeekdays[d] << ":\tat " << times << "\n";
            if (!period.empty()) out << kWeekdays[d] << ":\tevery " << period << "\n";
        }
        out << "\nInstant turn generation mode: " << (game.ListNotFinished ? "ON" : "OFF") << "\n";
        if (schedule.IsOnHold()) out << "On hold to " << schedule.GetHoldUntilText() << "\n";
        const std::tm last = LocalTime(schedule.lastTurnTime);
        char when[64];
        std::snprintf(when, sizeof when, "%02d/%02d/%04d %02d:%02d", last.tm_mon + 1, last.tm_mday, last.tm_year + 1900,
                      last.tm_hour, last.tm_min);
        out << "\n*** Information ***\n\n"
            << "Game:\t" << game.Name << "\nTurn:\t" << game.Turn << " (" << when << ")\nRace:\t" << asker->name
            << "\n\n";
        WriteOptionsList(game, out);
        out << "\n";
    } else if (what == "team") {
        // A race that is no captain still gets a mail saying so, and the request counts towards
        // its limit like any other.
        if (asker->captainOf.empty()) {
            out << "You're not a captain. Sorry.\n\n";
        } else {
            out << "\t*** Team state ***\n\nGame: " << game.Name << "Turn: " << game.Turn << "Query: " << CTimeText(now)
                << "\n";
            std::vector<const Race*> members;
            // Race numbers that no longer lead to a race are skipped. The list holds pointers into
            // the game, which are used up before this call returns.
            for (int32_t n : asker->captainOf)
                if (const Race* r = game.RaceAt(n)) members.push_back(r);
            std::stable_sort(members.begin(), members.end(),
                             [](const Race* a, const Race* b) { return a->name < b->name; });
            ReportTable table("Response");
            table.AddColumn('N', ReportTable::TextColumn)
                .AddColumn('O', ReportTable::IntegerColumn)
                .AddColumn('R', ReportTable::IntegerColumn)
                .AddColumn('S', ReportTable::TextColumn);
            // Orders this turn decide first: a race with orders shows as "alive" even when isOut
            // is set. Without orders it is "dead" if out, otherwise "asleep".
            for (const Race* r : members)
                table.AddCell(r->name)
                    .AddCell(r->ordersThisTurn)
                    .AddCell(r->queryReportsThisTurn + 1)
                    .AddCell(r->ordersThisTurn > 0 ? "alive"
                             : r->isOut            ? "dead"
                                                   : "asleep");
            table.Print(out);
            out << "\n";
        }
    } else if (what == "treaties") {
        ReportTable table("Treaties");
        table.AddColumn('N', ReportTable::IntegerColumn)
            .AddColumn('I', ReportTable::TextColumn)
            .AddColumn('T', ReportTable::IntegerColumn)
            .AddColumn('A', ReportTable::TextColumn)
            .AddColumn('S', ReportTable::TextColumn)
            .AddColumn('R', ReportTable::TextColumn);
        // Counts the printed rows, so the numbers run from 1 without gaps even though treaties of
        // other races are skipped.
        int n = 0;
        for (const STreaty& t : game.Treaties) {
            if (!IsTreatyOfRace(t, asker->number)) continue;
            std::string members;
            for (int32_t m : t.members) {
                const Race* r = game.RaceAt(m);
                // A member that cannot be found is shown as "?", so the reader still sees how many
                // parties there are.
                members += (members.empty() ? "" : ", ") + (r ? r->name : std::string("?"));
            }
            // The first signature names the proposer; IsTreatyOfRace has already refused treaties
            // without signatures, so front() has an element to return.
            const Race* proposer = game.RaceAt(t.signatures.front().b);
            table.AddCell(++n)
                .AddCell(UnsignedToString(static_cast<uint32_t>(t.value1)))
                .AddCell(t.signatures.front().a)
                .AddCell(proposer ? proposer->name : std::string("?"))
                .AddCell(t.value2 == 0   ? "New"
                         : t.value2 == 1 ? "Signed"
                         : t.value2 == 3 ? "Broken"
                                         : "-")
                .AddCell(members);
        }
        table.Print(out);
        out << "\n";
    } else {
        // The message file already exists by now, so for an unknown kind it is closed and deleted
        // rather than left behind without a mail. QueryCommand passes only the three kinds handled
        // above.
        file.Close();
        std::remove(file.Path().c_str());
        return false;
    }
    return SendQueryAnswer(m_manager, game, *asker, file, now);
}

bool GameQueries::AnswerTreatyQuery(Game& game, const std::vector<std::string>& words) {
    if (game.Anonymizer || words.size() < 5) return false;
    MessageFile file(m_manager, game);
    Race* asker = OpenQueryAnswer(game, words[3], file);
    if (!asker) return false;
    std::ostream& out = file.Stream();
    for (const STreaty& t : game.Treaties) {
        if (!IsTreatyOfRace(t, asker->number)) continue;
        const uint32_t id = static_cast<uint32_t>(t.value1);
        // Treaties form the outer loop, so the texts come in the order of the game's list, not in
        // the order asked. An ID given twice is answered twice, and one that matches no treaty of
        // the asker adds nothing.
        for (size_t i = 4; i < words.size(); ++i) {
            const std::string& word = words[i];
            // The digits test comes first because strtoull would also accept spaces, a sign or
            // trailing text. The comparison is made in the wider type, so 4294967297 does not wrap
            // round to match treaty 1.
            if (word.empty() || word.find_first_not_of("0123456789") != std::string::npos ||
                std::strtoull(word.c_str(), nullptr, 10) != id)
                continue;
            CSecureFile text;
            if (text.OpenNarrow(m_manager.Messages().GetTreatyFile(game, id), "r")) {
                // A read error ends just this treaty's text: the lines already copied stay in the
                // answer, and the loop goes on with the next word.
                try {
                    while (!text.IsEof()) {
                        const std::string line = text.ReadLine();
                        // Drops the empty line read after the final line break, while empty lines
                        // inside the text are kept.
                        if (text.IsEof() && line.empty()) break;
                        out << line << "\n";
                    }
                } catch (const std::exception&) {
                }
            }
            // Written even when the treaty file did not open, so such a treaty shows as a blank
            // gap.
            out << "\n\n";
        }
    }
    return SendQueryAnswer(m_manager, game, *asker, file, ServerNow());
}

bool GameQueries::AnswerReportQuery(Game& game, const std::vector<std::string>& words) {
    if (words.size() < 5) return false;
    MessageFile file(m_manager, game);
    Race* asker = OpenQueryAnswer(game, words[3], file);
    if (!asker) return false;
    std::ostream& out = file.Stream();
    out << "*** Query reports processing ***\n\n";
    // Each word is handled by itself and gets its own result line, so a wrong name does not stop
    // the reports after it.
    for (size_t i = 4; i < words.size(); ++i) {
        const std::string& word = words[i];
        Race* race = game.RaceAt(game.FindRaceId(word));
        if (!race) {
            out << word << "\t - Invalid race name\n";
            continue;
        }
        // A race may fetch its own report, and a captain also those of the races in its captainOf
        // set.
        if (race != asker && !asker->captainOf.count(race->number)) {
            out << word << "\t - Access denied\n";
            continue;
        }
        const std::string folder = m_manager.Table().GetRaceFolder(game, *race);
        std::string name;
        // The count is one more than the number of the last part: with 3 in turn 12 the name ends
        // in "01202.rep". At 0 there are no parts, and the whole report of the turn is sent.
        if (race->queryReportsThisTurn > 0) {
            char tail[32];
            std::snprintf(tail, sizeof tail, "%03d%02d.rep", game.Turn, race->queryReportsThisTurn - 1);
            name = NameToPathComponent(race->name.substr(0, 3)) + tail;
        } else {
            name = TurnScheduler::ReportFileName(*race, game.Turn);
        }
        // Opened just to see that the file can be read before a mail is queued for it; the
        // contents are not used here. An empty folder means there is no path to try.
        std::FILE* report = folder.empty() ? nullptr : std::fopen((folder + name).c_str(), "rb");
        if (!report) {
            out << word << "\t - can't open report or report is not exist\n";
            continue;
        }
        std::fclose(report);
        out << race->name << "\t - Ok\n";
        // Each report goes out as a separate mail, with the address, code page and packing of the
        // asker and not of the race reported on.
        m_manager.Messages().QueueMail(m_manager.Messages().Subject(game, " Turn %d report for %s by query from %s",
                                                                    game.Turn, race->name.c_str(), asker->name.c_str()),
                                       folder + name, asker->address, asker->codepage, asker->pack);
    }
    out << "\n";
    // The summary of results goes last, as the private message. The query succeeds when this
    // message is written, even if each named report was refused.
    return SendQueryAnswer(m_manager, game, *asker, file, ServerNow());
}

}  // namespace VORLAX_KERNEL
