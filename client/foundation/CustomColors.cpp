/*
 * Packs 16 colours into 64 bytes and back, lowest byte first on every platform because shifts are
 * used instead of a memory copy.
 */
#include "client/foundation/CustomColors.h"

std::array<COLORREF, 16> CustomColorsFromProfile(const QByteArray& value) {
    std::array<COLORREF, 16> colors{};
    if (value.size() != 64) return colors;
    for (size_t i = 0; i < 16; ++i) {
        const auto* p = reinterpret_cast<const uint8_t*>(value.constData()) + i * 4;
        // Bytes 01 02 03 00 become 0x00030201; the unsigned cast keeps the top byte's shift out of
        // the sign bit.
        colors[i] = COLORREF(p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24));
    }
    return colors;
}

QByteArray CustomColorsToProfile(const std::array<COLORREF, 16>& colors) {
    QByteArray out(64, '\0');
    for (size_t i = 0; i < 16; ++i)
        for (size_t b = 0; b < 4; ++b) out[qsizetype(i * 4 + b)] = char((colors[i] >> (8 * b)) & 0xFF);
    return out;
}
