#pragma once
// CPlanetsTable: what the planets table (view id VIEWID::Planets) does without a window:
// its view mode (CPlanetsViewMode, never changed in place), the fill routine
// that filters the turn's planets by that mode and colours foreign rows, the
// enabling of its commands over the marked planets, the inputs of its
// commands (rename maps, planet developments, production inputs, planets
// handed to calculators), the map search text of a row, and the mode's
// stored form. The window (CPlanetsView) is a thin shell over it.
//
// The fill routine runs on the document's worker; everything else on the UI
// thread. A turn database is locked only while it is read.
#include <QString>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "client/document/PlanetDevElement.h"
#include "client/foundation/ColumnIds.h"
#include "client/foundation/ViewIds.h"
#include "client/objectviews/PlanetProductionCore.h"
#include "client/objectviews/RenamePlanetCore.h"
#include "client/tables/ModePanelRules.h"
#include "client/tables/TableFill.h"
#include "client/turndata/DropRecords.h"
#include "client/turndata/GameDB.h"

class CGameDBRegistry;
struct S_WINDOWCONTEXT;

// The planets table's mode: first = show unidentified (and carried-over)
// planets, second = show uninhabited planets, raceFlag = show only the race
// planets of raceName, fourth = race colours.
struct CPlanetsViewMode : public IBaseViewMode {
    S_PLANETSMODEVALUES values;
};

class CPlanetsTable {
public:
    static constexpr int32_t kTableId = VIEWID::Planets;
    // Column ids the commands read.
    static constexpr int kOwnerColumn = COLUMNID::Race, kNumberColumn = COLUMNID::Number, kNameColumn = COLUMNID::Name,
                         kProductionColumn = COLUMNID::Production;
    // Named values of the stored mode.
    static constexpr char16_t kRaceSetting[] = u"PlanetsTableRace";
    static constexpr char16_t kRaceFilterSetting[] = u"PlanetsTableRaceSp";

    // Puts the default columns in place for the table id when the
    // application holds none for it (a column set loaded before is kept).
    static void InstallDefaultColumns(CTableCatalog& catalog, int32_t tableId);
    static CTableHeader DefaultColumns();

    static AUTO::CSmartPtr<IBaseViewMode> MakeMode(const S_PLANETSMODEVALUES& values);
    // The values of a planets mode; the defaults for none or another kind of mode.
    static S_PLANETSMODEVALUES ModeValues(const AUTO::CSmartPtr<IBaseViewMode>& mode);

    // Whether a planet of this kind (0 unidentified, 1 uninhabited, 2-4 a
    // race's) with this owner is shown under the mode.
    static bool KeepRow(const S_PLANETSMODEVALUES& mode, int32_t kind, bool carriedOver, const std::u16string& owner);

    static TABLE_RASTERIZATOR::FillRoutine FillRoutine();

    // Which commands the marked planets allow.
    struct S_COMMANDSTATE {
        bool rename = false;      // 182: rows marked, all of them the key's race's
        bool production = false;  // 183: the same
        bool calculator = false;  // 32928: rows marked
        bool operator==(const S_COMMANDSTATE&) const = default;
    };
    // Nothing when the key's turn database is not open.
    static std::optional<S_COMMANDSTATE> CommandState(CGameDBRegistry* registry, const S_GAMEKEY& key,
                                                      const TableRows& marked);

    static std::vector<S_STORAGELINK> Links(const TableRows& rows);
    // The rename dialog's maps for the marked rows; false when the database is not open.
    static bool RenameMaps(CGameDBRegistry* registry, const S_GAMEKEY& key, const TableRows& marked,
                           PlanetNameMap& planets, PlanetNameMap& all);
    // The planets at the links in their order (a planet that cannot be read stays empty).
    static std::vector<DROP::S_DROPPLANET> ReadPlanets(CGameDBRegistry* registry, const S_GAMEKEY& key,
                                                       const std::vector<S_STORAGELINK>& links);
    // One planet development element per marked planet, with the key.
    static std::vector<CPlanetDevElement> PlanetDevelopments(CGameDBRegistry* registry, const S_GAMEKEY& key,
                                                             const TableRows& marked);
    // The production dialog's inputs; nothing when the database is not open.
    // pureNames: the names of the four pure technologies.
    static std::optional<S_PRODUCTIONINPUT> ProductionInput(CGameDBRegistry* registry, const S_GAMEKEY& key,
                                                            const TableRows& marked,
                                                            const std::u16string (&pureNames)[4]);
    // The planet of the row and the ship type it builds; false when it builds none.
    static bool ShipInProduction(CGameDBRegistry* registry, const S_GAMEKEY& key, const TableRow& row,
                                 DROP::S_DROPPLANET& planet, DROP::S_DROPSHIPTYPE& type);
    // "#" and the row's planet number; empty when the row has none.
    static QString MapSearchText(const CTableHeader& header, const TableRow& row);

    // The stored mode: the flags in the window context, the race and its
    // filter in the document's settings of the view.
    static void SaveMode(const S_PLANETSMODEVALUES& mode, S_WINDOWCONTEXT& context,
                         std::map<std::u16string, std::u16string>& viewSettings);
    static S_PLANETSMODEVALUES RestoreMode(S_WINDOWCONTEXT& context,
                                           const std::map<std::u16string, std::u16string>& viewSettings);
};
