#pragma once
// CRoutesView: the routes table in a window, over CRoutesTable. A double
// click on a row shows the destination of the first marked route on the star
// map; its menu cancels the marked routes with "R" order lines after one
// question. UI thread only.
#include <functional>

#include "client/tables/RoutesTable.h"
#include "client/tables/TableView.h"

class CZELKDoc;

class CRoutesView : public CTableView {
    Q_OBJECT
public:
    // The document outlives the view (null: a view that only shows rows).
    explicit CRoutesView(CZELKDoc* document, int32_t tableId = CRoutesTable::kTableId, QWidget* parent = nullptr);

    // The map's planet search ("#" and a number); set by whoever hosts the map.
    void SetMapSearch(std::function<void(const QString&)> search) { m_mapSearch = std::move(search); }
    // Replaces the question box (tests answer it).
    void SetQuestion(CRoutesTable::Question ask) { m_ask = std::move(ask); }

    TableRows MarkedRows() const;
    // The commands of the view's menu.
    bool CanCancelRoutes() const { return !MarkedRows().empty(); }
    std::u16string CancelRoutes();
    // Double click or Enter on the marked rows.
    void ActivateRows(const TableRows& rows);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    CZELKDoc* m_document;
    std::function<void(const QString&)> m_mapSearch;
    CRoutesTable::Question m_ask;
};
