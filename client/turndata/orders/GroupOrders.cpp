/*
 * Applies the orders on ship groups and fleets: break, gift, join, merge, send, scrap and upgrade.
 * A group order starts with FindOwnGroup and a copy of the group's values; it then changes the
 * whole group or a part, which Break, JoinFleet, SendGroup and Upgrade turn into a new group
 * through SplitOff. A group's mass is counted at its destination planet, so moving, giving or
 * scrapping ships also corrects planet masses. RecomputeFleet has to run after the groups of a
 * fleet have changed. Fail does not end an order by itself: some methods leave a message and carry
 * on.
 */
#include "client/turndata/orders/GroupOrders.h"

#include <QStringBuilder>
#include <array>
#include <cmath>
#include <vector>

#include "client/foundation/Text.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/OrderHelpers.h"
#include "client/turndata/ShipFormulas.h"

namespace {

QString N(int64_t v) { return QString::number(v); }
QString Sp() { return QStringLiteral(" "); }

// The index is the technology number of Upgrade: 0 to 3 are also the places in the tech array, and
// 4 means all of them at once.
const char* const kTechNames[] = {"DRIVE", "WEAPONS", "SHIELDS", "CARGO", "ALL"};

}  // namespace

// Fills ref with the links to race, chain and group, and sets the message itself on failure, so a
// caller only has to return. After success the group has a newest record, which is why callers
// copy it without a null test. ref.number holds the real number even when the order said "max".
bool CGroupOrders::FindOwnGroup(COrderContext& ctx, const S_GROUPWORD& word, S_GROUPREF& ref, S_ORDEROUTCOME& out) {
    ref.race = ctx.OwnRace();
    if (ref.race.IsNone()) {
        out.Fail(OM_NO_RACE, {}, kNoWordAtFault);
        return false;
    }
    // A race without a group chain has no groups: the group named is not found.
    ref.chain = ctx.RaceChain(ref.race, RC_GROUPS);
    ref.number = word.isMax ? ctx.MaxGroupNumber(ref.chain) : word.number;
    ref.group = ref.chain.IsNone() ? S_STORAGELINK() : ctx.FindGroup(ref.race, ref.number);
    // A group scrapped or given away by an earlier line is no longer there: acting
    // on it again would give or scrap the same ships twice.
    const S_GROUPTECHSTATE* g = ctx.Newest<RK_GROUP>(ref.group);
    if (!g || g->state == GS_GONE) {
        out.Fail(OM_GROUP_NOT_FOUND, {N(ref.number)}, 1);
        return false;
    }
    return true;
}

// Moves count ships into a new group. The caller has set the new group's other values and made
// sure that count is above 0 and below the ships there. With highest 12, splitting 3 of the 10
// ships of group 5 leaves 7 in group 5 and makes group 13 with 3. Planet masses and fleets are
// left to the caller.
S_STORAGELINK CGroupOrders::SplitOff(COrderContext& ctx, const S_GROUPREF& ref, S_GROUPTECHSTATE values, int32_t count,
                                     int32_t highest) {
    values.number = highest + 1;
    values.ships = count;
    // Added before the old group is reduced, so no ships are lost if the add fails.
    const S_STORAGELINK added = ctx.Add<RK_GROUP>(ref.chain, values);
    if (added.IsNone()) return added;
    ctx.Change<RK_GROUP>(ref.group, [&](S_GROUPTECHSTATE& g) { g.ships -= count; });
    ctx.NoteGroupAdded(ref.race, values.number, added);
    return added;
}

// Tells whether the fleet holds a group, other than except, whose state differs from the given
// one. The callback returns false at the first such group to end the walk, so that a later group
// does not overwrite found.
bool CGroupOrders::FleetHasOtherGroup(const S_STORAGELINK& chain, const S_STORAGELINK& fleet, int32_t state,
                                      const S_STORAGELINK& except) const {
    // Gone groups keep their fleet link but no longer belong to the fleet.
    bool found = false;
    m_Ctx.ForEachFleetGroup(fleet, chain, [&](const S_STORAGELINK& link, const S_GROUPTECHSTATE& g) {
        found = link != except && g.state != state;
        return !found;
    });
    return found;
}

// Takes a group, or count of its ships, out of its fleet. With 10 ships, count 4 makes a new group
// of 4 outside any fleet while 6 stay in it; count 0 or 10 takes the whole group out; count 12
// does the same but leaves a message.
void CGroupOrders::Break(const S_GROUPWORD& word, int32_t count, S_ORDEROUTCOME& out) {
    S_GROUPREF ref;
    if (!FindOwnGroup(m_Ctx, word, ref, out)) return;
    // A copy of the values before the order: the old fleet and ship count are still needed after
    // the record has changed.
    const S_GROUPTECHSTATE g = *m_Ctx.Newest<RK_GROUP>(ref.group);
    if (count > 0 && count < g.ships) {
        S_GROUPTECHSTATE n = g;
        n.fleet = S_STORAGELINK();
        // Read before the split, because the new group raises it and GroupWord below needs the
        // number from before.
        const int32_t highest = m_Ctx.MaxGroupNumber(ref.chain);
        if (SplitOff(m_Ctx, ref, n, count, highest).IsNone()) {
            out.Fail(OM_NO_RACE, {}, kNoWordAtFault);
            return;
        }
        m_Ctx.RecomputeFleet(g.fleet, ref.chain);
        // Named as the other splitting commands name it: "max" for a group an earlier line made.
        out.normalized = QStringLiteral("B ") % m_Ctx.GroupWord(ref.group, ref.number, highest) % Sp() % N(count);
        return;
    }
    if (count > g.ships) out.Fail(OM_COUNT_ABOVE_SHIPS, {N(ref.number)}, 2);
    if (!g.fleet.IsNone()) {
        m_Ctx.Change<RK_GROUP>(ref.group, [](S_GROUPTECHSTATE& w) { w.fleet = S_STORAGELINK(); });
        m_Ctx.RecomputeFleet(g.fleet, ref.chain);
    }
    out.normalized = QStringLiteral("B ") % m_Ctx.GroupWord(ref.group, ref.number, m_Ctx.MaxGroupNumber(ref.chain));
}

// The receiver gets a new group in its own chain, flying a ship type of its own: the one it
// already has under that name, or a copy added here. Without a positive count all ships are given;
// a count above the ships also gives them all, but leaves a message.
void CGroupOrders::Gift(const S_GROUPWORD& word, const std::u16string& raceWord, int32_t count, S_ORDEROUTCOME& out) {
    S_GROUPREF ref;
    if (!FindOwnGroup(m_Ctx, word, ref, out)) return;
    const S_STORAGELINK receiver = m_Ctx.FindRace(raceWord);
    // Ships given to their own race would be counted twice.
    if (receiver.IsNone() || receiver == ref.race) {
        out.Fail(OM_RACE_NOT_FOUND, {WStringToCString(raceWord)}, 2);
        return;
    }
    const S_GROUPTECHSTATE g = *m_Ctx.Newest<RK_GROUP>(ref.group);
    const S_SHIPTYPERECORD* typeNow = m_Ctx.Newest<RK_SHIPTYPE>(g.shipType);
    if (!typeNow) {
        out.Fail(OM_NO_RACE, {}, kNoWordAtFault);
        return;
    }
    const S_SHIPTYPERECORD type = *typeNow;
    const std::u16string typeName = m_Ctx.Text(type.name);
    // The receiver must not hold another design under the same name either: the
    // server refuses such a gift, so it is not shown as done.
    const S_STORAGELINK receiverSame = m_Ctx.FindShipType(receiver, typeName);
    const S_SHIPTYPERECORD* receiverDesign = m_Ctx.Newest<RK_SHIPTYPE>(receiverSame);
    if (!m_Ctx.MatchesOwnShipType(g.shipType) || (receiverDesign && !ShipTypeBlocksEqual(*receiverDesign, type))) {
        out.Fail(OM_SHIPTYPE_DIFFERS, {WStringToCString(raceWord), WStringToCString(typeName)}, 2);
        return;
    }
    const bool atWar = m_Ctx.Newest<RK_RACE>(receiver)->relation == 0;

    // Both chains are asked for before the first record is added, so a failure here leaves no ship
    // type without its group.
    const S_STORAGELINK receiverTypes = m_Ctx.StartRaceChain(receiver, RC_SHIPTYPES);
    const S_STORAGELINK receiverGroups = m_Ctx.StartRaceChain(receiver, RC_GROUPS);
    if (receiverTypes.IsNone() || receiverGroups.IsNone()) {
        out.Fail(OM_NO_RACE, {}, kNoWordAtFault);
        return;
    }
    S_STORAGELINK receiverType = m_Ctx.FindShipType(receiver, typeName);
    if (receiverType.IsNone()) {
        S_SHIPTYPERECORD t = type;
        t.owner = receiver;
        t.status = DS_REPORT;
        t.name = m_Ctx.View().WriteString(typeName, kKeyOrders);
        receiverType = m_Ctx.Add<RK_SHIPTYPE>(receiverTypes, t);
        if (receiverType.IsNone()) {
            m_Ctx.DropRaceCaches(receiver);
            out.Fail(OM_NO_RACE, {}, kNoWordAtFault);
            return;
        }
        m_Ctx.NoteShipTypeAdded(receiver, typeName, receiverType);
    }
    S_GROUPTECHSTATE given = g;
    given.shipType = receiverType;
    given.owner = receiver;
    // Numbers run separately in each race's chain, so the gift takes the receiver's highest number
    // plus one.
    given.number = m_Ctx.MaxGroupNumber(receiverGroups) + 1;
    given.ships = count > 0 && count < g.ships ? count : g.ships;
    given.fleet = S_STORAGELINK();
    const S_STORAGELINK givenLink = m_Ctx.Add<RK_GROUP>(receiverGroups, given);
    if (givenLink.IsNone()) {
        out.Fail(OM_NO_RACE, {}, kNoWordAtFault);
        return;
    }
    m_Ctx.NoteGroupAdded(receiver, given.number, givenLink);
    const bool part = count > 0 && count < g.ships;
    if (part) {
        m_Ctx.Change<RK_GROUP>(ref.group, [&](S_GROUPTECHSTATE& w) { w.ships -= count; });
    } else {
        if (count > g.ships) out.Fail(OM_COUNT_ABOVE_SHIPS, {N(ref.number)}, 3);
        // The emptied group is marked and not removed; FindOwnGroup then refuses it to later
        // lines.
        m_Ctx.Change<RK_GROUP>(ref.group, [](S_GROUPTECHSTATE& w) { w.state = GS_GONE; });
    }
    // The ships leave the own mass of the planet and count, from now on, as the
    // receiver's: in the peace total, or in the war total for a race at war.
    const float mass = m_Ctx.ShipMass(g) * float(given.ships);
    // Giving 4 of 10 ships with a mass of 20 each takes 80 off ownMass and adds it to peaceMass or
    // warMass of the same planet.
    m_Ctx.AddOwnMass(g.destination, -mass);
    m_Ctx.Change<RK_PLANET>(g.destination, [&](S_PLANETSTATE& p) {
        if (atWar)
            p.warMass += mass;
        else
            p.peaceMass += mass;
    });
    m_Ctx.RecomputeFleet(g.fleet, ref.chain);
    m_Ctx.CountsChanged(ref.race);
    out.normalized = QStringLiteral("G ") % m_Ctx.GroupWord(ref.group, ref.number, m_Ctx.MaxGroupNumber(ref.chain)) %
                     Sp() % WStringToCString(raceWord) % (part ? Sp() + N(count) : QString());
}

// Puts a group, or count of its ships, into a fleet, which is made if the name is new. The groups
// of a fleet have to share one state, so the other groups are compared with this one first. A
// count above the ships ends the order here, while Break, Gift and Scrap then act on the whole
// group.
void CGroupOrders::JoinFleet(const S_GROUPWORD& word, const std::u16string& fleetWord, int32_t count,
                             S_ORDEROUTCOME& out) {
    S_GROUPREF ref;
    if (!FindOwnGroup(m_Ctx, word, ref, out)) return;
    // "-" is how reports write "no fleet": it never names one.
    if (fleetWord == u"-") {
        out.Fail(OM_BAD_FORM, {}, 2);
        return;
    }
    S_STORAGELINK fleet = m_Ctx.FindFleet(ref.race, fleetWord);
    const S_GROUPTECHSTATE g = *m_Ctx.Newest<RK_GROUP>(ref.group);
    if (!fleet.IsNone() && FleetHasOtherGroup(ref.chain, fleet, g.state, ref.group)) {
        out.Fail(OM_FLEET_OTHER_STATE, {N(ref.number)}, 1);
        return;
    }
    if (count > g.ships) {
        out.Fail(OM_COUNT_ABOVE_SHIPS, {N(ref.number)}, 3);
        return;
    }
    if (fleet.IsNone()) {
        const S_STORAGELINK fleets = m_Ctx.StartRaceChain(ref.race, RC_FLEETS);
        S_FLEETRECORD f;
        f.owner = ref.race;
        f.state = GS_INORBIT;
        f.name = m_Ctx.View().WriteString(fleetWord, kKeyOrders);
        fleet = fleets.IsNone() || f.name.IsNone() ? S_STORAGELINK() : m_Ctx.Add<RK_FLEET>(fleets, f);
        if (fleet.IsNone()) {
            out.Fail(OM_NO_RACE, {}, kNoWordAtFault);
            return;
        }
    }
    // The part enters the fleet as a new group; the rest stays in its old fleet, or in none.
    if (count > 0 && count < g.ships) {
        const int32_t highest = m_Ctx.MaxGroupNumber(ref.chain);
        S_GROUPTECHSTATE n = g;
        n.fleet = fleet;
        if (SplitOff(m_Ctx, ref, n, count, highest).IsNone()) {
            out.Fail(OM_NO_RACE, {}, kNoWordAtFault);
            return;
        }
        out.normalized = QStringLiteral("J ") % m_Ctx.GroupWord(ref.group, ref.number, highest) % Sp() %
                         WStringToCString(fleetWord) % Sp() % N(count);
    } else {
        m_Ctx.Change<RK_GROUP>(ref.group, [&](S_GROUPTECHSTATE& w) { w.fleet = fleet; });
        out.normalized = QStringLiteral("J ") %
                         m_Ctx.GroupWord(ref.group, ref.number, m_Ctx.MaxGroupNumber(ref.chain)) % Sp() %
                         WStringToCString(fleetWord);
    }
    if (g.fleet != fleet) m_Ctx.RecomputeFleet(g.fleet, ref.chain);
    m_Ctx.RecomputeFleet(fleet, ref.chain);
}

// Moves the groups of the first fleet into the second and marks the first GS_GONE. If no fleet has
// the second name, one is made from the first fleet's values, which turns the order into a rename.
void CGroupOrders::MergeFleets(const std::u16string& firstWord, const std::u16string& secondWord, S_ORDEROUTCOME& out) {
    const S_STORAGELINK race = m_Ctx.OwnRace();
    if (race.IsNone()) {
        out.Fail(OM_NO_RACE, {}, kNoWordAtFault);
        return;
    }
    const S_STORAGELINK fleets = m_Ctx.RaceChain(race, RC_FLEETS);
    const S_STORAGELINK first = m_Ctx.FindFleet(race, firstWord);
    if (first.IsNone()) {
        out.Fail(OM_FLEET_NOT_FOUND, {WStringToCString(firstWord)}, 1);
        return;
    }
    if (secondWord == u"-") {
        out.Fail(OM_BAD_FORM, {}, 2);
        return;
    }
    // Copied before the first fleet is marked gone, so that a new second fleet does not start with
    // GS_GONE.
    const S_FLEETRECORD firstValues = *m_Ctx.Newest<RK_FLEET>(first);
    S_STORAGELINK second = m_Ctx.FindFleet(race, secondWord);
    if (second.IsNone()) {
        S_FLEETRECORD f = firstValues;
        f.name = m_Ctx.View().WriteString(secondWord, kKeyOrders);
        second = f.name.IsNone() ? S_STORAGELINK() : m_Ctx.Add<RK_FLEET>(fleets, f);
        if (second.IsNone()) {
            out.Fail(OM_NO_RACE, {}, kNoWordAtFault);
            return;
        }
    }
    m_Ctx.Change<RK_FLEET>(first, [](S_FLEETRECORD& f) { f.state = GS_GONE; });
    const S_STORAGELINK groups = m_Ctx.RaceChain(race, RC_GROUPS);
    for (const S_STORAGELINK& link : m_Ctx.GroupsLinkedToFleet(first, groups))
        m_Ctx.Change<RK_GROUP>(link, [&](S_GROUPTECHSTATE& w) { w.fleet = second; });
    m_Ctx.RecomputeFleet(second, groups);
    out.normalized = QStringLiteral("J ") % WStringToCString(firstWord) % Sp() % WStringToCString(secondWord);
}

// Turns ships into planet stock: their empty mass becomes materials, or materials and capital with
// GO_DISMANTLETOCAPITAL. The new planet values are gathered in np and written together, then the
// group is reduced or marked GS_GONE. The cargo of the whole group leaves it even when only some
// ships are scrapped, so the ships that stay are empty.
void CGroupOrders::Scrap(const S_GROUPWORD& word, int32_t count, S_ORDEROUTCOME& out) {
    S_GROUPREF ref;
    if (!FindOwnGroup(m_Ctx, word, ref, out)) return;
    const S_GROUPTECHSTATE g = *m_Ctx.Newest<RK_GROUP>(ref.group);
    // Ships are scrapped at a planet: not on the way, nor while transferred.
    if (g.state == GS_INSPACE || g.state == GS_TRANSFERRED) {
        out.Fail(OM_CANNOT_UNLOAD, {N(ref.number)}, 1);
        return;
    }
    // A group launched this turn is still at its origin: it is scrapped there,
    // as it would unload there. Its mass is counted at its destination.
    const bool launched = g.state == GS_LAUNCHED;
    const S_STORAGELINK planet = launched ? g.origin : g.destination;
    const S_SHIPTYPERECORD* t = m_Ctx.Newest<RK_SHIPTYPE>(g.shipType);
    const S_PLANETSTATE* p = m_Ctx.Newest<RK_PLANET>(planet);
    const S_RACESTATE* r = m_Ctx.Newest<RK_RACE>(ref.race);
    if (!t || !p || !r) {
        out.Fail(OM_NO_RACE, {}, kNoWordAtFault);
        return;
    }
    S_PLANETSTATE np = *p;
    // The own group mass changes where the group's mass is counted.
    const S_PLANETSTATE* counted = launched ? m_Ctx.Newest<RK_PLANET>(g.destination) : nullptr;
    float destinationMass = counted ? counted->ownMass : 0.0f;
    // ownMass stands for the planet that counts the group. For a group launched from A to B, the
    // stock goes to A through np while the mass comes off B through destinationMass; otherwise
    // both belong to one planet.
    float& ownMass = launched ? destinationMass : np.ownMass;
    const double cargo = double(g.ships) * g.load;
    bool newPlanet = false;
    // Without GO_OPTIONSREAD the cargo is unloaded first. With it no colonists land, and capital
    // or materials are kept only by the dismantling step further down.
    if (!m_Ctx.HasOption(GO_OPTIONSREAD) && cargo > 0) {
        if (g.cargo == 2) {
            // Colonists land on a planet of the group's owner, or on one in state 1, which then
            // becomes the race's. Anywhere else the message is set and the scrapping goes on
            // without landing them.
            if (np.owner == g.owner || np.state == 1) {
                np.colonists = float(np.colonists + cargo);
                if (np.state == 1) {
                    np.owner = ref.race;
                    np.state = 2;
                    newPlanet = true;
                }
            } else {
                out.Fail(OM_COLONISTS_MAY_NOT_LAND, {}, kNoWordAtFault);
            }
        } else if (g.cargo == 0) {
            np.capital = float(np.capital + cargo);
        } else if (g.cargo == 1) {
            np.materials = float(np.materials + cargo);
        }
    }
    // The whole cargo leaves the ships, and with it its mass at the planet.
    ownMass = float(ownMass - FORMULA::LoadMass(cargo, g.tech[3]));
    // Each ship gives up an equal share of the cargo, which is its full load. Rounding turns what
    // float arithmetic may leave over into exactly 0, and cargo type 3 goes with an empty hold.
    float load = float(g.load - (g.ships > 0 ? cargo / g.ships : 0.0));
    int32_t cargoType = g.cargo;
    if (RoundToHundredths(load) == 0.0f) {
        load = 0;
        cargoType = 3;
    }
    const bool part = count > 0 && count < g.ships;
    const int32_t scrapped = part ? count : g.ships;
    // Empty mass, because the mass of the load has already been taken off above.
    const double mass = scrapped * FORMULA::EmptyMass(*t);
    bool growOnce = false;
    if (m_Ctx.HasOption(GO_DISMANTLETOCAPITAL)) {
        if (m_Ctx.HasOption(GO_OPTIONSREAD) && g.cargo != 2 && g.cargo != 3) np.materials = float(np.materials + cargo);
        // A cargo technology below 1 would turn the share negative: all goes to materials then.
        const double c = std::max(1.0, double(r->tech[3]));
        // With a cargo technology of 1.25 the capital share is 0.25 / 1.25 = 0.2: a scrapped mass
        // of 50 gives 40 materials and 10 capital. At 1 all 50 become materials.
        np.materials = float(np.materials + mass * (1.0 - (c - 1.0) / c));
        np.capital = float(np.capital + mass * (c - 1.0) / c);
        growOnce = true;
    } else {
        np.materials = float(np.materials + mass);
    }
    ownMass = float(ownMass - mass);
    m_Ctx.Change<RK_PLANET>(planet, [&](S_PLANETSTATE& w) {
        w.colonists = np.colonists;
        w.capital = np.capital;
        w.materials = np.materials;
        w.ownMass = np.ownMass;
        w.owner = np.owner;
        w.state = np.state;
    });
    if (counted) m_Ctx.Change<RK_PLANET>(g.destination, [&](S_PLANETSTATE& w) { w.ownMass = destinationMass; });
    if (newPlanet) m_Ctx.Change<RK_RACE>(ref.race, [](S_RACESTATE& w) { ++w.planets; });
    // Dismantling to capital grows the planet one extra time, without adding to the race's totals;
    // the growth at the end still follows.
    if (growOnce) m_Ctx.GrowPlanet(planet, ref.race, false);
    if (part) {
        m_Ctx.Change<RK_GROUP>(ref.group, [&](S_GROUPTECHSTATE& w) {
            w.ships -= count;
            w.load = load;
            w.cargo = cargoType;
        });
        out.normalized = QStringLiteral("K ") %
                         m_Ctx.GroupWord(ref.group, ref.number, m_Ctx.MaxGroupNumber(ref.chain)) % Sp() % N(count);
    } else {
        if (count > g.ships) out.Fail(OM_COUNT_ABOVE_SHIPS, {N(ref.number)}, 2);
        m_Ctx.Change<RK_GROUP>(ref.group, [&](S_GROUPTECHSTATE& w) {
            w.state = GS_GONE;
            w.load = load;
            w.cargo = cargoType;
        });
        out.normalized = QStringLiteral("K ") % m_Ctx.GroupWord(ref.group, ref.number, m_Ctx.MaxGroupNumber(ref.chain));
    }
    // Only a planet of the race adds its growth to the race's totals.
    const S_PLANETSTATE* after = m_Ctx.Newest<RK_PLANET>(planet);
    // Judged after the change, since colonists landed by this order may have made the planet the
    // race's. After a message the growth is kept out of the totals.
    const bool ownPlanet = after && after->state == 2 && after->owner == ref.race;
    m_Ctx.GrowPlanet(planet, ref.race, !out.HasMessage() && ownPlanet);
    m_Ctx.RecomputeFleet(g.fleet, ref.chain);
}

// Launches a group to planet, or puts it back in orbit when planet is its origin, which takes a
// launch back. The origin stays as it is, so a group launched from A to B can be redirected to C
// with its range measured from A. The caller recomputes the fleet; SendFleet passes leaveFleet
// false to keep its groups together.
void CGroupOrders::MoveGroup(const S_STORAGELINK& group, const S_STORAGELINK& planet, bool leaveFleet) {
    const S_GROUPTECHSTATE g = *m_Ctx.Newest<RK_GROUP>(group);
    const S_PLANETSTATE* op = m_Ctx.Newest<RK_PLANET>(g.origin);
    const S_PLANETSTATE* dp = m_Ctx.Newest<RK_PLANET>(planet);
    const float ox = op ? op->x : g.x, oy = op ? op->y : g.y;
    const float distance = dp ? m_Ctx.Distance(ox, oy, dp->x, dp->y) : 0.0f;
    const bool moves = planet != g.origin;
    const bool wasMoving = g.state == GS_LAUNCHED;
    const bool inFleet = leaveFleet && !g.fleet.IsNone();
    m_Ctx.Change<RK_GROUP>(group, [&](S_GROUPTECHSTATE& w) {
        w.destination = planet;
        w.state = moves ? GS_LAUNCHED : GS_INORBIT;
        w.x = ox;
        w.y = oy;
        w.range = distance;
        if (inFleet) w.fleet = S_STORAGELINK();
    });
    // Outside the fleet the group's speed comes from its own ships, worked out from the record as
    // it stands after the change.
    if (inFleet)
        if (const S_GROUPTECHSTATE* now = m_Ctx.Newest<RK_GROUP>(group)) {
            const float speed = m_Ctx.ShipSpeed(*now);
            m_Ctx.Change<RK_GROUP>(group, [&](S_GROUPTECHSTATE& w) { w.speed = speed; });
        }
    // The mass follows the destination. For 5 ships of mass 10 launched from A to B, a send to C
    // takes 50 off B and adds it to C, and a send to A brings it back to A. A group in orbit that
    // is sent to its origin moves no mass.
    const float mass = m_Ctx.ShipMass(g) * float(g.ships);
    if (moves) {
        m_Ctx.AddOwnMass(wasMoving ? g.destination : g.origin, -mass);
        m_Ctx.AddOwnMass(planet, mass);
    } else if (wasMoving) {
        m_Ctx.AddOwnMass(g.destination, -mass);
        m_Ctx.AddOwnMass(g.origin, mass);
    }
}

// A whole group goes through MoveGroup; a part is split off with its course already set, so the
// rest keeps its old one. Both places follow the same rules for state, position, range and mass
// and have to be changed together.
void CGroupOrders::SendGroup(const S_GROUPWORD& word, const std::u16string& planetWord, int32_t count,
                             S_ORDEROUTCOME& out) {
    if (m_Ctx.OwnRace().IsNone()) {
        out.Fail(OM_NO_RACE, {}, kNoWordAtFault);
        return;
    }
    const S_STORAGELINK planet = m_Ctx.FindPlanet(planetWord);
    if (planet.IsNone()) {
        out.Fail(OM_PLANET_NOT_FOUND, {WStringToCString(planetWord)}, 2);
        return;
    }
    S_GROUPREF ref;
    if (!FindOwnGroup(m_Ctx, word, ref, out)) return;
    const S_GROUPTECHSTATE g = *m_Ctx.Newest<RK_GROUP>(ref.group);
    // The server refuses a send beyond the drive's reach: the turn must not
    // show a launch that never happens. Heroes fly anywhere.
    if (float reach = 0; !m_Ctx.WithinDriveRange(ref.race, planet, reach) && !m_Ctx.IsHeroType(ref.race, g.shipType)) {
        out.Fail(OM_BEYOND_DRIVE_RANGE, {WStringToCString(planetWord), FormatFloat2(reach)}, 2);
        return;
    }
    // A group launched earlier may still be redirected; in states other than these two the order
    // is refused.
    if (g.state != GS_INORBIT && g.state != GS_LAUNCHED) {
        out.Fail(OM_GROUP_CANNOT_MOVE, {}, 1);
        return;
    }
    if (count > g.ships) {
        out.Fail(OM_COUNT_ABOVE_SHIPS, {N(ref.number)}, 3);
        return;
    }
    const QString where = m_Ctx.PlanetWord(planet, true);
    if (count > 0 && count < g.ships) {
        const S_PLANETSTATE* op = m_Ctx.Newest<RK_PLANET>(g.origin);
        const S_PLANETSTATE* dp = m_Ctx.Newest<RK_PLANET>(planet);
        S_GROUPTECHSTATE n = g;
        n.destination = planet;
        const bool moves = planet != g.origin;
        n.state = moves ? GS_LAUNCHED : GS_INORBIT;
        n.x = op ? op->x : g.x;
        n.y = op ? op->y : g.y;
        n.range = dp ? m_Ctx.Distance(n.x, n.y, dp->x, dp->y) : 0.0f;
        n.fleet = S_STORAGELINK();
        // A part taken out of a fleet gets the speed of its own ships; a part of a group without a
        // fleet keeps the speed it has.
        if (!g.fleet.IsNone()) n.speed = m_Ctx.ShipSpeed(n);
        const int32_t highest = m_Ctx.MaxGroupNumber(ref.chain);
        if (SplitOff(m_Ctx, ref, n, count, highest).IsNone()) {
            out.Fail(OM_NO_RACE, {}, kNoWordAtFault);
            return;
        }
        const float mass = m_Ctx.ShipMass(g) * float(count);
        if (moves) {
            m_Ctx.AddOwnMass(g.state == GS_LAUNCHED ? g.destination : g.origin, -mass);
            m_Ctx.AddOwnMass(planet, mass);
        } else if (g.state == GS_LAUNCHED) {
            m_Ctx.AddOwnMass(g.destination, -mass);
            m_Ctx.AddOwnMass(g.origin, mass);
        }
        m_Ctx.RecomputeFleet(g.fleet, ref.chain);
        out.normalized =
            QStringLiteral("S ") % m_Ctx.GroupWord(ref.group, ref.number, highest) % Sp() % where % Sp() % N(count);
        return;
    }
    MoveGroup(ref.group, planet, true);
    m_Ctx.RecomputeFleet(g.fleet, ref.chain);
    out.normalized =
        QStringLiteral("S ") % m_Ctx.GroupWord(ref.group, ref.number, m_Ctx.MaxGroupNumber(ref.chain)) % Sp() % where;
}

// Moves a fleet as a whole or not at all: the groups are checked before the first one moves, and a
// single group that is neither in orbit, launched nor gone refuses the order. Gone groups are
// passed over.
void CGroupOrders::SendFleet(const std::u16string& fleetWord, const std::u16string& planetWord, S_ORDEROUTCOME& out) {
    const S_STORAGELINK race = m_Ctx.OwnRace();
    if (race.IsNone()) {
        out.Fail(OM_NO_RACE, {}, kNoWordAtFault);
        return;
    }
    const S_STORAGELINK fleet = m_Ctx.FindFleet(race, fleetWord);
    if (fleet.IsNone()) {
        out.Fail(OM_FLEET_NOT_FOUND, {WStringToCString(fleetWord)}, 1);
        return;
    }
    const S_STORAGELINK planet = m_Ctx.FindPlanet(planetWord);
    if (planet.IsNone()) {
        out.Fail(OM_PLANET_NOT_FOUND, {WStringToCString(planetWord)}, 2);
        return;
    }
    if (float reach = 0; !m_Ctx.WithinDriveRange(race, planet, reach)) {
        out.Fail(OM_BEYOND_DRIVE_RANGE, {WStringToCString(planetWord), FormatFloat2(reach)}, 2);
        return;
    }
    const S_STORAGELINK groups = m_Ctx.RaceChain(race, RC_GROUPS);
    std::vector<S_STORAGELINK> members;
    bool movable = true;
    // The fleet's groups in chain order, gone ones too (the import's index
    // of fleets answers without a walk over every group of the race).
    for (const S_STORAGELINK& link : m_Ctx.GroupsLinkedToFleet(fleet, groups)) {
        const S_GROUPTECHSTATE* g = m_Ctx.View().Newest<RK_GROUP>(link);
        if (g->state != GS_INORBIT && g->state != GS_LAUNCHED && g->state != GS_GONE) {
            movable = false;
            break;
        }
        if (g->state != GS_GONE) members.push_back(link);
    }
    if (!movable) {
        out.Fail(OM_FLEET_CANNOT_MOVE, {}, 1);
        return;
    }
    const QString where = m_Ctx.PlanetWord(planet, true);
    for (const S_STORAGELINK& link : members) MoveGroup(link, planet, false);
    m_Ctx.RecomputeFleet(fleet, groups);
    out.normalized = QStringLiteral("S ") % WStringToCString(fleetWord) % Sp() % where;
}

// Raises one technology (0 to 3) or all (4) of a group, paid from the free production of its
// destination planet, which must have the same owner. The target levels and the cost per ship come
// first, then ship count or levels are fitted to what the planet can pay, and last the planet and
// group are written.
void CGroupOrders::Upgrade(const S_GROUPWORD& word, int technology, int32_t count, double level, S_ORDEROUTCOME& out) {
    S_GROUPREF ref;
    if (!FindOwnGroup(m_Ctx, word, ref, out)) return;
    if (technology < 0 || technology > 4) {
        out.Fail(OM_UNKNOWN_TECH, {}, 2);
        return;
    }
    const S_GROUPTECHSTATE g = *m_Ctx.Newest<RK_GROUP>(ref.group);
    const S_SHIPTYPERECORD* t = m_Ctx.Newest<RK_SHIPTYPE>(g.shipType);
    const S_RACESTATE* r = m_Ctx.Newest<RK_RACE>(ref.race);
    const S_PLANETSTATE* p = m_Ctx.Newest<RK_PLANET>(g.destination);
    if (!t || !r) {
        out.Fail(OM_NO_RACE, {}, kNoWordAtFault);
        return;
    }
    if (!p || p->owner != g.owner) {
        out.Fail(OM_PLANET_NOT_OWN, {p ? m_Ctx.QText(p->name) : QString()}, kNoWordAtFault);
        return;
    }
    // A count outside 1 to the number of ships means the whole group.
    int32_t n = count > 0 && count <= g.ships ? count : g.ships;
    const std::array<double, 4> blocks = FORMULA::BlockMasses(*t);
    const double asked = level > 0 ? level : 0.0;
    double cost = 0;
    float levels[4] = {g.tech[0], g.tech[1], g.tech[2], g.tech[3]};
    bool raised[4] = {false, false, false, false};
    for (int i = 0; i < 4; ++i) {
        if (technology != 4 && i != technology) continue;
        const double G = g.tech[i], T = r->tech[i];
        if (asked > 0 && G > asked && technology != 4) {
            out.Fail(OM_LEVEL_BELOW_GROUP, {QLatin1String(kTechNames[i]), FormatFloat2(G), FormatFloat2(asked)}, 4);
            return;
        }
        // Raising a block costs (1 - G / target) * 10 * block per ship: from level 1 to 2 with a
        // block of 5 that is 25. A technology whose block is 0 costs nothing and keeps its level.
        if (G < T) {
            const double target = asked > 0 && G <= asked ? asked : T;
            cost += (1.0 - G / target) * 10.0 * blocks[i];
            if (blocks[i] != 0) {
                levels[i] = float(target);
                raised[i] = true;
            }
        }
    }
    double lineLevel = asked;
    const QString techName = QLatin1String(kTechNames[technology]);
    const bool listed = m_Ctx.HasOption(GO_OPTIONSREAD);
    // Captures n and lineLevel by reference, so it writes their values at the time of the call. A
    // whole group needs a ship count only when a level follows it; otherwise the count is written
    // as ordered, or 0 if none was given.
    auto lineFor = [&](const QString& groupWord, bool whole) {
        QString text = QStringLiteral("X ") % groupWord % Sp() % techName;
        if (whole) return lineLevel > 0 ? text + Sp() + N(n) + Sp() + FormatFloat2(lineLevel) : text;
        text += Sp() + N(count > 0 ? count : 0);
        return lineLevel > 0 ? text + Sp() + FormatFloat2(lineLevel) : text;
    };
    // With nothing to raise, the whole group still enters GS_UPGRADE, and the message comes with a
    // normalized line.
    if (cost <= 0) {
        m_Ctx.Change<RK_GROUP>(ref.group, [&](S_GROUPTECHSTATE& w) { w.state = GS_UPGRADE; });
        if (const S_GROUPTECHSTATE* now = m_Ctx.Newest<RK_GROUP>(ref.group)) {
            const float speed = m_Ctx.ShipSpeed(*now);
            m_Ctx.Change<RK_GROUP>(ref.group, [&](S_GROUPTECHSTATE& w) { w.speed = speed; });
        }
        out.Fail(OM_NOTHING_TO_UPGRADE, {}, kNoWordAtFault);
        m_Ctx.RecomputeFleet(g.fleet, ref.chain);
        out.normalized = lineFor(m_Ctx.GroupWord(ref.group, ref.number, m_Ctx.MaxGroupNumber(ref.chain)),
                                 n == g.ships && asked <= 0);
        return;
    }
    double production = p->freeProduction;
    bool partial = false;
    // Take 4 ships at 25 each, 100 in all. Production 100 raises them all. With 50, a game that
    // lists its options raises all 4 part of the way, while another raises 2 ships fully. With 10,
    // that other game raises one ship part of the way.
    if (n * cost <= production) {
    } else if (!listed && cost <= production) {
        n = int32_t(std::floor(production / cost));
    } else {
        if (!listed) n = 1;
        // A part of the way: what the planet still has, never more than the
        // whole way costs, is shared among the technologies actually raised
        // by their block mass; none goes past its target.
        const double spend = std::min(cost, std::max(0.0, production) / n);
        double raisedMass = 0;
        for (int i = 0; i < 4; ++i)
            if (raised[i]) raisedMass += blocks[i];
        double shared = 0;
        for (int i = 0; i < 4; ++i) {
            if (!raised[i] || raisedMass <= 0) continue;
            const double e = spend * blocks[i] / raisedMass;
            // The cost formula solved for the level: 12.5 spent on a block of 5 at level 1 gives a
            // denominator of 0.75 and level 1.33. With several technologies one share can be more
            // than its own way costs, which is where min holds the level at the target.
            const double denominator = 1.0 - e / (10.0 * blocks[i]);
            if (denominator > 0) levels[i] = float(std::min(double(levels[i]), g.tech[i] / denominator));
            shared += e;
        }
        cost = shared;
        partial = true;
    }
    production -= n * cost;
    // A part of the way spends what was there: a rounding just below 0 is no shortage.
    if (partial && production < 0 && production > -1e-6 * std::max(1.0, n * cost)) production = 0;
    // Free production that was below zero pays for nothing: it is set to 0, and the level is left
    // out of the line.
    if (production < 0) {
        production = 0;
        out.Fail(OM_NOTHING_TO_UPGRADE, {}, kNoWordAtFault);
        lineLevel = 0;
    }
    m_Ctx.Change<RK_PLANET>(g.destination, [&](S_PLANETSTATE& w) { w.freeProduction = float(production); });
    if (listed && m_Ctx.HasOption(GO_DRIVELIMIT) && levels[0] > 4.0f) levels[0] = 4.0f;
    // In a game whose reports list its options (this server's), a group raised one
    // technology at a time leaves its fleet, as the server takes it out; raised in all
    // technologies at once it stays, as there. Elsewhere the group stays in its fleet,
    // whose state then follows its first group, so an upgrading fleet is not sent.
    const bool leaveFleet = listed && !g.fleet.IsNone() && technology != 4;
    S_GROUPTECHSTATE upgraded = g;
    for (int i = 0; i < 4; ++i) upgraded.tech[i] = levels[i];
    upgraded.state = GS_UPGRADE;
    upgraded.speed = m_Ctx.ShipSpeed(upgraded);
    // n is compared and not count, because the payment above may have lowered it.
    if (n == g.ships) {
        m_Ctx.Change<RK_GROUP>(ref.group, [&](S_GROUPTECHSTATE& w) {
            for (int i = 0; i < 4; ++i) w.tech[i] = upgraded.tech[i];
            w.state = GS_UPGRADE;
            w.speed = upgraded.speed;
            if (leaveFleet) w.fleet = S_STORAGELINK();
        });
        m_Ctx.RecomputeFleet(g.fleet, ref.chain);
        out.normalized = lineFor(m_Ctx.GroupWord(ref.group, ref.number, m_Ctx.MaxGroupNumber(ref.chain)), true);
        return;
    }
    const int32_t highest = m_Ctx.MaxGroupNumber(ref.chain);
    // A part that is split off ends up outside the fleet, even where a whole group would stay in
    // it.
    upgraded.fleet = S_STORAGELINK();
    if (SplitOff(m_Ctx, ref, upgraded, n, highest).IsNone()) {
        out.Fail(OM_NO_RACE, {}, kNoWordAtFault);
        return;
    }
    m_Ctx.RecomputeFleet(g.fleet, ref.chain);
    out.normalized = lineFor(m_Ctx.GroupWord(ref.group, ref.number, highest), false);
}
