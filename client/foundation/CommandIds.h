#pragma once
// Command ids that more than one layer names: the hot-key tables store them,
// the command registry runs them and the windows handle them, so every layer
// names each by the same constant. Grouped by where a hot key sends them. A
// window's commands that no other layer names stay in that window's own list.

// The standard edit commands, one id each for every view that copies, cuts,
// finds or pastes.
namespace EDITCMD {
enum : int { Copy = 57634, Cut = 57635, Find = 57636, Paste = 57637 };
}

// The game's commands: the windows they open, stepping its turns, sending its orders.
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
    NextView = 7603,    // the keyboard focus to the game's next window
    NextTurn = 32922,
    PreviousTurn = 32923,
    NextTurnItem = 33117,      // forward through the items of the game's turns tree
    PreviousTurnItem = 33118,  // and back
    EndTurn = 32916,           // sends the orders not yet sent with the end of the turn
    Chat = 33046,              // shows the chat window (a command of the frame)
    GamesCleanup = 33065,      // the stored chat histories to delete (a command of the frame)
    SendAllOrders = 262,
    SendNewOrders = 261,
};
}

// Commands of the main window.
namespace FRAMECMD {
enum : int {
    OrderBar = 32812,  // shows or hides the bar
    TurnsBar = 32813,
    NextTurnsBarItem = 33119,
    PreviousTurnsBarItem = 33120,
    FocusMode = 33127,
    CheckNowKey = 32913,     // the hot key's own id of checking for mail now
    CloseWindowKey = 32895,  // the hot key's own id of closing the active window
};
}

// The star map's commands that have hot keys; the map's other commands are
// in its window's list, in the same namespace.
namespace MAPCMD {
enum : int {
    ZOOM_IN = 32791,
    ZOOM_OUT = 32792,
    OBJECTS_GROW = 32793,    // labels and objects 1/0.9 times larger
    OBJECTS_SHRINK = 32794,  // 0.9 times
    GLIDE = 7702,
};
}

// Commands of the console window.
namespace CONSOLECMD {
enum : int { Stop = 7589, Break = 7590, NextHistoryLine = 7591, PreviousHistoryLine = 7592 };
}

// Commands of the table views.
namespace TABLECMD {
enum : int {
    SelectedPlanetsToTable = 7697,  // the map's selected planets to the planets table; the planets' to the calculator
    GroupCommand = 7698,            // the marked groups or ship types to the ship calculator
};
}
