#pragma once
// Painting of the star map: the paint tools of one picture, the picture of
// the map in the nine tiles of the wrapping square (background, background
// image, grid, every record in drawing order) and the overlays a window draws
// over that picture (tracks, grid circles, the border and the pointer modes).
// Everything draws with a QPainter on a QImage, so a picture is painted on a
// worker thread and the overlays on the window's; nothing here owns a window.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRawFont>
#include <QString>
#include <array>
#include <atomic>
#include <map>
#include <vector>

#include "client/foundation/FontsAndColors.h"
#include "client/mapview/MapObject.h"
#include "client/mapview/MapViewport.h"
#include "client/records/MapFlags.h"

// What one picture is painted with, copied on the window's thread.
struct S_MAPPAINTSETTINGS {
    std::array<uint8_t, 3> flags{0x0F, 0x62, 0x02};  // the MapFlags bytes
    int quality = 1;                                 // MapQuality
    int objectsSize = 5;
    int radiusNum = 4;
    std::map<int32_t, S_COLORITEM> colors;  // a copy of the program colour table
    S_FONTSETTING font{13, u"Verdana", false, false};
    float objectsFactor = 0.1f;
    int mode = 0;  // the pointer mode
    bool noteEditing = false;
    FlagShape flag;  // the current rule's map flag; no points: none
    QImage background;
    float backgroundScaleX = 1, backgroundScaleY = 1, backgroundOffsetX = 0, backgroundOffsetY = 0;

    bool Bit(int byte, uint8_t bit) const { return (flags[size_t(byte)] & bit) != 0; }
    // The screen colour of an item of the colour table (black when it has none).
    QColor Color(int32_t id) const;
    // Smoothing: always with quality 2, and with quality 1 while idle (mode 0 or 15).
    bool Smooth() const { return quality == 2 || (quality == 1 && (mode == 0 || mode == 15)); }
    bool SmoothText() const { return Bit(1, 0x80) && (quality == 2 || mode == 0); }
};

// The pens, brushes and fonts of one picture (widths in map units for a scale).
struct S_MAPPAINTTOOLS {
    S_MAPPAINTTOOLS(const S_MAPPAINTSETTINGS& settings, float scale, float mapSize);

    const S_MAPPAINTSETTINGS& settings;
    float scale;
    float mapSize;
    QColor background, border, routes, incoming, tracks, ownGroups, grid, shot, movement, hypocentre, fields,
        hyperchannels;
    QPen route, incomingCourse, incomingCourse2, track, ownCourse, shotPen, shotArrow, shotDashed, borderPen, gridPen,
        frame, movementPen, movement2, arrow, faintArrow, hypocentrePen, outline, field, field2, hyperchannel,
        hyperchannelSelected;
    QFont labelFont;        // label size x text scale, in pixels
    qreal labelAscent = 0;  // the label font's
    QRawFont labelRawFont;  // the label font's first engine, which draws its lines of plain letters
    QString labelFontKey;   // the label font's description, which tells its lines' shapes apart
    QFont gridFont;
    QColor Color(int32_t id) const;
};

// Text is drawn in a painter scaled down by this factor so that labels of a
// fraction of a map unit keep their shape.
constexpr double kMapTextScale = 64.0;

// The label of a grid cell: column letter from the left, row digit from the bottom ("A9" top left).
QString GridCellLabel(int column, int row);
// The colour an ARGB int stands for.
QColor ArgbColor(int32_t argb);
// Alpha divided by 3 (a dimmed planet), by 4 and by 2 as the planet painter derives them.
QColor DimmedColor(const QColor& c);

// A new picture of that size for RenderMapPicture (premultiplied ARGB), null
// when the memory cannot be had. Its pixels lie in 2 MiB pages where the
// system allows: a line across the picture meets a new row of pixels at each
// step, a row apart in memory, and in small pages each step would be a miss
// of the address cache. The memory of pictures let go is kept for the next
// ones, which then cost no fresh pages either. The contents are unspecified.
QImage NewMapPicture(const QSize& size);

// Paints the map's picture into an image of twice the client size: the tiles
// are centred on the image's centre. Records in drawing order. abandon (when
// given) set meanwhile: the painting stops soon, leaving the picture part
// painted (for a picture no one will show).
void RenderMapPicture(QImage& image, const CMapViewport& view, const S_MAPPAINTSETTINGS& settings,
                      const std::vector<S_MAPOBJECT>& records, const std::atomic<bool>* abandon = nullptr);

// One record in every tile whose part of the clip rectangle it meets.
void PaintObjectInTiles(QPainter& painter, const S_MAPOBJECT& record, const MapTileTransforms& tiles,
                        const QRectF& clip, const S_MAPPAINTTOOLS& tools);
// One record in the painter's current world transform.
void PaintMapObject(QPainter& painter, const S_MAPOBJECT& record, const S_MAPPAINTTOOLS& tools);

// What the window draws over the picture.
struct S_MAPOVERLAY {
    int mode = 0;
    int subMode = 0;
    QRectF band;  // client pixels
    const std::vector<S_MAPOBJECT>* trackLines = nullptr;
    int trackStyle = 0;  // 3: an incoming group
    bool selectionPointValid = false;
    QPointF selectionPoint;
    float circleRadius = 0;  // grid circles (0: none)
    bool circlesOn = false;
    // The planet move target: picked planets' positions and one turn's travel, and the send speeds.
    struct S_PICKED {
        QPointF position;
        float travel = 0;  // map units per turn
        float circleRadius = 0;
    };
    std::vector<S_PICKED> picked;
    QPointF pickTarget;
    float smallestLoaded = 0, largestEmpty = 0;
};
// Tracks, grid circles and the border (in the tiles), then the mode's overlay in client pixels.
void PaintMapOverlays(QPainter& painter, const CMapViewport& view, const S_MAPPAINTSETTINGS& settings,
                      const S_MAPOVERLAY& overlay);
// The travel of one turn of a planet moved by its industry (planet move target).
float PlanetMoveTravel(float size, float industry, float population, float firstFigure, bool lightMix);
