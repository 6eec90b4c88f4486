#pragma once
// CRoutesView: the routes table in a window, over CRoutesTable. Activating
// rows (double click, Enter) shows the destination of the first marked route
// on the star map; the rows' menu cancels the marked routes with "R" order
// lines after one question. Marked routes can be dragged onto the star map of
// the same game, which then lets the user pick their new destination (the
// map's host gives the view the map's side of that, SetMapDrop); another
// game's map refuses them. No grouping row. UI thread only.
#include <functional>

#include "client/foundation/ViewIds.h"
#include "client/tables/TableView.h"
#include "client/tables/TablesContainer.h"
#include "client/tables/sections/RoutesTable.h"

class CGameParts;

class CRoutesView : public CTableView {
    Q_OBJECT
public:
    // The document outlives the view (null: a view that only shows rows).
    CRoutesView(CTableCatalog& catalog, CGameParts* document, int32_t tableId = CRoutesTable::kTableId,
                QWidget* parent = nullptr);

    // Makes routes views of the document as tabs of a tables container (the
    // view id is the table id: VIEWID::Routes, or STRID::RoutesPanelTable in the star map's panel).
    static CViewTablesContainer::ViewFactory Factory(CTableCatalog& catalog, CGameParts* document);

    // The map's planet search ("#" and a number); set by whoever hosts the map.
    void SetMapSearch(std::function<void(const QString&)> search) { m_mapSearch = std::move(search); }
    // The star map's side of a drop of routes: the document of the map view a
    // window is (null when it is none), and the pick of a new destination for
    // the dropped routes on that map.
    struct S_MAPDROP {
        std::function<CGameParts*(QWidget* window)> mapDocument;
        std::function<void(QWidget* map, const std::vector<S_PLANETROUTES>& routes)> pickDestination;
    };
    void SetMapDrop(S_MAPDROP drop) { m_mapDrop = std::move(drop); }
    // Replaces the question box (tests answer it).
    void SetQuestion(CRoutesTable::Question ask) { m_ask = std::move(ask); }

    // The command of the view's menu, enabled while rows are marked.
    bool CanCancelRoutes() const { return !MarkedRows().empty(); }
    std::u16string CancelRoutes();
    // The rows' menu: the cancel command and the manual list commands.
    void BuildMenu(QMenu& menu);

protected:
    void OnActivateRows(const TableRows& marked, const S_GAMEKEY& key) override;
    void OnRowsContextMenu(const TableRows& marked, const S_GAMEKEY& key, const QPoint& globalPos) override;
    bool CanDragRows() const override { return true; }
    int QueryDropTarget(QWidget* target, const QPoint& globalPos) override;
    void DropRows(QWidget* target, const S_MARKEDROWS& rows) override;

private:
    S_MAPDROP m_mapDrop;
    CGameParts* m_document;
    std::function<void(const QString&)> m_mapSearch;
    CRoutesTable::Question m_ask;
};
