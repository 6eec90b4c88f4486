#pragma once
// Small records of the kernel: a place on the map, a team, and a player who
// registered while a game gathers players.
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace VORLAX_KERNEL {

class CSecureFile;
class GameDbReader;
class GameDbWriter;

// A place of the map: planet, race and group numbers, -1 where a part does not apply.
struct SLocation {
    SLocation() = default;
    SLocation(int32_t planet, int32_t race, int32_t group) : planet(planet), race(race), group(group) {}
    bool operator==(const SLocation& o) const { return planet == o.planet && race == o.race && group == o.group; }
    bool operator<(const SLocation& o) const {
        return std::tie(planet, race, group) < std::tie(o.planet, o.race, o.group);
    }

    int32_t planet = -1;
    int32_t race = -1;
    int32_t group = -1;
};

struct STeam {
    STeam() = default;
    explicit STeam(std::string name) : name(std::move(name)) {}

    void Write(GameDbWriter& out) const;
    void Read(GameDbReader& in);
    // The team as a scenario team node: its name, then one "id" child per member.
    // Defined in StorageSave.h.
    template <class Storage>
    void SaveToStorage(Storage& node) const;

    std::string name;
    std::vector<int32_t> members;
};

struct SPlayerEntry {
    SPlayerEntry() = default;
    SPlayerEntry(int32_t number, std::string name, std::string password)
        : number(number), name(std::move(name)), password(std::move(password)) {}
    // Five lines of an open text file: the first word of the name, password,
    // code page and archiver lines and the whole address line (trailing blanks
    // cut); name and password are made safe (MakeSafeName).
    SPlayerEntry(int32_t number, CSecureFile& file);

    bool operator<(const SPlayerEntry& o) const { return number < o.number; }

    void Write(GameDbWriter& out) const;
    void Read(GameDbReader& in);

    int32_t number = 0;
    std::string name;
    std::string password;
    std::string address;
    std::string codepage;
    std::string archiver;
};

}  // namespace VORLAX_KERNEL
