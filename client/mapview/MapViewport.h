#pragma once
// CMapViewport: how a map window looks at the wrapping map square: the pan
// offsets and the scale (S_SNAPSHOT), the map size and the client size. It
// turns map points into client points through the nine tiles of the wrapped
// map and back, zooms, pans and fits the map to the window. Plain values;
// one thread (the window's) uses one viewport; copies go to the painter.
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QTransform>
#include <array>

// A position on the map: pan offsets in map units, kept in [0, map size), and
// pixels per map unit. valid marks a stored bookmark.
struct S_SNAPSHOT {
    float x = 0;
    float y = 0;
    float scale = 1.0f;
    bool valid = false;

    friend bool operator==(const S_SNAPSHOT&, const S_SNAPSHOT&) = default;
};

using MapTileTransforms = std::array<QTransform, 9>;

class CMapViewport {
public:
    static constexpr float kMinScale = 0.0001f;
    static constexpr float kMaxScale = 100000.0f;

    // The zoom factor of one step: 1.1 + zoomStep / 15.
    static double ZoomFactor(int zoomStep);

    S_SNAPSHOT& Snapshot() { return m_Snap; }
    const S_SNAPSHOT& Snapshot() const { return m_Snap; }
    float MapSize() const { return m_MapSize; }
    void SetMapSize(float size) { m_MapSize = size; }
    QSize ClientSize() const { return m_Client; }
    void SetClientSize(QSize size) { m_Client = size; }

    // Map point -> client point: translation by (x - S/2, y - S/2), scaling, then the client centre.
    QTransform ViewTransform() const;
    // The nine tiles of the wrapped map and the main matrix (the square without pan offsets).
    // centre: where the map's middle lands (the client centre for the window, the buffer's for the back buffer).
    void TileTransforms(MapTileTransforms& tiles, QTransform& main, float divisor, QPointF centre) const;
    void TileTransforms(MapTileTransforms& tiles, QTransform& main) const {
        TileTransforms(tiles, main, 1.0f, ClientCentre());
    }
    QPointF ClientCentre() const { return QPointF(m_Client.width() / 2, m_Client.height() / 2); }
    // How a picture painted at `painted` (the back buffer: twice its client size, the map's
    // middle on the buffer's middle) is shown at this position and scale while a newer one is
    // painted: scaled by the change of scale and shifted the short way round the map.
    QTransform PictureTransform(const CMapViewport& painted) const;
    // The map square (0, 0)-(S, S) under the main matrix, in client pixels.
    QRectF MapSquareOnScreen() const;

    // Inverse of ViewTransform; a negative coordinate gets the map size added once.
    QPointF ScreenToMap(QPointF client) const;
    // The client point of the first tile that shows the map point inside the visible
    // square (left and top inclusive), rounded; (0, 0) when no tile shows it.
    QPoint MapToScreen(QPointF map) const;
    // The client box of a circle, from the first tile that shows its centre; empty when none does.
    QRectF MapCircleToScreen(QPointF centre, float radius) const;

    // Brings x and y into [0, S); a map of size 0 or less leaves them as they are.
    void WrapOrigin();
    // The map moves by (dx, dy) pixels under the window.
    void PanByPixels(double dx, double dy);
    // The map point comes to the client centre.
    void CentreOn(QPointF mapPoint);
    // One zoom step in or out; answers the new scale (clamped to [kMinScale, kMaxScale]).
    float ZoomIn(int zoomStep);
    float ZoomOut(int zoomStep);
    // Divides the scale (the zoom band); clamped like the steps.
    float DivideScale(double divisor);
    // The whole map in the client less 5 pixels on every side; false without a map.
    bool ZoomToFit();

private:
    S_SNAPSHOT m_Snap;
    float m_MapSize = 0;
    QSize m_Client;
};

float ClampScale(double scale);

// Both segments' end points lie on opposite sides of (or on) the other segment.
bool SegmentsIntersect(QPointF a1, QPointF a2, QPointF b1, QPointF b2);
// Any of the rectangle's four edges (left, top, right, bottom) meets the segment.
bool RectEdgesCrossSegment(QPointF a, QPointF b, const QRectF& rect);
