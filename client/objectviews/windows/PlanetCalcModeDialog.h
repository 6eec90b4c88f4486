#pragma once
// CPlanetCalcModeDialog: the planet calculator's mode panel: the filters
// panel and the number of turns (1 to 50), which goes to the view's setter as
// it is typed. A child of its view; UI thread only.
#include "client/tables/TableModeDlg.h"

class CPlanetCalculator;
class QSpinBox;

class CPlanetCalcModeDialog : public CTableModeDlg {
    Q_OBJECT
public:
    explicit CPlanetCalcModeDialog(CPlanetCalculator* view);
    QSpinBox* Turns() const { return m_turns; }
    // The typed value, kept within 1 to 50 and handed to the view; answers the value kept.
    int TurnsEdited(int value);

private:
    CPlanetCalculator* m_view;
    QSpinBox* m_turns;
    bool m_ready = false;
};
