#pragma once
// CRacesTable: what the races table (view ids VIEWID::Races, STRID::PlanetsFrameRacesTab under the planets
// table, STRID::RacesTable as a tab elsewhere) does without a window: its view mode
// (CRacesViewMode, never changed in place), the fill routine (every race of
// the turn, or its change since an earlier turn, with the player's
// descriptions and race colours), the races at the planets marked in the
// planets table, the diplomacy order lines of its commands ("A", "W", "V",
// "O TRUSTON"/"O TRUSTOFF") and the mode's stored form. The window
// (CRacesView) is a thin shell over it.
//
// The fill routine runs on the document's worker; everything else on the UI
// thread. A turn database is locked only while it is read.
#include <QString>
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
#include "client/tables/TableView.h"
#include "client/turndata/DropRecords.h"

class CGameDB;
class CGameDBRegistry;
struct S_WINDOWCONTEXT;

// values: first = hide dead races ("_RIP"), second = compare with the turn
// "turns" back, third = colour rows by race. atPlanets: the view is the tab
// under the planets table and shows the races at the planets marked there.
struct CRacesViewMode : public IBaseViewMode {
    CRacesViewMode() { values.first = true; }
    S_RACESMODEVALUES values;
    bool atPlanets = false;
    S_MARKEDROWS planets;
};

class CRacesTable {
public:
    static constexpr int32_t kTableId = VIEWID::Races;
    static constexpr int32_t kPlanetsTabId = STRID::PlanetsFrameRacesTab;
    static constexpr int32_t kTabId = STRID::RacesTable;
    static constexpr int kNameColumn = COLUMNID::Name, kRelationColumn = COLUMNID::Status,
                         kLostMassColumn = COLUMNID::ThisTurn, kDescriptionColumn = COLUMNID::Description;
    static constexpr int kPlanetsFrame = VIEWID::Planets;
    static constexpr char16_t kTurnsSetting[] = u"RacesTableTurns";

    enum ECommand : int {
        CMD_PEACE = 176,
        CMD_WAR = 177,
        CMD_MAIL = 178,
        CMD_COPY = 179,
        CMD_VOTE = 180,
        CMD_DESCRIPTION = 258,
        CMD_COLOR = 32978,
        CMD_TRUST_ON = 32985,
        CMD_TRUST_OFF = 32986,
    };

    static void InstallDefaultColumns(CTableCatalog& catalog, int32_t tableId);
    static CTableHeader DefaultColumns();

    static AUTO::CSmartPtr<IBaseViewMode> MakeMode(const CRacesViewMode& mode);
    static CRacesViewMode ModeOf(const AUTO::CSmartPtr<IBaseViewMode>& mode);

    // The owners of the planets at the links and every race with a group
    // there. The caller holds the database's lock.
    static std::set<std::u16string> RacesAtPlanets(CGameDB& db, const std::vector<S_STORAGELINK>& planets);
    // A name ending in "_RIP" (at least four characters).
    static bool IsDead(const std::u16string& name);
    static std::u16string WithoutRip(const std::u16string& name);

    static TABLE_RASTERIZATOR::FillRoutine FillRoutine();

    // A marked race as the commands see it.
    struct S_MARKEDRACE {
        std::u16string name;
        int32_t relation = 2;  // 0 war, 1 peace, 2 none
    };
    // The marked races that can be read, in row order.
    static std::vector<S_MARKEDRACE> MarkedRaces(CGameDBRegistry* registry, const S_GAMEKEY& key,
                                                 const TableRows& marked);
    // The order text of a diplomacy command (empty: nothing to send).
    // ownRace: the rows' race; options: the game's option flags.
    static std::u16string Orders(int command, const std::vector<S_MARKEDRACE>& races, const std::u16string& ownRace);
    // Whether a command of the menu is enabled for this many marked rows.
    static bool Enabled(int command, const std::vector<S_MARKEDRACE>& races, const std::u16string& ownRace,
                        uint32_t options);

    static void SaveMode(const CRacesViewMode& mode, S_WINDOWCONTEXT& context,
                         std::map<std::u16string, std::u16string>& viewSettings);
    static CRacesViewMode RestoreMode(S_WINDOWCONTEXT& context,
                                      const std::map<std::u16string, std::u16string>& viewSettings, int frameId);
};
