#pragma once
// CConsoleLists: a console's current selection (what "select" and "getlist"
// made, what "show", "+" and "=" read) and the lists saved under a name.
//
// Threads: any. The command thread fills them while the window side and the
// scripts' scope read them; each store has its own lock, held only to copy a
// pointer, never while a list is read.
#include <map>
#include <mutex>
#include <string>

#include "client/foundation/SmartPtr.h"
#include "client/script/ItemsList.h"

class CConsoleLists {
public:
    AUTO::CSmartPtr<CItemsList> Selection() const;
    void SetSelection(AUTO::CSmartPtr<CItemsList> list);
    // The list saved under the name; null when there is none.
    AUTO::CSmartPtr<CItemsList> Saved(const std::u16string& name) const;
    // Keeps the list under the name, replacing a list of that name.
    void Save(const std::u16string& name, AUTO::CSmartPtr<CItemsList> list);

private:
    mutable std::mutex m_selectionLock;
    AUTO::CSmartPtr<CItemsList> m_selection;
    mutable std::mutex m_savedLock;
    std::map<std::u16string, AUTO::CSmartPtr<CItemsList>> m_saved;
};
