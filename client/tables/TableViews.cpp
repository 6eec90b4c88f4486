/*
 * Keeps the set of open table views and passes shared state to them: options are stored here and
 * each view in the set then refreshes. A whole window gets the set in one walk over its widgets.
 */
#include "client/tables/TableViews.h"

#include "client/tables/TableView.h"
#include "client/tables/TablesContainer.h"

CTableViews::~CTableViews() {
    // A copy: each view leaves the set as it lets go.
    const std::set<CTableView*> views = m_views;
    for (CTableView* view : views) view->SetTableViews(nullptr);
}

std::vector<CTableView*> CTableViews::OfTable(int32_t tableId) const {
    std::vector<CTableView*> views;
    for (CTableView* v : m_views)
        if (v->TableId() == tableId) views.push_back(v);
    return views;
}

void CTableViews::SetDisplayOptions(const S_TABLEDISPLAYOPTIONS& options) {
    // Stored before the loop, so a view that reads the options while refreshing finds the new
    // ones.
    m_options = options;
    for (CTableView* v : m_views) v->Refresh();
}

void HandTableViews(QWidget* window, CTableViews* views) {
    const auto hand = [views](QWidget* widget) {
        if (auto* table = qobject_cast<CTableView*>(widget)) table->SetTableViews(views);
        if (auto* container = qobject_cast<CViewTablesContainer*>(widget)) container->SetTableViews(views);
    };
    if (!window) return;
    hand(window);
    ForEachDescendant(window, hand);
}
