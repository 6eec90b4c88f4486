// Ship sections of the reports: designs, sciences, groups and fleets.
#include <algorithm>
#include <set>
#include <vector>

#include "server/reports/ReportSectionHelpers.h"
#include "server/reports/TurnReportWriter.h"

namespace VORLAX_KERNEL {

namespace {

// The columns are fixed here once and AddShipTypeRow fills them by position, so the two must stay
// in step. The sections that print one table per race pass an empty title and set the real one
// through Reset, which keeps the columns.
ReportTable ShipTypeTable(std::string title) {
    ReportTable t(std::move(title));
    t.AddColumns(Vocabulary::kShipTypeColumns);
    return t;
}

// Adds seven cells, from name to mass. A row ends when its columns are full, so a cell too many or
// too few here would shift the later rows of the table. Callers leave out deleted designs before
// they come here.
void AddShipTypeRow(ReportTable& t, const ShipType& type) {
    t.AddCell(type.name)
        .AddCell(type.drive)
        .AddCell(static_cast<int>(type.armament))
        .AddCell(type.weapons)
        .AddCell(type.shields)
        .AddCell(type.cargo)
        .AddCell(type.GetMass());
}

ReportTable ScienceTable(std::string title) {
    ReportTable t(std::move(title));
    t.AddColumns(Vocabulary::kScienceColumns);
    return t;
}

// Five cells in the order of kScienceColumns; as with the ship types, position alone ties a value
// to its header.
void AddScienceRow(ReportTable& t, const Science& s) {
    t.AddCell(s.name).AddCell(s.drive).AddCell(s.weapons).AddCell(s.shields).AddCell(s.cargo);
}

// The planets bombed this turn: a report asks about every design of every
// rival, and a walk over all planets for each looked at thousands of planets
// that were not bombed.
std::vector<const Planet*> BombedPlanets(const Game& game) {
    // The pointers refer into game.Planets, so the list holds good only while that container is
    // left unchanged.
    std::vector<const Planet*> bombed;
    for (const Planet& p : game.Planets)
        if (!p.bombings.empty()) bombed.push_back(&p);
    return bombed;
}

// Whether the reader has seen a rival's design this turn: a planet building it
// wiped out in a bombing it saw (of the planets bombed, BombedPlanets), ships
// of it in sight, a planet in sight building it, or ships of it in one of its battles.
bool KnowsShipType(const Game& game, const std::vector<const Planet*>& bombed, const Race& reader, const Race& owner,
                   int index) {
    // The index must be a valid position in owner.shipTypes. Groups and battle records refer to a
    // design by this index, while bombings and production give its name, so both forms are
    // compared below. The first source that matches ends the search.
    const ShipType& type = owner.shipTypes[index];
    // A bombing counts when the reader was the attacker, even if it does not see the planet now,
    // or when it sees the planet. A reader that is out learns nothing from bombings.
    if (!reader.isOut)
        for (const Planet* p : bombed)
            for (const PlanetBombing& b : p->bombings)
                if (b.wiped && b.victim == owner.number && b.productionSubject == type.name &&
                    (b.attacker == reader.number || reader.SeesPlanet(p->number)))
                    return true;
    // Groups without ships can be in the list and are passed over, and a group in flight shows
    // nothing of its design here.
    if (!owner.isOut)
        for (const Group& g : owner.groups)
            if (g.ships > 0 && g.shipType == index && g.state != In_Space && reader.SeesPlanet(GroupPlanet(g)))
                return true;
    // The subject is a bare name, so the kind is tested as well: a science of the same name must
    // not pass for a design.
    for (int32_t n : owner.ownedPlanets) {
        const Planet* p = game.PlanetAt(n);
        if (p && reader.SeesPlanet(n) && KnownProductionKind(game, reader, *p) == ProduceShips &&
            KnownProductionSubject(game, reader, *p) == type.name)
            return true;
    }
    // Both sets hold planet numbers. A planet keeps the design indexes that fought there by race
    // number, and that list may be too short for the owner's number, so its size is checked before
    // the lookup.
    for (const std::set<int32_t>* battles : {&reader.battlesRound1, &reader.battlesRound2})
        for (int32_t n : *battles) {
            const Planet* p = game.PlanetAt(n);
            if (p && owner.number < static_cast<int>(p->battleShipTypes.size()) &&
                p->battleShipTypes[owner.number].count(index))
                return true;
        }
    return false;
}

// A race's own groups.
ReportTable FullGroupTable(std::string title) {
    // WriteRaceGroups and WriteGmGroups share this layout; rivals' groups in a player's report use
    // kRivalGroupColumns and show less.
    ReportTable t(std::move(title));
    t.AddColumns(Vocabulary::kGroupColumns);
    return t;
}

// namer: how a planet number is written in this table.
template <class Namer>
void AddFullGroupRow(ReportTable& t, const Group& g, Namer namer) {
    // Sixteen cells for each group, in the order of kGroupColumns. The casts pick the int overload
    // of AddCell whatever integer types the fields have.
    t.AddCell(static_cast<int>(g.number)).AddCell(static_cast<int>(g.ships)).AddCell(TypeName(g));
    t.AddCell(g.GetDrive()).AddCell(g.GetWeapons()).AddCell(g.GetShields()).AddCell(g.GetCargo());
    t.AddCell(g.GetCargoTypeName()).AddCell(g.cargoLoad);
    // A group in orbit gets a dash for its origin, and namer is not called for it; the destination
    // is named in either case.
    t.AddCell(namer(g.destination)).AddCell(g.state == In_Orbit ? std::string("-") : namer(g.origin));
    // An if and not a conditional expression, since a number and a text have no common type here
    // and each needs its own AddCell overload.
    if (g.distanceLeft > 0)
        t.AddCell(g.distanceLeft);
    else
        t.AddCell("-");
    t.AddCell(g.GetSpeed()).AddCell(g.GetMass()).AddCell(WordOrDash(g.fleetName)).AddCell(WordOrDash(g.GetStateName()));
}

ReportTable FleetTable(std::string title) {
    ReportTable t(std::move(title));
    t.AddColumns(Vocabulary::kFleetColumns);
    return t;
}

template <class Namer>
void AddFleetRow(ReportTable& t, Fleet& f, Namer namer) {
    // This counts groups, not ships: three groups of ten ships give 3. Membership is a match of
    // fleetName with the fleet's name among the owner's groups, so a fleet without an owner shows
    // 0.
    int members = 0;
    if (const Race* owner = f.GetOwner())
        for (const Group& g : owner->groups)
            if (g.ships > 0 && g.fleetName == f.name) ++members;
    t.AddCell(static_cast<int>(f.number)).AddCell(WordOrDash(f.name)).AddCell(members);
    t.AddCell(namer(f.destination)).AddCell(f.state == In_Orbit ? std::string("-") : namer(f.origin));
    if (f.distanceLeft > 0)
        t.AddCell(f.distanceLeft);
    else
        t.AddCell("-");
    t.AddCell(f.GetSpeed()).AddCell(WordOrDash(f.GetStateName()));
}

}  // namespace

// ---- ship types and sciences ------------------------------------------------------------

bool TurnReportWriter::WriteRaceShipTypes(Race& reader, std::ostream& out) {
    // False means the race has no designs at all. When all of them are deleted the table stays
    // without rows, Print writes nothing and the result is still true.
    if (reader.shipTypes.empty()) return false;
    ReportTable t = ShipTypeTable(Vocabulary::OwnedTitle(Vocabulary::kOwn, Vocabulary::kShipTypes));
    for (const ShipType& type : reader.shipTypes)
        if (!type.IsDeleted()) AddShipTypeRow(t, type);
    t.Print(out);
    return true;
}

bool TurnReportWriter::WriteForeignShipTypes(Race& reader, std::ostream& out) {
    const Game& game = *reader.GetParent();
    ReportTable t = ShipTypeTable(std::string());
    const std::vector<const Planet*> bombed = BombedPlanets(game);
    for (const Race& r : game.Races) {
        // Races that are out stay in the loop, unlike in the foreign sciences and groups, because
        // a bombing or a battle may have shown their designs.
        if (r.number == reader.number) continue;
        // Reset drops the previous rival's rows and widths. A rival with no known design leaves
        // the table empty, and then not even its title is printed.
        t.Reset(Vocabulary::OwnedTitle(r.name, Vocabulary::kShipTypes));
        for (size_t i = 0; i < r.shipTypes.size(); ++i)
            if (!r.shipTypes[i].IsDeleted() && KnowsShipType(game, bombed, reader, r, static_cast<int>(i)))
                AddShipTypeRow(t, r.shipTypes[i]);
        t.Print(out);
    }
    return true;
}

bool TurnReportWriter::WriteGmShipTypes(Game& game, std::ostream& out) {
    ReportTable t = ShipTypeTable(std::string());
    // There is no knowledge test here and races that are out are not skipped: each design that is
    // not deleted is listed.
    for (const Race& r : game.Races) {
        t.Reset(Vocabulary::OwnedTitle(r.name, Vocabulary::kShipTypes));
        for (const ShipType& type : r.shipTypes)
            if (!type.IsDeleted()) AddShipTypeRow(t, type);
        t.Print(out);
    }
    return true;
}

bool TurnReportWriter::WriteRaceSciences(Race& reader, std::ostream& out) {
    const Game& game = *reader.GetParent();
    ReportTable t = ScienceTable(Vocabulary::OwnedTitle(Vocabulary::kOwn, Vocabulary::kSciences));
    for (const Science& s : reader.sciences) AddScienceRow(t, s);
    // The reader's own table must be printed before the loop, as the first Reset there discards
    // its rows.
    t.Print(out);
    for (const Race& r : game.Races) {
        if (r.number == reader.number || r.isOut) continue;
        t.Reset(Vocabulary::OwnedTitle(r.name, Vocabulary::kSciences));
        for (const Science& s : r.sciences) {
            // A rival's science becomes known through a planet in sight that researches it. The
            // first such planet settles it: with three planets on the same science, the break
            // keeps it to one row.
            for (int32_t n : r.ownedPlanets) {
                const Planet* p = game.PlanetAt(n);
                if (p && reader.SeesPlanet(n) && KnownProductionKind(game, reader, *p) == ProduceResearch &&
                    KnownProductionSubject(game, reader, *p) == s.name) {
                    AddScienceRow(t, s);
                    break;
                }
            }
        }
        t.Print(out);
    }
    return true;
}

bool TurnReportWriter::WriteGmSciences(Game& game, std::ostream& out) {
    ReportTable t = ScienceTable(std::string());
    for (const Race& r : game.Races) {
        // The test for no sciences merely saves work, as an empty table prints nothing; the one
        // for isOut does change the output.
        if (r.isOut || r.sciences.empty()) continue;
        t.Reset(Vocabulary::OwnedTitle(r.name, Vocabulary::kSciences));
        for (const Science& s : r.sciences) AddScienceRow(t, s);
        t.Print(out);
    }
    return true;
}

// ---- groups and fleets --------------------------------------------------------------------

bool TurnReportWriter::WriteRaceGroups(Race& reader, std::ostream& out) {
    // Groups without ships still count as entries here, so a race with nothing but such groups
    // gets true and no printed table.
    if (reader.groups.empty()) return false;
    ReportTable t = FullGroupTable(Vocabulary::OwnedTitle(Vocabulary::kOwn, Vocabulary::kGroups));
    // Planets are named through KnownPlanetName with this reader, where the Gm tables take
    // TruePlanetName. The lambda is what keeps the two apart, since the row code is the same.
    for (const Group& g : reader.groups)
        if (g.ships > 0) AddFullGroupRow(t, g, [&](int n) { return KnownPlanetName(reader, n); });
    t.Print(out);
    return true;
}

bool TurnReportWriter::WriteRaceFleets(Race& reader, std::ostream& out) {
    // This has to come before the test for no fleets, so that fleets it removes do not count. It
    // also means that writing this section changes the race.
    reader.RemoveEmptyFleets();
    if (reader.fleets.empty()) return false;
    ReportTable t = FleetTable(Vocabulary::OwnedTitle(Vocabulary::kOwn, Vocabulary::kFleets));
    for (Fleet& f : reader.fleets) AddFleetRow(t, f, [&](int n) { return KnownPlanetName(reader, n); });
    t.Print(out);
    return true;
}

bool TurnReportWriter::WriteForeignGroups(Race& reader, std::ostream& out) {
    const Game& game = *reader.GetParent();
    // Built without a title, as the Reset for each rival supplies one before the first cell.
    ReportTable t;
    t.AddColumns(Vocabulary::kRivalGroupColumns);
    for (const Race& r : game.Races) {
        if (r.number == reader.number || r.isOut) continue;
        t.Reset(Vocabulary::OwnedTitle(r.name, Vocabulary::kGroups));
        for (const Group& g : r.groups) {
            // A rival's group is shown when it has ships, is not in flight and is at a planet the
            // reader sees. Groups in flight are left to the incoming and unidentified sections.
            if (g.ships <= 0 || g.state == In_Space || !reader.SeesPlanet(GroupPlanet(g))) continue;
            t.AddCell(static_cast<int>(g.ships)).AddCell(TypeName(g));
            t.AddCell(g.GetDrive()).AddCell(g.GetWeapons()).AddCell(g.GetShields()).AddCell(g.GetCargo());
            t.AddCell(g.GetCargoTypeName()).AddCell(g.cargoLoad).AddCell(KnownPlanetName(reader, GroupPlanet(g)));
            t.AddCell(g.GetOwnSpeed()).AddCell(g.GetMass());
        }
        t.Print(out);
    }
    return true;
}

bool TurnReportWriter::WriteIncomingGroups(Race& reader, std::ostream& out) {
    const Game& game = *reader.GetParent();
    // One table takes the groups of all rivals together, and no cell names the owner.
    ReportTable t(Vocabulary::OwnedTitle(Vocabulary::kIncoming, Vocabulary::kGroups));
    t.AddColumns(Vocabulary::kIncomingColumns);
    for (const Race& r : game.Races) {
        if (r.number == reader.number || r.isOut) continue;
        for (const Group& g : r.groups) {
            if (g.ships <= 0 || g.state != In_Space) continue;
            const Planet* to = game.PlanetAt(g.destination);
            // CoversForReader decides by the owner of the destination. WriteUnidentifiedGroups
            // tests the opposite, so a group in flight does not land in both sections; change the
            // two together.
            if (!to || !CoversForReader(game, reader, to->owner)) continue;
            // The last cell is the mass of the whole group, not of one ship: 4 ships of mass 25
            // give 100.
            t.AddCell(KnownPlanetName(reader, g.origin))
                .AddCell(KnownPlanetName(reader, g.destination))
                .AddCell(g.distanceLeft)
                .AddCell(g.GetSpeed())
                .AddCell(g.ships * g.GetMass());
        }
    }
    t.Print(out);
    return true;
}

bool TurnReportWriter::WriteUnidentifiedGroups(Race& reader, std::ostream& out) {
    const Game& game = *reader.GetParent();
    ReportTable t(Vocabulary::OwnedTitle(Vocabulary::kUnidentified, Vocabulary::kGroups));
    t.AddColumns(Vocabulary::kUnidentifiedGroupColumns);
    // The reach grows with the reader's drive: at drive 2.5 a group is noticed up to a distance of
    // 75.
    const double reach = 30 * reader.drive;
    // The reader's planets' places, gathered once: every rival group in
    // flight is measured against them, and the planets lie far apart in memory.
    std::vector<PointT<double>> places;
    places.reserve(reader.ownedPlanets.size());
    // A reader without planets gathers no places and so gets no rows.
    for (int32_t n : reader.ownedPlanets)
        if (const Planet* own = game.PlanetAt(n)) places.emplace_back(own->x, own->y);
    for (const Race& r : game.Races) {
        if (r.number == reader.number || r.isOut) continue;
        for (const Group& g : r.groups) {
            if (g.ships <= 0 || g.state != In_Space) continue;
            const Planet* to = game.PlanetAt(g.destination);
            // A group whose destination is not found as a planet is handled here, since the
            // incoming table leaves it out.
            if (to && CoversForReader(game, reader, to->owner)) continue;
            bool near = false;
            // One place within reach, the limit itself included, is enough; stopping there adds a
            // group once however many planets are near.
            for (const PointT<double>& place : places)
                if (game.GetDistance(g, place) <= reach) {
                    near = true;
                    break;
                }
            // The row holds just the position relative to the reader, with no owner, size or
            // destination.
            if (near) t.AddCell(reader.ToRelativeX(g.x)).AddCell(reader.ToRelativeY(g.y));
        }
    }
    t.Print(out);
    return true;
}

bool TurnReportWriter::WriteGmGroups(Game& game, std::ostream& out) {
    ReportTable t = FullGroupTable(std::string());
    for (const Race& r : game.Races) {
        if (r.isOut) continue;
        t.Reset(Vocabulary::OwnedTitle(r.name, Vocabulary::kGroups));
        for (const Group& g : r.groups)
            if (g.ships > 0) AddFullGroupRow(t, g, [](int n) { return TruePlanetName(n); });
        t.Print(out);
    }
    return true;
}

bool TurnReportWriter::WriteGmFleets(Game& game, std::ostream& out) {
    ReportTable t = FleetTable(std::string());
    // The loops take races and fleets by non-const reference because AddFleetRow needs a Fleet&.
    // Unlike WriteRaceFleets, this section does not remove empty fleets first, so such a fleet can
    // appear with 0 groups.
    for (Race& r : game.Races) {
        if (r.isOut || r.fleets.empty()) continue;
        t.Reset(Vocabulary::OwnedTitle(r.name, Vocabulary::kFleets));
        for (Fleet& f : r.fleets) AddFleetRow(t, f, [](int n) { return TruePlanetName(n); });
        t.Print(out);
    }
    return true;
}

}  // namespace VORLAX_KERNEL
