#include <algorithm>
#include <vector>

#include "aiplayer/Filters.h"
#include "aiplayer/RaceAIState.h"

namespace TELD {

namespace {
struct S_CANDIDATE {
    std::shared_ptr<IRace> race;
    float distance = 0;
};
const char* const kAtWar = "{Status}==\"War\" && Right({Name},4)!=\"_RIP\"";
const char* const kAtPeace = "{Status}==\"Peace\" && Right({Name},4)!=\"_RIP\"";
const char* const kOthers = "{Name}!=\"%s\" && Right({Name},4)!=\"_RIP\"";
}  // namespace

void CRaceAIState::RunDiplomacy(IRaceSection& section, IRace& race, int16_t skipPeace) {
    m_needDrive = false;
    const QString others = FormatFilter(kOthers, race.Name());
    auto atWar = section.SelectRaces(QString::fromLatin1(kAtWar));
    auto atPeace = section.SelectRaces(QString::fromLatin1(kAtPeace));
    auto rest = section.SelectRaces(others);
    IRaceCollection& war = Need(atWar);
    IRaceCollection& peace = Need(atPeace);
    IRaceCollection& other = Need(rest);

    // Every race begins the game at war with every other, so peace offered for a grievance below 1 alone would end
    // every war on the first turn and no race would ever meet an enemy. A war is kept for some turns first: each
    // turn of it without harm is remembered (an entry of 0 points), and peace comes once the race has stayed quiet
    // for long enough.
    if (skipPeace == 0)
        for (int i = 1; i <= war.Count(); ++i) {
            IRace& r = Need(war.Item(i));
            const QString name = r.Name();
            if (!(TotalGrievance(name) < 1)) continue;
            if (TurnsRecorded(name) >= kQuietWarTurnsBeforePeace)
                r.DeclarePeace();
            else
                AddGrievance(name, 0);
        }
    for (int i = 1; i <= peace.Count(); ++i) {
        IRace& r = Need(peace.Item(i));
        if (TotalGrievance(r.Name()) > 15) r.DeclareWar();
    }
    std::vector<S_CANDIDATE> candidates;
    for (int i = 1; i <= other.Count(); ++i) {
        auto r = other.Item(i);
        if (Need(r).Eligible() != 0) candidates.push_back({r, r->DistanceTo(race)});
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const S_CANDIDATE& a, const S_CANDIDATE& b) { return a.distance < b.distance; });

    const float counterweight = race.Counterweight();
    const float weight = race.Weight();
    if (!(counterweight < weight * 300 / 2000)) return;

    const S_CANDIDATE* target = nullptr;
    auto search = [&](float bar) {
        for (const S_CANDIDATE& c : candidates)
            if (c.race->Weight() > bar && c.race->Excluded() == 0) return &c;
        return static_cast<const S_CANDIDATE*>(nullptr);
    };
    target = search(weight * 300 * 4 / 2000);
    if (!target) target = search(race.Weight() * 300 / 2000);
    if (!target) target = search(0);

    const float drives = race.DrivesTech();
    const double reach = static_cast<double>(drives) * 40 * 0.75;
    if (target && reach > target->distance && drives > 2) {
        target->race->DeclareWar();
        AddGrievance(target->race->Name(), 16);
        return;
    }
    if (!candidates.empty() && reach < candidates.front().distance) m_needDrive = true;
}

}  // namespace TELD
