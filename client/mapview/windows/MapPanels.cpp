/*
 * Runs the strip's tool panels over the map, one at a time. Open builds a panel, sets its strip
 * button's state, places it and starts watching the whole application for mouse presses; Close
 * takes all of that back. The circle settings and the rule text editor are kept here rather than
 * in a panel, so they outlast the panel that uses them. The bookmark pictures are rendered afresh
 * on each request.
 */
#include "client/mapview/windows/MapPanels.h"

#include <QApplication>
#include <QPainter>

#include "client/mapview/MapPainter.h"
#include "client/mapview/windows/ZELKView.h"

CMapPanels::CMapPanels(CZELKView& map) : m_Map(map) {}

CMapPanels::~CMapPanels() {
    qApp->removeEventFilter(this);
    // The panel works on the renderer's rules: it goes before them.
    delete m_Panel.data();
}

bool CMapPanels::Open(int index) {
    Close();
    MapsMode::CMapToolPanel* panel = MapsMode::MakeToolPanel(index, &m_Map);
    if (!panel) {
        QApplication::beep();
        return false;
    }
    CMapPointer& pointer = m_Map.Pointer();
    pointer.SetButtonState(index, 2);
    m_Map.Strip().SyncButtons();
    panel->setAccessibleName(m_Map.Strip().ButtonName(index));
    panel->setToolTip(m_Map.Strip().ButtonName(index));
    m_Map.Input().HideTip();
    // m_Panel is still empty here, so Close would return early and leave the button as it is; a
    // failed Create therefore deletes the panel and resets the button itself.
    if (!panel->Create(&m_Map)) {
        delete panel;
        pointer.SetButtonState(index, 0);
        m_Map.Strip().SyncButtons();
        m_Map.update();
        return false;
    }
    m_Panel = panel;
    m_PanelIndex = index;
    panel->adjustSize();
    const QSize size = panel->size();
    const auto& buttons = pointer.StripButtons();
    // The panel starts 2 pixels left of its button but stays inside the map window: with the
    // button at 800, a panel 296 wide and a window 1000 wide, x is 704, not 798. The inner max
    // keeps the upper limit from falling below 0 when the panel is wider than the window, since
    // std::clamp needs ordered limits.
    const int x = std::clamp(buttons[size_t(index)].x - 2, 0, std::max(0, m_Map.width() - size.width()));
    const int y = std::max(0, m_Map.MapRect().bottom() + 1 - size.height());
    panel->move(x, y);
    panel->show();
    panel->raise();
    panel->setFocus();
    // Queued, so that Close runs after the panel's own handler has returned.
    connect(panel, &MapsMode::CMapToolPanel::closeRequested, this, &CMapPanels::Close, Qt::QueuedConnection);
    // A press anywhere outside the panel closes it and still reaches its target.
    qApp->installEventFilter(this);
    m_Map.update();
    return true;
}

void CMapPanels::Close() {
    qApp->removeEventFilter(this);
    if (!m_Panel) return;
    MapsMode::CMapToolPanel* panel = m_Panel;
    // Emptied before hide, so that a Close arriving while the panel hides finds nothing to do. The
    // panel may be the sender of the event being handled, so it is deleted later, from the event
    // loop.
    m_Panel = nullptr;
    panel->hide();
    panel->deleteLater();
    m_Map.Pointer().SetButtonState(m_PanelIndex, 0);
    m_Map.Strip().SyncButtons();
    m_PanelIndex = -1;
    // A rule's key changed in the rules panel takes effect now; the title shows the rule in force.
    emit m_Map.titleChanged();
    m_Map.update();
}

bool CMapPanels::eventFilter(QObject* watched, QEvent* event) {
    if (m_Panel && event->type() == QEvent::MouseButtonPress) {
        // The application filter also sees events of objects that are not widgets, such as the
        // native window; the cast gives null for these. The press is passed on in each case.
        auto* widget = qobject_cast<QWidget*>(watched);
        // Only a press on a window's own widgets (the first delivery); popups and dialogs the panel opened are its own.
        if (widget && widget != m_Panel && !m_Panel->isAncestorOf(widget) && !QApplication::activePopupWidget() &&
            !QApplication::activeModalWidget())
            Close();
    }
    return QObject::eventFilter(watched, event);
}

void CMapPanels::FillThumbnails(std::vector<S_MAPTHUMBNAIL>& out) {
    out.clear();
    CMapViewport& view = m_Map.Viewport();
    const S_MAPPAINTSETTINGS settings = m_Map.Canvas().Settings();
    const S_MAPPAINTTOOLS tools(settings, 1.0f, view.MapSize());
    const auto& marks = m_Map.Input().Bookmarks().Slots();
    const MapRecordsPtr records = m_Map.Store().Shared();
    for (size_t i = 0; i < marks.size(); ++i) {
        if (!marks[i].valid) continue;
        S_MAPTHUMBNAIL thumb;
        thumb.snapshot = marks[i];
        // The slot's number, not the place in the list: with only slots 0 and 3 stored, the second
        // picture has index 3.
        thumb.index = int(i);
        // What the bookmark showed around the middle of the window, in a 64 x 64 picture.
        CMapViewport at = view;
        // The bookmark's position goes into a copy, so the map on screen does not move.
        at.Snapshot() = marks[i];
        const QPointF centre = at.ScreenToMap(at.ClientCentre());
        CMapViewport small;
        small.SetMapSize(view.MapSize());
        small.SetClientSize(QSize(32, 32));
        const QRect map = m_Map.MapRect();
        // The scale shrinks with the map's shorter side: a bookmark at scale 2 on a 1280 x 640 map
        // gives 2 * 64 / 640 = 0.2. A side under 64 counts as 64, which also rules out a division
        // by zero.
        small.Snapshot().scale = marks[i].scale * 64.0f / float(std::max(64, std::min(map.width(), map.height())));
        small.CentreOn(centre);
        thumb.image = QImage(64, 64, QImage::Format_ARGB32_Premultiplied);
        RenderMapPicture(thumb.image, small, settings, *records);
        out.push_back(std::move(thumb));
    }
    if (!out.empty()) return;
    // Its index stays at -1, by which the bookmarks panel recognises the placeholder.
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

void CMapPanels::SetCircles(float radius, bool on) {
    m_CircleRadius = std::max(0.0f, radius);
    m_CirclesOn = on;
    m_Map.Invalidate(false);
}

void CMapPanels::RulesChanged() {
    m_Map.Renderer().RequestRules();
    emit m_Map.titleChanged();
}

std::optional<QString> CMapPanels::EditRuleText(const QString& text, bool colourRule, QWidget* from) {
    // Calling an empty std::function would throw, so a missing editor gives no text.
    if (!m_RuleEditor) return std::nullopt;
    return m_RuleEditor(text, colourRule, from);
}
