/*
 * Turns the text of a turn report into a model of races, ship types, planets, groups, battles and
 * routes. After the header check, a first pass walks the lines as a small state machine: a title
 * after a blank line opens a table, the next non-blank line holds column names, and rows follow
 * until a blank line. Groups and routes may name planets listed further down, so a second pass
 * over the same lines resolves those names. Both passes must accept the same group rows, because
 * they are matched by position.
 */
#include "aiplayer/store/ReportModel.h"

#include <QRegularExpression>
#include <QStringList>

namespace TELD {

// The pointer leads into the vector and is valid only until planets grows or is replaced.
S_MPLANET* S_REPORTMODEL::Planet(int number) {
    for (S_MPLANET& p : planets)
        if (p.number == number) return &p;
    return nullptr;
}

// Accepts a number or a name: "#17" gives 17, while "#x", "-", an empty word and an unknown name
// give -1. A name can be found only once its planet's row has been read.
int S_REPORTMODEL::PlanetNumber(const QString& word) const {
    if (word.startsWith(u'#')) {
        bool ok = false;
        const int n = word.mid(1).toInt(&ok);
        return ok ? n : -1;
    }
    // An empty word must stop here, or it would match the first planet without a name.
    if (word.isEmpty() || word == QStringLiteral("-")) return -1;
    for (const S_MPLANET& p : planets)
        if (p.name == word) return p.number;
    return -1;
}

S_MRACE* S_REPORTMODEL::Race(const QString& name) {
    for (S_MRACE& r : races)
        if (r.name == name) return &r;
    return nullptr;
}

// Owner and name identify a type together, so the same name under another race is a different
// type.
const S_MSHIPTYPE* S_REPORTMODEL::ShipType(const QString& owner, const QString& name) const {
    for (const S_MSHIPTYPE& t : shipTypes)
        if (t.owner == owner && t.name == name) return &t;
    return nullptr;
}

namespace {

const QRegularExpression& HeaderPattern() {
    static const QRegularExpression re(QStringLiteral("^\\s*(\\S+) Report for Vorlax ZANDO (\\S+) Turn (-?\\d+)"));
    return re;
}

// A missing column or an unreadable number counts as 0, so a damaged field does not stop the
// reading.
float F(const QStringList& row, int i) {
    if (i >= row.size()) return 0;
    bool ok = false;
    const float v = row[i].toFloat(&ok);
    return ok ? v : 0;
}

int I(const QStringList& row, int i) {
    if (i >= row.size()) return 0;
    bool ok = false;
    const int v = row[i].toInt(&ok);
    // Whole numbers may be written with decimals: "12.00" fails toInt and becomes 12 through F,
    // and "3.7" is cut to 3.
    return ok ? v : static_cast<int>(F(row, i));
}

QString S(const QStringList& row, int i) { return i < row.size() ? row[i] : QString(); }

enum class Table {
    None,
    Races,
    ShipTypes,
    Planets,
    Uninhabited,
    Unidentified,
    Groups,
    Fleets,
    BattleGroups,
    Bombings,
    Routes
};

}  // namespace

// Only the first non-blank line is tried. On failure the three results keep their old values.
bool ReadReportHeader(const QString& text, QString& race, QString& game, int& turn) {
    const QString head = text.left(2000);
    for (const QString& line : head.split(u'\n')) {
        if (line.trimmed().isEmpty()) continue;
        const auto m = HeaderPattern().match(line);
        if (!m.hasMatch()) return false;
        race = m.captured(1);
        game = m.captured(2);
        turn = m.captured(3).toInt();
        return true;
    }
    return false;
}

// Only a bad header makes this fail and sets the error; rows with too few columns are passed over.
// The model is reset in either case.
bool ReadReport(const QString& text, S_REPORTMODEL& model, QString& error) {
    model = S_REPORTMODEL();
    if (!ReadReportHeader(text, model.race, model.game, model.turn)) {
        error = QStringLiteral("the file is not a turn report");
        return false;
    }
    static const QRegularExpression shipTypes(QStringLiteral("^(\\S+) Ship Types$"));
    static const QRegularExpression planets(QStringLiteral("^(\\S+) Planets$"));
    static const QRegularExpression groups(QStringLiteral("^(\\S+) Groups$"));
    static const QRegularExpression battle(QStringLiteral("^Battle at \\(#(\\d+)\\)"));
    static const QRegularExpression size(QStringLiteral("Size:\\s*([0-9.]+)"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));

    const QStringList lines = text.split(u'\n');
    Table table = Table::None;
    QString owner;        // the race a table belongs to
    bool header = false;  // the next non-blank line is the column header
    bool inBattle = false;
    bool previousBlank = true;
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty()) {
            // A blank line between a title and its column names does not close the table. One
            // after the column names does.
            if (!header) table = Table::None;
            previousBlank = true;
            continue;
        }
        const bool titleSpot = previousBlank;
        previousBlank = false;
        // The first size above 0 stays; later lines are then no longer searched.
        if (model.gameSize == 0)
            if (auto m = size.match(line); m.hasMatch()) model.gameSize = m.captured(1).toFloat();
        // Without the blank line before it, a title inside running text is not recognised. While a
        // table is open, a line after a blank is still its column header.
        if (titleSpot && table == Table::None) {
            // A title line: decide which table follows.
            QRegularExpressionMatch m;
            // Assumed for every title; the branches that open no table take it back, or the next
            // title's handling would start with a header still pending.
            header = true;
            if (line.startsWith(QStringLiteral("Status of Players"))) {
                table = Table::Races;
            } else if ((m = shipTypes.match(line)).hasMatch()) {
                table = Table::ShipTypes;
                owner = m.captured(1) == QStringLiteral("Your") ? model.race : m.captured(1);
            } else if (line == QStringLiteral("Uninhabited Planets")) {
                // Must come before the general planets pattern, which would also match this title
                // and take "Uninhabited" for a race.
                table = Table::Uninhabited;
            } else if (line == QStringLiteral("Unidentified Planets")) {
                table = Table::Unidentified;
            } else if ((m = planets.match(line)).hasMatch()) {
                table = Table::Planets;
                owner = m.captured(1) == QStringLiteral("Your") ? model.race : m.captured(1);
            } else if ((m = battle.match(line)).hasMatch()) {
                // The battle opens no table itself. The group tables that follow add to the battle
                // entered last.
                inBattle = true;
                S_MBATTLE b;
                b.planet = m.captured(1).toInt();
                model.battles.push_back(b);
                header = false;
            } else if ((m = groups.match(line)).hasMatch() && (inBattle || m.captured(1) == QStringLiteral("Your"))) {
                owner = m.captured(1) == QStringLiteral("Your") ? model.race : m.captured(1);
                table = inBattle ? Table::BattleGroups : Table::Groups;
            } else if (line == QStringLiteral("Your Fleets")) {
                table = Table::Fleets;
            } else if (line == QStringLiteral("Bombings")) {
                table = Table::Bombings;
            } else if (line == QStringLiteral("Your Routes")) {
                table = Table::Routes;
            } else {
                header = false;
            }
            // The battle lasts through its own titles, meaning further group tables and the
            // protocol. Any other line in title position ends it, and "Your Groups" then opens the
            // normal group table again.
            if (line != QStringLiteral("Battle Protocol") && !battle.match(line).hasMatch() &&
                !groups.match(line).hasMatch())
                inBattle = false;
            continue;
        }
        if (table == Table::None) continue;
        if (header) {
            header = false;  // the column names
            continue;
        }
        const QStringList row = line.split(blanks, Qt::SkipEmptyParts);
        switch (table) {
            case Table::Races: {
                if (row.size() < 9) break;
                S_MRACE r;
                r.name = row[0];
                r.drives = F(row, 1);
                r.weapons = F(row, 2);
                r.shields = F(row, 3);
                r.cargo = F(row, 4);
                r.population = F(row, 5);
                r.industry = F(row, 6);
                r.planets = I(row, 7);
                r.relation = row[8];
                model.races.push_back(r);
                break;
            }
            case Table::ShipTypes: {
                if (row.size() < 6) break;
                S_MSHIPTYPE t;
                t.owner = owner;
                t.name = row[0];
                t.drives = F(row, 1);
                t.arm = I(row, 2);
                t.weapons = F(row, 3);
                t.shields = F(row, 4);
                t.cargo = F(row, 5);
                // Without a mass column the mass is computed: drives 10, arm 3, weapons 5, shields
                // 4 and cargo 1 give 10 + 4 + 1 + 5 * 4 / 2 = 25.
                t.mass = row.size() > 6 ? F(row, 6) : t.drives + t.shields + t.cargo + t.weapons * (t.arm + 1) / 2.0f;
                model.shipTypes.push_back(t);
                break;
            }
            case Table::Planets:
            case Table::Uninhabited:
            case Table::Unidentified: {
                // The three planet tables share their first columns. A row too short for its full
                // form still yields a number and a position.
                if (row.size() < 3) break;
                S_MPLANET p;
                p.number = I(row, 0);
                p.x = F(row, 1);
                p.y = F(row, 2);
                if (table == Table::Planets && row.size() >= 13) {
                    p.identified = true;
                    p.owner = owner;
                    p.name = row[3];
                    p.size = F(row, 4);
                    p.population = F(row, 5);
                    p.industry = F(row, 6);
                    p.resources = F(row, 7);
                    p.producing = row[8];
                    p.capital = F(row, 9);
                    p.materials = F(row, 10);
                    p.colonists = F(row, 11);
                    p.power = F(row, 12);
                } else if (table == Table::Uninhabited && row.size() >= 8) {
                    p.identified = true;
                    p.name = row[3];
                    p.size = F(row, 4);
                    p.resources = F(row, 5);
                    p.capital = F(row, 6);
                    p.materials = F(row, 7);
                }
                // A later row for the same number replaces the whole entry, so each planet number
                // occurs once.
                if (S_MPLANET* known = model.Planet(p.number))
                    *known = p;
                else
                    model.planets.push_back(p);
                break;
            }
            case Table::Groups: {
                // Fifteen columns make index 14 valid; the state in the sixteenth may be missing,
                // which is why it goes through S.
                if (row.size() < 15) break;
                S_MGROUP g;
                g.number = I(row, 0);
                g.ships = I(row, 1);
                g.type = row[2];
                g.drives = F(row, 3);
                g.weapons = F(row, 4);
                g.shields = F(row, 5);
                g.cargo = F(row, 6);
                g.load = row[7];
                g.loadPerShip = F(row, 8);
                // Planet names are resolved once every planet table is read.
                g.fleet = row[14];
                g.state = S(row, 15);
                g.range = F(row, 11);
                g.speed = F(row, 12);
                g.massPerShip = F(row, 13);
                model.groups.push_back(g);
                break;
            }
            case Table::Fleets: {
                if (row.size() < 2) break;
                // With fewer than eight columns the last one is taken; in a row of two that is the
                // name again.
                model.fleets.push_back(S_MFLEET{row[1], row.size() > 7 ? row[7] : row.back()});
                break;
            }
            case Table::BattleGroups: {
                if (row.size() < 9 || model.battles.empty()) break;
                // Bound by reference so that the sums land in the model. Rows of 10 ships with 4
                // left and 5 with 5 left add 15 and 9 to the owner's totals.
                auto& [start, left] = model.battles.back().ships[owner];
                start += I(row, 0);
                left += I(row, 8);
                break;
            }
            case Table::Bombings: {
                if (row.size() < 11) break;
                model.bombings.push_back(S_MBOMBING{row[0], row[1], I(row, 2), F(row, 10)});
                break;
            }
            // Route rows consist of planet words, so they wait for the second pass.
            case Table::Routes:
            case Table::None:
                break;
        }
    }
    // Second pass for the words that name planets (groups and routes), now that every planet is known.
    table = Table::None;
    header = false;
    previousBlank = true;
    // Counts accepted group rows. The test for 15 columns must stay the same as in the first pass,
    // or the destinations would shift to the wrong groups.
    size_t groupIndex = 0;
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty()) {
            if (!header) table = Table::None;
            previousBlank = true;
            continue;
        }
        const bool titleSpot = previousBlank;
        previousBlank = false;
        if (titleSpot && table == Table::None) {
            header = true;
            // Only these two tables hold words to resolve; rows under other titles are skipped.
            if (line == QStringLiteral("Your Groups"))
                table = Table::Groups;
            else if (line == QStringLiteral("Your Routes"))
                table = Table::Routes;
            else
                header = false;
            continue;
        }
        if (table == Table::None) continue;
        if (header) {
            header = false;
            continue;
        }
        const QStringList row = line.split(blanks, Qt::SkipEmptyParts);
        if (table == Table::Groups && row.size() >= 15 && groupIndex < model.groups.size()) {
            S_MGROUP& g = model.groups[groupIndex++];
            g.destination = model.PlanetNumber(row[9]);
            g.origin = model.PlanetNumber(row[10]);
        } else if (table == Table::Routes && row.size() >= 5) {
            const int from = model.PlanetNumber(row[0]);
            // Columns 1 to 4 stand for kinds 0 to 3. A row "#5 - - #12 -" yields one route, kind 2
            // from 5 to 12, because "-" resolves to -1.
            for (int kind = 0; kind < 4; ++kind) {
                const int to = model.PlanetNumber(row[1 + kind]);
                if (from >= 0 && to >= 0) model.routes.push_back(S_MROUTE{from, kind, to});
            }
        }
    }
    return true;
}

}  // namespace TELD
