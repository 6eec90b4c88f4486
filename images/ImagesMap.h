#pragma once
// The program's pictures by key ("logo", "peace", "fill_3"...): a fixed table
// from key to resource id, a cache of decoded images filled on first use, and
// the start-up splash window. Draw, GetSize and GetImage may be called from
// any thread (the window thread and the map renderer); each image is decoded
// once. The splash calls belong to the thread that created the splash.
#include <QPoint>
#include <QSize>
#include <QString>
#include <map>
#include <memory>
#include <mutex>

#include "images/ExtBitmap.h"

class QPainter;
class CSplashWindow;

class CImagesMap {
public:
    CImagesMap();
    ~CImagesMap();
    CImagesMap(const CImagesMap&) = delete;
    CImagesMap& operator=(const CImagesMap&) = delete;

    // Draws the key's image at its natural size with its top left corner at
    // the point. An unknown key draws nothing.
    void Draw(QPainter& painter, const QString& key, QPoint at);
    // Size of the key's image; (0, 0) for an unknown key or a picture that
    // cannot be loaded. Keys are case-sensitive.
    QSize GetSize(const QString& key);
    // Resource id of a key, 0 when unknown.
    unsigned IdOf(const QString& key) const;

    void InitSplash();
    void ShowSplash();
    void HideSplash();
    // The splash window while it exists (tests, screenshots).
    CSplashWindow* Splash() const { return m_splash.get(); }

private:
    const QImage* GetImage(const QString& key);

    std::map<unsigned, CExtBitmap> m_cache;
    std::map<QString, unsigned> m_keys;
    std::mutex m_cacheLock;
    std::unique_ptr<CSplashWindow> m_splash;
};
