/*
 * Turns clicks, bands, hovering and search hits into changes of the document's selection, and then
 * has the map window react through OnSelectionChanged. Clicks and hovering call it directly; hits,
 * bands and a carried selection post it to the event loop. A turn change needs BeforeTurnChange
 * while the old turn is still on show and AfterTurnChange once the new one is, with the remembered
 * links kept here in between.
 */
#include "client/mapview/windows/MapSelectionTool.h"

#include <QApplication>
#include <QTimer>

#include "client/mapview/MapDocument.h"
#include "client/mapview/MapSelection.h"
#include "client/mapview/windows/ZELKView.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"

CMapSelectionTool::CMapSelectionTool(CZELKView& map, IMapDocument& document) : m_Map(map), m_Doc(document) {}

int CMapSelectionTool::Search(const QString& text, bool wholeMatch) {
    const QString t = text.trimmed();
    // A leading # asks for a whole match even when the caller did not.
    const int hits = m_Map.Store().Find(t, wholeMatch || t.startsWith(u'#'));
    if (hits == 0) {
        QApplication::beep();
        return 0;
    }
    ShowNextHit();
    return hits;
}

bool CMapSelectionTool::ShowPlanet(const QString& numberText) {
    return m_Map.Store().Find(numberText.trimmed(), true) > 0 && ShowNextHit();
}

bool CMapSelectionTool::ShowNextHit() {
    CViewElemStorage& store = m_Map.Store();
    S_MAPHIT hit;
    bool last = false;
    if (!store.NextHit(hit, &last)) return false;
    // The beep marks the end of a list of several hits; a single hit is shown without it.
    if (last && store.Hits().size() > 1) QApplication::beep();
    m_Map.Viewport().CentreOn(QPointF(hit.x, hit.y));
    m_Map.Pointer().SetSelectionPoint(QPointF(hit.x, hit.y));
    m_Doc.SelectObject(hit.link, store.Key());
    // Runs from the event loop, after the current handler. With the map as context object the call
    // is dropped if the map is destroyed first.
    QTimer::singleShot(0, &m_Map, &CZELKView::OnSelectionChanged);
    m_Map.Invalidate(true);
    return true;
}

void CMapSelectionTool::SelectClicked(const S_MAPOBJECT& record) {
    m_Doc.SelectObject(record.link, m_Map.Store().Key());
    m_Map.OnSelectionChanged();
}

void CMapSelectionTool::ToggleSelection(const S_MAPOBJECT& record) {
    m_Doc.ToggleSelection(record.link, m_Map.Store().Key());
    m_Map.OnSelectionChanged();
}

void CMapSelectionTool::AddToSelection(const std::vector<S_STORAGELINK>& links) {
    std::vector<S_STORAGELINK> unique;
    for (const S_STORAGELINK& l : links)
        if (std::find(unique.begin(), unique.end(), l) == unique.end()) unique.push_back(l);
    m_Doc.AddToSelection(unique);
    QTimer::singleShot(0, &m_Map, &CZELKView::OnSelectionChanged);
}

bool CMapSelectionTool::SelectPlanetNear(QPoint at) {
    CViewElemStorage& store = m_Map.Store();
    const S_HITRESULT hit = store.HitTestNear(m_Map.Viewport(), QPointF(at), false);
    if (!hit.Found() || hit.onTarget) return false;
    const S_MAPOBJECT o = store.Record(hit.index);
    // A planet already selected changes nothing, so a pointer resting on it during a pick does not
    // notify the map at every move.
    if (o.kind != MAPOBJ_PLANET || o.selected) return false;
    m_Doc.SelectObject(o.link, store.Key());
    m_Map.OnSelectionChanged();
    return true;
}

void CMapSelectionTool::TrackObject(const S_MAPOBJECT& record) {
    m_TrackedObject = record.link;
    m_TrackStyle = record.kind;
}

void CMapSelectionTool::BeforeTurnChange() {
    m_Carried.clear();
    m_CarriedKey = m_Doc.GetSelection(m_Carried);
}

void CMapSelectionTool::AfterTurnChange() {
    if (m_Carried.empty()) return;
    const S_GAMEKEY current = m_Doc.GetCurrentGameKey();
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_Doc.GetRegistry();
    if (!registry) return;
    AUTO::CSmartPtr<CGameDB> now = registry->Find(current), before = registry->Find(m_CarriedKey);
    // Either turn not open: the remembered selection waits for the next change.
    if (!now || !before) return;
    // The links belong to the old turn, so CarrySelection needs both databases to turn them into
    // links for the new one.
    const std::list<S_STORAGELINK> carried = CarrySelection(*now, *before, m_Carried);
    m_Doc.AddToSelection(std::vector<S_STORAGELINK>(carried.begin(), carried.end()));
    // Cleared only after it has been carried, so a second call does not add the same objects
    // again.
    m_Carried.clear();
    QTimer::singleShot(0, &m_Map, &CZELKView::OnSelectionChanged);
}
