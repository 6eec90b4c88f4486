/*
 * Builds two synthetic texts in memory, a turn report and a matching order file, from one set of
 * counts. ShapeOfScale turns a scale into an S_REPORTSHAPE, and the same shape must go to both
 * MakeReport and MakeOrders, because the orders name groups, fleets and planets by the numbering
 * the report uses. Everything is index arithmetic with no random source, so equal shapes give
 * equal text. Loops count planets, groups and fleets from 0, while the printed numbers and planet
 * names start at 1.
 */
#pragma once
// A large turn report written for tests and benchmarks: every section the parser
// reads, at a size set by a scale. Scale 1 is about 1 MB: 400 planets, 12
// races, 5,400 own groups in 440 fleets, 100 groups of every other race, 20
// battles. Everything grows linearly with the scale. The text is the same for
// the same scale.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace benchreport {

// Index 0 is the own race. Its name also stands as literal text in the report title, the heroes
// table and the order header, so a change here must be made there too.
inline std::string RaceName(int r) { return r == 0 ? std::string("Zorgons") : "Race" + std::to_string(r); }
inline std::string PlanetName(int p) { return "P" + std::to_string(p); }

struct S_REPORTSHAPE {
    // Counts the own race as well. MakeReport divides by it, and MakeOrders takes a remainder by
    // races - 1, so orders need at least two races.
    int races = 12;
    // Must be at least 1 once there are groups, fleets or battles, since their planets are picked
    // with a remainder by this count.
    int planets = 0;
    int ownGroups = 0;
    int fleets = 0;
    int otherGroups = 0;  // per other race
    int battles = 0;
    // Per battle; ShapeOfScale leaves it at its default, so only the number of battles grows with
    // the scale.
    int shotLines = 60;
    // Must be above zero when there are planets, because coordinates are taken modulo mapSize *
    // 10.
    int mapSize = 0;
};

// Counts are cut down to whole numbers: scale 0.5 gives 200 planets, 2700 own groups and 15
// battles. Races and map size stay fixed, the latter matching the "size 1000" written literally in
// the report.
inline S_REPORTSHAPE ShapeOfScale(double scale) {
    S_REPORTSHAPE s;
    s.planets = int(400 * scale);
    s.ownGroups = int(5400 * scale);
    s.fleets = int(440 * scale);
    s.otherGroups = int(250 * scale);
    s.battles = int(30 * scale);
    s.mapSize = 1000;
    return s;
}

// The attribute makes the compiler check the arguments against the format. It sits on a separate
// declaration because GCC does not accept it in this position on a definition.
inline void Append(std::string& t, const char* format, ...) __attribute__((format(printf, 2, 3)));
inline void Append(std::string& t, const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // vsnprintf returns the length the full text would have had, which can exceed the buffer. The
    // min keeps the append within the 511 characters really written, so a longer row is cut; a
    // negative result appends nothing.
    if (n > 0) t.append(buffer, size_t(std::min(n, int(sizeof buffer) - 1)));
}

// Owner of a planet: the first 40% are the races' (in equal shares, the own
// race first), then uninhabited, then unidentified ones.
inline int OwnerOf(const S_REPORTSHAPE& s, int p) {
    // With 400 planets and 12 races, owned is 160: p 0 to 13 go to race 0, p 14 gives 168 / 160 =
    // 1, p 160 to 319 return -1 and p 320 upwards -2. When owned is 0 the next line returns first,
    // so the division is never reached.
    const int owned = s.planets * 2 / 5;
    if (p >= owned) return p < owned + s.planets * 2 / 5 ? -1 : -2;
    return p * s.races / owned;
}

// How rows name a planet: unidentified planets have no name, only their number.
inline std::string PlanetWord(const S_REPORTSHAPE& s, int p) {
    // Takes the printed number, starting at 1, while OwnerOf wants the index, hence p - 1. With
    // 400 planets, 320 gives "P320" and 321 gives "#321".
    return OwnerOf(s, p - 1) == -2 ? "#" + std::to_string(p) : PlanetName(p);
}

inline std::string MakeReport(const S_REPORTSHAPE& s) {
    std::string t;
    // An estimate that spares regrowing the string: 400 planets reserve 1,120,000 bytes. A wrong
    // guess costs time or memory, not correctness.
    t.reserve(size_t(s.planets) * 2800);
    // Indexed by g % 6 in the own groups. The order matters twice: the flying test there lists
    // positions 1, 4 and 5, and MakeOrders relies on position 0 being In_Orbit.
    const char* const kStates[] = {"In_Orbit", "In_Space", "Launched", "Upgrade", "Transfer_Status", "In_Space"};
    t += "Zorgons Report for Vorlax ZANDO Bench Turn 12 Sun Dec 13 10:20:30 2026\r\n";
    t += "Vorlax ZANDO Server 2.51 build 114 protocol revision 7.5\r\n\r\n";
    t += "Welcome to new Ferund Vorlax game\r\n\r\n";
    Append(t, "Size: %d Planets: %d Players: %d\r\n\r\n", s.mapSize, s.planets, s.races);
    t += "Map around (500.00,500.00) size 1000\r\n\r\n";
    t += "Status of Teams\r\n\r\n N        #  D     W     S     C     P        I        #  V\r\n";
    // The team rows are fixed text. Their 6 members each agree with the player rows below, which
    // alternate Beta and Alpha, only for 12 races.
    t += "Alpha     6  3.00  2.00  1.50  1.00  3000.00  2500.00  6  20.00\r\n";
    t += "Beta      6  2.00  1.50  1.20  1.10  1000.00  800.00   3  8.00\r\n\r\n";
    Append(t, "Status of Players (total %d votes)\r\n\r\n", s.races * 10);
    t += " N           D     W     S     C     P        I        #  R      V      T\r\n";
    for (int r = 0; r < s.races; ++r)
        Append(t, "%-11s %.2f  2.10  1.80  1.20  %.2f  %.2f  %d  %s  %.2f  %s\r\n", RaceName(r).c_str(), 2.0 + r * 0.1,
               2500.5 + r, 2100.25 + r, s.planets * 2 / 5 / s.races,
               r == 0  ? "-"
               : r % 2 ? "war"
                       : "peace",
               10.0 + r, r % 2 ? "Alpha" : "Beta");
    t += "\r\nPlayers Terms\r\n\r\n";
    for (int r = 0; r < s.races; ++r) Append(t, "             |%s\r\n", RaceName(r).c_str());
    for (int r = 0; r < s.races; ++r) {
        Append(t, "%-12s", RaceName(r).c_str());
        // The sum q + r is the same in both directions, so war and peace are mutual: races 1 and 2
        // add up to 3 and are at peace both ways. Each cell is six characters wide to keep the
        // columns aligned.
        for (int q = 0; q < s.races; ++q) t += q == r ? " -    " : (q + r) % 3 ? " war  " : " peace";
        t += "\r\n";
    }
    t += "\r\n";
    for (int r = 0; r < s.races; ++r) {
        Append(t, "%s Ship Types\r\n\r\n N            D      A  W     S     C\r\n",
               r == 0 ? "Your" : RaceName(r).c_str());
        t += "Scout         1.00   0  0.00  0.00  0.00\r\nCruiser       10.00  3  2.00  5.00  4.00\r\n";
        t += "Freighter     5.00   0  0.00  1.00  10.00\r\nFighter       2.00   1  1.00  1.00  0.00\r\n\r\n";
    }
    t += "Your Sciences\r\n\r\n N            D     W     S     C\r\nDrive         0.40  0.20  0.20  0.20\r\n";
    t += "Balanced      0.25  0.25  0.25  0.25\r\n\r\n";
    // Planets, race by race, then uninhabited and unidentified ones.
    for (int r = 0; r < s.races; ++r) {
        Append(t, "%s Planets\r\n\r\n", r == 0 ? "Your" : RaceName(r).c_str());
        t += " #   X       Y       N           S        P       I       R      P               $      M      C     "
             "L\r\n";
        // Picked by p % 6. The production table further down depends on "Cruiser" being first.
        static const char* const kProducts[] = {"Cruiser",        "Capital",           "Materials",
                                                "Drive_Research", "Balanced_Research", "Scout"};
        // Scans all planets for each race and keeps those OwnerOf assigns to it. Coordinates are
        // tenths below mapSize: p = 300 gives 11100 % 10000 = 1100, printed as 110.00. The
        // sections for uninhabited and unidentified planets use the same formula.
        for (int p = 0; p < s.planets; ++p)
            if (OwnerOf(s, p) == r)
                Append(t, "%d  %.2f  %.2f  %s  %.2f  %.2f  %.2f  %.2f  %s  %.2f  %.2f  %.2f  %.2f\r\n", p + 1,
                       (p * 37 % (s.mapSize * 10)) / 10.0, (p * 91 % (s.mapSize * 10)) / 10.0,
                       PlanetName(p + 1).c_str(), 500.0 + p % 300, 400.0 + p % 200, 300.0 + p % 100, 10.0 + p % 7,
                       kProducts[p % 6], 50.0 + p % 5, 20.0, 5.0, 100.0);
        t += "\r\n";
    }
    t += "Uninhabited Planets\r\n\r\n #   X       Y       N      S       R     $     M\r\n";
    for (int p = 0; p < s.planets; ++p)
        if (OwnerOf(s, p) == -1)
            Append(t, "%d  %.2f  %.2f  %s  %.2f  %.2f  1.00  2.00\r\n", p + 1, (p * 37 % (s.mapSize * 10)) / 10.0,
                   (p * 91 % (s.mapSize * 10)) / 10.0, PlanetName(p + 1).c_str(), 150.0 + p % 50, 4.0);
    t += "\r\nUnidentified Planets\r\n\r\n #   X       Y\r\n";
    for (int p = 0; p < s.planets; ++p)
        if (OwnerOf(s, p) == -2)
            Append(t, "%d  %.2f  %.2f\r\n", p + 1, (p * 37 % (s.mapSize * 10)) / 10.0,
                   (p * 91 % (s.mapSize * 10)) / 10.0);
    t += "\r\nShips In Production\r\n\r\n #   N           S         C       P\r\n";
    // p % 6 == 0 selects the own planets whose product was printed as Cruiser above, so both
    // tables agree: planets 1, 7 and 13 of the 14 owned at 400 planets.
    for (int p = 0; p < s.planets; ++p)
        if (OwnerOf(s, p) == 0 && p % 6 == 0)
            Append(t, "%d  %s  Cruiser  230.00  115.00\r\n", p + 1, PlanetName(p + 1).c_str());
    t += "\r\n";
    // Own planets are the first ones; the groups fly between them and the rest.
    const int ownPlanets = std::max(1, s.planets * 2 / 5 / s.races);
    t += "Your Fleets\r\n\r\n #  N          G  D          F          R      P\r\n";
    // Even fleets are in orbit and odd ones fly. The destination runs over all planets, so it also
    // yields numbers without names: f = 320 prints "#321".
    for (int f = 0; f < s.fleets; ++f) {
        const bool flying = f % 2 == 1;
        Append(t, "%d  Fleet%d  %d  %s  %s  %s  12.00  %s\r\n", f + 1, f, 4, PlanetWord(s, f % s.planets + 1).c_str(),
               PlanetWord(s, f % ownPlanets + 1).c_str(), flying ? "40.50" : "-", flying ? "In_Space" : "In_Orbit");
    }
    t += "\r\nYour Groups\r\n\r\n";
    t += " G  #  T          D     W     S     C     T    Q     D          F          R      P      M       L\r\n";
    static const char* const kTypes[] = {"Cruiser", "Freighter", "Scout", "Fighter"};
    static const char* const kCargo[] = {"CAP", "COL", "-", "MAT"};
    for (int g = 0; g < s.ownGroups; ++g) {
        const char* state = kStates[g % 6];
        // Must match the positions in kStates. A group that isn't flying gets the same planet as
        // destination and origin, and "-" as its distance.
        const bool flying = g % 6 == 1 || g % 6 == 5 || g % 6 == 4;
        const int to = flying ? (g * 7) % s.planets : g % ownPlanets;
        const int from = g % ownPlanets;
        // Every third group joins a fleet: g = 0 goes to Fleet0, g = 3 to Fleet1, and with 440
        // fleets g = 1320 is back at Fleet0. The test on s.fleets guards the remainder.
        std::string fleet = g % 3 == 0 && s.fleets > 0 ? "Fleet" + std::to_string((g / 3) % s.fleets) : "-";
        // Type and cargo share the index g % 4, so position 2, a Scout with cargo "-", must carry
        // 0.00.
        Append(t, "%d  %d  %s  1.50  1.10  1.00  1.00  %s  %.2f  %s  %s  %s  12.00  123.33  %s  %s\r\n", g + 1,
               1 + g % 9, kTypes[g % 4], kCargo[g % 4], g % 4 == 2 ? 0.0 : 2.0, PlanetWord(s, to + 1).c_str(),
               PlanetWord(s, from + 1).c_str(), flying ? "40.50" : "-", fleet.c_str(), state);
    }
    t += "\r\n";
    // Starts at 1 because the own race's groups are already listed. Adding r to the planet index
    // shifts each race, so equal rows of two races lie on different planets.
    for (int r = 1; r < s.races; ++r) {
        Append(t, "%s Groups\r\n\r\n #  T        D     W     S     C     T    Q     D          P\r\n",
               RaceName(r).c_str());
        for (int g = 0; g < s.otherGroups; ++g)
            Append(t, "%d  %s  2.00  1.50  1.20  1.10  %s  %.2f  %s  10.00\r\n", 1 + g % 5, kTypes[g % 4],
                   kCargo[g % 4], g % 4 == 2 ? 0.0 : 3.0, PlanetWord(s, (g * 13 + r) % s.planets + 1).c_str());
        t += "\r\n";
    }
    t += "Incoming Groups\r\n\r\n O          D          R      S      M\r\n";
    for (int i = 0; i < s.planets / 20; ++i)
        Append(t, "%s  %s  30.00  10.00  45.00\r\n", PlanetWord(s, i * 17 % s.planets + 1).c_str(),
               PlanetWord(s, i % ownPlanets + 1).c_str());
    t += "\r\nUnidentified Groups\r\n\r\n X       Y\r\n";
    for (int i = 0; i < s.planets / 10; ++i) Append(t, "%.2f  %.2f\r\n", 150.0 + i % 40, 30.0 + i % 17);
    t += "\r\n";
    for (int b = 0; b < s.battles; ++b) {
        const int planet = (b * 11) % s.planets + 1;
        // Neighbouring races fight, and the second wraps round: with 12 races, battle 11 is Race11
        // against Zorgons.
        const std::string a = RaceName(b % s.races), d = RaceName((b + 1) % s.races);
        Append(t, "Battle at (#%d) %s\r\n\r\n", planet, PlanetName(planet).c_str());
        Append(t, "%s Groups\r\n\r\n #  T        D     W     S     C     T  Q     L\r\n", a.c_str());
        t += " 5  Cruiser  3.50  2.10  1.80  1.20  -  0.00  4  In_Battle\r\n";
        t += " 3  Fighter  3.50  2.10  1.80  1.20  -  0.00  3  In_Battle\r\n\r\n";
        Append(t, "%s Groups\r\n\r\n #  T        D     W     S     C     T    Q     L\r\n", d.c_str());
        t += " 6  Fighter  2.00  1.50  1.20  1.10  -    0.00  0  In_Battle\r\n";
        t += " 2  Freighter  2.00  1.50  1.20  1.10  MAT  3.00  2  Out_Battle\r\n\r\nBattle Protocol\r\n\r\n";
        for (int l = 0; l < s.shotLines; ++l) {
            // Every fifth shot is returned by the second race and stopped by shields; the others
            // destroy their target. The 60 default lines thus hold 12 shield hits and 48 kills.
            if (l % 5 == 4)
                Append(t, "%s Fighter fires on %s Cruiser : shields\r\n", d.c_str(), a.c_str());
            else
                Append(t, "%s %s fires on %s %s : destroyed\r\n", a.c_str(), l % 3 ? "Cruiser" : "Fighter", d.c_str(),
                       l % 2 ? "Fighter" : "Freighter");
        }
        t += "\r\n";
    }
    t += "Bombings\r\n\r\n W        O       #   N        P      I      P        $     M     C     A\r\n";
    for (int i = 0; i < s.planets / 40; ++i) {
        // Walks back from the last owned planet, so OwnerOf never returns a negative value for
        // RaceName. With 400 planets the ten rows are planets 160 down to 151, all of Race11. The
        // explosions table repeats this walk.
        const int p = s.planets * 2 / 5 - 1 - i;
        Append(t, "%s  %s  %d  %s  50.00  40.00  Capital  0.00  0.00  0.00  12.50  Damaged\r\n", RaceName(0).c_str(),
               RaceName(OwnerOf(s, p)).c_str(), p + 1, PlanetName(p + 1).c_str());
    }
    t += "\r\nYour vote:\r\n\r\n R      V\r\n Race1  12.00\r\n\r\n";
    t += "Broadcast Message\r\n\r\nHello to all of the server!\r\nRace Race1 will quit after 3\r\n\r\n";
    t += "Your Routes\r\n\r\n N          $          M  C     E\r\n";
    // Targets wrap within the own planets, and the row mixes a target given by name with one given
    // by number: with 13 planets, P13 points to P1 and #2.
    for (int p = 0; p < ownPlanets; ++p)
        Append(t, "%s  %s  -  #%d  %s\r\n", PlanetName(p + 1).c_str(), PlanetName((p + 1) % ownPlanets + 1).c_str(),
               (p + 2) % ownPlanets + 1, p % 2 ? "-" : PlanetName(1).c_str());
    t += "\r\nHyperchannels\r\n\r\n N1        N2         V\r\n";
    // Pairs the lowest numbers with the highest, so a row joins a named planet to an unidentified
    // one, as in P1 and #400.
    for (int i = 0; i < s.planets / 20; ++i)
        Append(t, "%s  %s  2.50\r\n", PlanetWord(s, i + 1).c_str(), PlanetWord(s, s.planets - i).c_str());
    t += "\r\nFields Table\r\n\r\n F  V     Planets\r\n";
    // Each row takes the next three planets, two by name and one by number: i = 1 gives P4, P5 and
    // #6.
    for (int i = 0; i < s.planets / 50; ++i)
        Append(t, " %d  0.50  %s,%s,#%d\r\n", i % 2, PlanetName(i * 3 + 1).c_str(), PlanetName(i * 3 + 2).c_str(),
               i * 3 + 3);
    t += "\r\nUnreachable\r\n\r\n M  #\r\n";
    for (int i = 0; i < s.planets / 50; ++i) Append(t, " %c  %d\r\n", "srx"[i % 3], s.planets - i);
    t += "\r\nHeroes\r\n\r\n K         N        R        1    2    3    4    5    6    7    8    9    10   11   12   "
         "13   "
         "14   15   16\r\n";
    t += " normal    Cruiser  Zorgons  1    2    3    4    5    6    7    8    9    10   11   12   13   14   15   "
         "16\r\n";
    t += " artefact  Orb      -        9    0    0    0    0    0    0    0    0    0    0    0    0    0    0    "
         "0\r\n\r\n";
    t += "Damages by Explosions\r\n\r\n O       r     %       #   N        S       R     P      I      $     M     C   "
         "  "
         "A\r\n";
    for (int i = 0; i < s.planets / 40; ++i) {
        const int p = s.planets * 2 / 5 - 1 - i;
        Append(t, " %s  5.00  50.00  %d  %s  100.00  1.00  40.00  30.00  0.00  0.00  0.00  12.00  damaged\r\n",
               RaceName(OwnerOf(s, p)).c_str(), p + 1, PlanetName(p + 1).c_str());
    }
    t += "\r\nHere the final races states\r\n\r\n R         S\r\n";
    for (int r = 0; r < s.races; ++r) Append(t, " %s  %s\r\n", RaceName(r).c_str(), r % 2 ? "Lost" : "Ally");
    t += "\r\n";
    return t;
}

// An order file of about `lines` lines for a report of the shape: every
// command of the order language, on the report's own groups, fleets and
// planets (groups in orbit are numbered 1, 7, 13, ...), some lines refused.
inline std::string MakeOrders(const S_REPORTSHAPE& s, int lines) {
    std::string t = "#order Bench Turn 12 Zorgons password\r\n";
    const int ownPlanets = std::max(1, s.planets * 2 / 5 / s.races);
    // MakeReport puts every sixth group in orbit, starting with the first; 5400 groups give 900 of
    // them.
    const int orbiting = std::max(1, s.ownGroups / 6);
    // The header counts as a line but the closing "#end" does not, so lines = 1000 gives 999
    // orders and 1001 lines in all.
    int n = 1;
    for (int i = 0; n < lines; ++i) {
        // Scatters the orders over the orbiting groups and turns the position into a printed
        // number: with 900 of them, i = 1 gives 7919 % 900 = 719, hence group 4315.
        const int g = (i * 7919 % orbiting) * 6 + 1;                          // a group in orbit
        const std::string planet = "#" + std::to_string(i % ownPlanets + 1);  // names change by "N"
        switch (i % 20) {
            case 0:
                Append(t, "S %d #%d\r\n", g, (i * 31) % s.planets + 1);
                break;
            case 1:
                Append(t, "B %d 1\r\n", g);
                break;
            case 2:
                Append(t, "J %d NewFleet%d\r\n", g, i % 50);
                break;
            case 3:
                Append(t, "L %d CAP\r\n", g);
                break;
            case 4:
                Append(t, "U %d\r\n", g);
                break;
            case 5:
                Append(t, "X %d all\r\n", g);
                break;
            case 6: {
                static const char* const kProducts[] = {"CAP", "MAT", "DRIVE", "Balanced", "SHIP Cruiser"};
                // i % 20 is always 6 here, so i % 5 would pick the same product each time; i / 20
                // counts the rounds and steps through all five.
                Append(t, "P %s %s\r\n", planet.c_str(), kProducts[(i / 20) % 5]);
                break;
            }
            case 7:
                Append(t, "R %s COL #%d\r\n", planet.c_str(), (i + 1) % ownPlanets + 1);
                break;
            case 8:
                // The result lies between 1 and races - 1, so the own race, index 0, is never
                // named: with 12 races, i = 8 gives Race9.
                Append(t, "G %d Race%d\r\n", g, 1 + i % (s.races - 1));
                break;
            case 9:
                Append(t, "K %d 1\r\n", g);
                break;
            case 10:
                // The loop index makes each design name new; the sciences and renamed planets get
                // theirs the same way.
                Append(t, "D Design%d 10 2 3 4 5\r\n", i);
                break;
            case 11:
                Append(t, "H Science%d 0.25 0.25 0.25 0.25\r\n", i);
                break;
            case 12:
                // Reached every 20 steps, so the i % 40 test alternates the two letters: A at i =
                // 12, W at i = 32.
                Append(t, "%c Race%d\r\n", i % 40 < 20 ? 'A' : 'W', 1 + i % (s.races - 1));
                break;
            case 13:
                Append(t, "S Fleet%d %s\r\n", (i * 13) % std::max(1, s.fleets), planet.c_str());
                break;
            case 14:
                Append(t, "B max\r\n");
                break;
            case 15:
                // Names two neighbouring fleets, the second wrapping to Fleet0 after the last.
                // With one fleet or none, both are Fleet0.
                Append(t, "J Fleet%d Fleet%d\r\n", (i * 3) % std::max(1, s.fleets),
                       (i * 3 + 1) % std::max(1, s.fleets));
                break;
            case 16:
                Append(t, "N %s Renamed%d\r\n", planet.c_str(), i);
                break;
            case 17:
                Append(t, "S %d #%d 2\r\n", g, (i * 17) % s.planets + 1);
                break;
            case 18:
                Append(t, "# comment %d\r\n", i);
                break;
            default:
                // MakeReport gives no planet the name Nowhere, so this order has a destination the
                // report doesn't know.
                Append(t, "S %d Nowhere\r\n", g);
                break;
        }
        ++n;
    }
    t += "#end\r\n";
    return t;
}

}  // namespace benchreport
