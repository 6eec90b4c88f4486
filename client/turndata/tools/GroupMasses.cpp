/*
 * Adds up ship mass per planet and race from the report groups, then records for each report
 * planet its number, names and heaviest race in the caller's summary. Groups are scanned first,
 * because the planet pass reads the finished sums by planet link. Both passes work on the newest
 * version of a record and run while the rebuild flag is set.
 */
#include "client/turndata/tools/GroupMasses.h"

#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/ShipFormulas.h"

float GroupMass(const S_GROUPTECHSTATE& g, const S_SHIPTYPERECORD& t) { return float(FORMULA::GroupMass(t, g)); }

bool CollectGroupMasses(CGameDB& db, S_GROUPMASSSUMMARY& summary) {
    if (summary.rebuild == 0) return true;
    CGameDBView view(db, CGameDBView::ReadOnly);
    if (view) {
        std::map<S_STORAGELINK, std::map<S_STORAGELINK, float>> masses;
        view.ForEachDirEntry([&](const S_STORAGELINK&, S_DIRENTRY& entry) {
            if (entry.kind != RK_GROUP || entry.key != kKeyReport) return true;
            const S_PAGEHEADER* page = view.Page(entry.page);
            if (!page) return true;
            const uint16_t used = view.UsedSlots(page);
            for (uint16_t slot = 0; slot < used; ++slot) {
                const S_GROUPTECHSTATE* g = view.Newest<RK_GROUP>(S_STORAGELINK(entry.page, slot));
                // Groups in other states are left out, so their mass does not count for the planet
                // their destination names.
                if (!g || (g->state != GS_INORBIT && g->state != GS_FROMBATTLE)) continue;
                const S_SHIPTYPERECORD* t = view.Newest<RK_SHIPTYPE>(g->shipType);
                if (!t) continue;
                masses[g->destination][g->owner] += GroupMass(*g, *t);
            }
            return true;
        });
        view.ForEachOfKind<RK_PLANET>(kKeyReport, [&](const S_STORAGELINK& link, S_PLANETSTATE*) {
            const S_PLANETSTATE* p = view.Newest<RK_PLANET>(link);
            if (!p) return true;
            S_PLANETMASSENTRY& e = summary.planets[link];
            e.number = p->number;
            if (!S_STORAGELINK(p->name).IsNone()) e.planetName = view.ReadString(p->name);
            if (p->state == 2 && !S_STORAGELINK(p->owner).IsNone()) e.ownerName = view.NameOfRace(p->owner);
            // A planet without counted groups gets an empty map here, so best stays null and the
            // race name is not touched.
            const std::map<S_STORAGELINK, float>& races = masses[link];
            const S_STORAGELINK* best = nullptr;
            // With masses 30, 50 and 50 in link order the second race is kept, since a later one
            // must be strictly heavier.
            float bestMass = 0;
            for (const auto& [race, mass] : races)  // ascending links: the lower link wins a tie
                if (!best || mass > bestMass) {
                    best = &race;
                    bestMass = mass;
                }
            if (best) e.predominantRace = view.NameOfRace(*best);
            return true;
        });
    }
    summary.rebuild = 0;
    return true;
}
