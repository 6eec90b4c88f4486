#pragma once
// The race turn report and the game master's complete report: a header line,
// the banner, the size line and the sections that the letters of a layout
// choose, each section a ReportTable or a short text. The client's report
// parser reads these texts back, so titles, spacing and number forms are a
// file format.
//
// The games manager owns one writer and calls it with the game's lock held;
// the writer keeps no state between calls and touches nothing outside the
// game and the stream. A race report changes one thing in the game: a race
// left with neither ships nor planets is marked out of the game. Sections
// also bring derived race figures up to date (totals, votes, tidied fleets).
#include <zlib.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "server/kernel/Game.h"

namespace VORLAX_KERNEL {

struct ReportWriterHooks {
    // One line of the server log under the game's name; none: not logged.
    std::function<void(const std::string& gameName, const std::string& text)> log;
    // The time printed in the header lines; none: the current time.
    std::function<std::time_t()> clock;
    // The folder of a game's battle files; none: the folder the game's manager names.
    std::function<std::filesystem::path(const Game&)> dataFolder;
};

// The second line of every report: two version numbers the client keeps.
extern const char* const kReportBanner;

// "%03d%04d%d.bth" and "%03d%04d%d.btp": the two gzip files of one battle.
std::string BattleHeaderFileName(int turn, int planet, int round);
std::string BattleProtocolFileName(int turn, int planet, int round);
// Copies the rest of an open gzip file into the stream; false for a file that is
// not open or a read error.
bool CopyGzToStream(gzFile file, std::ostream& out);

// The line an explosion leaves in a race's broadcast section, with the planet
// as the reader numbers it.
void WriteExplosionNotice(const Explosion& x, const Race& reader, std::ostream& out);

// The closing block of a finished game: the banner and every race's final
// state, winners first. Always true.
bool WriteGameOver(const Game& game, std::ostream& out);

// The status table of the statistics file: the players' figures as the game
// master knows them, without relations. The race reports and the game
// master's report write the same table with their own title and columns.
// Always true.
bool WriteStatisticsStatus(Game& game, std::ostream& out);

class TurnReportWriter {
public:
    explicit TurnReportWriter(ReportWriterHooks hooks = {});

    // One race's report with the given layout ("Z": the default layout); false,
    // writing nothing, for a race already out of the game.
    bool WriteRaceReportText(Race& race, std::string_view layout, std::ostream& out);
    // The game master's complete report. Always true.
    bool WriteGMReportText(Game& game, std::ostream& out);

    // Sections of a race's report, one per layout letter.
    bool WriteRaceTeamsStatus(Race& race, std::ostream& out);        // A
    bool WriteUnstableUniverseAlert(Race& race, std::ostream& out);  // W
    bool WriteRaceExplosions(Race& race, std::ostream& out);         // e
    bool WriteRaceVote(Race& race, std::ostream& out);               // v
    bool WritePlayersStatus(Race& race, std::ostream& out);          // s
    bool WriteRaceSciences(Race& race, std::ostream& out);           // S
    bool WriteRaceShipTypes(Race& race, std::ostream& out);          // t
    bool WriteForeignShipTypes(Race& race, std::ostream& out);       // T
    bool WriteRaceBattles(Race& race, std::ostream& out);            // B
    bool WriteRaceBombings(Race& race, std::ostream& out);           // b
    bool WriteRaceMap(Race& race, std::ostream& out);                // m
    bool WriteIncomingGroups(Race& race, std::ostream& out);         // i
    bool WriteRacePlanets(Race& race, std::ostream& out);            // h
    bool WriteRaceProduction(Race& race, std::ostream& out);         // a
    bool WriteRaceRoutes(Race& race, std::ostream& out);             // r
    bool WriteForeignPlanets(Race& race, std::ostream& out);         // w
    bool WriteUninhabitedPlanets(Race& race, std::ostream& out);     // p
    bool WriteUnidentifiedPlanets(Race& race, std::ostream& out);    // P
    bool WriteRaceFleets(Race& race, std::ostream& out);             // F
    bool WriteRaceGroups(Race& race, std::ostream& out);             // G
    bool WriteForeignGroups(Race& race, std::ostream& out);          // g
    bool WriteUnidentifiedGroups(Race& race, std::ostream& out);     // u
    bool WriteRaceExtras(Race& race, std::ostream& out);             // E

    // Sections of the game master's report.
    bool WriteTeamsStatus(Game& game, std::ostream& out);           // A
    bool WritePlayersTerms(Game& game, std::ostream& out);          // f
    bool WriteVotesReport(Game& game, std::ostream& out);           // v
    bool WriteGmPlayersStatus(Game& game, std::ostream& out);       // s
    bool WriteGmSciences(Game& game, std::ostream& out);            // S
    bool WriteGmShipTypes(Game& game, std::ostream& out);           // T
    bool WriteGmBattles(Game& game, std::ostream& out);             // B
    bool WriteGmBombings(Game& game, std::ostream& out);            // b
    bool WriteGmMap(Game& game, std::ostream& out);                 // m
    bool WriteGmProduction(Game& game, std::ostream& out);          // a
    bool WriteGmRoutes(Game& game, std::ostream& out);              // r
    bool WriteGmPlanets(Game& game, std::ostream& out);             // w
    bool WriteGmUninhabitedPlanets(Game& game, std::ostream& out);  // p
    bool WriteGmFleets(Game& game, std::ostream& out);              // F
    bool WriteGmGroups(Game& game, std::ostream& out);              // g
    bool WriteGmExtras(Game& game, std::ostream& out);              // E

private:
    void Log(const Game& game, const std::string& text) const;
    std::string HeaderTime() const;
    std::filesystem::path DataFolder(const Game& game) const;
    void WriteSizeLine(const Game& game, std::ostream& out) const;
    void WriteClosingLines(Race& race, std::ostream& out) const;
    // One battle block (header file then protocol file); false when the header file is missing.
    bool CopyBattle(const Game& game, int planet, int round, int shownNumber, std::ostream& out) const;

    ReportWriterHooks m_hooks;
};

}  // namespace VORLAX_KERNEL
