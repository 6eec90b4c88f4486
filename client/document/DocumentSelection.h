#pragma once
// CDocumentSelection: the turn a game's windows show (its key) and the objects
// selected in it, under one lock. A new key empties the selection. Every
// change says whether anything changed and only then calls the change
// handler (outside the lock): the game tells its windows and refreshes them.
// Any thread.
#include <functional>
#include <list>
#include <optional>

#include "client/document/DocumentServices.h"
#include "platform/CriticalSection.h"

class CDocumentSelection {
public:
    // changed hears of each change; modified: the game's file keeps it (a new key or
    // a choice of the player), not for objects added from elsewhere.
    explicit CDocumentSelection(std::function<void(bool modified)> changed = {}) : m_Changed(std::move(changed)) {}
    CDocumentSelection(const CDocumentSelection&) = delete;
    CDocumentSelection& operator=(const CDocumentSelection&) = delete;

    S_GAMEKEY Key() const;
    bool IsKey(const S_GAMEKEY& key) const;
    // The selection, with the key it belongs to.
    S_GAMEKEY Get(std::list<S_SELECTIONITEM>& out) const;
    // Shows the key's turn with nothing selected.
    void SetKey(const S_GAMEKEY& key);
    // The key the game's file kept, read before any window shows it: nothing is told.
    void Restore(const S_GAMEKEY& key);
    // Shows the key's turn unless one of the same turn and revision is shown
    // (false: nothing changed). The newest turn of a game on opening, before
    // any window shows it: the change handler is not called.
    bool MoveToTurnOf(const S_GAMEKEY& key);
    // Adds the object, or takes it out when selected; the count selected after,
    // or 0 (nothing changes) when the key is not the one shown.
    int Toggle(const S_STORAGELINK& link, const S_GAMEKEY& key);
    // Adds the objects not selected yet, without their texts; false when none was new.
    bool Add(const std::list<S_SELECTIONITEM>& items);
    // The object alone in the key's turn (page -1: nothing selected); false when
    // nothing changed.
    bool SelectOne(const S_STORAGELINK& link, const S_GAMEKEY& key);

private:
    // SelectOne under the lock, without telling.
    bool Replace(const S_STORAGELINK& link, const S_GAMEKEY& key);
    void Changed(bool modified) const {
        if (m_Changed) m_Changed(modified);
    }

    std::function<void(bool modified)> m_Changed;
    mutable CCriticalSection m_Lock;
    S_GAMEKEY m_Key;
    std::list<S_SELECTIONITEM> m_Items;
};
