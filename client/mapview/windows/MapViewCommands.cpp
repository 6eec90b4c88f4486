/*
 * Answers for each command id whether it is enabled or checked, and carries it out on the map
 * view. Execute asks IsEnabled first, then passes the command to the viewport, pointer, notes,
 * picks, strip, panels or menus. Commands that leave the map go to HandOver, which reads the
 * selection and emits a signal with the data. An id without a case of its own is looked up as a
 * map switch, whose bit in the view's mode is shown by IsChecked and flipped by Execute.
 */
#include "client/mapview/windows/MapViewCommands.h"

#include <QCursor>

#include "client/mapview/MapCommands.h"
#include "client/mapview/MapDocument.h"
#include "client/mapview/MapSelection.h"
#include "client/mapview/MapSettings.h"
#include "client/mapview/windows/ZELKView.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/widgets/WindowHelpers.h"

CMapViewCommands::CMapViewCommands(CZELKView& map, IMapDocument& document) : m_Map(map), m_Doc(document) {}

void CMapViewCommands::ZoomBy(bool in) {
    CMapViewport& view = m_Map.Viewport();
    // The tip is hidden before the zoom, as the map moves away beneath it.
    m_Map.Input().HideTip();
    const float scale = in ? view.ZoomIn(m_Map.Mode().zoomStep) : view.ZoomOut(m_Map.Mode().zoomStep);
    // The pointer gets the scale the viewport returned before PositionChanged announces the new
    // position.
    m_Map.Pointer().ScaleChangedByZoom(scale);
    m_Map.PositionChanged();
}

bool CMapViewCommands::IsEnabled(int command) const {
    switch (command) {
        case MAPCMD::ZOOM_TO_FIT:
            return m_Map.Viewport().MapSize() > 0;
        case MAPCMD::ROUTE_PICK:
        case MAPCMD::HYPERCAST_ONE:
        case MAPCMD::HYPERCAST_MANY:
        case MAPCMD::MOVE_TARGET:
            // These commands start a pick with the pointer, so they have to wait until no other
            // gesture is running.
            return m_Map.Pointer().Mode() == MAPMODE::IDLE;
        case MAPCMD::PLANETS_TO_VIEW:
        case MAPCMD::PLANETS_TO_VIEW_2:
        case MAPCMD::OWNERS_TO_MAIL:
        case MAPCMD::BATTLES_TO_VIEWER:
        case MAPCMD::BATTLE_TO_SIMULATOR:
        case MAPCMD::BATTLE_TO_SIMULATOR_2:
        case MAPCMD::GROUPS_TO_SIMULATOR:
        case MAPCMD::RACE_COLOURS:
        case MAPCMD::EDIT_LINE_ONE:
        case MAPCMD::EDIT_LINE_SEVERAL:
        case MAPCMD::EDIT_LINE_NONE:
        case MAPCMD::ZOOM_IN:
        case MAPCMD::ZOOM_OUT:
        case MAPCMD::OBJECTS_GROW:
        case MAPCMD::OBJECTS_SHRINK:
        case MAPCMD::RESET_STATUS_LINES:
        case MAPCMD::GLIDE:
        case MAPCMD::FIND:
        case EDITCMD::Find:
        case MAPCMD::NOTE_EDITING:
            return true;
        case MAPCMD::NOTE_TEXT_TOOL:
        case MAPCMD::NOTE_ARROW_TOOL:
            // The note tools can be chosen only while notes are being edited.
            return m_Map.Notes().Editing() == 1;
        case MAPMENU::RENAME:
        case MAPMENU::PRODUCTION:
        case MAPMENU::CANCEL_CAP:
        case MAPMENU::CANCEL_MAT:
        case MAPMENU::CANCEL_COL:
        case MAPMENU::PEACE:
        case MAPMENU::WAR:
            return IsMapMenuItemEnabled(command, m_Map.Menus().MenuState());
        default:
            // A design command counts from FIRST_DESIGN: FIRST_DESIGN + 2 needs at least three
            // design names, and the menu must allow it too. An id that is neither a design nor a
            // switch is disabled.
            if (command >= MAPMENU::FIRST_DESIGN && command <= MAPMENU::LAST_DESIGN)
                return size_t(command - MAPMENU::FIRST_DESIGN) < m_Map.Menus().DesignNames().size() &&
                       IsMapMenuItemEnabled(command, m_Map.Menus().MenuState());
            return FindMapSwitch(command) != nullptr;
    }
}

bool CMapViewCommands::IsChecked(int command) const {
    const int editing = m_Map.Notes().Editing();
    if (command == MAPCMD::NOTE_EDITING) return editing == 1;
    if (command == MAPCMD::NOTE_TEXT_TOOL) return editing == 1 && m_Map.Notes().Tool().Tool() == CMapNotesTool::TEXT;
    if (command == MAPCMD::NOTE_ARROW_TOOL) return editing == 1 && m_Map.Notes().Tool().Tool() == CMapNotesTool::ARROW;
    const S_MAPSWITCH* s = FindMapSwitch(command);
    // An id that is no switch reads as unchecked.
    return s && m_Map.Mode().Bit(s->byte, s->bit);
}

bool CMapViewCommands::Execute(int command) {
    // The check is repeated here, so a caller that did not ask IsEnabled cannot run a disabled
    // command. A false result means that nothing was started.
    if (!IsEnabled(command)) return false;
    switch (command) {
        case MAPCMD::ZOOM_IN:
            ZoomBy(true);
            return true;
        case MAPCMD::ZOOM_OUT:
            ZoomBy(false);
            return true;
        case MAPCMD::OBJECTS_GROW:
        case MAPCMD::OBJECTS_SHRINK:
            // Growing multiplies by 1 / 0.9, about 1.111, the inverse of shrinking, so one step
            // each way returns to the starting factor apart from rounding.
            m_Map.Canvas().SetObjectsFactor(m_Map.Canvas().ObjectsFactor() *
                                            (command == MAPCMD::OBJECTS_GROW ? float(1.0 / 0.9) : 0.9f));
            m_Map.Renderer().RequestRebuild();
            return true;
        case MAPCMD::ZOOM_TO_FIT:
            m_Map.Viewport().ZoomToFit();
            m_Map.PositionChanged();
            return true;
        case MAPCMD::RESET_STATUS_LINES:
            m_Map.Strip().ResetLines();
            // ResetLines leaves no line on show; the requested status lets the strip choose and
            // evaluate one again.
            m_Map.Renderer().RequestStatus();
            return true;
        case MAPCMD::ROUTE_PICK:
            return m_Map.Picks().StartPlanetPick(MAPPICK::ROUTE);
        case MAPCMD::HYPERCAST_ONE:
            return m_Map.Picks().StartPlanetPick(MAPPICK::HYPERCAST_ONE);
        case MAPCMD::HYPERCAST_MANY:
            return m_Map.Picks().StartPlanetPick(MAPPICK::HYPERCAST_MANY);
        case MAPCMD::GLIDE:
            // The command may come from a key, so the target is the cursor's present place, turned
            // into the map's coordinates.
            m_Map.Pointer().Glide(m_Map.mapFromGlobal(QCursor::pos()));
            return true;
        case MAPCMD::FIND:
        case EDITCMD::Find:
            return m_Map.Panels().Open(1);
        case MAPCMD::NOTE_EDITING:
            m_Map.Notes().ToggleEditing();
            return true;
        case MAPCMD::NOTE_TEXT_TOOL:
            m_Map.Notes().Tool().ToggleTextTool();
            return true;
        case MAPCMD::NOTE_ARROW_TOOL:
            m_Map.Notes().Tool().ChooseArrowTool();
            return true;
        case MAPCMD::MOVE_TARGET:
            return m_Map.Picks().StartMoveTargetPick();
        case MAPCMD::PLANETS_TO_VIEW:
        case MAPCMD::PLANETS_TO_VIEW_2:
        case MAPCMD::OWNERS_TO_MAIL:
        case MAPCMD::BATTLES_TO_VIEWER:
        case MAPCMD::BATTLE_TO_SIMULATOR:
        case MAPCMD::BATTLE_TO_SIMULATOR_2:
        case MAPCMD::GROUPS_TO_SIMULATOR:
            return HandOver(command);
        case MAPCMD::RACE_COLOURS:
            RaceColours();
            return true;
        case MAPCMD::EDIT_LINE_ONE:
            m_Map.Strip().EditLine(0);
            return true;
        case MAPCMD::EDIT_LINE_SEVERAL:
            m_Map.Strip().EditLine(1);
            return true;
        case MAPCMD::EDIT_LINE_NONE:
            m_Map.Strip().EditLine(2);
            return true;
        case MAPMENU::RENAME:
        case MAPMENU::PRODUCTION:
        case MAPMENU::CANCEL_CAP:
        case MAPMENU::CANCEL_MAT:
        case MAPMENU::CANCEL_COL:
        case MAPMENU::PEACE:
        case MAPMENU::WAR:
            return m_Map.Menus().RunMenuCommand(command);
        default:
            if (command >= MAPMENU::FIRST_DESIGN && command <= MAPMENU::LAST_DESIGN)
                return m_Map.Menus().RunMenuCommand(command);
            // Ids without a case go on to the switch table below.
            break;
    }
    const S_MAPSWITCH* s = FindMapSwitch(command);
    if (!s) return false;
    m_Map.Mode().Toggle(s->byte, s->bit);
    // The canvas gets the changed settings before the map is invalidated, so the redraw already
    // follows the flipped bit.
    m_Map.Canvas().PushSettings();
    m_Map.Invalidate(true);
    return true;
}

// Returns true only if a signal was emitted; an unsuitable selection or a missing database gives
// false.
bool CMapViewCommands::HandOver(int command) {
    std::list<S_STORAGELINK> selection;
    const S_GAMEKEY key = m_Doc.GetSelection(selection);
    // Handled before the check for an empty selection, so the groups signal goes out even with
    // nothing selected.
    if (command == MAPCMD::GROUPS_TO_SIMULATOR) {
        emit groupsToSimulator(selection, key);
        return true;
    }
    if (selection.empty()) return false;
    if (command == MAPCMD::BATTLE_TO_SIMULATOR || command == MAPCMD::BATTLE_TO_SIMULATOR_2) {
        // Only the first selected object is sent. The number tells the two simulator commands
        // apart: 0 for the first, 1 for the second.
        emit battleToSimulator(selection.front(), command == MAPCMD::BATTLE_TO_SIMULATOR ? 0 : 1, key);
        return true;
    }
    if (command == MAPCMD::BATTLES_TO_VIEWER) {
        // The viewer takes exactly one object; two selected ones are refused, not cut down to the
        // first.
        if (selection.size() != 1) return false;
        emit battlesToViewer(selection.front(), key);
        return true;
    }
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_Doc.GetRegistry();
    // Either the registry or the turn's database may be absent; both cases end in a null pointer
    // and false.
    AUTO::CSmartPtr<CGameDB> db = registry ? registry->Find(key) : AUTO::CSmartPtr<CGameDB>();
    if (!db) return false;
    if (command == MAPCMD::OWNERS_TO_MAIL) {
        const std::u16string names = CollectOwnerNames(*db, selection);
        if (names.empty()) return false;
        emit ownersToMail(QString::fromStdU16String(names));
        return true;
    }
    // Only the two planet commands get this far. A selection in which no planet is found sends
    // nothing.
    std::vector<DROP::S_DROPPLANET> planets = ReadSelectedPlanets(*db, selection);
    if (planets.empty()) return false;
    emit planetsToPlanetsView(std::move(planets), key);
    return true;
}

void CMapViewCommands::ApplyRaceColour(const std::vector<std::pair<std::u16string, int32_t>>& races, COLORREF color) {
    // The relation is turned around for the document: any value other than 0 is passed as 0, and 0
    // as 1. The map is updated once after the loop, not for each race.
    for (const auto& [race, relation] : races) m_Doc.SetRaceColor(race, relation != 0 ? 0 : 1, color);
    m_Map.OnDocumentUpdate();
}

void CMapViewCommands::RaceColours() {
    std::list<S_STORAGELINK> selection;
    const S_GAMEKEY key = m_Doc.GetSelection(selection);
    if (selection.empty()) return;
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_Doc.GetRegistry();
    AUTO::CSmartPtr<CGameDB> db = registry ? registry->Find(key) : AUTO::CSmartPtr<CGameDB>();
    if (!db) return;
    const auto races = CollectSelectedRaces(*db, selection);
    if (races.empty()) return;
    COLORREF friendly = 0, hostile = 0;
    m_Doc.GetRaceColors(races.front().first, friendly, hostile);
    // The dialog starts from the first race's colour for its own relation: friendly if that is not
    // 0, else hostile. The colour chosen then goes to every selected race, each under its own
    // relation.
    const COLORREF start = races.front().second != 0 ? friendly : hostile;
    COLORREF chosen = start;
    // The dialog writes its result into chosen; if it returns false, no colour is changed.
    if (ChooseColorWithCustomColors(chosen, &m_Map)) ApplyRaceColour(races, chosen);
}
