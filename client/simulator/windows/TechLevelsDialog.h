#pragma once
// CTechLevelsDialog: asks for the technology levels at which the simulator's
// groups table adds one design again: the first levels (drive, weapons,
// shields, cargo; the group's own to begin with), the step added for each
// further level and the number of levels. A modal dialog of its view.
#include <QDialog>
#include <array>

#include "client/records/SimulatorSide.h"

class QDoubleSpinBox;
class QSpinBox;

class CTechLevelsDialog : public QDialog {
    Q_OBJECT
public:
    CTechLevelsDialog(const SimulatorTechLevels& first, QWidget* parent = nullptr);

    // The levels chosen, first to last.
    std::vector<SimulatorTechLevels> States() const;

    QDoubleSpinBox* First(int tech) const { return m_first[size_t(tech)]; }
    QDoubleSpinBox* Step(int tech) const { return m_step[size_t(tech)]; }
    QSpinBox* Count() const { return m_count; }

private:
    std::array<QDoubleSpinBox*, 4> m_first{};
    std::array<QDoubleSpinBox*, 4> m_step{};
    QSpinBox* m_count = nullptr;
};
