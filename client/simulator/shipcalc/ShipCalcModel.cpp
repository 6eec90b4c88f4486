/*
 * Turns the values typed into a calculator form into a ship design, a technology state and a
 * planet, and computes the figures shown for them. ApplyFields corrects the form and copies it
 * into design, tech and planet; Recompute then writes those records back into the form with the
 * derived figures, so design edits not yet applied are overwritten if Recompute runs first. A
 * figure picked by the mode or by a lock keeps its typed target, and its caption shows how the
 * design compares with it. FormulaRow lays the same records out as a table row, on which the
 * custom column expressions are evaluated.
 */
#include "client/simulator/shipcalc/ShipCalcModel.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "client/foundation/ColumnIds.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/Text.h"
#include "client/script/TableCatalog.h"
#include "client/script/TableHeader.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/ShipFigures.h"

namespace {

// Captions of the mode radio buttons: plain, and with the sign of the design against the target.
constexpr int kPlainCaption[8] = {0,
                                  COLUMNID::Speed,
                                  STRID::ShipCalcSpeedLoadedCaption,
                                  COLUMNID::Attack,
                                  COLUMNID::EffectiveAttack,
                                  COLUMNID::Defence,
                                  0,
                                  COLUMNID::Capacity};
// Indexed by mode like the plain captions. Mode 6 has 0 in both tables, and Recompute leaves
// captions[6] alone.
constexpr int kSignCaption[8] = {0,
                                 STRID::ShipCalcSpeedEmpty,
                                 STRID::ShipCalcSpeedLoaded,
                                 STRID::ShipCalcAttack,
                                 STRID::ShipCalcEffectiveAttack,
                                 STRID::ShipCalcDefence,
                                 0,
                                 STRID::ShipCalcCapacity};

float Round(float value) { return RoundToHundredths(value); }

// A part or a technology below zero means nothing: it is taken as 0.
void NotNegative(float& value) {
    // Written as a negated >= so that NaN, which fails every comparison, also becomes 0.
    if (!(value >= 0)) value = 0;
}

// A part between 0 and 1 cannot be built: it is taken as 0.
void WholeOrNothing(float& value) {
    if (value > 0 && value < 1) value = 0;
}

}  // namespace

CShipCalcModel::CShipCalcModel(CTableCatalog& catalog) : m_catalog(catalog) {
    // A new calculator builds with technologies of 1.
    std::copy(std::begin(form.tech), std::end(form.tech), tech.tech);
    // Only the texts are set here; they are compiled in RestoreCustom or SetCustom, and
    // CustomTexts leaves an uncompiled column empty.
    for (int i = 0; i < kCustomColumns; ++i) m_custom[size_t(i)].m_text = DefaultCustom(i).toStdU16String();
    for (int mode = 1; mode < 8; ++mode) captions[size_t(mode)] = {kPlainCaption[mode], QChar()};
}

// The words in braces must match column names in DefaultColumns. With Drives 10 and Mass 40 the
// second expression gives 25 and a percent sign. An index past the last default gives an empty
// text.
QString CShipCalcModel::DefaultCustom(int column) {
    switch (column) {
        case 0:
            return QStringLiteral("{Defence}/{ShieldsTech}");
        case 1:
            return QStringLiteral("{Drives}/{Mass}*100:\"%\"");
        case 2:
            return QStringLiteral("{Shields}/{Mass}*100:\"%\"");
        default:
            return {};
    }
}

// The floats are compared exactly, without a tolerance. If either value is NaN both tests fail and
// the result is '='.
QChar CShipCalcModel::Sign(float design, float target) {
    if (design < target) return QLatin1Char('<');
    if (design > target) return QLatin1Char('>');
    return QLatin1Char('=');
}

// With population 1000 and industry 500 the usual weights give 250 + 375 = 625, the
// industry-weighted ones 100 + 450 = 550. Option 0x10000 cancels the effect of 0x10.
float CShipCalcModel::PlanetProduction(uint32_t options, float population, float industry) {
    const bool industryWeighted = (options & 0x10) && !(options & 0x10000);
    return Round(industryWeighted ? population * 0.1f + industry * 0.9f : population * 0.25f + industry * 0.75f);
}

// Grows faster than the cargo part because of the square: a part of 10 at technology 1 holds 10 +
// 0.05 * 100 = 15.
float CShipCalcModel::Capacity(float cargo, float cargoTech) const {
    return cargoTech * (cargo + 0.05f * cargo * cargo);
}

// The form still holds the old planet's numbers afterwards. Recompute has to run before the next
// ApplyFields, which would otherwise copy them over the new planet.
void CShipCalcModel::SetPlanet(const S_PLANETSTATE& p) {
    basePlanet = p;
    planet = p;
}

bool CShipCalcModel::ApplyTemplate(const S_SHIPTEMPLATE& tpl) {
    // Brings the form's technologies and planet figures into the records first, because the
    // producible mass below is computed from the working planet.
    ApplyFields();
    // The parts are fitted in a copy, so a template that does not fit leaves the design as
    // ApplyFields made it.
    S_SHIPTYPERECORD fitted = design;
    if (!BuildShipTypeFromTemplate(tpl, fitted, ComputeProducibleMass(options, planet, tpl.turns))) return false;
    design = fitted;
    tech.load = 0;
    Recompute();
    return true;
}

// Corrects the form in place, then copies it into the records. The planet's size, capital and
// colonists are not taken from the form, and free production is taken as it stands there; only
// PopulationEdited and IndustryEdited derive it.
void CShipCalcModel::ApplyFields() {
    S_SHIPCALCFORM& f = form;
    for (float* v : {&f.drive, &f.weapons, &f.shields, &f.cargo, &f.tech[0], &f.tech[1], &f.tech[2], &f.tech[3]})
        NotNegative(*v);
    if (f.guns < 0) f.guns = 0;
    WholeOrNothing(f.drive);
    // Guns and weapons are only valid together. Guns 3 with weapons 0.5 lose both, as do weapons
    // of 0.5 without guns, while weapons 5 with guns 0 get one gun from the check that follows.
    if ((f.weapons < 1 && f.guns != 0) || (f.weapons > 0 && f.weapons < 1)) {
        f.guns = 0;
        f.weapons = 0;
    }
    if (f.weapons >= 1 && f.guns == 0) f.guns = 1;
    WholeOrNothing(f.shields);
    WholeOrNothing(f.cargo);
    design.drive = f.drive;
    design.weapons = f.weapons;
    design.shields = f.shields;
    design.cargo = f.cargo;
    design.armament = f.guns;
    std::copy(std::begin(f.tech), std::end(f.tech), tech.tech);
    // Uses the cargo part and technology already corrected above. With cargo 10 at technology 1
    // the hold takes 15, so a load of 20 becomes 15; without a cargo part it becomes 0. The form
    // shows the limited load after Recompute.
    tech.load = std::clamp(f.load, 0.0f, std::max(0.0f, Capacity(f.cargo, f.tech[3])));
    planet.population = f.population;
    planet.industry = f.industry;
    planet.materials = f.materials;
    planet.resources = f.resources;
    planet.freeProduction = f.production;
}

void CShipCalcModel::Recompute() {
    S_SHIPCALCFORM& f = form;
    f.drive = design.drive;
    f.weapons = design.weapons;
    f.guns = design.armament;
    f.shields = design.shields;
    f.cargo = design.cargo;
    // A technology of 0 shows the race's own level. Only the form gets it here; tech.tech keeps
    // the 0 until the next ApplyFields copies the form back.
    for (int i = 0; i < 4; ++i) f.tech[i] = tech.tech[i] > 0 ? tech.tech[i] : race.tech[i];
    f.load = Round(tech.load);

    const float mass = CalcTypeMass(design);
    // Avoids dividing by zero for a design without parts; also true for a NaN mass.
    if (!(mass > 0)) {
        f.speed = 0;
        f.loadedSpeed = 0;
    } else {
        // The type mass leaves out the load, so this is the speed with an empty hold: drive 10 at
        // technology 1.5 in a mass of 30 gives 20 * 1.5 * 10 / 30 = 10.
        const float speed = 20 * f.tech[0] * design.drive / mass;
        // In mode 1 f.speed is the target typed in, so it is left alone and only compared. The
        // other figures below follow the same pattern for their modes and locks.
        if (f.mode != 1) {
            f.speed = speed;
            captions[1] = {kPlainCaption[1], QChar()};
        } else {
            captions[1] = {kSignCaption[1], Sign(speed, f.speed)};
        }
        // With no load entered, the loaded speed is shown for a full hold, since it would
        // otherwise repeat the empty speed.
        const float v = tech.load == 0 ? ShipSpeedFullyLoaded(design, tech) : CalcShipSpeed(design, tech);
        if (f.mode != 2) {
            f.loadedSpeed = v;
            captions[2] = {kPlainCaption[2], QChar()};
        } else {
            captions[2] = {kSignCaption[2], Sign(v, f.loadedSpeed)};
        }
    }

    const float attack = design.weapons * f.tech[1];
    if (f.mode == 3 || f.attackLock) {
        captions[3] = {kSignCaption[3], Sign(attack, f.attack)};
    } else {
        f.attack = attack;
        captions[3] = {kPlainCaption[3], QChar()};
    }

    const float u = design.weapons * f.tech[1];
    // Ten guns with u = 4 give 10 * 4 * (1 + 0.1 * 2) = 48. The max keeps the square root away
    // from negative numbers.
    const float bombing = float(design.armament) * u * (1 + 0.1f * std::sqrt(std::max(0.0f, u)));
    if (f.mode == 4) {
        captions[4] = {kSignCaption[4], Sign(bombing, f.bombing)};
    } else {
        f.bombing = bombing;
        captions[4] = {kPlainCaption[4], QChar()};
    }

    if (f.mode != 5 && !f.defenceLock) {
        // An empty hold is shown with the defence of a full one.
        if (Round(f.load) == 0) tech.load = Capacity(design.cargo, tech.tech[3]);
        f.defence = CalcShipDefence(design, tech);
        // CalcShipDefence takes the load from tech, so the full hold set for it must be undone
        // here, or the calculator would go on with a load nobody entered.
        tech.load = Round(f.load);
        captions[5] = {kPlainCaption[5], QChar()};
    } else {
        captions[5] = {kSignCaption[5], Sign(CalcShipDefence(design, tech), f.defence)};
    }

    f.mass = mass;

    const float capacity = Capacity(design.cargo, f.tech[3]);
    if (f.mode == 7 || f.cargoLock) {
        captions[7] = {kSignCaption[7], Sign(capacity, f.capacity)};
    } else {
        f.capacity = capacity;
        captions[7] = {kPlainCaption[7], QChar()};
    }

    f.size = planet.size;
    f.population = planet.population;
    f.industry = planet.industry;
    f.materials = planet.materials;
    f.resources = planet.resources;
    f.production = planet.freeProduction;

    // These come from the attack and defence held in the form, so they follow the typed target
    // when one is kept. They are computed before the rounding below, so they do not build on
    // rounded figures.
    f.attackQuarter = Round(f.attack * 0.25f);
    f.attackThreshold = Round(f.attack * 1.4705882f);
    f.attackFour = Round(f.attack * 4);
    f.defenceQuarter = Round(f.defence * 0.25f);
    f.defenceFour = Round(f.defence * 4);

    for (float* v : {&f.speed, &f.loadedSpeed, &f.attack, &f.bombing, &f.defence, &f.mass, &f.capacity}) *v = Round(*v);

    // The reduction is tried on a copy; the working planet and the planet fields of the form keep
    // their full values.
    S_PLANETSTATE reduced = planet;
    if (f.reduction > 0) ReducePlanet(reduced, options, f.reduction);
    f.producibleMass = Round(ComputeProducibleMass(options, reduced, 1));
    f.shipsPerTurn = ComputeShipsPerTurn(reduced, options, mass);
    // Rounds up to whole turns: 0.4 ships a turn gives 2.5 + 0.999999, cut to 3, while 0.5 gives
    // 2.999999, cut to 2. Adding a full 1 would turn that 2 into 3. No production gives 0.
    f.turnsPerShip = f.shipsPerTurn > 0 ? int32_t(1 / f.shipsPerTurn + 0.999999f) : 0;
}

// Writes the planet directly, so the limited population and the new production survive a Recompute
// without ApplyFields. A production typed in by hand is replaced.
void CShipCalcModel::PopulationEdited() {
    if (form.population > form.size) form.population = form.size;
    form.production = PlanetProduction(options, form.population, form.industry);
    planet.population = form.population;
    planet.freeProduction = form.production;
}

void CShipCalcModel::IndustryEdited() {
    if (form.industry > form.population) form.industry = form.population;
    form.production = PlanetProduction(options, form.population, form.industry);
    planet.industry = form.industry;
    planet.freeProduction = form.production;
}

// Here the gun count decides: guns 5 with weapons 0 raise weapons to 1, and guns 0 clears the
// weapons. It has to run before ApplyFields, which would set both to 0 in the first case and put
// one gun back in the second.
void CShipCalcModel::GunsEdited() {
    if (form.guns != 0 && form.weapons < 1) form.weapons = 1;
    if (form.guns == 0 && form.weapons > 0) form.weapons = 0;
}

// Takes technologies and load straight from tech, without the form's fallback to the race's levels
// or its treatment of an empty hold as full, so speed and defence can differ from the form. The
// values are not rounded.
CTableItem CShipCalcModel::FormulaRow() const {
    const CTableHeader header = m_catalog.Header(kViewId);
    CTableItem row;
    int lastCell = -1;
    for (const S_TABLECELLHEADER& column : header.m_columns) lastCell = std::max(lastCell, int(column.m_cellIndex));
    if (lastCell >= 0) row.GetCell(lastCell);
    auto cell = [&](int id) -> S_TABLECELL& { return row.GetCell(header.GetCellIndex(id)); };
    const float u = design.weapons * tech.tech[1];
    const float empty = CalcTypeMass(design);
    cell(COLUMNID::Mass).SetFloat(CalcShipMass(design, tech));
    cell(COLUMNID::TypeDrive).SetFloat(design.drive);
    cell(COLUMNID::DriveTech).SetFloat(tech.tech[0]);
    cell(COLUMNID::Armament).SetInt(design.armament);
    cell(COLUMNID::TypeWeapons).SetFloat(design.weapons);
    cell(COLUMNID::WeaponsTech).SetFloat(tech.tech[1]);
    cell(COLUMNID::TypeShields).SetFloat(design.shields);
    cell(COLUMNID::ShieldsTech).SetFloat(tech.tech[2]);
    cell(COLUMNID::TypeCargo).SetFloat(design.cargo);
    cell(COLUMNID::CargoTech).SetFloat(tech.tech[3]);
    cell(COLUMNID::Capacity).SetFloat(Capacity(design.cargo, tech.tech[3]));
    cell(COLUMNID::Load).SetFloat(tech.load);
    cell(COLUMNID::Attack).SetFloat(u);
    cell(COLUMNID::Defence).SetFloat(CalcShipDefence(design, tech));
    cell(COLUMNID::EffectiveAttack).SetFloat(float(design.armament) * u * (1 + 0.1f * std::sqrt(std::max(0.0f, u))));
    // A design without mass has no speed.
    cell(COLUMNID::SpeedEmpty).SetFloat(empty > 0 ? 20 * tech.tech[0] * design.drive / empty : 0);
    cell(COLUMNID::Speed).SetFloat(CalcShipSpeed(design, tech));
    cell(COLUMNID::SpeedFull).SetFloat(ShipSpeedFullyLoaded(design, tech));
    cell(COLUMNID::Size).SetFloat(planet.size);
    cell(COLUMNID::Population).SetFloat(planet.population);
    cell(COLUMNID::Industry).SetFloat(planet.industry);
    cell(COLUMNID::Resources).SetFloat(planet.resources);
    cell(COLUMNID::Capital).SetFloat(planet.capital);
    cell(COLUMNID::Materials).SetFloat(planet.materials);
    cell(COLUMNID::Colonists).SetFloat(planet.colonists);
    cell(COLUMNID::FreeProduction).SetFloat(planet.freeProduction);
    return row;
}

// Renaming an entry breaks the default expressions and any saved custom text that uses the word.
// Note that "Speed" is the empty speed, and the Speed id is named "LoadedSpeed".
CTableHeader CShipCalcModel::DefaultColumns() {
    // Cell id and name; the names are the words the custom expressions use.
    static const std::pair<int32_t, const char*> kColumns[] = {
        {COLUMNID::Mass, "Mass"},
        {COLUMNID::TypeDrive, "Drives"},
        {COLUMNID::DriveTech, "DrivesTech"},
        {COLUMNID::Armament, "Armament"},
        {COLUMNID::TypeWeapons, "Weapons"},
        {COLUMNID::WeaponsTech, "WeaponsTech"},
        {COLUMNID::TypeShields, "Shields"},
        {COLUMNID::ShieldsTech, "ShieldsTech"},
        {COLUMNID::TypeCargo, "Cargo"},
        {COLUMNID::CargoTech, "CargoTech"},
        {COLUMNID::Capacity, "Capacity"},
        {COLUMNID::Load, "Load"},
        {COLUMNID::Attack, "Attack"},
        {COLUMNID::Defence, "Defence"},
        {COLUMNID::EffectiveAttack, "Bombing"},
        {COLUMNID::SpeedEmpty, "Speed"},
        {COLUMNID::Speed, "LoadedSpeed"},
        {COLUMNID::SpeedFull, "FullSpeed"},
        {COLUMNID::Size, "Size"},
        {COLUMNID::Population, "Population"},
        {COLUMNID::Industry, "Industry"},
        {COLUMNID::Resources, "Resources"},
        {COLUMNID::Capital, "Capital"},
        {COLUMNID::Materials, "Materials"},
        {COLUMNID::Colonists, "Colonists"},
        {COLUMNID::FreeProduction, "Production"},
    };
    CTableHeader header;
    int position = 0;
    for (const auto& [id, name] : kColumns) {
        header.SetColumn(position, S_BUILTINCOLUMN{id, 0, 0, 0, 1, 0, 60});
        header.m_columns[size_t(position)].m_name = QString::fromLatin1(name);
        ++position;
    }
    header.Rebuild();
    return header;
}

// FormulaRow finds its cells through this column set and the custom expressions compile against
// the same view, so it has to be in place before RestoreCustom.
void CShipCalcModel::InstallDefaultColumns() { m_catalog.InstallDefaultHeader(kViewId, DefaultColumns()); }

std::array<QString, CShipCalcModel::kCustomColumns> CShipCalcModel::CustomTexts() const {
    std::array<QString, kCustomColumns> texts;
    CTableItem row = FormulaRow();
    for (int i = 0; i < kCustomColumns; ++i) {
        const S_COMPILEDEXPRESSION& e = m_custom[size_t(i)];
        if (!e.IsCompiled() || e.m_program.empty()) continue;
        VALUE_STACK stack;
        QString text = QString::fromStdU16String(e.EvaluateToString(stack, &row, kViewId, nullptr, nullptr));
        // A share of a mass of 0 (nothing designed yet) has no value: the cell stays empty, not "-nan%".
        static const QRegularExpression notANumber(QStringLiteral("^\\s*[-+]?(nan|inf)"),
                                                   QRegularExpression::CaseInsensitiveOption);
        // Only the start of the text is matched, so the suffix does not matter: "-nan%" and "inf%"
        // are cleared, "12.5%" stays.
        if (notANumber.match(text).hasMatch()) text.clear();
        texts[size_t(i)] = text;
    }
    return texts;
}

void CShipCalcModel::RestoreCustom(const std::function<std::optional<QString>(const QString& key)>& read) {
    for (int i = 0; i < kCustomColumns; ++i) {
        const std::optional<QString> text = read(QStringLiteral("Custom%1").arg(i));
        S_COMPILEDEXPRESSION& e = m_custom[size_t(i)];
        // Only a missing entry takes the default; a stored empty text stays empty, so a column the
        // user cleared does not come back.
        e.m_text = (text ? *text : DefaultCustom(i)).toStdU16String();
        e.m_message.clear();
        e.Compile(&m_catalog, kViewId, true);
    }
}

// Saves the text whether or not it compiled, under the keys RestoreCustom reads.
void CShipCalcModel::SaveCustom(const std::function<void(const QString& key, const QString& text)>& write) const {
    for (int i = 0; i < kCustomColumns; ++i)
        write(QStringLiteral("Custom%1").arg(i), QString::fromStdU16String(m_custom[size_t(i)].m_text));
}

bool CShipCalcModel::SetCustom(int column, const QString& text) {
    if (column < 0 || column >= kCustomColumns) return false;
    S_COMPILEDEXPRESSION& e = m_custom[size_t(column)];
    e.m_message.clear();
    e.SetExpression(&m_catalog, text.toStdU16String(), kViewId, true);
    return e.IsCompiled();
}
