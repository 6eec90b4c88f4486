#pragma once
// One race's turn as its report tells it: the races, ship types, planets,
// groups, fleets, battles, bombings and routes the automated player reads.
// Read from the report text by ReadReport; plain data.
#include <QString>
#include <map>
#include <vector>

namespace TELD {

struct S_MRACE {
    QString name;
    float drives = 0, weapons = 0, shields = 0, cargo = 0;
    float population = 0, industry = 0;
    int planets = 0;
    QString relation;  // "Peace", "War", or "-" for the reader itself
};

struct S_MSHIPTYPE {
    QString owner;
    QString name;
    float drives = 0;
    int arm = 0;
    float weapons = 0, shields = 0, cargo = 0, mass = 0;
};

struct S_MPLANET {
    int number = -1;
    float x = 0, y = 0;
    QString name;   // empty for a planet that is not identified
    QString owner;  // empty: nobody's or unknown
    bool identified = false;
    float size = 0, population = 0, industry = 0, resources = 0;
    QString producing;
    float capital = 0, materials = 0, colonists = 0, power = 0;
};

struct S_MGROUP {
    int number = -1;
    int ships = 0;
    QString type;
    float drives = 0, weapons = 0, shields = 0, cargo = 0;
    QString load;  // "COL", "CAP", "MAT" or "-"
    float loadPerShip = 0;
    int destination = -1;
    int origin = -1;
    float range = 0;  // distance left
    float speed = 0;
    float massPerShip = 0;
    QString fleet;  // "-" when none
    QString state;  // "In_Orbit", "In_Space", "Launched", "Upgrade" ...
};

struct S_MFLEET {
    QString name;
    QString state;
};

struct S_MBATTLE {
    int planet = -1;
    // Per race: ships at the start and ships left, summed over its groups.
    std::map<QString, std::pair<int, int>> ships;
};

struct S_MBOMBING {
    QString attacker;
    QString victim;
    int planet = -1;
    float amount = 0;
};

struct S_MROUTE {
    int from = -1;
    int kind = 0;  // 0 CAP, 1 MAT, 2 COL, 3 EMP
    int to = -1;
};

struct S_REPORTMODEL {
    QString race;
    QString game;
    int turn = 0;
    float gameSize = 0;
    std::vector<S_MRACE> races;
    std::vector<S_MSHIPTYPE> shipTypes;
    std::vector<S_MPLANET> planets;
    std::vector<S_MGROUP> groups;  // the reader's own
    std::vector<S_MFLEET> fleets;
    std::vector<S_MBATTLE> battles;
    std::vector<S_MBOMBING> bombings;
    std::vector<S_MROUTE> routes;

    S_MPLANET* Planet(int number);
    // A planet by the name or "#number" form the report uses; -1 when unknown.
    int PlanetNumber(const QString& word) const;
    S_MRACE* Race(const QString& name);
    const S_MSHIPTYPE* ShipType(const QString& owner, const QString& name) const;
};

// The header of a turn report: race, game and turn; false when the text is not one.
bool ReadReportHeader(const QString& text, QString& race, QString& game, int& turn);
// Reads a whole report; false (with the reason) when its header is missing.
bool ReadReport(const QString& text, S_REPORTMODEL& model, QString& error);

}  // namespace TELD
