#pragma once
// The ship calculator's model: one ship design with the technologies it is
// built with, a cargo load, a working copy of one planet and the owning
// race's technologies. ApplyFields takes the form's values into the records
// (correcting parts no ship can have); Recompute writes the records back into
// the form and computes speeds, attack, bombing, defence, mass, cargo
// capacity, the attack and defence thresholds and the planet's production
// figures for the design. The form window is a thin layer over this class.
// User-interface thread.
#include <QString>
#include <array>
#include <functional>
#include <optional>

#include "client/foundation/ViewIds.h"
#include "client/script/CompiledExpression.h"
#include "client/script/TableHeader.h"
#include "client/script/TableItem.h"
#include "client/turndata/GameDBRecords.h"
#include "client/turndata/GameFormulas.h"

// The values the form shows and edits.
struct S_SHIPCALCFORM {
    float drive = 0, weapons = 0, shields = 0, cargo = 0;
    int32_t guns = 0;
    float load = 0;
    float tech[4] = {1, 1, 1, 1};  // drive, weapons, shields, cargo
    int32_t mode = 0;  // 0 none, 1 speed, 2 loaded speed, 3 attack, 4 bombing, 5 defence, 6 mass, 7 capacity
    bool attackLock = false, defenceLock = false, cargoLock = false;
    float speed = 0, loadedSpeed = 0, attack = 0, bombing = 0, defence = 0, mass = 0, capacity = 0;
    float size = 0, production = 0, population = 0, industry = 0, materials = 0, resources = 0;
    float attackQuarter = 0, attackThreshold = 0, attackFour = 0;
    float defenceQuarter = 0, defenceFour = 0;
    float producibleMass = 0;
    float reduction = 0;
    float shipsPerTurn = 0;
    int32_t turnsPerShip = 0;
};

// The caption of a mode's radio button: a plain string, or a string that
// takes the sign comparing the design's own value with the target typed in.
struct S_MODECAPTION {
    int stringId = 0;
    QChar sign;  // null for a plain caption
    bool operator==(const S_MODECAPTION&) const = default;
};

class CTableCatalog;

class CShipCalcModel {
public:
    static constexpr int32_t kViewId = VIEWID::ShipCalculator;
    static constexpr int kCustomColumns = 3;

    // catalog: the calculator's column set and what its custom columns compile against; it outlives the model.
    explicit CShipCalcModel(CTableCatalog& catalog);
    CTableCatalog& Catalog() const { return m_catalog; }

    void ApplyFields();
    void Recompute();
    // Focus left the population, industry or guns field: their limits, and the production they give.
    void PopulationEdited();
    void IndustryEdited();
    void GunsEdited();

    // Production of population and industry: 0.25 / 0.75, or 0.1 / 0.9 in games
    // that weigh industry more (option 0x10 without 0x10000), rounded.
    static float PlanetProduction(uint32_t options, float population, float industry);
    // '<' when the design's value is below the target, '>' above, '=' equal.
    static QChar Sign(float design, float target);

    // The design's table row (column set of the calculator's table) and the custom columns' texts from it.
    CTableItem FormulaRow() const;
    std::array<QString, kCustomColumns> CustomTexts() const;
    // Context texts under "Custom0".."Custom2"; a missing one takes its default. Compiles each.
    void RestoreCustom(const std::function<std::optional<QString>(const QString& key)>& read);
    void SaveCustom(const std::function<void(const QString& key, const QString& text)>& write) const;
    // A new expression for a column; false (kept, uncompiled) when it does not compile.
    bool SetCustom(int column, const QString& text);
    const S_COMPILEDEXPRESSION& Custom(int column) const { return m_custom.at(size_t(column)); }
    static QString DefaultCustom(int column);
    // The calculator's own column set: one column per cell of the design's
    // row, named as the custom expressions name them ("Mass", "Drives",
    // "ShieldsTech" ...). Installed for the calculator's table when the
    // application has none for it (a user's set is kept).
    static CTableHeader DefaultColumns();
    // Puts the default columns in place when the catalog holds none.
    void InstallDefaultColumns();

    // A design template fitted to the mass the working planet builds in the
    // template's turns, with an empty hold; false (nothing changed) when its
    // fixed parts weigh more than that. The form is applied first and the
    // figures are computed again.
    bool ApplyTemplate(const S_SHIPTEMPLATE& tpl);

    // The planet from the game: the working copy starts from it.
    void SetPlanet(const S_PLANETSTATE& planet);
    void ResetPlanet() { planet = basePlanet; }

    S_SHIPCALCFORM form;
    S_GROUPTECHSTATE tech;
    S_SHIPTYPERECORD design;
    S_PLANETSTATE planet;
    S_PLANETSTATE basePlanet;
    S_RACESTATE race;
    uint32_t options = 0;  // the game's option flags
    // Captions of the radio buttons of modes 1 to 7 (index 0 unused).
    std::array<S_MODECAPTION, 8> captions;

private:
    float Capacity(float cargo, float cargoTech) const;

    CTableCatalog& m_catalog;
    std::array<S_COMPILEDEXPRESSION, kCustomColumns> m_custom;
};
