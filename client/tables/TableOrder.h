#pragma once
// CTableOrder: what a table view's next refill and view pass are made from:
// its table, fill routine and mode, the marks it keeps across refills, the
// rows it holds and its view settings. The view keeps it current on the UI
// thread; the document's load thread makes each pass's work from it, so the
// thread never reads the view itself. Shared by the view's state and its
// subscription; any thread. The catalog its work reads outlives it.
#include <mutex>
#include <set>

#include "client/tables/TableFill.h"

class CTableOrder {
public:
    CTableOrder(CTableCatalog& catalog, int32_t tableId, SubscriptionId subscription,
                TABLE_RASTERIZATOR::FillRoutine fill);

    void SetSubscription(SubscriptionId subscription);
    void SetMode(AUTO::CSmartPtr<IBaseViewMode> mode);
    // The marks a refill of the key marks again; none for a view that keeps no marks.
    void SetMarks(const S_GAMEKEY& key, std::set<S_STORAGELINK> marks);
    // The rows a view pass alone works on, and the settings it applies (copied).
    void SetView(TableDataPtr data, const S_TABLEVIEWDATA& settings);

    AUTO::CSmartPtr<CTableTask> MakeTask() const;
    AUTO::CSmartPtr<CReloadJob> MakeJob() const;

private:
    mutable std::mutex m_lock;
    CTableCatalog& m_catalog;
    const int32_t m_tableId;
    SubscriptionId m_subscription;
    const TABLE_RASTERIZATOR::FillRoutine m_fill;
    AUTO::CSmartPtr<IBaseViewMode> m_mode;
    S_GAMEKEY m_marksKey;
    std::set<S_STORAGELINK> m_marks;
    TableDataPtr m_data;
    S_TABLEVIEWDATA m_settings;
};
