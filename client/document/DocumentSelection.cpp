/*
 * Each change alters the key and the item list within one lock scope, so readers never see items
 * of one turn under the key of another. The change handler runs after that scope closes, when
 * another thread may already have changed the state again. A key that is not the shown one makes
 * Toggle refuse, while SelectOne switches to it.
 */
#include "client/document/DocumentSelection.h"

#include <algorithm>

namespace {
bool Holds(const std::list<S_SELECTIONITEM>& items, const S_STORAGELINK& link) {
    return std::any_of(items.begin(), items.end(), [&](const S_SELECTIONITEM& i) { return i.link == link; });
}
}  // namespace

S_GAMEKEY CDocumentSelection::Key() const {
    CSingleLock lock(m_Lock);
    return m_Key;
}

bool CDocumentSelection::IsKey(const S_GAMEKEY& key) const {
    CSingleLock lock(m_Lock);
    return key == m_Key;
}

S_GAMEKEY CDocumentSelection::Get(std::list<S_SELECTIONITEM>& out) const {
    CSingleLock lock(m_Lock);
    out = m_Items;
    return m_Key;
}

void CDocumentSelection::SetKey(const S_GAMEKEY& key) {
    {
        CSingleLock lock(m_Lock);
        m_Key = key;
        m_Items.clear();
    }
    Changed(true);
}

void CDocumentSelection::Restore(const S_GAMEKEY& key) {
    CSingleLock lock(m_Lock);
    m_Key = key;
    m_Items.clear();
}

bool CDocumentSelection::MoveToTurnOf(const S_GAMEKEY& key) {
    CSingleLock lock(m_Lock);
    if (key.turn == m_Key.turn && key.revision == m_Key.revision) return false;
    m_Key = key;
    m_Items.clear();
    return true;
}

int CDocumentSelection::Toggle(const S_STORAGELINK& link, const S_GAMEKEY& key) {
    int count;
    {
        CSingleLock lock(m_Lock);
        // Returns before the handler call, so a click on an outdated turn tells nobody.
        if (!(key == m_Key)) return 0;
        auto it =
            std::find_if(m_Items.begin(), m_Items.end(), [&](const S_SELECTIONITEM& i) { return i.link == link; });
        if (it != m_Items.end())
            m_Items.erase(it);
        else
            m_Items.push_back(S_SELECTIONITEM{link, {}});
        // Counted under the lock, since another thread may alter the list before the return.
        count = int(m_Items.size());
    }
    Changed(true);
    return count;
}

bool CDocumentSelection::Add(const std::list<S_SELECTIONITEM>& items) {
    bool added = false;
    {
        CSingleLock lock(m_Lock);
        // Checks against the growing list, so repeats within the input also go in once: A selected
        // plus B, A, B gives A, B.
        for (const auto& item : items)
            if (!Holds(m_Items, item.link)) {
                m_Items.push_back(S_SELECTIONITEM{item.link, {}});
                added = true;
            }
    }
    if (added) Changed(false);
    return added;
}

bool CDocumentSelection::SelectOne(const S_STORAGELINK& link, const S_GAMEKEY& key) {
    if (!Replace(link, key)) return false;
    Changed(true);
    return true;
}

bool CDocumentSelection::Replace(const S_STORAGELINK& link, const S_GAMEKEY& key) {
    CSingleLock lock(m_Lock);
    // The new key alone counts as a change, even with no link and nothing selected before.
    if (!(key == m_Key)) {
        m_Key = key;
        m_Items.clear();
        if (!link.IsNone()) m_Items.push_back(S_SELECTIONITEM{link, {}});
        return true;
    }
    if (link.IsNone()) {
        if (m_Items.empty()) return false;
        m_Items.clear();
        return true;
    }
    // With A and B selected, choosing A still goes on and drops B.
    if (m_Items.size() == 1 && m_Items.front().link == link) return false;
    m_Items.assign(1, S_SELECTIONITEM{link, {}});
    return true;
}
