#pragma once
// CCommandRegistry: every command of the program in one table: its id, the
// string id of its text, its place in the menus, its default shortcut, and
// the rules that enable, check and run it. The main frame builds its menus
// and hot keys from it; each subsystem adds its own commands from the
// program layer, so the frame never links them.
//
// A command id may be registered more than once, at different reaches: a
// handler for one kind of view, a handler for the active game, a handler of
// the frame. A command reaches the active view first, then its game, then
// the frame: the first registration whose reach fits the context serves it.
//
// Threads: user-interface thread only. The registry outlives every context
// handed to it; handlers must not add commands while they run.
#include <QString>
#include <functional>
#include <vector>

#include "client/foundation/CommandIds.h"

class CGameParts;
class QWidget;

// What a command is run against: the active game and its active window.
struct S_COMMANDCONTEXT {
    CGameParts* document = nullptr;  // the game of the active window; null when none
    QWidget* view = nullptr;         // the content of the active window of that game
    int viewId = -1;                 // its view id (0 the star map); -1 when none
};

class CCommandRegistry {
public:
    enum class EReach { View, Game, Frame };
    // The program's menus, in menu bar order.
    enum EMenu : int { MenuNone = -1, MenuFile, MenuView, MenuGame, MenuServer, MenuTools, MenuWindow, MenuHelp };

    using Rule = std::function<bool(const S_COMMANDCONTEXT&)>;
    using Action = std::function<void(const S_COMMANDCONTEXT&)>;

    struct S_COMMAND {
        int id = 0;
        int textId = 0;  // the string of the menu item (0: the command is not in a menu)
        EMenu menu = MenuNone;
        int group = 0;     // items of one menu are grouped; a separator between groups
        QString shortcut;  // the default key, as QKeySequence text; empty for none
        EReach reach = EReach::Frame;
        int viewId = -1;  // EReach::View: the kind of view served
        Rule enabled;     // unset: always enabled
        Rule checked;     // unset: not a checkable item
        Action run;
    };

    // Adds a command; a later registration of the same id and reach replaces the earlier one.
    void Add(S_COMMAND command);
    // Shorthands for the three reaches.
    void AddFrameCommand(int id, int textId, EMenu menu, int group, Action run, Rule enabled = {}, Rule checked = {},
                         QString shortcut = {});
    void AddGameCommand(int id, int textId, EMenu menu, int group, Action run, Rule enabled = {}, Rule checked = {},
                        QString shortcut = {});
    void AddViewCommand(int viewId, int id, Action run, Rule enabled = {}, Rule checked = {});

    // The registration that serves the command in the context; null when none does.
    const S_COMMAND* Handler(int id, const S_COMMANDCONTEXT& context) const;
    bool IsKnown(int id) const;
    bool IsEnabled(int id, const S_COMMANDCONTEXT& context) const;
    // Checkable commands only; false otherwise.
    bool IsChecked(int id, const S_COMMANDCONTEXT& context) const;
    bool IsCheckable(int id) const;
    // Runs the command when a handler serves it and it is enabled; false otherwise.
    bool Execute(int id, const S_COMMANDCONTEXT& context) const;

    // The menu items: one entry per id (its first registration with a text), in
    // the order of (menu, group, registration).
    std::vector<const S_COMMAND*> MenuItems() const;
    // The registration that gives an id its text, menu and shortcut; null when none has a text.
    const S_COMMAND* Describe(int id) const;

private:
    std::vector<S_COMMAND> m_commands;
};
