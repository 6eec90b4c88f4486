#pragma once
// The private window messages between the object views and their neighbours
// (carried as CWindowMessage events).
#include "client/widgets/WindowMessages.h"

// The planets table tells the windows of its frame which planets are marked
// (lParam: a const S_MARKEDROWS*, valid during the call).
constexpr int WM_PLANETSMARKED = 7608;
// The races table tells the windows of its frame which races are marked (the same form).
constexpr int WM_RACESMARKED = 7609;
// Races or planets dropped on the ship types table (wParam: a const
// S_MARKEDROWS*, lParam: the vector of DROP::S_DROPRACE or DROP::S_DROPPLANET).
constexpr int WM_RACESDROPPED = 7594;
// A table view refills (no parameters).
constexpr int WM_REFILLVIEW = 7421;
