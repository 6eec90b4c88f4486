#include <gtest/gtest.h>

#include <QDir>
#include <QDoubleSpinBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <cmath>

#include "client/foundation/StringTable.h"
#include "client/script/TableCatalog.h"
#include "client/simulator/tests/SimulatorTestSupport.h"
#include "client/simulator/windows/ShipCalculatorForm.h"
#include "client/widgets/tests/TestApp.h"

TEST(ShipCalculatorForm, EditsComputeTheFiguresAndCaptions) {
    CTableCatalog catalog;
    TestApp();
    ASSERT_TRUE(CStringTable::Load(QStringLiteral(ZELK_SOURCE_DIR "/loc/ZELK_eng.xml")));
    CShipCalculatorForm form(catalog);
    form.resize(640, 520);
    form.show();
    const std::pair<int, double> parts[] = {{CShipCalculatorForm::IDC_DRIVE, 10},
                                            {CShipCalculatorForm::IDC_WEAPONS, 2},
                                            {CShipCalculatorForm::IDC_SHIELDS, 3},
                                            {CShipCalculatorForm::IDC_CARGO, 4}};
    for (auto [field, value] : parts) form.FloatField(field)->setValue(value);
    form.GunsField()->setValue(1);
    form.FieldLeft(CShipCalculatorForm::IDC_CARGO);
    auto value = [&](int field) { return form.FloatField(field)->value(); };
    EXPECT_NEAR(value(CShipCalculatorForm::IDC_MASS), 19, 1e-6);
    EXPECT_NEAR(value(CShipCalculatorForm::IDC_SPEED), 10.53, 1e-6);
    EXPECT_NEAR(value(CShipCalculatorForm::IDC_LOADED_SPEED), 8.4, 1e-6);
    EXPECT_NEAR(value(CShipCalculatorForm::IDC_DEFENCE), 3.24, 1e-6);
    EXPECT_NEAR(value(CShipCalculatorForm::IDC_BOMBING), 2.28, 1e-6);
    EXPECT_EQ(form.ModeCaption(1), CStringTable::Get(40027));

    // Weapons without guns get one gun; a speed target solves the drive and shows the sign:
    // 50 is beyond 20 x the drive technology, so it is lowered to 19, which a drive of
    // 133 reaches with the other parts' 7 (20 x 133 / 140).
    form.GunsField()->setValue(0);
    form.FieldLeft(CShipCalculatorForm::IDC_GUNS);
    EXPECT_EQ(form.GunsField()->value(), 0);
    EXPECT_EQ(value(CShipCalculatorForm::IDC_WEAPONS), 0);
    form.Model().form.mode = 1;
    form.FloatField(CShipCalculatorForm::IDC_SPEED)->setValue(50);
    form.findChildren<QRadioButton*>().at(1)->click();
    EXPECT_NEAR(value(CShipCalculatorForm::IDC_SPEED), 19, 1e-6);
    EXPECT_NEAR(value(CShipCalculatorForm::IDC_DRIVE), 133, 1e-6);
    EXPECT_EQ(form.ModeCaption(1), CStringTable::Format(40242, {QStringLiteral("=")}));

    // Planet edits: industry cannot pass the population.
    form.Model().SetPlanet([] {
        S_PLANETSTATE p;
        p.size = 500;
        p.population = 100;
        p.resources = 5;
        return p;
    }());
    form.Refresh();
    form.FloatField(CShipCalculatorForm::IDC_INDUSTRY)->setValue(150);
    form.FieldLeft(CShipCalculatorForm::IDC_INDUSTRY);
    EXPECT_EQ(value(CShipCalculatorForm::IDC_INDUSTRY), 100);
    EXPECT_EQ(value(CShipCalculatorForm::IDC_PRODUCTION), 100);
    form.grab().save(QStringLiteral(ZELK_BINARY_DIR "/ship_calculator.png"));
}

TEST(ShipCalculatorForm, SpinsStepByTheirRulesAndShiftControlHoldsTheBuildTime) {
    CTableCatalog catalog;
    TestApp();
    ASSERT_TRUE(CStringTable::Load(QStringLiteral(ZELK_SOURCE_DIR "/loc/ZELK_eng.xml")));
    CShipCalculatorForm form(catalog);
    form.show();
    using F = CShipCalculatorForm;
    auto value = [&](int field) { return form.FloatField(field)->value(); };
    form.FloatField(F::IDC_DRIVE)->setValue(10);
    form.FieldLeft(F::IDC_DRIVE);
    // The arrow of a field is one click: weapons from none get a whole unit and a gun.
    QTest::keyClick(form.FloatField(F::IDC_WEAPONS), Qt::Key_Up);
    EXPECT_EQ(value(F::IDC_WEAPONS), 1);
    EXPECT_EQ(form.GunsField()->value(), 1);
    form.SpinClicked(F::IDC_DRIVE, +1, Qt::ControlModifier);
    EXPECT_NEAR(value(F::IDC_DRIVE), 10.01, 1e-6);
    form.SpinClicked(F::IDC_DRIVE, -1, Qt::ShiftModifier);
    EXPECT_NEAR(value(F::IDC_DRIVE), 9.91, 1e-6);
    form.SpinClicked(F::IDC_LOAD, -1, Qt::NoModifier);
    EXPECT_EQ(value(F::IDC_LOAD), 0);
    form.SpinClicked(F::IDC_GUNS, -1, Qt::NoModifier);
    EXPECT_EQ(form.GunsField()->value(), 0);
    EXPECT_EQ(value(F::IDC_WEAPONS), 0) << "no gun, no weapons";
    // A result's spin chooses its target: the mass steps up by 1 and the design is solved for it.
    form.SpinClicked(F::IDC_MASS, +1, Qt::NoModifier);
    EXPECT_EQ(form.Model().form.mode, 6);
    EXPECT_NEAR(value(F::IDC_MASS), 10.91, 1e-6);

    // A planet to build at: Shift and Control on the drive going down find the largest drive
    // that takes one turn fewer a ship (without a target, so the drive alone changes).
    form.findChildren<QRadioButton*>().at(0)->click();
    form.Model().SetPlanet([] {
        S_PLANETSTATE p;
        p.size = 500;
        p.population = 100;
        p.industry = 100;
        p.freeProduction = 100;
        p.resources = 5;
        return p;
    }());
    form.Refresh();
    const float perTurn = form.Model().form.producibleMass;
    ASSERT_GT(perTurn, 0);
    const int32_t turns = form.Model().form.turnsPerShip;
    ASSERT_LT(form.Model().form.shipsPerTurn, 1);
    ASSERT_GT(turns, 1);
    form.SpinClicked(F::IDC_DRIVE, -1, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(form.Model().form.turnsPerShip, turns - 1);
    // The largest drive that does it: 0.01 more and it no longer does.
    const double drive = value(F::IDC_DRIVE);
    form.FloatField(F::IDC_DRIVE)->setValue(drive + 0.01);
    form.FieldLeft(F::IDC_DRIVE);
    EXPECT_EQ(form.Model().form.turnsPerShip, turns);
}
