/*
 * Sets up the window the planet event tables share and sends an activated row's planet number to
 * the map search.
 */
#include "client/tables/sections/PlanetEventsView.h"

#include <QApplication>

#include "client/tables/ReportRecordsTable.h"
#include "client/tables/sections/RoutesTable.h"

// The comma expression installs the default header while the base's arguments are evaluated, so
// the catalog has columns before the CTableView constructor runs.
CPlanetEventsView::CPlanetEventsView(CTableCatalog& catalog, QWidget* parent, int32_t tableId,
                                     TABLE_RASTERIZATOR::FillRoutine fill, const CTableHeader& defaultColumns)
    : CTableView(catalog, tableId, (catalog.InstallDefaultHeader(tableId, defaultColumns), std::move(fill)), parent) {
    SetGroupingRowShown(false);
}

void CPlanetEventsView::OnActivateRows(const TableRows& marked, const S_GAMEKEY&) {
    const QString text = CRoutesTable::MapSearchText(marked, State().Header(), kPlanetNumberColumn);
    if (!text.isEmpty() && m_mapSearch) m_mapSearch(text);
}

// The rows offer no commands.
void CPlanetEventsView::OnRowsContextMenu(const TableRows&, const S_GAMEKEY&, const QPoint&) { QApplication::beep(); }
