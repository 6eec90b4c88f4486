#pragma once
// The picture a game shows behind its star map: its background settings (or,
// when they say so, the program's) turned into an image whose opacity is
// applied once, with the placement the painter uses (scale x, y and offset x,
// y in map units). Any thread; reads the picture file.
#include <QImage>
#include <array>

#include "client/foundation/PlayerSettings.h"

struct S_MAPBACKGROUND {
    QImage image;  // null: no picture
    std::array<float, 4> placement{1, 1, 0, 0};
};

// own: the game's settings; application: the program's default record.
// A picture that is off, or a file that cannot be read, gives no image.
S_MAPBACKGROUND LoadMapBackground(const S_BACKGROUNDIMAGE& own, const S_BACKGROUNDIMAGE& application);
// Every pixel's alpha becomes alpha x opacity / 100, rounded half away from zero; colours stay.
void ApplyBackgroundOpacity(QImage& image, int opacity);
