#pragma once
// Order lines written from game data for planets selected on the star map:
// peace or war towards their owners, cargo routes from each planet to itself,
// and production of a design fitted to what each planet builds in a number of
// turns (declared first when the race has no ship type of those figures).
// They only read the database; the caller holds its lock. The text is emptied
// first; every line ends with "\n". A file that cannot be mapped gives an
// empty text.
//
// Relation lines address the owners of the selected planets other than the
// own race: the order language reads the own name as every other race.
//
// Names come from reports, other races' reports included. The order language
// reads blank-separated words and has no quoting, so a name that is empty or
// holds a blank, a line break or another control character cannot be written
// into a line: such a name never produces a line (an unnamed planet is written
// as "#" and its number where the game reads planet numbers). A race named
// "your" in any case gets no relation line either: the order would be read as
// one towards every race.
#include <QString>
#include <list>
#include <string>

#include "client/turndata/GameDBRecords.h"
#include "client/turndata/GameFormulas.h"

class CGameDB;

// True when the text can stand as one word of an order line.
bool IsOrderWord(const std::u16string& word);

void MakeRelationOrders(CGameDB& db, bool war, const std::list<S_STORAGELINK>& planets, QString& text);
// Cargo kind 0 CAP, 1 MAT, 2 COL; any other kind writes nothing.
void MakeRouteOrders(CGameDB& db, int cargoKind, const std::list<S_STORAGELINK>& planets, QString& text);
void MakeProductionOrders(CGameDB& db, const S_SHIPTEMPLATE& tpl, const std::list<S_STORAGELINK>& planets,
                          QString& text);
