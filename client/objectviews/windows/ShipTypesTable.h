#pragma once
// CShipTypesTable: what the ship types table does without a window: its view
// mode (CShipTypesViewMode, never changed in place), the fill routine (the
// ship types of every race, filtered by race, by the races or planets
// selected elsewhere and by the production check, with the player's
// descriptions), the production check itself, the enabling of its commands,
// the order lines they write ("P <planet> ship <type>", "D <type>"), the mode
// changes the selection messages make and the mode's stored form. The window
// (CShipTypesView) is a thin shell over it.
//
// The fill routine runs on the document's worker; everything else on the UI
// thread. A turn database is locked only while it is read.
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "client/foundation/ColumnIds.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/ViewIds.h"
#include "client/tables/MarkedRows.h"
#include "client/tables/ModePanelRules.h"
#include "client/tables/TableFill.h"
#include "client/tables/TableView.h"
#include "client/turndata/DropRecords.h"

class CGameDBRegistry;
class CGameParts;
struct S_WINDOWCONTEXT;

// values: raceFlag = race-only (raceName), second = production check, third =
// race colours, fourth = follow the selection, value = the waste threshold in
// percent of one turn's production, target = the selection source (0 none,
// 1 races, 2 planets).
struct CShipTypesViewMode : public IBaseViewMode {
    S_TYPESMODEVALUES values;
    bool linkedFrame = false;   // in the ship calculator's frame or the planets frame
    bool planetsFrame = false;  // in the planets frame
    S_MARKEDROWS planets;       // marked in the planets table or dropped here
    S_MARKEDROWS races;         // marked in the races table
};

class CShipTypesTable {
public:
    static constexpr int32_t kTableId = VIEWID::ShipTypes;
    static constexpr int32_t kPlanetsTabId = STRID::PlanetsFrameShipTypesTab;
    static constexpr int32_t kRacesTableId = STRID::RacesTable;
    static constexpr int kOwnerColumn = COLUMNID::Race, kNameColumn = COLUMNID::Name,
                         kDescriptionColumn = COLUMNID::Description;
    static constexpr int kCalculatorFrame = VIEWID::ShipCalculator, kPlanetsFrame = VIEWID::Planets;
    static constexpr char16_t kRaceSetting[] = u"TypesTableRace";
    static constexpr char16_t kRaceOnlySetting[] = u"TypesTableRaceSp";

    static void InstallDefaultColumns(CTableCatalog& catalog, int32_t tableId);
    static CTableHeader DefaultColumns();

    static AUTO::CSmartPtr<IBaseViewMode> MakeMode(const CShipTypesViewMode& mode);
    // A copy of the mode's record; the defaults for none or another kind of mode.
    static CShipTypesViewMode ModeOf(const AUTO::CSmartPtr<IBaseViewMode>& mode);

    // The part of a turn's production lost when ships of this many turns
    // (fractional) are built one after another.
    static float WasteFraction(float turns);
    // True when at least one planet builds the type with at most limit times
    // one turn's production wasted; owner (when given) limits the planets to
    // those of that race.
    static bool FitsProduction(const S_SHIPTYPERECORD& type, const std::vector<DROP::S_DROPPLANET>& planets,
                               uint32_t options, float limit, const std::u16string* owner = nullptr);

    static TABLE_RASTERIZATOR::FillRoutine FillRoutine();

    // Commands 190 (rename) and 191 (delete): rows marked, all of the key's
    // race. Nothing when the database is not open.
    static std::optional<bool> CanChangeMarked(CGameDBRegistry* registry, const S_GAMEKEY& key,
                                               const TableRows& marked);
    // The types at the links in order; types that cannot be read are left out.
    static std::vector<DROP::S_DROPSHIPTYPE> ReadTypes(CGameDBRegistry* registry, const S_GAMEKEY& key,
                                                       const std::vector<S_STORAGELINK>& links);
    // Every ship type of the race (not deleted).
    static std::vector<DROP::S_DROPSHIPTYPE> RaceTypes(CGameDBRegistry* registry, const S_GAMEKEY& key,
                                                       const std::u16string& race);
    // "P <planet> ship <type>\r\n" for every marked type of the key's race and
    // every planet of the planets selection owned by that race.
    static std::u16string ProductionOrders(CGameDBRegistry* registry, const S_GAMEKEY& key, const S_MARKEDROWS& planets,
                                           const TableRows& marked);

    // What a delete command does: either the types are in use (message
    // STRID::ShipTypeInProduction with type and planet, or STRID::ShipTypeInGroups with the type) and nothing is
    // written, or the question (STRID::DeleteShipTypesQuestion with the count) precedes the orders.
    struct S_DELETEPLAN {
        int blockedText = 0;  // 0, STRID::ShipTypeInGroups or STRID::ShipTypeInProduction
        QStringList blockedArgs;
        int count = 0;
        std::u16string orders;  // "D <type>\n" per type
    };
    static S_DELETEPLAN DeleteMarked(const std::vector<DROP::S_DROPSHIPTYPE>& types);
    static S_DELETEPLAN DeleteUnused(const std::vector<DROP::S_DROPSHIPTYPE>& raceTypes);

    // The description common to the types (empty when the non-empty ones differ).
    static std::u16string CommonDescription(const CGameParts& document, const std::vector<DROP::S_DROPSHIPTYPE>& types);

    // ---- the selection messages: the changed mode, or nothing when it stays ----
    static std::optional<CShipTypesViewMode> RacesDropped(const CShipTypesViewMode& mode, const std::u16string& race);
    static std::optional<CShipTypesViewMode> PlanetsMarked(const CShipTypesViewMode& mode, const S_MARKEDROWS& rows,
                                                           bool& refill);
    static std::optional<CShipTypesViewMode> RacesMarked(const CShipTypesViewMode& mode, const S_MARKEDROWS& rows,
                                                         bool& refill);
    static std::optional<CShipTypesViewMode> PlanetsDropped(const CShipTypesViewMode& mode, const S_MARKEDROWS& rows);

    // The stored mode: "TypesTableMode" in the window context, the race and
    // race-only in the document's settings of the view; frameId: the frame the view sits in.
    static void SaveMode(const CShipTypesViewMode& mode, S_WINDOWCONTEXT& context,
                         std::map<std::u16string, std::u16string>& viewSettings);
    static CShipTypesViewMode RestoreMode(S_WINDOWCONTEXT& context,
                                          const std::map<std::u16string, std::u16string>& viewSettings, int frameId);
};
