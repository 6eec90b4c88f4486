#pragma once
// The view ids of a game's windows. Each is also the id of the table the
// window shows, of the string that is its caption and of the context its
// state is saved under, so every layer names the window by the same constant.
namespace VIEWID {
enum : int {
    Map = 0,
    ShipCalculator = 40116,
    PlanetCalculator = 40121,
    Incomings = 40122,
    Groups = 40123,
    Planets = 40124,
    Races = 40125,
    Fleets = 40126,
    Bombings = 40127,
    Sciences = 40128,
    ShipTypes = 40129,
    Routes = 40130,
    Teams = 40143,
    Broadcasts = 40144,
    Templates = 40145,
    Mail = 40146,
    Notes = 40147,
    Simulator = 40148,
    Console = 40149,
    BattleViewer = 40150,
    Treaties = 40263,  // the treaties table's id; the game has no other window of it
    Damages = 40467,
};
}
