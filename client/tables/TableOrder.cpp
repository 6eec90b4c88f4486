/*
 * Collects the inputs of a table's next refill and view pass under one mutex and builds the work
 * objects from them. Setters replace values and the two Make methods read them under the same
 * lock, so a task never pairs the marks of one SetMarks call with the key of another. Each Make
 * call creates a new object.
 */
#include "client/tables/TableOrder.h"

using namespace TABLE_RASTERIZATOR;

CTableOrder::CTableOrder(CTableCatalog& catalog, int32_t tableId, SubscriptionId subscription, FillRoutine fill)
    : m_catalog(catalog), m_tableId(tableId), m_subscription(subscription), m_fill(std::move(fill)) {}

void CTableOrder::SetSubscription(SubscriptionId subscription) {
    std::lock_guard lock(m_lock);
    m_subscription = subscription;
}

void CTableOrder::SetMode(AUTO::CSmartPtr<IBaseViewMode> mode) {
    std::lock_guard lock(m_lock);
    m_mode = std::move(mode);
}

void CTableOrder::SetMarks(const S_GAMEKEY& key, std::set<S_STORAGELINK> marks) {
    std::lock_guard lock(m_lock);
    m_marksKey = key;
    m_marks = std::move(marks);
}

void CTableOrder::SetView(TableDataPtr data, const S_TABLEVIEWDATA& settings) {
    S_TABLEVIEWDATA copy = settings.CopySettings();  // copied before the lock is taken
    std::lock_guard lock(m_lock);
    m_data = std::move(data);
    m_settings = std::move(copy);
}

AUTO::CSmartPtr<CTableTask> CTableOrder::MakeTask() const {
    std::lock_guard lock(m_lock);
    auto* context = new CTableFillContext(m_catalog, m_tableId, m_fill, m_subscription, m_mode);
    // The key and its marks travel together, and a task gets neither when there are no marks.
    if (!m_marks.empty()) context->SetRememberedMarks(m_marksKey, m_marks);
    context->SetPreviousRows(m_data);
    AUTO::CSmartPtr<CTableTask> task;
    task.Attach(context);
    return task;
}

AUTO::CSmartPtr<CReloadJob> CTableOrder::MakeJob() const {
    std::lock_guard lock(m_lock);
    AUTO::CSmartPtr<CReloadJob> job;
    // The pass works on the rows and settings of the last SetView call.
    job.Attach(new CTableViewPass(m_catalog, m_subscription, m_tableId, m_data, m_settings));
    return job;
}
