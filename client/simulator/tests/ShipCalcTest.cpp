#include <gtest/gtest.h>

#include <cmath>

#include "client/foundation/StringTable.h"
#include "client/foundation/Text.h"
#include "client/script/TableCatalog.h"
#include "client/script/TableHeader.h"
#include "client/simulator/shipcalc/ShipCalcModel.h"
#include "client/simulator/tests/SimulatorTestSupport.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/ShipFigures.h"

namespace {

S_SHIPTYPERECORD Type(float drive, float weapons, int32_t guns, float shields, float cargo) {
    S_SHIPTYPERECORD t;
    t.drive = drive;
    t.weapons = weapons;
    t.armament = guns;
    t.shields = shields;
    t.cargo = cargo;
    return t;
}

// A model whose form holds D10 A1 W2 S3 C4 with all technologies 1 and no load, applied.
CShipCalcModel Sample(CTableCatalog& catalog) {
    CShipCalcModel m(catalog);
    m.form.drive = 10;
    m.form.guns = 1;
    m.form.weapons = 2;
    m.form.shields = 3;
    m.form.cargo = 4;
    m.ApplyFields();
    return m;
}

}  // namespace

TEST(ShipFigures, TypeMassesWithAndWithoutTheDrive) {
    struct Case {
        S_SHIPTYPERECORD type;
        float withoutDrive, with;
    };
    const Case cases[] = {{Type(1, 2, 0, 3, 4), 8, 9}, {Type(1, 2, 2, 3, 4), 10, 11}, {Type(0, 0, 0, 0, 0), 0, 0}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(CalcTypeMassWithoutDrive(c.type), c.withoutDrive);
        EXPECT_FLOAT_EQ(CalcTypeMass(c.type), c.with);
    }
}

TEST(ShipFigures, AttackAndDefenceRangesWidenStateByState) {
    const S_SHIPTYPERECORD type = Type(5, 10, 1, 4, 0);
    S_ATTACKDEFENCERANGE range;
    range.type = &type;
    S_GROUPTECHSTATE one, two;
    for (float& t : one.tech) t = 1;
    for (float& t : two.tech) t = 2;
    UpdateAttackDefenceRange(one, range);
    EXPECT_FALSE(range.first);
    EXPECT_FLOAT_EQ(range.minAttack, range.maxAttack);
    EXPECT_FLOAT_EQ(range.minDefence, range.maxDefence);
    UpdateAttackDefenceRange(two, range);
    EXPECT_FLOAT_EQ(range.minAttack, 10);
    EXPECT_FLOAT_EQ(range.maxAttack, 20);
    EXPECT_FLOAT_EQ(range.minDefence, CalcShipDefence(type, one));
    EXPECT_FLOAT_EQ(range.maxDefence, CalcShipDefence(type, two));
    S_ATTACKDEFENCERANGE noType;
    UpdateAttackDefenceRange(one, noType);  // nothing to measure: stays as it was
    EXPECT_TRUE(noType.first);
}

TEST(ShipCalculator, ApplyingTheFormCorrectsPartsNoShipCanHave) {
    CTableCatalog catalog;
    struct Case {
        float drive, weapons;
        int32_t guns;
        float shields, cargo, load;
        float wantDrive, wantWeapons;
        int32_t wantGuns;
        float wantShields, wantCargo, wantLoad;
    };
    const Case cases[] = {
        {10, 0.5f, 2, 3, 4, 0, 10, 0, 0, 3, 4, 0},      // weapons below 1 with guns: no weapons
        {10, 3, 0, 3, 4, 0, 10, 3, 1, 3, 4, 0},         // weapons without guns: one gun
        {0.5f, 2, 1, 0.4f, 0.9f, 0, 0, 2, 1, 0, 0, 0},  // parts between 0 and 1
        {10, 2, 1, 3, 4, -5, 10, 2, 1, 3, 4, 0},        // negative load
        {10, 2, 1, 3, 4, 50, 10, 2, 1, 3, 4, 4.8f},     // load above the capacity
        {-3, -2, -1, -4, -1, 0, 0, 0, 0, 0, 0, 0},      // negative parts are taken as none
    };
    for (const Case& c : cases) {
        CShipCalcModel m(catalog);
        m.form.drive = c.drive;
        m.form.weapons = c.weapons;
        m.form.guns = c.guns;
        m.form.shields = c.shields;
        m.form.cargo = c.cargo;
        m.form.load = c.load;
        m.ApplyFields();
        SCOPED_TRACE(testing::Message() << c.drive << " " << c.weapons << " " << c.guns << " " << c.load);
        EXPECT_FLOAT_EQ(m.design.drive, c.wantDrive);
        EXPECT_FLOAT_EQ(m.design.weapons, c.wantWeapons);
        EXPECT_EQ(m.design.armament, c.wantGuns);
        EXPECT_FLOAT_EQ(m.design.shields, c.wantShields);
        EXPECT_FLOAT_EQ(m.design.cargo, c.wantCargo);
        EXPECT_NEAR(m.tech.load, c.wantLoad, 1e-5);
    }
}

TEST(ShipCalculator, ForwardFiguresOfTheSampleDesign) {
    CTableCatalog catalog;
    CShipCalcModel m = Sample(catalog);
    m.Recompute();
    const S_SHIPCALCFORM& f = m.form;
    EXPECT_FLOAT_EQ(f.mass, 19);
    EXPECT_FLOAT_EQ(f.speed, 10.53f);
    EXPECT_FLOAT_EQ(f.capacity, 4.8f);
    EXPECT_FLOAT_EQ(f.loadedSpeed, 8.4f);  // with a full hold
    EXPECT_FLOAT_EQ(f.attack, 2);
    EXPECT_FLOAT_EQ(f.bombing, 2.28f);
    EXPECT_FLOAT_EQ(f.defence, 3.24f);  // for a full hold (3.49 empty)
    EXPECT_FLOAT_EQ(m.tech.load, 0);    // the stored load stays empty
    EXPECT_FLOAT_EQ(f.attackQuarter, 0.5f);
    EXPECT_FLOAT_EQ(f.attackThreshold, 2.94f);
    EXPECT_FLOAT_EQ(f.attackFour, 8);
    EXPECT_FLOAT_EQ(f.defenceQuarter, 0.81f);
    EXPECT_FLOAT_EQ(f.defenceFour, 12.96f);
    EXPECT_EQ(m.captions[1], (S_MODECAPTION{40027, QChar()}));

    m.form.load = 2.346f;
    m.ApplyFields();
    m.Recompute();
    EXPECT_FLOAT_EQ(m.tech.load, 2.35f);
    EXPECT_FLOAT_EQ(m.form.load, 2.35f);
}

TEST(ShipCalculator, TargetModesKeepTheTargetAndShowTheSign) {
    CTableCatalog catalog;
    CShipCalcModel m = Sample(catalog);
    m.form.mode = 1;
    m.form.speed = 12;  // the wanted speed: the design is slower
    m.Recompute();
    EXPECT_FLOAT_EQ(m.form.speed, 12);
    EXPECT_EQ(m.captions[1], (S_MODECAPTION{40242, QLatin1Char('<')}));
    m.form.mode = 3;
    m.form.attack = 1;
    m.Recompute();
    EXPECT_FLOAT_EQ(m.form.attack, 1);
    EXPECT_EQ(m.captions[3], (S_MODECAPTION{40238, QLatin1Char('>')}));
    EXPECT_EQ(m.captions[1], (S_MODECAPTION{40027, QChar()}));
    m.form.mode = 0;
    m.form.cargoLock = true;
    m.form.capacity = 4.8f;
    m.Recompute();
    EXPECT_EQ(m.captions[7], (S_MODECAPTION{40241, QLatin1Char('=')}));
    // A design without mass has no speed, whatever the mode; its captions stay.
    m.design = S_SHIPTYPERECORD();
    m.form.mode = 1;
    m.form.speed = 5;
    m.Recompute();
    EXPECT_FLOAT_EQ(m.form.speed, 0);
    EXPECT_FLOAT_EQ(m.form.loadedSpeed, 0);
    EXPECT_EQ(m.captions[1], (S_MODECAPTION{40027, QChar()}));
}

TEST(ShipCalculator, TechnologiesFallBackToTheRace) {
    CTableCatalog catalog;
    CShipCalcModel m = Sample(catalog);
    m.tech.tech[2] = 0;
    m.race.tech[2] = 2.5f;
    m.Recompute();
    EXPECT_FLOAT_EQ(m.form.tech[2], 2.5f);
    EXPECT_FLOAT_EQ(m.form.tech[0], 1);
}

TEST(ShipCalculator, PlanetEditsAndProduction) {
    CTableCatalog catalog;
    CShipCalcModel m(catalog);
    m.form.size = 500;
    m.form.population = 100;
    m.form.industry = 150;
    m.IndustryEdited();
    EXPECT_FLOAT_EQ(m.form.industry, 100);
    EXPECT_FLOAT_EQ(m.form.production, 100);
    m.options = 0x10;  // industry weighs more
    m.form.population = 900;
    m.PopulationEdited();
    EXPECT_FLOAT_EQ(m.form.population, 500);
    EXPECT_FLOAT_EQ(m.form.production, 140);  // 50 + 90
    EXPECT_FLOAT_EQ(CShipCalcModel::PlanetProduction(0x10 | 0x10000, 100, 100), 100);

    m.form.guns = 2;
    m.form.weapons = 0.5f;
    m.GunsEdited();
    EXPECT_FLOAT_EQ(m.form.weapons, 1);
    m.form.guns = 0;
    m.GunsEdited();
    EXPECT_FLOAT_EQ(m.form.weapons, 0);
}

TEST(ShipCalculator, ProductionFiguresOfThePlanetForTheDesign) {
    CTableCatalog catalog;
    CShipCalcModel m = Sample(catalog);
    S_PLANETSTATE p;
    p.size = p.population = p.industry = 1000;
    p.resources = 10;
    p.materials = 0;
    p.freeProduction = 1000;
    m.SetPlanet(p);
    m.Recompute();
    EXPECT_FLOAT_EQ(m.form.producibleMass, RoundToHundredths(ComputeProducibleMass(0, p, 1)));
    EXPECT_FLOAT_EQ(m.form.shipsPerTurn, ComputeShipsPerTurn(p, 0, 19));
    ASSERT_GT(m.form.shipsPerTurn, 0);
    EXPECT_EQ(m.form.turnsPerShip, int32_t(1 / m.form.shipsPerTurn + 0.999999f));
    // A reduction leaves less to build with.
    m.form.reduction = 900;
    m.Recompute();
    EXPECT_LT(m.form.producibleMass, RoundToHundredths(ComputeProducibleMass(0, p, 1)));
    // A planet that builds nothing.
    m.SetPlanet(S_PLANETSTATE());
    m.form.reduction = 0;
    m.Recompute();
    EXPECT_EQ(m.form.shipsPerTurn, 0);
    EXPECT_EQ(m.form.turnsPerShip, 0);
}

TEST(ShipCalculator, TemplatesAreFittedToWhatThePlanetBuildsInTheirTurns) {
    CTableCatalog catalog;
    // The planet builds about 100 of mass in one turn and 200 in two.
    S_PLANETSTATE p;
    p.size = p.population = p.industry = 1000;
    p.resources = 10;
    p.materials = 1000;
    p.freeProduction = 1000;
    struct Case {
        std::u16string line;
        bool fits;
        float
            driveShare;  // of the mass the planet builds in the template's turns; when it does not fit, the drive kept
    };
    const Case cases[] = {
        {u"1 Even - - - - -", true, 0.2f},    // five free parts share the mass
        {u"2 Twice - - - - -", true, 0.2f},   // over two turns
        {u"1 Half 50% - - - -", true, 0.5f},  // a share of the mass
        {u"1 Heavy 150 - - - -", false, 10},  // fixed parts heavier than the planet builds
    };
    for (const Case& c : cases) {
        CShipCalcModel m = Sample(catalog);
        m.SetPlanet(p);
        m.Recompute();  // the form shows the planet, as the calculator's window does
        m.form.load = 2;
        m.ApplyFields();
        ASSERT_GT(m.tech.load, 0);
        S_SHIPTEMPLATE tpl;
        ASSERT_TRUE(ParseShipTemplate(tpl, c.line));
        const float mass = ComputeProducibleMass(0, m.planet, tpl.turns);
        ASSERT_GT(mass, tpl.turns * 95);
        ASSERT_LT(mass, tpl.turns * 105);
        EXPECT_EQ(m.ApplyTemplate(tpl), c.fits) << QString::fromStdU16String(c.line).toStdString();
        EXPECT_FLOAT_EQ(m.form.drive, m.design.drive);
        if (c.fits) {
            // The drive takes its share and what the guns leave over: the design weighs what the planet builds.
            EXPECT_GE(m.design.drive, c.driveShare * mass - 1e-3f);
            EXPECT_NEAR(CalcTypeMass(m.design), mass, 0.05f);
            EXPECT_EQ(m.tech.load, 0);  // the fitted design starts with an empty hold
            EXPECT_EQ(m.form.load, 0);
        } else {
            EXPECT_FLOAT_EQ(m.design.drive, c.driveShare);
            EXPECT_EQ(m.design.armament, 1);  // the design stays as it was
            EXPECT_GT(m.tech.load, 0);
        }
    }
}

// A new calculator has no design yet (a mass of 0): the shares of the mass show
// nothing, not "-nan%", until parts are entered.
TEST(ShipCalculator, SharesOfTheMassAreEmptyUntilADesignIsEntered) {
    CTableCatalog catalog;
    EnsureCoreApplication();
    const std::pair<int, const char*> columns[] = {
        {40013, "Mass"}, {40136, "Drives"}, {40138, "Shields"}, {40024, "Defence"}, {40016, "ShieldsTech"}};
    CTableHeader header;
    int position = 0;
    for (auto [id, name] : columns) {
        CStringTable::Set(id, QString::fromLatin1(name));
        header.SetColumn(position++, S_BUILTINCOLUMN{id, 0, 0, 0, 0, 0, 50});
    }
    header.Rebuild();
    {
        CObjectLock lock(&catalog.headers);
        catalog.headers.Value()[CShipCalcModel::kViewId] = header;
    }
    CShipCalcModel m(catalog);
    m.RestoreCustom([](const QString&) { return std::optional<QString>(); });
    ASSERT_TRUE(m.Custom(1).IsCompiled());
    for (const QString& text : m.CustomTexts())
        EXPECT_FALSE(text.contains(QStringLiteral("nan"), Qt::CaseInsensitive)) << text.toStdString();
    EXPECT_TRUE(m.CustomTexts()[1].isEmpty());
    EXPECT_TRUE(m.CustomTexts()[2].isEmpty());
    m.form.drive = 10;
    m.form.shields = 10;
    m.ApplyFields();
    m.Recompute();
    const QString share = m.CustomTexts()[1];
    EXPECT_TRUE(share.endsWith(QLatin1Char('%'))) << share.toStdString();
    EXPECT_NEAR(share.chopped(1).toDouble(), 50, 0.01) << share.toStdString();
}

TEST(ShipCalculator, CustomColumnsEvaluateOverTheDesignRow) {
    CTableCatalog catalog;
    EnsureCoreApplication();
    // The calculator's column set with the names the default expressions use.
    const std::pair<int, const char*> columns[] = {
        {40013, "Mass"}, {40136, "Drives"}, {40138, "Shields"}, {40024, "Defence"}, {40016, "ShieldsTech"}};
    CTableHeader header;
    int position = 0;
    for (auto [id, name] : columns) {
        CStringTable::Set(id, QString::fromLatin1(name));
        header.SetColumn(position++, S_BUILTINCOLUMN{id, 0, 0, 0, 0, 0, 50});
    }
    header.Rebuild();
    {
        CObjectLock lock(&catalog.headers);
        catalog.headers.Value()[CShipCalcModel::kViewId] = header;
    }
    CShipCalcModel m = Sample(catalog);
    m.tech.tech[2] = 2;
    std::map<QString, QString> context{{"Custom0", "{Defence}*2"}};
    m.RestoreCustom([&](const QString& key) -> std::optional<QString> {
        auto it = context.find(key);
        return it == context.end() ? std::nullopt : std::optional<QString>(it->second);
    });
    EXPECT_EQ(m.Custom(1).m_text, CShipCalcModel::DefaultCustom(1).toStdU16String());  // missing key: default
    const auto texts = m.CustomTexts();
    const float defence = CalcShipDefence(m.design, m.tech);
    EXPECT_NEAR(texts[0].toDouble(), 2 * defence, 0.01);
    EXPECT_TRUE(texts[1].endsWith('%')) << texts[1].toStdString();
    EXPECT_NEAR(texts[1].chopped(1).toDouble(), 10.0 / 19 * 100, 0.01);

    EXPECT_FALSE(m.SetCustom(2, "nosuchfunction(1)")) << m.Custom(2).m_message.toStdString();
    EXPECT_TRUE(m.CustomTexts()[2].isEmpty());  // an expression that does not compile shows nothing
    std::map<QString, QString> saved;
    m.SaveCustom([&](const QString& key, const QString& text) { saved[key] = text; });
    EXPECT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved["Custom0"], "{Defence}*2");
}
