// A custom column of the ship calculator edited in the running program: the
// calculator opened from its command offers the formula editor over a custom
// column; the filter string editor lists the calculator's columns, and the
// formula given there shows in the calculator's window and in the docked
// calculator, and in a calculator window opened afterwards.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <iterator>

#include "client/document/ZELKDoc.h"
#include "client/program/GameWindowHost.h"
#include "client/program/ViewIds.h"
#include "client/simulator/windows/ShipCalcFrame.h"
#include "client/simulator/windows/ShipCalcView.h"
#include "client/tables/FilterStringEdit.h"
#include "client/widgets/BaseBar.h"
#include "client/widgets/WindowContext.h"
#include "e2e/program/ProgramFixture.h"

namespace {

const QString kGame = QStringLiteral("Galaxy7");

// Runs the action on the first popup or modal widget of the kind, polling.
template <typename T>
void WhenShown(std::function<void(T&)> action) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        QWidget* w = QApplication::activePopupWidget();
        if (!qobject_cast<T*>(w)) w = QApplication::activeModalWidget();
        if (auto* t = qobject_cast<T*>(w)) {
            timer->stop();
            timer->deleteLater();
            action(*t);
        }
    });
    timer->start(10);
}

struct ShipCalcFormulaProgramTest : ProgramFixture {
    void SetUp() override {
        StartProgram(QStringLiteral("zelk-shipcalc-formula"));
        ASSERT_NE(ImportReport(QStringLiteral("g7.rep"), SampleGameReport(), kGame), nullptr);
    }
    CShipCalcView* OpenCalculator() {
        app->MainFrame()->UpdateCommands();
        if (!app->MainFrame()->ExecuteCommand(GAMECMD::ShipCalculator)) return nullptr;
        auto* frame = qobject_cast<CShipCalcFrame*>(games->Host(kGame)->FindView(VIEWID::ShipCalculator));
        return frame ? &frame->View() : nullptr;
    }
};

TEST_F(ShipCalcFormulaProgramTest, TheMenuOverACustomColumnEditsItsFormulaForEveryCalculator) {
    CShipCalcView* view = OpenCalculator();
    ASSERT_NE(view, nullptr);
    QDockWidget* bar = app->MainFrame()->Bar(MAINFRAME::kShipCalcBar);
    ASSERT_NE(bar, nullptr);
    auto* docked = ShownViewOf<CShipCalcView>(bar);
    ASSERT_NE(docked, nullptr);
    // A design with a drive of 10 in the calculator's window.
    const std::pair<int, double> parts[] = {{CShipCalculatorForm::IDC_DRIVE, 10},
                                            {CShipCalculatorForm::IDC_WEAPONS, 2},
                                            {CShipCalculatorForm::IDC_SHIELDS, 3},
                                            {CShipCalculatorForm::IDC_CARGO, 4}};
    for (auto [field, value] : parts) view->Form().FloatField(field)->setValue(value);
    view->Form().GunsField()->setValue(1);
    view->Form().FieldLeft(CShipCalculatorForm::IDC_CARGO);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));

    QStringList columns;
    bool offered = false;
    WhenShown<QMenu>([&offered](QMenu& menu) {
        for (QAction* a : menu.actions())
            if (a->data().toInt() == CShipCalcView::CMD_EDIT_CUSTOM && a->isEnabled()) {
                offered = true;
                menu.setActiveAction(a);
                QTest::keyClick(&menu, Qt::Key_Return);
                return;
            }
        menu.close();
    });
    WhenShown<CFilterStringEdit>([&columns](CFilterStringEdit& editor) {
        columns = editor.Core().Columns();
        editor.Text()->setEditText(QStringLiteral("{Drives}*2"));
        editor.accept();
    });
    QLabel* label = view->Form().CustomLabel(0);
    const QPoint at = label->rect().center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, label->mapToGlobal(at));
    QApplication::sendEvent(label, &click);
    ASSERT_TRUE(offered);
    EXPECT_TRUE(columns.contains(QStringLiteral("Drives"))) << columns.join(u',').toStdString();

    // The drive of 10, doubled.
    EXPECT_EQ(view->Form().CustomText(0).toDouble(), 20) << view->Form().CustomText(0).toStdString();
    EXPECT_EQ(docked->Model().Custom(0).m_text, u"{Drives}*2");
    EXPECT_EQ(app->Settings().windowContexts.Get(CShipCalcModel::kViewId).texts.at(QStringLiteral("Custom0")),
              "{Drives}*2");
    // The formula stays for the calculator's next window.
    games->Host(kGame)->WindowOf(VIEWID::ShipCalculator)->close();
    ASSERT_TRUE(WaitUntil([&] { return !games->Host(kGame)->FindView(VIEWID::ShipCalculator); }));
    CShipCalcView* again = OpenCalculator();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Model().Custom(0).m_text, u"{Drives}*2");
}

}  // namespace
