/*
 * Lays out a grid of spin boxes with one column per technology, a row for the first levels and a
 * row for the steps, and the number of levels beneath. Edits are not copied anywhere as they
 * happen: the spin boxes are the only store. States() reads them at the moment of the call and
 * lets TechLevelSteps work out the list, so it has to be called while the dialog still exists.
 */
#include "client/simulator/windows/TechLevelsDialog.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "client/simulator/SimulatorGroups.h"
#include "client/simulator/windows/SimulatorStrings.h"

CTechLevelsDialog::CTechLevelsDialog(const SimulatorTechLevels& first, QWidget* parent) : QDialog(parent) {
    setWindowTitle(LoadResString(SIMTEXT::kTechLevelsTitle));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(LoadResString(SIMTEXT::kTechLevelsFirst), this), 1, 0);
    grid->addWidget(new QLabel(LoadResString(SIMTEXT::kTechLevelsStep), this), 2, 0);
    const int techNames[] = {SIMTEXT::kDrive, SIMTEXT::kWeapons, SIMTEXT::kShields, SIMTEXT::kCargo};
    for (int t = 0; t < 4; ++t) {
        grid->addWidget(new QLabel(LoadResString(techNames[t]), this), 0, t + 1);
        auto make = [&](double value) {
            auto* spin = new QDoubleSpinBox(this);
            spin->setDecimals(2);
            // The range has to be set before the value, because setValue clamps: with Qt's default
            // maximum of 99.99 a level of 150 would be cut. The value is also rounded to the two
            // decimals, so 1.239 comes back from States() as 1.24.
            spin->setRange(0, 1000);
            spin->setSingleStep(0.1);
            spin->setValue(value);
            return spin;
        };
        m_first[size_t(t)] = make(first[size_t(t)]);
        m_step[size_t(t)] = make(0);
        grid->addWidget(m_first[size_t(t)], 1, t + 1);
        grid->addWidget(m_step[size_t(t)], 2, t + 1);
    }
    grid->addWidget(new QLabel(LoadResString(SIMTEXT::kTechLevelsCount), this), 3, 0);
    m_count = new QSpinBox(this);
    // At least one level, so States() never asks for an empty list.
    m_count->setRange(1, kMaxTechSteps);
    m_count->setValue(5);
    grid->addWidget(m_count, 3, 1);
    layout->addLayout(grid);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

std::vector<SimulatorTechLevels> CTechLevelsDialog::States() const {
    SimulatorTechLevels first{}, step{};
    for (size_t t = 0; t < 4; ++t) {
        first[t] = float(m_first[t]->value());
        step[t] = float(m_step[t]->value());
    }
    return TechLevelSteps(first, step, m_count->value());
}
