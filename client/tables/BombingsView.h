#pragma once
// CBombingsView: the bombings table in a window, over CBombingsTable. Its
// rows are only shown; a double click shows the first marked row's planet on
// the star map. UI thread only.
#include <functional>

#include "client/tables/BombingsTable.h"
#include "client/tables/TableView.h"

class CBombingsView : public CTableView {
    Q_OBJECT
public:
    explicit CBombingsView(QWidget* parent = nullptr);

    // The map's planet search ("#" and a number); set by whoever hosts the map.
    void SetMapSearch(std::function<void(const QString&)> search) { m_mapSearch = std::move(search); }
    void ActivateRows(const TableRows& rows);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::function<void(const QString&)> m_mapSearch;
};
