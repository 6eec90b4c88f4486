#pragma once
// The player's notes on the star map (text notes and arrows), kept with the
// game's file. A note is kept as a map item: kind 1 text or 2 arrow, the value
// its flags (bit 0 being edited or empty, bit 1 marked), the label its text,
// the first point its position and the second its extent (an arrow's vector).
// Every change moves the notes' revision on, which the map's render threads
// watch, and counts as a change of the game's file. Any thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "client/document/DocumentRecords.h"
#include "client/foundation/ObjectLock.h"

class CDocumentNotes {
public:
    // modified runs after every change.
    explicit CDocumentNotes(std::function<void()> modified) : m_Modified(std::move(modified)) {}
    CDocumentNotes(const CDocumentNotes&) = delete;
    CDocumentNotes& operator=(const CDocumentNotes&) = delete;

    // A new note with the next id: flag bit 0 set, an empty text.
    int32_t Add(int32_t kind, float x, float y, float width, float height);
    // The note of the id; nothing when the store does not hold it (a note is never made by a look-up).
    std::optional<S_MAPITEM> Find(int32_t id) const;
    // Replaces a held note; false for an id the store does not hold.
    bool Update(int32_t id, const S_MAPITEM& note);
    bool Remove(int32_t id);
    // Every note by id; revision (when given) receives the revision of the copy.
    std::map<int32_t, S_MAPITEM> Copy(uint64_t* revision = nullptr) const;
    uint64_t Revision() const { return m_Revision.load(); }

    // The game's file stores and restores the notes with their id counter.
    friend struct S_DOCFILEBLOCKS;

private:
    std::function<void()> m_Modified;
    CLockedMap<int32_t, S_MAPITEM> m_Items;
    int32_t m_NextId = 0;  // under the lock of m_Items
    std::atomic<uint64_t> m_Revision{1};
};
