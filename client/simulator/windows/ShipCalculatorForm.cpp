/*
 * Builds the calculator's widgets and keeps them in step with m_model, whose form record is the
 * exchange point between the two. An edit goes round one loop in FieldLeft: ReadForm copies the
 * widgets into the record, the model adjusts and solves it, WriteForm shows the outcome and
 * changed() is emitted. Spin clicks enter the same loop after SpinClicked has worked out a new
 * value, while typing into a result first passes through ResultTyped, which touches mode and locks
 * before the number is finished. Since ReadForm overwrites the record from the widgets, a value
 * set only in the record is lost at the next FieldLeft unless it is also shown.
 */
#include "client/simulator/windows/ShipCalculatorForm.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <functional>
#include <optional>

#include "client/foundation/ColumnIds.h"
#include "client/foundation/DisplaySettings.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/simulator/shipcalc/ShipCalcSolver.h"
#include "client/simulator/shipcalc/ShipCalcSpins.h"
#include "client/widgets/BattlePictures.h"
#include "client/widgets/WindowHelpers.h"

namespace {

using SHIPCALC::ESpinField;

QString Text(int id) { return CStringTable::Get(id); }

// A field whose arrows report one click, up or down, to the form; the form
// decides the new value by its own step rules.
template <class Box>
class CClickSpin : public Box {
public:
    using Box::Box;
    // Called with +1 or -1, never with the number of steps: a page key that asks for ten steps
    // still reports one click. While it is empty, stepping does nothing.
    std::function<void(int direction)> clicked;
    // The line edit is protected in Qt's spin box; the form needs it to listen to typed text.
    QLineEdit* Edit() const { return this->lineEdit(); }
    void stepBy(int steps) override {
        if (clicked && steps) clicked(steps > 0 ? 1 : -1);
    }

protected:
    // Both arrows stay active even at the ends of the range. Qt would otherwise switch off the
    // down arrow at the minimum, and the form's step rules would not be asked.
    QAbstractSpinBox::StepEnabled stepEnabled() const override {
        return QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    }
};

// The thirteen fields with spins: the design's blocks and load, and the seven results.
const std::pair<int, ESpinField> kSpinFields[] = {
    {CShipCalculatorForm::IDC_DRIVE, ESpinField::Drive},
    {CShipCalculatorForm::IDC_GUNS, ESpinField::Guns},
    {CShipCalculatorForm::IDC_WEAPONS, ESpinField::Weapons},
    {CShipCalculatorForm::IDC_SHIELDS, ESpinField::Shields},
    {CShipCalculatorForm::IDC_CARGO, ESpinField::Cargo},
    {CShipCalculatorForm::IDC_LOAD, ESpinField::Load},
    {CShipCalculatorForm::IDC_SPEED, ESpinField::Speed},
    {CShipCalculatorForm::IDC_LOADED_SPEED, ESpinField::LoadedSpeed},
    {CShipCalculatorForm::IDC_ATTACK, ESpinField::Attack},
    {CShipCalculatorForm::IDC_BOMBING, ESpinField::Bombing},
    {CShipCalculatorForm::IDC_DEFENCE, ESpinField::Defence},
    {CShipCalculatorForm::IDC_MASS, ESpinField::Mass},
    {CShipCalculatorForm::IDC_CAPACITY, ESpinField::Capacity},
};

// Gives nothing for fields outside the table, such as the technologies and the planet's figures.
// AddFloat then makes a box without arrows, and SpinClicked ignores the call.
std::optional<ESpinField> SpinOf(int field) {
    for (const auto& [id, spin] : kSpinFields)
        if (id == field) return spin;
    return std::nullopt;
}

// The design as one ship in the own colour on the map's background; empty
// while the design has no mass. Repainted whenever the form shows the model.
class CDesignPicture : public QWidget {
public:
    // Keeps a reference to the model, not a copy, so a repaint draws the design as it stands at
    // that moment. The model must therefore live as long as the picture can be painted.
    CDesignPicture(const CShipCalcModel& model, const CDisplaySettings* display, QWidget* parent)
        : QWidget(parent), m_model(model), m_display(display) {
        setObjectName(QStringLiteral("DesignPicture"));
        // Qt does not clear the widget before painting with this attribute, so paintEvent has to
        // cover the whole rectangle itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // A strip as wide as the form under the design's fields: beside them it stood
        // past the right edge of a calculator of ordinary width.
        setMinimumSize(120, 96);
        // Extra width goes to the strip, extra height does not; it keeps its minimum height of 96.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const COLORREF background = ScreenColorOf(m_display, COLOR_BACKGROUND);
        painter.fillRect(rect(), ColorFromRef(background));
        const S_SHIPTYPERECORD& d = m_model.design;
        // The drawing takes technologies and load from the model's tech record, whereas the blocks
        // come from its design record.
        S_PICTUREGROUP group;
        std::copy(std::begin(m_model.tech.tech), std::end(m_model.tech.tech), group.tech);
        group.load = m_model.tech.load;
        // The armament comes last in this list, unlike the form's columns, where it stands between
        // weapons and shields.
        DrawDesignPicture(painter, QRectF(rect()), {d.drive, d.weapons, d.shields, d.cargo, d.armament}, group,
                          ColorFromRef(ScreenColorOf(m_display, COLOR_YOUR_PLANETS)), background);
    }

private:
    const CShipCalcModel& m_model;
    const CDisplaySettings* m_display;
};

// The design-name list's control: the solve after a template knows it by this id.
constexpr int kTemplateField = 1060;

// Depends on the order of ESpinField: the results must be the enumerators from Speed onwards, and
// a design field added after Speed would be taken for a result.
bool IsResult(ESpinField f) { return f >= ESpinField::Speed; }
// Two decimals, to match the spin boxes: 12.5 is shown as 12.50.
QString Number(float value) { return QString::number(double(value), 'f', 2); }

}  // namespace

// Makes the box for one field id and registers it in m_floats. Whether it has arrows, and whether
// typing into it chooses a target mode, follows from the spin table, so a new field with a step
// rule needs only an entry there.
QDoubleSpinBox* CShipCalculatorForm::AddFloat(int field, double minimum) {
    QDoubleSpinBox* box = nullptr;
    if (const std::optional<ESpinField> spin = SpinOf(field)) {
        auto* spinning = new CClickSpin<QDoubleSpinBox>(this);
        // The modifier keys are read at the moment of the click, because they select between the
        // step rules and the limit search.
        spinning->clicked = [this, field](int direction) {
            SpinClicked(field, direction, QApplication::keyboardModifiers());
        };
        // textEdited is sent for the user's typing only, not when the program sets the text, so
        // WriteForm can fill a result without choosing its mode.
        if (IsResult(*spin))
            connect(spinning->Edit(), &QLineEdit::textEdited, this, [this, f = *spin] { ResultTyped(int(f)); });
        box = spinning;
    } else {
        box = new QDoubleSpinBox(this);
        box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    }
    // Values outside the range are clamped by the box, also when the form writes them. The callers
    // that pass -1e9 let a negative entry through to the model; the default minimum of 0 stops it
    // here.
    box->setRange(minimum, 1e9);
    // The box also rounds what is written to it, so a value that goes out and is read back loses
    // its further digits: 1.238 returns as 1.24.
    box->setDecimals(2);
    // With tracking off, typed text becomes the box's value when the edit is finished rather than
    // at each key, so FieldLeft reads a complete number.
    box->setKeyboardTracking(false);
    box->setMinimumWidth(70);
    connect(box, &QAbstractSpinBox::editingFinished, this, [this, field] { FieldLeft(field); });
    m_floats[field] = box;
    return box;
}

// For figures that are shown but never read back; ReadForm skips these edits. The layout the
// caller adds it to moves it into the right group box.
QLineEdit* CShipCalculatorForm::AddShown() {
    auto* edit = new QLineEdit(this);
    edit->setReadOnly(true);
    edit->setMinimumWidth(60);
    return edit;
}

CShipCalculatorForm::CShipCalculatorForm(CTableCatalog& catalog, QWidget* parent, const CDisplaySettings* display)
    : QWidget(parent), m_model(catalog) {
    auto* top = new QVBoxLayout(this);

    auto* design = new QGroupBox(Text(STRID::Design), this);
    auto* grid = new QGridLayout(design);
    // The order must match the columns of the fields below; column 0 holds the row titles, hence i
    // + 1. Guns and load have no technology, so columns 3 and 6 stay empty in the second row.
    const int headers[] = {COLUMNID::TypeDrive,   COLUMNID::TypeWeapons, COLUMNID::Armament,
                           COLUMNID::TypeShields, COLUMNID::TypeCargo,   COLUMNID::Load};
    for (int i = 0; i < 6; ++i) grid->addWidget(new QLabel(Text(headers[i]), design), 0, i + 1);
    grid->addWidget(new QLabel(Text(STRID::Design), design), 1, 0);
    grid->addWidget(new QLabel(Text(STRID::SimTechnologies), design), 2, 0);
    grid->addWidget(AddFloat(IDC_DRIVE, -1e9), 1, 1);
    grid->addWidget(AddFloat(IDC_WEAPONS, -1e9), 1, 2);
    // Guns are whole numbers and need an integer box, so they are not in m_floats. Code that
    // handles fields by id has to treat IDC_GUNS separately.
    auto* guns = new CClickSpin<QSpinBox>(design);
    guns->clicked = [this](int direction) { SpinClicked(IDC_GUNS, direction, QApplication::keyboardModifiers()); };
    m_guns = guns;
    m_guns->setRange(-1000000, 1000000);
    m_guns->setKeyboardTracking(false);
    connect(m_guns, &QAbstractSpinBox::editingFinished, this, [this] { FieldLeft(IDC_GUNS); });
    grid->addWidget(m_guns, 1, 3);
    grid->addWidget(AddFloat(IDC_SHIELDS, -1e9), 1, 4);
    grid->addWidget(AddFloat(IDC_CARGO, -1e9), 1, 5);
    grid->addWidget(AddFloat(IDC_LOAD, -1e9), 1, 6);
    grid->addWidget(AddFloat(IDC_TECH_DRIVE, -1e9), 2, 1);
    grid->addWidget(AddFloat(IDC_TECH_WEAPONS, -1e9), 2, 2);
    grid->addWidget(AddFloat(IDC_TECH_SHIELDS, -1e9), 2, 4);
    grid->addWidget(AddFloat(IDC_TECH_CARGO, -1e9), 2, 5);
    m_picture = new CDesignPicture(m_model, display, this);
    top->addWidget(design);
    top->addWidget(m_picture);

    auto* figures = new QGroupBox(this);
    auto* fg = new QGridLayout(figures);
    m_modes = new QButtonGroup(this);
    // The index is at once the mode number, the button's id in the group and the grid row. Mode 0
    // has no target and therefore no field.
    const int fieldOfMode[8] = {0,           IDC_SPEED,   IDC_LOADED_SPEED, IDC_ATTACK,
                                IDC_BOMBING, IDC_DEFENCE, IDC_MASS,         IDC_CAPACITY};
    for (int mode = 0; mode < 8; ++mode) {
        m_modeButtons[mode] = new QRadioButton(figures);
        m_modes->addButton(m_modeButtons[mode], mode);
        fg->addWidget(m_modeButtons[mode], mode, 0);
        if (mode > 0) fg->addWidget(AddFloat(fieldOfMode[mode]), mode, 1);
    }
    m_modeButtons[0]->setChecked(true);
    // idClicked comes from the user's clicks only, so checking a button in code does not start a
    // solve. The 0 is no field's id: FieldLeft then skips the adjustments for single fields and
    // just solves.
    connect(m_modes, &QButtonGroup::idClicked, this, [this](int) { FieldLeft(0); });
    m_attackLock = new QCheckBox(figures);
    m_defenceLock = new QCheckBox(figures);
    m_cargoLock = new QCheckBox(figures);
    // Rows 3, 5 and 7 are those of attack, defence and capacity, so each lock stands beside the
    // figure it keeps.
    fg->addWidget(m_attackLock, 3, 2);
    fg->addWidget(m_defenceLock, 5, 2);
    fg->addWidget(m_cargoLock, 7, 2);
    // The locks stand beside their fields without text: their names say which figure each keeps.
    const std::pair<QCheckBox*, const char*> locks[] = {
        {m_attackLock, "Keep the attack"}, {m_defenceLock, "Keep the defence"}, {m_cargoLock, "Keep the cargo"}};
    for (const auto& [lock, name] : locks) {
        lock->setAccessibleName(QLatin1String(name));
        lock->setToolTip(QLatin1String(name));
    }
    // toggled is also sent when code changes the box, which is why WriteModeAndLocks blocks
    // signals; otherwise showing a lock would start another round of FieldLeft.
    for (QCheckBox* lock : {m_attackLock, m_defenceLock, m_cargoLock})
        connect(lock, &QCheckBox::toggled, this, [this] { FieldLeft(0); });
    // Thresholds: attack x 0.25, x 1.4705882, x 4 and defence x 0.25, x 4.
    fg->addWidget(new QLabel(Text(COLUMNID::Attack), figures), 0, 3);
    fg->addWidget(new QLabel(Text(COLUMNID::Defence), figures), 2, 3);
    // The first three go to row 0, columns 4 to 6, beside the attack label; the last two go to row
    // 2. For i = 4 the column is 4 + (4 - 3) = 5.
    for (int i = 0; i < 5; ++i) {
        m_thresholds[i] = AddShown();
        fg->addWidget(m_thresholds[i], i < 3 ? 0 : 2, 4 + (i < 3 ? i : i - 3));
    }
    for (int i = 0; i < CShipCalcModel::kCustomColumns; ++i) {
        m_custom[i] = new QLabel(figures);
        m_custom[i]->setMinimumWidth(80);
        m_custom[i]->setFrameShape(QFrame::StyledPanel);
        fg->addWidget(m_custom[i], 4 + i, 3, 1, 3);
    }
    top->addWidget(figures);

    auto* planet = new QGroupBox(Text(COLUMNID::Planet), this);
    auto* pg = new QGridLayout(planet);
    m_size = AddShown();
    const std::pair<int, QWidget*> rows[] = {
        {COLUMNID::Size, m_size},
        {COLUMNID::Population, AddFloat(IDC_POPULATION)},
        {COLUMNID::Industry, AddFloat(IDC_INDUSTRY)},
        {COLUMNID::Materials, AddFloat(IDC_MATERIALS)},
        {COLUMNID::Resources, AddFloat(IDC_RESOURCES)},
        {COLUMNID::FreeProduction, AddFloat(IDC_PRODUCTION)},
        {STRID::SimReduction, AddFloat(IDC_REDUCTION)},
    };
    // The rows run down four to a column pair, label then field. Free production has index 5, so
    // it lands in grid row 5 % 4 = 1 with its label in column (5 / 4) * 2 = 2. The results below
    // use columns 4 and 5, so more than eight rows would collide with them.
    int row = 0;
    for (const auto& [label, widget] : rows) {
        pg->addWidget(new QLabel(Text(label), planet), row % 4, (row / 4) * 2);
        pg->addWidget(widget, row % 4, (row / 4) * 2 + 1);
        ++row;
    }
    m_producible = AddShown();
    m_shipsPerTurn = AddShown();
    m_turnsPerShip = AddShown();
    const std::pair<int, QLineEdit*> results[] = {{STRID::ProductionPerTurn, m_producible},
                                                  {STRID::ShipsPerTurn, m_shipsPerTurn},
                                                  {STRID::TurnsPerShip, m_turnsPerShip}};
    row = 0;
    for (const auto& [label, edit] : results) {
        pg->addWidget(new QLabel(Text(label), planet), row, 4);
        pg->addWidget(edit, row, 5);
        ++row;
    }
    top->addWidget(planet);
    top->addStretch();
    // Must come last, as WriteForm touches every widget created above.
    Refresh();
}

// Null for IDC_GUNS as well as for unknown ids; use GunsField for the guns.
QDoubleSpinBox* CShipCalculatorForm::FloatField(int field) const {
    auto it = m_floats.find(field);
    return it == m_floats.end() ? nullptr : it->second;
}

// The text as displayed, which may be an entry still being typed; empty for an id without a field.
QString CShipCalculatorForm::ValueText(int field) const {
    if (field == IDC_GUNS) return m_guns->text();
    const QDoubleSpinBox* box = FloatField(field);
    return box ? box->text() : QString();
}

// The column must be from 0 to kCustomColumns - 1; it is not checked here.
QString CShipCalculatorForm::CustomText(int column) const { return m_custom[column]->text(); }

// The point is converted to each label's own coordinates before the test. Labels that are not
// visible are passed over.
int CShipCalculatorForm::CustomColumnAt(const QPoint& global) const {
    for (int i = 0; i < CShipCalcModel::kCustomColumns; ++i)
        if (m_custom[i]->isVisible() && m_custom[i]->rect().contains(m_custom[i]->mapFromGlobal(global))) return i;
    return -1;
}

QString CShipCalculatorForm::ModeCaption(int mode) const { return m_modeButtons[mode]->text(); }

// Takes over all input fields, not just the edited one. The computed outputs (size, thresholds,
// producible mass, ships per turn and turns per ship) are left alone and keep the model's last
// values, which the limit search relies on for the producible mass.
void CShipCalculatorForm::ReadForm() {
    S_SHIPCALCFORM& f = m_model.form;
    // at() throws for an id that AddFloat never registered, so a field read here must be created
    // in the constructor.
    auto value = [this](int field) { return float(m_floats.at(field)->value()); };
    f.drive = value(IDC_DRIVE);
    f.weapons = value(IDC_WEAPONS);
    f.guns = m_guns->value();
    f.shields = value(IDC_SHIELDS);
    f.cargo = value(IDC_CARGO);
    f.load = value(IDC_LOAD);
    // The indexes run drive, weapons, shields, cargo; WriteForm uses the same order, and the two
    // must agree.
    f.tech[0] = value(IDC_TECH_DRIVE);
    f.tech[1] = value(IDC_TECH_WEAPONS);
    f.tech[2] = value(IDC_TECH_SHIELDS);
    f.tech[3] = value(IDC_TECH_CARGO);
    // checkedId is -1 when no button is checked, which counts as mode 0.
    f.mode = std::max(0, m_modes->checkedId());
    f.attackLock = m_attackLock->isChecked();
    f.defenceLock = m_defenceLock->isChecked();
    f.cargoLock = m_cargoLock->isChecked();
    f.speed = value(IDC_SPEED);
    f.loadedSpeed = value(IDC_LOADED_SPEED);
    f.attack = value(IDC_ATTACK);
    f.bombing = value(IDC_BOMBING);
    f.defence = value(IDC_DEFENCE);
    f.mass = value(IDC_MASS);
    f.capacity = value(IDC_CAPACITY);
    f.population = value(IDC_POPULATION);
    f.industry = value(IDC_INDUSTRY);
    f.production = value(IDC_PRODUCTION);
    f.materials = value(IDC_MATERIALS);
    f.resources = value(IDC_RESOURCES);
    f.reduction = value(IDC_REDUCTION);
}

// The counterpart of ReadForm: shows the whole record, outputs included, and replaces any text in
// progress. ResultTyped therefore avoids it.
void CShipCalculatorForm::WriteForm() {
    const S_SHIPCALCFORM& f = m_model.form;
    const std::pair<int, float> values[] = {{IDC_DRIVE, f.drive},
                                            {IDC_WEAPONS, f.weapons},
                                            {IDC_SHIELDS, f.shields},
                                            {IDC_CARGO, f.cargo},
                                            {IDC_LOAD, f.load},
                                            {IDC_TECH_DRIVE, f.tech[0]},
                                            {IDC_TECH_WEAPONS, f.tech[1]},
                                            {IDC_TECH_SHIELDS, f.tech[2]},
                                            {IDC_TECH_CARGO, f.tech[3]},
                                            {IDC_SPEED, f.speed},
                                            {IDC_LOADED_SPEED, f.loadedSpeed},
                                            {IDC_ATTACK, f.attack},
                                            {IDC_BOMBING, f.bombing},
                                            {IDC_DEFENCE, f.defence},
                                            {IDC_MASS, f.mass},
                                            {IDC_CAPACITY, f.capacity},
                                            {IDC_POPULATION, f.population},
                                            {IDC_INDUSTRY, f.industry},
                                            {IDC_PRODUCTION, f.production},
                                            {IDC_MATERIALS, f.materials},
                                            {IDC_RESOURCES, f.resources},
                                            {IDC_REDUCTION, f.reduction}};
    for (const auto& [field, v] : values) {
        QSignalBlocker block(m_floats.at(field));
        m_floats.at(field)->setValue(double(v));
    }
    {
        QSignalBlocker block(m_guns);
        m_guns->setValue(f.guns);
    }
    m_size->setText(Number(f.size));
    const float thresholds[] = {f.attackQuarter, f.attackThreshold, f.attackFour, f.defenceQuarter, f.defenceFour};
    for (int i = 0; i < 5; ++i) m_thresholds[i]->setText(Number(thresholds[i]));
    m_producible->setText(Number(f.producibleMass));
    m_shipsPerTurn->setText(Number(f.shipsPerTurn));
    m_turnsPerShip->setText(QString::number(f.turnsPerShip));
    // Modes 0 and 6 get their plain names first. The loop then replaces a caption only where the
    // model supplies a string id, so without one mode 6 stays at the mass name.
    m_modeButtons[0]->setText(Text(STRID::TargetNone));
    m_modeButtons[6]->setText(Text(COLUMNID::Mass));
    for (int mode = 1; mode < 8; ++mode) {
        const S_MODECAPTION& c = m_model.captions[size_t(mode)];
        if (!c.stringId) continue;
        // A null sign means the plain caption; otherwise the sign is inserted into the string as
        // its argument.
        m_modeButtons[mode]->setText(c.sign.isNull() ? Text(c.stringId)
                                                     : CStringTable::Format(c.stringId, {QString(c.sign)}));
    }
    const auto texts = m_model.CustomTexts();
    for (int i = 0; i < CShipCalcModel::kCustomColumns; ++i) m_custom[i]->setText(texts[size_t(i)]);
    WriteModeAndLocks();
    // The picture reads the model itself, so asking for a repaint is enough.
    m_picture->update();
}

void CShipCalculatorForm::UpdateLockState() {
    // A lock keeps the design at one of the two speeds: the other targets cannot be chosen.
    const S_SHIPCALCFORM& f = m_model.form;
    const bool locked = f.attackLock || f.defenceLock || f.cargoLock;
    // Modes 1 and 2, the two speeds, are the ones left out. Disabling a button does not uncheck
    // it, so this does not change the chosen mode.
    for (int mode : {0, 3, 4, 5, 6, 7}) m_modeButtons[mode]->setEnabled(!locked);
}

// Separate from WriteForm so that mode and locks can be shown while the user is still typing a
// number.
void CShipCalculatorForm::WriteModeAndLocks() {
    const S_SHIPCALCFORM& f = m_model.form;
    {
        QSignalBlocker block(m_modes);
        // Checking one button unchecks the others of the group. A mode outside 0 to 7 leaves the
        // present choice.
        if (f.mode >= 0 && f.mode < 8) m_modeButtons[f.mode]->setChecked(true);
    }
    const std::pair<QCheckBox*, bool> locks[] = {
        {m_attackLock, f.attackLock}, {m_defenceLock, f.defenceLock}, {m_cargoLock, f.cargoLock}};
    for (const auto& [box, on] : locks) {
        QSignalBlocker block(box);
        box->setChecked(on);
    }
    UpdateLockState();
}

// Changes the widget alone; the record follows at the next ReadForm. Guns are cut to a whole
// number, so 3.9 becomes 3, and an unknown id does nothing.
void CShipCalculatorForm::SetFieldValue(int field, double value) {
    if (field == IDC_GUNS) {
        QSignalBlocker block(m_guns);
        m_guns->setValue(int(value));
    } else if (QDoubleSpinBox* box = FloatField(field)) {
        QSignalBlocker block(box);
        box->setValue(value);
    }
}

// Finds the new value, puts it into the widget and finishes through FieldLeft, so a click is
// solved like a typed edit. The form is read first because the step rules work on the record.
void CShipCalculatorForm::SpinClicked(int field, int direction, Qt::KeyboardModifiers modifiers) {
    const std::optional<ESpinField> spin = SpinOf(field);
    if (!spin) return;
    ReadForm();
    const bool ctrl = modifiers & Qt::ControlModifier, shift = modifiers & Qt::ShiftModifier;
    double value = field == IDC_GUNS ? double(m_guns->value()) : FloatField(field)->value();
    if (ctrl && shift) {
        // Each value tried is solved as the field's own edit would be, so the build time follows it.
        value = SHIPCALC::SearchProductionLimit(
            value, direction, field == IDC_GUNS, m_model.form.producibleMass, [this, field](double v) {
                // The trial has to be in the widget before FieldLeft, which reads it from there.
                // Listeners to changed() hear of every value tried, not just the final one.
                SetFieldValue(field, v);
                FieldLeft(field);
                return SHIPCALC::S_BUILDTIME{m_model.form.turnsPerShip, m_model.form.shipsPerTurn};
            });
    } else {
        value = SHIPCALC::SpinValue(m_model.form, *spin, value, direction, ctrl, shift);
        WriteForm();  // the guns or the weapons may have followed
    }
    // Must follow WriteForm, which would put the record's value for this field back over the new
    // one.
    SetFieldValue(field, value);
    if (IsResult(*spin)) {
        // The new value is only in the widget so far, so it is read in before the mode and locks
        // are chosen. Their outcome, with guns and weapons, is then shown at once: FieldLeft reads
        // the widgets again and would otherwise bring the old choice back.
        ReadForm();
        SHIPCALC::ResultFieldChanged(m_model.form, *spin);
        WriteModeAndLocks();
        SetFieldValue(IDC_GUNS, m_model.form.guns);
        SetFieldValue(IDC_WEAPONS, m_model.form.weapons);
    }
    FieldLeft(field);
}

void CShipCalculatorForm::ResultTyped(int spinField) {
    // The typed text stays as it is; the mode, the locks and for bombing the guns follow at once.
    S_SHIPCALCFORM f = m_model.form;
    // Works on a copy filled with just the current choices, guns, weapons and bombing, so the
    // model's figures stay untouched until the edit is finished.
    f.mode = std::max(0, m_modes->checkedId());
    f.attackLock = m_attackLock->isChecked();
    f.defenceLock = m_defenceLock->isChecked();
    f.cargoLock = m_cargoLock->isChecked();
    f.guns = m_guns->value();
    f.weapons = float(FloatField(IDC_WEAPONS)->value());
    f.bombing = float(FloatField(IDC_BOMBING)->value());
    SHIPCALC::ResultFieldChanged(f, ESpinField(spinField));
    // Only mode and locks go back to the model.
    m_model.form.mode = f.mode;
    m_model.form.attackLock = f.attackLock;
    m_model.form.defenceLock = f.defenceLock;
    m_model.form.cargoLock = f.cargoLock;
    WriteModeAndLocks();
    if (ESpinField(spinField) == ESpinField::Bombing) {
        // These reach the record later, when FieldLeft reads the form at the end of the edit.
        SetFieldValue(IDC_GUNS, f.guns);
        SetFieldValue(IDC_WEAPONS, f.weapons);
    }
}

// Starts from the model's records and does not read the widgets, so an entry not yet finished is
// overwritten.
void CShipCalculatorForm::Refresh() {
    m_model.Recompute();
    WriteForm();
    emit changed();
}

bool CShipCalculatorForm::ApplyTemplate(const S_SHIPTEMPLATE& tpl) {
    // Read first, so the template is fitted to the planet and mode now on the form. On failure the
    // widgets are not rewritten and changed() is not sent.
    ReadForm();
    if (!m_model.ApplyTemplate(tpl)) return false;
    SolveTarget(m_model, kTemplateField);
    WriteForm();
    emit changed();
    return true;
}

void CShipCalculatorForm::FieldLeft(int field) {
    ReadForm();
    // These adjustments come after the read and before the solve, so the solve already works with
    // their outcome.
    switch (field) {
        case IDC_POPULATION:
            m_model.PopulationEdited();
            break;
        case IDC_INDUSTRY:
            m_model.IndustryEdited();
            break;
        case IDC_GUNS:
            m_model.GunsEdited();
            break;
        default:
            break;
    }
    // In a target mode the design is solved for the target; otherwise the figures follow the design.
    SolveTarget(m_model, field);
    // Shows the whole form again, since the edit of one field can change others.
    WriteForm();
    emit changed();
}
