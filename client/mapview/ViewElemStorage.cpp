#include "client/mapview/ViewElemStorage.h"

#include <algorithm>
#include <functional>

#include "client/foundation/Text.h"
#include "client/mapview/MapParallel.h"
#include "client/turndata/GameFormulas.h"
#include "platform/Memory.h"

namespace {
bool IsPlanetKind(int32_t kind) { return kind >= MAPOBJ_MOVING_PLANET && kind <= MAPOBJ_PLANET; }

bool IsHitKind(int32_t kind) { return (kind >= MAPOBJ_GROUP && kind <= MAPOBJ_PLANET) || kind == MAPOBJ_LISTED_PLANET; }

bool Matches(const QString& candidate, const QString& text, bool wholeMatch) {
    return wholeMatch ? candidate.compare(text, Qt::CaseInsensitive) == 0
                      : candidate.startsWith(text, Qt::CaseInsensitive);
}

// The selected byte a selection gives a record: planets by link, link lines
// by either end; notes keep theirs (the notes tool chooses them), the rest none.
uint8_t SelectedBy(const S_MAPOBJECT& o, const std::set<S_STORAGELINK>& chosen) {
    if (IsPlanetKind(o.kind)) return chosen.count(o.link) ? 1 : 0;
    if (o.kind == MAPOBJ_LINK_LINE) return (chosen.count(o.link) || chosen.count(o.link2)) ? 1 : 0;
    if (o.kind == MAPOBJ_NOTE || o.kind == MAPOBJ_NOTE_MARKED) return o.selected;
    return 0;
}

bool IsDigits(const QString& text) {
    if (text.isEmpty()) return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}
}  // namespace

void CopyInDrawingOrder(const std::vector<S_MAPOBJECT>& records, const std::set<S_STORAGELINK>* chosen,
                        std::vector<S_MAPOBJECT>& into) {
    std::function<uint8_t(const S_MAPOBJECT&)> selectedOf;
    if (chosen) selectedOf = [chosen](const S_MAPOBJECT& o) { return SelectedBy(o, *chosen); };
    const std::vector<uint32_t> order = DrawingOrder(records, selectedOf);
    // The records the storage still holds are assigned over, keeping their
    // strings' and points' storage; only a shortfall is made anew.
    if (into.size() > order.size()) {
        into.erase(into.begin() + std::ptrdiff_t(order.size()), into.end());
    } else if (into.size() < order.size()) {
        const size_t had = into.capacity();
        into.reserve(order.size());
        // Fresh storage is mapped in one step rather than faulted in page by page.
        if (into.capacity() > had) Memory::MapNow(into.data(), into.capacity() * sizeof(S_MAPOBJECT));
        into.resize(order.size());
    }
    // Each place takes its own record, so the copy is shared out in blocks
    // among threads; the records are read in the order's jumps: the ones a
    // few places on are fetched while this one is copied.
    ForEachBlock(order.size(), 1024, MapHelperThreads(), [&](size_t begin, size_t end) {
        constexpr size_t kAhead = 6;
        for (size_t k = begin; k < end; ++k) {
            if (k + kAhead < end) {
                const char* ahead = reinterpret_cast<const char*>(&records[order[k + kAhead]]);
                for (size_t line = 0; line < sizeof(S_MAPOBJECT); line += 64) __builtin_prefetch(ahead + line);
            }
            const S_MAPOBJECT& o = records[order[k]];
            S_MAPOBJECT& to = into[k];
            to = o;
            if (chosen) to.selected = SelectedBy(o, *chosen);
        }
    });
}

void PutInDrawingOrder(std::vector<S_MAPOBJECT>& records, const std::set<S_STORAGELINK>* chosen) {
    const std::set<S_STORAGELINK> none;
    const std::set<S_STORAGELINK>& marks = chosen ? *chosen : none;
    const std::vector<uint32_t> order =
        DrawingOrder(records, [&marks](const S_MAPOBJECT& o) { return SelectedBy(o, marks); });
    // Place k takes the record at order[k]: each cycle of the order is walked
    // once, its first record held aside until the cycle closes. A cycle jumps
    // about the records, most of which are not in the cache: the record a few
    // steps on along the cycle is fetched while this one moves.
    std::vector<bool> placed(records.size(), false);
    constexpr int kAhead = 6;
    auto fetch = [&records](size_t k) {
        const char* record = reinterpret_cast<const char*>(&records[k]);
        for (size_t line = 0; line < sizeof(S_MAPOBJECT); line += 64) __builtin_prefetch(record + line, 1);
    };
    for (size_t start = 0; start < records.size(); ++start) {
        if (placed[start]) continue;
        size_t ahead = start;
        for (int k = 0; k < kAhead && order[ahead] != start; ++k) fetch(ahead = order[ahead]);
        S_MAPOBJECT held = std::move(records[start]);
        size_t at = start;
        while (order[at] != start) {
            if (order[ahead] != start) fetch(ahead = order[ahead]);
            records[at] = std::move(records[order[at]]);
            placed[at] = true;
            at = order[at];
        }
        records[at] = std::move(held);
        placed[at] = true;
    }
    for (S_MAPOBJECT& o : records) o.selected = SelectedBy(o, marks);
}

CViewElemStorage::CViewElemStorage() : m_Records(std::make_shared<std::vector<S_MAPOBJECT>>()) {}

std::vector<S_MAPOBJECT>& CViewElemStorage::Mutable() {
    if (!m_Owned || m_Records.use_count() > 1) {
        m_Records = std::make_shared<std::vector<S_MAPOBJECT>>(*m_Records);
        m_Owned = true;
    } else {
        // No one else holds the records now, but a painter on another thread may have
        // just let them go: use_count reads the count without ordering, so its reads
        // would not come before the writes below. Taking and dropping a reference
        // orders them (the drop synchronises with the painter's own).
        MapRecordsPtr(m_Records).reset();
    }
    // Made here as a changeable vector (make_shared above or in Replace).
    return const_cast<std::vector<S_MAPOBJECT>&>(*m_Records);
}

void CViewElemStorage::Replace(const S_MAPRENDERRESULT& result) {
    CSingleLock lock(m_cs);
    m_Hits.clear();
    m_HitCursor = 0;
    if (&m_Tracks != &result.tracks) m_Tracks = result.tracks;
    m_Key = result.key;
    m_MapSize = result.mapSize;
    // A result holds its records in drawing order alone (the renderer's), or
    // beside those in building order.
    if (result.drawing && (result.objects.empty() || result.drawing->size() == result.objects.size())) {
        // Already in drawing order: shared with the result until the first change.
        m_Records = result.drawing;
        m_Owned = false;
        return;
    }
    // Unshared storage is refilled in place: its pages are already there.
    if (m_Owned && m_Records.use_count() == 1)
        const_cast<std::vector<S_MAPOBJECT>&>(*m_Records) = result.objects;
    else
        m_Records = std::make_shared<std::vector<S_MAPOBJECT>>(result.objects);
    m_Owned = true;
    Sort();
}

void CViewElemStorage::Sort() {
    CSingleLock lock(m_cs);
    if (std::is_sorted(m_Records->begin(), m_Records->end(), MapObjectComesBefore)) return;
    SortMapObjects(Mutable());
}

void CViewElemStorage::CollectFlagged(std::set<int>& out) const {
    CSingleLock lock(m_cs);
    for (size_t i = 0; i < m_Records->size(); ++i)
        if ((*m_Records)[i].selected) out.insert(int(i));
}

bool CViewElemStorage::MarkNotes(const std::set<int32_t>& ids) {
    CSingleLock lock(m_cs);
    auto isNote = [](const S_MAPOBJECT& o) { return o.kind == MAPOBJ_NOTE || o.kind == MAPOBJ_NOTE_MARKED; };
    const bool any = std::any_of(m_Records->begin(), m_Records->end(), [&](const S_MAPOBJECT& o) {
        return isNote(o) && bool(o.selected) != bool(ids.count(o.number));
    });
    if (!any) return false;
    for (S_MAPOBJECT& o : Mutable())
        if (isNote(o)) o.selected = ids.count(o.number) ? 1 : 0;
    return true;
}

bool CViewElemStorage::MarkDragTarget(const S_STORAGELINK& target, float radius1, float radius2, float mapSize) {
    const auto isPlanet = [](int32_t kind) { return kind >= MAPOBJ_MOVING_PLANET && kind <= MAPOBJ_PLANET; };
    const auto at = std::find_if(m_Records->begin(), m_Records->end(),
                                 [&](const S_MAPOBJECT& o) { return isPlanet(o.kind) && o.link == target; });
    if (at == m_Records->end()) return false;
    const float tx = at->x, ty = at->y;
    bool changed = false;
    for (S_MAPOBJECT& o : Mutable()) {
        if (!isPlanet(o.kind)) continue;
        const uint8_t selected = o.link == target ? 1 : 0;
        int32_t ring = 0;
        if (!selected) {
            const float d = WrappedDistanceSquared(o.x - tx, o.y - ty, mapSize);
            ring = d <= radius1 * radius1 ? 1 : d <= radius2 * radius2 ? 2 : 3;
        }
        changed = changed || o.selected != selected || o.ringState != ring;
        o.selected = selected;
        o.ringState = ring;
    }
    return changed;
}

bool CViewElemStorage::ClearStates() {
    CSingleLock lock(m_cs);
    const bool any =
        std::any_of(m_Records->begin(), m_Records->end(), [](const S_MAPOBJECT& o) { return o.ringState != 3; });
    if (!any) return false;
    for (S_MAPOBJECT& o : Mutable()) o.ringState = 3;
    return true;
}

// Planets only. "#n" matches number texts; a text of digits matches the
// number first and then the name; anything else matches names. Names and
// numbers compare ignoring case, whole or as a prefix; a hit whose compared
// text equals the search text comes before the others.
int CViewElemStorage::Find(const QString& text, bool wholeMatch) {
    CSingleLock lock(m_cs);
    m_Hits.clear();
    m_HitCursor = 0;
    if (text.isEmpty()) return 0;
    const bool hashSearch = text.startsWith(u'#');
    if (hashSearch && text.size() < 2) return 0;
    const bool numberSearch = !hashSearch && IsDigits(text);
    std::vector<S_MAPHIT> exact, other;
    for (const S_MAPOBJECT& o : *m_Records) {
        if (!IsPlanetKind(o.kind)) continue;
        const S_MAPHIT hit{o.x, o.y, o.link};
        const QString number = WStringToCString(o.Extra().numberText);
        if (numberSearch) {
            const QString digits = number.mid(1);
            if (Matches(digits, text, wholeMatch)) {
                (digits.compare(text, Qt::CaseInsensitive) == 0 ? exact : other).push_back(hit);
                continue;
            }
        }
        const QString compared = hashSearch ? number : WStringToCString(o.name);
        if (Matches(compared, text, wholeMatch))
            (compared.compare(text, Qt::CaseInsensitive) == 0 ? exact : other).push_back(hit);
    }
    m_Hits = std::move(exact);
    m_Hits.insert(m_Hits.end(), other.begin(), other.end());
    return int(m_Hits.size());
}

bool CViewElemStorage::NextHit(S_MAPHIT& out, bool* wrapped) {
    CSingleLock lock(m_cs);
    if (wrapped) *wrapped = false;
    if (m_HitCursor >= m_Hits.size()) m_HitCursor = 0;
    if (m_Hits.empty()) return false;
    out = m_Hits[m_HitCursor++];
    if (m_HitCursor == m_Hits.size() && wrapped) *wrapped = true;
    return true;
}

bool CViewElemStorage::RefreshSelectionFlags(const S_GAMEKEY& selectionKey, const std::list<S_STORAGELINK>& selection) {
    CSingleLock lock(m_cs);
    if (!(selectionKey == m_Key)) return false;
    const std::set<S_STORAGELINK> chosen(selection.begin(), selection.end());
    // Records shared with a painter or a render result are copied only for a real change.
    const bool any = std::any_of(m_Records->begin(), m_Records->end(),
                                 [&](const S_MAPOBJECT& o) { return o.selected != SelectedBy(o, chosen); });
    if (!any) return true;
    for (S_MAPOBJECT& o : Mutable()) o.selected = SelectedBy(o, chosen);
    return true;
}

S_HITRESULT CViewElemStorage::HitTest(const CMapViewport& view, QPointF client, bool noteEditing) const {
    CSingleLock lock(m_cs);
    const QPointF p = view.ScreenToMap(client);
    const float size = view.MapSize();
    const std::vector<S_MAPOBJECT>& records = *m_Records;
    S_HITRESULT result;
    if (noteEditing) {
        for (size_t i = 0; i < records.size(); ++i) {
            const S_MAPOBJECT& o = records[i];
            if (o.kind != MAPOBJ_NOTE && o.kind != MAPOBJ_NOTE_MARKED) continue;
            const QRectF r = o.shapeRect.normalized();
            if (p.x() >= r.left() && p.y() >= r.top() && p.x() < r.right() && p.y() < r.bottom()) {
                result.index = int(i);
                return result;
            }
        }
        return result;
    }
    float best = size * size;
    for (size_t n = records.size(); n-- > 0;) {
        const S_MAPOBJECT& o = records[n];
        if (!IsHitKind(o.kind)) continue;
        const float d = WrappedDistanceSquared(float(p.x()) - o.x, float(p.y()) - o.y, size);
        if (d <= best) {
            best = d;
            result = S_HITRESULT{int(n), false};
            continue;
        }
        if (o.kind == MAPOBJ_MOVING_PLANET || o.kind == MAPOBJ_MOVING_PLANET_ALT) {
            const float t = WrappedDistanceSquared(float(p.x()) - o.targetX, float(p.y()) - o.targetY, size);
            if (t < best) {
                best = t;
                result = S_HITRESULT{int(n), true};
            }
        }
    }
    return result;
}

S_HITRESULT CViewElemStorage::HitTestNear(const CMapViewport& view, QPointF client, bool noteEditing) const {
    CSingleLock lock(m_cs);
    S_HITRESULT hit = HitTest(view, client, noteEditing);
    if (!hit.Found() || noteEditing) return hit;
    const S_MAPOBJECT& o = (*m_Records)[size_t(hit.index)];
    const QPointF p = view.ScreenToMap(client);
    const float x = hit.onTarget ? o.targetX : o.x, y = hit.onTarget ? o.targetY : o.y;
    if (WrappedDistanceSquared(float(p.x()) - x, float(p.y()) - y, view.MapSize()) > kNearLimitSquared)
        return S_HITRESULT{};
    return hit;
}

std::vector<S_STORAGELINK> CViewElemStorage::PlanetsInBand(const CMapViewport& view, const QRectF& band) const {
    CSingleLock lock(m_cs);
    std::vector<S_STORAGELINK> links;
    if (band.width() <= 1.1920929e-07 || band.height() <= 1.1920929e-07) return links;
    MapTileTransforms tiles;
    QTransform main;
    view.TileTransforms(tiles, main);
    for (const S_MAPOBJECT& o : *m_Records) {
        if (!IsPlanetKind(o.kind)) continue;
        for (const QTransform& t : tiles) {
            const QPointF a = t.map(o.bounds.topLeft()), b = t.map(o.bounds.bottomRight());
            if (band.x() + band.width() > a.x() && a.y() < band.y() + band.height() && band.x() < b.x() &&
                band.y() < b.y())
                links.push_back(o.link);
        }
    }
    return links;
}

S_MAPOBJECT CViewElemStorage::Record(int index) const {
    CSingleLock lock(m_cs);
    if (index < 0 || size_t(index) >= m_Records->size()) return S_MAPOBJECT{};
    return (*m_Records)[size_t(index)];
}

size_t CViewElemStorage::Count() const {
    CSingleLock lock(m_cs);
    return m_Records->size();
}

MapRecordsPtr CViewElemStorage::Shared() const {
    CSingleLock lock(m_cs);
    return m_Records;
}

S_GAMEKEY CViewElemStorage::Key() const {
    CSingleLock lock(m_cs);
    return m_Key;
}
