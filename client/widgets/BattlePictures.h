#pragma once
// Battle scene pictures: each ship type of a race in a battle drawn as one
// stylised ship (hull, drive flame, gun block, shield bars) that grows with
// the type's masses, labelled with the ships left and the ships lost in the
// current volley, fading out when the last ship is gone; the arrangement of a
// side's pictures in columns; the tool tip of a picture (the grouping of
// shots into volleys is in BattleVolley.h). The battle viewer and the ship
// calculator own the pictures; user-interface thread (the colour table is
// read under its lock).
#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "client/foundation/BattleVolley.h"
#include "client/foundation/FontsAndColors.h"

struct S_PICTUREDESIGN {
    float drive = 0, weapons = 0, shields = 0, cargo = 0;
    int32_t guns = 0;
};

// One group of a picture's type: its technologies (drive, weapons, shields, cargo), load and ships.
struct S_PICTUREGROUP {
    float tech[4] = {1, 1, 1, 1};
    float load = 0;
    int32_t ships = 1;
};

struct ShipPicture {
    QRectF bounds;
    QString ownerName, typeName;
    S_PICTUREDESIGN design;
    std::vector<S_PICTUREGROUP> groups;
    float x = 0, y = 0;
    QColor colors[2];
    bool useSecondColor = false;
    int fade = 0;  // 0 to 20
    int volleyLosses = 0;
    int initialCount = 0;
    int aliveCount = 0;
    QRectF hull, gunBlock, driveFlame, shieldAbove, shieldBelow, firstLabel, secondLabel, frame;
    int armament = 0;  // 0 unarmed, 1 guns, 2 guns and shields
    bool highlighted = false;
    float maxMass = 0;

    int GroupCount() const { return int(groups.size()); }
    // The design's mass: drive + weapons x (guns + 1) x 0.5 + shields + cargo.
    float Mass() const;
    // The mass with a group's load (load / cargo technology when that is above 0).
    float FullMass(const S_PICTUREGROUP& group) const;
    // Shields x shields technology x (30 / full mass)^(1/3).
    float Defence(const S_PICTUREGROUP& group) const;
    float Attack(const S_PICTUREGROUP& group) const { return design.weapons * group.tech[1]; }
};

// The ship calculator's one-ship picture.
ShipPicture CreatePicture(const QRectF& bounds, const S_PICTUREDESIGN& design, const S_PICTUREGROUP& group,
                          const QColor& color);
// The ship calculator's drawing scale of a picture: 1 when its bounds fit the
// area, else 1 / (1.1 x the larger of the width and height ratios).
double DesignPictureScale(const QSizeF& bounds, const QSizeF& area);
// The ship calculator's design: one ship in the colour, centred in the area,
// turned to face left and shrunk to fit; nothing for a design whose mass with
// the load is not above 0. False when nothing was drawn.
bool DrawDesignPicture(QPainter& painter, const QRectF& area, const S_PICTUREDESIGN& design,
                       const S_PICTUREGROUP& group, const QColor& color, COLORREF background);
// Adds a group of the same type and owner.
void AddGroupToPicture(ShipPicture& picture, const S_PICTUREGROUP& group);
// Width and height of a label text.
using LabelExtent = std::function<QSizeF(const QString&)>;
// The eight rectangles, the bounds and the armament.
void MeasurePicture(ShipPicture& picture, const LabelExtent& extent);
// background: the program's background colour, which the shield lines are drawn in.
void DrawPicture(const ShipPicture& picture, QPainter& painter, COLORREF background);
void DrawPictureLabels(const ShipPicture& picture, QPainter& painter);
// Draws a side's pictures (side 1 turned round, its labels upright) at the scene scale.
void DrawSide(const std::vector<ShipPicture*>& pictures, QPainter& painter, int side, float scale, COLORREF background);
// Arranges a side's pictures in columns from its rectangle's inner edge
// (side 0 fills from the right, side 1 from the left); place false only
// measures. Answers the total width of the columns and the tallest column's height.
QSizeF ArrangePictures(const std::vector<ShipPicture*>& pictures, const QRectF& area, int side, float scale,
                       bool groupByArmament, bool place);
// Empty when no ship is alive; otherwise the type, owner, ships alive and the
// attack and defence (ranges when the groups differ), from strings STRID::BattleGroupTip / 40231.
QString PictureTooltip(const ShipPicture& picture);
