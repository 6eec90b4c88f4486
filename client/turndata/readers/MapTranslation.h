#pragma once
// The search behind FindTranslation (TurnLinker.h), with the knobs that let
// tests drive each of its two ways through the same inputs.
//
// What is searched: every pair of A's planets (sorted by distance from the
// origin) gives a wrapped difference; B's pairs are looked at in order until
// five of their squared lengths are among A's. The first way answers each of
// B's lengths by itself: the lattice points of that length are tried from
// every planet of A through an index of A's positions, so a map that shares
// most planets is aligned after a handful of look-ups, without A's pair set.
// When many of B's lengths find nothing (maps that share few planets, or
// none), the second way takes over: B's pairs are taken in blocks, each
// block's lengths in a small hash set that all of A's pairs are streamed
// through (past a table of one bit per length first, so only the few pairs
// that may match are looked up). Two blocks take B's pairs as they come, a
// small one, then a larger; after them, A's pair lengths go into a filter of
// bits that rules most other lengths out, and the blocks take only B's pairs
// that pass it. Both ways give the answer of the plain pair-set search, and
// memory stays bounded by the filter (4 MiB at most) and the block, not by
// the square of the planet count.
#include <cstdint>
#include <vector>

#include "client/turndata/readers/TurnLinker.h"

struct S_TRANSLATIONSEARCH {
    enum EWay { Auto, LookupOnly, BlocksOnly };
    EWay way = Auto;
    // B's pairs per block of the second way.
    int64_t blockPairs = int64_t(1) << 18;
    // Eight pairs at a step where the processor can; off, the plain loops.
    bool wideLanes = true;
};

bool FindTranslation(const std::vector<S_MAPPOINT>& a, const std::vector<S_MAPPOINT>& b, float mapSize,
                     S_ALIGNMENT& result, const AlignProgress& progress, int64_t progressBase,
                     const S_TRANSLATIONSEARCH& search);
