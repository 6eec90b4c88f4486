#pragma once
// The map window's commands that do not depend on the pointer, as plain
// functions and values: bookmarks of positions, display-rule hot keys, the
// hot-key modifier conversion, the colour dialog's 16 custom colours as a
// profile value, the send speeds of the planet move target, the strip line
// chosen for the selection and the frame title's suffix. No window here.
#include <QByteArray>
#include <QString>
#include <array>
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

// The profile's "Current"/"CustomColors": exactly 64 bytes, else 16 black colours.
std::array<COLORREF, 16> CustomColorsFromProfile(const QByteArray& value);
QByteArray CustomColorsToProfile(const std::array<COLORREF, 16>& colors);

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

// The text the map frame appends to its title (strings 40285 and 40131).
QString MapTitleSuffix(float scale, const std::u16string& ruleName, bool ruleOn);
// A distance as the rulers show it: "%.03f" without trailing blanks.
QString FormatDistance(double distance);
