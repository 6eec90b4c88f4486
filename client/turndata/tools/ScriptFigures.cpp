/*
 * Computes single figures about a planet or a race, as they stand or some turns ahead. The public
 * overloads turn a number or name into an S_PLANETARG and hand it to one shared worker. WithPlanet
 * opens the view, resolves the planet and passes on a copy, while ForRaceGroups supplies a race's
 * groups. Forecasts run on local variables, so nothing is written back, and whatever cannot be
 * found gives 0.
 */
#include "client/turndata/tools/ScriptFigures.h"

#include <QString>
#include <algorithm>
#include <functional>
#include <optional>

#include "client/foundation/Text.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/ShipFormulas.h"

namespace {

// byNumber decides which of the other two fields is used for the lookup.
struct S_PLANETARG {
    bool byNumber = false;
    int32_t number = 0;
    std::u16string name;
};

S_PLANETARG ByNumber(int32_t n) { return S_PLANETARG{true, n, {}}; }
S_PLANETARG ByName(const std::u16string& s) { return S_PLANETARG{false, 0, s}; }

// Runs fn(view, planet link, newest planet copy) inside a view; 0 when the
// view or the planet is missing.
template <typename T, typename Fn>
T WithPlanet(CGameDB& db, const S_PLANETARG& arg, Fn&& fn) {
    CGameDBView view(db, CGameDBView::ReadOnly);
    if (!view) return T(0);
    S_STORAGELINK link;
    if (arg.byNumber)
        view.FindPlanetByNumber(arg.number, link);
    else
        view.FindPlanet(arg.name, link);
    // The lookup's own result is not tested; a link without a planet copy ends here.
    const S_PLANETSTATE* p = view.Newest<RK_PLANET>(link);
    if (!p) return T(0);
    const S_PLANETSTATE planet = *p;
    return fn(view, link, planet);
}

// The cast comes before the cap, so -1 becomes 65535 and then 255, while 65536 becomes 0.
int Turns(int32_t turns) { return std::min<int>(uint16_t(turns), 255); }

double Production(uint32_t options, double pop, double ind) { return FORMULA::Production(options, pop, ind); }

// Adds up the attack of the bombing records for this planet, in double until the end; 0 when there
// are none.
float Bombing(CGameDB& db, const S_PLANETARG& arg) {
    return WithPlanet<float>(db, arg, [](CGameDBView& view, const S_STORAGELINK& link, const S_PLANETSTATE&) {
        double sum = 0;
        view.ForEachOfKind<RK_BOMBING>(kKeyReport, [&](const S_STORAGELINK&, S_BOMBINGRECORD* b) {
            if (b->planet == link) sum += b->attack;
            return true;
        });
        return float(sum);
    });
}

// Population grows by 8 percent a turn up to the planet's size, and an eighth of the excess
// becomes colonists. With size and population 1000 and 10 colonists, one turn gives 1080, an
// excess of 80 and 20 colonists.
float Colonists(CGameDB& db, const S_PLANETARG& arg, int32_t turns) {
    const int n = Turns(turns);
    return WithPlanet<float>(db, arg, [n](CGameDBView&, const S_STORAGELINK&, const S_PLANETSTATE& p) {
        float col = p.colonists, pop = p.population;
        const float size = p.size;
        for (int i = 0; i < n; ++i) {
            // Rounded back to float every turn; carrying doubles through the loop could change the
            // last digits of the result.
            pop = float(double(pop) * 1.08);
            if (pop > size) {
                col = float(double(col) + (double(pop) - double(size)) * 0.125);
                pop = size;
            }
        }
        return col;
    });
}

// Each turn runs in a fixed order: production, growth, capital into industry, new industry,
// surplus back into capital. Every step uses what the one before left, so swapping them changes
// the forecast.
float Capital(CGameDB& db, const S_PLANETARG& arg, int32_t turns) {
    const int n = Turns(turns);
    return WithPlanet<float>(db, arg, [n](CGameDBView& view, const S_STORAGELINK&, const S_PLANETSTATE& p) {
        const uint32_t options = view.Options();
        float cap = p.capital, mat = p.materials, ind = p.industry, pop = p.population;
        const float size = p.size;
        const float r = RoundToHundredths(p.resources);
        for (int i = 0; i < n; ++i) {
            // The first turn takes the stored free production. Later turns compute it from
            // population and industry before this turn's growth.
            const float prod = i == 0 ? float(p.freeProduction) : float(Production(options, pop, ind));
            pop = float(double(pop) * 1.08);
            if (pop > size) {
                cap = float(double(cap) + (double(pop) - double(size)) * 0.125);
                pop = size;
            }
            // Capital fills industry only up to the population: with population 500, industry 450
            // and capital 80, 50 move over and 30 remain.
            if (ind < pop && cap > 0) {
                const float u = std::min(pop - ind, cap);
                cap -= u;
                ind += u;
            }
            // A unit of industry takes 5 production and 1 material. Production 100 can thus make
            // 20, and with 30 materials in stock 10 are left.
            const float c = float(double(prod) * 0.2);
            if (mat > c) {
                ind += c;
                mat -= c;
            } else {
                // With only 8 materials, 40 of 100 production use them up and 60 remain. At
                // resources 1 a unit then costs 1 to mine and 5 to build, so 60 / 6 = 10 more, 18
                // in all.
                const float q = float(double(prod) - 5.0 * double(mat));
                ind += mat;
                mat = 0;
                // Without resources nothing can be mined, and the check also keeps 1 / r defined.
                if (r > 0) ind = float(double(ind) + double(q) / (1.0 / double(r) + 5.0));
            }
            // Industry may not exceed the population; the surplus is kept as capital.
            if (ind > pop) {
                cap += ind - pop;
                ind = pop;
            }
        }
        return cap;
    });
}

float MassProduction(CGameDB& db, const S_PLANETARG& arg, int32_t turns) {
    const int n = Turns(turns);
    return WithPlanet<float>(db, arg, [n](CGameDBView& view, const S_STORAGELINK&, const S_PLANETSTATE& p) {
        const uint32_t options = view.Options();
        // Without this flag the result is 0, since the later turns compute production from the
        // options.
        if (!(options & GO_OPTIONSREAD)) return 0.0f;
        float mat = p.materials;
        const float r0 = p.resources;
        const float r = RoundToHundredths(r0);
        // One turn of building from prod: 10 production per unit of mass, the
        // missing material mined at 1/r production per unit.
        auto build = [&](float prod) {
            // Production 100 could build mass 10. With only 4 materials, 60 production remain, and
            // at resources 1 they add 60 / 11, about 5.45, for 9.45 in all. The stock in mat is
            // shared by the calls, so what one turn uses is missing in the next.
            const float w = float(double(prod) * 0.1);
            if (mat > w) {
                mat -= w;
                return double(w);
            }
            const float q = float(double(prod) - 10.0 * double(mat));
            double made = mat;
            mat = 0;
            // Both values are tested because a small positive r0 can round to an r of 0.
            if (r0 > 0 && r > 0) made += double(q) / (1.0 / double(r) + 10.0);
            return made;
        };
        // The first turn is built before n is looked at, so 0 turns and 1 turn give the same mass.
        float result = float(build(p.freeProduction));
        if (n < 2) return result;
        float pop = p.population;
        const float ind = p.industry, size = p.size;
        for (int i = 1; i < n; ++i) {
            // Only the population grows here, capped at size; industry stays at its stored value
            // through the forecast.
            pop = std::min(float(double(pop) * 1.08), size);
            result = float(double(result) + build(float(Production(options, pop, ind))));
        }
        return result;
    });
}

// Walks the groups of a race's chain (newest copies) and their ship types.
template <typename Fn>
void ForRaceGroups(CGameDBView& view, const std::u16string& race, Fn&& fn) {
    S_STORAGELINK raceLink;
    const S_RACESTATE* r = view.FindRace(race, raceLink);
    if (!r) return;
    view.ForEach<RK_GROUP>(r->groups, [&](const S_STORAGELINK& l, S_GROUPTECHSTATE*) {
        // The ship type may be null and no state is filtered out, so each fn has to check for
        // itself. An unknown race simply yields no calls.
        if (const S_GROUPTECHSTATE* g = view.Newest<RK_GROUP>(l)) fn(*g, view.Newest<RK_SHIPTYPE>(g->shipType));
        return true;
    });
}

float GroupSpeed(CGameDB& db, const S_PLANETARG& arg, const std::u16string& race, bool slowest) {
    return WithPlanet<float>(db, arg, [&](CGameDBView& view, const S_STORAGELINK& link, const S_PLANETSTATE&) {
        // Empty until a group qualifies, so the first speed is taken whatever its value.
        std::optional<double> best;
        ForRaceGroups(view, race, [&](const S_GROUPTECHSTATE& g, const S_SHIPTYPERECORD* t) {
            // Counts groups whose destination is this planet, leaving out launched, in-space and
            // transferred ones, those of unknown type and those with a drive below 1.
            if (!t || g.destination != link || g.state == GS_LAUNCHED || g.state == GS_INSPACE ||
                g.state == GS_TRANSFERRED || t->drive < 1)
                return;
            // The slowest ship carries a full hold, the fastest none.
            const double speed = slowest ? FORMULA::FullSpeed(*t, g) : FORMULA::EmptySpeed(*t, g.tech[0]);
            if (!best || (slowest ? speed < *best : speed > *best)) best = speed;
        });
        return float(best.value_or(0.0));
    });
}

}  // namespace

float GetBombingTotal(CGameDB& db, int32_t n) { return Bombing(db, ByNumber(n)); }
float GetBombingTotal(CGameDB& db, const std::u16string& s) { return Bombing(db, ByName(s)); }
float GetCapAfterTurns(CGameDB& db, int32_t n, int32_t t) { return Capital(db, ByNumber(n), t); }
float GetCapAfterTurns(CGameDB& db, const std::u16string& s, int32_t t) { return Capital(db, ByName(s), t); }
float GetColAfterTurns(CGameDB& db, int32_t n, int32_t t) { return Colonists(db, ByNumber(n), t); }
float GetColAfterTurns(CGameDB& db, const std::u16string& s, int32_t t) { return Colonists(db, ByName(s), t); }
float GetMassProduction(CGameDB& db, int32_t n, int32_t t) { return MassProduction(db, ByNumber(n), t); }
float GetMassProduction(CGameDB& db, const std::u16string& s, int32_t t) { return MassProduction(db, ByName(s), t); }
// The last argument chooses the extreme: true for the slowest, false for the fastest.
float GetMinGroupSpeed(CGameDB& db, int32_t n, const std::u16string& race) {
    return GroupSpeed(db, ByNumber(n), race, true);
}
float GetMinGroupSpeed(CGameDB& db, const std::u16string& s, const std::u16string& race) {
    return GroupSpeed(db, ByName(s), race, true);
}
float GetMaxGroupSpeed(CGameDB& db, int32_t n, const std::u16string& race) {
    return GroupSpeed(db, ByNumber(n), race, false);
}
float GetMaxGroupSpeed(CGameDB& db, const std::u16string& s, const std::u16string& race) {
    return GroupSpeed(db, ByName(s), race, false);
}

int32_t GetGroupsCount(CGameDB& db, const std::u16string& race) {
    CGameDBView view(db, CGameDBView::ReadOnly);
    if (!view) return 0;
    int32_t count = 0;
    // Adds 1 for each group not gone, including those whose ship type is missing.
    ForRaceGroups(view, race, [&](const S_GROUPTECHSTATE& g, const S_SHIPTYPERECORD*) { count += g.state != GS_GONE; });
    return count;
}

float GetRaceMass(CGameDB& db, const std::u16string& planetName, const std::u16string& race) {
    // An empty planet name asks for the whole race, answered from the mass stored in its record
    // and not by summing groups.
    if (planetName.empty()) {
        CGameDBView view(db, CGameDBView::ReadOnly);
        if (!view) return 0;
        S_STORAGELINK link;
        if (!view.FindRace(race, link)) return 0;
        const S_RACESTATE* r = view.Newest<RK_RACE>(link);
        return r ? float(r->groupMass) : 0.0f;
    }
    return WithPlanet<float>(db, ByName(planetName),
                             [&](CGameDBView& view, const S_STORAGELINK& link, const S_PLANETSTATE&) {
                                 double sum = 0;
                                 ForRaceGroups(view, race, [&](const S_GROUPTECHSTATE& g, const S_SHIPTYPERECORD* t) {
                                     // Only the destination is compared, not the state, so a group
                                     // still in flight to the planet adds its mass too.
                                     if (!t || g.destination != link) return;
                                     sum += FORMULA::GroupMass(*t, g);
                                 });
                                 return float(sum);
                             });
}

float GetRaceMassAt(CGameDB& db, int32_t planetNumber, const std::u16string& race) {
    // Planet 12 is looked up under the name "#12". The text is never empty, so this cannot fall
    // into the whole-race case.
    return GetRaceMass(db, u"#" + QString::number(planetNumber).toStdU16String(), race);
}
