// Orders that move ships and goods: join (J), send (S), route (R), load (L), gift (G).
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

#include "server/kernel/Game.h"
#include "server/kernel/KernelRandom.h"
#include "server/kernel/KernelText.h"
#include "server/turn/FleetRefresh.h"
#include "server/turn/OrderHandlers.h"
#include "server/turn/OrderHost.h"

namespace VORLAX_TURN {

using namespace VORLAX_KERNEL;

// Local time as text on one line. asctime_r ends its text with a line feed, which would break a
// log entry in two, so it is cut off. The buffer starts zeroed, so a failed conversion gives an
// empty string.
std::string AscTimeLine(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    char buffer[64] = {};
    asctime_r(&local, buffer);
    std::string text = buffer;
    const size_t end = text.find_first_of("\r\n");
    if (end != std::string::npos) text.erase(end);
    return text;
}

namespace {

int GroupArgument(const Race& race, const std::string& word) {
    const int n = ParseUnsigned(word);
    return race.GetGroup(n) ? n : -1;
}

// A leading digit is refused because the join and send orders take a word that parses as a number
// for a group; a fleet with such a name could not be addressed.
bool IsFleetName(const std::string& name) {
    return IsAllowedName(name) && !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0]));
}

// The remaining distance must match exactly, so a group on the same route but further along does
// not count as being in the same place.
bool SamePlace(const Fleet& f, const Group& g) {
    return f.origin == g.origin && f.destination == g.destination && f.state == g.state &&
           f.distanceLeft == g.distanceLeft;
}

bool SamePlace(const Fleet& a, const Fleet& b) {
    return a.origin == b.origin && a.destination == b.destination && a.state == b.state &&
           a.distanceLeft == b.distanceLeft;
}

// The text of the first scenario condition that refuses a speed of a sent group or fleet; empty when none.
std::string SpeedRefusal(const Game& game, double speed) {
    for (const ScenarioCondition& c : game.Conditions)
        if (c.TestKinds4And5(game.Turn, speed)) return c.Comment.empty() ? " - Group cannot be sent" : c.Comment;
    return {};
}

std::string Refusal(const ScenarioCondition& c) { return c.Comment.empty() ? " - Order is not allowed" : c.Comment; }

// Turns a cargo word in upper or lower case into its kind: 0 capital, 1 materials, 2 colonists, 3
// empty. EMP is valid only when withEmpty is set, as for routes; -1 means unknown.
int CargoKind(const std::string& word, bool withEmpty) {
    const std::string upper = AsciiUpper(word);
    if (upper == "COL") return 2;
    if (upper == "CAP") return 0;
    if (upper == "MAT") return 1;
    if (withEmpty && upper == "EMP") return 3;
    return -1;
}

// Returns a reference, so LoadOrder takes goods straight from the planet. Any kind but 0 and 1
// yields the colonists, so callers must have ruled out 3 and -1.
double& Stock(Planet& p, int kind) { return kind == 0 ? p.capital : kind == 1 ? p.materials : p.colonists; }

}  // namespace

// A lone J tidies up fleets and groups. Otherwise the first argument decides: a number joins a
// group, or part of it, to a fleet, and a name moves all groups of one fleet into another. A
// target fleet that does not exist yet is created in both cases.
std::string JoinFleetOrder(Race& race, OrderWords& w) {
    if (w.size() == 1) {
        race.RemoveEmptyFleets();
        race.MergeGroups();
        return " - OK";
    }
    if (w.size() != 3 && w.size() != 4) return " - Invalid number of parameters";
    const std::string fleetName = w[2];
    if (ParseUnsigned(w[1]) >= 0) {
        const int n = GroupArgument(race, w[1]);
        if (n < 0 || race.groups[n].ships < 1) return " - Invalid group";
        w[1] = IntToString(n);
        if (!IsFleetName(fleetName)) return " - Illegal fleets name (" + fleetName + ")";
        int count = 0;
        if (w.size() == 4) {
            count = ParseUnsigned(w[3]);
            if (count < 0 || count > race.groups[n].ships) return " - Invalid number of ships";
            w[3] = IntToString(count);
        }
        // Refreshed before the comparison so that its position comes from its present groups. If
        // none are left the fleet is dropped, and the group may then found it anew anywhere.
        RefreshFleet(race, fleetName);
        if (Fleet* f = race.GetFleet(race.FindFleet(fleetName)); f && !SamePlace(*f, race.groups[n]))
            return " - This group cannot be joined to fleet";
        // A count of 0 or of all ships moves the whole group; 3 of 8 ships are split off first and
        // only they join.
        const int joining = count > 0 && count < race.groups[n].ships ? SplitGroup(race, n, count) : n;
        // Copied before JoinFleet changes the group's fleet. A group just split off has no fleet
        // name, so the refresh of the left fleet then does nothing.
        const std::string left = race.groups[joining].fleetName;
        Fleet named;
        named.name = fleetName;
        named.owner = race.number;
        race.JoinFleet(named, joining);
        // The joined fleet lists its members in group order and stands where its first member does.
        RefreshFleet(race, fleetName);
        if (left != fleetName) RefreshFleet(race, left);
        return " - OK";
    }
    if (w.size() != 3) return " - Invalid number of parameters";
    if (ParseUnsigned(fleetName) >= 0) return " - Illegal fleets name (" + fleetName + ")";
    // A fleet without groups is dropped here, so a source that is still found has at least one
    // member and front() below is valid.
    RefreshFleet(race, w[1]);
    const Fleet* source = race.GetFleet(race.FindFleet(w[1]));
    if (!source) return " - Source (" + w[1] + ") fleet's not found";
    if (race.FindFleet(fleetName) < 0) {
        // The first group of the source founds the new fleet, which therefore starts at the
        // source's place. The name index must be told of the change, as the fleet is rebuilt by
        // name right after.
        const int32_t first = source->members.front();
        race.groups[first].fleetName = fleetName;
        FleetNameIndex::NoteNameFor(race, first);
        FleetOfGroups(race, fleetName);
        RefreshFleet(race, w[1]);
    } else {
        RefreshFleet(race, fleetName);
    }
    // Looked up again because the refreshes may have added or erased fleets. If the source had a
    // single group, it is already gone and no comparison is needed.
    const Fleet* from = race.GetFleet(race.FindFleet(w[1]));
    const Fleet* to = race.GetFleet(race.FindFleet(fleetName));
    if (from && to && !SamePlace(*from, *to))
        return " - " + w[1] + " fleet cannot be joined to " + fleetName + " fleet";
    if (FleetNameIndex* index = FleetNameIndex::ActiveFor(race)) {
        // The loop walks its own copy of the list, since NoteName works on the index meanwhile.
        // Without an active index the other branch has to scan all groups.
        const std::vector<int32_t> named = index->Named(w[1]);
        for (int32_t i : named) {
            race.groups[static_cast<size_t>(i)].fleetName = fleetName;
            index->NoteName(i);
        }
    } else {
        for (Group& g : race.groups)
            if (g.fleetName == w[1]) g.fleetName = fleetName;
    }
    // The target is rebuilt first and gains the renamed groups; the source then has none left and
    // is dropped, unless both names are the same.
    FleetOfGroups(race, fleetName);
    RefreshFleet(race, w[1]);
    return " - OK";
}

// Sends a fleet by name or a group by number. The scenario's rules on distance and destination
// come first and hold for both. The checks are finished before a group is split or taken out of
// its fleet, so a refused order leaves the groups as they were.
std::string SendOrder(Race& race, OrderWords& w) {
    if (w.size() != 3 && w.size() != 4) return " - Invalid number of parameters";
    Game* game = race.GetParent();
    const int destination = game ? game->FindPlanetNumber(w[2], race) : -1;
    if (destination < 0) return " - Destination planet's not found";
    const double d = race.DistanceToNearestPlanet(game->GetPlanet(destination));
    for (const ScenarioCondition& c : game->Conditions)
        if (c.TestKind1(game->Turn, d)) return Refusal(c);
    for (const ScenarioCondition& c : game->Conditions)
        if (c.MatchesKind6(game->Turn, destination)) return Refusal(c);
    if (ParseUnsigned(w[1]) < 0) {
        if (w.size() != 3) return " - Invalid number of parameters";
        Fleet* fleet = race.GetFleet(race.FindFleet(w[1]));
        if (!fleet) return " - Fleet " + w[1] + " is not found";
        if (!race.IsWithinDriveRange(destination, d)) return " - Destination planet's out of range";
        if (fleet->state == In_Space) return " - Fleet's in hyperspace";
        if (fleet->state == Upgrade) return " - Fleet's in upgrade";
        if (fleet->state == Transferred) return " - Fleet's in transfer";
        const double speed = fleet->GetSpeed();
        if (speed == 0) return " - Fleet cannot be sent";
        if (std::string refusal = SpeedRefusal(*game, speed); !refusal.empty()) return refusal;
        fleet->SendTo(destination);
        return " - OK";
    }
    int n = GroupArgument(race, w[1]);
    if (n < 0) return " - Invalid group";
    // A hero is exempt from the drive range, but not from the scenario conditions above.
    if (!race.groups[n].IsHero() && !race.IsWithinDriveRange(destination, d))
        return " - Destination planet's out of range";
    const Group& g = race.groups[n];
    if (g.ships <= 0) return " - Invalid group";
    if (g.state == In_Space) return " - Group's in hyperspace";
    if (g.state == Upgrade) return " - Group's in upgrade";
    if (g.state == Transferred) return " - Group's in transfer";
    const double speed = g.GetOwnSpeed();
    // A group without speed may still be sent to its own origin, since that needs no flight.
    if (speed == 0 && destination != g.origin) return " - Group cannot be sent";
    if (std::string refusal = SpeedRefusal(*game, speed); !refusal.empty()) return refusal;
    int count = 0;
    if (w.size() == 4) {
        count = ParseUnsigned(w[3]);
        if (count < 0 || count > g.ships) return " - Invalid number of ships";
        // Sending all ships counts as no split: 6 of 6 becomes 0 and the group keeps its number.
        if (count == g.ships) count = 0;
    }
    if (count > 0) {
        n = SplitGroup(race, n, count);
    } else if (race.groups[n].IsInFleet()) {
        // A whole group sent alone must leave its fleet first, or the fleet would keep a member
        // that is travelling elsewhere. The name is copied because clearing it would lose what
        // RefreshFleet needs.
        const std::string left = race.groups[n].fleetName;
        race.groups[n].ClearFleetName();
        RefreshFleet(race, left);
    }
    race.groups[n].SendTo(destination);
    return " - OK";
}

// Sets the route of one cargo kind from a planet of the race. With three words there is no
// destination and SetRoute receives -1 in place of a planet.
std::string RouteOrder(Race& race, OrderWords& w) {
    if (w.size() != 3 && w.size() != 4) return " - Invalid number of parameters";
    Game* game = race.GetParent();
    const int source = game ? game->FindPlanetNumber(w[1], race) : -1;
    if (source < 0) return " - Source planet's not found";
    if (game->GetPlanet(source).owner != race.number) return " - Planet " + w[1] + " isn't yours";
    const int kind = CargoKind(w[2], true);
    if (kind < 0) return " - Illegal cargo type (" + w[2] + ")";
    int destination = -1;
    if (w.size() == 4) {
        destination = game->FindPlanetNumber(w[3], race);
        if (destination < 0) return " - Destination planet's not found";
        // The range is measured to the destination from the race's planet nearest to it, not from
        // the source of the route.
        if (!race.IsWithinDriveRange(destination, race.DistanceToNearestPlanet(game->GetPlanet(destination))))
            return " - Destination planet's out of range";
        for (const ScenarioCondition& c : game->Conditions)
            if (c.MatchesKind7(game->Turn, destination)) return Refusal(c);
    }
    game->GetPlanet(source).SetRoute(kind, destination);
    return " - OK";
}

std::string LoadOrder(Race& race, OrderWords& w) {
    if (w.size() < 3 || w.size() > 5) return " - Invalid number of parameters";
    int n = GroupArgument(race, w[1]);
    if (n < 0) return " - Invalid group";
    w[1] = IntToString(n);
    Game* game = race.GetParent();
    const Group& g = race.groups[n];
    if (g.ships < 1) return " - No ships in group";
    const double capacity = g.GetCargoCapacity();
    // Capacity and load are figures per ship. The test is written as a negation so that a capacity
    // that is not a number is refused as well.
    if (g.cargo == 0 || !(capacity > g.cargoLoad)) return " - No room";
    if (g.state != In_Orbit) return " - Can't load cargo";
    Planet* planet = game ? game->PlanetAt(g.destination) : nullptr;
    if (!planet) return " - Can't load cargo";
    if (planet->owner != -1 && planet->owner != g.owner) return " - Can't load cargo from alien planet";
    const int kind = CargoKind(w[2], false);
    if (kind < 0) return " - Illegal cargo type (" + w[2] + ")";
    // Cargo type 3 means empty. A group with another type but no load left may also take a new
    // kind.
    if (g.cargoType != 3 && g.cargoType != kind && g.cargoLoad > 0)
        return " - Not compatible cargo type (" + w[2] + ")";
    if (Stock(*planet, kind) <= 0) return " - Nothing to load";
    int count = 0;
    if (w.size() >= 4) {
        count = ParseUnsigned(w[3]);
        if (count < 0 || count > g.ships) return " - Invalid number of ships for new group";
        if (count == g.ships) count = 0;
        w[3] = IntToString(count);
    }
    // -1 stands for no amount given, which loads as much as fits; a given 0 is different and loads
    // nothing.
    double amount = -1;
    if (w.size() == 5) {
        const int k = count > 0 ? count : g.ships;
        // Cut down to the room and then to the stock: 3 ships with capacity 10 and load 4 have
        // room for 18, so a request for 50 with 12 in stock becomes 12.
        amount = std::min(ParseReal(w[4]), (capacity - g.cargoLoad) * k);
        amount = std::min(amount, Stock(*planet, kind));
        if (amount < 0) return " - Invalid cargo amount";
        w[4] = RealToString(amount);
    }
    // The reference g must not be used from here on, as the split may move the list. The capacity
    // stays valid because it is per ship.
    if (count > 0) n = SplitGroup(race, n, count);
    Group& loading = race.groups[n];
    double load = std::min((capacity - loading.cargoLoad) * loading.ships, Stock(*planet, kind));
    if (amount >= 0) load = std::min(load, amount);
    // A given amount of 0 ends here with the order accepted: a split made above stands, but no
    // cargo moves.
    if (load <= 0) return " - OK";
    Stock(*planet, kind) -= load;
    // The planet loses the total while each ship gains its share: 12 units on 3 ships raise the
    // load from 4 to 8 each.
    loading.cargoLoad += load / loading.ships;
    loading.cargoType = kind;
    return " - OK";
}

// Hands all or part of a group to another race. The refusals come before any change to either
// race, so a rejected gift leaves no ship type behind at the receiver.
std::string GiftOrder(Race& race, OrderWords& w, IOrderHost* host) {
    Game* game = race.GetParent();
    if (!game || game->IsGiftCommandDisabled()) return " - Gift command is not available";
    if (w.size() != 3 && w.size() != 4) return " - Invalid number of parameters";
    const int n = GroupArgument(race, w[1]);
    if (n < 0) return " - Groups number is invalid";
    w[1] = IntToString(n);
    if (race.groups[n].ships <= 0) return " - Invalid group";
    if (race.groups[n].IsHero()) return " - Would you like to betray your hero? It's terrible.";
    if (race.groups[n].IsArtefact()) return " - You can't gift an artefact";
    const int receiverNumber = game->FindRaceId(w[2]);
    if (receiverNumber < 0) return " - Invalid race name (" + w[2] + ")";
    if (race.hatred.count(receiverNumber)) return " - Gift command is not available";
    // In team mode a race with a team can give only to members of that team; a race without one is
    // not held back here.
    if (game->IsTeamMode() && race.team >= 0) {
        const STeam* team = game->GetTeam(race.team);
        if (!team || std::find(team->members.begin(), team->members.end(), receiverNumber) == team->members.end())
            return " - Gift command is not available";
    }
    const ShipType* type = race.groups[n].GetShipType();
    if (!type) return " - Invalid group";
    if (game->HasBombs() && type->IsBomb()) return " - You can't gift a bomb";
    Race& receiver = game->GetRace(receiverNumber);
    if (receiver.isOut) return " - Race " + w[2] + " is lost in time";
    int receiverType = receiver.FindShipType(type->name);
    // The gift will use the receiver's type of the same name, so that type must have the same
    // design; otherwise the ships would change by being given.
    if (ShipType* same = receiver.GetShipType(receiverType)) {
        if (same->DesignDiffers(*type) || same->heroDesign != type->heroDesign)
            return " - Destination race already have such ship type";
    }
    int count = 0;
    if (w.size() == 4) {
        count = ParseUnsigned(w[3]);
        if (count < 0 || count > race.groups[n].ships) return " - Invalid number of ships for new group";
        w[3] = IntToString(count);
    }
    // A matching type the receiver had deleted is brought back, since the new group is going to
    // refer to it.
    if (ShipType* same = receiver.GetShipType(receiverType); same && same->IsDeleted()) same->deleted = 0;
    const ShipType given = *type;
    if (receiverType < 0) {
        // The receiver's new type starts neither deleted nor locked, whatever the giver's flags
        // are. It is appended, so its index is the last one.
        ShipType copy = given;
        copy.deleted = 0;
        copy.locked = 0;
        receiver.shipTypes.push_back(copy);
        receiverType = static_cast<int>(receiver.shipTypes.size() - 1);
    }
    Group& from = race.groups[n];
    const std::string formerFleet = from.fleetName;
    Group gift = from;
    // A count of 0 or none gives the whole group. The giver's group then stays in the list with no
    // ships, which keeps the other group numbers unchanged.
    const int moved = count > 0 ? count : from.ships;
    gift.ships = moved;
    gift.initialShips = moved;
    from.ships -= moved;
    from.initialShips = std::max(from.initialShips - moved, 0);
    gift.owner = receiverNumber;
    // A group that was already launched changes to Transferred, a state in which SendOrder refuses
    // it to the new owner.
    if (gift.state == Launched) gift.state = Transferred;
    gift.fleetName.clear();
    // Ship types are indexes into the owner's own list, so the giver's index would point to some
    // other type at the receiver.
    gift.shipType = receiverType;
    receiver.AddGroup(gift);
    RefreshFleet(race, formerFleet);
    const double mass = given.GetMass();
    // The limit applies to the mass of a single ship, not of the whole gift: ten ships of mass 1
    // are not logged, one of mass 2 is. Without a host the gift still happens, only unlogged.
    if (mass >= 2 && host) {
        const std::string text = StringPrintf("%s (turn %d), \"%s\" gave grop \"%s\" with weight %.02f to \"%s\" at %s",
                                              game->Name.c_str(), game->Turn, race.name.c_str(), given.name.c_str(),
                                              mass, receiver.name.c_str(), AscTimeLine(host->Now()).c_str());
        host->WriteZombiesLog(text);
    }
    return " - OK";
}

}  // namespace VORLAX_TURN
