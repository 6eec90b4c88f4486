/*
 * Converts between points of a square map that wraps at its edges and window pixels, using one
 * uniform scale and a shift about the client centre. Panning, zooming and centring change only the
 * snapshot, and each transform is computed from it afresh. Lookups from map to screen try nine
 * shifted copies of the square, which cover it fully only while the pan offsets lie in [0, map
 * size); hence the wrap after every pan or centring.
 */
#include "client/mapview/MapViewport.h"

#include <algorithm>
#include <cmath>

namespace {
// p -> ((p + t) x s) + c
QTransform Affine(double tx, double ty, double s, QPointF c) {
    return QTransform(s, 0, 0, s, tx * s + c.x(), ty * s + c.y());
}

// For size 200, -450 loses two whole turns to become -50, then gains one size and ends at 150.
double WrapValue(double v, double size) {
    if (!(size > 0)) return v;
    v = v - size * std::trunc(v / size);
    if (v < 0) v += size;
    // A value a hair below zero can round up to the size itself.
    if (v >= size) v = 0;
    return v;
}

double Cross(QPointF o, QPointF a, QPointF b) {
    return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
}
}  // namespace

float ClampScale(double scale) {
    // std::clamp would pass a NaN through, since its comparisons are all false.
    if (std::isnan(scale)) return 1.0f;
    return float(std::clamp(scale, double(CMapViewport::kMinScale), double(CMapViewport::kMaxScale)));
}

double CMapViewport::ZoomFactor(int zoomStep) { return 1.1 + double(zoomStep) / 15.0; }

QTransform CMapViewport::ViewTransform() const {
    const double half = m_MapSize / 2.0;
    return Affine(m_Snap.x - half, m_Snap.y - half, m_Snap.scale, ClientCentre());
}

void CMapViewport::TileTransforms(MapTileTransforms& tiles, QTransform& main, float divisor, QPointF centre) const {
    const double half = m_MapSize / 2.0;
    const double s = double(m_Snap.scale) / double(divisor);
    // With size 200 and pan x 30, column 0 spans -70 to 130 about the centre and column 1 spans
    // -270 to -70; together they fill the main square's -100 to 100.
    for (int i = 0; i < 9; ++i)
        tiles[size_t(i)] =
            Affine(m_Snap.x - half - m_MapSize * (i / 3), m_Snap.y - half - m_MapSize * (i % 3), s, centre);
    main = Affine(-half, -half, s, centre);
}

QRectF CMapViewport::MapSquareOnScreen() const {
    MapTileTransforms tiles;
    QTransform main;
    TileTransforms(tiles, main);
    return main.mapRect(QRectF(0, 0, m_MapSize, m_MapSize));
}

QPointF CMapViewport::ScreenToMap(QPointF client) const {
    bool invertible = false;
    const QTransform inverse = ViewTransform().inverted(&invertible);
    QPointF p = invertible ? inverse.map(client) : QPointF(0, 0);
    // One added size is enough inside the main square: at size 200 and pan x 30 its left edge
    // gives -30, so 170.
    if (p.x() < 0) p.rx() += m_MapSize;
    if (p.y() < 0) p.ry() += m_MapSize;
    return p;
}

QPoint CMapViewport::MapToScreen(QPointF map) const {
    MapTileTransforms tiles;
    QTransform main;
    TileTransforms(tiles, main);
    const QRectF visible =
        main.mapRect(QRectF(0, 0, m_MapSize, m_MapSize)).intersected(QRectF(0, 0, m_Client.width(), m_Client.height()));
    for (const QTransform& t : tiles) {
        const QPointF p = t.map(map);
        // The visible area never starts below 0, so adding 0.5 and truncating rounds to the
        // nearest pixel.
        if (p.x() >= visible.left() && p.y() >= visible.top() && p.x() < visible.right() && p.y() < visible.bottom())
            return QPoint(int(p.x() + 0.5), int(p.y() + 0.5));
    }
    return QPoint(0, 0);
}

QRectF CMapViewport::MapCircleToScreen(QPointF centre, float radius) const {
    MapTileTransforms tiles;
    QTransform main;
    TileTransforms(tiles, main);
    const QRectF visible =
        main.mapRect(QRectF(0, 0, m_MapSize, m_MapSize)).intersected(QRectF(0, 0, m_Client.width(), m_Client.height()));
    for (const QTransform& t : tiles) {
        // Only the centre is tested, so the returned box may reach past the visible square.
        const QPointF p = t.map(centre);
        if (p.x() >= visible.left() && p.y() >= visible.top() && p.x() < visible.right() && p.y() < visible.bottom())
            return t.mapRect(QRectF(centre.x() - radius, centre.y() - radius, 2.0 * radius, 2.0 * radius));
    }
    return QRectF();
}

void CMapViewport::WrapOrigin() {
    m_Snap.x = float(WrapValue(m_Snap.x, m_MapSize));
    m_Snap.y = float(WrapValue(m_Snap.y, m_MapSize));
}

void CMapViewport::PanByPixels(double dx, double dy) {
    m_Snap.x = float(m_Snap.x + dx / m_Snap.scale);
    m_Snap.y = float(m_Snap.y + dy / m_Snap.scale);
    WrapOrigin();
}

void CMapViewport::CentreOn(QPointF mapPoint) {
    const QPointF centre = ScreenToMap(ClientCentre());
    // With size 200, pan 150 and target 20, the centre shows 150, so the pan becomes 280 and wraps
    // to 80.
    m_Snap.x = float(m_Snap.x + centre.x() - mapPoint.x());
    m_Snap.y = float(m_Snap.y + centre.y() - mapPoint.y());
    WrapOrigin();
}

float CMapViewport::ZoomIn(int zoomStep) {
    m_Snap.scale = ClampScale(double(m_Snap.scale) * ZoomFactor(zoomStep));
    return m_Snap.scale;
}

float CMapViewport::ZoomOut(int zoomStep) {
    m_Snap.scale = ClampScale(double(m_Snap.scale) / ZoomFactor(zoomStep));
    return m_Snap.scale;
}

float CMapViewport::DivideScale(double divisor) {
    if (divisor > 0) m_Snap.scale = ClampScale(double(m_Snap.scale) / divisor);
    return m_Snap.scale;
}

bool CMapViewport::ZoomToFit() {
    if (!(m_MapSize > 0)) return false;
    const int w = m_Client.width() - 10, h = m_Client.height() - 10;
    // A client of 10 pixels or less either way also fails, leaving the scale as it was.
    if (w <= 0 || h <= 0) return false;
    m_Snap.scale = ClampScale(double(std::min(w, h)) / double(m_MapSize));
    return true;
}

bool SegmentsIntersect(QPointF a1, QPointF a2, QPointF b1, QPointF b2) {
    return Cross(a1, a2, b1) * Cross(a1, a2, b2) <= 0 && Cross(b1, b2, a1) * Cross(b1, b2, a2) <= 0;
}

// A segment lying wholly inside the rectangle meets no edge and gives false.
bool RectEdgesCrossSegment(QPointF a, QPointF b, const QRectF& r) {
    const QPointF tl = r.topLeft(), tr = r.topRight(), bl = r.bottomLeft(), br = r.bottomRight();
    return SegmentsIntersect(tl, bl, a, b) || SegmentsIntersect(tl, tr, a, b) || SegmentsIntersect(tr, br, a, b) ||
           SegmentsIntersect(bl, br, a, b);
}

namespace {
// Map units -> the nearest difference the other way round the map.
double NearestDifference(double d, double size) {
    if (!(size > 0)) return d;
    // fmod keeps the sign and leaves less than one turn, so a single shift suffices: 190 on a map
    // of 200 becomes -10.
    d = std::fmod(d, size);
    if (d > size / 2) d -= size;
    if (d < -size / 2) d += size;
    return d;
}
}  // namespace

QTransform CMapViewport::PictureTransform(const CMapViewport& painted) const {
    const double s = m_Snap.scale, k = s / painted.m_Snap.scale;
    const QPointF c = ClientCentre(), cp = painted.ClientCentre();
    const double dx = NearestDifference(m_Snap.x - painted.m_Snap.x, m_MapSize) * s;
    const double dy = NearestDifference(m_Snap.y - painted.m_Snap.y, m_MapSize) * s;
    // The buffer's middle is 2 * cp; subtracting it times k puts that middle on the client centre
    // before the pan shift is added.
    return QTransform(k, 0, 0, k, c.x() - 2 * cp.x() * k + dx, c.y() - 2 * cp.y() * k + dy);
}
