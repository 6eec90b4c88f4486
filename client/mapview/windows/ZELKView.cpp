/*
 * Joins the map window's pieces and carries changes between them. Changes to the document, the
 * selection or the settings become requests to the renderer, whose results come back through
 * OnResult into the viewport and the store; Invalidate then schedules a paint that draws the
 * canvas and, below it, the strip. While m_FitPending is set, new results and resizes fit the map
 * to the window. SaveState and RestoreState use the same slots of one record, so a change to one
 * needs the matching change in the other.
 */
#include "client/mapview/windows/ZELKView.h"

#include <QPainter>

#include "client/document/DocumentRecords.h"
#include "client/mapview/MapCommands.h"
#include "client/mapview/MapSettings.h"

// Members are built in the order the header declares them, not as listed here: m_Pointer takes the
// viewport, the store and the input, so those three must stay declared before it.
CZELKView::CZELKView(CTableCatalog& catalog, IMapDocument& document, S_DRAWMAPMODE& mode, CImagesMap* images,
                     QWidget* parent, bool lowPriority, const CEvent* shutdown, const CDisplaySettings* display)
    : QWidget(parent),
      m_Doc(document),
      m_Mode(mode),
      m_Input(std::make_unique<CMapInput>(*this)),
      m_Pointer(m_View, m_Store, *m_Input, mode) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Qt no longer clears the background before a paint, so the canvas and the strip together have
    // to cover the whole window.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(64, 64);
    m_Renderer = std::make_unique<CMapRenderer>(catalog, m_Doc, lowPriority, shutdown, nullptr, display);
    m_Canvas = std::make_unique<CMapCanvas>(*this, m_Doc, display);
    m_Strip = std::make_unique<CMapStrip>(*this, m_Doc, images);
    m_Selection = std::make_unique<CMapSelectionTool>(*this, m_Doc);
    m_Notes = std::make_unique<CMapNoteEditing>(*this, m_Doc);
    m_Menus = std::make_unique<CMapMenus>(*this, m_Doc);
    m_Picks = std::make_unique<CMapPicks>(*this, m_Doc);
    m_Send = std::make_unique<CMapDragSend>(*this, m_Doc);
    m_Panels = std::make_unique<CMapPanels>(*this);
    m_Commands = std::make_unique<CMapViewCommands>(*this, m_Doc);
    // Connected before the first request below, so that no result or status is emitted without a
    // receiver.
    connect(m_Renderer.get(), &CMapRenderer::resultReady, this, &CZELKView::OnResult);
    connect(m_Renderer.get(), &CMapRenderer::statusReady, m_Strip.get(), &CMapStrip::OnStatus);
    m_Strip->Layout();
    m_Canvas->PushSettings();
    m_Renderer->RequestRebuild();
    m_Renderer->RequestRules();
}

// What is not reset here is destroyed after the body, in reverse order of declaration; the
// viewport and the store are declared ahead of the pieces and so outlast them.
CZELKView::~CZELKView() {
    // The panel and the note editor work on the renderer's rules and the notes tool: they go first.
    m_Panels.reset();
    m_Notes.reset();
    // No more input reaches pieces that are going.
    removeEventFilter(m_Input.get());
    // The threads go before the store and the viewport they read.
    m_Renderer.reset();
    m_Canvas.reset();
}

// The strip takes the bottom of the window: at a height of 420 with a strip of 60, the map gets
// 360. A strip taller than the window gives height 0, not a negative one.
QRect CZELKView::MapRect() const { return QRect(0, 0, width(), std::max(0, height() - m_Strip->Height())); }

void CZELKView::Invalidate(bool dirty) {
    if (dirty) m_Canvas->MarkDirty();
    update();
}

void CZELKView::PositionChanged() {
    m_FitPending = false;
    Invalidate(true);
    emit titleChanged();
}

// ordersWritten goes out only when the document reports that it took the text.
void CZELKView::PostOrders(const S_GAMEKEY& key, const std::u16string& text) {
    if (text.empty()) return;
    if (m_Doc.PostOrders(key, text)) emit ordersWritten(QString::fromStdU16String(text));
}

// ---- the document -------------------------------------------------------------------------

void CZELKView::OnDocumentUpdate() {
    // Settings are pushed first, so that the rebuild requested next works with the current ones.
    m_Canvas->PushSettings();
    m_Renderer->RequestRebuild();
    m_Renderer->RequestRules();
}

void CZELKView::Refresh() {
    m_Strip->ReadFont();
    m_Strip->Layout();
    OnDocumentUpdate();
    Invalidate(true);
}

// Marks the elements already in the store anew instead of asking for a rebuild; they are sorted
// again only if the refresh returns true.
void CZELKView::OnSelectionChanged() {
    std::list<S_STORAGELINK> selection;
    const S_GAMEKEY key = m_Doc.GetSelection(selection);
    if (m_Store.RefreshSelectionFlags(key, selection)) m_Store.Sort();
    m_Renderer->RequestStatus();
    m_Renderer->RequestRules();
    Invalidate(true);
}

void CZELKView::OnResult(MapRenderResultPtr result) {
    if (!result) return;
    m_Selection->ClearTrack();
    m_View.SetMapSize(result->mapSize);
    // Replace brings in new elements, so the selection flags and the chosen notes have to be
    // marked again afterwards.
    m_Store.Replace(*result);
    std::list<S_STORAGELINK> selection;
    const S_GAMEKEY key = m_Doc.GetSelection(selection);
    if (m_Store.RefreshSelectionFlags(key, selection)) m_Store.Sort();
    m_Notes->Tool().MarkSelected();
    m_Renderer->RequestStatus();
    Invalidate(true);
    FitIfUntouched();
}

void CZELKView::SetPosition(const S_SNAPSHOT& position) {
    m_View.Snapshot() = position;
    m_View.WrapOrigin();
    PositionChanged();
}

QString CZELKView::GetTitleSuffix() const {
    CMapRuleBlock& rules = m_Renderer->RuleBlock();
    CSingleLock lock(rules.m_cs);
    return MapTitleSuffix(m_View.Snapshot().scale, rules.CurrentName(), rules.IsRuleInForce());
}

void CZELKView::FitIfUntouched() {
    if (!m_FitPending) return;
    // Only a scale that changes asks for a new picture: each picture ends in a call here, and
    // a fit that always repainted would paint for ever.
    const float before = m_View.Snapshot().scale;
    // m_FitPending stays set after a fit, so a later resize fits again. The first result may
    // change the scale and repaint; the next finds the same scale and stops here.
    if (!m_View.ZoomToFit() || m_View.Snapshot().scale == before) return;
    Invalidate(true);
    emit titleChanged();
}

// ---- painting -----------------------------------------------------------------------------

void CZELKView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    m_Canvas->Paint(p);
    if (m_Strip->Height() > 0) m_Strip->Paint(p);
}

void CZELKView::resizeEvent(QResizeEvent*) {
    m_View.SetClientSize(MapRect().size());
    m_Strip->Layout();
    m_Canvas->MarkDirty();
    update();
    FitIfUntouched();
}

// ---- the view's state kept by the game -----------------------------------------------------

QString CZELKView::StateKey() { return QStringLiteral("CZELKView/CMapFrame"); }

void CZELKView::SaveState(DOCRECORDS::S_VIEWSTATE& state) const {
    // Kind 1 marks the record as written by this view; RestoreState takes any other kind as a new
    // map.
    state.kind = 1;
    state.scale[0] = m_Canvas->ObjectsFactor();
    state.area[0] = m_View.MapSize();
    state.area[1] = m_View.Snapshot().x;
    state.area[2] = m_View.Snapshot().y;
    state.area[3] = m_View.Snapshot().scale;
    state.scale[1] = m_Panels->CircleRadius();
    state.option = m_Panels->CirclesOn() ? 1 : 0;
    state.zoom = m_Pointer.GlideScale();
    const auto& marks = m_Input->Bookmarks().Slots();
    for (size_t i = 0; i < marks.size(); ++i)
        state.markers[i] = DOCRECORDS::S_VIEWMARKER{marks[i].x, marks[i].y, marks[i].scale, marks[i].valid};
    m_Renderer->RuleBlock().SaveTo(state);
}

void CZELKView::RestoreState(const DOCRECORDS::S_VIEWSTATE& state) {
    std::array<S_SNAPSHOT, 10> marks{};
    // A new map shows the whole galaxy until the user moves it; a kept one comes back as it was.
    m_FitPending = state.kind != 1;
    if (state.kind != 1) {
        // A map the game kept nothing for starts as a new one.
        m_Canvas->SetObjectsFactor(CMapCanvas::kInitialObjectsFactor);
        m_Panels->SetCircles(0, false);
        m_Pointer.SetGlideScale(CMapPointer::kInitialGlideScale);
        m_Input->Bookmarks().SetSlots(marks);
        // An empty record of kind 1 clears the rule block, so rules from an earlier restore do not
        // linger.
        DOCRECORDS::S_VIEWSTATE noRules;
        noRules.kind = 1;
        noRules.areaFlag = false;
        m_Renderer->RuleBlock().RestoreFrom(noRules);
    } else {
        // A stored factor, map size or scale of 0 or less is not used; x and y are taken as they
        // are, since 0 is a valid position.
        m_Canvas->SetObjectsFactor(state.scale[0] > 0 ? state.scale[0] : CMapCanvas::kInitialObjectsFactor);
        if (state.area[0] > 0) m_View.SetMapSize(state.area[0]);
        m_View.Snapshot().x = state.area[1];
        m_View.Snapshot().y = state.area[2];
        if (state.area[3] > 0) m_View.Snapshot().scale = state.area[3];
        // Wrapping comes after the map size and the origin are set, because it works on both.
        m_View.WrapOrigin();
        m_Panels->SetCircles(state.scale[1], state.option != 0);
        m_Pointer.SetGlideScale(state.zoom);
        for (size_t i = 0; i < marks.size(); ++i)
            marks[i] = S_SNAPSHOT{state.markers[i].a, state.markers[i].b, state.markers[i].c, state.markers[i].flag};
        m_Input->Bookmarks().SetSlots(marks);
        m_Renderer->RuleBlock().RestoreFrom(state);
    }
    OnDocumentUpdate();
    Invalidate(true);
    emit titleChanged();
    // Has an effect only for a new map; a kept state cleared m_FitPending above, so its scale
    // stays.
    FitIfUntouched();
}
