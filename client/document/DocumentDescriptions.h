#pragma once
// CDocumentDescriptions: what the player wrote or chose about a game's races
// and ship types, kept in the game document file: the texts describing races
// (per report race, by race name) and ship types (per race, by type name), the
// race colours, and each object table's own settings. Any thread, except the
// table settings, which belong to the table views on the UI thread.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "client/document/DocumentRecords.h"
#include "client/foundation/ObjectLock.h"
#include "client/foundation/SmartPtr.h"
#include "client/script/GameKey.h"

class CGameDBRegistry;

class CDocumentDescriptions {
public:
    // Texts kept per race, then by name.
    using Texts = std::map<std::u16string, std::map<std::u16string, std::u16string>>;
    using Settings = std::map<std::u16string, std::u16string>;

    // Where the colours the player did not choose come from: the program's
    // colour table (first and second colour of an item), the race of the shown
    // turn (its own race) and the game's turn databases.
    struct S_COLORSOURCE {
        std::function<std::pair<uint32_t, uint32_t>(int id)> colorItem;
        std::function<std::u16string()> ownRace;
        std::function<AUTO::CSmartPtr<CGameDBRegistry>()> gameData;
    };
    CDocumentDescriptions() = default;
    explicit CDocumentDescriptions(S_COLORSOURCE source) : m_ColorSource(std::move(source)) {}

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
    // The colours of the program's table for the race's items (raceItems: the
    // races' own charts and tables; else the map), the own race's when ownRace.
    S_RACECOLORS GetDefaultRaceColors(bool raceItems, bool ownRace) const;
    // The chosen colours of a race, else its default ones.
    S_RACECOLORS GetRaceColors(const std::u16string& race, bool raceItems) const;
    // Colour of each race of the key's turn database but its own (script and
    // table colours): the peace or war colour by the race's relation.
    std::map<std::u16string, uint32_t> GetRaceColorMap(const S_GAMEKEY& key) const;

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
    S_COLORSOURCE m_ColorSource;
    CLockedValue<Texts> m_ShipTypes;
    CLockedValue<Texts> m_Races;
    CLockedValue<std::map<std::u16string, S_RACECOLORS>> m_Colors;
    std::map<int32_t, Settings> m_TableSettings;
};
