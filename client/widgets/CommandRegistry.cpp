/*
 * Keeps commands in one list and finds, for an id and a context, the entry that answers it. A
 * command can be registered for the frame, a game or a view, and IsEnabled, IsChecked and Execute
 * all choose through Handler, so they agree on the entry. Describe and MenuItems ignore the
 * context and pick entries by their texts and menu places.
 */
#include "client/widgets/CommandRegistry.h"

#include <algorithm>

// An entry with the same id, reach and view is replaced where it stands, so its place in the order
// stays.
void CCommandRegistry::Add(S_COMMAND command) {
    for (S_COMMAND& c : m_commands)
        if (c.id == command.id && c.reach == command.reach && c.viewId == command.viewId) {
            c = std::move(command);
            return;
        }
    m_commands.push_back(std::move(command));
}

void CCommandRegistry::AddFrameCommand(int id, int textId, EMenu menu, int group, Action run, Rule enabled,
                                       Rule checked, QString shortcut) {
    Add({id, textId, menu, group, std::move(shortcut), EReach::Frame, -1, std::move(enabled), std::move(checked),
         std::move(run)});
}

void CCommandRegistry::AddGameCommand(int id, int textId, EMenu menu, int group, Action run, Rule enabled, Rule checked,
                                      QString shortcut) {
    Add({id, textId, menu, group, std::move(shortcut), EReach::Game, -1, std::move(enabled), std::move(checked),
         std::move(run)});
}

void CCommandRegistry::AddViewCommand(int viewId, int id, Action run, Rule enabled, Rule checked) {
    // Without text or menu this entry never shows up in Describe or MenuItems; a frame or game
    // entry of the same id supplies those.
    Add({id, 0, MenuNone, 0, {}, EReach::View, viewId, std::move(enabled), std::move(checked), std::move(run)});
}

// The view's entry wins, then the game's when there is a document, then the frame's. With id 7
// registered for all three, a different view gets the game's entry with a document and the frame's
// without. The enabled rule plays no part, so a disabled view command still hides the others.
const CCommandRegistry::S_COMMAND* CCommandRegistry::Handler(int id, const S_COMMANDCONTEXT& context) const {
    const S_COMMAND* game = nullptr;
    const S_COMMAND* frame = nullptr;
    for (const S_COMMAND& c : m_commands) {
        if (c.id != id || !c.run) continue;
        switch (c.reach) {
            case EReach::View:
                if (context.view && context.viewId == c.viewId) return &c;
                break;
            case EReach::Game:
                if (context.document && !game) game = &c;
                break;
            case EReach::Frame:
                if (!frame) frame = &c;
                break;
        }
    }
    return game ? game : frame;
}

bool CCommandRegistry::IsKnown(int id) const {
    return std::any_of(m_commands.begin(), m_commands.end(), [id](const S_COMMAND& c) { return c.id == id; });
}

bool CCommandRegistry::IsEnabled(int id, const S_COMMANDCONTEXT& context) const {
    const S_COMMAND* c = Handler(id, context);
    // No rule means enabled; no handler means disabled.
    return c && (!c->enabled || c->enabled(context));
}

bool CCommandRegistry::IsChecked(int id, const S_COMMANDCONTEXT& context) const {
    const S_COMMAND* c = Handler(id, context);
    return c && c->checked && c->checked(context);
}

bool CCommandRegistry::IsCheckable(int id) const {
    return std::any_of(m_commands.begin(), m_commands.end(),
                       [id](const S_COMMAND& c) { return c.id == id && bool(c.checked); });
}

bool CCommandRegistry::Execute(int id, const S_COMMANDCONTEXT& context) const {
    const S_COMMAND* c = Handler(id, context);
    if (!c || (c->enabled && !c->enabled(context))) return false;
    // A copy: the action may close the window whose context it was given.
    const Action run = c->run;
    run(context);
    return true;
}

const CCommandRegistry::S_COMMAND* CCommandRegistry::Describe(int id) const {
    for (const S_COMMAND& c : m_commands)
        if (c.id == id && c.textId != 0) return &c;
    return nullptr;
}

std::vector<const CCommandRegistry::S_COMMAND*> CCommandRegistry::MenuItems() const {
    std::vector<const S_COMMAND*> out;
    for (const S_COMMAND& c : m_commands) {
        if (c.menu == MenuNone || c.textId == 0) continue;
        // An id registered for both game and frame shows once, by its first entry with a menu and
        // text.
        if (std::any_of(out.begin(), out.end(), [&](const S_COMMAND* o) { return o->id == c.id; })) continue;
        out.push_back(&c);
    }
    // The sort is stable, so commands of one group keep their registration order.
    std::stable_sort(out.begin(), out.end(), [](const S_COMMAND* a, const S_COMMAND* b) {
        return a->menu != b->menu ? a->menu < b->menu : a->group < b->group;
    });
    return out;
}
