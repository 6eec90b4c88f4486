/*
 * Guards the selection and the saved lists with separate locks and hands out smart pointers, so a
 * caller goes on reading its list after the lock is released.
 */
#include "client/console/ConsoleLists.h"

AUTO::CSmartPtr<CItemsList> CConsoleLists::Selection() const {
    std::lock_guard lock(m_selectionLock);
    return m_selection;
}

void CConsoleLists::SetSelection(AUTO::CSmartPtr<CItemsList> list) {
    std::lock_guard lock(m_selectionLock);
    m_selection = std::move(list);
}

AUTO::CSmartPtr<CItemsList> CConsoleLists::Saved(const std::u16string& name) const {
    std::lock_guard lock(m_savedLock);
    // Looking up with find keeps an unknown name from adding an empty entry.
    auto it = m_saved.find(name);
    return it == m_saved.end() ? AUTO::CSmartPtr<CItemsList>() : it->second;
}

void CConsoleLists::Save(const std::u16string& name, AUTO::CSmartPtr<CItemsList> list) {
    std::lock_guard lock(m_savedLock);
    m_saved[name] = std::move(list);
}
