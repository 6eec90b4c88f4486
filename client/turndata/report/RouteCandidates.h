#pragma once
// The two database steps of the route guess for unidentified groups: copy the
// planets and the points out of a turn database, and store, for each point,
// the (up to) five nearest planet pairs between which its groups may travel.
// The search for candidate lines between the two steps runs on the copies,
// with the database's lock released; each step runs under that lock.
#include <cstdint>
#include <functional>
#include <vector>

#include "client/turndata/GameDBRecords.h"
#include "client/turndata/GameFormulas.h"

class CGameDB;

struct S_ROUTEPLANET {
    float x = 0, y = 0;
    S_STORAGELINK link;
};

struct S_ROUTEPOINT {
    float x = 0, y = 0;
    S_STORAGELINK link;                 // its unidentified-group record
    std::vector<S_MAPLINE> candidates;  // lines passing near the point, their distance filled in
};

// Planets in chain order (position of the newest copy, link of the record)
// and unidentified-group points with empty candidate lists. False when the
// file cannot be mapped.
bool CollectRouteInputs(CGameDB& db, std::vector<S_ROUTEPLANET>& planets, std::vector<S_ROUTEPOINT>& points);

// Writes the nearest five candidates of each point (sorted by their distance
// from the point) and the candidate count, then marks the header's route
// candidates as computed. Slots beyond the count keep what they held. False
// when the file cannot be mapped or has no header record.
bool StoreRouteCandidates(CGameDB& db, std::vector<S_ROUTEPOINT>& points);

// Told how far the search got, in pairs of planets tested so far (counted as
// the pair loop would, from 0 up to n(n-1)/2); answering false abandons it.
using RouteProgress = std::function<bool(int64_t pairsTested)>;

// Appends to each point's candidates every line between two planets i < j
// (MakeMapLine) on which the point lies (IsPointOnMapLine, the line's
// distance filled in), the lines of a point in pair order (i, then j). For
// each point only the planets near the line through it are tested, so the
// search grows with points x planets x log(planets), not with the pairs.
// False when abandoned (the candidates are then incomplete).
bool FindRouteCandidates(const std::vector<S_ROUTEPLANET>& planets, std::vector<S_ROUTEPOINT>& points, bool noWrap,
                         float size, const RouteProgress& progress = {});

// The same result by testing every pair against every point.
bool FindRouteCandidatesByPairs(const std::vector<S_ROUTEPLANET>& planets, std::vector<S_ROUTEPOINT>& points,
                                bool noWrap, float size, const RouteProgress& progress = {});
