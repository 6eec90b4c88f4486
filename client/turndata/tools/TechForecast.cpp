/*
 * Adds up what a race's research planets contribute to four technologies. ForResearchPlanets picks
 * the planets and reports either a science or a single technology with the planet's free
 * production; the two Compute functions turn those points into level gains and sum them. WithRace
 * supplies the view and the race link for the two Get functions. Under the nonlinear rule the
 * output array first holds raw points and is converted to gains only after the walk, so the order
 * of these two steps matters.
 */
#include "client/turndata/tools/TechForecast.h"

#include <QString>
#include <cmath>

#include "client/foundation/Text.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/GameFormulas.h"

namespace {

// Calls fn(free production, science or null, technology index) for every
// research planet of the race, in chain order.
template <typename Fn>
void ForResearchPlanets(const CGameDBView& view, const S_STORAGELINK& race, Fn&& fn) {
    // The planets of all races are walked and filtered by owner. Production 2 needs a science
    // whose record can be found, otherwise the planet contributes nothing.
    view.ForEachOfKind<RK_PLANET>(kKeyReport, [&](const S_STORAGELINK& link, S_PLANETSTATE*) {
        const S_PLANETSTATE* p = view.Newest<RK_PLANET>(link);
        if (!p || p->state != 2 || p->owner != race) return true;
        if (p->production == 2 && !S_STORAGELINK(p->productionTarget).IsNone()) {
            if (const S_SCIENCERECORD* s = view.Newest<RK_SCIENCE>(p->productionTarget))
                fn(float(p->freeProduction), s, -1);
        } else if (p->production == 3 && p->productionTech >= 0 && p->productionTech < 4) {
            // The test above keeps the index within 0 to 3, so the receiver can use it on an array
            // of four unchecked.
            fn(float(p->freeProduction), nullptr, int(p->productionTech));
        }
        return true;
    });
}

bool StartsWithNoCase(const std::u16string& text, const char16_t* prefix) {
    const QString p = QString::fromUtf16(prefix);
    return QString::fromStdU16String(text).startsWith(p, Qt::CaseInsensitive);
}

// The science's points split by its proportions (all 0 when they add up to 0).
FourBlocks SciencePoints(const S_SCIENCERECORD& s, float points) {
    // With shares 1, 1, 2, 0 and 100 points the result is 25, 25, 50, 0.
    const FourBlocks weights{s.shares[0], s.shares[1], s.shares[2], s.shares[3]};
    FourBlocks out{};
    SplitByWeights(weights, points, out);
    return out;
}

float Hundredths(double v) { return RoundToHundredths(float(v)); }

}  // namespace

void ComputeTechForecast(const CGameDBView& view, const S_STORAGELINK& race, float out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = 0;
    const uint32_t f = view.Options();
    // Both bits are needed; with either one missing the linear rule applies.
    const bool nonlinear = (f & 0x2u) && (f & 0x4000u);
    ForResearchPlanets(view, race, [&](float L, const S_SCIENCERECORD* s, int tech) {
        if (s) {
            const std::u16string name = view.ReadString(s->name);
            // These exclusions hold only with bit 0x2 set, and a return skips just this planet.
            // The last test matters only while bit 0x40000 is clear, since the first one already
            // drops names beginning with an underscore.
            if (f & 0x2u) {
                if ((f & 0x40000u) && !name.empty() && name[0] == u'_') return;
                if ((f & 0x100u) && StartsWithNoCase(name.substr(0, 4), u"Move") && name.size() >= 4) return;
                if ((f & 0x1000u) &&
                    QString::fromStdU16String(name).compare(QLatin1String("_Terraforming"), Qt::CaseInsensitive) == 0)
                    return;
            }
            // The nonlinear curve cannot be applied planet by planet, because its result depends
            // on the total, so raw points are gathered here.
            if (nonlinear) {
                const FourBlocks add = SciencePoints(*s, L);
                for (int i = 0; i < 4; ++i) out[i] += add[i];
            } else {
                // Linear rule: 1000 points are worth 0.2 levels, split by the shares. Rounding is
                // done per planet before adding, so the sum can differ from a total rounded once.
                FourBlocks share = SciencePoints(*s, float(double(L) * 0.0002)), rounded{};
                RoundTechLevels(share, rounded);
                for (int i = 0; i < 4; ++i) out[i] += rounded[i];
            }
        } else {
            out[tech] += nonlinear ? L : Hundredths(double(L) * 0.0002);
        }
    });
    if (!nonlinear) return;
    const S_RACESTATE* r = view.Newest<RK_RACE>(race);
    for (int k = 0; k < 4; ++k) {
        // Written as a negated test so that NaN also ends as 0 and never reaches the logarithm.
        if (!(out[k] > 0)) {
            out[k] = 0;
            continue;
        }
        const double level = r ? double(r->tech[k]) : 0.0;
        // Points count less the higher the level. 3000 points at level 1 give log2(1 + 1) + 1 - 1
        // = 1 whole level, but at level 2 only log2(2 + 1) + 1 - 2, about 0.585. This result is
        // not rounded.
        out[k] = float(std::log2(std::exp2(level - 1) + double(out[k]) / 3000.0) + 1 - level);
    }
}

// Counts only sciences, not direct research, at three times the linear rate and without looking at
// the option flags: 1000 points are worth 0.6 levels in all. Unlike the linear rule above, the
// gains are summed unrounded and rounded once at the end.
void ComputeSpecialScienceForecast(const CGameDBView& view, const S_STORAGELINK& race, float out[4]) {
    FourBlocks sum{};
    ForResearchPlanets(view, race, [&](float L, const S_SCIENCERECORD* s, int) {
        if (!s) return;
        const std::u16string name = view.ReadString(s->name);
        if (name.empty() || name[0] != u'_') return;
        const FourBlocks add = SciencePoints(*s, float(double(L) * 0.0002 * 3));
        for (int i = 0; i < 4; ++i) sum[i] = float(double(sum[i]) + double(add[i]));
    });
    FourBlocks rounded{};
    RoundTechLevels(sum, rounded);
    for (int i = 0; i < 4; ++i) out[i] = rounded[i];
}

namespace {
// The zeros are written first so that both early returns leave a defined answer. fn runs while the
// view is still open, and only with a race link that was found.
template <typename Fn>
void WithRace(CGameDB& db, const std::u16string& race, float out[4], Fn&& fn) {
    for (int i = 0; i < 4; ++i) out[i] = 0;
    CGameDBView view(db, CGameDBView::ReadOnly);
    if (!view) return;
    S_STORAGELINK link;
    if (!view.FindRace(race, link)) return;
    fn(view, link, out);
}
}  // namespace

void GetTechForecast(CGameDB& db, const std::u16string& race, float out[4]) {
    WithRace(db, race, out, [](CGameDBView& v, const S_STORAGELINK& l, float* o) { ComputeTechForecast(v, l, o); });
}

void GetSpecialScienceForecast(CGameDB& db, const std::u16string& race, float out[4]) {
    WithRace(db, race, out,
             [](CGameDBView& v, const S_STORAGELINK& l, float* o) { ComputeSpecialScienceForecast(v, l, o); });
}
