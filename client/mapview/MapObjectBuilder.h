#pragma once
// Builds the full list of map objects of one turn database: damages,
// planets with their two radius records, the races' groups in space with
// their courses, unidentified groups and their tracks, incoming groups,
// cargo routes, planet links, areas, race hypocentres and the user's notes,
// in that order, each laid out by MapLayout.
//
// Takes the database's lock while it reads the file (not for the notes).
// Runs on the caller's thread, which lays out the groups' records together
// with helpers of the global thread pool (alone when it is a thread of that
// pool); the records are the same either way. The measurer, the colour
// callback and the cancel test are called on the caller's thread only; the
// cancel test is asked about once per record, and a cancelled build returns
// false with the result partly filled.
#include <functional>
#include <vector>

#include "client/foundation/SmartPtr.h"
#include "client/mapview/MapLayout.h"
#include "client/mapview/MapObject.h"

class CGameDB;

struct S_MAPBUILDINPUT {
    bool noWrap = false;      // the game's option 0x4
    float docScale = 1;       // the document's map scale
    int32_t objectsSize = 5;  // the ObjectsSize setting
    ITextMeasurer* measurer = nullptr;
    float flagFactor = 1;
    std::map<int32_t, S_COLORITEM> colors;
    bool documentRaceColors = false;
    std::function<bool(const std::u16string& race, COLORREF& friendly, COLORREF& hostile)> raceColors;
    // Called after the database's passes, with its lock released; false when
    // the notes changed since the build began (the build is then thrown away).
    std::function<bool(std::vector<S_MAPNOTE>& notes)> notes;
    std::function<bool()> cancelled;
};

enum class EMapBuild { Done, Cancelled, NotesChanged };

// Fills result (objects, tracks, map size; the key is the caller's) from the
// database. ctx receives the layout context the build used, for later rule
// and annotation passes over the same records.
EMapBuild BuildMapObjects(CGameDB& db, const S_MAPBUILDINPUT& input, S_MAPRENDERRESULT& result,
                          S_MAPLAYOUTCONTEXT& ctx);
