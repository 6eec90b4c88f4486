#pragma once
// A text game description (kind of game, teams, races, map size, planets,
// options and every race's number, name, password, address, code page and
// archive) offered through the scenario storage interface. The file is read
// once into a tree in memory; nothing is ever written back. SelectItem moves
// the current node only, not the root.
#include <filesystem>

#include "server/scenario/TreeStorage.h"

namespace SCENARIO {

class CMKGWrapper : public CTreeStorage {
public:
    // Raises CScenarioException: "Can't read file "<path>"", "FATAL ERROR:
    // Unknown games type "<line>"", "Invalid ID in description for race
    // "<name>"", the unresolved team member text, or "Invalid number of teams
    // in description." for a negative or impossible team count.
    explicit CMKGWrapper(const std::filesystem::path& path);
    ~CMKGWrapper() override = default;

protected:
    std::unique_ptr<CTreeStorage> MakeView() const override;

private:
    struct ViewTag {};
    explicit CMKGWrapper(ViewTag);
};

}  // namespace SCENARIO
