#pragma once
// The words of a turn report that its writer and its readers agree on: the
// section titles and the column order of every table. The server builds its
// tables from these lists and the readers find a figure by its column's
// position here, so a report read by the client and by the automated player
// yields the same figures. Stored reports hold these texts: changing one is
// changing the file format.
//
// Plain constants and pure functions over them; any thread may use them.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace ReportVocabulary {

// ---- Report heading --------------------------------------------------------------------
// "\t<race> Report for Vorlax ZANDO <game> Turn <turn> <time>": the words
// between the race and the game, and the word before the turn.
inline constexpr std::string_view kRaceReportWords = "Report for Vorlax ZANDO";
inline constexpr std::string_view kTurnWord = "Turn";
// "\t\tSize: <size>  Planets: <count>  Players: <count>".
inline constexpr std::string_view kSizeLabel = "Size:";

// The race, game and turn of a race report's heading line; false for any
// other line.
bool ReadRaceReportHeading(std::string_view line, std::string& race, std::string& game, int& turn);
// The map size of a figures line, false for a line without one.
bool ReadMapSize(std::string_view line, double& size);

// ---- Titles ----------------------------------------------------------------------------
// A table of the reader's own things begins with kOwn ("Your Planets"), a
// rival's with its name ("Beta Planets"), a game master's with each race's.
inline constexpr std::string_view kOwn = "Your";
inline constexpr std::string_view kShipTypes = "Ship Types";
inline constexpr std::string_view kSciences = "Sciences";
inline constexpr std::string_view kPlanets = "Planets";
inline constexpr std::string_view kGroups = "Groups";
inline constexpr std::string_view kFleets = "Fleets";
inline constexpr std::string_view kRoutes = "Routes";
// The owner words of the planet and group tables that belong to no race.
inline constexpr std::string_view kUninhabited = "Uninhabited";
inline constexpr std::string_view kUnidentified = "Unidentified";
inline constexpr std::string_view kIncoming = "Incoming";

// "Status of Players (total <votes> votes)".
inline constexpr std::string_view kPlayersStatus = "Status of Players";
inline constexpr std::string_view kTeamsStatus = "Status of Teams";
inline constexpr std::string_view kProduction = "Ships In Production";
inline constexpr std::string_view kBombings = "Bombings";
inline constexpr std::string_view kVote = "Your vote:";
inline constexpr std::string_view kVotesReport = "Votes report";
inline constexpr std::string_view kPlayersTerms = "Players Terms";
inline constexpr std::string_view kHyperchannels = "Hyperchannels";
inline constexpr std::string_view kFields = "Fields Table";
inline constexpr std::string_view kUnreachable = "Unreachable";
inline constexpr std::string_view kHeroes = "Heroes";
inline constexpr std::string_view kRoleState = "Role state";
inline constexpr std::string_view kDamages = "Damages by explosions";
inline constexpr std::string_view kBroadcast = "Broadcast Message";
// "Battle at (#<planet>) <name>", then its groups tables and the protocol.
inline constexpr std::string_view kBattleAt = "Battle at";
inline constexpr std::string_view kBattleProtocol = "Battle Protocol";

// "<owner> <what>": "Your Planets", "Beta Ship Types".
std::string OwnedTitle(std::string_view owner, std::string_view what);
// "Status of Players (total <votes> votes)" with the votes as the caller formats them.
std::string PlayersStatusTitle(std::string_view votes);
// "Battle at (#<planet>) <name>".
std::string BattleTitle(int planet, std::string_view name);

// What a title line opens. Owner: the first word of an owned title ("Your"
// as it stands); battlePlanet and battleName: the planet of a battle's title.
enum class Section {
    None,
    PlayersStatus,
    TeamsStatus,
    ShipTypes,
    Sciences,
    Planets,  // a race's planets
    UninhabitedPlanets,
    UnidentifiedPlanets,
    Production,
    Routes,
    Groups,  // a race's groups (a battle's groups tables too)
    IncomingGroups,
    UnidentifiedGroups,
    Fleets,
    Bombings,
    Vote,
    VotesReport,
    PlayersTerms,
    Hyperchannels,
    Fields,
    Unreachable,
    Heroes,
    RoleState,
    Damages,
    Broadcast,
    Battle,
    BattleProtocol,
};
struct Title {
    Section section = Section::None;
    std::string owner;
    int battlePlanet = -1;
    std::string battleName;
    bool Own() const { return owner == kOwn; }
};
// The section a title line opens (blanks around it ignored), Section::None
// for a line that is no title.
Title ReadTitle(std::string_view line);

// ---- Columns -----------------------------------------------------------------------------
// Each table's columns in printed order: the header character and how its
// cells are printed. An enum beside each list names the positions readers use.
enum class ColumnKind { Text = 0, Real = 1, Integer = 2 };
struct Column {
    char header;
    ColumnKind kind;
};
using Columns = std::span<const Column>;

inline constexpr ColumnKind T = ColumnKind::Text, R = ColumnKind::Real, I = ColumnKind::Integer;

// Status of Players. A team-mode game adds a team column and a finished game
// a role column (both headed by a blank); the statistics file has no
// relation column.
namespace PlayersColumn {
enum : int { Name, Drive, Weapons, Shields, Cargo, Population, Industry, Planets, Relation, Votes, Count };
}
inline constexpr Column kPlayersColumns[] = {{'N', T}, {'D', R}, {'W', R}, {'S', R}, {'C', R},
                                             {'P', R}, {'I', R}, {'#', I}, {'R', T}, {'V', R}};

namespace TeamsColumn {
enum : int { Name, Races, Drive, Weapons, Shields, Cargo, Population, Industry, Planets, Votes, Count };
}
inline constexpr Column kTeamsColumns[] = {{'N', T}, {'R', I}, {'D', R}, {'W', R}, {'S', R},
                                           {'C', R}, {'P', R}, {'I', R}, {'#', I}, {'V', R}};

namespace ShipTypeColumn {
enum : int { Name, Drive, Armament, Weapons, Shields, Cargo, Mass, Count };
}
inline constexpr Column kShipTypeColumns[] = {{'N', T}, {'D', R}, {'A', I}, {'W', R}, {'S', R}, {'C', R}, {'M', R}};

namespace ScienceColumn {
enum : int { Name, Drive, Weapons, Shields, Cargo, Count };
}
inline constexpr Column kScienceColumns[] = {{'N', T}, {'D', R}, {'W', R}, {'S', R}, {'C', R}};

// A race's planets (the reader's, a rival's, the game master's).
namespace PlanetColumn {
enum : int {
    Number,
    X,
    Y,
    Name,
    Size,
    Population,
    Industry,
    Resources,
    Production,
    Capital,
    Materials,
    Colonists,
    Power,
    Count
};
}
inline constexpr Column kPlanetColumns[] = {{'#', I}, {'X', R}, {'Y', R}, {'N', T}, {'S', R}, {'P', R}, {'I', R},
                                            {'R', R}, {'P', T}, {'$', R}, {'M', R}, {'C', R}, {'L', R}};

namespace UninhabitedColumn {
enum : int { Number, X, Y, Name, Size, Resources, Capital, Materials, Count };
}
inline constexpr Column kUninhabitedColumns[] = {{'#', I}, {'X', R}, {'Y', R}, {'N', T},
                                                 {'S', R}, {'R', R}, {'$', R}, {'M', R}};

namespace UnidentifiedColumn {
enum : int { Number, X, Y, Count };
}
inline constexpr Column kUnidentifiedColumns[] = {{'#', I}, {'X', R}, {'Y', R}};

namespace ProductionColumn {
enum : int { Number, Name, ShipType, Cost, Progress, Power, Count };
}
inline constexpr Column kProductionColumns[] = {{'#', I}, {'N', T}, {'S', T}, {'C', R}, {'P', R}, {'L', R}};

// A planet and its four routes: capital, materials, colonists, empty ships.
namespace RouteColumn {
enum : int { Planet, Capital, Materials, Colonists, Empty, Count };
}
inline constexpr Column kRouteColumns[] = {{'N', T}, {'$', T}, {'M', T}, {'C', T}, {'E', T}};

// A race's own groups (the reader's, the game master's); the last column,
// headed by a blank, is the state.
namespace GroupColumn {
enum : int {
    Number,
    Ships,
    ShipType,
    Drive,
    Weapons,
    Shields,
    Cargo,
    CargoType,
    Load,
    Destination,
    Origin,
    Range,
    Speed,
    Mass,
    Fleet,
    State,
    Count
};
}
inline constexpr Column kGroupColumns[] = {{'G', I}, {'#', I}, {'T', T}, {'D', R}, {'W', R}, {'S', R},
                                           {'C', R}, {'T', T}, {'Q', R}, {'D', T}, {'F', T}, {'R', R},
                                           {'P', R}, {'M', R}, {'L', T}, {' ', T}};

// A rival's groups in sight: at a planet, without number, origin or fleet.
namespace RivalGroupColumn {
enum : int { Ships, ShipType, Drive, Weapons, Shields, Cargo, CargoType, Load, Planet, Speed, Mass, Count };
}
inline constexpr Column kRivalGroupColumns[] = {{'#', I}, {'T', T}, {'D', R}, {'W', R}, {'S', R}, {'C', R},
                                                {'T', T}, {'Q', R}, {'D', T}, {'P', R}, {'M', R}};

// A side's groups in a battle: ships at the start and ships left.
namespace BattleGroupColumn {
enum : int { Ships, ShipType, Drive, Weapons, Shields, Cargo, CargoType, Load, Left, State, Count };
}
inline constexpr Column kBattleGroupColumns[] = {{'#', I}, {'T', T}, {'D', R}, {'W', R}, {'S', R},
                                                 {'C', R}, {'T', T}, {'Q', R}, {'L', R}, {' ', T}};

namespace IncomingColumn {
enum : int { Origin, Destination, Range, Speed, Mass, Count };
}
inline constexpr Column kIncomingColumns[] = {{'O', T}, {'D', T}, {'R', R}, {'S', R}, {'M', R}};

namespace PointColumn {
enum : int { X, Y, Count };
}
inline constexpr Column kUnidentifiedGroupColumns[] = {{'X', R}, {'Y', R}};

namespace FleetColumn {
enum : int { Number, Name, Groups, Destination, Origin, Range, Speed, State, Count };
}
inline constexpr Column kFleetColumns[] = {{'#', I}, {'N', T}, {'G', R}, {'D', T},
                                           {'F', T}, {'R', R}, {'P', R}, {' ', T}};

namespace BombingColumn {
enum : int {
    Attacker,
    Owner,
    Number,
    Name,
    Population,
    Industry,
    Production,
    Capital,
    Materials,
    Colonists,
    Attack,
    Result,
    Count
};
}
inline constexpr Column kBombingColumns[] = {{'W', T}, {'O', T}, {'#', R}, {'N', T}, {'P', R}, {'I', R},
                                             {'P', T}, {'$', R}, {'M', R}, {'C', R}, {'A', R}, {' ', T}};

namespace VoteColumn {
enum : int { Race, Votes, Count };
}
inline constexpr Column kVoteColumns[] = {{'R', T}, {'V', R}};

namespace VotesReportColumn {
enum : int { Name, VotesFor, Votes, Count };
}
inline constexpr Column kVotesReportColumns[] = {{'N', T}, {'R', T}, {'V', R}};

namespace HyperchannelColumn {
enum : int { To, From, Value, Count };
}
inline constexpr Column kHyperchannelColumns[] = {{'D', T}, {'F', T}, {'V', R}};

namespace FieldColumn {
enum : int { Flag, Value, Planets, Count };
}
inline constexpr Column kFieldColumns[] = {{'C', I}, {'V', R}, {'D', T}};

namespace UnreachableColumn {
enum : int { Kind, Planet, Count };
}
inline constexpr Column kUnreachableColumns[] = {{'T', T}, {'N', T}};

namespace RoleStateColumn {
enum : int { Name, Mode, Karma, Experience, Count };
}
inline constexpr Column kRoleStateColumns[] = {{'N', T}, {'S', T}, {'K', I}, {'E', I}};

namespace DamageColumn {
enum : int {
    Owner,
    Distance,
    Percent,
    Number,
    Name,
    Size,
    Resources,
    Population,
    Industry,
    Capital,
    Materials,
    Colonists,
    Attack,
    Result,
    Count
};
}
inline constexpr Column kDamageColumns[] = {{'O', T}, {'r', R}, {'%', R}, {'#', R}, {'N', T}, {'S', R}, {'R', R},
                                            {'P', R}, {'I', R}, {'$', R}, {'M', R}, {'C', R}, {'A', R}, {'-', T}};

// Heroes: kind, type and owner, then four sets of four figures, each set
// headed by its letter and three blanks.
namespace HeroColumn {
enum : int { Kind, ShipType, Owner, Figures, Count = Figures + 16 };
}
inline constexpr char kHeroSetHeaders[] = {'K', 'C', 'k', 'c'};
inline constexpr Column kHeroLeadColumns[] = {{'T', T}, {'N', T}, {'O', T}};

}  // namespace ReportVocabulary
