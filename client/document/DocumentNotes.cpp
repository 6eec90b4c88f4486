/*
 * Notes live in a map by id under the map's own lock. A change that takes effect raises the
 * revision while that lock is held and calls m_Modified only after it is released, so the callback
 * may read the notes again. Callers work on copies: Find a note, alter it and hand it to Update,
 * where the last writer wins.
 */
#include "client/document/DocumentNotes.h"

int32_t CDocumentNotes::Add(int32_t kind, float x, float y, float width, float height) {
    S_MAPITEM note;
    note.kind = uint8_t(kind);
    note.value = 1;  // being edited: nothing is drawn until the editor gives it a text
    note.x1 = x;
    note.y1 = y;
    note.x2 = width;
    note.y2 = height;
    int32_t id = 0;
    {
        CObjectLock lock(&m_Items);
        // Remove leaves the counter alone, so a later Add does not reuse the id of a removed note.
        id = ++m_NextId;
        m_Items.Value()[id] = note;
        m_Revision.fetch_add(1);
    }
    m_Modified();
    return id;
}

std::optional<S_MAPITEM> CDocumentNotes::Find(int32_t id) const {
    CObjectLock lock(&m_Items);
    const auto& items = m_Items.Value();
    const auto it = items.find(id);
    if (it == items.end()) return std::nullopt;
    return it->second;
}

bool CDocumentNotes::Update(int32_t id, const S_MAPITEM& note) {
    {
        CObjectLock lock(&m_Items);
        auto& items = m_Items.Value();
        const auto it = items.find(id);
        if (it == items.end()) return false;
        // An equal note counts as success, but neither the revision nor the game's file is marked
        // as changed.
        if (it->second == note) return true;
        it->second = note;
        m_Revision.fetch_add(1);
    }
    m_Modified();
    return true;
}

bool CDocumentNotes::Remove(int32_t id) {
    {
        CObjectLock lock(&m_Items);
        if (m_Items.Value().erase(id) == 0) return false;
        m_Revision.fetch_add(1);
    }
    m_Modified();
    return true;
}

std::map<int32_t, S_MAPITEM> CDocumentNotes::Copy(uint64_t* revision) const {
    CObjectLock lock(&m_Items);
    // Read under the lock that Add, Update and Remove hold while they raise the revision, so the
    // number belongs to exactly this copy.
    if (revision) *revision = m_Revision.load();
    return m_Items.Value();
}
