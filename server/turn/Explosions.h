#pragma once
// Bomb explosions of a turn: the records are collected in the game's
// explosion list while the turn runs (a race leaving the game, a bomb shot
// down in battle, a bomb arriving) and resolved once after the second battle
// round: chain reactions among nearby bombs, blast records for the planets
// within 30 units, then the damage to planets and groups. Used on the turn
// thread with the game's lock held.
#include <cstdint>
#include <ostream>
#include <string>

namespace VORLAX_KERNEL {
class Explosion;
class Game;
class Race;
}  // namespace VORLAX_KERNEL

namespace VORLAX_TURN {

// Appends a record (weight 1, distance 0) unless the key is in the list already; returns the record.
VORLAX_KERNEL::Explosion& AddExplosion(VORLAX_KERNEL::Game& game, int planet, int race, int group);
// A bomb group shot down in battle: its record, with the race that destroyed it among the races hit.
void AddBattleExplosion(VORLAX_KERNEL::Game& game, int planet, int race, int group, int attacker);
// The explosion phase; nothing without option 'b'.
void ResolveExplosions(VORLAX_KERNEL::Game& game);

// The stored form of a record in the game database (little-endian).
std::string WriteExplosion(const VORLAX_KERNEL::Explosion& x);
// Reads one record at `offset`, advancing it; false (record unchanged) when the bytes run out or a count is impossible.
bool ReadExplosion(const std::string& bytes, size_t& offset, VORLAX_KERNEL::Explosion& x);

}  // namespace VORLAX_TURN
