// The queries of the host's exported functions, direct protocol, chat server
// and automated-player launcher; the game information lists.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/SafeSave.h"
#include "server/kernel/SecureFile.h"
#include "server/manager/Clock.h"
#include "server/manager/GameOptionsRecord.h"
#include "server/manager/GamesManager.h"
#include "server/manager/ManagerHelpers.h"

namespace VORLAX_KERNEL {

namespace {

// The extension starts at the first dot, not the last: "a.PRV" passes, while "a.b.prv" is refused
// because ".b.prv" is no known kind.
bool IsMessageExtension(const std::string& name) {
    const size_t dot = name.find('.');
    if (dot == std::string::npos) return false;
    const std::string extension = AsciiLower(name.substr(dot));
    return extension == ".prv" || extension == ".hyp" || extension == ".wal" || extension == ".inv" ||
           extension == ".irp";
}

// A file name a player may ask for: one plain component of a message file kind.
bool IsRequestableMessageFile(const std::string& name) {
    // A leading dot is refused, which rules out "." and ".." as well as hidden files.
    if (name.empty() || name.size() > 255 || name[0] == '.') return false;
    // The length 3 is given so that the NUL character belongs to the searched set; the literal
    // alone would end before it. A NUL inside the name would cut it short once it is passed on as
    // a C string.
    if (name.find_first_of(std::string("/\\\0", 3)) != std::string::npos) return false;
    return IsMessageExtension(name);
}

// Accepts "#12" for planet number 12, or a planet name. The name lookup takes a race, and as no
// race is asking here it gets a default-constructed one. Callers must expect null for an empty or
// unknown name.
Planet* PlanetNamed(Game& game, const std::string& name) {
    if (name.empty()) return nullptr;
    if (name[0] == '#') return game.PlanetAt(ParseInt(name.substr(1)));
    Race nobody;
    return game.PlanetAt(game.FindPlanetNumber(name, nobody));
}

}  // namespace

// ---- host-facing queries ----

bool GameQueries::GMAuthenticate(int32_t id, const std::string& password) {
    // An id that is not in the index authenticates nobody.
    return m_manager.Table().WithGame(
        id, false, [&](Game& game) { return !game.GMPassword.empty() && game.GMPassword == password; });
}

// The empty string is both the fallback for the game lookup and the answer for an unknown race, so
// a caller cannot tell these from a race with an empty password.
std::string GameQueries::GetRacePassword(int32_t id, const std::string& raceName) {
    return m_manager.Table().WithAttachedGame(id, "", [&](Game& game) -> std::string {
        const Race* race = game.RaceAt(game.FindRaceId(raceName));
        return race ? race->password : "";
    });
}

// The fallback is true, so an id without a game counts as still waiting for players.
bool GameQueries::IsWaitingForPlayers(int32_t id) {
    return m_manager.Table().WithGame(id, true, [](Game& game) { return game.IsWaitingForPlayers(); });
}

std::string GameQueries::GetGameName(int32_t id) {
    return m_manager.Table().WithGame(id, "", [](Game& game) { return game.Name; });
}

// The three outputs are filled even when nothing is new; the result says whether the game's turn
// differs from the one the caller already knows.
bool GameQueries::GetGameRoster(int32_t id, int32_t knownTurn, std::vector<RaceRosterEntry>& races,
                                std::vector<STeam>& teams, int32_t& turn) {
    return m_manager.Table().WithAttachedGame(id, false, [&](Game& game) {
        races = game.GetRoster();
        teams = game.Teams;
        turn = game.Turn;
        return turn != knownTurn;
    });
}

// Each game is locked in turn rather than all together, so the list is not a picture of one single
// moment. Names are appended and what the vector already holds stays.
void GameQueries::ListGames(std::vector<std::string>& names) {
    for (SmartPtr<GameSlot>& slot : m_manager.Table().AllSlots()) {
        CriticalSectionGuard<Game> game(&slot->game);
        if (game->DatabaseState != DbClosed) names.push_back(game->Name);
    }
}

bool GameQueries::OpenReportFile(CSecureFile& holder, int32_t id, const std::string& raceName,
                                 const std::string& password, int32_t turn, int32_t& part) {
    // Closed before any check, so that a refused request does not leave an earlier file open in
    // the holder.
    holder.Close();
    return m_manager.Table().WithAttachedGame(id, false, [&](Game& game) {
        bool temporary = false;
        // The race is found by its password and must then bear the given name, so the password of
        // one race does not open the report of another.
        const Race* race = game.RaceAt(game.FindRaceIdByPassword(password, &temporary));
        if (!race || race->name != raceName) return false;
        // A temporary password is tested against the turn asked for, not the game's current turn.
        if (temporary) {
            auto it = game.TempPasswords.find(password);
            if (it == game.TempPasswords.end() || !it->second.IsValidAt(turn)) return false;
        }
        const std::string folder = m_manager.Table().GetRaceFolder(game, *race);
        if (folder.empty()) return false;
        const std::string whole = folder + TurnScheduler::ReportFileName(*race, turn);
        // A part is named by up to three characters of the race name, the turn in three digits and
        // the part in two: turn 12, part 3 ends in "01203.rep". AnswerReportQuery builds the same
        // names, so the two must change together.
        auto partFile = [&](int32_t k) {
            char tail[32];
            std::snprintf(tail, sizeof tail, "%03d%02d.rep", turn, k);
            return folder + NameToPathComponent(race->name.substr(0, 3)) + tail;
        };
        std::string path = whole;
        if (part >= 0) {
            path = partFile(part);
        } else if (part == -1) {
            // Probes the parts from 0 up to the first missing one. With parts 0, 1 and 2 present
            // the loop stops at k = 3, and part 2 is opened and reported back. With none, part
            // stays -1 and the path remains the whole report. A gap hides the parts after it, and
            // the bound of 100 matches the two digits in the name.
            int32_t k = 0;
            while (k < 100) {
                std::FILE* probe = std::fopen(partFile(k).c_str(), "rb");
                if (!probe) break;
                std::fclose(probe);
                ++k;
            }
            part = k > 0 ? k - 1 : -1;
            if (k > 0) path = partFile(k - 1);
        }
        return holder.OpenNarrow(path, "rb");
    });
}

bool GameQueries::OpenMessageFile(CSecureFile& holder, int32_t id, const std::string& raceName,
                                  const std::string& password, const std::string& fileName) {
    holder.Close();
    // The name is checked before the game is looked up, since it is later appended to the folder
    // path as it stands.
    if (!IsRequestableMessageFile(fileName)) return false;
    return m_manager.Table().WithAttachedGame(id, false, [&](Game& game) {
        bool temporary = false;
        const Race* race = game.RaceAt(game.FindRaceIdByPassword(password, &temporary));
        if (!race || race->name != raceName) return false;
        if (temporary) {
            // A temporary password does not open ".inv" files, in any letter case. The size test
            // keeps substr within the name.
            if (EqualsNoCase(std::string_view(fileName).substr(fileName.size() >= 4 ? fileName.size() - 4 : 0), ".inv"))
                return false;
            auto it = game.TempPasswords.find(password);
            int32_t t = 0, n = 0;
            // The turn comes from the file name itself, so a name that does not parse cannot be
            // matched to the password's turns and is refused.
            if (it == game.TempPasswords.end() || !ParseMessageFileName(fileName, t, n) || !it->second.IsValidAt(t))
                return false;
        }
        const std::string folder = m_manager.Table().GetRaceFolder(game, *race);
        if (folder.empty()) return false;
        // Only files of the race's folder that the message list shows.
        std::vector<std::string> listed;
        GamesTable::ListMessageFiles(folder, listed);
        // This comparison is exact, letter case included, unlike the extension tests above.
        if (std::find(listed.begin(), listed.end(), fileName) == listed.end()) return false;
        return holder.OpenNarrow(folder + fileName, "rb");
    });
}

std::string GameQueries::ListRaceMessages(int32_t id, const std::string& raceName, const std::string& password) {
    return m_manager.Table().WithAttachedGame(
        id, "", [&](Game& game) { return GetMessageFilesText(game, raceName, password); });
}

bool GameQueries::QueryInformation(int32_t id, const std::vector<std::string>& path,
                                   std::map<std::string, std::string>& values) {
    return m_manager.Table().WithAttachedGame(id, false,
                                              [&](Game& game) { return ListGameInformation(game, path, values); });
}

bool GameQueries::UpdateInformation(int32_t id, const std::vector<std::string>& path,
                                    std::map<std::string, std::string>& values) {
    return m_manager.Table().WithAttachedGame(id, false, [&](Game& game) {
        // Edits need a fully loaded game; the state is tested first, so otherwise no value is
        // touched. QueryInformation has no such condition.
        return game.DatabaseState == DbLoaded && EditGameInformation(game, path, values);
    });
}

// Starting after -1 makes the search begin at race index 0.
int32_t GameQueries::FirstAutomatedRace(int32_t id) { return NextAutomatedRace(id, -1); }

// Callers walk the automated races by passing back the last index they got, until -1 ends the
// walk. For example, with bots at indexes 1 and 4 the calls give 1, 4 and -1.
int32_t GameQueries::NextAutomatedRace(int32_t id, int32_t after) {
    return m_manager.Table().WithAttachedGame(id, -1, [&](Game& game) {
        // The lower bound of 0 keeps a negative argument below -1 from becoming a race index.
        for (int32_t i = std::max(after + 1, 0); i < game.GetRaceCount(); ++i)
            if (game.GetRace(i).isBot) return i;
        return int32_t(-1);
    });
}

std::string GameQueries::AutomatedRaceReportPath(int32_t id, int32_t raceIndex, int32_t& playerNumber) {
    if (raceIndex < 0) return "";
    return m_manager.Table().WithAttachedGame(id, "", [&](Game& game) -> std::string {
        Race* race = game.RaceAt(raceIndex);
        if (!race || race->lastReportTurn >= game.Turn) return "";
        const std::string folder = m_manager.Table().GetRaceFolder(game, *race);
        // Tested before the race is marked as fed, so a missing folder does not use up this turn's
        // report.
        if (folder.empty()) return "";
        // The mark is set when the path is handed out, not when the report has been read. A second
        // call in the same turn therefore gets "", and a caller that could not deliver the report
        // must call AutomatedRaceNotFed.
        race->lastReportTurn = game.Turn;
        playerNumber = race->aiConfig;
        return folder + TurnScheduler::ReportFileName(*race, game.Turn);
    });
}

// Undoes the mark set by AutomatedRaceReportPath. In turn 8 a mark of 8 goes back to 7, which
// makes the report due again. If the game has moved on to turn 9 meanwhile, the mark of 8 is
// already old and is left alone.
void GameQueries::AutomatedRaceNotFed(int32_t id, int32_t raceIndex) {
    if (raceIndex < 0) return;
    m_manager.Table().WithAttachedGame(id, 0, [&](Game& game) {
        Race* race = game.RaceAt(raceIndex);
        if (race && race->lastReportTurn == game.Turn) race->lastReportTurn = game.Turn - 1;
        return 0;
    });
}

// Builds the first line of an order mail, such as "#order <game> <password> turn 8", ended by CR
// LF. Name and password are each cut to 64 characters.
std::string GameQueries::AutomatedOrderHeader(int32_t id, int32_t raceIndex) {
    if (raceIndex < 0) return "";
    return m_manager.Table().WithAttachedGame(id, "", [&](Game& game) -> std::string {
        const Race* race = game.RaceAt(raceIndex);
        if (!race) return "";
        return "#order " + game.Name.substr(0, 64) + " " + race->password.substr(0, 64) + " turn " +
               std::to_string(game.Turn) + "\r\n";
    });
}

// Works in two steps: the slots are collected under the locks of the index and the table, and the
// games are locked only after both are released. Thus neither is held while a game is waited for
// or attached.
void GameQueries::FillChatRaceStates(std::vector<ChatRaceRecord>& records) {
    std::vector<SmartPtr<GameSlot>> slots;
    {
        CriticalSectionGuard<GameIdMap> ids(&m_manager.Table().Ids());
        CriticalSectionGuard<GameTableMap<GameSlot>> table(&m_manager.Table().Slots());
        // Many records may name the same game; this set makes each game be collected and locked
        // once.
        std::set<int32_t> seen;
        for (const ChatRaceRecord& r : records) {
            auto it = ids->find(LowerGameName(r.gameName));
            if (it == ids->end() || !seen.insert(it->second).second) continue;
            auto entry = table->find(it->second);
            if (entry != table->end()) slots.push_back(entry->second);
        }
    }
    // The smart pointers collected above keep hold of the slots now that the table is unlocked.
    for (SmartPtr<GameSlot>& slot : slots) {
        CriticalSectionGuard<Game> game(&slot->game);
        m_manager.Table().EnsureGameAttached(*game);
        for (ChatRaceRecord& r : records) {
            // Records are matched again by the name the locked game bears now. A record whose game
            // or race is not found keeps the values it came with.
            if (!EqualsNoCase(r.gameName, game->Name)) continue;
            if (const Race* race = game->RaceAt(game->FindRaceId(r.raceName))) {
                r.isOut = race->isOut;
                r.number = race->number;
            }
        }
    }
}

// ---- game information lists ----

bool GameQueries::ListGameInformation(Game& game, const std::vector<std::string>& path,
                                      std::map<std::string, std::string>& values) {
    // The path selects the depth: empty for the general settings, one word for the list of a kind,
    // two words for a single item. Values are added to the map, which is not cleared first.
    if (path.empty()) {
        WriteOptionsRecord(game, values);
        return true;
    }
    const std::string kind = AsciiLower(path[0]);
    if (kind == "team") {
        if (path.size() == 1) {
            // Keys are index numbers as text, so the map orders them as text: "10" comes before
            // "2".
            for (int i = 0; i < game.GetTeamCount(); ++i) values[std::to_string(i)] = game.GetTeam(i)->name;
            return true;
        }
        const STeam* team = game.GetTeam(game.FindTeam(path[1]));
        if (!team) return false;
        std::string races;
        // Joined with single spaces, the form that EditGameInformation splits into words again.
        // Members without a race are left out.
        for (int32_t m : team->members)
            if (const Race* r = game.RaceAt(m)) races += (races.empty() ? "" : " ") + r->name;
        values["name"] = team->name;
        values["races"] = races;
        return true;
    }
    if (kind == "race") {
        if (path.size() == 1) {
            // The widths are measured over all races first, so that the columns line up. With a
            // longest name of 6 and a longest address of 10, addresses start at column 8 and the
            // state at column 20, counted from 0.
            size_t nameWidth = 0, addressWidth = 0;
            std::vector<std::string> names;
            for (const Race& r : game.Races) {
                names.push_back(r.name);
                nameWidth = std::max(nameWidth, r.name.size());
                addressWidth = std::max(addressWidth, r.address.size());
            }
            std::sort(names.begin(), names.end());
            for (size_t k = 0; k < names.size(); ++k) {
                const Race* r = game.RaceAt(game.FindRaceId(names[k]));
                std::string line = names[k];
                if (r) {
                    // The count is unsigned and must not go below zero; it cannot, because
                    // nameWidth is at least the length of every listed name.
                    line.append(nameWidth + 2 - line.size(), ' ');
                    line += r->address;
                    line.append(nameWidth + 2 + addressWidth + 2 - line.size(), ' ');
                    // Both words are padded to seven characters, which keeps the id texts in one
                    // column.
                    line += (r->isOut ? "dead   " : "alive  ") + r->idText;
                }
                values[std::to_string(k)] = line;
            }
            return true;
        }
        const Race* race = game.RaceAt(game.FindRaceId(path[1]));
        if (!race) return false;
        race->WriteInformation(values);
        return true;
    }
    if (kind == "planet") {
        if (path.size() == 1) {
            std::vector<std::string> lines;
            for (const Planet& p : game.Planets) {
                const Race* owner = game.RaceAt(p.owner);
                char size[64];
                // A planet's line reads like "Name(#12) - Sz:850.00/Owner", with nothing after the
                // slash when it has no owner. The lines are sorted as text, so their keys are
                // places in the list and not planet numbers.
                std::snprintf(size, sizeof size, "%.02f", p.size);
                lines.push_back(p.name + "(#" + std::to_string(p.number) + ") - Sz:" + size + "/" +
                                (owner ? owner->name : std::string()));
            }
            std::sort(lines.begin(), lines.end());
            for (size_t k = 0; k < lines.size(); ++k) values[std::to_string(k)] = lines[k];
            return true;
        }
        // An unknown planet still counts as success, with no values added, whereas an unknown team
        // or race gives false.
        if (const Planet* p = PlanetNamed(game, path[1])) p->WriteProperties(values);
        return true;
    }
    return false;
}

bool GameQueries::EditGameInformation(Game& game, const std::vector<std::string>& path,
                                      std::map<std::string, std::string>& values) {
    if (path.empty()) {
        ReadOptionsRecord(game, values);
        return true;
    }
    const std::string kind = AsciiLower(path[0]);
    // A kind without an item leaves nothing to edit; for "planet" this is accepted without a
    // change, for the others it is refused.
    if (path.size() == 1) return kind == "planet";
    if (kind == "team") {
        const int32_t index = game.FindTeam(path[1]);
        STeam* team = game.GetTeam(index);
        if (!team) return false;
        // The subscript creates missing keys, so an absent "name" empties the team's name and an
        // absent "races" leaves the team without members. Callers must pass the full set of
        // values, not just the changed ones.
        team->name = values["name"];
        // Old members are released before the new list is read; those named again get the team
        // back below. Without this, a dropped race would still point to the team.
        for (int32_t m : team->members)
            if (Race* r = game.RaceAt(m)) r->team = -1;
        team->members.clear();
        // A race named twice is a member once; a race of another team leaves
        // it, so that no race is counted in two teams' sums and walls.
        for (const std::string& word : SplitWords(values["races"].substr(0, 4095))) {
            Race* r = game.RaceAt(game.FindRaceId(word));
            // The member list holds race numbers, so a repeated name is caught here. A word that
            // matches no race is skipped and does not fail the edit.
            if (!r || std::find(team->members.begin(), team->members.end(), r->number) != team->members.end()) continue;
            if (STeam* old = r->team != index ? game.GetTeam(r->team) : nullptr)
                old->members.erase(std::remove(old->members.begin(), old->members.end(), r->number),
                                   old->members.end());
            team->members.push_back(r->number);
            r->team = index;
        }
        return true;
    }
    if (kind == "race") {
        Race* race = game.RaceAt(game.FindRaceId(path[1]));
        return race && race->ReadInformation(values);
    }
    if (kind == "planet") {
        // As in the listing, an unknown planet changes nothing and still gives true.
        if (Planet* p = PlanetNamed(game, path[1])) p->ReadProperties(values);
        return true;
    }
    return false;
}

}  // namespace VORLAX_KERNEL
