/*
 * Builds the calculator window from two nested splitters and links its tables to the calculator.
 * The inner splitter holds the calculator and the ship types, the outer one puts that row above
 * the tabs. Commands go straight to m_view, while drops look for a calculator among the target's
 * parents; both end in DropShipType or DropPlanet. Splitter sizes are read from the window context
 * at construction, applied again at the first visible resize, and written back on closing.
 */
#include "client/simulator/windows/ShipCalcFrame.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QResizeEvent>
#include <QSplitter>

#include "client/objectviews/windows/GroupsView.h"
#include "client/objectviews/windows/PlanetsView.h"
#include "client/objectviews/windows/RacesView.h"
#include "client/objectviews/windows/ShipTypesView.h"
#include "client/simulator/windows/ShipCalcView.h"
#include "client/simulator/windows/SplitterContext.h"
#include "client/tables/TablesContainer.h"

CShipCalcFrame::CShipCalcFrame(CTableCatalog& catalog, CGameParts* document, QWidget* parent,
                               const CDisplaySettings* display)
    : QWidget(parent) {
    setObjectName(QStringLiteral("ShipCalcFrame"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_outer = new QSplitter(Qt::Vertical, this);
    m_outer->setObjectName(QStringLiteral("horz"));
    m_inner = new QSplitter(Qt::Horizontal, m_outer);
    m_inner->setObjectName(QStringLiteral("vert"));
    m_view = new CShipCalcView(catalog, document, m_inner, display);
    m_types = new CShipTypesView(catalog, document, kShipTypesTable, m_inner);
    m_tabs = new CViewTablesContainer(m_outer);
    m_groups =
        qobject_cast<CGroupsView*>(m_tabs->AddView(kGroupsTab, CGroupsView::Factory(catalog, document, display)));
    // AddView may yield another type or nothing, in which case the cast gives null and the tab is
    // left unconnected.
    if (m_groups) ConnectToDocument(*m_groups, document);
    for (const auto& [id, factory] : {std::pair{kPlanetsTab, CPlanetsView::Factory(catalog, document)},
                                      std::pair{kRacesTab, CRacesView::Factory(catalog, document)}})
        if (auto* table = qobject_cast<CTableView*>(m_tabs->AddView(id, factory))) ConnectToDocument(*table, document);
    m_tabs->SelectView(0);

    // Ship types and planets go to the calculator by command and by drag.
    auto calculatorOf = [](QWidget* w) -> CShipCalcView* {
        // The target of a drag can be a field inside the calculator, so the search climbs from it
        // through its parents.
        for (; w; w = w->parentWidget())
            if (auto* v = qobject_cast<CShipCalcView*>(w)) return v;
        return nullptr;
    };
    if (auto* types = qobject_cast<CShipTypesView*>(m_types)) {
        types->SetShipCalculator([this](const std::vector<DROP::S_DROPSHIPTYPE>& list) {
            // The calculator takes one design at a time: of several marked types the first is
            // used.
            if (!list.empty()) m_view->DropShipType(list.front());
        });
        CShipTypesView::S_TYPESDROP drop;
        drop.accepts = [calculatorOf](QWidget* w) { return calculatorOf(w) != nullptr; };
        drop.drop = [calculatorOf](QWidget* w, const std::vector<DROP::S_DROPSHIPTYPE>& list) {
            if (CShipCalcView* v = calculatorOf(w); v && !list.empty()) v->DropShipType(list.front());
        };
        types->SetTypesDrop(std::move(drop));
    }
    if (auto* planets = qobject_cast<CPlanetsView*>(m_tabs->findChild<CPlanetsView*>())) {
        planets->SetShipCalculator([this](const DROP::S_DROPPLANET& planet, const DROP::S_DROPSHIPTYPE& type) {
            m_view->DropPlanet(planet);
            // An empty type name means that no ship type came with the planet, and the
            // calculator's design stays.
            if (!type.name.empty()) m_view->DropShipType(type);
        });
        CPlanetsView::S_PLANETDROP drop;
        drop.accepts = [calculatorOf](QWidget* w) { return calculatorOf(w) != nullptr; };
        drop.drop = [calculatorOf](QWidget* w, const std::vector<DROP::S_DROPPLANET>& list) {
            if (CShipCalcView* v = calculatorOf(w); v && !list.empty()) v->DropPlanet(list.front());
        };
        planets->SetPlanetDrop(std::move(drop));
    }
    // The order matters: sizes are applied by position, so the calculator's row must come first
    // and the tabs second.
    m_outer->addWidget(m_inner);
    m_outer->addWidget(m_tabs);
    layout->addWidget(m_outer);
    // Comes last, because it needs the finished splitters, their widget counts and the calculator
    // view.
    RestoreFromContext();
}

void CShipCalcFrame::SaveToContext() {
    S_WINDOWCONTEXT& context = WindowContext(CShipCalcView::kViewId);
    SaveSplitterSizes(context, QStringLiteral("horz"), *m_outer);
    SaveSplitterSizes(context, QStringLiteral("vert"), *m_inner);
    m_view->SaveToContext();
}

void CShipCalcFrame::RestoreFromContext() {
    const S_WINDOWCONTEXT& context = WindowContext(CShipCalcView::kViewId);
    // The splitters take the sizes once the frame has its own size (a window is sized after it is made).
    m_rowSizes = {395, std::max(m_outer->height() - 395, 250)};
    m_columnSizes = {440, std::max(m_inner->width() - 440, 300)};
    // Kept columns are looked at only if kept rows were found; otherwise both splitters use the
    // defaults.
    if (auto rows = KeptSplitterSizes(context, QStringLiteral("horz"), Qt::Vertical, m_outer->count())) {
        m_rowSizes = *rows;
        if (auto columns = KeptSplitterSizes(context, QStringLiteral("vert"), Qt::Horizontal, m_inner->count()))
            m_columnSizes = *columns;
    }
    // Set before the first attempt, so that resizeEvent repeats it once the window has its real
    // size.
    m_sizesPending = true;
    ApplySizes();
    m_view->RestoreFromContext();
}

void CShipCalcFrame::ApplySizes() {
    m_outer->setSizes(m_rowSizes);
    m_inner->setSizes(m_columnSizes);
}

void CShipCalcFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Resizes while hidden leave the sizes pending. After the first visible one the flag is off,
    // so later resizes do not undo what the user has dragged.
    if (!m_sizesPending || !isVisible()) return;
    m_sizesPending = false;
    ApplySizes();
}

void CShipCalcFrame::closeEvent(QCloseEvent* event) {
    // Saved before the base class handles the event, while the splitters still have the sizes the
    // user left.
    SaveToContext();
    QWidget::closeEvent(event);
}
