/*
 * Puts a turns box in a new row below the inherited grid and sends each edit through one handler,
 * which limits the number before the view gets it.
 */
#include "client/objectviews/windows/PlanetCalcModeDialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>

#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/objectviews/windows/PlanetCalculator.h"

namespace {}

CPlanetCalcModeDialog::CPlanetCalcModeDialog(CPlanetCalculator* view) : CTableModeDlg(view), m_view(view) {
    QGridLayout* grid = Grid();
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(LoadResString(STRID::PlanetCalcTurnsLabel), this), row, 0);
    m_turns = new QSpinBox(this);
    // The box takes any typed number; the handler brings it into 1 to 50.
    m_turns->setRange(0, 999);
    // Set before the signal is connected, so opening the panel does not hand the view its own
    // number back.
    m_turns->setValue(CPlanetCalcTable::ClampTurns(view->Turns()));
    grid->addWidget(m_turns, row, 1);
    connect(m_turns, &QSpinBox::valueChanged, this, &CPlanetCalcModeDialog::TurnsEdited);
    m_ready = true;
}

int CPlanetCalcModeDialog::TurnsEdited(int value) {
    if (!m_ready) return value;
    const int kept = CPlanetCalcTable::ClampTurns(value);
    if (kept != value) {
        // setValue emits valueChanged and re-enters this handler; the cleared flag ends that inner
        // call at once, so typing 70 calls SetTurns once, with 50.
        m_ready = false;
        m_turns->setValue(kept);
        m_ready = true;
    }
    m_view->SetTurns(kept);
    return kept;
}
