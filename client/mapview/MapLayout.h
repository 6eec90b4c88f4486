#pragma once
// Layout of the star map's objects in map units: the wrap-around helpers of a
// square map whose opposite edges meet, and one function per kind of object
// that fills every field of its S_MAPOBJECT records from copied turn records.
// Pure functions over a layout context owned by one rebuild on one thread;
// text is measured through ITextMeasurer, so the geometry is tested with a
// measurer of fixed character sizes.
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/foundation/FontsAndColors.h"
#include "client/mapview/MapObject.h"
#include "client/turndata/DropRecords.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/readers/ReaderRecords.h"

// The map side S and whether the map wraps (it does unless the game's option 0x4 is set).
struct S_MAPWRAP {
    float size = 0;
    bool noWrap = false;
    bool Wraps() const { return !noWrap; }
};

// Grows by (dx, dy) on every side.
QRectF GrowRect(const QRectF& r, double dx, double dy);
// A point grown into a rectangle.
QRectF GrowPoint(double x, double y, double dx, double dy);
// Negative width or height turned round so that both are positive.
QRectF NormalizeRect(const QRectF& r);
// Smallest rectangle holding both (an empty-sized rectangle still counts by its corner).
QRectF UnionRect(const QRectF& a, const QRectF& b);
// The segment (x1, y1)-(x2, y2) as origin and signed size, taken the shorter way across the edges.
QRectF WrapRect(const S_MAPWRAP& wrap, double x1, double y1, double x2, double y2);
QRectF WrapRectFromRect(const QRectF& r, const S_MAPWRAP& wrap);
// Moves the rectangle by S on each axis where the reference coordinate is negative.
QRectF WrapOrigin(const QRectF& r, const S_MAPWRAP& wrap, const QPointF& reference);
inline QRectF WrapOrigin(const QRectF& r, const S_MAPWRAP& wrap) { return WrapOrigin(r, wrap, r.topLeft()); }
// A hypocentre shows as an area while its box is smaller than half the map on both axes.
bool IsHypocentreAreaVisible(const S_RACEAREA& area, float mapSize);

// Measures a label from the origin; the size is in map units.
class ITextMeasurer {
public:
    virtual ~ITextMeasurer() = default;
    virtual QSizeF Measure(const std::u16string& text) = 0;
};

// Measures with a font in pixels (one pixel = one map unit). Needs a running
// QGuiApplication; use it on one thread only.
std::unique_ptr<ITextMeasurer> MakeFontMeasurer(const S_FONTSETTING& font, float factor);

// A note of the document as the map shows it.
struct S_MAPNOTE {
    uint8_t flags = 0;  // bit 0: being edited or empty; bit 1: marked
    int32_t kind = 1;   // 1 text, 2 arrow
    std::u16string text;
    float x = 0, y = 0, width = 0, height = 0;
    int32_t id = 0;
};

// Damage records of one planet, as the planet record needs them.
struct S_PLANETDAMAGE {
    bool wiped = false;    // a record reports the planet wiped
    bool damaged = false;  // records name the planet and none reports it wiped
};

// A tip text of the string table taken apart at its placeholders: runs of
// its own text, and between them the arguments that fill it.
struct S_TIPTEXT {
    struct S_PIECE {
        int32_t from = 0, length = 0;  // a run of the text
        int32_t argument = -1;         // or, from 0, that argument (a missing one: nothing)
    };
    QString text;
    std::vector<S_PIECE> pieces;
};

// What one rebuild lays out against.
struct S_MAPLAYOUTCONTEXT {
    S_MAPWRAP wrap;
    float G = 1;         // object size unit
    float docScale = 1;  // the document's map scale
    float reach = 0;     // the turn's reach value (already times 40)
    // The report's race and whether it holds a planet: a send order reaches
    // a planet of its own always, others only from a planet of its own.
    S_STORAGELINK ownRace;
    bool ownPlanets = true;
    float flagFactor = 1;  // size factor of the current rule's flag
    ITextMeasurer* measurer = nullptr;
    std::map<int32_t, S_COLORITEM> colors;  // copy of the program colour table
    // Bit 5 of the second MapFlags byte: other races' planets take the document's race colours.
    bool documentRaceColors = false;
    // The document's colour pair of a race (friendly first, hostile second); false when it has none.
    std::function<bool(const std::u16string& race, COLORREF& friendly, COLORREF& hostile)> raceColors;
    std::map<S_STORAGELINK, int32_t> raceColorCache;  // owner race link -> ARGB
    // The string table's tip texts by id, read and taken apart once for a
    // build (ReadTipTexts); a text not here is read from the table for each record.
    std::map<int, S_TIPTEXT> tipTexts;

    // The table's first colour of the id as opaque ARGB.
    int32_t Color(int32_t id) const;
    QSizeF Measure(const std::u16string& text) const;
};

// Whether the race's groups may be sent to the planet, as the server's range
// rule has it: its own planet always; otherwise, while the race holds a
// planet, when the reach exceeds the distance to its nearest planet, which
// counts for no more than half the map (a group anywhere is no farther).
bool PlanetInReach(const S_MAPLAYOUTCONTEXT& ctx, const S_PLANETSTATE& planet);

// Reads the tip texts of the string table the layouts use into ctx.tipTexts.
void ReadTipTexts(S_MAPLAYOUTCONTEXT& ctx);
// CStringTable::Format of the id with its text from ctx.tipTexts when there.
QString FormatTip(const S_MAPLAYOUTCONTEXT& ctx, int id, const QStringList& args);

// The object size unit: (ObjectsSize x 0.2)^1.6 x document scale.
float ObjectSizeUnit(int32_t objectsSize, float docScale);
// max(0.8 x document scale, 0.004 x size x G), or 0.3 for a listed planet.
float PlanetRadius(const S_MAPLAYOUTCONTEXT& ctx, float size, bool listed);

S_MAPOBJECT LayoutWiped(const S_MAPLAYOUTCONTEXT& ctx, const DROP::S_DROPPLANET& planet);
// The planet record; battleSum: the summed figures of its battles (0 none), allSingle: every battle of state 1.
S_MAPOBJECT LayoutPlanet(S_MAPLAYOUTCONTEXT& ctx, const DROP::S_DROPPLANET& planet, bool listed,
                         const S_PLANETDAMAGE& damage, float battleSum, bool allSingle);
// The two radius records that follow every planet record.
S_MAPOBJECT LayoutRadius(const S_MAPOBJECT& planetRecord, int32_t kind);
// The group's mass in space: per-ship mass with its load, times the ships.
float GroupSpaceMass(const DROP::S_DROPGROUP& group);
float GroupSpaceMass(const S_GROUPTECHSTATE& group, const S_SHIPTYPERECORD& shipType);
// What a group's marker and course are laid out from: a few figures, read
// straight out of the turn's records (a whole group's copy costs far more).
struct S_GROUPFIGURES {
    S_STORAGELINK link;
    float x = 0, y = 0;
    int32_t number = 0;
    float mass = 0;        // GroupSpaceMass
    int32_t relation = 0;  // its race's relation value (2 own race)
    bool destinationRead = false;
    float destinationX = 0, destinationY = 0;
};
// Its figures; destination null when the destination planet cannot be read.
S_GROUPFIGURES GroupFigures(const DROP::S_DROPGROUP& group, const S_STORAGELINK& link, int32_t relation,
                            const DROP::S_DROPPLANET* destination);
S_MAPOBJECT LayoutGroup(const S_MAPLAYOUTCONTEXT& ctx, const S_GROUPFIGURES& group);
S_MAPOBJECT LayoutGroupCourse(const S_MAPLAYOUTCONTEXT& ctx, const S_GROUPFIGURES& group);
// The same laid out into a record just made (a group's two records are the
// most of a large turn's: they are made where they stay, not moved there).
void LayoutGroup(const S_MAPLAYOUTCONTEXT& ctx, const S_GROUPFIGURES& group, S_MAPOBJECT& fresh);
void LayoutGroupCourse(const S_MAPLAYOUTCONTEXT& ctx, const S_GROUPFIGURES& group, S_MAPOBJECT& fresh);
// The group marker; relation: its race's relation value (2 own race).
S_MAPOBJECT LayoutGroup(const S_MAPLAYOUTCONTEXT& ctx, const DROP::S_DROPGROUP& group, const S_STORAGELINK& link,
                        int32_t relation);
// Its course line; destination null when the destination planet cannot be read.
S_MAPOBJECT LayoutGroupCourse(const S_MAPLAYOUTCONTEXT& ctx, const DROP::S_DROPGROUP& group, const S_STORAGELINK& link,
                              const DROP::S_DROPPLANET* destination);
S_MAPOBJECT LayoutUnidentified(const S_MAPLAYOUTCONTEXT& ctx, const S_UNIDENTIFIEDGROUP& group);
// One track step; null planets when either cannot be read (the step keeps its defaults).
S_MAPOBJECT LayoutTrackStep(const S_MAPLAYOUTCONTEXT& ctx, const S_UNIDENTIFIEDGROUP& group, size_t step,
                            const DROP::S_DROPPLANET* from, const DROP::S_DROPPLANET* to);
S_MAPOBJECT LayoutIncoming(const S_MAPLAYOUTCONTEXT& ctx, const S_INCOMINGITEM& item);
S_MAPOBJECT LayoutIncomingCourse(const S_MAPLAYOUTCONTEXT& ctx, const S_INCOMINGITEM& item, bool destinationRead);
S_MAPOBJECT LayoutIncomingOrigin(const S_MAPLAYOUTCONTEXT& ctx, const S_INCOMINGITEM& item, bool originRead);
// A cargo route from the planet; destination null when it cannot be read (the record stays at kind 0).
S_MAPOBJECT LayoutRouteLine(const S_MAPLAYOUTCONTEXT& ctx, const DROP::S_DROPPLANET& planet,
                            const DROP::S_DROPPLANET* destination);
S_MAPOBJECT LayoutLinkLine(const S_MAPLAYOUTCONTEXT& ctx, const S_STORAGELINK& first, const S_STORAGELINK& second,
                           const std::vector<S_MAPPOINT>& points);
S_MAPOBJECT LayoutArea(const S_MAPLAYOUTCONTEXT& ctx, const S_STORAGELINK& link, const std::vector<S_MAPPOINT>& points,
                       bool closed);
S_MAPOBJECT LayoutHypocentre(const S_MAPLAYOUTCONTEXT& ctx, const std::u16string& race, const S_RACEAREA& area);
S_MAPOBJECT LayoutNote(const S_MAPLAYOUTCONTEXT& ctx, const S_MAPNOTE& note);

// Re-lays out a planet (kinds 4, 5, 6) or radius record (15, 16) with a new
// rule result; other kinds are left as they are.
void ApplyRuleResult(const S_MAPLAYOUTCONTEXT& ctx, S_MAPOBJECT& object, const S_MAPRULERESULT& result);
