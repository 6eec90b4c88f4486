#pragma once
// Flags that mark planets and groups on the star map, read from the lines of
// the "flags.dic" dictionary, and small helpers of the map view: placing a
// flag's outline into a marker box, one step of an animated view move, and
// the renderer's colour form. Plain values; any thread.
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <vector>

#include "client/foundation/FontsAndColors.h"

struct FlagShape {
    std::vector<QPointF> points;  // fractions of the box: x from its inner edge, y from its bottom
    float scale = 0;
    int alignment = 0;  // 0 left, 1 right, 2 centred
    QString name;
};

// "scale alignment name x,y ..." where each coordinate is "n" or "a/b";
// false for fewer than three leading values or an unknown alignment word.
bool ParseFlagLine(const QString& line, FlagShape& flag);
// The first count points of the flag in the box (a left-hand flag is mirrored).
void PlaceFlagPoints(const FlagShape& flag, QPoint* out, size_t count, int left, int top, int right, int bottom);
void PlaceFlagPointsF(const FlagShape& flag, QPointF* out, size_t count, float left, float top, float width,
                      float height);
// The half of the box the flag takes: left, right or the middle.
void HalfBoxForFlag(const FlagShape& flag, float& x, float& width);

struct S_VIEWPOSITION {
    float x = 0, y = 0;
    float scale = 1;
    uint8_t flag = 0;
};
// The position after step a of 10 from start to target, the shorter way round the map.
S_VIEWPOSITION StepViewPosition(const S_VIEWPOSITION& start, const S_VIEWPOSITION& target, int a, float mapSize);
// 0x00BBGGRR to the opaque 0xFFRRGGBB.
uint32_t ColorRefToArgb(COLORREF color);
