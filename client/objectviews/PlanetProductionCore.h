#pragma once
// CPlanetProductionCore: what the planet production dialog shows and writes,
// without a window. It is filled with the chosen planets and the race's data
// (S_PRODUCTIONINPUT), follows the player's choice (capital, materials, a
// research entry or a ship type) and computes the figures of that choice with
// the game's formulas; Orders() gives the "P" lines. Plain value object: one
// thread at a time.
#include <functional>
#include <string>
#include <vector>

#include "client/turndata/DropRecords.h"
#include "client/turndata/GameDB.h"

// What the production dialog is given before it runs.
struct S_PRODUCTIONINPUT {
    std::vector<DROP::S_DROPPLANET> marked;
    DROP::S_DROPRACE race;
    std::vector<DROP::S_DROPPLANET> racePlanets;
    std::vector<DROP::S_DROPSHIPTYPE> shipTypes;
    // The race's sciences, then the four pure technologies (drive, weapons, shields, cargo).
    std::vector<DROP::S_DROPSCIENCE> sciences;
    uint32_t options = 0;
    S_GAMEDBHEADER header;
};

// The two values the dialog keeps in the application profile.
struct S_PRODUCTIONSETTINGS {
    bool onlySuitable = false;
    float wastePercentage = 3.0f;  // per cent of the mass a planet builds per turn
};

class CPlanetProductionCore {
public:
    enum EChoice { CAPITAL = 0, MATERIALS = 1, RESEARCH = 2, SHIP = 3 };
    // The document's description of a ship type (race, type name); may be empty.
    using Describer = std::function<std::u16string(const std::u16string& race, const std::u16string& type)>;

    explicit CPlanetProductionCore(S_PRODUCTIONINPUT input, Describer describe = {});

    // Sets up the figures and preselects the choice the planets share (the
    // dialog's initialisation).
    void Init(const S_PRODUCTIONSETTINGS& settings);

    // ---- the player's actions ------------------------------------------------------------------
    void SetChoice(int choice);
    void SetOnlySuitable(bool on);
    void SetWastePercentage(float percent);
    // Selects a list entry by index (-1: none) and recomputes its figures.
    void SelectEntry(int index);
    // Selects the first entry beginning with the text (case-insensitive); false when none does.
    bool SelectByPrefix(const std::u16string& prefix);

    // The order text: one line per selected planet, or empty when the choice
    // needs an entry and none is selected. A name that cannot stand as one word
    // of an order line (empty, blanks or control characters) makes it answer
    // false with that name in badName and no text.
    bool Orders(std::u16string& text, std::u16string* badName = nullptr) const;

    // ---- what the dialog shows -----------------------------------------------------------------
    int Choice() const { return m_choice; }
    const S_PRODUCTIONSETTINGS& Settings() const { return m_settings; }
    const std::vector<std::u16string>& Entries() const { return m_entries; }
    int Selected() const { return m_selected; }
    const std::u16string& PlanetNames() const { return m_planetNames; }
    const std::u16string& MassPerTurn() const { return m_massPerTurn; }
    const std::u16string& Yield() const { return m_yield; }
    const std::u16string& FirstLine() const { return m_firstLine; }
    const std::u16string& SecondLine() const { return m_secondLine; }
    bool ListEnabled() const { return m_choice == RESEARCH || m_choice == SHIP; }
    bool ShipFilterEnabled() const { return m_choice == SHIP; }

    // ---- the formulas, for one planet ----------------------------------------------------------
    // True when the planets build a ship of that mass with little enough waste.
    static bool IsSuitable(const std::vector<DROP::S_DROPPLANET>& planets, uint32_t options, float mass,
                           float wastePercent);
    // Capital one planet makes in a turn.
    static double CapitalPerTurn(const S_PLANETSTATE& planet);
    // The name is one word of an order line.
    static bool IsOrderWord(const std::u16string& name);

private:
    void FillList();
    void ComputeYield();
    void ShipFigures(const DROP::S_DROPSHIPTYPE& type);
    void ResearchFigures(const DROP::S_DROPSCIENCE& entry);
    bool Options(uint32_t bits) const { return (m_input.options & bits) == bits; }

    S_PRODUCTIONINPUT m_input;
    Describer m_describe;
    S_PRODUCTIONSETTINGS m_settings;
    int m_choice = CAPITAL;
    std::vector<std::u16string> m_entries;
    int m_selected = -1;
    std::u16string m_planetNames, m_massPerTurn, m_yield, m_firstLine, m_secondLine;
};
