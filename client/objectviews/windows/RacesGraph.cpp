/*
 * Draws a chart of the races for the document's current game key and lets a context menu change
 * what it shows. The mode and the chosen races are kept with the document, not the pane, so a
 * command changes them there and then calls Redraw. Compute rebuilds the model and notes its key;
 * Draw then shows it. InitialUpdate has to come first, since it reads the colours the model needs.
 */
#include "client/objectviews/windows/RacesGraph.h"

#include <QContextMenuEvent>
#include <QMenu>

#include "client/document/DocumentSelection.h"
#include "client/document/GameParts.h"
#include "client/foundation/StringTable.h"
#include "client/objectviews/windows/RacesSelector.h"

CRacesGraph::CRacesGraph(CGameParts* document, QWidget* parent, const CDisplaySettings* display)
    : CGraphObject(parent), m_document(document), m_display(display) {
    viewId = uint32_t(CRacesGraphCore::kViewId);
    m_runSelector = [](CRacesSelector& dialog) { return dialog.exec() == QDialog::Accepted; };
}

void CRacesGraph::InitialUpdate() {
    m_initialized = true;
    const CRacesGraphCore::S_COLORS colors = CRacesGraphCore::ProgramColors(m_display);
    // Kept because Compute passes it again on each rebuild.
    m_others = colors.others;
    CRacesGraphCore::Initialize(Model(), colors);
    Redraw();
}

void CRacesGraph::Redraw() {
    Compute();
    Draw();
}

void CRacesGraph::Compute() {
    if (!m_document) return;
    m_drawnKey = m_document->Selection().Key();
    CRacesGraphCore::Redraw(Model(), *m_document, m_others);
}

void CRacesGraph::paintEvent(QPaintEvent* event) {
    // Compute rather than Redraw: the paint is already under way, so just the model needs renewing
    // before the base class paints it.
    if (m_initialized && m_document && !(m_document->Selection().Key() == m_drawnKey)) Compute();
    CGraphObject::paintEvent(event);
}

bool CRacesGraph::BuildMenu(QMenu& menu) {
    if (!m_document) return false;
    const int mode = CRacesGraphCore::Mode(*m_document);
    for (int command : {CRacesGraphCore::CMD_CHOOSE_RACES, CRacesGraphCore::CMD_VOTES, CRacesGraphCore::CMD_PLANETS}) {
        QAction* action = menu.addAction(LoadResString(command));
        // The command id serves as both string id and action data, which is how contextMenuEvent
        // gets it back.
        action->setData(command);
        if (command != CRacesGraphCore::CMD_CHOOSE_RACES) {
            action->setCheckable(true);
            action->setChecked(mode == (command == CRacesGraphCore::CMD_VOTES ? CRacesGraphCore::MODE_VOTES
                                                                              : CRacesGraphCore::MODE_PLANETS));
        }
    }
    return true;
}

void CRacesGraph::RunCommand(int command) {
    if (!m_document) return;
    switch (command) {
        case CRacesGraphCore::CMD_CHOOSE_RACES: {
            CRacesSelector selector(m_document, this, this);
            // Cancel draws nothing here; choices already applied from the open dialog are drawn by
            // the call its Apply posts.
            if (m_runSelector && m_runSelector(selector)) Redraw();
            break;
        }
        case CRacesGraphCore::CMD_VOTES:
            CRacesGraphCore::SetMode(*m_document, CRacesGraphCore::MODE_VOTES);
            Redraw();
            break;
        case CRacesGraphCore::CMD_PLANETS:
            CRacesGraphCore::SetMode(*m_document, CRacesGraphCore::MODE_PLANETS);
            Redraw();
            break;
        default:
            break;
    }
}

void CRacesGraph::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    if (!BuildMenu(menu)) return;
    // exec gives null when the menu is dismissed without a choice.
    if (QAction* chosen = menu.exec(event->globalPos()); chosen && chosen->data().isValid())
        RunCommand(chosen->data().toInt());
}

void CRacesGraph::OnGameDataChanged() {
    if (m_initialized) Redraw();
    UpdateFrameTitle();
}
