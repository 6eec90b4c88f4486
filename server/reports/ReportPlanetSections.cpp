// Planet sections of the reports: own planets, rivals' planets, free and
// unseen planets, ships in production and cargo routes.
#include <set>

#include "server/reports/ReportSectionHelpers.h"
#include "server/reports/TurnReportWriter.h"

namespace VORLAX_KERNEL {

namespace {

// Collects the planets that the bombings, explosions, routes and scenario tables of this reader's
// report mention. It has to follow the filters of those sections: one that starts to name more
// planets needs its planets added here, or a super-blind report may not list them. The set removes
// repeats.
std::set<int> PlanetsNamedByNumber(const Game& game, const Race& reader) {
    std::set<int> named;
    for (const Planet& p : game.Planets)
        if (!p.bombings.empty() && BombingsShownTo(game, reader, p)) named.insert(p.number);
    for (const Explosion& x : game.Explosions) named.insert(x.place.planet);
    // A route counts when its target is a real planet; PlanetAt filters out the kinds that have
    // none.
    for (int32_t n : reader.ownedPlanets)
        if (const Planet* p = game.PlanetAt(n))
            for (int kind = 0; kind < Route::kKinds; ++kind)
                if (game.PlanetAt(p->GetRoute(kind))) named.insert(p->GetRoute(kind));
    for (int n : ScenarioPlanetsOfTurn(game)) named.insert(n);
    return named;
}

// With a reader the number, position and name are put as that race knows them; with null they are
// the true ones, and a planet without a name gets its number. The production comes in as text
// because the callers differ in how much of it may be told.
void AddFullPlanetRow(ReportTable& t, const Race* reader, const Planet& p, const std::string& production) {
    if (reader) {
        t.AddCell(reader->GetVisiblePlanetNumber(p.number))
            .AddCell(reader->ToRelativeX(p.x))
            .AddCell(reader->ToRelativeY(p.y))
            .AddCell(KnownPlanetName(*reader, p.number));
    } else {
        t.AddCell(p.number).AddCell(p.x).AddCell(p.y).AddCell(p.name.empty() ? TruePlanetName(p.number) : p.name);
    }
    // From here on the cells are the same for both views, so the two branches above must add the
    // same four leading cells.
    t.AddCell(p.size).AddCell(p.population).AddCell(p.industry).AddCell(p.resources).AddCell(production);
    t.AddCell(p.capital).AddCell(p.materials).AddCell(p.colonists).AddCell(p.L);
}

ReportTable UninhabitedTable() {
    ReportTable t(Vocabulary::OwnedTitle(Vocabulary::kUninhabited, Vocabulary::kPlanets));
    t.AddColumns(Vocabulary::kUninhabitedColumns);
    return t;
}

ReportTable ProductionTable() {
    ReportTable t{std::string(Vocabulary::kProduction)};
    t.AddColumns(Vocabulary::kProductionColumns);
    return t;
}

// Rows of the race's planets that build one of its own designs.
void AddProductionRows(ReportTable& t, const Game& game, const Race& race, bool trueNumbers) {
    for (int32_t n : race.ownedPlanets) {
        const Planet* p = game.PlanetAt(n);
        // Planets that build something other than ships, or have no subject set, give no row.
        if (!p || p->productionKind != ProduceShips || p->productionSubject.empty()) continue;
        // The subject is the name of a design and is looked up among this race's own types; a name
        // that is not found there drops the planet.
        const ShipType* type = race.GetShipType(race.FindShipType(p->productionSubject));
        if (!type) continue;
        // Mass and progress are both multiplied by 10, so they can be compared: a type of mass 5
        // with a progress of 2 shows as 50 and 20.
        t.AddCell(trueNumbers ? p->number : race.GetVisiblePlanetNumber(p->number))
            .AddCell(trueNumbers ? (p->name.empty() ? TruePlanetName(p->number) : p->name)
                                 : KnownPlanetName(race, p->number))
            .AddCell(type->name)
            .AddCell(type->GetMass() * 10)
            .AddCell(p->shipProgress * 10)
            .AddCell(p->L);
    }
}

// The game master's routes pass an empty title here and set the real one for each race with Reset.
ReportTable RoutesTable(std::string title) {
    ReportTable t(std::move(title));
    t.AddColumns(Vocabulary::kRouteColumns);
    return t;
}

}  // namespace

bool TurnReportWriter::WriteRacePlanets(Race& reader, std::ostream& out) {
    // A race without planets gets no table, and the false result tells the caller that nothing was
    // written.
    if (reader.ownedPlanets.empty()) return false;
    const Game& game = *reader.GetParent();
    ReportTable t(Vocabulary::OwnedTitle(Vocabulary::kOwn, Vocabulary::kPlanets));
    AddFullPlanetColumns(t);
    for (int32_t n : reader.ownedPlanets)
        if (const Planet* p = game.PlanetAt(n)) AddFullPlanetRow(t, &reader, *p, WordOrDash(p->GetProductionName()));
    t.Print(out);
    return true;
}

bool TurnReportWriter::WriteForeignPlanets(Race& reader, std::ostream& out) {
    const Game& game = *reader.GetParent();
    // One table serves all the races: the columns are set once, and Reset starts the next race's
    // table with its title. This relies on Reset keeping the columns.
    ReportTable t;
    AddFullPlanetColumns(t);
    for (const Race& r : game.Races) {
        if (r.number == reader.number) continue;
        t.Reset(Vocabulary::OwnedTitle(r.name, Vocabulary::kPlanets));
        // Takes the planets of this owner that the reader sees. The production goes through
        // KnownProductionName, so a hidden change shows the earlier order.
        for (const Planet& p : game.Planets)
            if (p.owner == r.number && reader.SeesPlanet(p.number))
                AddFullPlanetRow(t, &reader, p, KnownProductionName(game, reader, p));
        t.Print(out);
    }
    return true;
}

// Lists the planets of each race without a test of sight, with true numbers and the current
// production.
bool TurnReportWriter::WriteGmPlanets(Game& game, std::ostream& out) {
    ReportTable t;
    AddFullPlanetColumns(t);
    for (const Race& r : game.Races) {
        t.Reset(Vocabulary::OwnedTitle(r.name, Vocabulary::kPlanets));
        for (const Planet& p : game.Planets)
            if (p.owner == r.number) AddFullPlanetRow(t, nullptr, p, WordOrDash(p.GetProductionName()));
        t.Print(out);
    }
    return true;
}

bool TurnReportWriter::WriteUninhabitedPlanets(Race& reader, std::ostream& out) {
    const Game& game = *reader.GetParent();
    ReportTable t = UninhabitedTable();
    for (const Planet& p : game.Planets) {
        // A planet counts as uninhabited when its owner is not a race that RaceAt finds. Unseen
        // ones are left to WriteUnidentifiedPlanets.
        if (game.RaceAt(p.owner) || !reader.SeesPlanet(p.number)) continue;
        t.AddCell(reader.GetVisiblePlanetNumber(p.number))
            .AddCell(reader.ToRelativeX(p.x))
            .AddCell(reader.ToRelativeY(p.y))
            .AddCell(KnownPlanetName(reader, p.number))
            .AddCell(p.size)
            .AddCell(p.resources)
            .AddCell(p.capital)
            .AddCell(p.materials);
    }
    t.Print(out);
    return true;
}

// The same test of the owner as in the race's table, but without sight, and with true numbers and
// positions.
bool TurnReportWriter::WriteGmUninhabitedPlanets(Game& game, std::ostream& out) {
    ReportTable t = UninhabitedTable();
    for (const Planet& p : game.Planets) {
        if (game.RaceAt(p.owner)) continue;
        t.AddCell(p.number)
            .AddCell(p.x)
            .AddCell(p.y)
            .AddCell(p.name.empty() ? TruePlanetName(p.number) : p.name)
            .AddCell(p.size)
            .AddCell(p.resources)
            .AddCell(p.capital)
            .AddCell(p.materials);
    }
    t.Print(out);
    return true;
}

bool TurnReportWriter::WriteUnidentifiedPlanets(Race& reader, std::ostream& out) {
    const Game& game = *reader.GetParent();
    ReportTable t(Vocabulary::OwnedTitle(Vocabulary::kUnidentified, Vocabulary::kPlanets));
    t.AddColumns(Vocabulary::kUnidentifiedColumns);
    const bool superBlind = game.IsSuperBlind();
    // Planets that other sections of this report name by number: the client
    // can only store those rows when the planet is listed somewhere.
    const std::set<int> named = superBlind ? PlanetsNamedByNumber(game, reader) : std::set<int>();
    // In super-blind games only the unseen planets the reader has reason to know of.
    // Planets the reader's ships start from or fly to, and planets any race's
    // ships left for one of the reader's planets: gathered once, not per planet.
    std::set<int> touched;
    if (superBlind) {
        // The reader's own groups add both ends of their flight; groups without ships are ignored.
        for (const Group& g : reader.groups)
            if (g.ships > 0) {
                touched.insert(g.origin);
                touched.insert(g.destination);
            }
        // Here the origin alone is added, since the destination is a planet the reader owns. A
        // group whose origin and destination are equal has not come from elsewhere and tells
        // nothing.
        for (const Race& r : game.Races)
            for (const Group& g : r.groups)
                if (g.ships > 0 && g.origin != g.destination && reader.ownedPlanets.count(g.destination))
                    touched.insert(g.origin);
    }
    auto worthListing = [&](const Planet& p) {
        // The reach grows with the drive: a drive of 2.5 gives 100, and a planet at exactly 100
        // from one of the reader's planets is still listed.
        const double reach = 40 * reader.drive;
        for (int32_t n : reader.ownedPlanets)
            if (const Planet* own = game.PlanetAt(n))
                if (game.GetDistance(*own, p) <= reach) return true;
        return touched.count(p.number) != 0 || reader.battlesRound1.count(p.number) != 0 ||
               reader.battlesRound2.count(p.number) != 0 || named.count(p.number) != 0;
    };
    for (const Planet& p : game.Planets) {
        // Seen planets are left out here. An unseen one gets just its number and position, and
        // worthListing is asked in super-blind games alone; otherwise all the unseen planets are
        // listed.
        if (reader.SeesPlanet(p.number)) continue;
        if (superBlind && !worthListing(p)) continue;
        t.AddCell(reader.GetVisiblePlanetNumber(p.number))
            .AddCell(reader.ToRelativeX(p.x))
            .AddCell(reader.ToRelativeY(p.y));
    }
    t.Print(out);
    return true;
}

bool TurnReportWriter::WriteRaceProduction(Race& reader, std::ostream& out) {
    ReportTable t = ProductionTable();
    AddProductionRows(t, *reader.GetParent(), reader, false);
    t.Print(out);
    return true;
}

// The rows of all races still in the game go into one table, race after race, with true numbers.
bool TurnReportWriter::WriteGmProduction(Game& game, std::ostream& out) {
    ReportTable t = ProductionTable();
    for (const Race& r : game.Races)
        if (!r.isOut) AddProductionRows(t, game, r, true);
    t.Print(out);
    return true;
}

bool TurnReportWriter::WriteRaceRoutes(Race& reader, std::ostream& out) {
    const Game& game = *reader.GetParent();
    ReportTable t = RoutesTable(Vocabulary::OwnedTitle(Vocabulary::kOwn, Vocabulary::kRoutes));
    for (int32_t n : reader.ownedPlanets) {
        const Planet* p = game.PlanetAt(n);
        if (!p || !p->HasRoutes()) continue;
        t.AddCell(KnownPlanetName(reader, n));
        // Each kind of route gets a cell, with "-" where there is no target, so that the targets
        // stay under their headings.
        for (int kind = 0; kind < Route::kKinds; ++kind) {
            const int to = p->GetRoute(kind);
            t.AddCell(game.PlanetAt(to) ? KnownPlanetName(reader, to) : std::string("-"));
        }
    }
    t.Print(out);
    return true;
}

bool TurnReportWriter::WriteGmRoutes(Game& game, std::ostream& out) {
    ReportTable t = RoutesTable(std::string());
    for (const Race& r : game.Races) {
        // Races that have left the game get no table, unlike in WriteGmPlanets, which goes through
        // all races.
        if (r.isOut) continue;
        t.Reset(Vocabulary::OwnedTitle(r.name, Vocabulary::kRoutes));
        for (int32_t n : r.ownedPlanets) {
            const Planet* p = game.PlanetAt(n);
            if (!p || !p->HasRoutes()) continue;
            // Planets are written by their true number even when they have a name.
            t.AddCell(TruePlanetName(n));
            for (int kind = 0; kind < Route::kKinds; ++kind) {
                const int to = p->GetRoute(kind);
                t.AddCell(game.PlanetAt(to) ? TruePlanetName(to) : std::string("-"));
            }
        }
        t.Print(out);
    }
    return true;
}

}  // namespace VORLAX_KERNEL
