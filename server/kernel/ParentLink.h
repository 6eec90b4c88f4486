#pragma once
// Every kernel object's link to the game that owns it (not owned, not stored).

namespace VORLAX_KERNEL {

class Game;

class ParentLink {
public:
    Game* GetParent() const { return m_game; }
    void SetParent(Game* game) { m_game = game; }

private:
    Game* m_game = nullptr;
};

}  // namespace VORLAX_KERNEL
