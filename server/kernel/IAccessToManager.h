#pragma once
// How a game reaches the games manager that owns it. The manager implements
// it; every game keeps a non-owning pointer. Called with the game's lock held.
#include <string>

namespace VORLAX_KERNEL {

class Game;

class IAccessToManager {
public:
    virtual ~IAccessToManager() = default;
    // The game's folder (root, the name converted from code page 866, a separator).
    virtual std::u16string GameFolder(const std::string& gameName) = 0;
    // Its "data" subfolder, with a closing separator.
    virtual std::u16string GameDataFolder(const std::string& gameName) = 0;
    // The turn reaches the pending folder and the server's messages through
    // the turn host (VORLAX_TURN::ITurnHost), which the manager also serves.
};

}  // namespace VORLAX_KERNEL
