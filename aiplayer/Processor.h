#pragma once
// The automated player as the main program's plug-in (the document's runner
// and the order editor both use it): set the data folder, hand over a turn
// report (or ask for a stored turn to be composed again) and read the orders. Failures come back as text, never as
// exceptions. The turn store is made afresh for every call by the factory the processor was given. One thread at a
// time.
#include <QString>
#include <functional>
#include <memory>

#include "aiplayer/ProcessorRandom.h"
#include "aiplayer/RaceAIState.h"
#include "aiplayer/TurnData.h"
#include "client/document/AIPlugin.h"

namespace TELD {

using TurnStoreFactory = std::function<std::shared_ptr<ITurnStore>()>;

class CProcessor : public IAIProcessor, public IAIOrderProcessor {
public:
    // The default factory makes the file-backed turn store; the generator is seeded from the clock.
    CProcessor();
    CProcessor(TurnStoreFactory factory, uint32_t seed);

    void SetCurrentDir(const QString& folder) override;
    // The folder every call opens its game in (null: none set).
    QString CurrentDir() const { return m_currentDir; }
    QString Read(const QString& reportPath) override;
    QString Order() override { return m_orders; }
    // True when the store holds the race's section of that turn; a failure answers false and leaves its
    // text in LastError.
    bool IsExist(const QString& game, const QString& race, int turn) override;
    QString LastError() const { return m_lastError; }
    QString RecalcOrder(const QString& game, const QString& race, int turn) override;

    // "Code = %08lx Code meaning = %s".
    static QString ErrorText(HRESULT code, const QString& detail = {});

private:
    std::shared_ptr<ITurnStore> Connect();
    template <class F>
    QString Guarded(F&& body);

    TurnStoreFactory m_factory;
    QString m_currentDir;
    QString m_orders;  // null: none
    QString m_lastError;
    CProcessorRandom m_random;
    CRaceAIState m_state;
};

}  // namespace TELD
