#pragma once
// The grouping of a battle protocol's shots into volleys: a volley is the run
// of consecutive shots of one shooter, and a stand-alone shot is always a
// volley of its own. The battle viewer steps through a battle volley by
// volley. Plain values; any thread.
#include <cstdint>
#include <vector>

// A shot of the battle protocol.
struct S_VOLLEYSHOT {
    int32_t shooterRace = 0, shooterGroup = 0;
    int32_t targetRace = 0, targetGroup = 0;
    int32_t result = 0;  // kinds 0 and 2 count as the first counter, others as the second
    int32_t count = 1;
    bool standAlone = false;
};
struct S_VOLLEYTARGET {
    int32_t race = 0, group = 0;
    int32_t first = 0, second = 0;
};
struct S_VOLLEY {
    int32_t shooterRace = 0, shooterGroup = 0;
    std::vector<S_VOLLEYTARGET> targets;
    bool closed = false;
};
void StartVolley(S_VOLLEY& volley, const S_VOLLEYSHOT& shot);
// True when the shot belongs to the volley (and was added).
bool AddShotToVolley(S_VOLLEY& volley, const S_VOLLEYSHOT& shot);
