// The titles the server forms from the shared report vocabulary open the
// sections the parser imports them as: a title renamed on one side only
// fails here, not in a player's import.
#include <gtest/gtest.h>

#include <string>

#include "client/turndata/report/ReportSections.h"
#include "platform/report/ReportVocabulary.h"

using namespace ReportVocabulary;

// Each title built from the vocabulary goes through MatchReportSection, and the row it finds must
// carry the expected id. A failure names the title and the loop goes on, so one run shows every
// title that no longer fits.
TEST(ReportVocabularyTitles, EveryWrittenTitleOpensItsSection) {
    struct Case {
        std::string title;
        int id;  // -1: a section the client does not import
    };
    // Only the two vocabulary words tie this line to the shared header. A race name stands before
    // them, so the match cannot count on how the line begins.
    const std::string heading =
        "Alpha " + std::string(kRaceReportWords) + " Orion " + std::string(kTurnWord) + " 5 Sun Dec 13 10:20:30 2026";
    // Titles that differ only in their owner share an id: kOwn, a race's name, kUninhabited and
    // kUnidentified before kPlanets all lead to RS_PLANETS.
    const Case cases[] = {
        {heading, RS_REPORT},
        {std::string(kSizeLabel) + " 100.00  Planets: 8  Players: 3", RS_MAPFIGURES},
        {PlayersStatusTitle("2.79"), RS_PLAYERSVOTES},
        {std::string(kTeamsStatus), RS_TEAMS},
        {OwnedTitle(kOwn, kShipTypes), RS_SHIPTYPES},
        {OwnedTitle("Beta", kShipTypes), RS_SHIPTYPES},
        {OwnedTitle(kOwn, kSciences), RS_SCIENCES},
        {OwnedTitle("Beta", kSciences), RS_SCIENCES},
        {OwnedTitle(kOwn, kPlanets), RS_PLANETS},
        {OwnedTitle("Beta", kPlanets), RS_PLANETS},
        {OwnedTitle(kUninhabited, kPlanets), RS_PLANETS},
        {OwnedTitle(kUnidentified, kPlanets), RS_PLANETS},
        {OwnedTitle(kOwn, kGroups), RS_GROUPS},
        {OwnedTitle("Beta", kGroups), RS_GROUPS},
        {OwnedTitle(kIncoming, kGroups), RS_GROUPS},
        {OwnedTitle(kUnidentified, kGroups), RS_GROUPS},
        {OwnedTitle(kOwn, kFleets), RS_FLEETS},
        {OwnedTitle(kOwn, kRoutes), RS_ROUTES},
        {OwnedTitle("Beta", kRoutes), RS_ROUTES},
        {std::string(kProduction), RS_PRODUCTION},
        {std::string(kBombings), RS_BOMBINGS},
        {std::string(kVote), RS_VOTE},
        {std::string(kPlayersTerms), RS_RELATIONS},
        {std::string(kHyperchannels), RS_HYPERCHANNELS},
        {std::string(kFields), RS_FIELDS},
        {std::string(kUnreachable), RS_UNREACHABLE},
        {std::string(kHeroes), RS_HEROES},
        {std::string(kDamages), RS_DAMAGES},
        {std::string(kBroadcast), RS_BROADCAST},
        {BattleTitle(3, "Bellatrix"), RS_BATTLE},
        {std::string(kBattleProtocol), RS_PROTOCOL},
        {std::string(kVotesReport), -1},
        {std::string(kRoleState), -1},
    };
    for (const Case& c : cases) {
        // The tabs and the CR LF make the match cope with a line's indentation and ending as well.
        const S_REPORTSECTIONROW* row = MatchReportSection("\t\t" + c.title + "\r\n");
        // No row counts as -1, so the last two cases pass when their titles match nothing, while
        // any other title fails once its row is lost.
        EXPECT_EQ(row ? row->id : -1, c.id) << c.title;
    }
}
