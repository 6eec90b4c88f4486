#pragma once
// Small game formulas the parser and the post-import steps use that no other
// library of the client offers yet. Pure functions over copied records.
#include "client/turndata/GameDBRecords.h"

class CGameDBView;

// Empty mass of one ship: drive + (armament + 1) x weapons x 0.5 + shields + cargo.
float CalcShipTypeMass(const S_SHIPTYPERECORD& type);
// True when some group of any race, at its newest copy and in a state other
// than launched and in space, stands at or is bound for the planet.
bool IsGroupAtPlanet(CGameDBView& view, const S_STORAGELINK& planet);

// ---- Pending: the turn data library's game formulas -----------------------------------
float PendingShipSpeed(const S_SHIPTYPERECORD& type, const S_GROUPTECHSTATE& group);
double PendingWrappedDistanceSquared(float x1, float y1, float x2, float y2, float mapSize);
void PendingMoveTowardsWrapped(float fromX, float fromY, float toX, float toY, float distance, float mapSize,
                               float& x, float& y);
