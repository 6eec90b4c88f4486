#pragma once
// CMapCanvas: what the map window shows. The picture worker paints the back buffer (twice
// the window's size) off the user-interface thread; the canvas asks for a picture when the
// old one is out of date, shows the finished one shifted or scaled to the current position
// while a newer one is painted, and draws the overlays of the pointer's gestures over it.
// It also keeps what the objects are built and painted with: their size factor, the game's
// background picture, the program's colour names and map-flag shapes.
// Owned by the map window; user-interface thread only.
#include <QImage>
#include <QObject>
#include <array>
#include <functional>
#include <map>
#include <memory>

#include "client/mapview/MapPainter.h"
#include "client/mapview/MapPictureWorker.h"
#include "client/mapview/MapViewport.h"

class CDisplaySettings;
class CZELKView;
class IMapDocument;
class QPainter;

class CMapCanvas : public QObject {
    Q_OBJECT
public:
    // The size of labels and objects a new map starts with.
    static constexpr float kInitialObjectsFactor = 0.1f;

    // display: the program's fonts and colours the map shows (null: the built-in ones), which outlive the map.
    CMapCanvas(CZELKView& map, IMapDocument& document, const CDisplaySettings* display);
    ~CMapCanvas() override;

    // Paints the picture and the overlays into the map's client area.
    void Paint(QPainter& painter);
    // The back buffer must be painted again at the next repaint.
    void MarkDirty() { m_Dirty = true; }
    // Only the map of the active document keeps its picture: an inactive one frees
    // it and paints again when it becomes active.
    void SetActive(bool active);
    bool IsActive() const { return m_Active; }
    // The fonts and colours the map shows (null: the built-in ones); the map's other pieces read them here.
    const CDisplaySettings* Display() const { return m_Display; }
    uint64_t PicturesShown() const { return m_PicturesShown; }
    bool HasPicture() const { return !m_Picture.isNull(); }
    // The picture on show is the last one asked for, painted at the current position and scale,
    // and nothing changed or is being worked out that asks for another.
    bool PictureIsCurrent() const;
    // The settings a picture is painted with now.
    S_MAPPAINTSETTINGS Settings() const;
    QColor BackgroundColour() const;
    QColor DefaultFlagColour() const;

    // The objects' size factor (the objects grow and shrink commands).
    float ObjectsFactor() const { return m_ObjectsFactor; }
    void SetObjectsFactor(float factor);
    // The render thread gets the settings the objects are built with.
    void PushSettings();
    // The game's picture behind the map (a null image: none), made ready by the document, with
    // its placement: horizontal and vertical scale, horizontal and vertical offset.
    void SetBackground(QImage image, const std::array<float, 4>& placement);
    const QImage& BackgroundImage() const { return m_BackgroundImage; }
    // The program's dictionaries: the colour names that rules and scripts may use, and the
    // map-flag table (flag shapes by name, their size factors, the rules panel's flag list).
    void SetDictionaries(const std::map<QString, COLORREF>& colourNames, const std::map<QString, FlagShape>& flags);
    QStringList FlagNames() const;
    FlagShape FlagShapeOf(const QString& name) const;

private:
    void OnPicture(QImage image, CMapViewport view, quint64 generation);
    void PaintOverlays(QPainter& painter, const S_MAPPAINTSETTINGS& settings);

    CZELKView& m_Map;
    IMapDocument& m_Doc;
    const CDisplaySettings* m_Display;
    std::unique_ptr<CMapPictureWorker> m_Worker;
    bool m_Dirty = true;
    bool m_Active = true;
    uint64_t m_Generation = 0;
    QImage m_Picture;
    CMapViewport m_PictureView;
    uint64_t m_PicturesShown = 0;
    uint64_t m_PictureGeneration = 0;
    float m_ObjectsFactor;
    QImage m_BackgroundImage;
    std::array<float, 4> m_BackgroundPlacement{1, 1, 0, 0};
    std::shared_ptr<const std::map<QString, FlagShape>> m_Flags;
};
