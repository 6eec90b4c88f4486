#pragma once
// CViewElemStorage: the map objects a map window shows, in drawing order,
// with the track map of the last render result, the hits of the last search
// and the turn key the records were read from. It answers hit tests, marks the
// selected records and finds planets by name or number.
//
// The record vector is shared with the picture worker that paints it, and
// with the render result it came from when that result brought its records
// in drawing order: every change copies it first when anyone else still
// holds it, so a picture being painted never sees a record change under it.
// All members take the store's lock (recursive), so a gesture may hold it
// across calls.
#include <QPointF>
#include <QString>
#include <list>
#include <memory>
#include <set>
#include <vector>

#include "client/mapview/MapObject.h"
#include "client/mapview/MapViewport.h"
#include "platform/CriticalSection.h"

using MapRecordsPtr = std::shared_ptr<const std::vector<S_MAPOBJECT>>;

// Fills into (its storage reused) with the records in drawing order, each
// selected as RefreshSelectionFlags marks it for the chosen links (with none
// given, as the record is): the store's records after Replace and a refresh
// of the selection, made where it costs the window nothing.
void CopyInDrawingOrder(const std::vector<S_MAPOBJECT>& records, const std::set<S_STORAGELINK>* chosen,
                        std::vector<S_MAPOBJECT>& into);
// The same order and flags as CopyInDrawingOrder gives, made in place: the
// records move, none is copied. With no chosen links the flags a selection
// gives are cleared (the builder's own), so that records taken from an
// earlier drawing order come out as fresh ones would.
void PutInDrawingOrder(std::vector<S_MAPOBJECT>& records, const std::set<S_STORAGELINK>* chosen);

struct S_MAPHIT {
    float x = 0, y = 0;
    S_STORAGELINK link;
};

struct S_HITRESULT {
    int index = -1;  // into the records; -1: none
    bool onTarget = false;
    bool Found() const { return index >= 0; }
};

class CViewElemStorage {
public:
    static constexpr float kNearLimitSquared = 8.0f;

    CViewElemStorage();

    // The records, the tracks and the key of a render result; the hits are
    // emptied. A result with its records in drawing order is shared, not copied.
    void Replace(const S_MAPRENDERRESULT& result);
    // Into drawing order; records already in it are left as they are (and unshared).
    void Sort();
    // Indexes of the records whose selected byte is set.
    void CollectFlagged(std::set<int>& out) const;
    // The note records (kinds 9 and 14) whose note id is among ids are marked
    // selected, the other notes not; true when any changed.
    bool MarkNotes(const std::set<int32_t>& ids);
    // Every ringState becomes 3; true when any changed.
    bool ClearStates();
    // A drag over the planet target: it alone is selected among the planets (kinds 4-6) and
    // rings 0; the others ring 1 within radius1 of it, 2 within radius2, else 3 (wrapped
    // distances on a map of mapSize). True when any flag or ring changed.
    bool MarkDragTarget(const S_STORAGELINK& target, float radius1, float radius2, float mapSize);
    // The number of hits; see the search rules in the source.
    int Find(const QString& text, bool wholeMatch);
    // The next hit, cyclically; false without hits. beeped: the last hit was just handed out.
    bool NextHit(S_MAPHIT& out, bool* wrapped = nullptr);
    const std::vector<S_MAPHIT>& Hits() const { return m_Hits; }

    // Marks selected records: planets by link, link lines by either end. Only
    // when the selection's key is the records' key; false otherwise. Records
    // whose flags already match are not touched.
    bool RefreshSelectionFlags(const S_GAMEKEY& selectionKey, const std::list<S_STORAGELINK>& selection);

    // The nearest record of kinds 1-6 and 8 by wrapped distance (no limit), or with
    // note editing the first note in drawing order whose shape holds the point.
    S_HITRESULT HitTest(const CMapViewport& view, QPointF client, bool noteEditing) const;
    // HitTest within kNearLimitSquared map units squared of the pointer.
    S_HITRESULT HitTestNear(const CMapViewport& view, QPointF client, bool noteEditing) const;
    // Links of planets (kinds 4-6) whose bounds meet the client band in any tile, once per tile.
    std::vector<S_STORAGELINK> PlanetsInBand(const CMapViewport& view, const QRectF& band) const;

    // A copy of one record (default record when the index is out of range).
    S_MAPOBJECT Record(int index) const;
    size_t Count() const;
    // The records for a painter: the current vector, shared.
    MapRecordsPtr Shared() const;
    const MAPTRACKMAP& Tracks() const { return m_Tracks; }
    S_GAMEKEY Key() const;
    float MapSize() const { return m_MapSize; }

    mutable CCriticalSection m_cs;

private:
    std::vector<S_MAPOBJECT>& Mutable();

    MapRecordsPtr m_Records;
    bool m_Owned = true;  // m_Records was made here: it may change in place while no one else holds it
    MAPTRACKMAP m_Tracks;
    std::vector<S_MAPHIT> m_Hits;
    size_t m_HitCursor = 0;
    S_GAMEKEY m_Key;
    float m_MapSize = 0;
};
