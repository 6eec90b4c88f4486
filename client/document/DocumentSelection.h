#pragma once
// CDocumentSelection: the turn a game's windows show (its key) and the objects
// selected in it, under one lock. A new key empties the selection. Every
// change says whether anything changed; the document tells its windows and
// refreshes them only then. Any thread.
#include <list>
#include <optional>

#include "client/document/DocumentServices.h"
#include "platform/CriticalSection.h"

class CDocumentSelection {
public:
    S_GAMEKEY Key() const;
    bool IsKey(const S_GAMEKEY& key) const;
    // The selection, with the key it belongs to.
    S_GAMEKEY Get(std::list<S_SELECTIONITEM>& out) const;
    // Shows the key's turn with nothing selected.
    void SetKey(const S_GAMEKEY& key);
    // Shows the key's turn unless one of the same turn and revision is shown
    // (false: nothing changed). The newest turn of a game on opening.
    bool MoveToTurnOf(const S_GAMEKEY& key);
    // Adds the object, or takes it out when selected; the count selected after,
    // or nothing (no change) when the key is not the one shown.
    std::optional<int> Toggle(const S_STORAGELINK& link, const S_GAMEKEY& key);
    // Adds the objects not selected yet, without their texts; false when none was new.
    bool Add(const std::list<S_SELECTIONITEM>& items);
    // The object alone in the key's turn (page -1: nothing selected); false when
    // nothing changed.
    bool SelectOne(const S_STORAGELINK& link, const S_GAMEKEY& key);

private:
    mutable CCriticalSection m_Lock;
    S_GAMEKEY m_Key;
    std::list<S_SELECTIONITEM> m_Items;
};
