#pragma once
// CPlanetEventsView: the window of a read-only table of what happened to
// planets in a turn (the bombings and the damages by explosions). Its rows
// are only shown: no commands (a right click beeps), no dragging, no grouping
// row; activating rows (double click, Enter) shows the first row's planet on
// the star map ("#" and its number, through the map search the host sets).
// UI thread only.
#include <functional>

#include "client/foundation/ColumnIds.h"
#include "client/tables/TableView.h"
#include "client/tables/TablesContainer.h"

class CPlanetEventsView : public CTableView {
    Q_OBJECT
public:
    // The planet number column of both tables.
    static constexpr int kPlanetNumberColumn = COLUMNID::TargetPlanetNumber;

    // The map's planet search ("#" and a number); set by whoever hosts the map.
    void SetMapSearch(std::function<void(const QString&)> search) { m_mapSearch = std::move(search); }

protected:
    // Puts the default columns in place when the application holds none for the table.
    CPlanetEventsView(CTableCatalog& catalog, QWidget* parent, int32_t tableId, TABLE_RASTERIZATOR::FillRoutine fill,
                      const CTableHeader& defaultColumns);

    // A tables container's factory of the view kind (the view id is the table id).
    template <class View>
    static CViewTablesContainer::ViewFactory FactoryOf(CTableCatalog& catalog) {
        return [&catalog](int viewId, QWidget* parent) -> QWidget* { return new View(catalog, parent, viewId); };
    }

    void OnActivateRows(const TableRows& marked, const S_GAMEKEY& key) override;
    void OnRowsContextMenu(const TableRows& marked, const S_GAMEKEY& key, const QPoint& globalPos) override;

private:
    std::function<void(const QString&)> m_mapSearch;
};
