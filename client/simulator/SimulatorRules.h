#pragma once
// Rules of the simulator's window that need no window: side letters back to
// numbers, the number of a new side, the relations a run starts with, the
// cycle of a relation's state, where a relation's line runs and whether a
// click hits it. Pure functions.
#include <QLineF>
#include <QRect>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/simulator/SimulatorModel.h"

// Side letters to a number, the inverse of GetSideLetters: "" 0, "C" 2, "AA" 26, "BA" 52.
uint8_t GetSideNumber(const std::u16string& letters);

// The number of a new side: one above the highest number in use (0 with
// none); when that passes 255 or is taken, the lowest free number; none when
// all 256 are taken. Never the number of a side that still exists.
std::optional<uint8_t> NewSideNumber(const std::vector<uint8_t>& windows, const SimulatorSides& sides);

// The next state of a clicked relation: 0 -> 1 -> 3 -> 2 -> 0.
int32_t NextRelationState(int32_t state);

// Drops degenerate relations; with none left, one relation "all" for every
// pair of windows (the earlier as from). windows: (window id, side number) in the view's order.
void PrepareRunRelations(std::vector<S_VIEWSIMULATOR_RELATION>& relations,
                         const std::vector<std::pair<int, uint8_t>>& windows);

// The line of a relation between the from and to windows, drawn from the to
// window's facing edge to the from window's; none when the windows overlap.
std::optional<QLineF> RelationLine(const QRect& from, const QRect& to);

// Distance of a point from a relation's line; a click within 10 hits it.
double RelationDistance(const QLineF& line, const QPointF& point);
