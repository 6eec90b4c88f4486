// A small automated player for the order editor's tests: it has data for
// turn 12 only, and its recalculation writes one order naming the race, or
// fails for a race named "Broken".
#include "client/document/AIPlugin.h"

namespace {
class CTestOrderProcessor : public IAIOrderProcessor {
public:
    void SetCurrentDir(const QString& folder) override { m_Folder = folder; }
    bool IsExist(const QString&, const QString&, int turn) override { return turn == 12; }
    QString RecalcOrder(const QString& game, const QString& race, int turn) override {
        if (race == QLatin1String("Broken")) return QStringLiteral("no data for %1").arg(race);
        m_Orders = QStringLiteral("# played for %1 in %2 turn %3\r\n").arg(race, game).arg(turn);
        return {};
    }
    QString Order() override { return m_Orders; }

private:
    QString m_Folder, m_Orders;
};
}  // namespace

extern "C" __attribute__((visibility("default"))) IAIOrderProcessor* ZelkCreateAIOrderProcessor() {
    return new CTestOrderProcessor;
}
