#pragma once
// Shared by the groups tables' tests: the object views' turn with groups and
// a battle (tests/data/GroupsView_t12.rep) and a refill of a view run in line.
#include "client/objectviews/windows/GroupsTable.h"
#include "client/objectviews/windows/tests/ObjectViewsTestSupport.h"
#include "client/tables/TableView.h"
#include "client/testsupport/TableRefill.h"
#include "client/turndata/readers/TurnReader.h"

namespace groupstest {
using namespace objviewstest;

// The object views' turn with four groups of the player (a cruiser in space
// to Krellhome, a freighter in orbit at Zorgonia, two scouts launched to
// Forge 10.2 away at speed 5, one light drone at Mine) and two Krell groups
// (fighters at Krellhome, a hauler at the uninhabited Rock).
class GroupsOnTurn : public ObjectsDocumentTest {
protected:
    explicit GroupsOnTurn(const char* fixture = "GroupsView_t12.rep") : ObjectsDocumentTest(fixture) {}
    void SetUp() override {
        ObjectsDocumentTest::SetUp();
        if (HasFatalFailure()) return;
        CGroupsTable::InstallDefaultColumns(catalog, CGroupsTable::kTableId);
        // A launched group's colour of these settings alone: the fills must read the settings handed.
        S_COLORITEM launched = *display.colors.Find(COLOR_TABLE_LAUNCHED);
        launched.screen = RGB(1, 2, 3);
        display.colors.Set(COLOR_TABLE_LAUNCHED, launched);
    }

    // The program's colours the fills are handed.
    CDisplaySettings display;

    S_STORAGELINK PlanetLink(const std::u16string& name) {
        auto db = Database();
        CObjectLock<CGameDB> lock(db.Get());
        CTurnReader reader(*db);
        S_STORAGEITERATOR it = reader.GetFirstPlanet();
        for (DROP::S_DROPPLANET p; it.page != -1 && reader.GetNextPlanet(it, p); p = DROP::S_DROPPLANET())
            if (p.name == name) return p.planetLink;
        ADD_FAILURE() << "no planet";
        return {};
    }

    TableDataPtr FillGroups(const CGroupsViewMode& mode, const std::vector<std::u16string>& selected = {},
                            std::map<std::u16string, uint32_t> colours = {}) {
        TABLE_RASTERIZATOR::CTableFillContext context(
            catalog, CGroupsTable::kTableId, CGroupsTable::FillRoutine(&display), 1, CGroupsTable::MakeMode(mode));
        S_REFRESHCONTEXT params;
        params.key = key;
        params.gameData = registry;
        params.abort = &abort;
        params.raceColors = std::move(colours);
        for (const auto& name : selected) params.selection.push_back({PlanetLink(name), name});
        context.Run(params, &doc->Script());
        return context.Output();
    }

    QString CellOf(const TableRow& row, int column) { return Cell(CGroupsTable::kTableId, row, column); }

    // "race type" of each row in the table's order.
    std::vector<QString> Names(const TableDataPtr& data) {
        std::vector<QString> out;
        for (const TableRow& r : data->rows)
            out.push_back(CellOf(r, CGroupsTable::kRaceColumn) + QLatin1Char(' ') +
                          CellOf(r, CGroupsTable::kTypeColumn));
        return out;
    }
    TableRow RowOf(const TableDataPtr& data, const QString& type) {
        for (const TableRow& r : data->rows)
            if (CellOf(r, CGroupsTable::kTypeColumn) == type) return r;
        return {};
    }

    static CGroupsViewMode All() {
        CGroupsViewMode m;
        m.values.filterBySelection = false;
        return m;
    }
};

}  // namespace groupstest
