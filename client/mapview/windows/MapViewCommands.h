#pragma once
// CMapViewCommands: the map window's commands, from the frame's menus and tool bar, the
// map's hot keys, the wheel and the context menu: zooming, the objects' size, the display
// switches, the picks, the status lines, the race colours, the note tools and the
// hand-overs of the selection to the game's other windows.
// Owned by the map window; user-interface thread only.
#include <QObject>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "client/foundation/CommandIds.h"
#include "client/foundation/FontsAndColors.h"
#include "client/script/GameKey.h"
#include "client/turndata/DropRecords.h"

class CZELKView;
class IMapDocument;

// Command ids of the map window (those with hot keys are in the foundation's list).
namespace MAPCMD {
enum : int {
    ZOOM_TO_FIT = 33088,
    RESET_STATUS_LINES = 237,
    ROUTE_PICK = 32849,
    HYPERCAST_ONE = 32853,
    HYPERCAST_MANY = 32854,
    FIND = 33090,
    RACE_COLOURS = 222,
    EDIT_LINE_ONE = 230,
    EDIT_LINE_SEVERAL = 231,
    EDIT_LINE_NONE = 257,
    MOVE_TARGET = 32855,
    PLANETS_TO_VIEW = TABLECMD::SelectedPlanetsToTable,
    PLANETS_TO_VIEW_2 = 32928,
    OWNERS_TO_MAIL = 32852,
    BATTLES_TO_VIEWER = 32862,
    BATTLE_TO_SIMULATOR = 33062,
    BATTLE_TO_SIMULATOR_2 = 33063,
    GROUPS_TO_SIMULATOR = 33064,
    NOTE_EDITING = 33013,    // notes are edited on the map (on and off)
    NOTE_TEXT_TOOL = 33016,  // the text note tool (again: select and move)
    NOTE_ARROW_TOOL = 33017,
};
}

class CMapViewCommands : public QObject {
    Q_OBJECT
public:
    CMapViewCommands(CZELKView& map, IMapDocument& document);

    // Runs a command; false when the command is not the map's or is disabled.
    bool Execute(int command);
    bool IsEnabled(int command) const;
    bool IsChecked(int command) const;
    // One zoom step in or out about the window's middle.
    void ZoomBy(bool in);
    // The chosen colour for the owner races of the selection (the first value of
    // their colour pair when their relation value is not 0, else the second).
    void ApplyRaceColour(const std::vector<std::pair<std::u16string, int32_t>>& races, COLORREF color);

signals:
    // Hand-overs to the document's other windows (the frame opens them when missing):
    // the selected planets to the planets view (7697, 32928) with the key they were read from;
    void planetsToPlanetsView(std::vector<DROP::S_DROPPLANET> planets, S_GAMEKEY key);
    // the owner races of the selected planets, joined with ";", to the mail window (32852);
    void ownersToMail(QString names);
    // the one selected planet's battles to the battle viewer (32862);
    void battlesToViewer(S_STORAGELINK planet, S_GAMEKEY key);
    // the battle of kind 0 or 1 at the first selected planet to the simulator (33062, 33063);
    void battleToSimulator(S_STORAGELINK planet, int battleKind, S_GAMEKEY key);
    // the selection to the dialog that adds groups to the simulator (33064).
    void groupsToSimulator(std::list<S_STORAGELINK> selection, S_GAMEKEY key);

private:
    bool HandOver(int command);
    void RaceColours();

    CZELKView& m_Map;
    IMapDocument& m_Doc;
};
