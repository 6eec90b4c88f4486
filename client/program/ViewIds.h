#pragma once
// The view ids of a game's windows and the ids of the game's commands that
// open them or step its turns.
#include "client/foundation/ViewIds.h"

namespace GAMECMD {
enum : int {
    Map = 32824,
    ShipCalculator = 32825,
    PlanetCalculator = 32841,
    Incomings = 32832,
    Groups = 32828,
    Planets = 32827,
    Races = 32826,
    Fleets = 32829,
    Bombings = 32831,
    Sciences = 32833,
    ShipTypes = 32834,
    Routes = 32835,
    Teams = 32846,
    Broadcasts = 32836,
    Templates = 32838,
    Mail = 32837,
    Notes = 32839,
    Simulator = 32820,
    Console = 32845,
    BattleViewer = 32830,
    Damages = 33124,
    Treaties = 33128,   // a command of its own for the treaties window
    CloseGame = 33010,  // closes the active game, asking what the game's server kind asks
    NextTurn = 32922,
    PreviousTurn = 32923,
    EndTurn = 32916,       // sends the orders not yet sent with the end of the turn
    Chat = 33046,          // shows the chat window (a command of the frame)
    GamesCleanup = 33065,  // the stored chat histories to delete (a command of the frame)
    SendAllOrders = 262,
    SendNewOrders = 261,
};
}
