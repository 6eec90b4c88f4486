// The ship calculator's custom columns edited from its menu: the edit command
// is offered only over a custom column, opens the filter string editor on the
// column's expression, and the new expression shows in every calculator of
// the window and is kept in the calculator's context; an expression that does
// not compile is refused and the column keeps its last good one.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>

#include "client/foundation/StringTable.h"
#include "client/script/TableCatalog.h"
#include "client/simulator/tests/SimulatorTestSupport.h"
#include "client/simulator/windows/ShipCalcView.h"
#include "client/tables/FilterStringEdit.h"
#include "client/widgets/WindowContext.h"
#include "client/widgets/tests/TestApp.h"

namespace {

// Runs the action on the first widget of the kind that becomes active (popup or modal), polling.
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

// Chooses the menu item of the command; records whether it was enabled.
void ChooseCommand(int command, bool* enabled) {
    WhenShown<QMenu>([command, enabled](QMenu& menu) {
        for (QAction* a : menu.actions())
            if (a->data().toInt() == command) {
                *enabled = a->isEnabled();
                if (a->isEnabled()) {
                    menu.setActiveAction(a);
                    QTest::keyClick(&menu, Qt::Key_Return);
                    return;
                }
            }
        menu.close();
    });
}

// A right click on the widget (at its middle unless told).
void RightClick(QWidget* w, std::optional<QPoint> point = std::nullopt) {
    const QPoint at = point ? *point : w->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
    QApplication::sendEvent(w, &event);
}

// Makes the application before the fixture's widgets.
struct ApplicationFirst {
    ApplicationFirst() { TestApp(); }
};

class ShipCalcFormulaTest : public ::testing::Test, ApplicationFirst {
protected:
    void SetUp() override {
        ASSERT_TRUE(CStringTable::Load(QStringLiteral(ZELK_SOURCE_DIR "/loc/ZELK_eng.xml")));
        auto* layout = new QHBoxLayout(&window);
        first = new CShipCalcView(catalog, nullptr, &window);
        second = new CShipCalcView(catalog, nullptr, &window);
        layout->addWidget(first);
        layout->addWidget(second);
        HandWindowContexts(&window, &contexts);
        window.resize(1400, 700);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The first calculator holds a design of mass 19.
        const std::pair<int, double> parts[] = {{CShipCalculatorForm::IDC_DRIVE, 10},
                                                {CShipCalculatorForm::IDC_WEAPONS, 2},
                                                {CShipCalculatorForm::IDC_SHIELDS, 3},
                                                {CShipCalculatorForm::IDC_CARGO, 4}};
        for (auto [field, value] : parts) first->Form().FloatField(field)->setValue(value);
        first->Form().GunsField()->setValue(1);
        first->Form().FieldLeft(CShipCalculatorForm::IDC_CARGO);
    }

    // The calculators' own catalog (their column set and custom columns).
    CTableCatalog catalog;
    CWindowContexts contexts;
    QWidget window;
    CShipCalcView* first = nullptr;
    CShipCalcView* second = nullptr;
};

TEST_F(ShipCalcFormulaTest, TheDefaultColumnsGiveTheDefaultFormulasTheirValues) {
    // Defence / shields technology (the row's defence, of the records' load), drive and shields shares in percent.
    EXPECT_NEAR(first->Form().CustomText(0).toDouble(), 3.49, 0.01) << first->Form().CustomText(0).toStdString();
    for (auto [column, share] : {std::pair{1, 10.0 / 19 * 100}, std::pair{2, 3.0 / 19 * 100}}) {
        const QString text = first->Form().CustomText(column);
        ASSERT_TRUE(text.endsWith(u'%')) << text.toStdString();
        EXPECT_NEAR(text.chopped(1).toDouble(), share, 0.01) << text.toStdString();
    }
    // A user's own column set of the table is kept.
    CTableHeader own;
    own.m_columns.resize(1);
    own.m_columns[0].m_name = QStringLiteral("Mine");
    catalog.SetHeader(CShipCalcModel::kViewId, own);
    first->Model().InstallDefaultColumns();
    EXPECT_EQ(catalog.FindHeader(CShipCalcModel::kViewId).m_columns.size(), 1u);
}

TEST_F(ShipCalcFormulaTest, TheMenuEditsAFormulaInTheFilterEditorForEveryCalculator) {
    // Outside the custom columns the command is offered greyed.
    bool enabled = true;
    ChooseCommand(CShipCalcView::CMD_EDIT_CUSTOM, &enabled);
    RightClick(&first->Form(), QPoint(1, 1));
    EXPECT_FALSE(enabled);

    QStringList columns;
    QString opened;
    WhenShown<CFilterStringEdit>([&](CFilterStringEdit& editor) {
        opened = editor.Text()->currentText();
        columns = editor.Core().Columns();
        editor.Text()->setEditText(QStringLiteral("{Mass}*2"));
        editor.accept();
    });
    ChooseCommand(CShipCalcView::CMD_EDIT_CUSTOM, &enabled);
    RightClick(first->Form().CustomLabel(1));
    EXPECT_TRUE(enabled);
    EXPECT_EQ(opened, CShipCalcModel::DefaultCustom(1));
    EXPECT_TRUE(columns.contains(QStringLiteral("ShieldsTech"))) << columns.join(u',').toStdString();

    EXPECT_EQ(first->Form().CustomText(1).toDouble(), 38);
    EXPECT_EQ(second->Model().Custom(1).m_text, u"{Mass}*2");
    EXPECT_EQ(second->Form().CustomText(1).toDouble(), 0);
    EXPECT_EQ(contexts.Get(CShipCalcModel::kViewId).texts.at(QStringLiteral("Custom1")), "{Mass}*2");
    // A calculator made later takes the edited formula from the context.
    CShipCalcView later(catalog);
    later.SetWindowContexts(&contexts);
    EXPECT_EQ(later.Model().Custom(1).m_text, u"{Mass}*2");
    EXPECT_EQ(later.Model().Custom(0).m_text, CShipCalcModel::DefaultCustom(0).toStdU16String());
}

TEST_F(ShipCalcFormulaTest, AFormulaThatDoesNotCompileKeepsTheLastGoodOne) {
    QString message;
    EXPECT_FALSE(first->SetCustomColumn(0, QStringLiteral("nosuchfunction({Mass})"), &message));
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(first->Model().Custom(0).m_text, CShipCalcModel::DefaultCustom(0).toStdU16String());
    EXPECT_EQ(contexts.Get(CShipCalcModel::kViewId).texts.count(QStringLiteral("Custom0")), 0u);

    // Through the editor: the error is shown and the editor opens again on the text; Cancel keeps the old formula.
    QStringList reopened;
    WhenShown<CFilterStringEdit>([&](CFilterStringEdit& editor) {
        editor.Text()->setEditText(QStringLiteral("nosuchfunction(1)"));
        editor.accept();
        WhenShown<QMessageBox>([&](QMessageBox& box) {
            reopened << box.text();
            box.accept();
            WhenShown<CFilterStringEdit>([&](CFilterStringEdit& again) {
                reopened << again.Text()->currentText();
                again.reject();
            });
        });
    });
    first->EditCustomColumn(2);
    ASSERT_EQ(reopened.size(), 2);
    EXPECT_TRUE(reopened[0].startsWith(QStringLiteral("nosuchfunction(1) does not compile")))
        << reopened[0].toStdString();
    EXPECT_EQ(reopened[1], QStringLiteral("nosuchfunction(1)"));
    EXPECT_EQ(first->Model().Custom(2).m_text, CShipCalcModel::DefaultCustom(2).toStdU16String());
}

}  // namespace
