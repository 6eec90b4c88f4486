/*
 * Runs a table's refill synchronously on the calling thread: a fill task made by the view's state
 * produces the rows, the view takes them, and then a view pass is made, run and handed back the
 * same way. The pass must be made after the rows are taken, since it works from what the state
 * holds at that moment.
 */
#include "client/testsupport/TableRefill.h"

#include "client/document/DocumentGameData.h"
#include "client/document/DocumentScript.h"
#include "client/document/DocumentSelection.h"
#include "client/document/DocumentServices.h"
#include "client/document/GameParts.h"
#include "client/tables/TableFill.h"
#include "client/tables/TableView.h"

namespace testsupport {

void ViewPassInLine(CTableView& view) {
    auto pass = view.State().MakeViewPass();
    pass->Run({}, nullptr, nullptr);
    view.TakeViewData(static_cast<TABLE_RASTERIZATOR::CTableViewPass*>(pass.Get())->ViewData());
}

namespace {
void FillInLine(CTableView& view, const S_REFRESHCONTEXT& params, IDescriptionsAccess* descriptions) {
    auto task = view.State().MakeFillContext();
    task->Run(params, descriptions);
    // The smart pointer keeps the task alive until the view has taken its output.
    view.TakeTableData(static_cast<TABLE_RASTERIZATOR::CTableFillContext*>(task.Get())->Output());
    ViewPassInLine(view);
}
}  // namespace

void RefillInLine(CTableView& view) { FillInLine(view, S_REFRESHCONTEXT(), nullptr); }

void RefillInLine(CTableView& view, CGameParts& doc, CEvent& abort) {
    S_REFRESHCONTEXT params;
    params.key = doc.Selection().Key();
    params.gameData = doc.GameData().Registry();
    // Only the address is stored, which is enough because the fill ends before this function
    // returns.
    params.abort = &abort;
    FillInLine(view, params, &doc.Script());
}

}  // namespace testsupport
