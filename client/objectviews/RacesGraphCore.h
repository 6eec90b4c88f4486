#pragma once
// CRacesGraphCore: what the races graph (view id STRID::RacesGraph) does without a
// window. It compares the races the player chose (kept by the document with
// the chart mode) in the turn the document shows: mode 0 a pie of their
// shares of all votes (a race's votes are its population x 0.001), mode 1
// bars of their numbers of planets. The chart is described in a CGraphModel
// that the pane draws.
//
// UI thread; the turn database is locked only while it is read.
#include <QColor>
#include <string>
#include <vector>

#include "client/foundation/DisplaySettings.h"
#include "client/foundation/StringIds.h"
#include "client/objectviews/GraphModel.h"

struct S_GAMEKEY;

class CGameParts;

class CRacesGraphCore {
public:
    static constexpr int kViewId = STRID::RacesGraph;
    enum EMode : int { MODE_VOTES = 0, MODE_PLANETS = 1 };
    enum ECommand : int { CMD_CHOOSE_RACES = 33114, CMD_VOTES = 33115, CMD_PLANETS = 33116 };
    // Program colours of the graph: the background gradient (top, bottom) and the "Others" segment.
    static constexpr int kTopColor = 9, kBottomColor = 8, kOthersColor = 10;

    struct S_COLORS {
        QColor top, bottom, others;
    };
    // The three program colours of the display settings (null: the built-in ones); a colour
    // they lack is its built-in one.
    static S_COLORS ProgramColors(const CDisplaySettings* display);
    // The pane's first update: title layout and background.
    static void Initialize(CGraphModel& model, const S_COLORS& colors);

    // Draws the document's mode (another mode draws nothing).
    static void Redraw(CGraphModel& model, CGameParts& document, const QColor& others);
    static void DrawVotes(CGraphModel& model, CGameParts& document, const QColor& others);
    static void DrawPlanets(CGraphModel& model, CGameParts& document);
    // A race's whole percentage of the votes, rounded; 0 when there are no votes at all.
    static int Percent(float votes, float total);

    // The graph settings the document keeps with the game.
    static int Mode(const CGameParts& document);
    static void SetMode(CGameParts& document, int mode);
    static std::vector<std::u16string> ChosenRaces(const CGameParts& document);
    static void SetChosenRaces(CGameParts& document, const std::vector<std::u16string>& races);
    // The races the chart shows for the turn of key: the chosen ones, the key's race when none are.
    static std::vector<std::u16string> ShownRaces(const CGameParts& document, const S_GAMEKEY& key);
};
