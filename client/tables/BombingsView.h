#pragma once
// CBombingsView: the bombings table in a window, over CBombingsTable. Its rows are only
// shown (no commands, no dragging, no grouping row); activating rows (double
// click, Enter) shows the first marked row's planet on the star map. UI
// thread only.
#include <functional>

#include "client/tables/BombingsTable.h"
#include "client/tables/TableView.h"
#include "client/tables/TablesContainer.h"

class CBombingsView : public CTableView {
    Q_OBJECT
public:
    explicit CBombingsView(QWidget* parent = nullptr, int32_t tableId = CBombingsTable::kTableId);

    // Makes the view as a tab of a tables container (the view id is the table id).
    static CViewTablesContainer::ViewFactory Factory();

    // The map's planet search ("#" and a number); set by whoever hosts the map.
    void SetMapSearch(std::function<void(const QString&)> search) { m_mapSearch = std::move(search); }

protected:
    void OnActivateRows(const TableRows& marked, const S_GAMEKEY& key) override;
    void OnRowsContextMenu(const TableRows& marked, const S_GAMEKEY& key, const QPoint& globalPos) override;

private:
    std::function<void(const QString&)> m_mapSearch;
};
