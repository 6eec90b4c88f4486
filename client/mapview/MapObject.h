#pragma once
// The records of the star map: one S_MAPOBJECT per thing drawn (planet,
// group, line, area, note...), what a display rule gave a planet
// (S_MAPRULERESULT), and what the renderer hands the view (S_MAPRENDERRESULT).
// Plain values in map units, copied deeply; any thread may own a copy.
#include <QPointF>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/script/GameKey.h"

// Object kinds. Higher kinds are painted underneath lower ones.
enum EMapObjectKind : int32_t {
    MAPOBJ_NONE = 0,  // a route whose destination could not be read: painted by nobody
    MAPOBJ_GROUP = 1,
    MAPOBJ_UNIDENTIFIED_GROUP = 2,
    MAPOBJ_INCOMING_GROUP = 3,
    MAPOBJ_MOVING_PLANET = 4,
    MAPOBJ_MOVING_PLANET_ALT = 5,
    MAPOBJ_PLANET = 6,
    MAPOBJ_WIPED = 7,
    MAPOBJ_LISTED_PLANET = 8,
    MAPOBJ_NOTE_MARKED = 9,
    MAPOBJ_HYPOCENTRE = 10,
    MAPOBJ_LINE = 11,
    MAPOBJ_LINK_LINE = 12,
    MAPOBJ_AREA = 13,
    MAPOBJ_NOTE = 14,
    MAPOBJ_RADIUS = 15,
    MAPOBJ_RADIUS2 = 16,
    MAPOBJ_TRACK = 17,  // kept in the track map only
    MAPOBJ_HYPOCENTRE_AREA = 18,
};

// Which family a marker or line belongs to.
enum EMapFamily : int32_t {
    MAPFAMILY_NONE = 0,
    MAPFAMILY_ROUTE = 1,
    MAPFAMILY_INCOMING = 2,
    MAPFAMILY_INCOMING_SLOW = 3,  // the course of an incoming group whose third figure is not above 1
    MAPFAMILY_UNIDENTIFIED = 4,
    MAPFAMILY_GROUP = 5,
};

// Colours are ARGB (0xAARRGGBB) kept in a signed int; -1 is opaque white, "none".
constexpr int32_t kMapNoColor = -1;
constexpr int32_t kMapRadiusColor = 0x20FFFFFF;  // white at alpha 0x20

struct S_MAPRULERESULT {
    std::u16string text;
    uint8_t hidden = 0;
    uint8_t flagged = 0;
    uint8_t defaultColor = 1;  // 1: the object's own colour; 0: color
    int32_t color = kMapNoColor;
    int32_t colorB = kMapNoColor;  // set by script annotations only
    int32_t radiusColor = kMapRadiusColor;
    int32_t radiusColor2 = kMapRadiusColor;
    float radius = 0;
    float radius2 = 0;

    friend bool operator==(const S_MAPRULERESULT&, const S_MAPRULERESULT&) = default;
};

// A rectangle in map units, kept in single precision as the records' other
// coordinates are: a large turn has tens of thousands of records of ten
// rectangles each, which in double precision made up over half of every
// record. It reads as the QRectF of its four numbers, and takes one.
class CMapRect {
public:
    constexpr CMapRect() = default;
    CMapRect(const QRectF& r) : m_x(float(r.x())), m_y(float(r.y())), m_w(float(r.width())), m_h(float(r.height())) {}
    operator QRectF() const { return QRectF(m_x, m_y, m_w, m_h); }
    QRectF Get() const { return QRectF(m_x, m_y, m_w, m_h); }

    qreal x() const { return m_x; }
    qreal y() const { return m_y; }
    qreal left() const { return m_x; }
    qreal top() const { return m_y; }
    qreal width() const { return m_w; }
    qreal height() const { return m_h; }
    qreal right() const { return Get().right(); }
    qreal bottom() const { return Get().bottom(); }
    QPointF topLeft() const { return Get().topLeft(); }
    QPointF topRight() const { return Get().topRight(); }
    QPointF bottomLeft() const { return Get().bottomLeft(); }
    QPointF bottomRight() const { return Get().bottomRight(); }
    QPointF center() const { return Get().center(); }
    QSizeF size() const { return Get().size(); }
    bool isNull() const { return Get().isNull(); }
    bool isEmpty() const { return Get().isEmpty(); }
    bool isValid() const { return Get().isValid(); }
    bool contains(const QPointF& p) const { return Get().contains(p); }
    bool contains(const QRectF& r) const { return Get().contains(r); }
    bool intersects(const QRectF& r) const { return Get().intersects(r); }
    QRectF intersected(const QRectF& r) const { return Get().intersected(r); }
    QRectF united(const QRectF& r) const { return Get().united(r); }
    QRectF normalized() const { return Get().normalized(); }
    QRectF adjusted(qreal x1, qreal y1, qreal x2, qreal y2) const { return Get().adjusted(x1, y1, x2, y2); }
    QRectF translated(const QPointF& by) const { return Get().translated(by); }
    QRectF translated(qreal dx, qreal dy) const { return Get().translated(dx, dy); }

    friend bool operator==(const CMapRect& a, const CMapRect& b) { return a.Get() == b.Get(); }
    friend bool operator==(const CMapRect& a, const QRectF& b) { return a.Get() == b; }

private:
    float m_x = 0, m_y = 0, m_w = 0, m_h = 0;
};

// The parts of a record only planets and a few other kinds fill in: their
// boxes, the display rule's result, a track step's figures. Most records of a
// large turn are groups and their courses, which use none of them; kept
// apart and made on the first write, they leave those records less than
// half the size (a large turn's records are built again while the last ones
// are shown, so they count twice then).
struct S_MAPOBJECTEXTRA {
    S_MAPRULERESULT rule;
    S_STORAGELINK trackFrom, trackTo;
    uint8_t trackExtra[8] = {};
    CMapRect nameRect;
    CMapRect numberRect;
    CMapRect highlightRect;
    CMapRect battleRect;
    CMapRect discRect;
    CMapRect moveLineRect;
    CMapRect ruleTextRect;
    CMapRect markerRect;
    std::u16string numberText;
};

// A record's extra parts: none until written, then its own copy (copies are
// deep, as the rest of the record). Reading parts never written gives their
// defaults, so a record reads the same whether it holds them or not.
class CMapObjectExtra {
public:
    CMapObjectExtra() = default;
    CMapObjectExtra(const CMapObjectExtra& other)
        : m_parts(other.m_parts ? std::make_unique<S_MAPOBJECTEXTRA>(*other.m_parts) : nullptr) {}
    CMapObjectExtra& operator=(const CMapObjectExtra& other) {
        if (!other.m_parts)
            m_parts.reset();
        else if (m_parts)
            *m_parts = *other.m_parts;
        else
            m_parts = std::make_unique<S_MAPOBJECTEXTRA>(*other.m_parts);
        return *this;
    }
    CMapObjectExtra(CMapObjectExtra&&) noexcept = default;
    CMapObjectExtra& operator=(CMapObjectExtra&&) noexcept = default;

    const S_MAPOBJECTEXTRA& Get() const { return m_parts ? *m_parts : None(); }
    S_MAPOBJECTEXTRA& Edit() {
        if (!m_parts) m_parts = std::make_unique<S_MAPOBJECTEXTRA>();
        return *m_parts;
    }

private:
    static const S_MAPOBJECTEXTRA& None();
    std::unique_ptr<S_MAPOBJECTEXTRA> m_parts;
};

struct S_MAPOBJECT {
    S_STORAGELINK link;
    float x = 0, y = 0;
    float mass = 0;
    int32_t kind = MAPOBJ_NONE;
    int32_t ringState = 3;
    int32_t family = MAPFAMILY_NONE;
    CMapRect shapeRect;
    int32_t noteKind = 0;
    std::u16string name;
    QString tipText;
    int32_t color2 = kMapNoColor;
    int32_t color = kMapNoColor;
    uint8_t selected = 0;
    uint8_t inReach = 0;
    uint8_t battleStyle = 0;
    uint8_t wiped = 0;
    uint8_t damaged = 0;
    S_STORAGELINK link2;
    CMapRect bounds;
    float targetX = 0, targetY = 0;
    int32_t number = -1;
    std::vector<QPointF> points;
    CMapObjectExtra extra;

    // The extra parts, read (their defaults when never written) or written.
    const S_MAPOBJECTEXTRA& Extra() const { return extra.Get(); }
    S_MAPOBJECTEXTRA& EditExtra() { return extra.Edit(); }
};

// Ordered by link (page, then slot); operator[] inserts an empty value.
using MAPTRACKMAP = std::map<S_STORAGELINK, std::vector<S_MAPOBJECT>>;
using MAPRULERESULTMAP = std::map<S_STORAGELINK, S_MAPRULERESULT>;

struct S_MAPRENDERRESULT {
    float mapSize = 0;
    std::vector<S_MAPOBJECT> objects;  // in the order of building; empty once they are the drawing order below
    MAPTRACKMAP tracks;                // unidentified groups: their track steps; incoming groups: origin line, course
    S_GAMEKEY key;
    // The records in drawing order, with the selection's flags as they stood
    // when the result was made (see PutInDrawingOrder); the renderer's
    // results hold their records here alone. Empty when the maker left the
    // order to the window. Shared as it is: a window takes it without copying.
    std::shared_ptr<const std::vector<S_MAPOBJECT>> drawing;
};

// The drawing order: true when a is painted before (underneath) b. Higher
// kinds first; among ordinary planets the unselected ones first; then larger
// shapes first. A strict weak order (a width that is not a number counts as 0).
bool MapObjectComesBefore(const S_MAPOBJECT& a, const S_MAPOBJECT& b);
// Sorts the records into drawing order (records of equal rank in any order).
void SortMapObjects(std::vector<S_MAPOBJECT>& objects);
// The indexes of the records in drawing order, each record ranked with the
// selected byte selectedOf gives it (its own without one). Records of equal
// rank come in the order std::sort leaves them in over the records' indexes;
// selectedOf may be called on several threads at once.
std::vector<uint32_t> DrawingOrder(const std::vector<S_MAPOBJECT>& objects,
                                   const std::function<uint8_t(const S_MAPOBJECT&)>& selectedOf = {});
