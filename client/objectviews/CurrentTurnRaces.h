#pragma once
// The race names of a document's current turn, for the mode panels' race
// lists (empty without a document or turn database). Interface thread.
#include <QStringList>

class CGameParts;

QStringList CurrentTurnRaceNames(CGameParts* document);
