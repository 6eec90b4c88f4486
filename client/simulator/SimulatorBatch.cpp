/*
 * Runs a macro in a mini console over the document's script scope and hands the sides it leaves to
 * the caller's callback through Qt's event queue.
 */
#include "client/simulator/SimulatorBatch.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "client/console/MiniConsole.h"
#include "client/document/DocumentScript.h"
#include "client/document/GameParts.h"

std::shared_ptr<void> RunSimulatorBatch(
    CGameParts& document, MACRO_MAP& macros, CTableCatalog& tables,
    const AUTO::CSmartPtr<CSimulatorsOptimizationContext>& context, const std::u16string& macro,
    std::function<void(const CSimulatorsOptimizationContext::Sides& sides, bool restart)> done) {
    S_SCRIPTCONTEXT script;
    document.Script().FillScriptContext(script.m_scope);
    // Held by shared pointer so the console's callback and an already queued call each keep it
    // alive, even after this function has returned.
    auto finished =
        std::make_shared<std::function<void(const CSimulatorsOptimizationContext::Sides&, bool)>>(std::move(done));
    // The mini console calls back on its own thread: the result crosses to the user-interface thread.
    return std::make_shared<CMiniConsole>(
        script, macros, tables, context, macro,
        [finished](const AUTO::CSmartPtr<CSimulatorsOptimizationContext>& result, bool restart) {
            // Copied before queuing, so the later call works on its own sides and needs neither
            // the result nor its context.
            CSimulatorsOptimizationContext::Sides sides = result->sides;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [finished, sides, restart] { (*finished)(sides, restart); },
                Qt::QueuedConnection);
        });
}
