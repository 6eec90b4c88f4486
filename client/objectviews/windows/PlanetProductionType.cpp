/*
 * Lets the player choose what a group of planets produces and returns the resulting orders as
 * text. The choices, lists and texts come from m_core; the widgets only display it. Each handler
 * passes one input to m_core and then calls Show, which writes the core's state back into the
 * widgets, with m_showing holding off the signals this causes. The two filter settings are kept in
 * the profile, and accept collects the orders that Runner hands to its caller.
 */
#include "client/objectviews/windows/PlanetProductionType.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

#include "client/document/DocumentDescriptions.h"
#include "client/document/DocumentOrders.h"
#include "client/document/GameParts.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/foundation/Text.h"
#include "client/objectviews/ObjectViewStrings.h"
#include "platform/Profile.h"

namespace {

QString Section() { return QStringLiteral("Dialog\\%1").arg(CPlanetProductionType::kDialogId); }

}  // namespace

// The waste percentage is stored as whole hundredths: the default 300 reads as 3.0, and a negative
// entry becomes 0. Without a profile the struct's own defaults apply.
S_PRODUCTIONSETTINGS CPlanetProductionType::LoadSettings(CProfile* profile) {
    S_PRODUCTIONSETTINGS s;
    if (!profile) return s;
    s.onlySuitable = profile->GetInt(Section(), LoadResString(STRID::ProductionOnlySuitableKey), 0) != 0;
    s.wastePercentage = std::max(0, profile->GetInt(Section(), LoadResString(STRID::ProductionWasteKey), 300)) / 100.0f;
    return s;
}

// The reverse of LoadSettings: 2.75 is written as 275. Rounding matters because a float product
// may fall just below the whole number, and truncation would then lose a hundredth.
void CPlanetProductionType::SaveSettings(CProfile* profile, const S_PRODUCTIONSETTINGS& s) {
    if (!profile) return;
    profile->WriteInt(Section(), LoadResString(STRID::ProductionOnlySuitableKey), s.onlySuitable ? 1 : 0);
    profile->WriteInt(Section(), LoadResString(STRID::ProductionWasteKey), int(std::lround(s.wastePercentage * 100)));
}

// The core gets ship type descriptions through a callback holding the raw document pointer, so the
// document must outlive the dialog; a null document yields empty descriptions. A null profile is
// replaced by the application's.
CPlanetProductionType::CPlanetProductionType(S_PRODUCTIONINPUT input, CGameParts* document, CProfile* profile,
                                             QWidget* parent)
    : QDialog(parent),
      m_core(std::move(input),
             [document](const std::u16string& race, const std::u16string& type) {
                 return document ? document->Descriptions().ShipType(race, type) : std::u16string();
             }),
      m_profile(profile ? profile : CProfile::App()) {
    setWindowTitle(LoadResString(kDialogId));
    auto* grid = new QGridLayout(this);
    m_names = new QLabel(this);
    m_names->setWordWrap(true);
    m_mass = new QLabel(this);
    grid->addWidget(new QLabel(LoadResString(STRID::ProductionPlanetsLabel), this), 0, 0);
    grid->addWidget(m_names, 0, 1, 1, 2);
    grid->addWidget(new QLabel(LoadResString(STRID::ProductionMassLabel), this), 1, 0);
    grid->addWidget(m_mass, 1, 1, 1, 2);

    auto* box = new QGroupBox(this);
    auto* radios = new QVBoxLayout(box);
    m_choices = new QButtonGroup(this);
    // The loop index is both the button id and the offset from ProductionCapital, so the four
    // strings must have consecutive ids in the order of the core's choice numbers, which Show
    // looks up by id.
    for (int c = 0; c < 4; ++c) {
        auto* r = new QRadioButton(LoadResString(STRID::ProductionCapital + c), box);
        m_choices->addButton(r, c);
        radios->addWidget(r);
    }
    radios->addStretch();
    grid->addWidget(box, 2, 0);
    m_list = new QListWidget(this);
    m_list->setMinimumHeight(140);
    grid->addWidget(m_list, 2, 1, 1, 2);
    m_onlySuitable = new QCheckBox(LoadResString(STRID::ProductionOnlySuitable), this);
    grid->addWidget(m_onlySuitable, 3, 0, 1, 3);
    m_waste = new QDoubleSpinBox(this);
    m_waste->setRange(0, 100);
    // Two decimals match the hundredths kept in the profile, so an entered value survives saving
    // and loading.
    m_waste->setDecimals(2);
    grid->addWidget(new QLabel(LoadResString(STRID::ProductionWasteLabel), this), 4, 0, 1, 2);
    grid->addWidget(m_waste, 4, 2);
    m_first = new QLabel(this);
    m_second = new QLabel(this);
    m_second->setWordWrap(true);
    m_yield = new QLabel(this);
    grid->addWidget(m_first, 5, 0, 1, 3);
    grid->addWidget(m_second, 6, 0, 1, 3);
    grid->addWidget(new QLabel(LoadResString(STRID::ProductionYieldLabel), this), 7, 0);
    grid->addWidget(m_yield, 7, 1, 1, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(buttons, 8, 0, 1, 3);
    // OK goes to this class's accept, which may refuse to close; Cancel closes at once.
    connect(buttons, &QDialogButtonBox::accepted, this, &CPlanetProductionType::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The stored settings must be in the core before the first Show. The input signals are
    // connected after it, so filling the widgets does not run the handlers.
    m_core.Init(LoadSettings(m_profile));
    Show();
    connect(m_choices, &QButtonGroup::idClicked, this, &CPlanetProductionType::OnChoiceChanged);
    connect(m_onlySuitable, &QCheckBox::toggled, this, &CPlanetProductionType::OnOnlySuitableChanged);
    connect(m_waste, &QDoubleSpinBox::editingFinished, this, &CPlanetProductionType::OnWastePercentageDone);
    connect(m_list, &QListWidget::currentRowChanged, this, &CPlanetProductionType::OnListSelection);
}

// Each call runs a new modal dialog on its own copy of the input, and Cancel yields an empty
// string. The function keeps raw pointers to document and parent, so both must still exist when it
// is called.
std::function<std::u16string(const S_PRODUCTIONINPUT&)> CPlanetProductionType::Runner(CGameParts* document,
                                                                                      QWidget* parent) {
    return [document, parent](const S_PRODUCTIONINPUT& input) {
        CPlanetProductionType dialog(input, document, nullptr, parent);
        return dialog.exec() == QDialog::Accepted ? dialog.Orders() : std::u16string();
    };
}

// Setting a check box or the list's current row emits the same signals as the player's input.
// While m_showing is true the handlers return at once; otherwise they would feed half-updated
// widget values back into the core.
void CPlanetProductionType::Show(bool list) {
    m_showing = true;
    m_names->setText(WStringToCString(m_core.PlanetNames()));
    m_mass->setText(WStringToCString(m_core.MassPerTurn()));
    if (QAbstractButton* b = m_choices->button(m_core.Choice())) b->setChecked(true);
    // Skipped when the call comes from a selection in the list itself, which would otherwise be
    // cleared and refilled during its own signal.
    if (list) {
        m_list->clear();
        for (const auto& e : m_core.Entries()) m_list->addItem(WStringToCString(e));
        m_list->setCurrentRow(m_core.Selected());
    }
    m_list->setEnabled(m_core.ListEnabled());
    m_onlySuitable->setChecked(m_core.Settings().onlySuitable);
    m_onlySuitable->setEnabled(m_core.ShipFilterEnabled());
    m_waste->setValue(m_core.Settings().wastePercentage);
    m_waste->setEnabled(m_core.ShipFilterEnabled());
    m_first->setText(WStringToCString(m_core.FirstLine()));
    m_second->setText(WStringToCString(m_core.SecondLine()));
    m_yield->setText(WStringToCString(m_core.Yield()));
    m_showing = false;
}

void CPlanetProductionType::OnChoiceChanged(int choice) {
    if (m_showing) return;
    m_core.SetChoice(choice);
    Show();
}

// Saved at once rather than on OK, so the setting is kept even when the dialog is cancelled.
void CPlanetProductionType::OnOnlySuitableChanged(bool on) {
    if (m_showing) return;
    m_core.SetOnlySuitable(on);
    SaveSettings(m_profile, m_core.Settings());
    Show();
}

// Runs when editing ends, by Enter or loss of focus, not on each typed digit, so the core does not
// work with half-typed numbers.
void CPlanetProductionType::OnWastePercentageDone() {
    if (m_showing) return;
    m_core.SetWastePercentage(float(m_waste->value()));
    SaveSettings(m_profile, m_core.Settings());
    Show();
}

// The list reports row -1 when it has no current row; that is no entry to select.
void CPlanetProductionType::OnListSelection(int row) {
    if (m_showing || row < 0) return;
    m_core.SelectEntry(row);
    Show(false);
}

// If the core cannot form the orders, the message names the offending text and the dialog stays
// open for correction, because QDialog::accept is not reached. On success m_orders is filled
// before the dialog closes, ready for Runner to read.
void CPlanetProductionType::accept() {
    std::u16string bad;
    if (!m_core.Orders(m_orders, &bad)) {
        QMessageBox::warning(this, windowTitle(),
                             CStringTable::Format(STRID::ProductionBadName, {WStringToCString(bad)}));
        return;
    }
    QDialog::accept();
}
