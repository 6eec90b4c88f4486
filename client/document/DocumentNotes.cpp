// The player's notes on the star map, kept in the document's map-item table
// (and with it in the game's file).
#include "client/document/ZELKDoc.h"

int32_t CZELKDoc::AddNote(int32_t kind, float x, float y, float width, float height) {
    S_MAPITEM note;
    note.kind = uint8_t(kind);
    note.value = 1;  // being edited: nothing is drawn until the editor gives it a text
    note.x1 = x;
    note.y1 = y;
    note.x2 = width;
    note.y2 = height;
    int32_t id = 0;
    {
        CObjectLock lock(&m_MapItems);
        id = ++m_nNextMapItem;
        m_MapItems.Value()[id] = note;
        m_NotesRevision.fetch_add(1);
    }
    SetModifiedFlag();
    return id;
}

std::optional<S_MAPITEM> CZELKDoc::FindNote(int32_t id) const {
    CObjectLock lock(&m_MapItems);
    const auto& items = m_MapItems.Value();
    const auto it = items.find(id);
    if (it == items.end()) return std::nullopt;
    return it->second;
}

bool CZELKDoc::UpdateNote(int32_t id, const S_MAPITEM& note) {
    {
        CObjectLock lock(&m_MapItems);
        auto& items = m_MapItems.Value();
        const auto it = items.find(id);
        if (it == items.end()) return false;
        if (it->second == note) return true;
        it->second = note;
        m_NotesRevision.fetch_add(1);
    }
    SetModifiedFlag();
    return true;
}

bool CZELKDoc::RemoveNote(int32_t id) {
    {
        CObjectLock lock(&m_MapItems);
        if (m_MapItems.Value().erase(id) == 0) return false;
        m_NotesRevision.fetch_add(1);
    }
    SetModifiedFlag();
    return true;
}

std::map<int32_t, S_MAPITEM> CZELKDoc::CopyNotes(uint64_t* revision) const {
    CObjectLock lock(&m_MapItems);
    if (revision) *revision = m_NotesRevision.load();
    return m_MapItems.Value();
}
