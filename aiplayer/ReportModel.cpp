/*
 * Turns the text of a turn report into an S_REPORTMODEL. ReadReport checks the heading, finds the
 * map size and then walks the lines twice with WalkTables: the first pass fills the tables, the
 * second resolves the words that name planets, which needs the complete planet list. Titles are
 * recognized by ReportVocabulary, and TableOf decides which of them open a table worth reading.
 * The owner and the battle found in titles carry over to the rows below them, so the lines must be
 * handled in report order.
 */
#include "aiplayer/ReportModel.h"

#include <QRegularExpression>
#include <QStringList>

#include "platform/report/ReportVocabulary.h"

namespace TELD {

// The pointer leads into the planets vector, so adding a planet may invalidate it.
S_MPLANET* S_REPORTMODEL::Planet(int number) {
    for (S_MPLANET& p : planets)
        if (p.number == number) return &p;
    return nullptr;
}

int S_REPORTMODEL::PlanetNumber(const QString& word) const {
    // A number form is taken at its word: "#12" gives 12 whether or not such a planet is in the
    // list, and "#x" gives -1. Only plain names are looked up, and the first planet with the name
    // wins.
    if (word.startsWith(u'#')) {
        bool ok = false;
        const int n = word.mid(1).toInt(&ok);
        return ok ? n : -1;
    }
    // Planets without a name hold an empty string, so an empty word would otherwise match the
    // first of them.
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

// Both owner and name must match, since two races may use the same type name. The pointer holds
// only until shipTypes changes.
const S_MSHIPTYPE* S_REPORTMODEL::ShipType(const QString& owner, const QString& name) const {
    for (const S_MSHIPTYPE& t : shipTypes)
        if (t.owner == owner && t.name == name) return &t;
    return nullptr;
}

namespace {

namespace V = ReportVocabulary;

// A column that is missing or not a number reads as 0, so short rows need no check for their
// numeric columns.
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
    // A whole number written with a fraction still counts: "3.7" fails as an integer, is read as a
    // float and is cut to 3.
    return ok ? v : static_cast<int>(F(row, i));
}

QString S(const QStringList& row, int i) { return i < row.size() ? row[i] : QString(); }

// The tables the player reads.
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

// The table a title opens for the player; inside a battle a race's groups
// table lists that side's groups. Of the owned tables only the reader's own
// groups, fleets and routes are read (the rivals' groups tables name no
// group the player can order).
Table TableOf(const V::Title& title, bool inBattle) {
    switch (title.section) {
        case V::Section::PlayersStatus:
            return Table::Races;
        case V::Section::ShipTypes:
            return Table::ShipTypes;
        case V::Section::Planets:
            return Table::Planets;
        case V::Section::UninhabitedPlanets:
            return Table::Uninhabited;
        case V::Section::UnidentifiedPlanets:
            return Table::Unidentified;
        case V::Section::Groups:
            return inBattle ? Table::BattleGroups : title.Own() ? Table::Groups : Table::None;
        case V::Section::Fleets:
            return title.Own() ? Table::Fleets : Table::None;
        case V::Section::Bombings:
            return Table::Bombings;
        case V::Section::Routes:
            return title.Own() ? Table::Routes : Table::None;
        default:
            return Table::None;
    }
}

// A battle goes on over its groups tables and its protocol; any other title ends it.
bool KeepsBattleOpen(V::Section s) {
    return s == V::Section::Battle || s == V::Section::BattleProtocol || s == V::Section::Groups ||
           s == V::Section::IncomingGroups || s == V::Section::UnidentifiedGroups;
}

V::Title TitleOf(const QString& line) { return V::ReadTitle(line.toStdString()); }

// Walks the tables of a report: calls onTitle(title) for each title line (a
// non-blank line after a blank one while no table is open), which returns
// the table it opens, and onRow(table, words) for each row of an open table.
template <class OnTitle, class OnRow>
void WalkTables(const QStringList& lines, OnTitle onTitle, OnRow onRow) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    Table table = Table::None;
    // Set from the title until the column names are passed. While it is set a blank line does not
    // close the table, so a report may leave a gap between title and column names.
    bool header = false;  // the next non-blank line is the column header
    // Starts true so that the very first line can be a title.
    bool previousBlank = true;
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty()) {
            // Once the column names are read, a blank line ends the table, and the next non-blank
            // line is taken as a title.
            if (!header) table = Table::None;
            previousBlank = true;
            continue;
        }
        const bool titleSpot = previousBlank;
        previousBlank = false;
        // With a table still open, a line after a blank one is its column header, not a new title.
        if (titleSpot && table == Table::None) {
            table = onTitle(line);
            // A title that opens no table leaves header false, and the lines under it are skipped
            // up to the next blank line.
            header = table != Table::None;
            continue;
        }
        if (table == Table::None) continue;
        if (header) {
            header = false;  // the column names
            continue;
        }
        onRow(table, line.split(blanks, Qt::SkipEmptyParts));
    }
}

}  // namespace

bool ReadReportHeader(const QString& text, QString& race, QString& game, int& turn) {
    // Only the beginning is split, which keeps the check cheap on a long report.
    const QString head = text.left(2000);
    for (const QString& line : head.split(u'\n')) {
        if (line.trimmed().isEmpty()) continue;
        std::string r, g;
        // The first non-blank line decides alone: when it is not a heading, later lines are not
        // tried. The race and game are written only on success.
        if (!V::ReadRaceReportHeading(line.toStdString(), r, g, turn)) return false;
        race = QString::fromStdString(r);
        game = QString::fromStdString(g);
        return true;
    }
    return false;
}

bool ReadReport(const QString& text, S_REPORTMODEL& model, QString& error) {
    // Cleared first, so nothing of an earlier report survives, even when reading fails.
    model = S_REPORTMODEL();
    if (!ReadReportHeader(text, model.race, model.game, model.turn)) {
        error = QStringLiteral("the file is not a turn report");
        return false;
    }
    const QStringList lines = text.split(u'\n');
    for (const QString& line : lines) {
        double size = 0;
        // A size of 0 does not end the search; the first line with another size does. Without one
        // gameSize stays 0.
        if (V::ReadMapSize(line.toStdString(), size) && size != 0) {
            model.gameSize = static_cast<float>(size);
            break;
        }
    }
    QString owner;  // the race a table belongs to
    bool inBattle = false;
    // A battle's title names its planet even when the reader cannot see it.
    std::vector<std::pair<int, QString>> battleNames;
    // The reader's own tables are put under the race's real name from the heading, so that owners
    // can be compared with the names in other tables.
    auto ownerOf = [&](const V::Title& t) { return t.Own() ? model.race : QString::fromStdString(t.owner); };
    WalkTables(
        lines,
        [&](const QString& line) {
            const V::Title title = TitleOf(line);
            if (title.section == V::Section::Battle) {
                S_MBATTLE b;
                // The battle is added when its title is met, so the groups tables that follow can
                // add to the last battle in the list.
                b.planet = title.battlePlanet;
                model.battles.push_back(b);
                battleNames.emplace_back(b.planet, QString::fromStdString(title.battleName));
            }
            const Table table = TableOf(title, inBattle || title.section == V::Section::Battle);
            // A title that names no owner leaves the previous one in place.
            if (!title.owner.empty()) owner = ownerOf(title);
            // Worked out after TableOf has used the old value. Only a battle title can turn it on:
            // a groups title outside a battle passes KeepsBattleOpen but finds inBattle false and
            // leaves it so.
            inBattle = KeepsBattleOpen(title.section) && (inBattle || title.section == V::Section::Battle);
            return table;
        },
        [&](Table table, const QStringList& row) {
            switch (table) {
                case Table::Races: {
                    namespace C = V::PlayersColumn;
                    // Unlike F and I, indexing the row directly does not tolerate a missing
                    // column, so short rows are dropped here and in the cases below.
                    if (row.size() <= C::Relation) break;
                    S_MRACE r;
                    r.name = row[C::Name];
                    r.drives = F(row, C::Drive);
                    r.weapons = F(row, C::Weapons);
                    r.shields = F(row, C::Shields);
                    r.cargo = F(row, C::Cargo);
                    r.population = F(row, C::Population);
                    r.industry = F(row, C::Industry);
                    r.planets = I(row, C::Planets);
                    r.relation = row[C::Relation];
                    model.races.push_back(r);
                    break;
                }
                case Table::ShipTypes: {
                    namespace C = V::ShipTypeColumn;
                    if (row.size() <= C::Cargo) break;
                    S_MSHIPTYPE t;
                    t.owner = owner;
                    t.name = row[C::Name];
                    t.drives = F(row, C::Drive);
                    t.arm = I(row, C::Armament);
                    t.weapons = F(row, C::Weapons);
                    t.shields = F(row, C::Shields);
                    t.cargo = F(row, C::Cargo);
                    // Without a mass column the mass is built from the parts. Drives 5, shields 1,
                    // cargo 1 and 3 guns of strength 2 give 5 + 1 + 1 + 2 * 4 / 2 = 11.
                    t.mass = row.size() > C::Mass ? F(row, C::Mass)
                                                  : t.drives + t.shields + t.cargo + t.weapons * (t.arm + 1) / 2.0f;
                    model.shipTypes.push_back(t);
                    break;
                }
                case Table::Planets:
                case Table::Uninhabited:
                case Table::Unidentified: {
                    namespace C = V::PlanetColumn;
                    namespace U = V::UninhabitedColumn;
                    // The three planet tables share this case because number and coordinates are
                    // read from the same columns. A row with no more than those is kept as an
                    // unidentified planet.
                    if (row.size() < V::UnidentifiedColumn::Count) break;
                    S_MPLANET p;
                    p.number = I(row, C::Number);
                    p.x = F(row, C::X);
                    p.y = F(row, C::Y);
                    if (table == Table::Planets && row.size() >= C::Count) {
                        p.identified = true;
                        p.owner = owner;
                        p.name = row[C::Name];
                        p.size = F(row, C::Size);
                        p.population = F(row, C::Population);
                        p.industry = F(row, C::Industry);
                        p.resources = F(row, C::Resources);
                        p.producing = row[C::Production];
                        p.capital = F(row, C::Capital);
                        p.materials = F(row, C::Materials);
                        p.colonists = F(row, C::Colonists);
                        p.power = F(row, C::Power);
                    } else if (table == Table::Uninhabited && row.size() >= U::Count) {
                        p.identified = true;
                        p.name = row[U::Name];
                        p.size = F(row, U::Size);
                        p.resources = F(row, U::Resources);
                        p.capital = F(row, U::Capital);
                        p.materials = F(row, U::Materials);
                    }
                    // One entry per number: a later row for the same planet replaces the earlier
                    // one whole, not field by field.
                    if (S_MPLANET* known = model.Planet(p.number))
                        *known = p;
                    else
                        model.planets.push_back(p);
                    break;
                }
                case Table::Groups: {
                    namespace C = V::GroupColumn;
                    if (row.size() <= C::Fleet) break;
                    S_MGROUP g;
                    g.number = I(row, C::Number);
                    g.ships = I(row, C::Ships);
                    g.type = row[C::ShipType];
                    g.drives = F(row, C::Drive);
                    g.weapons = F(row, C::Weapons);
                    g.shields = F(row, C::Shields);
                    g.cargo = F(row, C::Cargo);
                    g.load = row[C::CargoType];
                    g.loadPerShip = F(row, C::Load);
                    // Planet names are resolved once every planet table is read.
                    g.fleet = row[C::Fleet];
                    g.state = S(row, C::State);
                    g.range = F(row, C::Range);
                    g.speed = F(row, C::Speed);
                    g.massPerShip = F(row, C::Mass);
                    model.groups.push_back(g);
                    break;
                }
                case Table::Fleets: {
                    namespace C = V::FleetColumn;
                    if (row.size() <= C::Name) break;
                    // A row that ends before the state column gives its last word as the state.
                    model.fleets.push_back(S_MFLEET{row[C::Name], row.size() > C::State ? row[C::State] : row.back()});
                    break;
                }
                case Table::BattleGroups: {
                    namespace C = V::BattleGroupColumn;
                    if (row.size() <= C::Left || model.battles.empty()) break;
                    // The first row of an owner creates the pair as 0 and 0, and further rows add
                    // to it: 10 ships with 4 left and 5 with 5 left make 15 and 9.
                    auto& [start, left] = model.battles.back().ships[owner];
                    start += I(row, C::Ships);
                    left += I(row, C::Left);
                    break;
                }
                case Table::Bombings: {
                    namespace C = V::BombingColumn;
                    if (row.size() <= C::Attack) break;
                    model.bombings.push_back(
                        S_MBOMBING{row[C::Attacker], row[C::Owner], I(row, C::Number), F(row, C::Attack)});
                    break;
                }
                // Routes wait for the second pass, because their words may name planets that are
                // read later.
                case Table::Routes:
                case Table::None:
                    break;
            }
        });
    // Done before the second pass, so that a name known only from a battle title can be resolved
    // too. An identified planet keeps its own name, and a battle planet absent from the list is
    // not added.
    for (const auto& [number, name] : battleNames)
        if (S_MPLANET* p = model.Planet(number); p && !p->identified && p->name.isEmpty()) p->name = name;
    // Second pass for the words that name planets (groups and routes), now that every planet is known.
    size_t groupIndex = 0;
    WalkTables(
        lines,
        [&](const QString& line) {
            const V::Title title = TitleOf(line);
            if (!title.Own()) return Table::None;
            return title.section == V::Section::Groups   ? Table::Groups
                   : title.section == V::Section::Routes ? Table::Routes
                                                         : Table::None;
        },
        [&](Table table, const QStringList& row) {
            if (table == Table::Groups && row.size() > V::GroupColumn::Fleet && groupIndex < model.groups.size()) {
                S_MGROUP& g = model.groups[groupIndex++];
                g.destination = model.PlanetNumber(row[V::GroupColumn::Destination]);
                g.origin = model.PlanetNumber(row[V::GroupColumn::Origin]);
            } else if (table == Table::Routes && row.size() >= V::RouteColumn::Count) {
                namespace C = V::RouteColumn;
                const int from = model.PlanetNumber(row[C::Planet]);
                // The kind is also the offset from the first cargo column, so the order of the
                // columns must match the numbering in S_MROUTE. A "-" resolves to -1 and adds no
                // route; one row can give up to four.
                for (int kind = 0; kind < 4; ++kind) {
                    const int to = model.PlanetNumber(row[C::Capital + kind]);
                    if (from >= 0 && to >= 0) model.routes.push_back(S_MROUTE{from, kind, to});
                }
            }
        });
    return true;
}

}  // namespace TELD
