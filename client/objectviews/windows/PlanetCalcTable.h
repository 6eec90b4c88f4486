#pragma once
// CPlanetCalcTable: what the planet calculator (table id STRID::PlanetCalculatorTable) does without a
// window: the projection of a planet's development turn by turn under the
// player's plans, its rows, its mode (the number of turns) and the edits of
// the plans (production kind and arriving amounts of chosen turns). Plain
// functions over copied values; the fill routine runs on the document's
// worker with its own copy of the planned element.
#include <optional>
#include <vector>

#include "client/document/PlanetDevElement.h"
#include "client/foundation/ColumnIds.h"
#include "client/foundation/StringIds.h"
#include "client/tables/TableFill.h"

struct S_WINDOWCONTEXT;

struct CPlanetCalcMode : public IBaseViewMode {
    int turns = 20;
};

class CPlanetCalcTable {
public:
    static constexpr int32_t kTableId = STRID::PlanetCalculatorTable;
    static constexpr int kTurnColumn = COLUMNID::Turn, kProductionColumn = COLUMNID::Production,
                         kCapitalInColumn = COLUMNID::Capital, kColonistsInColumn = COLUMNID::Colonists,
                         kMaterialsInColumn = COLUMNID::Materials, kSpareColumn = COLUMNID::ShipMassPerTurn,
                         kGrowthColumn = COLUMNID::Population100, kSizeColumn = COLUMNID::Size,
                         kResourcesColumn = COLUMNID::Resources, kPopulationColumn = COLUMNID::Population,
                         kIndustryColumn = COLUMNID::Industry, kPointsColumn = COLUMNID::FreeProduction,
                         kColonistsColumn = COLUMNID::StockColonists, kCapitalColumn = COLUMNID::StockCapital,
                         kMaterialsColumn = COLUMNID::StockMaterials;
    static constexpr char kModeEntry[] = "PlanetCalcViewMode";
    // The amounts of a plan, in the order of S_PLANET_TURN_CHANGING::values.
    enum EAmount { CAPITAL = 0, MATERIALS = 1, COLONISTS = 2 };
    static constexpr int kUnchanged = 5;

    static CTableHeader DefaultColumns();
    static void InstallDefaultColumns(CTableCatalog& catalog, int32_t tableId);
    static AUTO::CSmartPtr<IBaseViewMode> MakeMode(int turns);
    static int TurnsOf(const AUTO::CSmartPtr<IBaseViewMode>& mode);
    // The mode panel keeps the number of turns within 1 to 50.
    static int ClampTurns(int turns) { return turns < 1 ? 1 : turns > 50 ? 50 : turns; }

    // One projected turn.
    struct S_ROW {
        uint16_t turn = 0;
        int kind = 0;  // the production kind shown
        float arriving[3] = {0, 0, 0};
        S_PLANETSTATE state;  // after the arrivals of the turn
        float points = 0;     // production points of the turn
    };
    static std::vector<S_ROW> Project(const CPlanetDevElement& element, uint32_t options, int turns);
    // The row's cells for the header (the link is the turn, slot 0).
    static void WriteRow(const S_ROW& row, CTableItem& item, const CTableHeader& header);

    static TABLE_RASTERIZATOR::FillRoutine FillRoutine();

    // ---- edits of the plans ---------------------------------------------------------------------
    static void SetKind(CPlanetDevElement& element, const std::vector<uint16_t>& turns, int kind);
    static void SetAmount(CPlanetDevElement& element, const std::vector<uint16_t>& turns, EAmount which, float value);
    // The amount the input starts with: that of the first planned marked turn,
    // 0 when planned turns differ or none is planned.
    static float InitialAmount(const CPlanetDevElement& element, const std::vector<uint16_t>& turns, EAmount which);

    static void SaveMode(int turns, S_WINDOWCONTEXT& context);
    // The stored number as it stands, else 20.
    static int RestoreMode(S_WINDOWCONTEXT& context);
};
