#pragma once
// The 16 custom colours of the colour dialog as the profile keeps them
// ("Current" / "CustomColors"): 64 bytes, four per colour, little-endian.
#include <QByteArray>
#include <array>

#include "client/foundation/FontsAndColors.h"

// Exactly 64 bytes, else 16 black colours.
std::array<COLORREF, 16> CustomColorsFromProfile(const QByteArray& value);
QByteArray CustomColorsToProfile(const std::array<COLORREF, 16>& colors);
