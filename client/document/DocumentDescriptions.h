#pragma once
// CDocumentDescriptions: what the player wrote or chose about a game's races
// and ship types, kept in the game document file: the texts describing races
// (per report race, by race name) and ship types (per race, by type name), the
// race colours, and each object table's own settings. Any thread, except the
// table settings, which belong to the table views on the UI thread.
#include <map>
#include <optional>
#include <string>

#include "client/document/DocumentRecords.h"
#include "client/foundation/ObjectLock.h"

class CDocumentDescriptions {
public:
    // Texts kept per race, then by name.
    using Texts = std::map<std::u16string, std::map<std::u16string, std::u16string>>;
    using Settings = std::map<std::u16string, std::u16string>;

    // An empty text removes the description.
    void SetShipType(const std::u16string& race, const std::u16string& shipType, const std::u16string& text);
    std::u16string ShipType(const std::u16string& race, const std::u16string& shipType) const;
    // A race name ending in "_RIP" (any case) is kept without it: a race that
    // died keeps the description it had alive.
    void SetRace(const std::u16string& reportRace, const std::u16string& raceName, const std::u16string& text);
    std::u16string Race(const std::u16string& reportRace, const std::u16string& raceName) const;

    // The name without a trailing "_RIP" (any case).
    static std::u16string WithoutRip(const std::u16string& name);

    // The colours the player chose for a race; nothing when the defaults hold.
    std::optional<S_RACECOLORS> Colors(const std::u16string& race) const;
    void SetColors(const std::u16string& race, const S_RACECOLORS& colors);

    // The whole tables, as the document file and the options dialog take them.
    Texts ShipTypes() const { return m_ShipTypes.Get(); }
    void SetShipTypes(Texts texts) { m_ShipTypes.Set(std::move(texts)); }
    Texts Races() const { return m_Races.Get(); }
    void SetRaces(Texts texts) { m_Races.Set(std::move(texts)); }
    std::map<std::u16string, S_RACECOLORS> AllColors() const { return m_Colors.Get(); }
    void SetAllColors(std::map<std::u16string, S_RACECOLORS> colors) { m_Colors.Set(std::move(colors)); }

    // One object table's settings by table id (made empty when missing). UI thread.
    Settings& TableSettings(int32_t tableId) { return m_TableSettings[tableId]; }
    std::map<int32_t, Settings>& AllTableSettings() { return m_TableSettings; }

private:
    CLockedValue<Texts> m_ShipTypes;
    CLockedValue<Texts> m_Races;
    CLockedValue<std::map<std::u16string, S_RACECOLORS>> m_Colors;
    std::map<int32_t, Settings> m_TableSettings;
};
