#pragma once
// How a game reaches the games manager that owns it. The manager implements
// it; every game keeps a non-owning pointer. Called with the game's lock held.
#include <string>

namespace VORLAX_KERNEL {

class Game;
class Race;

class IAccessToManager {
public:
    virtual ~IAccessToManager() = default;
    // The game's folder (root, the name converted from code page 866, a separator).
    virtual std::u16string GameFolder(const std::string& gameName) = 0;
    // Its "data" and "pending" subfolders, each with a closing separator.
    virtual std::u16string GameDataFolder(const std::string& gameName) = 0;
    virtual std::u16string GamePendingFolder(const std::string& gameName) = 0;
    virtual void DeliverRaceMessage(Game& game, const std::string& text, int sender, int receiver) = 0;
    virtual void DeliverServerMessage(Race& race, const std::string& text, bool flag) = 0;
    // A message of the server to every race of the game; the second text may be empty.
    virtual void PostServerMessage(Game& game, const std::string& text1, const std::string& text2) = 0;
};

}  // namespace VORLAX_KERNEL
