/*
 * Works out, from the values a panel shows and the frame it sits in, which controls are enabled
 * and which flags must change together. The functions are pure: they take values, return new ones
 * and keep no state.
 */
#include "client/tables/ModePanelRules.h"

namespace {
bool IsTypesFrame(int frame) { return frame == kTypesFrameCommand || frame == kPlanetsFrameCommand; }
}  // namespace

S_GROUPSPANELSTATE GroupsPanelState(const S_GROUPSMODEVALUES& shown, int frameCommandId) {
    const bool planetsFrame = frameCommandId == kPlanetsFrameCommand;
    S_GROUPSPANELSTATE state;
    state.raceName = shown.raceFilter == 4;
    // Race filters 2, 3 and 4 enable this box; 0 and 1 do not.
    state.showOwnAlways = shown.raceFilter > 1;
    state.selectionFilters = shown.filterBySelection;
    state.reachTurns = shown.filterBySelection && !planetsFrame;
    state.filterBySelection = !planetsFrame;
    return state;
}

S_GROUPSMODEVALUES WithFilterBySelection(S_GROUPSMODEVALUES values, bool on) {
    values.filterBySelection = on;
    // With raceFilter 3, switching off gives 0; a filter of 4 stays, as it does not depend on the
    // selection.
    if (!on && (values.raceFilter == 2 || values.raceFilter == 3)) values.raceFilter = 0;
    return values;
}

S_TYPESPANELSTATE TypesPanelState(const S_TYPESMODEVALUES& shown, int frameCommandId) {
    const bool special = IsTypesFrame(frameCommandId), planetsFrame = frameCommandId == kPlanetsFrameCommand;
    S_TYPESPANELSTATE state;
    state.raceName = shown.raceFlag && !shown.fourth;
    state.value = shown.second || (shown.fourth && shown.target == 2);
    state.target = special && !planetsFrame && !shown.raceFlag && !shown.second && shown.fourth;
    // The fourth flag and the race flag each disable the other's box while set.
    state.fourth = special && !planetsFrame && !shown.raceFlag && !shown.second;
    state.second = !special;
    state.raceFlag = !shown.fourth && !planetsFrame;
    return state;
}

// Clears the flag whose box TypesPanelState disables in this frame. A second flag left set in a
// types frame would keep the fourth box disabled, with no way to clear it from the panel.
S_TYPESMODEVALUES TypesPanelStart(S_TYPESMODEVALUES values, int frameCommandId) {
    if (IsTypesFrame(frameCommandId))
        values.second = false;
    else
        values.fourth = false;
    return values;
}
