#pragma once
// A simulator batch macro run in the background (not in the console window):
// the function macro gets the set-up and its result tells whether the next
// batch runs. The run keeps itself until it ends; the caller keeps the handle.
#include <functional>
#include <memory>
#include <string>

#include "client/records/SimulatorsOptimizationContext.h"
#include "client/script/statements/Macro.h"

class CGameParts;
class CTableCatalog;

// done runs on the user-interface thread with the sides the macro left and
// whether the next batch runs (never when the macro answered 0). The handle
// ends the run's thread when it goes. macros and tables: the program's, which outlive the run.
std::shared_ptr<void> RunSimulatorBatch(
    CGameParts& document, MACRO_MAP& macros, CTableCatalog& tables,
    const AUTO::CSmartPtr<CSimulatorsOptimizationContext>& context, const std::u16string& macro,
    std::function<void(const CSimulatorsOptimizationContext::Sides& sides, bool restart)> done);
