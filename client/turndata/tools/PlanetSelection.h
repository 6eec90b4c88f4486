#pragma once
// Carrying a planet selection from one turn's database to another's: planets
// keep their numbers from turn to turn while their places in the files differ.
// The caller holds both databases' locks (the target's first).
#include <QString>
#include <list>

#include "client/turndata/GameDBRecords.h"

class CGameDB;

struct S_SELECTEDPLANET {
    S_STORAGELINK link;
    QString text;
};

// Appends, in the target's chain order, every target planet whose number is
// that of a listed source planet (each once, with an empty text). Nothing
// when either file cannot be mapped.
void MatchPlanetsByNumber(CGameDB& target, CGameDB& source, const std::list<S_STORAGELINK>& sourcePlanets,
                          std::list<S_SELECTEDPLANET>& selection);
