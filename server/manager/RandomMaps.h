#pragma once
// Random maps of new games: home worlds for the races (and two secondary
// worlds each with option '3'), super, big, rich, normal and trash planets,
// scattered over the wrapping square so that home worlds keep their distance.
// One call is one attempt: it fills the game's planet vector afresh and
// returns false when something cannot be placed (the game builders try again,
// up to 1000 times, and let only the last attempt log its reason).
//
// Draws come from the kernel's shared generator (seeded once per process, or
// by the harness); the closing shuffle uses an engine seeded from it. Runs on
// the thread that builds the game, which no other thread can reach yet.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "server/kernel/Game.h"

namespace VORLAX_KERNEL {

class RandomMapGenerator {
public:
    // Receives the failure texts of attempts that report them.
    using LogSink = std::function<void(const std::string& text)>;
    explicit RandomMapGenerator(LogSink log = {}) : m_log(std::move(log)) {}

    // The generator the game's options choose: team maps with 't', else
    // three-planet maps with '3', else single-planet maps.
    bool Generate(Game& game, int32_t planets, bool report);
    bool GenerateTeamMap(Game& game, int32_t planets, bool report);
    bool GenerateThreePlanetMap(Game& game, int32_t planets, bool report);
    bool GenerateSinglePlanetMap(Game& game, int32_t planets, bool report);

    // False when the map is no larger than d or a listed point lies closer than d (wrapped).
    static bool CanPlacePoint(const PointT<double>& point, const Game& game, double d,
                              const std::vector<PointT<double>>& list);

private:
    bool Fail(bool report, const std::string& text) const;
    bool Clustered(Game& game, int32_t planets, bool report, bool three);
    bool ScatteredThree(Game& game, int32_t planets, bool report);
    bool ScatteredSingle(Game& game, int32_t planets, bool report);
    bool Hexagonal(Game& game, bool report);
    // Numbers, rounds, names and hands out the planets after a random shuffle.
    void Finish(Game& game, bool team);

    LogSink m_log;
};

}  // namespace VORLAX_KERNEL
