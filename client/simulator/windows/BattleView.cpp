/*
 * Shows a battle as pictures of ship groups and plays it back step by step. SelectBattle hands a
 * request to a loader thread, which reads the data and posts it to the UI thread; there
 * OnBattleLoaded gives it to m_core, builds the pictures and lays them out. From then on timers,
 * keys and Playback change the core's state, SyncPictures copies that state into the pictures, and
 * paintEvent draws them. m_pictures runs parallel to the core's sides and groups, so one index
 * pair serves both.
 */
#include "client/simulator/windows/BattleView.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "client/document/DocumentDescriptions.h"
#include "client/document/DocumentGameData.h"
#include "client/document/GameParts.h"
#include "client/foundation/DisplaySettings.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/widgets/BattlePictures.h"
#include "client/widgets/ToolTip2.h"
#include "client/widgets/WindowHelpers.h"

namespace {

QString Percent(double value) { return QString::number(value, 'f', 2); }

}  // namespace

CBattleView::CBattleView(RegistrySource registry, RaceColor raceColor, CEvent* shutdown, QWidget* parent,
                         const CDisplaySettings* display)
    : QWidget(parent),
      m_display(display),
      m_registry(std::move(registry)),
      m_raceColor(std::move(raceColor)),
      m_shutdown(shutdown ? shutdown : &m_stop) {
    // Qt then does not clear the widget first, so paintEvent must fill the whole area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    m_tip = new CToolTip2(this);
    m_flashTimer.setInterval(kFlashMs);
    connect(&m_flashTimer, &QTimer::timeout, this, [this] {
        if (m_core.FlashTick()) {
            SyncPictures();
            update();
        }
    });
    m_flashTimer.start();
    m_playbackTimer.setInterval(kPlaybackMs);
    connect(&m_playbackTimer, &QTimer::timeout, this, &CBattleView::OnPlaybackTimer);
    m_hideTimer.setInterval(kHideMs);
    m_hideTimer.setSingleShot(true);
    connect(&m_hideTimer, &QTimer::timeout, this, [this] {
        if (m_core.HideTick()) update();
    });
    m_loader.Start([this] { LoaderProc(); }, QStringLiteral("BattleLoader"), CThreadHandle::Priority::Idle);
}

// Binds the view to a document. The first callback runs on the loader thread, the second on the UI
// thread, and both keep the bare pointer, so the document has to outlive the view.
CBattleView* CBattleView::Create(CGameParts* document, CEvent* shutdown, QWidget* parent,
                                 const CDisplaySettings* display) {
    return new CBattleView([document] { return document->GameData().Registry(); },
                           [document](const std::u16string& race) {
                               return ColorFromRef(document->Descriptions().GetRaceColors(race, false).colors[0]);
                           },
                           shutdown, parent, display);
}

// The loader has to be gone before the members it uses; Join waits for a load already running. A
// result that was posted but not yet delivered is dropped by Qt together with this object.
CBattleView::~CBattleView() {
    m_flashTimer.stop();
    m_playbackTimer.stop();
    m_hideTimer.stop();
    m_stop.Set();
    m_loader.Join();
}

// The request is stored before the event is set, so the woken loader finds it; a newer request
// overwrites one not yet picked up.
void CBattleView::SelectBattle(const S_BATTLEREQUEST& request) {
    {
        std::lock_guard lock(m_requestLock);
        m_request = request;
    }
    m_requested.Set();
}

void CBattleView::LoaderProc() {
    // The order matters: position 2 is the request, and any other answer ends the thread. Without
    // a shutdown event from the caller, m_shutdown points to m_stop and the first two are the
    // same.
    const std::vector<CEvent*> events{m_shutdown, &m_stop, &m_requested};
    for (;;) {
        if (CEvent::WaitForAny(events) != 2) return;
        S_BATTLEDATA data;
        {
            std::lock_guard lock(m_requestLock);
            // Copied under the lock, so that the load below runs without it and SelectBattle need
            // not wait for a load to end.
            data.request = m_request;
        }
        AUTO::CSmartPtr<CGameDBRegistry> registry = m_registry ? m_registry() : AUTO::CSmartPtr<CGameDBRegistry>();
        if (!registry || !LoadBattleData(*registry, data)) continue;  // no database of the key: keep what is shown
        // Widgets and m_core are used on the UI thread. data is captured by value because the
        // local one may be gone before the queued call runs.
        QMetaObject::invokeMethod(
            this, [this, data] { OnBattleLoaded(data); }, Qt::QueuedConnection);
    }
}

// The order counts: the old battle's timers stop, the pictures are built from the core's new
// sides, and only then can the layout arrange those pictures.
void CBattleView::OnBattleLoaded(const S_BATTLEDATA& data) {
    m_playbackTimer.stop();
    m_hideTimer.stop();
    m_core.SetBattle(data);
    BuildPictures();
    Relayout();
    emit playButtonPressed(false);
    emit incredibleShotsChanged(IncredibleLines());
    emit progressChanged(m_core.ProgressText());
    emit battleShown();
    update();
}

QStringList CBattleView::IncredibleLines() const {
    QStringList lines;
    for (const S_INCREDIBLESHOT& s : m_core.IncredibleShots())
        lines << CStringTable::Format(
            STRID::IncredibleShotLine,
            {QString::fromStdU16String(s.attackerType), QString::fromStdU16String(s.attackerRace),
             QString::fromStdU16String(s.targetType), QString::fromStdU16String(s.targetRace), Percent(s.pickChance),
             Percent(s.hitProbability), Percent(s.both)});
    return lines;
}

// Makes one picture per group in the core's order; the other methods find a picture by the same
// side and group index. All technology states of a group go into one picture.
void CBattleView::BuildPictures() {
    m_pictures.clear();
    const QFontMetricsF metrics(MakeProgramFont(FontOf(m_display, FONT_BATTLE_VIEWER)));
    for (const S_VIEWERSIDE& side : m_core.Sides()) {
        auto& pictures = m_pictures.emplace_back();
        for (const S_VIEWERGROUP& g : side.groups) {
            ShipPicture p;
            p.ownerName = QString::fromStdU16String(g.race);
            p.typeName = QString::fromStdU16String(g.typeName);
            p.design = {g.design.drive, g.design.weapons, g.design.shields, g.design.cargo, g.design.armament};
            for (const S_GROUPTECHSTATE& st : g.states) {
                S_PICTUREGROUP pg;
                std::copy(std::begin(st.tech), std::end(st.tech), pg.tech);
                pg.load = st.load;
                pg.ships = st.ships;
                AddGroupToPicture(p, pg);
            }
            const QColor color = m_raceColor ? m_raceColor(g.race) : QColor(Qt::gray);
            p.colors[0] = p.colors[1] = color;
            // The battle's own counts stand: the protocol may start from other figures than the groups'.
            p.initialCount = g.initialShips;
            p.aliveCount = g.currentShips;
            // Measured with the font that paintEvent draws with; change both together or the texts
            // no longer fit their places.
            MeasurePicture(p, [&](const QString& text) { return metrics.size(0, text); });
            pictures.push_back(p);
        }
    }
    SyncPictures();
}

// Copies what playback and marking change, but measures and places nothing, so a salvo leaves the
// layout as it was.
void CBattleView::SyncPictures() {
    const auto& sides = m_core.Sides();
    for (size_t s = 0; s < sides.size() && s < m_pictures.size(); ++s)
        for (size_t g = 0; g < sides[s].groups.size() && g < m_pictures[s].size(); ++g) {
            const S_VIEWERGROUP& v = sides[s].groups[g];
            ShipPicture& p = m_pictures[s][g];
            p.aliveCount = v.currentShips;
            p.fade = v.flash;
            p.volleyLosses = v.lost;
            p.highlighted = v.marked;
        }
}

void CBattleView::Relayout() {
    const QRectF client(rect());
    const QRectF inner = client.adjusted(CBattleViewerCore::kMargin, CBattleViewerCore::kMargin,
                                         -CBattleViewerCore::kMargin, -CBattleViewerCore::kMargin);
    auto pointers = [this](size_t side) {
        std::vector<ShipPicture*> list;
        for (ShipPicture& p : m_pictures[side]) list.push_back(&p);
        return list;
    };
    // First pass: the core asks here how wide a side would be at a given scale and row
    // arrangement. The loop below then arranges each side in the strip and at the scale the core
    // settled on.
    m_core.LayoutSides(client, [&](size_t side, double scale, bool byKind) {
        return ArrangePictures(pointers(side), inner, 0, float(scale), byKind, false).width();
    });
    const auto& places = m_core.Places();
    for (size_t s = 0; s < places.size() && s < m_pictures.size(); ++s)
        ArrangePictures(pointers(s), places[s].strip, places[s].orientation, m_core.Scale(), places[s].rowsByKind,
                        true);
}

void CBattleView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Relayout();
}

// The picture's area in widget coordinates, less 10 unscaled units on each edge. Orientation 1 is
// turned half round: with reduced bounds from -20 to 40, scale 0.5 and x at 100 it spans 80 to
// 110, otherwise 90 to 120.
QRectF CBattleView::PictureRect(const ShipPicture& p, int orientation) const {
    const double s = m_core.Scale();
    const QRectF b = p.bounds.adjusted(10, 10, -10, -10);
    if (orientation == 1) return QRectF(p.x - b.right() * s, p.y - b.bottom() * s, b.width() * s, b.height() * s);
    return QRectF(p.x + b.left() * s, p.y + b.top() * s, b.width() * s, b.height() * s);
}

void CBattleView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ColorFromRef(ScreenColorOf(m_display, COLOR_BACKGROUND)));
    const float scale = m_core.Scale();
    if (scale <= 0) return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(MakeProgramFont(FontOf(m_display, FONT_BATTLE_VIEWER)));
    const auto& places = m_core.Places();
    for (size_t s = 0; s < places.size() && s < m_pictures.size(); ++s) {
        std::vector<ShipPicture*> list;
        for (ShipPicture& p : m_pictures[s]) list.push_back(&p);
        DrawSide(list, painter, places[s].orientation, scale, ScreenColorOf(m_display, COLOR_BACKGROUND));
    }
    if (!m_core.SalvoShown()) return;
    const S_SALVO& salvo = m_core.Salvo();
    const S_VIEWERGROUP* attacker = m_core.Group(salvo.attackerSide, salvo.attackerGroup);
    if (!attacker) return;
    const ShipPicture& from = m_pictures[size_t(salvo.attackerSide)][size_t(salvo.attackerGroup)];
    const int fromOrientation = m_core.Sides()[size_t(salvo.attackerSide)].orientation;
    const QColor color =
        ColorFromRef(ScreenColorOf(m_display, salvo.incredible ? COLOR_INCREDIBLE_SHOOTS : COLOR_SHOOT_LINE));
    // The muzzle: the gun block's outer edge, to the right for a side facing right.
    const double muzzle = scale * (from.gunBlock.isEmpty() ? from.hull.right() : from.gunBlock.right());
    const QPointF origin(from.x + (fromOrientation == 1 ? -muzzle : muzzle), from.y);
    // The salvo is drawn in widget coordinates, so whatever transform the pictures left on the
    // painter is dropped.
    painter.resetTransform();
    QPainterPath clip;
    clip.addRect(rect());
    // Each target's ellipse is cut out of the clip once drawn, so its own line stops at the rim
    // and lines to later targets do not cross it.
    for (const S_SALVOTARGET& t : salvo.targets) {
        if (!m_core.Group(t.side, t.group)) continue;
        const ShipPicture& target = m_pictures[size_t(t.side)][size_t(t.group)];
        const int orientation = m_core.Sides()[size_t(t.side)].orientation;
        const QPointF centre = target.hull.center() * scale * (orientation == 1 ? -1.0 : 1.0);
        QRectF ellipse(0, 0, target.hull.width() * scale, target.hull.height() * scale);
        ellipse.moveCenter(QPointF(target.x, target.y) + centre);
        const int total = t.destroyed + t.shielded;
        QColor fill = color;
        // The fill shows the destroyed share: 3 destroyed and 1 shielded give 255 * 3 / 4 = 191.
        // With a total of 0 the fill is clear, which also avoids a division by zero.
        fill.setAlpha(total > 0 ? 255 * t.destroyed / total : 0);
        painter.setPen(QPen(color, 1));
        painter.setBrush(fill);
        painter.drawEllipse(ellipse);
        QPainterPath hole;
        hole.addEllipse(ellipse);
        clip = clip.subtracted(hole);
        painter.setClipPath(clip);
        painter.drawLine(origin, QPointF(target.x, target.y));
    }
}

void CBattleView::AfterStop() {
    m_playbackTimer.stop();
    emit playButtonPressed(false);
    update();
}

void CBattleView::Playback(int command) {
    switch (command) {
        case PlayStop:
            m_core.PlayOrStop();
            // PlayOrStop toggles, so the core is asked which way it went. On a start the hide
            // timer is stopped, or one left from a single step could take away a salvo during
            // play.
            if (m_core.IsPlaying()) {
                m_hideTimer.stop();
                m_playbackTimer.start();
                emit playButtonPressed(true);
                SyncPictures();
                update();
            } else {
                AfterStop();
            }
            break;
        case Rewind:
            m_core.Rewind();
            SyncPictures();
            AfterStop();
            break;
        case SingleStep: {
            const bool was = m_core.IsPlaying();
            const bool stepped = m_core.SingleStep();
            if (was) AfterStop();
            if (stepped) {
                SyncPictures();
                emit progressChanged(m_core.ProgressText());
                update();
                m_hideTimer.start();
            }
            break;
        }
        case Restart:
            m_core.Restart();
            SyncPictures();
            break;
        case ToEnd:
            m_core.ToEnd();
            SyncPictures();
            AfterStop();
            break;
        default:
            break;
    }
}

void CBattleView::OnPlaybackTimer() {
    if (!m_core.PlaybackTick()) return;
    SyncPictures();
    emit progressChanged(m_core.ProgressText());
    if (m_core.SelectedIncredible() >= 0) emit incredibleShotSelected(m_core.SelectedIncredible());
    // The core may end the playing within the tick; the timer and the button then have to follow.
    if (!m_core.IsPlaying()) AfterStop();
    update();
}

void CBattleView::MarkGroups(const S_BATTLEREQUEST& battle, const std::vector<S_STORAGELINK>& shipTypes) {
    // Marks meant for a battle other than the one shown are ignored, which includes one that is
    // still being loaded.
    if (!(battle == m_core.Request())) return;
    m_core.MarkGroups(shipTypes);
    SyncPictures();
    update();
}

void CBattleView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Queued, so the step runs after the key event has been dealt with.
            QMetaObject::invokeMethod(
                this, [this] { Playback(SingleStep); }, Qt::QueuedConnection);
            return;
        case Qt::Key_Escape:
            emit closeRequested();
            return;
        case Qt::Key_Space:
            QMetaObject::invokeMethod(
                this, [this] { Playback(PlayStop); }, Qt::QueuedConnection);
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void CBattleView::mouseMoveEvent(QMouseEvent* event) {
    QString text;
    if (m_core.Scale() > 0) {
        const auto& sides = m_core.Sides();
        // The first picture hit ends both loops: break leaves the inner one and the filled text
        // the outer. Groups with no ship left are passed over.
        for (size_t s = 0; s < m_pictures.size() && text.isEmpty(); ++s)
            for (const ShipPicture& p : m_pictures[s])
                if (p.aliveCount != 0 && PictureRect(p, sides[s].orientation).contains(event->position())) {
                    text = PictureTooltip(p);
                    break;
                }
    }
    m_tip->SetText(text);
    if (!m_tip->Track(event->globalPosition().toPoint() + QPoint(10, 4))) m_tip->Hide();
}

void CBattleView::focusOutEvent(QFocusEvent* event) {
    m_tip->Hide();
    QWidget::focusOutEvent(event);
}
