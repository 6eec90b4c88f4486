#pragma once
// The fixed words of a turn report and the values they stand for. Lookups are
// over constant tables, so any thread may use them.
#include <string_view>

// "in_orbit" 0, "launched" 1, "in_space" 2, "upgrade" 3, "transfer_status" and
// "transferred" 10, any other word 6 (any case).
int GroupStateFromWord(std::string_view word);
// "normal" and "dead" 0, "immortal" 1, "artefact" 2 (exact); -1 for any other word.
int HeroKindFromWord(std::string_view word);
// "lost" 1 ... "opposition" 7 (any case); 0 for any other word.
int FinalStateFromWord(std::string_view word);
// "war" 0, "peace" 1, anything else 2 (any case).
int RelationFromWord(std::string_view word);
// "cap" 0, "mat" 1, "col" 2, anything else 3 (any case).
int CargoFromWord(std::string_view word);
// "in_battle" 4, "out_battle" 5, anything else 0 (any case).
int BattleGroupStateFromWord(std::string_view word);
// "destroyed" 0, "shields" 1, "captured" 2 (any case); -1 for any other word.
int ShotResultFromWord(std::string_view word);
// The month of the report's date line: 0-11 from the first three letters of
// an English month word in any case; 12 when unknown.
int ParseMonthName(std::string_view word);
