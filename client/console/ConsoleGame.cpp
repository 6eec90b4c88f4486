/*
 * Passes the console's requests on to the script, selection and data parts of one game document,
 * so a query is answered for the document's current selection key.
 */
#include "client/console/ConsoleGame.h"

#include "client/document/DocumentData.h"
#include "client/document/DocumentScript.h"
#include "client/document/DocumentSelection.h"
#include "client/document/GameParts.h"

void CDocumentConsoleGame::FillScriptContext(VARIABLE_SCOPE& scope) { m_doc.Script().FillScriptContext(scope); }

bool CDocumentConsoleGame::RunQuery(int32_t tableId, const S_COMPILEDEXPRESSION* condition,
                                    AUTO::CSmartPtr<CItemsList> list) {
    return m_doc.Script().SelectRows(list, condition, tableId, m_doc.Selection().Key());
}

void CDocumentConsoleGame::SimulatorRunDone(const CSimulatorsOptimizationContext& context, bool restart) {
    // The sides are replaced before the callback, so refreshing views already find the new ones.
    m_doc.Data().GetSimulatorSides()->Set(context.sides);
    m_doc.SetModifiedFlag();
    if (m_simulatorChanged) m_simulatorChanged(restart);
}
