#pragma once
// The map window's commands that do not depend on the pointer, as plain
// functions and values: bookmarks of positions, display-rule hot keys, the
// hot-key modifier conversion, the colour dialog's 16 custom colours as a
// profile value, the send speeds of the planet move target, the strip line
// chosen for the selection and the frame title's suffix. No window here.
#include <QByteArray>
#include <QString>
#include <array>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "client/foundation/FontsAndColors.h"
#include "client/mapview/MapViewport.h"

class CMapRuleBlock;

// Ten positions stored under the digit keys.
class CMapBookmarks {
public:
    // Virtual keys '0' to '9'; any other key is ignored (false).
    bool Store(int virtualKey, const S_SNAPSHOT& position);
    // The stored position of the digit; none for an empty slot or another key.
    std::optional<S_SNAPSHOT> Recall(int virtualKey) const;
    const std::array<S_SNAPSHOT, 10>& Slots() const { return m_Slots; }
    void SetSlots(const std::array<S_SNAPSHOT, 10>& stored) { m_Slots = stored; }

private:
    std::array<S_SNAPSHOT, 10> m_Slots{};
};

// A rule's stored key (virtual key in bits 0-7, the hot-key control's modifier
// flags in bits 8-15) as a hot-key value (flags in the high word).
int RuleHotKeyValue(int32_t storedKey);
// The hot-key value of every rule that has a key, to the rule's name.
std::map<int, std::u16string> CollectRuleKeys(const CMapRuleBlock& rules);
// A rule key pressed: another rule becomes current and on; the current one
// switches on or off. False when no rule has the key.
bool ApplyRuleHotKey(CMapRuleBlock& rules, const std::map<int, std::u16string>& ruleKeys, int hotKeyValue);
// Hot-key control flags (1 Shift, 2 Ctrl, 4 Alt, 8 extended) to system modifiers (4, 2, 1, 8).
uint32_t HotKeyFlagsToModifiers(uint32_t flags);

// A key pressed on the map: the Qt key, whether it came from the number pad, and the modifiers.
struct S_MAPKEYPRESS {
    int key = 0;
    bool keypad = false, shift = false, control = false, alt = false, meta = false;
};
// The hot-key value the user's map keys are looked up by (modifier flags in the high word,
// the virtual key in the low word; 0 for a key without one). The number pad's operators
// have keys of their own and the main keyboard's "+" is its "=" key; the Windows key does
// not count.
int MapHotKeyValue(const S_MAPKEYPRESS& press);
// The value a display rule's key is compared with: the key as it is, the Windows key counts.
int RuleKeyPressValue(const S_MAPKEYPRESS& press);
// The zoom command of a key the user left unbound, as on the rest of the desktop: "+" (or
// "=", its key without Shift) zooms in and "-" out, alone or with Ctrl; on the number pad
// alone; never with Alt or the Windows key. 0: none.
int UnboundZoomCommand(const S_MAPKEYPRESS& press);

// The three send speeds of the planet move target from the speeds (fully
// loaded, current load, empty) of the race's groups at the planet: the
// smallest loaded, the smallest current and the largest empty; all 0 without groups.
std::array<float, 3> CombineSendSpeeds(const std::vector<std::array<float, 3>>& groupSpeeds);

// Which of the three status lines the strip shows and the script variables it gets.
struct S_STRIPCHOICE {
    int line = -1;  // 0 one object, 1 several, 2 none chosen (distribution drag); -1 no line
    std::optional<int> selected;
    std::optional<int> remain;
};
// mode and dragKind of the pointer; count: what the renderer summed up;
// selectionSize: the document's selection; dragShips: the ships of the dragged items.
S_STRIPCHOICE ChooseStripLine(int mode, int dragKind, int count, int selectionSize, int dragShips);

// The text the map frame appends to its title (strings STRID::MapCaptionScaleRule and STRID::MapCaptionScale).
QString MapTitleSuffix(float scale, const std::u16string& ruleName, bool ruleOn);
// A distance as the rulers show it: "%.03f" without trailing blanks.
QString FormatDistance(double distance);

// ---- the context menu and the orders it writes ------------------------------------------------

// Command ids of the map's context menu beside those of the view (windows/MapViewCommands.h).
namespace MAPMENU {
enum : int {
    RENAME = 32847,
    PRODUCTION = 32848,
    CANCEL_CAP = 32857,  // cancel the selected planets' cargo routes of one kind
    CANCEL_MAT = 32858,
    CANCEL_COL = 32859,
    PEACE = 32860,
    WAR = 32861,
    FIRST_DESIGN = 26368,  // ship production of the i-th design: FIRST_DESIGN + i
    LAST_DESIGN = 26368 + 255,
    ROUTE_CAP = 146,  // the kinds a picked route takes
    ROUTE_MAT = 147,
    ROUTE_COL = 148,
    ROUTE_EMP = 149,
};
}

namespace DROP {
struct S_DROPPLANET;
}
class CGameDB;
struct S_STORAGELINK;

// What decides which items of the context menu are enabled: the count of selected
// objects, whether they are all planets of the selection's race (also when the
// selection's turn is not the one shown or cannot be read), whether none of them is
// owned, whether one of them is another race's, the sum of their battles and the
// game's option flags.
struct S_MAPMENUSTATE {
    int count = 0;
    bool own = true;
    bool free = false;
    int battles = 0;
    uint32_t options = 0;
    bool foreign = true;
};
// db: the selection's turn database when it is open and is the turn on show (the
// caller holds its lock); null: every read answers "allowed".
S_MAPMENUSTATE ReadMapMenuState(CGameDB* db, const std::u16string& race, const std::list<S_STORAGELINK>& selection,
                                uint32_t options);
// Enabling of a context menu item by its command; -2 names the designs sub-menu and
// -8 the routes sub-menu.
bool IsMapMenuItemEnabled(int command, const S_MAPMENUSTATE& state);
constexpr int kDesignsSubMenu = -2, kRoutesSubMenu = -8;

// A planet as one word of an order line: its name, "#" and its number when it has no
// name, nothing when the name cannot stand as one word (no line may be written for it).
std::u16string PlanetOrderWord(const DROP::S_DROPPLANET& planet);
// The route kind of a dragged route's word (CAP, MAT, COL, EMP in any case); current when none matches.
int RouteKindOfWord(const std::u16string& word, int current);
// "R from KIND #number\n"; empty for a kind outside 0-3 or a source that is no order word.
std::u16string RouteOrderLine(const DROP::S_DROPPLANET& from, int kind, int32_t toNumber);
// The science the planets move to: "MoveTo_x_y" with the point's rounded coordinates.
std::u16string MoveTargetName(double x, double y);
// The lines of a planet move: the target's science (only when the race has none of
// that name yet), then one production line per planet, each ending in a line break.
std::vector<std::u16string> MoveTargetLines(const std::u16string& target, double x, double y, bool scienceExists,
                                            const std::vector<DROP::S_DROPPLANET>& planets);
