// A small automated player for the tests: it answers every report with one
// order per race named in the report's first line, fails on a report that
// holds "FAIL" and never returns for one that holds "HANG".
#include <QFile>
#include <thread>

#include "client/document/AIPlugin.h"

namespace {
class CTestProcessor : public IAIProcessor {
public:
    void SetCurrentDir(const QString& folder) override { m_Folder = folder; }
    QString Read(const QString& reportPath) override {
        QFile f(reportPath);
        if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("cannot open %1").arg(reportPath);
        const QByteArray text = f.readAll();
        if (text.contains("FAIL")) return QStringLiteral("the report is not understood");
        if (text.contains("HANG"))
            for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        const QByteArray race = text.left(text.indexOf(' '));
        m_Orders = QStringLiteral("A Krell\r\n; played by the test player for %1 in %2")
                       .arg(QString::fromLatin1(race), m_Folder);
        return {};
    }
    QString Order() override { return m_Orders; }

private:
    QString m_Folder, m_Orders;
};
}  // namespace

extern "C" __attribute__((visibility("default"))) IAIProcessor* ZelkCreateAIProcessor() { return new CTestProcessor; }
