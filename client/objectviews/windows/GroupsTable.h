#pragma once
// CGroupsTable: what the groups table (view id VIEWID::Groups, also shown as a tab of
// the planets frame, the map's panels, the incoming-groups, ship calculator
// and simulator frames) does without a window: its default columns, its view
// mode (CGroupsViewMode, never changed in place), the fill routine that walks
// every race's groups and keeps those the mode lets through, the colours and
// pinning of the rows, and the mode's stored form.
//
// The fill routine runs on the document's worker with the turn database
// locked while it reads; everything else on any thread over copied values.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "client/foundation/ColumnIds.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/ViewIds.h"
#include "client/tables/MarkedRows.h"
#include "client/tables/ModePanelRules.h"
#include "client/tables/TableFill.h"
#include "client/tables/TableView.h"  // MarkedRows.h needs the complete view
#include "client/turndata/DropRecords.h"

class CGameDBRegistry;
struct S_WINDOWCONTEXT;

// The groups table's mode. planetsPaneMode and planets belong to the view in
// the planets frame (the groups at the planets marked there) and are not stored.
struct CGroupsViewMode : public IBaseViewMode {
    S_GROUPSMODEVALUES values;
    bool planetsPaneMode = false;
    S_MARKEDROWS planets;

    CGroupsViewMode() { planets.key.turn = planets.key.revision = -1; }
};

class CGroupsTable {
public:
    static constexpr int32_t kTableId = VIEWID::Groups;
    static constexpr int32_t kPlanetsFrameTableId = STRID::PlanetsFrameGroupsTab;
    static constexpr int32_t kPlanetsFrameId = VIEWID::Planets;
    // Column ids the view and its commands read.
    static constexpr int kRaceColumn = COLUMNID::Race, kNumberColumn = COLUMNID::Number, kShipsColumn = COLUMNID::Num,
                         kTypeColumn = COLUMNID::Name, kMassColumn = COLUMNID::Mass,
                         kDestinationColumn = COLUMNID::Planet, kDestinationNumberColumn = COLUMNID::PlanetNumber,
                         kStateColumn = COLUMNID::Status;
    // Named value of the mode's race in the document's settings of the view.
    static constexpr char16_t kRaceSetting[] = u"GroupsTableRace";
    static constexpr char kModeEntry[] = "GroupsTableMode";
    // Group states the fill reads.
    enum EState { IN_ORBIT = 0, LAUNCHED = 1, IN_SPACE = 2, UPGRADE = 3, GONE = 8 };

    static CTableHeader DefaultColumns();
    // Puts the default columns in place for the table id when the application
    // holds none for it, or a set it could not read back whole (a column set
    // loaded whole is kept).
    static void InstallDefaultColumns(CTableCatalog& catalog, int32_t tableId);

    static AUTO::CSmartPtr<IBaseViewMode> MakeMode(const CGroupsViewMode& mode);
    // The mode record of a counted mode; the defaults for none or another kind.
    static CGroupsViewMode ModeOf(const AUTO::CSmartPtr<IBaseViewMode>& mode);

    // What the race filter of the mode decides for one group (steps of the
    // fill after the state, weight, selection and planets tests).
    struct S_RACETEST {
        std::u16string race;                                 // the group's race
        std::u16string currentRace;                          // the race of the turn report
        std::u16string originOwner, destinationOwner;        // empty when unowned or unknown
        std::u16string originDominant, destinationDominant;  // races with most mass in orbit
    };
    static bool KeepByRace(const S_GROUPSMODEVALUES& mode, const S_RACETEST& test);
    // A mass that shows as 1.00 or less (rounded to hundredths) is a light group.
    static bool IsLight(float mass);

    // The fill routine of every groups table; display: the program's colours of the groups' states
    // (null: the built-in ones), which outlive the routine.
    static TABLE_RASTERIZATOR::FillRoutine FillRoutine(const CDisplaySettings* display = nullptr);

    // The mode's stored form: eight numbers in the window context, the race in
    // the document's settings of the view. Restoring keeps the defaults of the
    // fields a short text does not give.
    static void SaveMode(const S_GROUPSMODEVALUES& mode, S_WINDOWCONTEXT& context,
                         std::map<std::u16string, std::u16string>& viewSettings);
    static S_GROUPSMODEVALUES RestoreMode(S_WINDOWCONTEXT& context,
                                          const std::map<std::u16string, std::u16string>& viewSettings);

    // The groups at the links (those that cannot be read are left out).
    static std::vector<DROP::S_DROPGROUP> ReadGroups(CGameDBRegistry* registry, const S_GAMEKEY& key,
                                                     const std::vector<S_STORAGELINK>& links);
    // The same groups handed to take one at a time, in the links' order, the
    // turn locked meanwhile: for a reader that keeps little of each.
    static void ForEachGroup(CGameDBRegistry* registry, const S_GAMEKEY& key, const std::vector<S_STORAGELINK>& links,
                             const std::function<void(DROP::S_DROPGROUP&&)>& take);
    // "#" and the destination planet's number of the row; empty when it has none.
    static QString MapSearchText(const CTableHeader& header, const TableRow& row);
};
