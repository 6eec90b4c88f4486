#pragma once
// Writes the sections of the game master's complete report letter by letter
// through the games manager's section writers. Writer is the games manager
// (or a fake of it); letters without a section are skipped silently.
#include <ostream>
#include <string_view>

#include "server/kernel/Game.h"
#include "server/kernel/ReportLayouts.h"

namespace VORLAX_KERNEL {

template <class Writer>
class GmSectionDispatcher {
public:
    GmSectionDispatcher(Writer* writer, Game* game, std::ostream* stream)
        : m_writer(writer), m_game(game), m_stream(stream) {}

    void operator()(char letter) const {
        Writer& w = *m_writer;
        Game& g = *m_game;
        std::ostream& s = *m_stream;
        switch (letter) {
            case 'A':
                w.WriteTeamsStatus(g, s);
                break;
            case 'f':
                w.WritePlayersTerms(g, s);
                break;
            case 'v':
                w.WriteVotesReport(g, s);
                break;
            case 's':
                w.WriteGmPlayersStatus(g, s);
                break;
            case 'S':
                w.WriteGmSciences(g, s);
                break;
            case 'T':
                w.WriteGmShipTypes(g, s);
                break;
            case 'B':
                w.WriteGmBattles(g, s);
                break;
            case 'b':
                w.WriteGmBombings(g, s);
                break;
            case 'm':
                w.WriteGmMap(g, s);
                break;
            case 'a':
                w.WriteGmProduction(g, s);
                break;
            case 'r':
                w.WriteGmRoutes(g, s);
                break;
            case 'w':
                w.WriteGmPlanets(g, s);
                break;
            case 'p':
                w.WriteGmUninhabitedPlanets(g, s);
                break;
            case 'F':
                w.WriteGmFleets(g, s);
                break;
            case 'g':
                w.WriteGmGroups(g, s);
                break;
            case 'E':
                w.WriteGmExtras(g, s);
                break;
            default:
                break;  // W, e, i, h, P, G, u, t and anything else: nothing here
        }
    }

private:
    Writer* m_writer;
    Game* m_game;
    std::ostream* m_stream;
};

// The sections of the game master's complete report, always in its own layout.
template <class Writer>
void WriteGmSections(Writer& writer, Game& game, std::ostream& stream) {
    GmSectionDispatcher<Writer> dispatch(&writer, &game, &stream);
    for (char c : GmLayout) dispatch(c);
}

}  // namespace VORLAX_KERNEL
