/*
 * Runs a table of lines through ReadTitle and compares the section, owner, battle planet and
 * battle name it returns. The valid lines are built with the writer's own functions and constants,
 * so the cases follow the format if its words change; the others are near misses that must give
 * Section::None.
 */
#include <gtest/gtest.h>

#include "platform/report/ReportVocabulary.h"

using namespace ReportVocabulary;

TEST(ReportVocabulary, TitlesAreReadAsTheWriterFormsThem) {
    struct Case {
        std::string line;
        Section section;
        std::string owner;
        int battlePlanet;
    };
    // The first row and the battle row carry leading tabs, and the first also a line ending, to
    // show that surrounding blanks are dropped.
    const Case cases[] = {
        {"\t\t" + PlayersStatusTitle("2.79") + "\r\n", Section::PlayersStatus, "", -1},
        {std::string(kTeamsStatus), Section::TeamsStatus, "", -1},
        {OwnedTitle(kOwn, kShipTypes), Section::ShipTypes, "Your", -1},
        {OwnedTitle("Beta", kSciences), Section::Sciences, "Beta", -1},
        {OwnedTitle("Beta", kPlanets), Section::Planets, "Beta", -1},
        {OwnedTitle(kUninhabited, kPlanets), Section::UninhabitedPlanets, "", -1},
        {OwnedTitle(kUnidentified, kPlanets), Section::UnidentifiedPlanets, "", -1},
        {OwnedTitle(kIncoming, kGroups), Section::IncomingGroups, "", -1},
        {OwnedTitle(kUnidentified, kGroups), Section::UnidentifiedGroups, "", -1},
        {OwnedTitle(kOwn, kGroups), Section::Groups, "Your", -1},
        {OwnedTitle("Gamma", kFleets), Section::Fleets, "Gamma", -1},
        {OwnedTitle(kOwn, kRoutes), Section::Routes, "Your", -1},
        {std::string(kProduction), Section::Production, "", -1},
        {std::string(kVote), Section::Vote, "", -1},
        {std::string(kDamages), Section::Damages, "", -1},
        {"\t\t" + BattleTitle(37, "Bellatrix"), Section::Battle, "", 37},
        {std::string(kBattleProtocol), Section::BattleProtocol, "", -1},
        // Not titles: a row, a title with a word too many, a battle without its number.
        {"Alpha  1.50  1.20", Section::None, "", -1},
        {"Big Beta Planets", Section::None, "", -1},
        {"Battle at Bellatrix", Section::None, "", -1},
        {"Battle at (#x) Bellatrix", Section::None, "", -1},
        {"", Section::None, "", -1},
    };
    for (const Case& c : cases) {
        const Title t = ReadTitle(c.line);
        EXPECT_EQ(t.section, c.section) << c.line;
        EXPECT_EQ(t.owner, c.owner) << c.line;
        EXPECT_EQ(t.battlePlanet, c.battlePlanet) << c.line;
        // The cases hold no name of their own: a planet of 0 or more implies "Bellatrix", and -1
        // implies an empty name. A battle row with another name would need a further field.
        EXPECT_EQ(t.battleName, c.battlePlanet >= 0 ? "Bellatrix" : "") << c.line;
    }
}
