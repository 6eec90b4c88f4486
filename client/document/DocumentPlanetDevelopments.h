#pragma once
// The player's planet developments: one plan per planet, and the planet the
// planet calculator shows. Kept with the game's file. Any thread; the
// windows hear of a new current plan through changed.
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "client/document/PlanetDevElement.h"
#include "client/foundation/ObjectLock.h"

class CDocumentPlanetDevelopments {
public:
    // gameOptions answers the game's option bits (terraforming); changed runs
    // after the current plan was replaced.
    CDocumentPlanetDevelopments(std::function<uint32_t()> gameOptions, std::function<void()> changed)
        : m_GameOptions(std::move(gameOptions)), m_Changed(std::move(changed)) {
        m_Current.Set(-1);
    }
    CDocumentPlanetDevelopments(const CDocumentPlanetDevelopments&) = delete;
    CDocumentPlanetDevelopments& operator=(const CDocumentPlanetDevelopments&) = delete;

    bool Get(int32_t planet, CPlanetDevElement& out) const;
    void Set(int32_t planet, const CPlanetDevElement& element);
    std::map<int32_t, CPlanetDevElement> All() const;
    // The planet of the current plan (-1: none).
    int32_t CurrentPlanet() const { return m_Current.Get(); }
    void SetCurrentPlanet(int32_t planet) { m_Current.Set(planet); }
    // The element's plan becomes the current one.
    void SetCurrent(const CPlanetDevElement& element);
    // Stores the elements (science and technology production become "none" unless the game
    // terraforms and the element builds "_Terraforming"); the first becomes current.
    void SetAll(std::vector<CPlanetDevElement>& list);
    bool GetCurrent(CPlanetDevElement& out) const;

private:
    std::function<uint32_t()> m_GameOptions;
    std::function<void()> m_Changed;
    CLockedMap<int32_t, CPlanetDevElement> m_Elements;
    CLockedValue<int32_t> m_Current;
};
