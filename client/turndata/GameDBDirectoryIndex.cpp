#include "client/turndata/GameDBDirectoryIndex.h"

#include <algorithm>

#include "client/turndata/GameDBView.h"

void CGameDBDirectoryIndex::Rebuild() {
    m_DirPages.clear();
    m_DirFirstOrdinal.clear();
    m_DirPlace.clear();
    m_FirstEntries.clear();
    m_EveryFirst = false;
    m_AskedValid = false;
    m_Offered = {};
    m_LastTaken = {};
    m_FreeFound = false;
    m_FreeFrom = 0;
    m_LastDir = 0;
    // The same walk as ForEachDirEntry's.
    int64_t ordinal = 0;
    int32_t dirPage = 0;
    for (int32_t visited = 0; dirPage != -1 && visited < m_View.PageCount(); ++visited) {
        S_PAGEHEADER* dir = m_View.Page(dirPage);
        if (!dir || dir->kind != RK_DIRECTORY || dir->recordSize != 12) break;
        m_DirPlace.try_emplace(dirPage, m_DirPages.size());
        m_DirPages.push_back(dirPage);
        m_DirFirstOrdinal.push_back(ordinal);
        ordinal += m_View.UsedSlots(dir);
        dirPage = dir->next;
    }
    m_SeenStamp = m_Stamp;
    m_Indexed = true;
}

S_STORAGELINK CGameDBDirectoryIndex::EntryAt(int64_t ordinal) const {
    if (ordinal < 0 || m_DirPages.empty()) return {};
    // Pages are taken near the directory's end: its last page is tried first.
    size_t i = m_DirPages.size() - 1;
    if (ordinal < m_DirFirstOrdinal[i]) {
        const auto it = std::upper_bound(m_DirFirstOrdinal.begin(), m_DirFirstOrdinal.end(), ordinal);
        i = size_t(it - m_DirFirstOrdinal.begin()) - 1;
    }
    const int64_t slot = ordinal - m_DirFirstOrdinal[i];
    if (slot >= m_View.UsedSlots(m_View.Page(m_DirPages[i]))) return {};
    return S_STORAGELINK(m_DirPages[i], uint16_t(slot));
}

int64_t CGameDBDirectoryIndex::LookUpOrdinal(const S_STORAGELINK& pos) const {
    const auto place = m_DirPlace.find(pos.page);
    if (place == m_DirPlace.end()) return -1;
    return pos.slot < m_View.UsedSlots(m_View.Page(pos.page)) ? m_DirFirstOrdinal[place->second] + pos.slot : -1;
}

S_STORAGELINK CGameDBDirectoryIndex::FindByWalk(int32_t key, int32_t kind) const {
    S_STORAGELINK found;
    m_View.ForEachDirEntry([&](const S_STORAGELINK& pos, S_DIRENTRY& e) {
        if (e.kind == kind && e.key == key && m_View.PageOfEntry(pos)) {
            found = pos;
            return false;
        }
        return true;
    });
    return found;
}

void CGameDBDirectoryIndex::FindEveryFirst() {
    // The free entry is kept apart (see m_FreeFound); every other is found anew.
    std::erase_if(m_FirstEntries, [](const auto& first) { return first.first.first != RK_FREE; });
    m_AskedValid = false;
    // Pages of one chain mostly lie one after another: an entry of the kind
    // and key the entry before had is passed over without a look-up.
    std::pair<int32_t, int32_t> last{RK_FREE, 0};
    m_View.ForEachDirEntry([&](const S_STORAGELINK& pos, S_DIRENTRY& e) {
        // Read out first: the entry's fields lie unaligned in the page.
        const int32_t kind = e.kind, key = e.key;
        const std::pair<int32_t, int32_t> chain{kind, key};
        if (chain == last || kind == RK_FREE) return true;
        if (!m_FirstEntries.contains(chain)) {
            if (!m_View.PageOfEntry(pos)) return true;
            m_FirstEntries.emplace(chain, S_PLACED{pos, LookUpOrdinal(pos)});
        }
        last = chain;
        return true;
    });
    m_EveryFirst = true;
}

S_STORAGELINK CGameDBDirectoryIndex::Find(int32_t key, int32_t kind) {
    Update();
    const auto it = m_FirstEntries.find({kind, key});
    if (it != m_FirstEntries.end()) {
        const S_STORAGELINK& known = it->second.entry;
        if (known.IsNone()) return known;
        const S_DIRENTRY* e = m_View.DirEntryAt(known);
        if (e && e->kind == kind && e->key == key && m_View.PageOfEntry(known)) return known;
    } else if (m_EveryFirst && kind != RK_FREE) {
        return {};
    }
    if (kind != RK_FREE) {
        // One walk finds the first entry of every chain: a report asks for
        // some twenty kinds that have none yet, each of which would walk the
        // whole directory.
        FindEveryFirst();
        const auto found = m_FirstEntries.find({kind, key});
        return found != m_FirstEntries.end() ? found->second.entry : S_STORAGELINK();
    }
    const S_STORAGELINK found = FindByWalk(key, kind);
    m_FirstEntries[{kind, key}] = {found, found.IsNone() ? -1 : LookUpOrdinal(found)};
    m_AskedValid = false;
    if (kind == RK_FREE && key == kKeyReport) m_FreeFound = true;
    return found;
}

void CGameDBDirectoryIndex::Taken(const S_STORAGELINK& pos, int32_t kind, int32_t key) {
    Update();
    // The entry TakeFreePage found comes with its ordinal.
    const int64_t ordinal = pos == m_Offered.entry && m_Offered.ordinal >= 0 ? m_Offered.ordinal : LookUpOrdinal(pos);
    m_Offered = {};
    if (const auto freeIt = m_FreeFound ? m_FirstEntries.find({RK_FREE, kKeyReport}) : m_FirstEntries.end();
        freeIt != m_FirstEntries.end() && freeIt->second.entry == pos) {
        m_FirstEntries.erase(freeIt);
        m_AskedValid = false;
        m_FreeFound = false;
    }
    // No entry before FreeFrom is free: the one taken at it moves it on, so
    // that the next search does not pass over the pages a chain took since.
    if (ordinal >= 0 && ordinal == m_FreeFrom) m_FreeFrom = ordinal + 1;
    const auto it = FirstEntryOf(kind, key);
    if (it != m_FirstEntries.end()) {
        if (it->second.entry.IsNone() || ordinal < it->second.ordinal) it->second = {pos, ordinal};
    } else if (m_EveryFirst && kind != RK_FREE) {
        // The chain's first entry: no other entry has its kind and key.
        m_FirstEntries.emplace(std::make_pair(kind, key), S_PLACED{pos, ordinal});
        m_AskedValid = false;
    }
    m_LastTaken = {pos, ordinal};
    Changed();
}

void CGameDBDirectoryIndex::EntryAdded(int32_t last) {
    // Entries added at the index's end move no ordinal; anywhere else they do.
    if (!EndsAt(last)) m_Indexed = false;
    if (const auto freeIt = m_FreeFound ? m_FirstEntries.find({RK_FREE, kKeyReport}) : m_FirstEntries.end();
        freeIt != m_FirstEntries.end() && freeIt->second.entry.IsNone()) {
        m_FirstEntries.erase(freeIt);
        m_AskedValid = false;
        m_FreeFound = false;
    }
    Changed();
}

void CGameDBDirectoryIndex::DirectoryPageAdded(int32_t last, int32_t page) {
    const S_PAGEHEADER* dir = m_View.Page(last);
    if (EndsAt(last) && dir && dir->kind == RK_DIRECTORY && dir->recordSize == 12) {
        m_DirFirstOrdinal.push_back(m_DirFirstOrdinal.back() + m_View.UsedSlots(dir));
        m_DirPlace.try_emplace(page, m_DirPages.size());
        m_DirPages.push_back(page);
    } else {
        m_Indexed = false;
    }
    Changed();
}
