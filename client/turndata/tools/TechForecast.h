#pragma once
// How much each technology (drive, weapons, shields, cargo) of a race rises at
// the coming turn from the research of its planets, and the rise that comes
// from the sciences whose name begins with "_". The game's option flags pick
// the linear or the nonlinear rule. The CGameDB forms map their own read-only
// view and find the race by name ("your" in any case is the own race); they
// answer four zeros when the file cannot be mapped or the race is unknown.
// The caller holds the database's lock.
#include <string>

#include "client/turndata/GameDBRecords.h"

class CGameDB;
class CGameDBView;

void ComputeTechForecast(const CGameDBView& view, const S_STORAGELINK& race, float out[4]);
void ComputeSpecialScienceForecast(const CGameDBView& view, const S_STORAGELINK& race, float out[4]);
void GetTechForecast(CGameDB& db, const std::u16string& race, float out[4]);
void GetSpecialScienceForecast(CGameDB& db, const std::u16string& race, float out[4]);
