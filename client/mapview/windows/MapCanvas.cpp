/*
 * Lays a background colour, the last finished picture and the pointer's overlays over each other
 * at each repaint. When the dirty flag is set, Paint hands the worker a job made of the view, the
 * settings, the records and a new generation number. The finished picture comes back through
 * OnPicture, which keeps it with its view and number and asks for a repaint. Paint then uses the
 * stored view to place the picture under the current one. Settings gathers what both the job and
 * the overlays are painted with.
 */
#include "client/mapview/windows/MapCanvas.h"

#include <QCursor>
#include <QPainter>
#include <cmath>

#include "client/foundation/ObjectLock.h"
#include "client/mapview/MapDocument.h"
#include "client/mapview/MapSettings.h"
#include "client/mapview/windows/ZELKView.h"
#include "client/turndata/GameDBRegistry.h"

CMapCanvas::CMapCanvas(CZELKView& map, IMapDocument& document, const CDisplaySettings* display)
    : m_Map(map), m_Doc(document), m_Display(display), m_ObjectsFactor(CMapCanvas::kInitialObjectsFactor) {
    m_Worker = std::make_unique<CMapPictureWorker>();
    // The canvas is the receiver, so Qt queues the call when the worker emits from another thread,
    // and OnPicture runs on the canvas's own thread.
    connect(m_Worker.get(), &CMapPictureWorker::pictureReady, this, &CMapCanvas::OnPicture);
}

CMapCanvas::~CMapCanvas() = default;

// Starts from the renderer's present settings and changes three fields, so the colour names and
// flag scales put there by SetDictionaries survive.
void CMapCanvas::PushSettings() {
    CMapRenderer& renderer = m_Map.Renderer();
    S_MAPRENDERSETTINGS s = renderer.Settings();
    s.objectsSize = m_Map.Mode().objectsSize;
    s.mapFlags2 = m_Map.Mode().mapFlags[1];
    s.objectsFactor = m_ObjectsFactor;
    renderer.SetSettings(s);
}

void CMapCanvas::SetObjectsFactor(float factor) {
    m_ObjectsFactor = factor;
    PushSettings();
}

S_MAPPAINTSETTINGS CMapCanvas::Settings() const {
    S_MAPPAINTSETTINGS s;
    for (size_t i = 0; i < 3; ++i) s.flags[i] = m_Map.Mode().mapFlags[i];
    s.quality = m_Map.Mode().mapQuality;
    s.objectsSize = m_Map.Mode().objectsSize;
    s.radiusNum = m_Map.Mode().radiusNum;
    s.colors = ColorsOf(m_Display);
    // The built-in colours step in only for a wholly empty set; a set with even one colour is
    // taken as it stands.
    if (s.colors.empty())
        for (const S_COLORDEFAULT& d : g_ColorDefaults) s.colors[d.item.id] = d.item;
    s.font = FontOf(m_Display, FONT_MAP);
    if (s.font.face.empty()) s.font = DefaultFont(FONT_MAP);
    s.objectsFactor = m_ObjectsFactor;
    s.background = m_BackgroundImage;
    s.backgroundScaleX = m_BackgroundPlacement[0];
    s.backgroundScaleY = m_BackgroundPlacement[1];
    s.backgroundOffsetX = m_BackgroundPlacement[2];
    s.backgroundOffsetY = m_BackgroundPlacement[3];
    s.mode = m_Map.Pointer().Mode();
    s.noteEditing = m_Map.Pointer().NoteEditing();
    CMapRuleBlock& rules = m_Map.Renderer().RuleBlock();
    // Without a flag table or a rule in force, the flag keeps its default value.
    if (m_Flags && rules.IsRuleInForce())
        s.flag = FlagShapeOf(QString::fromStdU16String(rules.CopyRule(rules.CurrentName()).flagName));
    return s;
}

// The generation test catches a picture still being painted: after job 8 is requested,
// m_Generation is 8 while the picture on show is still 7, so this is false until picture 8
// arrives.
bool CMapCanvas::PictureIsCurrent() const {
    return HasPicture() && !m_Dirty && m_PictureGeneration == m_Generation &&
           m_PictureView.Snapshot() == m_Map.Viewport().Snapshot() && m_Map.Renderer().Idle();
}

void CMapCanvas::Paint(QPainter& p) {
    CMapViewport& view = m_Map.Viewport();
    const QRect mapRect = m_Map.MapRect();
    const S_MAPPAINTSETTINGS settings = Settings();
    // The colour alone: a picture's whole set of tools makes its fonts, whose
    // engines are looked up under a lock the picture's painting threads take too.
    p.fillRect(mapRect, settings.Color(COLOR_BACKGROUND));
    // With an inactive map or an empty window the flag stays set, so the request is made by the
    // first repaint that can use it.
    if (m_Dirty && m_Active && view.ClientSize().width() > 0 && view.ClientSize().height() > 0) {
        m_Dirty = false;
        m_Worker->Request(S_PICTUREJOB{view, settings, m_Map.Store().Shared(), ++m_Generation});
    }
    const float size = view.MapSize();
    // A picture painted for a map of another size is not drawn; the background and overlays stand
    // alone until a new one arrives.
    if (!m_Picture.isNull() && size > 0 && m_PictureView.MapSize() == size) {
        MapTileTransforms tiles;
        QTransform main;
        view.TileTransforms(tiles, main);
        p.save();
        // The clip keeps one map unit off each edge: a map of size 200 shows 1 to 199. It must be
        // set before the transform below, which would otherwise move the clip rectangle too.
        p.setClipRect(main.mapRect(QRectF(1, 1, size - 2, size - 2)).intersected(QRectF(mapRect)));
        const QTransform shown = view.PictureTransform(m_PictureView);
        p.setTransform(shown);
        // Smoothing is needed only when the picture is stretched or shrunk, not when it is merely
        // shifted.
        p.setRenderHint(QPainter::SmoothPixmapTransform, shown.m11() != 1.0);
        p.drawImage(QPointF(0, 0), m_Picture);
        p.restore();
    }
    p.setClipRect(mapRect);
    p.setRenderHint(QPainter::Antialiasing, settings.Smooth());
    PaintOverlays(p, settings);
    p.setClipping(false);
}

void CMapCanvas::PaintOverlays(QPainter& p, const S_MAPPAINTSETTINGS& settings) {
    CMapViewport& view = m_Map.Viewport();
    CMapPointer& pointer = m_Map.Pointer();
    CViewElemStorage& store = m_Map.Store();
    CMapNotesTool& notes = m_Map.Notes().Tool();
    S_MAPOVERLAY overlay;
    overlay.mode = pointer.Mode();
    overlay.subMode = pointer.SubMode();
    overlay.band = pointer.Band();
    const auto track = store.Tracks().find(m_Map.Selection().TrackedObject());
    // Points into the store's tracks instead of copying them, so the overlay is good for this call
    // only.
    if (track != store.Tracks().end()) overlay.trackLines = &track->second;
    overlay.trackStyle = m_Map.Selection().TrackStyle();
    overlay.selectionPointValid = pointer.SelectionPointValid();
    overlay.selectionPoint = pointer.SelectionPoint();
    overlay.circleRadius = m_Map.Panels().CircleRadius();
    overlay.circlesOn = m_Map.Panels().CirclesOn();
    // An arrow being drawn takes the place of the pointer's own mode and band, which also skips
    // the move-target block below.
    if (notes.Gesture() == CMapNotesTool::DRAW_ARROW) {
        overlay.mode = MAPMODE::PICK;
        overlay.subMode = MAPPICK::ARROW_NOTE;
        overlay.band = notes.ArrowBand();
    }
    if ((overlay.mode == MAPMODE::PICK || overlay.mode == MAPMODE::PICK_SCROLL) &&
        overlay.subMode == MAPPICK::MOVE_TARGET) {
        AUTO::CSmartPtr<CGameDBRegistry> registry = m_Doc.GetRegistry();
        const uint32_t options = registry ? registry->GetOptions() : 0;
        const bool lightMix = (options & 0x10) && !(options & 0x10000);
        // An objects size of 5 gives 1 to the power 1.6, so unit is 0.004. At scale 1 a planet of
        // size 1000 then gets a radius of 4, and one of size 100 would get 0.4 and is raised to
        // 0.8.
        const float unit = float(std::pow(double(settings.objectsSize) * 0.2, 1.6) * 0.004);
        for (const DROP::S_DROPPLANET& planet : m_Map.Picks().PickedPlanets()) {
            S_MAPOVERLAY::S_PICKED picked;
            picked.position = QPointF(planet.planet.x, planet.planet.y);
            picked.travel = PlanetMoveTravel(planet.planet.size, planet.planet.industry, planet.planet.population,
                                             planet.owner.race.tech[0], lightMix);
            picked.circleRadius = std::max(0.8f, view.Snapshot().scale * unit * planet.planet.size);
            overlay.picked.push_back(picked);
        }
        overlay.pickTarget = view.ScreenToMap(QPointF(m_Map.mapFromGlobal(QCursor::pos())));
        overlay.smallestLoaded = m_Map.Picks().SendSpeeds()[0];
        overlay.largestEmpty = m_Map.Picks().SendSpeeds()[2];
    }
    PaintMapOverlays(p, view, settings, overlay);
    m_Map.Send().PaintDrag(p);
    if (notes.Gesture() == CMapNotesTool::MOVE) {
        // The chosen notes' outlines follow the pointer until the button is released.
        const QPointF offset = notes.MoveOffset();
        const double s = view.Snapshot().scale;
        p.setPen(QPen(Qt::white, 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        CSingleLock lock(store.m_cs);
        const MapRecordsPtr records = store.Shared();
        for (const S_MAPOBJECT& o : *records) {
            if ((o.kind != MAPOBJ_NOTE && o.kind != MAPOBJ_NOTE_MARKED) || !o.selected) continue;
            // The offset is in map units and is scaled to pixels: 10 units at scale 2 move the
            // outline by 20.
            const QPointF topLeft = QPointF(view.MapToScreen(o.shapeRect.topLeft())) + offset * s;
            p.drawRect(QRectF(topLeft, o.shapeRect.size() * s));
        }
    }
}

// Pictures that arrive after the map went inactive are dropped, or they would bring back the image
// SetActive freed. With no picture on show, a picture of any generation is accepted.
void CMapCanvas::OnPicture(QImage image, CMapViewport view, quint64 generation) {
    if (image.isNull() || !m_Active) return;
    // An older picture than the one on show is dropped.
    if (!m_Picture.isNull() && generation < m_PictureGeneration) return;
    m_Picture = std::move(image);
    m_PictureView = view;
    m_PictureGeneration = generation;
    ++m_PicturesShown;
    m_Map.update();
}

void CMapCanvas::SetActive(bool active) {
    m_Active = active;
    if (!active) {
        m_Picture = QImage();
    } else {
        // The picture was freed on deactivation, so a new one has to be requested at the next
        // repaint.
        m_Dirty = true;
    }
    m_Map.update();
}

void CMapCanvas::SetBackground(QImage image, const std::array<float, 4>& placement) {
    m_BackgroundImage = std::move(image);
    m_BackgroundPlacement = placement;
    m_Map.Invalidate(true);
}

void CMapCanvas::SetDictionaries(const std::map<QString, COLORREF>& colourNames,
                                 const std::map<QString, FlagShape>& flags) {
    CMapRenderer& renderer = m_Map.Renderer();
    S_MAPRENDERSETTINGS settings = renderer.Settings();
    settings.namedColors = colourNames;
    // Cleared first so that flags gone from the new table leave no scale behind.
    settings.flagScales.clear();
    for (const auto& [name, flag] : flags) settings.flagScales[name.toStdU16String()] = flag.scale;
    renderer.SetSettings(settings);
    // The table is replaced as a whole, and before the update below, so that whatever reads it
    // from there on finds the new shapes.
    m_Flags = std::make_shared<const std::map<QString, FlagShape>>(flags);
    m_Map.OnDocumentUpdate();
    m_Map.Invalidate(true);
}

// Names come in the map's sorted order. "Normal" is put in front only when the table lacks it, so
// the list is not empty even without a table.
QStringList CMapCanvas::FlagNames() const {
    QStringList names;
    if (m_Flags)
        for (const auto& [name, flag] : *m_Flags) names << name;
    if (!names.contains(QStringLiteral("Normal"))) names.prepend(QStringLiteral("Normal"));
    return names;
}

// A missing table and an unknown name both give the default shape.
FlagShape CMapCanvas::FlagShapeOf(const QString& name) const {
    if (!m_Flags) return FlagShape();
    const auto it = m_Flags->find(name);
    return it == m_Flags->end() ? FlagShape() : it->second;
}

QColor CMapCanvas::BackgroundColour() const { return Settings().Color(COLOR_BACKGROUND); }

QColor CMapCanvas::DefaultFlagColour() const { return Settings().Color(4); }
