#pragma once
// What the console and the mini console need of their game document: the
// variables every run sees, the query of the select command, and where a
// battle-simulator batch run leaves its result. CDocumentConsoleGame serves
// them from a CGameParts; tests give a fake.
#include <functional>

#include "client/foundation/SmartPtr.h"
#include "client/records/SimulatorsOptimizationContext.h"
#include "client/script/CompiledExpression.h"
#include "client/script/ItemsList.h"
#include "client/script/Variable.h"

class CGameParts;

class IConsoleGame {
public:
    virtual ~IConsoleGame() = default;
    // Puts the document's variables ("application", "common", "game",
    // "racename", "turn", "section") into the scope.
    virtual void FillScriptContext(VARIABLE_SCOPE& scope) = 0;
    // Fills the list with the rows of the table in the current turn for which
    // the condition holds (every row when it is null); false when it cannot.
    virtual bool RunQuery(int32_t tableId, const S_COMPILEDEXPRESSION* condition, AUTO::CSmartPtr<CItemsList> list) = 0;
    // A batch macro ended: the document's simulator sides become a copy of
    // the context's; restart asks the simulator to run the next batch.
    virtual void SimulatorRunDone(const CSimulatorsOptimizationContext& context, bool restart) = 0;
};

class CDocumentConsoleGame : public IConsoleGame {
public:
    // simulatorChanged: called on the user-interface thread after the sides
    // were replaced (the simulator views refresh, and run again on restart).
    explicit CDocumentConsoleGame(CGameParts& doc, std::function<void(bool restart)> simulatorChanged = {})
        : m_doc(doc), m_simulatorChanged(std::move(simulatorChanged)) {}
    void FillScriptContext(VARIABLE_SCOPE& scope) override;
    bool RunQuery(int32_t tableId, const S_COMPILEDEXPRESSION* condition, AUTO::CSmartPtr<CItemsList> list) override;
    void SimulatorRunDone(const CSimulatorsOptimizationContext& context, bool restart) override;

private:
    CGameParts& m_doc;
    std::function<void(bool)> m_simulatorChanged;
};
