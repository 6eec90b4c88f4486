/*
 * Bomb explosions gathered during the turn become damage here in one pass. The two Add functions
 * keep one record per planet, race and group. ResolveExplosions then lets nearby bombs go off too,
 * gives the planets around them weaker records, and hands the whole list to planets and races;
 * these stages must keep their order, since each reads the records left by the one before.
 * WriteExplosion and ReadExplosion must agree on the order and width of the fields.
 */
#include "server/turn/Explosions.h"

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "server/kernel/Game.h"
#include "server/turn/OrderArguments.h"

namespace VORLAX_TURN {

using namespace VORLAX_KERNEL;

namespace {

constexpr double kBlastRange = 30.0;

bool SameKey(const Explosion& x, const SLocation& key) { return x.place == key; }

// Planets within the blast range of a planet, the planet itself included, in ascending number.
std::vector<int> PlanetsNear(const Game& game, int planet) {
    std::vector<int> out;
    const Planet* p = game.PlanetAt(planet);
    if (!p) return out;
    // Strictly less, compared as squares: a planet at 29.9 units is near, one at exactly 30 is
    // not.
    for (int i = 0; i < game.GetPlanetCount(); ++i)
        if (game.GetDistance2(*p, game.GetPlanet(i)) < kBlastRange * kBlastRange) out.push_back(i);
    return out;
}

bool IsBombAt(const Game& game, const Group& g, int planet) {
    if (g.ships <= 0 || g.destination != planet || (g.state != In_Orbit && g.state != Upgrade)) return false;
    const ShipType* t = g.GetShipType();
    return t && t->IsBomb();
}

template <class T>
void Put(std::string& out, T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));  // the server runs on little-endian machines only
}

// Reads one value and advances the offset; on false neither changes. The size is compared with the
// offset first because the unsigned subtraction would wrap for an offset past the end.
template <class T>
bool Take(const std::string& in, size_t& offset, T& value) {
    if (in.size() < offset || in.size() - offset < sizeof(T)) return false;
    std::memcpy(&value, in.data() + offset, sizeof(T));
    offset += sizeof(T);
    return true;
}

}  // namespace

Explosion& AddExplosion(Game& game, int planet, int race, int group) {
    const SLocation key(planet, race, group);
    for (Explosion& x : game.Explosions)
        if (SameKey(x, key)) return x;
    game.Explosions.emplace_back(planet, race, group, 0.0, 1.0);
    return game.Explosions.back();
}

void AddBattleExplosion(Game& game, int planet, int race, int group, int attacker) {
    AddExplosion(game, planet, race, group).owners.insert(attacker);
}

void ResolveExplosions(Game& game) {
    if (!game.HasBombs()) return;
    std::set<SLocation> known;
    for (const Explosion& x : game.Explosions) known.insert(x.place);

    const size_t initial = game.Explosions.size();
    for (size_t e = 0; e < initial; ++e) {
        std::vector<SLocation> wave = {game.Explosions[e].place};
        std::vector<int> candidates = PlanetsNear(game, wave.front().planet);
        // Each pass uses the bombs set off by the previous one as its sources. It ends when no new
        // key turns up; known only grows, so a bomb goes off once and the loop must finish.
        for (;;) {
            std::set<SLocation> collected;
            for (int b : candidates)
                for (const Race& race : game.Races)
                    for (const Group& h : race.groups) {
                        if (!IsBombAt(game, h, b)) continue;
                        double k = 0;
                        for (const SLocation& l : wave) {
                            const Planet* lp = game.PlanetAt(l.planet);
                            // The nearest source decides: at 15 units the chance is 1 - 15/30 =
                            // 0.5, halved to 0.25 for a group in upgrade. Beyond 30 units the term
                            // is negative and k stays as it was.
                            if (lp) k = std::max(k, 1 - game.GetDistance(game.GetPlanet(b), *lp) / kBlastRange);
                        }
                        if (h.state == Upgrade) k /= 2;
                        // The number is drawn before known keys are sifted out, so bombs that
                        // already went off use one too; skipping them earlier would shift the
                        // later draws.
                        if (game.Random.RealUpTo(1) < k) collected.insert(SLocation(b, race.number, h.number));
                    }
            std::vector<SLocation> fresh;
            for (const SLocation& key : collected)
                if (!known.count(key)) fresh.push_back(key);
            if (fresh.empty()) break;
            known.insert(fresh.begin(), fresh.end());
            wave = fresh;
            std::set<int> next;
            for (const SLocation& key : fresh)
                for (int p : PlanetsNear(game, key.planet)) next.insert(p);
            candidates.assign(next.begin(), next.end());
        }
    }
    for (const SLocation& key : known) AddExplosion(game, key.planet, key.race, key.group);

    std::set<SLocation> near;
    for (const Explosion& x : game.Explosions)
        for (int p : PlanetsNear(game, x.place.planet)) near.insert(SLocation(p, x.place.race, x.place.group));
    // The bound is taken before blast records are appended; otherwise they would act as sources
    // themselves and carry the blast further than 30 units from the bomb.
    const size_t records = game.Explosions.size();
    for (const SLocation& h : near) {
        if (known.count(h)) continue;
        for (size_t r = 0; r < records; ++r) {
            const SLocation source = game.Explosions[r].place;
            const Planet* from = game.PlanetAt(source.planet);
            const Planet* to = game.PlanetAt(h.planet);
            if (!from || !to) continue;
            const double d = game.GetDistance(*from, *to);
            // The lower bound leaves out a source at the planet itself, which has its full record.
            // A planet 12 units away gets the fraction 1 - 12/30 = 0.6.
            if (!(d > 0 && d <= kBlastRange)) continue;
            const SLocation key(h.planet, source.race, source.group);
            bool exists = false;
            for (const Explosion& x : game.Explosions) exists = exists || SameKey(x, key);
            if (exists) continue;
            game.Explosions.emplace_back(key.planet, key.race, key.group, 0.0, 1 - d / kBlastRange);
            game.Explosions.back().distance = d;
        }
    }

    for (Explosion& x : game.Explosions) {
        if (Planet* p = game.PlanetAt(x.place.planet)) p->ApplyExplosion(x);
        x.owners.erase(-1);  // a free planet has no owner to be hit
        for (Race& race : game.Races) race.SufferExplosion(x);
    }
}

// Three int32 for the key, ten doubles, one byte and an int32 count make 97 bytes, plus 4 for each
// owner: 105 with two. A change of order here needs the same change in the v indexes of
// ReadExplosion.
std::string WriteExplosion(const Explosion& x) {
    std::string out;
    Put<int32_t>(out, x.place.planet);
    Put<int32_t>(out, x.place.race);
    Put<int32_t>(out, x.place.group);
    for (double v : {x.fraction, x.distance, x.sizeLost, x.resourcesGained, x.populationLost, x.colonistsLost,
                     x.capitalLost, x.industryLost, x.materialsLost, x.shipMass})
        Put<double>(out, v);
    Put<uint8_t>(out, x.destroyed ? 1 : 0);
    Put<int32_t>(out, static_cast<int32_t>(x.owners.size()));
    for (int r : x.owners) Put<int32_t>(out, r);
    return out;
}

bool ReadExplosion(const std::string& bytes, size_t& offset, Explosion& x) {
    size_t at = offset;
    int32_t planet = 0, race = 0, group = 0;
    double v[10];
    uint8_t wiped = 0;
    int32_t count = 0;
    if (!Take(bytes, at, planet) || !Take(bytes, at, race) || !Take(bytes, at, group)) return false;
    for (double& d : v)
        if (!Take(bytes, at, d)) return false;
    if (!Take(bytes, at, wiped) || !Take(bytes, at, count)) return false;
    // Dividing the bytes left avoids an overflow in count * 4: with 9 bytes left at most 2 owners
    // pass. The unchecked Take below relies on this test.
    if (count < 0 || static_cast<size_t>(count) > (bytes.size() - at) / sizeof(int32_t)) return false;
    std::set<int> owners;
    for (int32_t i = 0; i < count; ++i) {
        int32_t r = 0;
        Take(bytes, at, r);
        owners.insert(r);
    }
    Explosion read(planet, race, group, v[9], v[0]);
    read.distance = v[1];
    read.sizeLost = v[2];
    read.resourcesGained = v[3];
    read.populationLost = v[4];
    read.colonistsLost = v[5];
    read.capitalLost = v[6];
    read.industryLost = v[7];
    read.materialsLost = v[8];
    read.destroyed = wiped != 0;
    read.owners = std::move(owners);
    x = std::move(read);
    offset = at;
    return true;
}

}  // namespace VORLAX_TURN
