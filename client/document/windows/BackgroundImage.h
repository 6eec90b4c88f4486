#pragma once
// The picture behind a game's star map, made ready once: the document's
// settings (or the application's, when the game asks for them) name a file,
// and every pixel's alpha is scaled by the opacity percentage so that drawing
// needs no further blending. A rebuilt picture is a new image: one that a
// renderer still holds is never changed. Any thread.
#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>

class CGameParts;

// The settings a picture is built from.
struct S_BACKGROUNDSOURCE {
    bool enabled = false;
    bool useApplication = true;
    QString path;
    float placement[4] = {1, 1, 0, 0};
    uint8_t opacity = 40;
};

struct S_MAPBACKGROUND {
    std::shared_ptr<const QImage> image;  // empty: no picture
    float placement[4] = {1, 1, 0, 0};
    bool loaded = false;  // the file could be read as a picture
};

// alpha × opacity / 100, rounded half up as MulDiv rounds.
QImage ApplyImageOpacity(const QImage& image, uint8_t opacity);
// The picture of the settings, or of the application's when they ask for it.
// A file that cannot be read still gives an (empty) image, loaded false.
S_MAPBACKGROUND LoadBackgroundImage(const S_BACKGROUNDSOURCE& own, const S_BACKGROUNDSOURCE& application);
// The document's settings as a source.
S_BACKGROUNDSOURCE DocumentBackgroundSource(const CGameParts& doc);
