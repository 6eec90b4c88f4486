// Telling every window under a host: the order of the visits, windows a
// visit closes, and only the windows that implement the interface.
#include <gtest/gtest.h>

#include <QPointer>

#include "TestApp.h"
#include "client/widgets/WindowInterfaces.h"

namespace {

// A window that keeps a layout and notes when it was asked.
class CKeeper : public QWidget, public IContextWindow {
public:
    CKeeper(const QString& name, std::vector<QString>& log, QWidget* parent) : QWidget(parent), m_log(log) {
        setObjectName(name);
    }
    void SaveToContext() override { m_log.push_back(QStringLiteral("save ") + objectName()); }
    void RestoreFromContext() override { m_log.push_back(QStringLiteral("restore ") + objectName()); }

private:
    std::vector<QString>& m_log;
};

TEST(WindowInterfaces, EveryKeeperBelowTheHostIsAskedEachBeforeItsChildren) {
    TestApp();
    std::vector<QString> log;
    QWidget host;
    auto* a = new CKeeper(QStringLiteral("a"), log, &host);
    auto* plain = new QWidget(&host);
    new CKeeper(QStringLiteral("a1"), log, a);
    new CKeeper(QStringLiteral("b1"), log, plain);  // below a window that keeps nothing
    new CKeeper(QStringLiteral("c"), log, &host);
    ForEachDescendantAs<IContextWindow>(&host, [](IContextWindow& window) { window.SaveToContext(); });
    EXPECT_EQ(log, (std::vector<QString>{QStringLiteral("save a"), QStringLiteral("save a1"), QStringLiteral("save b1"),
                                         QStringLiteral("save c")}));

    log.clear();
    RestoreContextOf(a);
    RestoreContextOf(plain);
    RestoreContextOf(nullptr);
    EXPECT_EQ(log, std::vector<QString>{QStringLiteral("restore a")}) << "only the window itself, and only a keeper";
}

TEST(WindowInterfaces, AVisitMayCloseWindowsNotYetVisited) {
    TestApp();
    QWidget host;
    auto* first = new QWidget(&host);
    QPointer<QWidget> second = new QWidget(&host);
    new QWidget(second);
    auto* third = new QWidget(&host);
    std::vector<QWidget*> visited;
    ForEachDescendant(&host, [&](QWidget* window) {
        visited.push_back(window);
        if (window == first) delete second.data();
    });
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(visited, (std::vector<QWidget*>{first, third})) << "the closed window and its child are skipped";
}

}  // namespace
