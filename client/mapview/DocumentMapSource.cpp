/*
 * Serves a map window and its render thread by passing each call to the matching part of the game
 * document and converting between the document's types and the map's. Notes are plain conversions
 * in both directions, with a revision number that tells a reader when to copy them again. Script
 * marks are handed out as differences instead, which is why m_Taken, the only state kept here
 * besides the document reference, remembers the last set taken.
 */
#include "client/mapview/DocumentMapSource.h"

#include <cmath>

#include "client/document/DocumentData.h"
#include "client/document/DocumentDescriptions.h"
#include "client/document/DocumentGameData.h"
#include "client/document/DocumentNotes.h"
#include "client/document/DocumentOrders.h"
#include "client/document/DocumentPaths.h"
#include "client/document/DocumentScript.h"
#include "client/document/DocumentSelection.h"
#include "client/document/GameParts.h"

AUTO::CSmartPtr<CGameDBRegistry> CDocumentMapSource::GetRegistry() { return m_Doc.GameData().Registry(); }

S_GAMEKEY CDocumentMapSource::GetCurrentGameKey() { return m_Doc.Selection().Key(); }

S_GAMEKEY CDocumentMapSource::GetSelection(std::list<S_STORAGELINK>& selection) {
    std::list<S_SELECTIONITEM> items;
    // Key and items come from one call, so the links belong to the turn that is returned with
    // them.
    const S_GAMEKEY key = m_Doc.Selection().Get(items);
    selection.clear();
    for (const S_SELECTIONITEM& item : items) selection.push_back(item.link);
    return key;
}

namespace {
// The document keeps a note as a map item: its flags in the value, its text in
// the label, its position and extent in the two points.
S_MAPNOTE NoteOfItem(int32_t id, const S_MAPITEM& item) {
    // The id is the key of the document's map and not part of the item, so it is passed in. The
    // second point holds an extent, not a corner: a note at (10, 20) measuring 30 by 5 has x2 = 30
    // and y2 = 5.
    S_MAPNOTE note;
    note.id = id;
    note.kind = item.kind;
    note.flags = uint8_t(item.value);
    note.text = item.label;
    note.x = item.x1;
    note.y = item.y1;
    note.width = item.x2;
    note.height = item.y2;
    return note;
}

// The inverse of NoteOfItem, without the id, which UpdateNote passes separately.
S_MAPITEM ItemOfNote(const S_MAPNOTE& note) {
    S_MAPITEM item;
    item.kind = uint8_t(note.kind);
    item.value = note.flags;
    item.label = note.text;
    item.x1 = note.x;
    item.y1 = note.y;
    item.x2 = note.width;
    item.y2 = note.height;
    return item;
}
}  // namespace

void CDocumentMapSource::TakeChangedAnnotations(std::map<int32_t, S_MAPRULERESULT>& out) {
    // Builds the present set first, then reports its differences from m_Taken. With 3:a and 5:b
    // taken before and 3:a and 7:c now, out receives 7:c and an empty entry for 5. Entries already
    // in out are not cleared.
    std::map<int32_t, S_MAPRULERESULT> now;
    for (const auto& [number, mark] : m_Doc.Data().GetPlanetMarks()) {
        // A mark's display block: its text, and its second colour (0xFFRRGGBB) as the annotation colour.
        S_MAPRULERESULT& entry = now[number];
        entry.text = mark.text;
        // Only a fully opaque value counts as a colour; with any other top byte colorB keeps its
        // default.
        if (mark.colors[1] >> 24 == 0xFF) entry.colorB = int32_t(mark.colors[1]);
    }
    // Held over both comparisons and the replacement, so two callers cannot compare with the same
    // old set and both take the same change.
    std::lock_guard lock(m_TakenLock);
    for (const auto& [number, entry] : now) {
        const auto was = m_Taken.find(number);
        if (was == m_Taken.end() || !(was->second == entry)) out[number] = entry;
    }
    // Has to run before m_Taken is replaced, as the old set is the only trace of a mark that was
    // removed.
    for (const auto& [number, entry] : m_Taken)
        if (!now.count(number)) out[number] = S_MAPRULERESULT();
    m_Taken = std::move(now);
}

float CDocumentMapSource::GetMapScale() {
    // A scale that no import could give (not positive, not a number) draws objects as on a new map.
    const float scale = m_Doc.Data().GetPlanetScale();
    // A NaN already fails the first comparison; isfinite is there for positive infinity.
    return scale > 0 && std::isfinite(scale) ? scale : 1.0f;
}

uint64_t CDocumentMapSource::NotesRevision() { return m_Doc.Notes().Revision(); }

uint64_t CDocumentMapSource::CopyNotes(std::vector<S_MAPNOTE>& notes) {
    uint64_t revision = 0;
    // The revision comes from the same call as the copy. Asking NotesRevision separately could
    // pair these notes with the number of a later change.
    const std::map<int32_t, S_MAPITEM> items = m_Doc.Notes().Copy(&revision);
    notes.clear();
    notes.reserve(items.size());
    // Items of kinds other than 1 and 2 are left out, so the result may be shorter than the space
    // reserved.
    for (const auto& [id, item] : items)
        if (item.kind == 1 || item.kind == 2) notes.push_back(NoteOfItem(id, item));
    return revision;
}

int32_t CDocumentMapSource::AddNote(int32_t kind, float x, float y, float width, float height) {
    return m_Doc.Notes().Add(kind, x, y, width, height);
}

bool CDocumentMapSource::FindNote(int32_t id, S_MAPNOTE& note) {
    const std::optional<S_MAPITEM> item = m_Doc.Notes().Find(id);
    // The caller's note stays untouched when the id is unknown.
    if (!item) return false;
    note = NoteOfItem(id, *item);
    return true;
}

bool CDocumentMapSource::UpdateNote(const S_MAPNOTE& note) { return m_Doc.Notes().Update(note.id, ItemOfNote(note)); }

bool CDocumentMapSource::RemoveNote(int32_t id) { return m_Doc.Notes().Remove(id); }

bool CDocumentMapSource::GetRaceColors(const std::u16string& race, COLORREF& friendly, COLORREF& hostile) {
    // The first of the race's colour pairs: friendly planets, then hostile ones.
    const S_RACECOLORS colors = m_Doc.Descriptions().GetRaceColors(race, false);
    friendly = colors.colors[0];
    hostile = colors.colors[1];
    return true;
}

std::u16string CDocumentMapSource::GameName() { return m_Doc.Paths().GetGameName(); }

void CDocumentMapSource::FillScriptContext(VARIABLE_SCOPE& scope) { m_Doc.Script().FillScriptContext(scope); }

void CDocumentMapSource::SelectObject(const S_STORAGELINK& link, const S_GAMEKEY& key) {
    m_Doc.Selection().SelectOne(link, key);
}

void CDocumentMapSource::ToggleSelection(const S_STORAGELINK& link, const S_GAMEKEY& key) {
    m_Doc.Selection().Toggle(link, key);
}

void CDocumentMapSource::AddToSelection(const std::vector<S_STORAGELINK>& links) {
    std::list<S_SELECTIONITEM> items;
    for (const S_STORAGELINK& link : links) items.push_back(S_SELECTIONITEM{link, {}});
    m_Doc.Selection().Add(items);
}

void CDocumentMapSource::SetRaceColor(const std::u16string& race, int which, COLORREF color) {
    // Only the pair that the map's GetRaceColors reads can be set; another index is ignored.
    if (which < 0 || which > 1) return;
    // The whole record is read and written back, so the race's other colours survive the change of
    // one.
    S_RACECOLORS colors = m_Doc.Descriptions().GetRaceColors(race, false);
    colors.colors[which] = color;
    m_Doc.Descriptions().SetColors(race, colors);
}

bool CDocumentMapSource::PostOrders(const S_GAMEKEY& key, const std::u16string& text) {
    // Empty text is refused before the document's orders are touched.
    return !text.empty() && m_Doc.Orders().PostOrders(key, text);
}
