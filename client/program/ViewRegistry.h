#pragma once
// CViewRegistry: the kinds of windows a game can show, by view id (VIEWID::Map,
// VIEWID::Groups, VIEWID::Planets ...). Each kind makes the content
// of one window for one game; the window host puts it into an MDI window and
// asks the kind again when the game's data changes. The program fills the
// registry once at start-up; UI thread only.
#include <functional>
#include <map>
#include <string>

#include "client/foundation/ViewIds.h"

class CGameWindowHost;
class QWidget;
namespace DOCRECORDS {
struct S_VIEWSTATE;
}

struct S_VIEWKIND {
    int viewId = 0;
    int textId = 0;  // the string of the window's caption
    // Makes the content of a new window of the game (parentless; the host adopts it). Null: it cannot.
    std::function<QWidget*(CGameWindowHost& host)> make;
    // The game's shown turn or selection changed, or (data) the turn's data did; unset: nothing to
    // do (tables refill through the document's own cycle).
    std::function<void(QWidget* content, CGameWindowHost& host, bool data)> update;
    // The window's state kept in the game's file, by the key the window chooses: written into
    // the table when the game is saved, given back when the game opens and when the window is
    // made. Unset: the window keeps nothing there.
    std::function<void(QWidget* content, std::map<std::u16string, DOCRECORDS::S_VIEWSTATE>& states)> storeState;
    std::function<void(QWidget* content, const std::map<std::u16string, DOCRECORDS::S_VIEWSTATE>& states)> restoreState;
    // Closing this window closes the game (the star map).
    bool closesGame = false;
    // Opened when a game that recorded no windows of its own opens.
    bool openedByDefault = false;
};

class CViewRegistry {
public:
    // A later kind of the same id replaces the earlier one.
    void Add(S_VIEWKIND kind) { m_kinds[kind.viewId] = std::move(kind); }
    const S_VIEWKIND* Find(int viewId) const {
        auto it = m_kinds.find(viewId);
        return it == m_kinds.end() ? nullptr : &it->second;
    }
    const std::map<int, S_VIEWKIND>& Kinds() const { return m_kinds; }

private:
    std::map<int, S_VIEWKIND> m_kinds;
};
