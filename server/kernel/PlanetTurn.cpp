// Production, research, bombing, explosions, movement and turbo research of a planet in a turn.
#include <algorithm>
#include <climits>
#include <cmath>

#include "server/kernel/Explosion.h"
#include "server/kernel/Game.h"
#include "server/kernel/KernelRandom.h"
#include "server/kernel/KernelTables.h"

namespace VORLAX_KERNEL {

namespace {
// NaN and both infinities become 0, so one bad division does not spread into stored values.
double Finite(double x) { return std::isfinite(x) ? x : 0.0; }

// Strips a leading '+' under "Turbo-production."; the factor on L.
double TurboFactor(const Game& game, std::string& subject) {
    // The text is changed in place, so callers pass a copy and the planet keeps its '+' for the
    // next turn.
    if (game.IsTurboProduction() && !subject.empty() && subject[0] == '+') {
        subject.erase(0, 1);
        return 2.5;
    }
    return 1.0;
}

// These indexes are the k of GetLevel throughout the file: 0 drive, 1 weapons, 2 shields, 3 cargo.
int TechnologyIndex(const std::string& subject) {
    if (subject == DriveName) return 0;
    if (subject == WeaponsName) return 1;
    if (subject == ShieldsName) return 2;
    if (subject == CargoName) return 3;
    return -1;
}

double ScienceSum(const Science& s) { return s.drive + s.weapons + s.shields + s.cargo; }
}  // namespace

// ---- production ----

void Planet::Produce() {
    Game* g = GetParent();
    if (IsUninhabited() || !g || !GetOwnerRace()) return;
    std::string subject = productionSubject;
    const double f = TurboFactor(*g, subject);
    // Turbo production costs 30% of the industry and the turn's growth. The exact comparison is
    // fine because TurboFactor returns one of two constants.
    if (f != 1.0)
        industry *= 0.7;
    else
        GrowPopulation();
    // Growth may have passed the planet's size: 1000 people on size 1000 become 1080, and this
    // packs 80 of them into 10 colonists. L is not recomputed, so the production below still uses
    // the value from before.
    Settle();
    switch (productionKind) {
        case VORLAX_KERNEL::ProduceCapital:
            ProduceCapital();
            break;
        case VORLAX_KERNEL::ProduceMaterials:
            ProduceMaterials();
            break;
        case ProduceResearch:
            Research(subject, L * f);
            break;
        default:
            break;
    }
}

void Planet::Research(const std::string& subject, double amount) {
    // Used without null tests below: Produce has already checked the game and the owner.
    Game* g = GetParent();
    Race* r = GetOwnerRace();
    int k = TechnologyIndex(subject);
    if (k >= 0) {
        RaiseTechnology(k, amount);
    } else if (g->IsPlanetsMovement() && IsMoveSubject()) {
        // the planet moves instead
    } else if (g->IsTerraformingVersion() && productionSubject == TerraFormingName) {
        Terraform();
    } else if (!(g->IsTurboTechnologies() && HasResearchSubject())) {
        // Reached for a named science. Under turbo technologies a "_" subject is left to
        // ResearchTurbo, so the same L is not spent twice.
        if (const Science* s = r->GetScience(r->FindScience(subject))) {
            // A science without any proportion researches nothing (its shares would be 0/0).
            const Science science = *s;
            const double sum = ScienceSum(science);
            // Shares of 1, 1, 0 and 2 split an amount of 1000 into 250, 250, 0 and 500.
            if (sum > 0)
                for (int t = 0; t < 4; ++t) RaiseTechnology(t, amount * science.GetLevel(t) / sum);
        }
    }
    // Tested after the research, so the turn that lifts cargo to 3 already brings the type. The
    // search by name keeps it from being added twice.
    if (g->HasBombs() && r->cargo >= 3 && r->FindShipType(std::string(BombName)) < 0)
        r->shipTypes.emplace_back(std::string(BombName), 346, 1, 1, 0, 346);
}

void Planet::RaiseTechnology(int k, double amount) {
    Game* g = GetParent();
    auto raise = [&](Race& member, double a) {
        double& level = member.GetLevel(k);
        level += ComputeTechGain(level, a);
        if (k == 0 && g->IsDriveLimitEnabled() && level > 4) level = 4;
    };
    // In a team the amount is shared evenly and each member gains from its own level: 6000 among
    // three gives 2000 each, or 0.4 levels at the linear rate. An owner without a team raises
    // nothing in this mode.
    if (g->IsTeamMode()) {
        Race* r = GetOwnerRace();
        const STeam* team = r ? g->GetTeam(r->team) : nullptr;
        if (!team) return;
        const double n = std::max<size_t>(1, team->members.size());
        for (int32_t m : team->members)
            if (Race* member = g->RaceAt(m)) raise(*member, amount / n);
    } else if (Race* r = GetOwnerRace()) {
        raise(*r, amount);
    }
}

double Planet::ComputeTechGain(double level, double amount) const {
    const Game* g = GetParent();
    if (!g) return 0.0;
    double gain;
    // Each further level costs twice as much: 3000 at level 1 gives log2(1 + 1) + 1 - 1 = 1 level,
    // at level 2 only log2(2 + 1) + 1 - 2 = 0.585. The linear rule gives a level per 5000 at any
    // height. The nonlinear option is asked first and wins over disabled research.
    if (g->IsNonlinearTechnologies())
        gain = std::log2(std::pow(2.0, level - 1) + amount / 3000) + 1 - level;
    else if (g->IsResearchingDisabled())
        gain = 0.0;
    else
        gain = amount / 5000;
    if (g->IsUniverseUnstableNow())
        if (const Race* r = GetOwnerRace()) {
            if (r->favoured && g->IsAcademy()) gain *= 2;
            if (!r->favoured && g->IsSclerosisScientists()) gain /= 2;
        }
    return Finite(gain);
}

void Planet::GrowPopulation() {
    const Game* g = GetParent();
    const Race* r = GetOwnerRace();
    double growth = 1.08;
    if (g && r && g->IsUniverseUnstableNow()) {
        if (r->favoured && g->IsCloning()) growth = 1.16;
        if (!r->favoured && g->IsCastration()) growth = 1.04;
    }
    // Not limited by size here; the Settle that follows in Produce packs the surplus.
    population *= growth;
}

void Planet::ProduceCapital() {
    // A unit of industry takes 5 of L and one of materials. This branch has materials for all of
    // L.
    if (L / 5 < materials) {
        industry += L / 5;
        materials -= L / 5;
    } else {
        // Too few materials: use them up, then spend the rest of L on digging as well, at 1 /
        // resources + 5 a unit. With L 100, materials 5 and resources 1, 75 of L is left after the
        // first 5 units and gives 75 / 6 = 12.5 more.
        L -= materials * 5;
        industry += materials;
        materials = 0;
        // Resources of 0.004 round to 0, which makes the divisor infinite and adds nothing.
        if (resources != 0) industry += Finite(L / (1 / RoundTo2(resources) + 5));
    }
    // Settle has already run this turn, so the rule that industry stays within population is kept
    // here again.
    if (population < industry) {
        capital += industry - population;
        industry = population;
    }
}

void Planet::ProduceMaterials() { materials += L * resources; }

// With size 1000, L 1000 and resources 10, resources fall by 3 to 7 and the size grows to 1100.
// The loss is taken from the old size, so it comes before the growth; Settle comes last to let
// colonists and capital fill the new room.
void Planet::Terraform() {
    materials = 0;
    // The loss grows with the industry; it never takes more than there is.
    if (size > 0) resources = std::max(0.0, resources - resources * 0.3 * L / size);
    size = std::min(size + L * 0.1, 2500.0);
    Settle();
}

// ---- ships ----

void Planet::BuildShips() {
    Game* g = GetParent();
    Race* r = GetOwnerRace();
    if (IsUninhabited() || !g || !r || productionKind != ProduceShips || productionSubject.empty()) return;
    std::string typeName = productionSubject;
    const double f = TurboFactor(*g, typeName);

    // A unit of ship mass takes 10 of L and one of materials, with the same two branches as
    // ProduceCapital. With L 100, no turbo, materials 4 and resources 1, progress grows by 4 + 60
    // / 11, about 9.45.
    if (L / 10 * f < materials) {
        shipProgress += L / 10 * f;
        materials -= L / 10 * f;
    } else {
        const double rest = L * f - materials * 10;
        shipProgress += materials;
        materials = 0;
        if (resources > 0) shipProgress += Finite(rest / (1 / RoundTo2(resources) + 10));
    }

    // Progress is added before the type is looked up, so it stays with the planet when nothing can
    // be built.
    const int typeIndex = r->FindShipType(typeName);
    if (typeIndex < 0) return;
    const ShipType type = r->shipTypes[typeIndex];
    if (type.IsPredefined() && type.heroKind == 0) return;
    const double m = type.GetMass();
    // A massless (or negative) design would build without end.
    if (!(m > 0)) return;
    const double tolerance = g->IsMassProductionBonus() ? 1.0 : 0.005;
    // Progress a little short of one ship is rounded up to it: for mass 10, 9.996 is enough, and
    // with the bonus 9.2 is too.
    if (m > shipProgress && std::fabs(m - shipProgress) <= tolerance) shipProgress = m;
    if (m > shipProgress) return;

    // The small addend turns a quotient such as 2.9999999 into 3 ships. shipProgress can then end
    // a trace below zero.
    const double count =
        std::floor(shipProgress / static_cast<double>(static_cast<float>(m)) + static_cast<double>(0.000001f));
    // Converting a double beyond the int range is undefined, so the count is capped first.
    const int n = count >= INT_MAX ? INT_MAX : static_cast<int>(count);
    shipProgress -= m * n;

    Group group;
    group.SetParent(g);
    group.shipType = typeIndex;
    group.cargoType = 3;
    group.cargoLoad = 0;
    // Origin and destination are both this planet, which is how Move recognises groups to carry
    // along.
    group.origin = group.destination = number;
    group.x = x;
    group.y = y;
    group.distanceLeft = 0;
    group.owner = group.builder = owner;
    group.state = In_Orbit;
    group.ships = n;
    for (int k = 0; k < 4; ++k) {
        const double part = k == 0 ? type.drive : k == 1 ? type.weapons : k == 2 ? type.shields : type.cargo;
        // A part whose mass rounds to 0 gets level 0. The others take the race's level plus its
        // techGain, so gains from turbo research count at once.
        group.GetLevel(k) = RoundTo2(part) == 0 ? 0.0 : r->GetLevel(k) + r->techGain.GetLevel(k);
    }
    if (type.IsPredefined()) {
        group.isHero = 1;
        group.heroKind = type.heroKind;
        group.initialShips = n;
        group.friendsModifier = type.friendsModifier;
        group.enemiesModifier = type.enemiesModifier;
    }
    // From here on a return means that no group appears, although progress and materials are
    // already spent.
    if (!g->IsSpeedAllowed(group.GetOwnSpeed())) return;
    if (g->IsUniverseUnstableNow()) {
        if (r->favoured) {
            if (g->IsGoodQualityOfShips())
                for (int k = 0; k < 4; ++k) group.GetLevel(k) *= 2;
            // Halving the limit before the test avoids overflow when the ships are doubled.
            if (g->IsShipsDuplicator()) group.ships = n > INT_MAX / 2 ? INT_MAX : n * 2;
        } else {
            if (g->IsWalkout()) return;
            if (g->IsBadQualityOfShips())
                for (int k = 0; k < 4; ++k) group.GetLevel(k) /= 2;
        }
    }
    // For these two hero kinds a race has one group at a time: an existing group of the type with
    // ships stops the new one.
    if (type.IsPredefined() && (type.heroKind == 3 || type.heroKind == 4))
        for (const Group& other : r->groups)
            if (other.shipType == typeIndex && other.ships >= 1) return;
    r->AddGroup(group);
}

// ---- bombing ----

bool Planet::SufferBombing(const BombingTable& table) {
    Game* g = GetParent();
    if (IsUninhabited() || !g) return false;
    Race* victim = GetOwnerRace();
    if (!victim) return false;
    // The races are taken by number: the owner notes the planet when its turn
    // comes, the others bomb it if they have an entry. A race without an entry
    // does nothing, so only the entries and the owner are visited.
    const auto perPlanet = table.find(number);
    const std::map<int, BombingEntry>* entries = perPlanet == table.end() ? nullptr : &perPlanet->second;
    // Skips negative race numbers. The default iterator is never compared, because entryLeft tests
    // entries first.
    auto next = entries ? entries->lower_bound(0) : std::map<int, BombingEntry>::const_iterator();
    const int races = g->GetRaceCount();
    bool ownerNoted = false;
    bool bombed = false;
    // Merges the owner into the sorted entries. With owner 2 and entries 1, 2 and 4, race 1 bombs,
    // the owner notes the planet, its own entry is passed over, then race 4 bombs. If race 1 wipes
    // the planet out, owner becomes -1 and the loop ends before the note.
    while (owner != -1) {
        const bool entryLeft = entries && next != entries->end() && next->first < races;
        if (!ownerNoted && (!entryLeft || owner <= next->first)) {
            victim->bombedPlanets.insert(number);
            ownerNoted = true;
            if (entryLeft && next->first == owner) ++next;
            continue;
        }
        if (!entryLeft) break;
        const int i = next->first;
        const BombingEntry& e = next->second;
        ++next;
        if (g->IsAtPeace(i, owner) || e.skip) continue;
        double p = e.power;
        PlanetBombing record;
        record.attacker = i;
        record.victim = owner;
        record.productionSubject = productionSubject;
        // Has to be called before the damage: the record keeps what the planet had when this
        // attacker struck.
        auto snapshot = [&] {
            record.population = population;
            record.industry = industry;
            record.colonists = colonists;
            record.materials = materials;
            record.capital = capital;
        };
        // Annihilation passes over defence and universe events. The planet keeps its capital and
        // materials but almost no size, and later attackers find no owner.
        if (e.annihilate) {
            p = size * 10;
            size = 0.01;
            snapshot();
            record.power = p;
            record.wiped = 1;
            bombings.push_back(record);
            victim->RemoveOwnedPlanet(number);
            Reset(false);
            bombed = true;
            break;
        }
        if (g->IsPlanetDefenceVersion() && size > 0 && p > 0) {
            // Shields 4 on size 1000 give sqrt(4) = 2 and halve the power; on size 4000 the
            // divisor is 1 and the same shields change nothing.
            const double divisor = std::sqrt(victim->GetShields() * 1000 / size);
            // Without shields there is nothing to divide by: the power goes through unchanged.
            if (divisor > 0 && std::isfinite(divisor)) p /= divisor;
        }
        if (g->IsUniverseUnstableNow()) {
            if (victim->favoured && g->IsAbsoluteGroundDefence()) continue;
            if (!victim->favoured && g->IsHiroshima()) p *= 2;
        }
        if (!(p > 0)) continue;
        snapshot();
        record.power = p;
        // The power must exceed both numbers: with 80 people and 20 colonists, 100 wipes the
        // planet out, while exactly 80 kills them all but leaves the owner in place.
        record.wiped = p > std::max(colonists, population) ? 1 : 0;
        // Destroyed industry turns into materials. Each loss is limited to what is there, so no
        // amount goes below 0.
        const double lostIndustry = std::min(industry, p);
        materials += lostIndustry;
        industry -= lostIndustry;
        population -= std::min(population, p);
        colonists -= std::min(colonists, p);
        if (record.wiped) {
            materials += capital;
            capital = 0;
        }
        // Settled after each attacker, so the next one meets the planet as it now stands.
        Settle();
        L = std::max(0.0, GetProductionPower() - spentProduction);
        bombings.push_back(record);
        bombed = true;
        if (record.wiped) {
            // The race is taken from victim and gives the planet up before Reset clears the owner;
            // with owner at -1 the loop then stops.
            victim->RemoveOwnedPlanet(number);
            Reset(false);
        }
    }
    return bombed;
}

// ---- explosions ----

void Planet::ApplyExplosion(Explosion& x) {
    // The parameter x is the explosion here and hides the planet's coordinate of that name.
    const double f = x.fraction;
    const double s0 = size;
    // Size loses half the fraction the rest loses: 0.4 takes size 1000 to 800.
    size = std::max(size - size * f * 0.5, 0.01);
    x.sizeLost = s0 - size;
    // Resources grow as the planet shrinks; a planet without size has nothing to scale.
    const double k = s0 > 0 ? std::pow(0.7, -std::log(s0 / size) / std::log(1.1)) : 1.0;
    // k is the reverse of a full terraforming step: each shrinking by a factor of 1.1 divides
    // resources by 0.7. From size 1100 to 1000, k is 1 / 0.7, about 1.43.
    x.resourcesGained = resources * k - resources;
    resources *= k;
    // Losses are noted from the old amounts, so these lines must stay above the subtractions.
    x.populationLost = population * f;
    x.colonistsLost = colonists * f;
    x.capitalLost = capital * f;
    x.industryLost = industry * f;
    x.materialsLost = materials * f;
    // Noted before Reset can clear it; an uninhabited planet enters -1.
    x.owners.insert(owner);
    population -= population * f;
    colonists -= colonists * f;
    capital -= capital * f;
    industry -= industry * f;
    materials -= materials * f;
    L = std::max(0.0, GetProductionPower() - spentProduction);
    // A remnant this small counts as lost too. An uninhabited planet has no people and so also
    // ends up marked destroyed.
    if (population < 0.01) {
        x.populationLost += population;
        if (Race* r = GetOwnerRace()) r->RemoveOwnedPlanet(number);
        Reset(true);
        x.destroyed = true;
    }
}

// ---- planet movement ----

void Planet::Move() {
    Game* g = GetParent();
    Race* r = GetOwnerRace();
    if (!g || !r) return;
    const Science* science = r->GetScience(r->FindScience(productionSubject));
    if (!science) return;
    // A "Move" science holds a place, not shares: drive and weapons are the x and y of the target
    // as its race counts them.
    PointT<double> target(r->FromRelativeX(science->drive), r->FromRelativeY(science->weapons));
    g->NormalizePoint(target);
    // Drive 2, L 500 and size 500 give 20 * 1 * 0.8 = 16. The last factor slows large planets and
    // stops them at size 2500.
    const double step = size == 0 ? 0.0 : r->GetDrive() * 10 * (L / size) * (1 - size / 2500);
    if (!(step > 0)) return;

    const double distance = g->GetDistance(*this, target);
    // A step longer than the way lands exactly on the target instead of passing it.
    if (step > distance) {
        x = target.x;
        y = target.y;
    } else {
        // The shorter way round along one axis: on a map of size 100, 5 and 95 are 10 apart.
        auto axis = [&](double a, double b) {
            double d = std::fabs(a - b);
            return std::min(d, g->Size - d);
        };
        const double dx = axis(x, target.x);
        const double dy = axis(y, target.y);
        double mx, my;
        if (dx == 0) {
            mx = 0;
            my = step;
        } else {
            // Splits the step in the proportion of dx to dy: with 30, 40 and step 10, mx is 6 and
            // my is 8. A ratio of 0 is handled apart because 1 / ratio is needed below.
            const double ratio = (dy / dx) * (dy / dx);
            if (ratio == 0) {
                mx = step;
                my = 0;
            } else {
                mx = step / std::sqrt(ratio + 1);
                my = step / std::sqrt(1 / ratio + 1);
            }
        }
        const PointT<double> start(x, y);
        double best = distance;
        // dx and dy carry no sign, and the shorter way may cross the map's edge, so all four
        // directions are tried from the start point. The planet moves only if one of them brings
        // it nearer.
        for (const auto& [sx, sy] : {std::pair{-1, -1}, {-1, 1}, {1, -1}, {1, 1}}) {
            PointT<double> candidate(start.x + sx * mx, start.y + sy * my);
            const double d = g->GetDistance(candidate, target);
            if (d < best) {
                best = d;
                x = candidate.x;
                y = candidate.y;
            }
        }
    }
    g->NormalizePoint(*this);

    // Keep clear of the other planets; on a map too crowded to find a place the planet stays where the last push left
    // it.
    int pushes = 0;
    for (int i = 0; i < g->GetPlanetCount(); ++i) {
        if (i == number) continue;
        if (g->GetDistance(*this, g->Planets[i]) < 0.5) {
            // The limit is for the whole scan, not for each neighbour.
            if (pushes == kMaxCollisionPushes) {
                g->TurnLog.push_back("! Planet " + PlanetNumberText(number) + " stays nearer than 0.5 to " +
                                     PlanetNumberText(i) + " after " + std::to_string(pushes) + " pushes");
                break;
            }
            ++pushes;
            x += g->Random.RealBetween(0.3, 0.6);
            y += g->Random.RealBetween(0.3, 0.6);
            g->NormalizePoint(*this);
            // Starts the scan again from planet 0, since a push may bring the planet close to one
            // already checked.
            i = -1;
        }
    }

    for (Race& race : g->Races)
        for (Group& group : race.groups) {
            // Groups resting here, or bound from here to here, move with the planet. Those on
            // their way elsewhere keep their position.
            if (group.origin != number) continue;
            if (group.distanceLeft == 0) {
                group.x = x;
                group.y = y;
            }
            if (group.origin == group.destination) {
                group.distanceLeft = 0;
                group.x = x;
                group.y = y;
            }
        }
}

// ---- turbo research ----

void Planet::ResearchTurbo() {
    Race* r = GetOwnerRace();
    if (IsUninhabited() || !r || productionKind != ProduceResearch || !HasResearchSubject() ||
        productionSubject == TerraFormingName)
        return;
    // The names are compared without regard to ASCII case.
    std::string upper = productionSubject;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    static const char* const kSubjects[] = {"_DRIVE", "_WEAPONS", "_SHIELDS", "_CARGO"};
    for (int k = 0; k < 4; ++k)
        if (upper == kSubjects[k]) {
            double& gain = r->techGain.GetLevel(k);
            // Goes to techGain, not to the level itself: L 5000 adds 3, whatever the gain so far.
            gain += ComputeTurboTechGain(gain, L);
            return;
        }
    if (const Science* s = r->GetScience(r->FindScience(productionSubject))) {
        // The science's shares divide L as they do in Research; with no share at all nothing is
        // gained.
        const double sum = ScienceSum(*s);
        if (!(sum > 0)) return;
        for (int k = 0; k < 4; ++k) {
            double& gain = r->techGain.GetLevel(k);
            gain += ComputeTurboTechGain(gain, L * s->GetLevel(k) / sum);
        }
    }
}

}  // namespace VORLAX_KERNEL
