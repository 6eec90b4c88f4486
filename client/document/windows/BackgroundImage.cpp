/*
 * Builds the star map's picture in one pass: DocumentBackgroundSource copies the document's
 * settings into a plain source, LoadBackgroundImage picks that source or the application's, and
 * ApplyImageOpacity works the opacity into the pixels of what was read.
 */
#include "client/document/windows/BackgroundImage.h"

#include "client/document/DocumentData.h"
#include "client/document/GameParts.h"

QImage ApplyImageOpacity(const QImage& source, uint8_t opacity) {
    // In this format the colours are not premultiplied by alpha, so the loop can change alpha
    // alone.
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            // Adding 50 rounds to nearest: alpha 255 at opacity 40 gives 10250 / 100 = 102. An
            // opacity above 100 can pass 255, hence the cap below.
            const int alpha = (qAlpha(p) * int(opacity) + 50) / 100;
            line[x] = (QRgb(std::min(alpha, 255)) << 24) | (p & 0x00FFFFFFu);
        }
    }
    return image;
}

S_MAPBACKGROUND LoadBackgroundImage(const S_BACKGROUNDSOURCE& own, const S_BACKGROUNDSOURCE& application) {
    const S_BACKGROUNDSOURCE& s = own.useApplication ? application : own;
    S_MAPBACKGROUND out;
    // A disabled source leaves the image pointer null, unlike an unreadable file.
    if (!s.enabled) return out;
    QImage picture(s.path);
    out.loaded = !picture.isNull();
    out.image = std::make_shared<const QImage>(out.loaded ? ApplyImageOpacity(picture, s.opacity) : QImage());
    for (int i = 0; i < 4; ++i) out.placement[i] = s.placement[i];
    return out;
}

S_BACKGROUNDSOURCE DocumentBackgroundSource(const CGameParts& doc) {
    const auto settings = doc.Data().m_BackgroundImage.Get();
    S_BACKGROUNDSOURCE s;
    s.enabled = settings.enabled;
    s.useApplication = settings.useDefault;
    s.path = QString::fromStdU16String(settings.fileName);
    for (int i = 0; i < 4; ++i) s.placement[i] = settings.position[i];
    s.opacity = settings.opacity;
    return s;
}
