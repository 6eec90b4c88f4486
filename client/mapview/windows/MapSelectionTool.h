#pragma once
// CMapSelectionTool: how the map window chooses objects in the document's selection: a
// click, a click with Ctrl, a band, the search panel's hits and another window's "show
// this planet"; the selection carried across a change of the turn on show; and the track
// of the object the pointer last followed. Owned by the map window; user-interface thread only.
#include <QObject>
#include <QString>
#include <list>
#include <vector>

#include "client/mapview/MapObject.h"
#include "client/script/GameKey.h"

class CZELKView;
class IMapDocument;

class CMapSelectionTool : public QObject {
    Q_OBJECT
public:
    CMapSelectionTool(CZELKView& map, IMapDocument& document);

    // The search panel's text ("#n" and whole numbers match exactly) and the next hit.
    int Search(const QString& text, bool wholeMatch = false);
    bool ShowNextHit();
    // Shows a planet by its "#number" for another view.
    bool ShowPlanet(const QString& numberText);

    // The pointer's choices: the clicked record alone, the record in or out, a band's records.
    void SelectClicked(const S_MAPOBJECT& record);
    void ToggleSelection(const S_MAPOBJECT& record);
    void AddToSelection(const std::vector<S_STORAGELINK>& links);
    // A planet near the client point that is not selected yet becomes the selection (true);
    // only a planet near the point counts, never a far one.
    bool SelectPlanetNear(QPoint at);

    // The selection is carried across a change of the turn on show: call before and after.
    void BeforeTurnChange();
    void AfterTurnChange();

    // The object whose track is drawn, and how (the record's kind).
    void TrackObject(const S_MAPOBJECT& record);
    void ClearTrack() { m_TrackedObject.Clear(); }
    const S_STORAGELINK& TrackedObject() const { return m_TrackedObject; }
    int TrackStyle() const { return m_TrackStyle; }

private:
    CZELKView& m_Map;
    IMapDocument& m_Doc;
    S_STORAGELINK m_TrackedObject;
    int m_TrackStyle = 0;
    S_GAMEKEY m_CarriedKey;
    std::list<S_STORAGELINK> m_Carried;
};
