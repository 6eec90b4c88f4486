#pragma once
// Writes the sections of a race report letter by letter through the games
// manager's section writers. Writer is the games manager (or a fake of it);
// letters it has no section for are skipped silently.
#include <ostream>
#include <string_view>

#include "server/kernel/Race.h"
#include "server/kernel/ReportLayouts.h"

namespace VORLAX_KERNEL {

template <class Writer>
class RaceSectionDispatcher {
public:
    RaceSectionDispatcher(Writer* writer, Race* race, std::ostream* stream)
        : m_writer(writer), m_race(race), m_stream(stream) {}

    void operator()(char letter) const {
        Writer& w = *m_writer;
        Race& r = *m_race;
        std::ostream& s = *m_stream;
        switch (letter) {
            case 'A':
                w.WriteRaceTeamsStatus(r, s);
                break;
            case 'W':
                w.WriteUnstableUniverseAlert(r, s);
                break;
            case 'e':
                w.WriteRaceExplosions(r, s);
                break;
            case 'v':
                w.WriteRaceVote(r, s);
                break;
            case 's':
                w.WritePlayersStatus(r, s);
                break;
            case 'S':
                w.WriteRaceSciences(r, s);
                break;
            case 't':
                w.WriteRaceShipTypes(r, s);
                break;
            case 'T':
                w.WriteForeignShipTypes(r, s);
                break;
            case 'B':
                w.WriteRaceBattles(r, s);
                break;
            case 'b':
                w.WriteRaceBombings(r, s);
                break;
            case 'm':
                w.WriteRaceMap(r, s);
                break;
            case 'i':
                w.WriteIncomingGroups(r, s);
                break;
            case 'h':
                w.WriteRacePlanets(r, s);
                break;
            case 'a':
                w.WriteRaceProduction(r, s);
                break;
            case 'r':
                w.WriteRaceRoutes(r, s);
                break;
            case 'w':
                w.WriteForeignPlanets(r, s);
                break;
            case 'p':
                w.WriteUninhabitedPlanets(r, s);
                break;
            case 'P':
                w.WriteUnidentifiedPlanets(r, s);
                break;
            case 'F':
                w.WriteRaceFleets(r, s);
                break;
            case 'G':
                w.WriteRaceGroups(r, s);
                break;
            case 'g':
                w.WriteForeignGroups(r, s);
                break;
            case 'u':
                w.WriteUnidentifiedGroups(r, s);
                break;
            case 'E':
                w.WriteRaceExtras(r, s);
                break;
            default:
                break;  // 'f' and anything else: nothing in a race report
        }
    }

private:
    Writer* m_writer;
    Race* m_race;
    std::ostream* m_stream;
};

// The sections of a race's report in the order of the layout ("Z" being the
// default layout); nothing at all for a race out of the game.
template <class Writer>
void WriteRaceSections(Writer& writer, Race& race, std::ostream& stream, std::string_view layout) {
    if (race.isOut) return;
    RaceSectionDispatcher<Writer> dispatch(&writer, &race, &stream);
    for (char c : ChooseRaceLayout(layout)) dispatch(c);
}

}  // namespace VORLAX_KERNEL
