#pragma once
// What the tables' own mode panels edit, without a window: the values of the
// mode records of the groups, incoming groups, planets, races and ship types
// views as their panels show them, the access a view gives its panel, and the
// rules that enable the panels' controls. Plain values; UI thread.
#include <QString>
#include <QStringList>

#include "client/foundation/ViewIds.h"

// The view command ids of the frames the panels look at.
constexpr int kPlanetsFrameCommand = VIEWID::Planets;
constexpr int kTypesFrameCommand = VIEWID::ShipCalculator;

struct S_GROUPSMODEVALUES {
    // 0 all groups, 1 the current race's, 2 origin or destination owned by the
    // group's race, 3 dominated by it, 4 the groups of RaceName.
    int raceFilter = 0;
    QString raceName;
    bool showOwnAlways = false;
    bool colorOtherRaces = false;
    bool groupTotals = true;
    bool filterBySelection = true;
    bool hideLightGroups = false;
    bool markInOrbit = false;
    int reachTurns = 0;  // 0 or more
    bool operator==(const S_GROUPSMODEVALUES&) const = default;
};

struct S_INCOMINGMODEVALUES {
    bool first = false, second = false;
    bool operator==(const S_INCOMINGMODEVALUES&) const = default;
};

struct S_PLANETSMODEVALUES {
    QString raceName;
    bool first = false, second = false, raceFlag = false, fourth = false;
    bool operator==(const S_PLANETSMODEVALUES&) const = default;
};

struct S_RACESMODEVALUES {
    bool first = false, second = false, third = false;
    int turns = 1;
    bool operator==(const S_RACESMODEVALUES&) const = default;
};

struct S_TYPESMODEVALUES {
    QString raceName;
    bool raceFlag = false, second = false, third = false, fourth = false;
    float value = 1.0f;
    int target = 0;  // 0 none, 1 to races, 2 to planets
    bool operator==(const S_TYPESMODEVALUES&) const = default;
};

// What a view with its own panel gives the panel. The view outlives its panel.
template <class Values>
class IModeAccess {
public:
    virtual ~IModeAccess() = default;
    // A copy of the view's current mode.
    virtual Values Mode() const = 0;
    // The view's mode setter: the changed copy becomes the view's mode, its
    // state is saved and every view of the table in the document takes it.
    virtual void SetMode(const Values& values) = 0;
    // The race names of the document's current turn database (none when it cannot be read).
    virtual QStringList RaceNames() const { return {}; }
    // The view command id of the frame the view lives in (0: none of note).
    virtual int FrameCommandId() const { return 0; }
};

struct S_GROUPSPANELSTATE {
    bool raceName = false;          // the race drop-down
    bool showOwnAlways = false;     // "own groups always"
    bool selectionFilters = false;  // the race filters 2 and 3 (they need the selection)
    bool reachTurns = false;
    bool filterBySelection = false;
    bool operator==(const S_GROUPSPANELSTATE&) const = default;
};
S_GROUPSPANELSTATE GroupsPanelState(const S_GROUPSMODEVALUES& shown, int frameCommandId);
// The selection filter switched; switched off, the race filters that need it fall back to all groups.
S_GROUPSMODEVALUES WithFilterBySelection(S_GROUPSMODEVALUES values, bool on);

struct S_TYPESPANELSTATE {
    bool raceName = false, value = false, target = false, fourth = false, second = false, raceFlag = false;
    bool operator==(const S_TYPESPANELSTATE&) const = default;
};
S_TYPESPANELSTATE TypesPanelState(const S_TYPESMODEVALUES& shown, int frameCommandId);
// What the ship types panel shows at first: in the ship types frames the
// second flag shows cleared; outside them the fourth flag is cleared.
S_TYPESMODEVALUES TypesPanelStart(S_TYPESMODEVALUES values, int frameCommandId);

// A spin step of a number that never goes below minimum.
inline int StepNumber(int value, int step, int minimum) { return value + step < minimum ? minimum : value + step; }
