#include "client/mapview/windows/ZELKView.h"

#include <QApplication>
#include <QColorDialog>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>
#include <cmath>

#include "client/document/DocumentRecords.h"
#include "client/foundation/ColumnIds.h"
#include "client/foundation/GlobalHotKeys.h"
#include "client/foundation/ObjectLock.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/mapview/MapSettings.h"
#include "client/mapview/windows/MapPanelTexts.h"
#include "client/mapview/windows/MapTextEdit.h"
#include "client/mapview/windows/MapToolsDlg.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/readers/StarMapQueries.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/tools/OrderLines.h"
#include "client/turndata/tools/RaceLists.h"
#include "client/turndata/tools/SimulatorGroups.h"
#include "client/turndata/tools/TurnPredicates.h"
#include "client/widgets/CommandRegistry.h"
#include "client/widgets/StatusEditor.h"
#include "client/widgets/ToolTip2.h"
#include "client/widgets/WindowContext.h"
#include "images/ImagesMap.h"
#include "platform/Profile.h"

namespace {
QString Column(int id) { return QStringLiteral("{%1}").arg(CStringTable::Get(id)); }

// Map units -> the nearest difference the other way round the map.
double NearestDifference(double d, double size) {
    if (!(size > 0)) return d;
    d = std::fmod(d, size);
    if (d > size / 2) d -= size;
    if (d < -size / 2) d += size;
    return d;
}
// A tool button of the status strip. The map's pointer runs it (hover and press go to the
// view, as every other gesture of the strip does), so the button takes no mouse; it is a
// real button for the keyboard (Tab, Space) and for assistive tools, with its name, and
// draws itself as the pointer says: 1 raised, 2 sunken.
class CMapStripButton : public QToolButton {
public:
    CMapStripButton(const QString& glyph, const QString& name, QWidget* parent) : QToolButton(parent) {
        setText(glyph);
        setToolTip(name);
        setAccessibleName(name);
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void SetState(int state) {
        if (state == m_State) return;
        m_State = state;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The widget is the 15 x 15 square grown by one pixel for its frame.
        const QRect square = rect().adjusted(1, 1, -1, -1);
        p.fillRect(rect(), palette().color(QPalette::Button));
        QFont glyphFont = font();
        glyphFont.setPixelSize(11);
        p.setFont(glyphFont);
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(square, Qt::AlignCenter, text());
        const int state = hasFocus() && m_State == 0 ? 1 : m_State;
        if (state != 1 && state != 2) return;
        const QRect frame = rect().adjusted(0, 0, -1, -1);
        const bool raised = state == 1;
        p.setPen(palette().color(raised ? QPalette::Light : QPalette::Dark));
        p.drawLine(frame.topLeft(), frame.topRight());
        p.drawLine(frame.topLeft(), frame.bottomLeft());
        p.setPen(palette().color(raised ? QPalette::Dark : QPalette::Light));
        p.drawLine(frame.bottomLeft(), frame.bottomRight());
        p.drawLine(frame.topRight(), frame.bottomRight());
    }

private:
    int m_State = 0;
};

}  // namespace

CZELKView::CZELKView(IMapDocument& document, CImagesMap* images, QWidget* parent, bool lowPriority)
    : QWidget(parent), m_Doc(document), m_Images(images), m_Pointer(m_View, m_Store, *this, g_DrawMapMode) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(64, 64);
    m_Tip = new CToolTip2(this);
    m_Notes = std::make_unique<CMapNotesTool>(m_View, m_Store, m_Doc, static_cast<IMapNotesHost&>(*this));
    m_Worker = std::make_unique<CMapPictureWorker>();
    connect(m_Worker.get(), &CMapPictureWorker::pictureReady, this, &CZELKView::OnPicture);
    m_Renderer = std::make_unique<CMapRenderer>(m_Doc, lowPriority);
    connect(m_Renderer.get(), &CMapRenderer::resultReady, this, &CZELKView::OnResult);
    connect(m_Renderer.get(), &CMapRenderer::statusReady, this, &CZELKView::OnStatus);
    ResetStatusLines();
    ReadFooterFont();
    // The panels' buttons: switches, search, bookmarks, rules, grid circles.
    static const char* const kGlyphs[] = {"\u2699", "?", "P", "R", "\u25CE"};
    for (int i = 0; i < int(m_StripButtons.size()); ++i) {
        auto* button = new CMapStripButton(QString::fromUtf8(kGlyphs[i]),
                                           CStringTable::Get(MAPPANELTEXT::STRIP_BUTTON_FIRST + i), this);
        connect(button, &QToolButton::clicked, this, [this, i] { StripButtonPressed(i); });
        m_StripButtons[size_t(i)] = button;
    }
    LayoutStrip();
    connect(&CMapViewNotifier::Instance(), &CMapViewNotifier::statusLinesChanged, this,
            &CZELKView::OnStatusLinesChanged);
    PushSettings();
    m_Renderer->RequestRebuild();
    m_Renderer->RequestRules();
}

CZELKView::~CZELKView() {
    qApp->removeEventFilter(this);
    // The panel and the note editor work on the renderer's rules and the notes tool: they go first.
    delete m_Panel.data();
    if (m_NoteEditor) {
        m_NoteEditor->disconnect(this);
        delete m_NoteEditor.data();
    }
    for (auto& [id, timer] : m_Timers) timer->stop();
    // The threads go before the store and the viewport they read.
    m_Renderer.reset();
    m_Worker.reset();
}

void CZELKView::SetCloseOnEscape(std::function<void()> close) {
    m_Close = std::move(close);
    m_Pointer.SetCloseOnEscape(bool(m_Close));
}

QRect CZELKView::MapRect() const { return QRect(0, 0, width(), std::max(0, height() - m_StripHeight)); }

void CZELKView::PushSettings() {
    S_MAPRENDERSETTINGS s = m_Renderer->Settings();
    s.objectsSize = g_DrawMapMode.objectsSize;
    s.mapFlags2 = g_DrawMapMode.mapFlags[1];
    s.objectsFactor = m_ObjectsFactor;
    m_Renderer->SetSettings(s);
}

S_MAPPAINTSETTINGS CZELKView::PaintSettings() const {
    S_MAPPAINTSETTINGS s;
    for (size_t i = 0; i < 3; ++i) s.flags[i] = g_DrawMapMode.mapFlags[i];
    s.quality = g_DrawMapMode.mapQuality;
    s.objectsSize = g_DrawMapMode.objectsSize;
    s.radiusNum = g_DrawMapMode.radiusNum;
    {
        CObjectLock lock(&g_Colors);
        s.colors = g_Colors.Value();
    }
    if (s.colors.empty())
        for (const S_COLORDEFAULT& d : g_ColorDefaults) s.colors[d.item.id] = d.item;
    s.font = ProgramFont(FONT_MAP).Get();
    if (s.font.face.empty()) s.font = DefaultFont(FONT_MAP);
    s.objectsFactor = m_ObjectsFactor;
    s.background = m_BackgroundImage;
    s.backgroundScaleX = m_BackgroundPlacement[0];
    s.backgroundScaleY = m_BackgroundPlacement[1];
    s.backgroundOffsetX = m_BackgroundPlacement[2];
    s.backgroundOffsetY = m_BackgroundPlacement[3];
    s.mode = m_Pointer.Mode();
    s.noteEditing = m_Pointer.NoteEditing();
    CMapRuleBlock& rules = m_Renderer->RuleBlock();
    if (m_FlagLookup && rules.IsRuleInForce()) s.flag = m_FlagLookup(rules.CopyRule(rules.CurrentName()).flagName);
    return s;
}

// ---- the document -------------------------------------------------------------------------

void CZELKView::OnDocumentUpdate() {
    PushSettings();
    m_Renderer->RequestRebuild();
    m_Renderer->RequestRules();
}

void CZELKView::ReadFooterFont() {
    S_FONTSETTING footer = ProgramFont(FONT_MAP_FOOTER).Get();
    if (footer.face.empty()) footer = DefaultFont(FONT_MAP_FOOTER);
    m_FooterFont = QFont(QString::fromStdU16String(footer.face));
    m_FooterFont.setPixelSize(std::max(6, footer.size));
    m_FooterFont.setBold(footer.bold);
    m_FooterFont.setItalic(footer.italic);
}

void CZELKView::Refresh() {
    ReadFooterFont();
    LayoutStrip();
    OnDocumentUpdate();
    Invalidate(true);
}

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
    m_TrackedObject.Clear();
    m_View.SetMapSize(result->mapSize);
    m_Store.Replace(*result);
    std::list<S_STORAGELINK> selection;
    const S_GAMEKEY key = m_Doc.GetSelection(selection);
    if (m_Store.RefreshSelectionFlags(key, selection)) m_Store.Sort();
    m_Notes->MarkSelected();
    m_Renderer->RequestStatus();
    Invalidate(true);
    FitIfUntouched();
}

void CZELKView::OnStatus(int count, MapSummaryRowPtr row, int planetState) {
    m_WarPeace = planetState;
    m_Pointer.SetStripLayout(S_STRIPLAYOUT{MapRect().height(), width(), m_PictureWidth, m_WarPeace});
    if (!row) return;
    std::list<S_STORAGELINK> selection;
    m_Doc.GetSelection(selection);
    const S_STRIPCHOICE choice = ChooseStripLine(m_Pointer.Mode(), 0, count, int(selection.size()), 0);
    m_StripLine = choice.line;
    if (m_StripLine >= 0) {
        VARIABLE_SCOPE scope;
        m_Doc.FillScriptContext(scope);
        if (choice.selected) scope[u"selected"] = S_VARIABLE(float(*choice.selected));
        if (choice.remain) scope[u"remain"] = S_VARIABLE(float(*choice.remain));
        CTableItem copy = *row;
        // Compiled again each time: the planets table's columns may have come after the line was
        // made (a first start makes them with the first planets window).
        BindStatusLineExpressions(m_Lines[size_t(m_StripLine)], CMapRenderer::kSummaryTableId);
        EvaluateStatusLine(m_Lines[size_t(m_StripLine)], &copy, CMapRenderer::kSummaryTableId, &scope);
    }
    LayoutStrip();
    update();
}

void CZELKView::ResetStatusLines() {
    const std::u16string one[] = {
        Column(COLUMNID::Number).toStdU16String(),     Column(COLUMNID::Name).toStdU16String(),
        Column(COLUMNID::Race).toStdU16String(),       Column(COLUMNID::Size).toStdU16String(),
        Column(COLUMNID::Population).toStdU16String(), Column(COLUMNID::Industry).toStdU16String()};
    const std::u16string labels[] = {CStringTable::Get(COLUMNID::Size).toStdU16String(),
                                     CStringTable::Get(COLUMNID::Population).toStdU16String(),
                                     CStringTable::Get(COLUMNID::Industry).toStdU16String()};
    using I = S_STATUSITEM;
    const S_STATUSITEMDESCRIPTION first[] = {{0, 0xFFFFFF, 1, 1, 0, I::Expression, nullptr, one[0].c_str()},
                                             {0, 0xFFFFFF, 1, 1, 0, I::Space, nullptr, nullptr},
                                             {0, 0xFFFFFF, 1, 1, 0, I::Expression, nullptr, one[1].c_str()},
                                             {0, 0xFFFFFF, 1, 1, 0, I::Separator, nullptr, nullptr},
                                             {0, 0xFFFFFF, 1, 1, 0, I::Expression, nullptr, one[2].c_str()},
                                             {0, 0xFFFFFF, 1, 1, 0, I::Separator, nullptr, nullptr},
                                             {0, 0xFFFFFF, 1, 1, 0, I::Text, labels[0].c_str(), nullptr},
                                             {0, 0xFFFFFF, 1, 1, 0, I::Space, nullptr, nullptr},
                                             {0, 0xFFFFFF, 1, 1, 0, I::Expression, nullptr, one[3].c_str()},
                                             {0, 0xFFFFFF, 1, 1, 0, I::Separator, nullptr, nullptr},
                                             {0, 0xFFFFFF, 1, 1, 0, I::Text, labels[1].c_str(), nullptr},
                                             {0, 0xFFFFFF, 1, 1, 0, I::Space, nullptr, nullptr},
                                             {0, 0xFFFFFF, 1, 1, 0, I::Expression, nullptr, one[4].c_str()},
                                             {0, 0xFFFFFF, 1, 1, 0, I::Separator, nullptr, nullptr},
                                             {0, 0xFFFFFF, 1, 1, 0, I::Text, labels[2].c_str(), nullptr},
                                             {0, 0xFFFFFF, 1, 1, 0, I::Space, nullptr, nullptr},
                                             {0, 0xFFFFFF, 1, 1, 0, I::Expression, nullptr, one[5].c_str()}};
    const S_STATUSITEMDESCRIPTION several[] = {{0, 0xFFFFFF, 1, 1, 0, I::Expression, nullptr, u"selected"},
                                               {0, 0xFFFFFF, 1, 1, 0, I::Separator, nullptr, nullptr},
                                               {0, 0xFFFFFF, 1, 1, 0, I::Text, labels[0].c_str(), nullptr},
                                               {0, 0xFFFFFF, 1, 1, 0, I::Space, nullptr, nullptr},
                                               {0, 0xFFFFFF, 1, 1, 0, I::Expression, nullptr, one[3].c_str()},
                                               {0, 0xFFFFFF, 1, 1, 0, I::Separator, nullptr, nullptr},
                                               {0, 0xFFFFFF, 1, 1, 0, I::Text, labels[2].c_str(), nullptr},
                                               {0, 0xFFFFFF, 1, 1, 0, I::Space, nullptr, nullptr},
                                               {0, 0xFFFFFF, 1, 1, 0, I::Expression, nullptr, one[5].c_str()}};
    const S_STATUSITEMDESCRIPTION none[] = {{0, 0xFFFFFF, 1, 1, 0, I::Expression, nullptr, u"selected"},
                                            {0, 0xFFFFFF, 1, 1, 0, I::Space, nullptr, nullptr},
                                            {0, 0xFFFFFF, 1, 1, 0, I::Expression, nullptr, u"remain"}};
    SetStatusLineItems(m_Lines[0], first, int(std::size(first)), CMapRenderer::kSummaryTableId, 1);
    SetStatusLineItems(m_Lines[1], several, int(std::size(several)), CMapRenderer::kSummaryTableId, 1);
    SetStatusLineItems(m_Lines[2], none, int(std::size(none)), CMapRenderer::kSummaryTableId, 1);
    m_StripLine = -1;
}

// ---- the status strip ---------------------------------------------------------------------

int CZELKView::StripLineLeft() const {
    const S_STRIPBUTTON& last = m_Pointer.StripButtons().back();
    return last.x + CMapPointer::kStripButtonSize + 4;
}

void CZELKView::LayoutStrip() {
    QSize picture(0, 0);
    if (m_Images) {
        const QSize war = m_Images->GetSize(QStringLiteral("war")), peace = m_Images->GetSize(QStringLiteral("peace"));
        picture = QSize(std::max(war.width(), peace.width()) + 4, std::max(war.height(), peace.height()) + 4);
    }
    m_PictureWidth = picture.width();
    const QFontMetrics metrics(m_FooterFont);
    QRect lineRect;
    if (m_StripLine >= 0)
        lineRect = MeasureStatusLine(m_Lines[size_t(m_StripLine)], metrics,
                                     std::max(1, width() - m_PictureWidth - StripLineLeft() - 2));
    const int textHeight = lineRect.isEmpty() ? metrics.height() : lineRect.height();
    const int height = std::max({picture.height(), textHeight + 4, CMapPointer::kStripButtonSize + 4});
    if (height != m_StripHeight) {
        m_StripHeight = height;
        m_View.SetClientSize(MapRect().size());
        m_Dirty = true;
    }
    m_Pointer.SetStripLayout(S_STRIPLAYOUT{MapRect().height(), width(), m_PictureWidth, m_WarPeace});
    const auto& buttons = m_Pointer.StripButtons();
    for (size_t i = 0; i < m_StripButtons.size() && i < buttons.size(); ++i)
        if (m_StripButtons[i])
            m_StripButtons[i]->setGeometry(buttons[i].x - 1, MapRect().height() + buttons[i].y - 1,
                                           CMapPointer::kStripButtonSize + 2, CMapPointer::kStripButtonSize + 2);
    SyncStripButtons();
}

void CZELKView::SyncStripButtons() {
    const auto& buttons = m_Pointer.StripButtons();
    for (size_t i = 0; i < m_StripButtons.size() && i < buttons.size(); ++i)
        if (m_StripButtons[i]) static_cast<CMapStripButton*>(m_StripButtons[i])->SetState(buttons[i].state);
}

QString CZELKView::StripButtonName(int index) const {
    return index >= 0 && size_t(index) < m_StripButtons.size() && m_StripButtons[size_t(index)]
               ? m_StripButtons[size_t(index)]->accessibleName()
               : QString();
}

bool CZELKView::event(QEvent* e) {
    // The strip's buttons take no mouse: their tips are shown from here.
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        for (QToolButton* button : m_StripButtons)
            if (button && button->geometry().contains(help->pos())) {
                QToolTip::showText(help->globalPos(), button->toolTip(), this, button->geometry());
                return true;
            }
        QToolTip::hideText();
        e->ignore();
        return true;
    }
    return QWidget::event(e);
}

void CZELKView::PaintStrip(QPainter& p) {
    const QRect strip(0, height() - m_StripHeight, width(), m_StripHeight);
    const QColor face = palette().color(QPalette::Button), text = palette().color(QPalette::ButtonText);
    p.fillRect(strip, face);
    // The line starts after the panels' buttons so that no text runs under them.
    const QRect lineRect = strip.adjusted(StripLineLeft(), 2, -(m_PictureWidth + 2), -2);
    p.setFont(m_FooterFont);
    if (m_StripLine >= 0) {
        DrawStatusLine(m_Lines[size_t(m_StripLine)], p, face, text, lineRect, lineRect.width());
    } else {
        p.setPen(text);
        p.drawText(lineRect, Qt::AlignCenter | Qt::TextSingleLine, CStringTable::Get(STRID::MapNoPlanetSelected));
    }
    if (m_Images && (m_WarPeace == 3 || m_WarPeace == 4))
        m_Images->Draw(p, m_WarPeace == 3 ? QStringLiteral("war") : QStringLiteral("peace"),
                       QPoint(strip.right() + 1 - m_PictureWidth - 2 + 2, strip.top() + 2));
    // The panels' buttons draw themselves (CMapStripButton).
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(strip.topLeft(), strip.topRight());
    p.drawLine(strip.topLeft(), strip.bottomLeft());
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(strip.bottomLeft(), strip.bottomRight());
    p.drawLine(strip.topRight(), strip.bottomRight());
}

// ---- painting -----------------------------------------------------------------------------

void CZELKView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect mapRect = MapRect();
    const S_MAPPAINTSETTINGS settings = PaintSettings();
    const S_MAPPAINTTOOLS tools(settings, m_View.Snapshot().scale, m_View.MapSize());
    p.fillRect(mapRect, tools.background);
    if (m_Dirty && m_Active && m_View.ClientSize().width() > 0 && m_View.ClientSize().height() > 0) {
        m_Dirty = false;
        m_Worker->Request(S_PICTUREJOB{m_View, settings, m_Store.Shared(), ++m_Generation});
    }
    const float size = m_View.MapSize();
    if (!m_Picture.isNull() && size > 0 && m_PictureView.MapSize() == size) {
        MapTileTransforms tiles;
        QTransform main;
        m_View.TileTransforms(tiles, main);
        p.save();
        p.setClipRect(main.mapRect(QRectF(1, 1, size - 2, size - 2)).intersected(QRectF(mapRect)));
        const double s = m_View.Snapshot().scale, k = s / m_PictureView.Snapshot().scale;
        const QPointF c = m_View.ClientCentre(), cp = m_PictureView.ClientCentre();
        const double dx = NearestDifference(m_View.Snapshot().x - m_PictureView.Snapshot().x, size) * s;
        const double dy = NearestDifference(m_View.Snapshot().y - m_PictureView.Snapshot().y, size) * s;
        p.setTransform(QTransform(k, 0, 0, k, c.x() - 2 * cp.x() * k + dx, c.y() - 2 * cp.y() * k + dy));
        p.setRenderHint(QPainter::SmoothPixmapTransform, k != 1.0);
        p.drawImage(QPointF(0, 0), m_Picture);
        p.restore();
    }
    p.setClipRect(mapRect);
    p.setRenderHint(QPainter::Antialiasing, settings.Smooth());
    S_MAPOVERLAY overlay;
    overlay.mode = m_Pointer.Mode();
    overlay.subMode = m_Pointer.SubMode();
    overlay.band = m_Pointer.Band();
    const auto track = m_Store.Tracks().find(m_TrackedObject);
    if (track != m_Store.Tracks().end()) overlay.trackLines = &track->second;
    overlay.trackStyle = m_TrackStyle;
    overlay.selectionPointValid = m_Pointer.SelectionPointValid();
    overlay.selectionPoint = m_Pointer.SelectionPoint();
    overlay.circleRadius = m_CircleRadius;
    overlay.circlesOn = m_CirclesOn;
    if (m_Notes->Gesture() == CMapNotesTool::DRAW_ARROW) {
        overlay.mode = MAPMODE::PICK;
        overlay.subMode = MAPPICK::ARROW_NOTE;
        overlay.band = m_Notes->ArrowBand();
    }
    if ((overlay.mode == MAPMODE::PICK || overlay.mode == MAPMODE::PICK_SCROLL) &&
        overlay.subMode == MAPPICK::MOVE_TARGET) {
        AUTO::CSmartPtr<CGameDBRegistry> registry = m_Doc.GetRegistry();
        const uint32_t options = registry ? registry->GetOptions() : 0;
        const bool lightMix = (options & 0x10) && !(options & 0x10000);
        const float unit = float(std::pow(double(settings.objectsSize) * 0.2, 1.6) * 0.004);
        for (const DROP::S_DROPPLANET& planet : m_Picked) {
            S_MAPOVERLAY::S_PICKED picked;
            picked.position = QPointF(planet.planet.x, planet.planet.y);
            picked.travel = PlanetMoveTravel(planet.planet.size, planet.planet.industry, planet.planet.population,
                                             planet.owner.race.tech[0], lightMix);
            picked.circleRadius = std::max(0.8f, m_View.Snapshot().scale * unit * planet.planet.size);
            overlay.picked.push_back(picked);
        }
        overlay.pickTarget = m_View.ScreenToMap(QPointF(mapFromGlobal(QCursor::pos())));
        overlay.smallestLoaded = m_SendSpeeds[0];
        overlay.largestEmpty = m_SendSpeeds[2];
    }
    PaintMapOverlays(p, m_View, settings, overlay);
    PaintDrag(p);
    if (m_Notes->Gesture() == CMapNotesTool::MOVE) {
        // The chosen notes' outlines follow the pointer until the button is released.
        const QPointF offset = m_Notes->MoveOffset();
        const double s = m_View.Snapshot().scale;
        p.setPen(QPen(Qt::white, 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        CSingleLock lock(m_Store.m_cs);
        const MapRecordsPtr records = m_Store.Shared();
        for (const S_MAPOBJECT& o : *records) {
            if ((o.kind != MAPOBJ_NOTE && o.kind != MAPOBJ_NOTE_MARKED) || !o.selected) continue;
            const QPointF topLeft = QPointF(m_View.MapToScreen(o.shapeRect.topLeft())) + offset * s;
            p.drawRect(QRectF(topLeft, o.shapeRect.size() * s));
        }
    }
    p.setClipping(false);
    if (m_StripHeight > 0) PaintStrip(p);
}

void CZELKView::OnPicture(QImage image, CMapViewport view, quint64 generation) {
    if (image.isNull() || !m_Active) return;
    // An older picture than the one on show is dropped.
    if (!m_Picture.isNull() && generation < m_PictureGeneration) return;
    m_Picture = std::move(image);
    m_PictureView = view;
    m_PictureGeneration = generation;
    ++m_PicturesShown;
    update();
}

void CZELKView::resizeEvent(QResizeEvent*) {
    m_View.SetClientSize(MapRect().size());
    LayoutStrip();
    m_Dirty = true;
    update();
    FitIfUntouched();
}

// ---- pointer and keys ---------------------------------------------------------------------

void CZELKView::mousePressEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    const bool inClient = MapRect().contains(p);
    const Qt::KeyboardModifiers m = e->modifiers();
    setFocus(Qt::MouseFocusReason);
    if (e->button() == Qt::RightButton)
        m_Pointer.RightDown(p, m & Qt::ShiftModifier, inClient);
    else if (e->button() == Qt::LeftButton && m_NoteEditing == 1 && inClient && m_Pointer.Mode() == MAPMODE::IDLE)
        m_Notes->LeftDown(p, m & Qt::ControlModifier);
    else if (e->button() == Qt::LeftButton)
        m_Pointer.LeftDown(p, m & Qt::ShiftModifier, m & Qt::ControlModifier, inClient);
}

void CZELKView::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    if (e->button() == Qt::RightButton)
        m_Pointer.RightUp(p, MapRect().contains(p));
    else if (e->button() == Qt::LeftButton && m_Notes->Gesture() != CMapNotesTool::IDLE)
        m_Notes->LeftUp(p);
    else if (e->button() == Qt::LeftButton)
        m_Pointer.LeftUp(p);
}

void CZELKView::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    if (m_Notes->Gesture() != CMapNotesTool::IDLE) {
        m_Notes->Move(p);
        return;
    }
    m_Pointer.Move(p, MapRect().contains(p));
}

void CZELKView::mouseDoubleClickEvent(QMouseEvent* e) {
    mousePressEvent(e);
    if (e->button() != Qt::LeftButton) return;
    const bool inClient = MapRect().contains(e->position().toPoint());
    // With the wide-screen layout a double click on the map itself does not resize the pane.
    const CProfile* profile = CProfile::App();
    if (inClient && profile && profile->GetInt(QStringLiteral("Settings"), QStringLiteral("WideScreen"), 0) != 0)
        return;
    emit doubleClicked(inClient);
}

void CZELKView::wheelEvent(QWheelEvent* e) {
    const int delta = e->angleDelta().y();
    if (delta == 0) return;
    // The wheel turned away from the user zooms in (and with Ctrl grows the objects), as in
    // every map program on this desktop.
    if (e->modifiers() & Qt::ControlModifier)
        ExecuteCommand(delta > 0 ? MAPCMD::OBJECTS_GROW : MAPCMD::OBJECTS_SHRINK);
    else
        ZoomBy(delta > 0);
    e->accept();
}

bool CZELKView::HandleDigitKey(QKeyEvent* e) {
    const int key = e->key();
    const Qt::KeyboardModifiers m = e->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier);
    // Shift changes what the digit keys report on most layouts: the native key says which digit it was.
    int digit = key >= Qt::Key_0 && key <= Qt::Key_9 ? key : 0;
    if (!digit && (m & Qt::ShiftModifier)) {
        const quint32 vk = e->nativeVirtualKey();
        if (vk >= '0' && vk <= '9') digit = int(vk);
    }
    if (!digit || !(m & Qt::ControlModifier) || (m & (Qt::AltModifier | Qt::MetaModifier))) return false;
    if (m & Qt::ShiftModifier) {
        m_Bookmarks.Store(digit, m_View.Snapshot());
        return true;
    }
    if (const auto mark = m_Bookmarks.Recall(digit)) {
        m_FitPending = false;
        m_View.Snapshot() = *mark;
        m_View.WrapOrigin();
        Invalidate(true);
    } else {
        QApplication::beep();
    }
    emit titleChanged();
    return true;
}

int CZELKView::MapKeyCommand(QKeyEvent* e) const {
    const Qt::KeyboardModifiers m = e->modifiers();
    const bool keypad = m & Qt::KeypadModifier;
    uint32_t vk = QtKeyToVirtualKey(e->key());
    // The number pad's operators have keys of their own; the main keyboard's "+" is its "=" key.
    if (!keypad && e->key() == Qt::Key_Plus) vk = 0xBB;
    if (keypad && e->key() == Qt::Key_Plus) vk = 0x6B;
    if (keypad && e->key() == Qt::Key_Minus) vk = 0x6D;
    if (keypad && e->key() == Qt::Key_Asterisk) vk = 0x6A;
    if (keypad && e->key() == Qt::Key_Slash) vk = 0x6F;
    uint32_t flags = 0;
    if (m & Qt::ShiftModifier) flags |= HOTKEYF_SHIFT;
    if (m & Qt::ControlModifier) flags |= HOTKEYF_CONTROL;
    if (m & Qt::AltModifier) flags |= HOTKEYF_ALT;
    if (vk && m_HotKeyCommand)
        if (const int command = m_HotKeyCommand(int((flags << 16) | vk))) return command;
    // Keys the user left unbound zoom as on the rest of the desktop: "+" (or "=", its key
    // without Shift) and "-", alone or with Ctrl.
    if (m & (Qt::AltModifier | Qt::MetaModifier)) return 0;
    if (!keypad && (e->key() == Qt::Key_Plus || e->key() == Qt::Key_Equal)) return MAPCMD::ZOOM_IN;
    if (!keypad && e->key() == Qt::Key_Minus && !(m & Qt::ShiftModifier)) return MAPCMD::ZOOM_OUT;
    if (keypad && !(m & Qt::ControlModifier) && e->key() == Qt::Key_Plus) return MAPCMD::ZOOM_IN;
    if (keypad && !(m & Qt::ControlModifier) && e->key() == Qt::Key_Minus) return MAPCMD::ZOOM_OUT;
    return 0;
}

bool CZELKView::HandleRuleKey(QKeyEvent* e) {
    const uint32_t vk = QtKeyToVirtualKey(e->key());
    if (!vk) return false;
    uint32_t flags = 0;
    if (e->modifiers() & Qt::ShiftModifier) flags |= HOTKEYF_SHIFT;
    if (e->modifiers() & Qt::ControlModifier) flags |= HOTKEYF_CONTROL;
    if (e->modifiers() & Qt::AltModifier) flags |= HOTKEYF_ALT;
    if (e->modifiers() & Qt::MetaModifier) flags |= HOTKEYF_EXT;
    const int value = int((flags << 16) | vk);
    CMapRuleBlock& rules = m_Renderer->RuleBlock();
    if (!ApplyRuleHotKey(rules, CollectRuleKeys(rules), value)) return false;
    m_Renderer->RequestRules();
    emit titleChanged();
    return true;
}

void CZELKView::keyPressEvent(QKeyEvent* e) {
    if (m_NoteEditing == 1 && e->key() == Qt::Key_Delete) {
        m_Notes->DeleteSelected();
        return;
    }
    if (HandleDigitKey(e) || HandleRuleKey(e)) return;
    const int command = MapKeyCommand(e);
    if (command && ExecuteCommand(command)) return;
    int vk = 0;
    switch (e->key()) {
        case Qt::Key_Escape:
            vk = 27;
            break;
        case Qt::Key_Left:
            vk = 37;
            break;
        case Qt::Key_Up:
            vk = 38;
            break;
        case Qt::Key_Right:
            vk = 39;
            break;
        case Qt::Key_Down:
            vk = 40;
            break;
        default:
            break;
    }
    if (!vk || !m_Pointer.KeyDown(vk)) QWidget::keyPressEvent(e);
}

void CZELKView::focusOutEvent(QFocusEvent* e) {
    m_Pointer.FocusLost();
    QWidget::focusOutEvent(e);
}

// ---- commands -----------------------------------------------------------------------------

void CZELKView::FitIfUntouched() {
    if (!m_FitPending) return;
    // Only a scale that changes asks for a new picture: each picture ends in a call here, and
    // a fit that always repainted would paint for ever.
    const float before = m_View.Snapshot().scale;
    if (!m_View.ZoomToFit() || m_View.Snapshot().scale == before) return;
    Invalidate(true);
    emit titleChanged();
}

void CZELKView::ZoomBy(bool in) {
    m_FitPending = false;
    m_Tip->Hide();
    const float scale = in ? m_View.ZoomIn(g_DrawMapMode.zoomStep) : m_View.ZoomOut(g_DrawMapMode.zoomStep);
    m_Pointer.ScaleChangedByZoom(scale);
    Invalidate(true);
    emit titleChanged();
}

bool CZELKView::IsCommandEnabled(int command) const {
    switch (command) {
        case MAPCMD::ZOOM_TO_FIT:
            return m_View.MapSize() > 0;
        case MAPCMD::ROUTE_PICK:
        case MAPCMD::HYPERCAST_ONE:
        case MAPCMD::HYPERCAST_MANY:
        case MAPCMD::MOVE_TARGET:
            return m_Pointer.Mode() == MAPMODE::IDLE;
        case MAPCMD::PLANETS_TO_VIEW:
        case MAPCMD::PLANETS_TO_VIEW_2:
        case MAPCMD::OWNERS_TO_MAIL:
        case MAPCMD::BATTLES_TO_VIEWER:
        case MAPCMD::BATTLE_TO_SIMULATOR:
        case MAPCMD::BATTLE_TO_SIMULATOR_2:
        case MAPCMD::GROUPS_TO_SIMULATOR:
        case MAPCMD::RACE_COLOURS:
        case MAPCMD::EDIT_LINE_ONE:
        case MAPCMD::EDIT_LINE_SEVERAL:
        case MAPCMD::EDIT_LINE_NONE:
        case MAPCMD::ZOOM_IN:
        case MAPCMD::ZOOM_OUT:
        case MAPCMD::OBJECTS_GROW:
        case MAPCMD::OBJECTS_SHRINK:
        case MAPCMD::RESET_STATUS_LINES:
        case MAPCMD::GLIDE:
        case MAPCMD::FIND:
        case EDITCMD::Find:
        case MAPCMD::NOTE_EDITING:
            return true;
        case MAPCMD::NOTE_TEXT_TOOL:
        case MAPCMD::NOTE_ARROW_TOOL:
            return m_NoteEditing == 1;
        case MAPMENU::RENAME:
        case MAPMENU::PRODUCTION:
        case MAPMENU::CANCEL_CAP:
        case MAPMENU::CANCEL_MAT:
        case MAPMENU::CANCEL_COL:
        case MAPMENU::PEACE:
        case MAPMENU::WAR:
            return IsMapMenuItemEnabled(command, MenuState());
        default:
            if (command >= MAPMENU::FIRST_DESIGN && command <= MAPMENU::LAST_DESIGN)
                return size_t(command - MAPMENU::FIRST_DESIGN) < m_DesignNames.size() &&
                       IsMapMenuItemEnabled(command, MenuState());
            return FindMapSwitch(command) != nullptr;
    }
}

bool CZELKView::IsCommandChecked(int command) const {
    if (command == MAPCMD::NOTE_EDITING) return m_NoteEditing == 1;
    if (command == MAPCMD::NOTE_TEXT_TOOL) return m_NoteEditing == 1 && m_Notes->Tool() == CMapNotesTool::TEXT;
    if (command == MAPCMD::NOTE_ARROW_TOOL) return m_NoteEditing == 1 && m_Notes->Tool() == CMapNotesTool::ARROW;
    const S_MAPSWITCH* s = FindMapSwitch(command);
    return s && g_DrawMapMode.Bit(s->byte, s->bit);
}

bool CZELKView::ExecuteCommand(int command) {
    if (!IsCommandEnabled(command)) return false;
    switch (command) {
        case MAPCMD::ZOOM_IN:
            ZoomBy(true);
            return true;
        case MAPCMD::ZOOM_OUT:
            ZoomBy(false);
            return true;
        case MAPCMD::OBJECTS_GROW:
        case MAPCMD::OBJECTS_SHRINK:
            m_ObjectsFactor *= command == MAPCMD::OBJECTS_GROW ? float(1.0 / 0.9) : 0.9f;
            PushSettings();
            m_Renderer->RequestRebuild();
            return true;
        case MAPCMD::ZOOM_TO_FIT:
            m_FitPending = false;
            m_View.ZoomToFit();
            Invalidate(true);
            emit titleChanged();
            return true;
        case MAPCMD::RESET_STATUS_LINES:
            ResetStatusLines();
            m_Renderer->RequestStatus();
            return true;
        case MAPCMD::ROUTE_PICK:
            return StartPlanetPick(MAPPICK::ROUTE);
        case MAPCMD::HYPERCAST_ONE:
            return StartPlanetPick(MAPPICK::HYPERCAST_ONE);
        case MAPCMD::HYPERCAST_MANY:
            return StartPlanetPick(MAPPICK::HYPERCAST_MANY);
        case MAPCMD::GLIDE:
            m_Pointer.Glide(mapFromGlobal(QCursor::pos()));
            return true;
        case MAPCMD::FIND:
        case EDITCMD::Find:
            return OpenPanel(1);
        case MAPCMD::NOTE_EDITING:
            ToggleNoteEditing();
            return true;
        case MAPCMD::NOTE_TEXT_TOOL:
            m_Notes->ToggleTextTool();
            return true;
        case MAPCMD::NOTE_ARROW_TOOL:
            m_Notes->ChooseArrowTool();
            return true;
        case MAPCMD::MOVE_TARGET:
            return StartMoveTargetPick();
        case MAPCMD::PLANETS_TO_VIEW:
        case MAPCMD::PLANETS_TO_VIEW_2:
        case MAPCMD::OWNERS_TO_MAIL:
        case MAPCMD::BATTLES_TO_VIEWER:
        case MAPCMD::BATTLE_TO_SIMULATOR:
        case MAPCMD::BATTLE_TO_SIMULATOR_2:
        case MAPCMD::GROUPS_TO_SIMULATOR:
            return HandOver(command);
        case MAPCMD::RACE_COLOURS:
            RaceColours();
            return true;
        case MAPCMD::EDIT_LINE_ONE:
            EditStatusLine(0);
            return true;
        case MAPCMD::EDIT_LINE_SEVERAL:
            EditStatusLine(1);
            return true;
        case MAPCMD::EDIT_LINE_NONE:
            EditStatusLine(2);
            return true;
        case MAPMENU::RENAME:
        case MAPMENU::PRODUCTION:
        case MAPMENU::CANCEL_CAP:
        case MAPMENU::CANCEL_MAT:
        case MAPMENU::CANCEL_COL:
        case MAPMENU::PEACE:
        case MAPMENU::WAR:
            return RunMenuCommand(command);
        default:
            if (command >= MAPMENU::FIRST_DESIGN && command <= MAPMENU::LAST_DESIGN) return RunMenuCommand(command);
            break;
    }
    const S_MAPSWITCH* s = FindMapSwitch(command);
    if (!s) return false;
    g_DrawMapMode.Toggle(s->byte, s->bit);
    PushSettings();
    Invalidate(true);
    return true;
}

bool CZELKView::StartPlanetPick(int subMode) {
    std::list<S_STORAGELINK> selection;
    const S_GAMEKEY key = m_Doc.GetSelection(selection);
    if (selection.size() != 1) return false;
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_Doc.GetRegistry();
    AUTO::CSmartPtr<CGameDB> db = registry ? registry->Find(key) : AUTO::CSmartPtr<CGameDB>();
    if (!db) return false;
    DROP::S_DROPPLANET planet;
    {
        CSingleLock lock(db->m_cs);
        CTurnReader reader(*db);
        if (!reader.GetPlanet(selection.front(), planet)) return false;
    }
    m_Picked = {planet};
    return m_Pointer.StartPick(subMode, QPointF(planet.planet.x, planet.planet.y));
}

// ---- selection and search -----------------------------------------------------------------

int CZELKView::Search(const QString& text, bool wholeMatch) {
    const QString t = text.trimmed();
    const int hits = m_Store.Find(t, wholeMatch || t.startsWith(u'#'));
    if (hits == 0) {
        QApplication::beep();
        return 0;
    }
    ShowNextHit();
    return hits;
}

bool CZELKView::ShowPlanet(const QString& numberText) {
    return m_Store.Find(numberText.trimmed(), true) > 0 && ShowNextHit();
}

bool CZELKView::ShowNextHit() {
    S_MAPHIT hit;
    bool last = false;
    if (!m_Store.NextHit(hit, &last)) return false;
    if (last && m_Store.Hits().size() > 1) QApplication::beep();
    m_View.CentreOn(QPointF(hit.x, hit.y));
    m_Pointer.SetSelectionPoint(QPointF(hit.x, hit.y));
    m_Doc.SelectObject(hit.link, m_Store.Key());
    QTimer::singleShot(0, this, &CZELKView::OnSelectionChanged);
    Invalidate(true);
    return true;
}

void CZELKView::SelectClicked(const S_MAPOBJECT& record) {
    m_Doc.SelectObject(record.link, m_Store.Key());
    OnSelectionChanged();
}

void CZELKView::ToggleSelection(const S_MAPOBJECT& record) {
    m_Doc.ToggleSelection(record.link, m_Store.Key());
    OnSelectionChanged();
}

void CZELKView::AddToSelection(const std::vector<S_STORAGELINK>& links) {
    std::vector<S_STORAGELINK> unique;
    for (const S_STORAGELINK& l : links)
        if (std::find(unique.begin(), unique.end(), l) == unique.end()) unique.push_back(l);
    m_Doc.AddToSelection(unique);
    QTimer::singleShot(0, this, &CZELKView::OnSelectionChanged);
}

void CZELKView::Hypercast(bool several) {
    if (m_Picked.empty()) return;
    std::list<S_STORAGELINK> selection;
    const S_GAMEKEY key = m_Doc.GetSelection(selection);
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_Doc.GetRegistry();
    AUTO::CSmartPtr<CGameDB> db = registry ? registry->Find(key) : AUTO::CSmartPtr<CGameDB>();
    if (!db) return;
    const auto request = BuildHypercastRequest(*db, key, m_Doc.GameName(), m_Picked.front(), selection, several);
    if (request && m_Hypercast) m_Hypercast(*request);
}

void CZELKView::HypercastOne() { Hypercast(false); }
void CZELKView::HypercastMany() { Hypercast(true); }

QString CZELKView::GetTitleSuffix() const {
    CMapRuleBlock& rules = m_Renderer->RuleBlock();
    CSingleLock lock(rules.m_cs);
    return MapTitleSuffix(m_View.Snapshot().scale, rules.CurrentName(), rules.IsRuleInForce());
}

// ---- the pointer's host -------------------------------------------------------------------

void CZELKView::SetCapture(bool on) {
    if (!isVisible()) return;
    if (on)
        grabMouse();
    else
        releaseMouse();
}

void CZELKView::Invalidate(bool dirty) {
    if (dirty) m_Dirty = true;
    update();
}

void CZELKView::Scrolled(int, int) {
    m_FitPending = false;
    update();
}

void CZELKView::SetCursor(int cursorId) {
    switch (cursorId) {
        case MAPCURSOR::PAN:
            setCursor(Qt::ClosedHandCursor);
            break;
        case MAPCURSOR::MEASURE:
            setCursor(Qt::CrossCursor);
            break;
        case MAPCURSOR::DRAG:
            setCursor(Qt::DragMoveCursor);
            break;
        case MAPCURSOR::WAR_PEACE:
            setCursor(Qt::PointingHandCursor);
            break;
        case MAPCURSOR::NONE:
            unsetCursor();
            break;
        default:
            setCursor(Qt::ArrowCursor);
            break;
    }
}

void CZELKView::ShowTip(const QString& text, QPoint at) {
    m_Tip->SetText(text);
    m_Tip->Track(mapToGlobal(at));
}

void CZELKView::HideTip() { m_Tip->Hide(); }

void CZELKView::SetStatusText(const QString& text) { emit statusText(text); }

void CZELKView::StartTimer(int id, int milliseconds) {
    QTimer*& timer = m_Timers[id];
    if (!timer) {
        timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, id] { m_Pointer.Timer(id); });
    }
    timer->start(milliseconds);
}

void CZELKView::StopTimer(int id) {
    const auto it = m_Timers.find(id);
    if (it != m_Timers.end()) it->second->stop();
}

bool CZELKView::HasFocus() const { return hasFocus(); }

void CZELKView::ContextMenu(QPoint at, bool inStrip) {
    // With the "right click centres" switch the map's menu opens from the strip; without it
    // the strip has its own menu.
    if (inStrip && !g_DrawMapMode.Bit(2, MAPFLAGS::RIGHT_CLICK_CENTRES))
        ShowStripMenu(at);
    else
        ShowContextMenu(at);
}

void CZELKView::TrackObject(const S_MAPOBJECT& record) {
    m_TrackedObject = record.link;
    m_TrackStyle = record.kind;
}

void CZELKView::StatusChanged() { m_Renderer->RequestStatus(); }

void CZELKView::ScaleChanged() {
    m_FitPending = false;
    emit titleChanged();
}

void CZELKView::CloseRequested() {
    if (m_Close) m_Close();
}

// ---- status lines, colours, picks and turn changes -----------------------------------------

CMapViewNotifier& CMapViewNotifier::Instance() {
    static CMapViewNotifier notifier;
    return notifier;
}

void CZELKView::SetActive(bool active) {
    m_Active = active;
    if (!active) {
        m_Picture = QImage();
    } else {
        m_Dirty = true;
    }
    update();
}

void CZELKView::SaveContext() {
    GetWindowContext(kWindowContextId).SetStatusLines({&m_Lines[0], &m_Lines[1], &m_Lines[2]});
}

void CZELKView::RestoreContext() {
    GetWindowContext(kWindowContextId).GetStatusLines({&m_Lines[0], &m_Lines[1], &m_Lines[2]});
    for (S_STATUSLINE& line : m_Lines) BindStatusLineExpressions(line, CMapRenderer::kSummaryTableId);
    m_Renderer->RequestStatus();
}

void CZELKView::OnStatusLinesChanged(int contextId) {
    if (contextId == kWindowContextId) RestoreContext();
}

void CZELKView::EditStatusLine(int line) {
    if (line < 0 || line > 2) return;
    const QPalette pal = palette();
    auto ref = [](const QColor& c) { return RGB(c.red(), c.green(), c.blue()); };
    CStatusEditor editor(m_Lines[size_t(line)], CMapRenderer::kSummaryTableId, ref(pal.color(QPalette::ButtonText)),
                         ref(pal.color(QPalette::Button)), this);
    if (editor.exec() != QDialog::Accepted) return;
    m_Lines[size_t(line)].mode = editor.line.mode;
    m_Lines[size_t(line)].items = editor.line.items;
    SaveContext();
    emit CMapViewNotifier::Instance().statusLinesChanged(kWindowContextId);
}

void CZELKView::BeforeTurnChange() {
    m_Carried.clear();
    m_CarriedKey = m_Doc.GetSelection(m_Carried);
}

void CZELKView::AfterTurnChange() {
    if (m_Carried.empty()) return;
    const S_GAMEKEY current = m_Doc.GetCurrentGameKey();
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_Doc.GetRegistry();
    if (!registry) return;
    AUTO::CSmartPtr<CGameDB> now = registry->Find(current), before = registry->Find(m_CarriedKey);
    // Either turn not open: the remembered selection waits for the next change.
    if (!now || !before) return;
    const std::list<S_STORAGELINK> carried = CarrySelection(*now, *before, m_Carried);
    m_Doc.AddToSelection(std::vector<S_STORAGELINK>(carried.begin(), carried.end()));
    m_Carried.clear();
    QTimer::singleShot(0, this, &CZELKView::OnSelectionChanged);
}

void CZELKView::ApplyRaceColour(const std::vector<std::pair<std::u16string, int32_t>>& races, COLORREF color) {
    for (const auto& [race, relation] : races) m_Doc.SetRaceColor(race, relation != 0 ? 0 : 1, color);
    OnDocumentUpdate();
}

void CZELKView::RaceColours() {
    std::list<S_STORAGELINK> selection;
    const S_GAMEKEY key = m_Doc.GetSelection(selection);
    if (selection.empty()) return;
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_Doc.GetRegistry();
    AUTO::CSmartPtr<CGameDB> db = registry ? registry->Find(key) : AUTO::CSmartPtr<CGameDB>();
    if (!db) return;
    const auto races = CollectSelectedRaces(*db, selection);
    if (races.empty()) return;
    COLORREF friendly = 0, hostile = 0;
    m_Doc.GetRaceColors(races.front().first, friendly, hostile);
    const COLORREF start = races.front().second != 0 ? friendly : hostile;
    CProfile* profile = CProfile::App();
    const auto custom = CustomColorsFromProfile(
        profile ? profile->GetBinary(QStringLiteral("Current"), QStringLiteral("CustomColors")) : QByteArray());
    for (int i = 0; i < 16; ++i)
        QColorDialog::setCustomColor(
            i, QColor(GetRValue(custom[size_t(i)]), GetGValue(custom[size_t(i)]), GetBValue(custom[size_t(i)])));
    const QColor chosen = QColorDialog::getColor(QColor(GetRValue(start), GetGValue(start), GetBValue(start)), this);
    if (chosen.isValid()) ApplyRaceColour(races, RGB(chosen.red(), chosen.green(), chosen.blue()));
    std::array<COLORREF, 16> back{};
    for (int i = 0; i < 16; ++i) {
        const QColor c = QColorDialog::customColor(i);
        back[size_t(i)] = RGB(c.red(), c.green(), c.blue());
    }
    if (profile)
        profile->WriteBinary(QStringLiteral("Current"), QStringLiteral("CustomColors"), CustomColorsToProfile(back));
}

bool CZELKView::StartMoveTargetPick() {
    std::list<S_STORAGELINK> selection;
    const S_GAMEKEY key = m_Doc.GetSelection(selection);
    if (selection.empty()) return false;
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_Doc.GetRegistry();
    AUTO::CSmartPtr<CGameDB> db = registry ? registry->Find(key) : AUTO::CSmartPtr<CGameDB>();
    if (!db) return false;
    S_MOVETARGETPICK pick = BuildMoveTargetPick(*db, key, selection);
    if (pick.planets.empty()) return false;
    m_Picked = std::move(pick.planets);
    m_SendSpeeds = pick.speeds;
    const DROP::S_DROPPLANET& last = m_Picked.back();
    return m_Pointer.StartPick(MAPPICK::MOVE_TARGET, QPointF(last.planet.x, last.planet.y));
}

bool CZELKView::HandOver(int command) {
    std::list<S_STORAGELINK> selection;
    const S_GAMEKEY key = m_Doc.GetSelection(selection);
    if (command == MAPCMD::GROUPS_TO_SIMULATOR) {
        emit groupsToSimulator(selection, key);
        return true;
    }
    if (selection.empty()) return false;
    if (command == MAPCMD::BATTLE_TO_SIMULATOR || command == MAPCMD::BATTLE_TO_SIMULATOR_2) {
        emit battleToSimulator(selection.front(), command == MAPCMD::BATTLE_TO_SIMULATOR ? 0 : 1, key);
        return true;
    }
    if (command == MAPCMD::BATTLES_TO_VIEWER) {
        if (selection.size() != 1) return false;
        emit battlesToViewer(selection.front(), key);
        return true;
    }
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_Doc.GetRegistry();
    AUTO::CSmartPtr<CGameDB> db = registry ? registry->Find(key) : AUTO::CSmartPtr<CGameDB>();
    if (!db) return false;
    if (command == MAPCMD::OWNERS_TO_MAIL) {
        const std::u16string names = CollectOwnerNames(*db, selection);
        if (names.empty()) return false;
        emit ownersToMail(QString::fromStdU16String(names));
        return true;
    }
    std::vector<DROP::S_DROPPLANET> planets = ReadSelectedPlanets(*db, selection);
    if (planets.empty()) return false;
    emit planetsToPlanetsView(std::move(planets), key);
    return true;
}

void CZELKView::SetPosition(const S_SNAPSHOT& position) {
    m_FitPending = false;
    m_View.Snapshot() = position;
    m_View.WrapOrigin();
    Invalidate(true);
    emit titleChanged();
}

void CZELKView::OptionsChanged(bool rebuild) {
    if (rebuild) OnDocumentUpdate();
    Invalidate(true);
}

void CZELKView::ToggleNoteEditing() {
    if (m_NoteEditing == 0 || m_NoteEditing == 1) m_NoteEditing = 1 - m_NoteEditing;
    m_NoteTool = 0;
    m_Notes->Reset();
    if (m_NoteEditor) m_NoteEditor->clearFocus();
    m_Pointer.SetNoteEditing(m_NoteEditing == 1);
    Invalidate(true);
    setFocus();
}

QFont CZELKView::LabelFont() const {
    S_FONTSETTING f = ProgramFont(FONT_MAP).Get();
    if (f.face.empty()) f = DefaultFont(FONT_MAP);
    QFont font(QString::fromStdU16String(f.face));
    // Truncated as the label height on screen: the note's text lines up with the drawn labels.
    const int height = int(-(double(f.size) * m_ObjectsFactor * m_View.Snapshot().scale) - 0.5);
    font.setPixelSize(std::max(1, -height));
    font.setBold(f.bold);
    font.setItalic(f.italic);
    return font;
}

// ---- tool panels --------------------------------------------------------------------------

void CZELKView::WarPeacePressed(int state) {
    emit warPeacePressed(state);
    // The picture shows the relation with the selected planet's owner; a click turns it.
    if (state == 3 || state == 4) RunMenuCommand(state == 4 ? MAPMENU::WAR : MAPMENU::PEACE);
}

void CZELKView::StripChanged() {
    SyncStripButtons();
    update();
}

void CZELKView::StripButtonPressed(int index) {
    emit stripButtonPressed(index);
    // Opened once the click is over: the press that closed a panel must not reach the new one.
    QTimer::singleShot(0, this, [this, index] { OpenPanel(index); });
}

bool CZELKView::OpenPanel(int index) {
    ClosePanel();
    MapsMode::CMapToolPanel* panel = MapsMode::MakeToolPanel(index, this);
    if (!panel) {
        QApplication::beep();
        return false;
    }
    m_Pointer.SetButtonState(index, 2);
    SyncStripButtons();
    panel->setAccessibleName(StripButtonName(index));
    panel->setToolTip(StripButtonName(index));
    m_Tip->Hide();
    if (!panel->Create(this)) {
        delete panel;
        m_Pointer.SetButtonState(index, 0);
        SyncStripButtons();
        update();
        return false;
    }
    m_Panel = panel;
    m_PanelIndex = index;
    panel->adjustSize();
    const QSize size = panel->size();
    const auto& buttons = m_Pointer.StripButtons();
    const int x = std::clamp(buttons[size_t(index)].x - 2, 0, std::max(0, width() - size.width()));
    const int y = std::max(0, MapRect().bottom() + 1 - size.height());
    panel->move(x, y);
    panel->show();
    panel->raise();
    panel->setFocus();
    connect(panel, &MapsMode::CMapToolPanel::closeRequested, this, &CZELKView::ClosePanel, Qt::QueuedConnection);
    // A press anywhere outside the panel closes it and still reaches its target.
    qApp->installEventFilter(this);
    update();
    return true;
}

void CZELKView::ClosePanel() {
    qApp->removeEventFilter(this);
    if (!m_Panel) return;
    MapsMode::CMapToolPanel* panel = m_Panel;
    m_Panel = nullptr;
    panel->hide();
    panel->deleteLater();
    m_Pointer.SetButtonState(m_PanelIndex, 0);
    SyncStripButtons();
    m_PanelIndex = -1;
    // A rule's key changed in the rules panel takes effect now; the title shows the rule in force.
    emit titleChanged();
    update();
}

bool CZELKView::eventFilter(QObject* watched, QEvent* event) {
    if (m_Panel && event->type() == QEvent::MouseButtonPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Only a press on a window's own widgets (the first delivery); popups and dialogs the panel opened are its own.
        if (widget && widget != m_Panel && !m_Panel->isAncestorOf(widget) && !QApplication::activePopupWidget() &&
            !QApplication::activeModalWidget())
            ClosePanel();
    }
    return QWidget::eventFilter(watched, event);
}

void CZELKView::FillThumbnails(std::vector<S_MAPTHUMBNAIL>& out) {
    out.clear();
    const S_MAPPAINTSETTINGS settings = PaintSettings();
    const S_MAPPAINTTOOLS tools(settings, 1.0f, m_View.MapSize());
    const auto& marks = m_Bookmarks.Slots();
    const MapRecordsPtr records = m_Store.Shared();
    for (size_t i = 0; i < marks.size(); ++i) {
        if (!marks[i].valid) continue;
        S_MAPTHUMBNAIL thumb;
        thumb.snapshot = marks[i];
        thumb.index = int(i);
        // What the bookmark showed around the middle of the window, in a 64 x 64 picture.
        CMapViewport at = m_View;
        at.Snapshot() = marks[i];
        const QPointF centre = at.ScreenToMap(at.ClientCentre());
        CMapViewport small;
        small.SetMapSize(m_View.MapSize());
        small.SetClientSize(QSize(32, 32));
        const QRect map = MapRect();
        small.Snapshot().scale = marks[i].scale * 64.0f / float(std::max(64, std::min(map.width(), map.height())));
        small.CentreOn(centre);
        thumb.image = QImage(64, 64, QImage::Format_ARGB32_Premultiplied);
        RenderMapPicture(thumb.image, small, settings, *records);
        out.push_back(std::move(thumb));
    }
    if (!out.empty()) return;
    S_MAPTHUMBNAIL cross;
    cross.snapshot = S_SNAPSHOT{0, 0, 1.0f, false};
    cross.image = QImage(64, 64, QImage::Format_ARGB32_Premultiplied);
    cross.image.fill(tools.background);
    QPainter p(&cross.image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(tools.border, 3));
    p.drawLine(0, 0, 64, 64);
    p.drawLine(0, 64, 64, 0);
    out.push_back(std::move(cross));
}

void CZELKView::SetCircles(float radius, bool on) {
    m_CircleRadius = std::max(0.0f, radius);
    m_CirclesOn = on;
    Invalidate(false);
}

void CZELKView::RulesChanged() {
    m_Renderer->RequestRules();
    emit titleChanged();
}

void CZELKView::SetDictionaries(const std::map<QString, COLORREF>& colourNames,
                                const std::map<QString, FlagShape>& flags) {
    S_MAPRENDERSETTINGS settings = m_Renderer->Settings();
    settings.namedColors = colourNames;
    settings.flagScales.clear();
    for (const auto& [name, flag] : flags) settings.flagScales[name.toStdU16String()] = flag.scale;
    m_Renderer->SetSettings(settings);
    auto shared = std::make_shared<const std::map<QString, FlagShape>>(flags);
    m_FlagLookup = [shared](const std::u16string& name) {
        const auto it = shared->find(QString::fromStdU16String(name));
        return it == shared->end() ? FlagShape() : it->second;
    };
    m_FlagNames = [shared] {
        QStringList names;
        for (const auto& [name, flag] : *shared) names << name;
        return names;
    };
    OnDocumentUpdate();
    Invalidate(true);
}

void CZELKView::AnnotationsChanged() { m_Renderer->RequestAnnotations(); }

void CZELKView::SetBackground(QImage image, const std::array<float, 4>& placement) {
    m_BackgroundImage = std::move(image);
    m_BackgroundPlacement = placement;
    Invalidate(true);
}

QStringList CZELKView::FlagNames() const {
    QStringList names = m_FlagNames ? m_FlagNames() : QStringList();
    if (!names.contains(QStringLiteral("Normal"))) names.prepend(QStringLiteral("Normal"));
    return names;
}

FlagShape CZELKView::FlagShapeOf(const QString& name) const {
    return m_FlagLookup ? m_FlagLookup(name.toStdU16String()) : FlagShape();
}

QColor CZELKView::BackgroundColour() const {
    const S_MAPPAINTSETTINGS settings = PaintSettings();
    return S_MAPPAINTTOOLS(settings, 1.0f, 1.0f).background;
}

QColor CZELKView::DefaultFlagColour() const {
    const S_MAPPAINTSETTINGS settings = PaintSettings();
    return S_MAPPAINTTOOLS(settings, 1.0f, 1.0f).Color(4);
}

std::optional<QString> CZELKView::EditRuleText(const QString& text, bool colourRule, QWidget* from) {
    if (!m_RuleEditor) return std::nullopt;
    return m_RuleEditor(text, colourRule, from);
}

// ---- the view's state kept by the game -----------------------------------------------------

QString CZELKView::StateKey() { return QStringLiteral("CZELKView/CMapFrame"); }

void CZELKView::SaveState(DOCRECORDS::S_VIEWSTATE& state) const {
    state.kind = 1;
    state.scale[0] = m_ObjectsFactor;
    state.area[0] = m_View.MapSize();
    state.area[1] = m_View.Snapshot().x;
    state.area[2] = m_View.Snapshot().y;
    state.area[3] = m_View.Snapshot().scale;
    state.scale[1] = m_CircleRadius;
    state.option = m_CirclesOn ? 1 : 0;
    state.zoom = m_Pointer.GlideScale();
    const auto& marks = m_Bookmarks.Slots();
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
        m_ObjectsFactor = kInitialObjectsFactor;
        m_CircleRadius = 0;
        m_CirclesOn = false;
        m_Pointer.SetGlideScale(CMapPointer::kInitialGlideScale);
        m_Bookmarks.SetSlots(marks);
        m_Renderer->RuleBlock().RestoreFrom(DOCRECORDS::S_VIEWSTATE{.kind = 1, .areaFlag = false});
    } else {
        m_ObjectsFactor = state.scale[0] > 0 ? state.scale[0] : kInitialObjectsFactor;
        if (state.area[0] > 0) m_View.SetMapSize(state.area[0]);
        m_View.Snapshot().x = state.area[1];
        m_View.Snapshot().y = state.area[2];
        if (state.area[3] > 0) m_View.Snapshot().scale = state.area[3];
        m_View.WrapOrigin();
        m_CircleRadius = std::max(0.0f, state.scale[1]);
        m_CirclesOn = state.option != 0;
        m_Pointer.SetGlideScale(state.zoom);
        for (size_t i = 0; i < marks.size(); ++i)
            marks[i] = S_SNAPSHOT{state.markers[i].a, state.markers[i].b, state.markers[i].c, state.markers[i].flag};
        m_Bookmarks.SetSlots(marks);
        m_Renderer->RuleBlock().RestoreFrom(state);
    }
    PushSettings();
    m_Renderer->RequestRebuild();
    m_Renderer->RequestRules();
    Invalidate(true);
    emit titleChanged();
    FitIfUntouched();
}

// ---- notes --------------------------------------------------------------------------------

void CZELKView::NotesChanged() {
    PushSettings();
    m_Renderer->RequestRebuild();
}

void CZELKView::OpenEditor(int32_t id, QPoint anchor) {
    if (m_NoteEditor) m_NoteEditor->clearFocus();
    S_MAPNOTE note;
    if (!m_Doc.FindNote(id, note)) return;
    auto* editor = new CMapTextEdit(this, anchor, id, LabelFont(), QString::fromStdU16String(note.text));
    connect(editor, &CMapTextEdit::closed, this, &CZELKView::NoteEditorClosed);
    m_NoteEditor = editor;
    editor->setFocus(Qt::OtherFocusReason);
}

void CZELKView::NoteEditorClosed(int32_t id, bool modified, const QString& text) {
    m_NoteEditor = nullptr;
    const std::u16string typed = text.toStdU16String();
    m_Notes->EditorClosed(id, modified ? &typed : nullptr);
    if (isVisible()) setFocus(Qt::OtherFocusReason);
}

// ---- sending from the map ---------------------------------------------------------------------

namespace {

bool IsDropPlanet(int32_t kind) { return kind >= MAPOBJ_MOVING_PLANET && kind <= MAPOBJ_PLANET; }

QString Figure(float v) { return QString::number(double(v), 'f', 2); }
}  // namespace

void CZELKView::BeginDrag(QPointF anchor) {
    ClosePanel();
    m_ShowReach = false;
    m_DragReach = S_DRAGREACH();
    m_DragStatus.clear();
    emit dragStarted();
    setFocus(Qt::OtherFocusReason);
    m_Pointer.StartDrag(anchor);
}

bool CZELKView::StartGroupDrag(int kind, const std::vector<DROP::S_DROPGROUP>& groups, const S_GAMEKEY& key,
                               bool anyTarget) {
    if (groups.empty() || kind < DRAG_SEND_DIALOG || kind > DRAG_SEND_DIRECTLY) return false;
    m_DragKind = kind;
    m_DragKey = key;
    if (kind == DRAG_DISTRIBUTE) {
        // The planets of a distribution are collected in the selection from scratch.
        m_Doc.SelectObject(S_STORAGELINK(), key);
        OnSelectionChanged();
    }
    m_DragList = S_MAPDRAGLIST();
    m_DragList.anyTarget = anyTarget;
    for (const DROP::S_DROPGROUP& g : groups) m_DragList.items.push_back(MAPORDERS::GroupItem(g));
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_Doc.GetRegistry();
    if (AUTO::CSmartPtr<CGameDB> db = registry ? registry->Find(key) : AUTO::CSmartPtr<CGameDB>()) {
        CSingleLock lock(db->m_cs);
        CStarMapQueries(*db).GetZoneSet(m_DragList.travel);
    }
    BeginDrag(m_View.ScreenToMap(QPointF(mapFromGlobal(QCursor::pos()))));
    return true;
}

bool CZELKView::StartFleetDrag(const std::vector<std::u16string>& names, const S_GAMEKEY& key) {
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_Doc.GetRegistry();
    AUTO::CSmartPtr<CGameDB> db = registry ? registry->Find(key) : AUTO::CSmartPtr<CGameDB>();
    if (!db) return false;
    S_MAPDRAGLIST list;
    {
        CSingleLock lock(db->m_cs);
        CTurnReader reader(*db);
        for (const std::u16string& name : names) {
            DROP::S_DROPFLEET fleet;
            if (reader.GetFleetByName(key.raceName, name, fleet)) list.items.push_back(MAPORDERS::FleetItem(fleet));
        }
        CStarMapQueries(*db).GetZoneSet(list.travel);
    }
    if (list.items.empty()) return false;
    m_DragKind = DRAG_FLEETS;
    m_DragKey = key;
    m_DragList = std::move(list);
    BeginDrag(m_Pointer.Anchor());
    return true;
}

void CZELKView::DragHover(QPoint p) {
    if (m_DragKind == DRAG_DISTRIBUTE) {
        update();
        return;
    }
    const S_HITRESULT hit = m_Store.HitTestNear(m_View, QPointF(p), false);
    if (!hit.Found()) {
        update();
        return;
    }
    const S_MAPOBJECT t = m_Store.Record(hit.index);
    if (!IsDropPlanet(t.kind)) {
        update();
        return;
    }
    m_Doc.SelectObject(t.link, m_Doc.GetCurrentGameKey());
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_Doc.GetRegistry();
    const bool plain = registry && (registry->GetOptions() & 0x4);
    m_DragReach = MAPORDERS::MeasureReach(m_DragList, t.link, t.x, t.y, m_View.MapSize(), plain);
    m_ReachCentre = QPointF(t.x, t.y);
    m_ShowReach = m_DragReach.valid;
    // The planets within a turn of the slowest and of the fastest item are ringed.
    const bool changed = m_Store.MarkDragTarget(t.link, m_DragReach.slowest, m_DragReach.fastest, m_View.MapSize());
    const S_DRAGREACH& r = m_DragReach;
    const int turn = m_DragKey.turn == 0xFFFF ? 0 : m_DragKey.turn;
    QString text = LoadResString(STRID::MapDragStatus)
                       .arg(QString::fromStdU16String(t.name), Figure(r.nearest), Figure(r.farthest), Figure(r.slowest),
                            Figure(r.slowest - r.slowestPlain), Figure(r.fastest), Figure(r.fastest - r.fastestPlain))
                       .arg(r.fewestTurns)
                       .arg(r.mostTurns)
                       .arg(turn + r.fewestTurns)
                       .arg(turn + r.mostTurns);
    if (!t.inReach && !m_DragList.anyTarget) text += LoadResString(STRID::MapOutOfReach);
    m_DragStatus = text;
    SetStatusText(text);
    if (changed) {
        Invalidate(true);
        StatusChanged();
    }
    update();
}

bool CZELKView::DragDrop(QPoint p) {
    if (m_DragList.items.empty()) return true;  // only the right button or Escape ends it
    const S_HITRESULT hit = m_Store.HitTest(m_View, QPointF(p), false);
    if (!hit.Found() || hit.onTarget) return false;
    const S_MAPOBJECT t = m_Store.Record(hit.index);
    if (!IsDropPlanet(t.kind) || (!t.inReach && !m_DragList.anyTarget)) return true;
    const S_GAMEKEY key = m_DragKey;
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_Doc.GetRegistry();
    AUTO::CSmartPtr<CGameDB> db = registry ? registry->Find(key) : AUTO::CSmartPtr<CGameDB>();
    DROP::S_DROPPLANET planet;
    auto readPlanet = [&] {
        CTurnReader reader(*db);
        if (!reader.GetPlanet(t.link, planet)) return false;
        planet.MakeNameFromNumber();
        return true;
    };
    switch (m_DragKind) {
        case DRAG_SEND_DIALOG: {
            if (!db) return false;
            S_MAPSENDDIALOG request;
            request.key = key;
            request.options = registry->GetOptions();
            S_STORAGELINK common = m_DragList.items.front().group.planetLink;
            {
                CSingleLock lock(db->m_cs);
                if (!readPlanet()) return false;
                request.mapSize = CStarMapQueries(*db).GetMapSize();
                bool canLoad = false, stock = false;
                const S_MAPPOINT end{planet.planet.x, planet.planet.y};
                for (const S_MAPDRAGITEM& item : m_DragList.items) {
                    DROP::S_DROPGROUP g = item.group;
                    g.furtherFigure =
                        CalcPathZoneFactor(g.planetLink, m_DragList.travel, S_MAPPOINT{item.x, item.y}, t.link, end);
                    canLoad = canLoad || (g.shipType.cargo >= 1.0f && g.group.cargo == 3);
                    const S_PLANETSTATE& at = g.planet;
                    stock = stock ||
                            (at.owner == g.group.owner && (at.capital > 0 || at.materials > 0 || at.colonists > 0));
                    if (!(g.planetLink == common)) common = S_STORAGELINK();
                    request.groups.push_back(std::move(g));
                }
                request.offerLoading = canLoad && stock;
            }
            request.planet = planet;
            // The dialog runs after the pointer's handler let go of the element store.
            QTimer::singleShot(0, this, [this, request, common] { RunSendDialog(request, common); });
            return false;
        }
        case DRAG_DISTRIBUTE: {
            m_Doc.ToggleSelection(t.link, key);
            OnSelectionChanged();
            std::list<S_STORAGELINK> selection;
            m_Doc.GetSelection(selection);
            if (int32_t(selection.size()) < MAPORDERS::ShipCount(m_DragList.items)) return true;
            DistributeShips();
            return false;
        }
        case DRAG_SEND_DIRECTLY: {
            if (!db) {
                m_DragList.items.clear();
                return false;
            }
            std::list<DROP::S_DROPGROUP> there;
            {
                CSingleLock lock(db->m_cs);
                if (!readPlanet()) return false;
                GetGroupsOfRaceAtPlanet(*db, key.raceName, t.link, there);
            }
            PostOrders(key, MAPORDERS::DirectSendLines(m_DragList.items, planet.name));
            // The groups of the same make standing at that planet go on from there with the next drop.
            m_DragList.items = MAPORDERS::GroupsToSendOn(there, m_DragList.items, key.raceName);
            m_Doc.SelectObject(t.link, key);
            OnSelectionChanged();
            m_ShowReach = false;
            return !m_DragList.items.empty();
        }
        case DRAG_FLEETS: {
            bool read = false;
            if (db) {
                CSingleLock lock(db->m_cs);
                read = readPlanet();
            }
            if (read) PostOrders(key, MAPORDERS::FleetSendLines(m_DragList.items, planet.name));
            emit sendFinished();
            return false;
        }
        default:
            return false;
    }
}

void CZELKView::DragEndedByRight() {
    m_ShowReach = false;
    if (m_DragKind == DRAG_DISTRIBUTE) DistributeShips();
}

void CZELKView::DistributeShips() {
    std::list<S_STORAGELINK> selection;
    const S_GAMEKEY key = m_Doc.GetSelection(selection);
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_Doc.GetRegistry();
    AUTO::CSmartPtr<CGameDB> db = registry ? registry->Find(key) : AUTO::CSmartPtr<CGameDB>();
    if (!db) return;
    std::vector<std::u16string> planets;
    {
        CSingleLock lock(db->m_cs);
        CTurnReader reader(*db);
        for (const S_STORAGELINK& link : selection) {
            DROP::S_DROPPLANET planet;
            if (!reader.GetPlanet(link, planet)) continue;
            planet.MakeNameFromNumber();
            planets.push_back(planet.name);
        }
    }
    const std::u16string text = MAPORDERS::DistributeLines(m_DragList.items, planets);
    m_Doc.SelectObject(S_STORAGELINK(), key);
    OnSelectionChanged();
    PostOrders(key, text);
    Invalidate(true);
    StatusChanged();
}

void CZELKView::RunSendDialog(const S_MAPSENDDIALOG& request, S_STORAGELINK commonPlanet) {
    if (!m_SendDialog) return;
    const std::optional<std::u16string> text = m_SendDialog(request);
    if (!text) return;
    PostOrders(request.key, *text);
    if (!commonPlanet.IsNone()) {
        m_Doc.SelectObject(commonPlanet, request.key);
        OnSelectionChanged();
    }
    emit sendFinished();
}

void CZELKView::PostOrders(const S_GAMEKEY& key, const std::u16string& text) {
    if (text.empty()) return;
    if (m_Doc.PostOrders(key, text)) emit ordersWritten(QString::fromStdU16String(text));
}

void CZELKView::PaintDrag(QPainter& p) {
    const int mode = m_Pointer.Mode();
    if (mode != MAPMODE::GROUP_DRAG && mode != MAPMODE::GROUP_DRAG_SCROLL) return;
    // A line from every dragged item to the pointer, and the turn's reach around the planet under it.
    const QPointF to = QPointF(m_View.MapToScreen(m_Pointer.Anchor()));
    p.setPen(QPen(QColor(255, 255, 0), 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    for (const S_MAPDRAGITEM& item : m_DragList.items) {
        const QPointF from = QPointF(m_View.MapToScreen(QPointF(item.x, item.y)));
        p.drawLine(from, to);
        p.drawEllipse(from, double(item.size), double(item.size));
    }
    if (m_ShowReach && m_DragKind != DRAG_DISTRIBUTE) {
        p.setPen(QPen(QColor(0, 255, 255), 1, Qt::DotLine));
        for (float r : {m_DragReach.slowest, m_DragReach.fastest})
            if (r > 0) p.drawEllipse(m_View.MapCircleToScreen(m_ReachCentre, r));
    }
}

// ---- the context menus and the orders they write --------------------------------------------

QAction* CZELKView::RunMenu(QMenu& menu, QPoint global) {
    return m_RunMenu ? m_RunMenu(menu, global) : menu.exec(global);
}

S_MAPMENUSTATE CZELKView::MenuState() const {
    std::list<S_STORAGELINK> selection;
    const S_GAMEKEY key = m_Doc.GetSelection(selection);
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_Doc.GetRegistry();
    const uint32_t options = registry ? registry->GetOptions() : 0;
    // A selection of another turn than the one shown is not read: everything is allowed.
    AUTO::CSmartPtr<CGameDB> db =
        registry && key == m_Doc.GetCurrentGameKey() ? registry->Find(key) : AUTO::CSmartPtr<CGameDB>();
    if (!db) return ReadMapMenuState(nullptr, key.raceName, selection, options);
    CSingleLock lock(db->m_cs);
    return ReadMapMenuState(db.Get(), key.raceName, selection, options);
}

void CZELKView::ShowContextMenu(QPoint at) {
    m_Tip->Hide();
    m_DesignNames.clear();
    if (m_Designs)
        for (const auto& [name, tpl] : m_Designs()) {
            if (m_DesignNames.size() > size_t(MAPMENU::LAST_DESIGN - MAPMENU::FIRST_DESIGN)) break;
            m_DesignNames.push_back(name);
        }
    // A right click selects the planet it was meant for; only a planet near the point
    // counts, so a click on empty space never puts a far planet under the menu's orders.
    if (!g_DrawMapMode.Bit(2, MAPFLAGS::RIGHT_CLICK_CENTRES)) {
        const S_HITRESULT hit = m_Store.HitTestNear(m_View, QPointF(at), false);
        if (hit.Found() && !hit.onTarget) {
            const S_MAPOBJECT o = m_Store.Record(hit.index);
            if (o.kind == MAPOBJ_PLANET && !o.selected) {
                m_Doc.SelectObject(o.link, m_Store.Key());
                OnSelectionChanged();
                Invalidate(true);
            }
        }
    }
    const S_MAPMENUSTATE state = MenuState();
    QMenu menu(this);
    auto item = [&state](QMenu& into, int command, const QString& text) {
        QAction* a = into.addAction(text);
        a->setData(command);
        a->setEnabled(IsMapMenuItemEnabled(command, state));
        return a;
    };
    using T = MAPPANELTEXT::EMenuText;
    item(menu, MAPMENU::RENAME, LoadResString(T::MENU_RENAME));
    item(menu, MAPMENU::PRODUCTION, LoadResString(T::MENU_PRODUCTION));
    QMenu* designs = menu.addMenu(LoadResString(T::MENU_DESIGNS));
    designs->setEnabled(IsMapMenuItemEnabled(kDesignsSubMenu, state) && !m_DesignNames.empty());
    for (size_t i = 0; i < m_DesignNames.size(); ++i)
        item(*designs, MAPMENU::FIRST_DESIGN + int(i), QString::fromStdU16String(m_DesignNames[i]));
    item(menu, MAPCMD::MOVE_TARGET, LoadResString(T::MENU_MOVE_TARGET));
    item(menu, MAPCMD::ROUTE_PICK, LoadResString(T::MENU_ROUTE));
    QMenu* cancel = menu.addMenu(LoadResString(T::MENU_CANCEL_ROUTES));
    cancel->setEnabled(IsMapMenuItemEnabled(kRoutesSubMenu, state));
    for (int k = 0; k < 3; ++k) item(*cancel, MAPMENU::CANCEL_CAP + k, LoadResString(T::MENU_CANCEL_CAP + k));
    menu.addSeparator();
    // Peace, war and a letter are with other races: a selection of one's own planets has none of them.
    const bool others = state.count == 0 || state.foreign;
    item(menu, MAPMENU::PEACE, LoadResString(T::MENU_PEACE))->setVisible(others);
    item(menu, MAPMENU::WAR, LoadResString(T::MENU_WAR))->setVisible(others);
    item(menu, MAPCMD::RACE_COLOURS, LoadResString(T::MENU_RACE_COLOUR));
    item(menu, MAPCMD::OWNERS_TO_MAIL, LoadResString(T::MENU_OWNERS_TO_MAIL))->setVisible(others);
    item(menu, MAPCMD::HYPERCAST_ONE, LoadResString(T::MENU_HYPERCAST_ONE));
    item(menu, MAPCMD::HYPERCAST_MANY, LoadResString(T::MENU_HYPERCAST_MANY));
    menu.addSeparator();
    item(menu, MAPCMD::PLANETS_TO_VIEW_2, LoadResString(T::MENU_PLANETS_TO_VIEW));
    item(menu, MAPCMD::BATTLES_TO_VIEWER, LoadResString(T::MENU_BATTLES_TO_VIEWER));
    QMenu* simulator = menu.addMenu(LoadResString(T::MENU_SIMULATOR));
    item(*simulator, MAPCMD::BATTLE_TO_SIMULATOR, LoadResString(T::MENU_SIMULATOR_FIRST));
    item(*simulator, MAPCMD::BATTLE_TO_SIMULATOR_2, LoadResString(T::MENU_SIMULATOR_SECOND));
    QAction* chosen = RunMenu(menu, mapToGlobal(at));
    if (chosen && chosen->isEnabled() && chosen->data().isValid()) ExecuteCommand(chosen->data().toInt());
}

void CZELKView::ShowStripMenu(QPoint at) {
    QMenu menu(this);
    using T = MAPPANELTEXT::EMenuText;
    const std::pair<int, int> items[] = {{MAPCMD::EDIT_LINE_ONE, T::STRIP_LINE_ONE},
                                         {MAPCMD::EDIT_LINE_SEVERAL, T::STRIP_LINE_SEVERAL},
                                         {MAPCMD::EDIT_LINE_NONE, T::STRIP_LINE_NONE},
                                         {MAPCMD::RESET_STATUS_LINES, T::STRIP_RESET}};
    for (const auto& [command, text] : items) menu.addAction(LoadResString(text))->setData(command);
    QAction* chosen = RunMenu(menu, mapToGlobal(at));
    if (chosen && chosen->data().isValid()) ExecuteCommand(chosen->data().toInt());
}

bool CZELKView::RunMenuCommand(int command) {
    std::list<S_STORAGELINK> selection;
    const S_GAMEKEY key = m_Doc.GetSelection(selection);
    if (selection.empty()) return false;
    if (command == MAPMENU::RENAME || command == MAPMENU::PRODUCTION) {
        const auto& dialog = command == MAPMENU::RENAME ? m_PlanetDialogs.rename : m_PlanetDialogs.production;
        if (!dialog) return false;
        PostOrders(key, dialog(key, selection));
        return true;
    }
    S_SHIPTEMPLATE design;
    if (command >= MAPMENU::FIRST_DESIGN && command <= MAPMENU::LAST_DESIGN) {
        const size_t i = size_t(command - MAPMENU::FIRST_DESIGN);
        if (i >= m_DesignNames.size() || !m_Designs) return false;
        const auto designs = m_Designs();
        const auto found = designs.find(m_DesignNames[i]);
        if (found == designs.end()) return false;
        design = found->second;
    }
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_Doc.GetRegistry();
    AUTO::CSmartPtr<CGameDB> db = registry ? registry->Find(key) : AUTO::CSmartPtr<CGameDB>();
    if (!db) return false;
    QString text;
    {
        CSingleLock lock(db->m_cs);
        if (command == MAPMENU::PEACE || command == MAPMENU::WAR) {
            MakeRelationOrders(*db, command == MAPMENU::WAR, selection, text);
        } else if (!ArePlanetsOwnedBy(*db, key.raceName, selection)) {
            // Routes and production are the race's own planets' only.
            return false;
        } else if (command >= MAPMENU::CANCEL_CAP && command <= MAPMENU::CANCEL_COL) {
            MakeRouteOrders(*db, command - MAPMENU::CANCEL_CAP, selection, text);
        } else {
            MakeProductionOrders(*db, design, selection, text);
        }
    }
    PostOrders(key, text.toStdU16String());
    return true;
}

bool CZELKView::StartRouteDrag(const std::vector<S_PLANETROUTES>& routes) {
    if (routes.empty() || m_Pointer.Mode() != MAPMODE::IDLE) return false;
    const S_PLANETROUTES& route = routes.front();
    m_RouteKind = RouteKindOfWord(route.text, m_RouteKind);
    DROP::S_DROPPLANET from = route.planets[0];
    m_Picked = {from};
    emit dragStarted();
    setFocus();
    return m_Pointer.StartPick(MAPPICK::ROUTE_DRAG, QPointF(from.planet.x, from.planet.y));
}

void CZELKView::PickHover(int subMode, QPoint p) {
    if (subMode == MAPPICK::MOVE_TARGET) {
        // How fast the picked planets move to the point, in how many turns, how far.
        const QPointF target = m_View.ScreenToMap(QPointF(p));
        AUTO::CSmartPtr<CGameDBRegistry> registry = m_Doc.GetRegistry();
        const uint32_t options = registry ? registry->GetOptions() : 0;
        const bool lightMix = (options & 0x10) && !(options & 0x10000);
        const bool plain = options & 0x4;
        float minSpeed = 0, maxSpeed = 0, minDistance = 0, maxDistance = 0;
        int minTurns = 0, maxTurns = 0;
        bool first = true;
        for (const DROP::S_DROPPLANET& planet : m_Picked) {
            const float speed = PlanetMoveTravel(planet.planet.size, planet.planet.industry, planet.planet.population,
                                                 planet.owner.race.tech[0], lightMix);
            const float dx = target.x() - planet.planet.x, dy = target.y() - planet.planet.y;
            const float distance =
                plain ? std::hypot(dx, dy) : std::sqrt(WrappedDistanceSquared(dx, dy, m_View.MapSize()));
            const int turns = speed > 0 ? int(std::trunc(distance / speed + 1)) : 0;
            if (first) {
                minSpeed = maxSpeed = speed;
                minDistance = maxDistance = distance;
                minTurns = maxTurns = turns;
                first = false;
            }
            minSpeed = std::min(minSpeed, speed);
            maxSpeed = std::max(maxSpeed, speed);
            minDistance = std::min(minDistance, distance);
            maxDistance = std::max(maxDistance, distance);
            minTurns = std::min(minTurns, turns);
            maxTurns = std::max(maxTurns, turns);
        }
        if (!first)
            emit statusText(CStringTable::Format(
                STRID::MapMoveTargetStatus,
                {FormatDistance(minSpeed), FormatDistance(maxSpeed), QString::number(minTurns),
                 QString::number(maxTurns), FormatDistance(minDistance), FormatDistance(maxDistance)}));
        return;
    }
    if (subMode == MAPPICK::HYPERCAST_MANY || subMode == MAPPICK::ARROW_NOTE) return;
    // The planet under the pointer follows into the selection.
    const S_HITRESULT hit = m_Store.HitTestNear(m_View, QPointF(p), false);
    if (!hit.Found() || hit.onTarget) return;
    const S_MAPOBJECT o = m_Store.Record(hit.index);
    if (o.kind != MAPOBJ_PLANET || o.selected) return;
    m_Doc.SelectObject(o.link, m_Store.Key());
    OnSelectionChanged();
}

void CZELKView::PickEnded(int subMode, QPoint p) {
    SetCursor(MAPCURSOR::NONE);
    if (subMode == MAPPICK::MOVE_TARGET) {
        WriteMoveTarget(m_View.ScreenToMap(QPointF(p)));
        return;
    }
    // The release point decides, whatever the last move selected.
    PickHover(subMode, p);
    WriteRouteTo(subMode);
}

void CZELKView::WriteRouteTo(int subMode) {
    if (m_Picked.empty()) return;
    std::list<S_STORAGELINK> selection;
    const S_GAMEKEY key = m_Doc.GetSelection(selection);
    if (selection.size() != 1) return;
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_Doc.GetRegistry();
    AUTO::CSmartPtr<CGameDB> db = registry ? registry->Find(key) : AUTO::CSmartPtr<CGameDB>();
    if (!db) return;
    DROP::S_DROPPLANET to;
    {
        CSingleLock lock(db->m_cs);
        if (!CTurnReader(*db).GetPlanet(selection.front(), to)) return;
    }
    int kind = m_RouteKind;
    if (subMode == MAPPICK::ROUTE) {
        QMenu menu(this);
        using T = MAPPANELTEXT::EMenuText;
        for (int k = 0; k < 4; ++k) menu.addAction(LoadResString(T::ROUTE_CAP + k))->setData(MAPMENU::ROUTE_CAP + k);
        QAction* chosen = RunMenu(menu, QCursor::pos());
        if (!chosen || !chosen->data().isValid()) return;
        kind = chosen->data().toInt() - MAPMENU::ROUTE_CAP;
        if (kind < 0 || kind > 3) return;
    }
    PostOrders(key, RouteOrderLine(m_Picked.front(), kind, to.planet.number));
}

void CZELKView::WriteMoveTarget(QPointF at) {
    if (m_Picked.empty()) return;
    const float size = m_View.MapSize();
    if (size > 0) {
        at.setX(std::fmod(std::fmod(at.x(), double(size)) + size, double(size)));
        at.setY(std::fmod(std::fmod(at.y(), double(size)) + size, double(size)));
    }
    std::list<S_STORAGELINK> selection;
    const S_GAMEKEY key = m_Doc.GetSelection(selection);
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_Doc.GetRegistry();
    AUTO::CSmartPtr<CGameDB> db = registry ? registry->Find(key) : AUTO::CSmartPtr<CGameDB>();
    if (!db) return;
    const std::u16string target = MoveTargetName(at.x(), at.y());
    bool exists = false;
    {
        CSingleLock lock(db->m_cs);
        DROP::S_DROPSCIENCE science;
        exists = GetScienceOfRace(*db, key.raceName, target, science);
    }
    for (const std::u16string& line : MoveTargetLines(target, at.x(), at.y(), exists, m_Picked)) PostOrders(key, line);
}
