#pragma once
// The hypercast request a planet pick on the map hands to the mail window:
// the planet the message goes out from, the planets it goes to, the game and
// the turn they were read from. Built from the document's selection and the
// turn's database; plain values.
#include <array>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "client/script/GameKey.h"
#include "client/turndata/DropRecords.h"

class CGameDB;

struct S_HYPERCASTREQUEST {
    DROP::S_DROPPLANET from;
    std::vector<DROP::S_DROPPLANET> to;
    std::u16string text;
    std::u16string gameName;
    S_GAMEKEY key;
};

// One planet (the pick of one: exactly one selected object) or every selected
// planet other than the sender (the pick of several). None when the pick of
// one has not exactly one selected object, the pick of several an empty
// selection, or when nothing could be read. Unnamed planets get "#" and their number.
std::optional<S_HYPERCASTREQUEST> BuildHypercastRequest(CGameDB& db, const S_GAMEKEY& key,
                                                        const std::u16string& gameName, const DROP::S_DROPPLANET& from,
                                                        const std::list<S_STORAGELINK>& selection, bool several);

// The planet move target's pick: every selected object read as a planet, and
// the send speeds of the key's race's groups at the last planet read (the
// smallest loaded, the smallest current, the largest empty; all 0 without groups).
struct S_MOVETARGETPICK {
    std::vector<DROP::S_DROPPLANET> planets;
    std::array<float, 3> speeds{0, 0, 0};
};
S_MOVETARGETPICK BuildMoveTargetPick(CGameDB& db, const S_GAMEKEY& key, const std::list<S_STORAGELINK>& selection);

// What the picked planets make of a move target at (x, y) while the pointer looks for one:
// the slowest and fastest travel of a turn, the fewest and most turns (a started turn
// counts whole), the nearest and farthest distance. Distances go round the map unless the
// game's options (bit 0x4) make it plain; options bit 0x10 without 0x10000 is the light
// mix of the travel. None without planets.
struct S_MOVETARGETREACH {
    float minSpeed = 0, maxSpeed = 0;
    int minTurns = 0, maxTurns = 0;
    float minDistance = 0, maxDistance = 0;
};
std::optional<S_MOVETARGETREACH> MeasureMoveTarget(const std::vector<DROP::S_DROPPLANET>& planets, float x, float y,
                                                   float mapSize, uint32_t options);

// The planets of another turn that stand for the remembered ones: the same planet
// numbers. Locks the current database first, then the remembered one.
std::list<S_STORAGELINK> CarrySelection(CGameDB& current, CGameDB& remembered, const std::list<S_STORAGELINK>& links);

// The owner races of the selected planets, each once, in the order met: name and relation value.
std::vector<std::pair<std::u16string, int32_t>> CollectSelectedRaces(CGameDB& db,
                                                                     const std::list<S_STORAGELINK>& selection);

// The owner races of the selected planets that are owned (ownership value 2), each
// once in the order met, joined with ";"; empty when none.
std::u16string CollectOwnerNames(CGameDB& db, const std::list<S_STORAGELINK>& selection);
// Every selected object that reads as a planet.
std::vector<DROP::S_DROPPLANET> ReadSelectedPlanets(CGameDB& db, const std::list<S_STORAGELINK>& selection);
