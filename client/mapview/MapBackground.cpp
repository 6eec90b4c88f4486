/*
 * Chooses between the game's and the program's background settings, loads the picture and works
 * its opacity into the alpha channel, so painting needs no further blending factor.
 */
#include "client/mapview/MapBackground.h"

#include <QString>
#include <algorithm>

void ApplyBackgroundOpacity(QImage& image, int opacity) {
    opacity = std::clamp(opacity, 0, 100);
    // Gives 32-bit pixels whose colours are not premultiplied, so alpha can change alone.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = line[x];
            // Adding 50 rounds: alpha 255 at 50 percent gives 12800 / 100 = 128.
            const int alpha = (qAlpha(c) * opacity + 50) / 100;
            line[x] = qRgba(qRed(c), qGreen(c), qBlue(c), alpha);
        }
    }
}

S_MAPBACKGROUND LoadMapBackground(const S_BACKGROUNDIMAGE& own, const S_BACKGROUNDIMAGE& application) {
    const S_BACKGROUNDIMAGE& use = own.useDefault ? application : own;
    S_MAPBACKGROUND out;
    if (!use.enabled || use.fileName.empty()) return out;
    QImage image(QString::fromStdU16String(use.fileName));
    if (image.isNull()) return out;
    ApplyBackgroundOpacity(image, use.opacity);
    out.image = std::move(image);
    std::copy(std::begin(use.position), std::end(use.position), out.placement.begin());
    return out;
}
