/*
 * Works out what the map's keys, menu and drags mean, mostly as functions on plain values that
 * need no window. Key presses and stored rule keys are brought to one number format so that they
 * can be compared. For the menu, ReadMapMenuState gathers the facts about the selection from the
 * database once, and IsMapMenuItemEnabled then decides each entry from them alone. The order
 * functions turn planets and targets into lines of order text and leave posting them to the
 * caller.
 */
#include "client/mapview/MapCommands.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "client/foundation/CommandIds.h"
#include "client/foundation/GlobalHotKeys.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/mapview/MapRule.h"
#include "client/turndata/DropRecords.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/tools/OrderLines.h"
#include "client/turndata/tools/TurnPredicates.h"

bool CMapBookmarks::Store(int virtualKey, const S_SNAPSHOT& position) {
    if (virtualKey < '0' || virtualKey > '9') return false;
    S_SNAPSHOT& slot = m_Slots[size_t(virtualKey - '0')];
    slot = position;
    // Set after the copy, which also brings along the caller's own valid flag.
    slot.valid = true;
    return true;
}

// Gives nothing both for a key that is no digit and for a digit under which no position was
// stored.
std::optional<S_SNAPSHOT> CMapBookmarks::Recall(int virtualKey) const {
    if (virtualKey < '0' || virtualKey > '9') return std::nullopt;
    const S_SNAPSHOT& slot = m_Slots[size_t(virtualKey - '0')];
    if (!slot.valid) return std::nullopt;
    return slot;
}

// Moves the flags from bits 8-15 to bits 16-23 and keeps the key code in the low byte: 0x0241
// becomes 0x20041. RuleKeyPressValue gives the same layout, so the two compare directly.
int RuleHotKeyValue(int32_t storedKey) { return int(((uint32_t(storedKey) >> 8) & 0xFF) << 16 | (storedKey & 0xFF)); }

// A rule whose low byte is zero has no key and is left out. When two rules share a key, the one
// visited last keeps it.
std::map<int, std::u16string> CollectRuleKeys(const CMapRuleBlock& rules) {
    std::map<int, std::u16string> keys;
    for (const auto& [name, rule] : rules.Rules())
        if ((rule.hotKey & 0xFF) != 0) keys[RuleHotKeyValue(rule.hotKey)] = name;
    return keys;
}

// The key of another rule selects that rule and turns it on; the key of the current rule switches
// it on or off. False means that the key belongs to no rule, so the caller can try other uses.
bool ApplyRuleHotKey(CMapRuleBlock& rules, const std::map<int, std::u16string>& ruleKeys, int hotKeyValue) {
    const auto it = ruleKeys.find(hotKeyValue);
    if (it == ruleKeys.end()) return false;
    // Covers both the comparison and the change, so the current rule cannot be switched in
    // between.
    CSingleLock lock(rules.m_cs);
    if (rules.CurrentName() != it->second) {
        rules.SetCurrentName(it->second);
        rules.SetOn(true);
    } else {
        rules.SetOn(!rules.IsOn());
    }
    return true;
}

// The two flag sets give Shift and Alt different bits, so each is translated by itself.
// HOTKEYF_EXT carries the Windows key here.
uint32_t HotKeyFlagsToModifiers(uint32_t flags) {
    uint32_t m = 0;
    if (flags & HOTKEYF_SHIFT) m |= MOD_SHIFT;
    if (flags & HOTKEYF_CONTROL) m |= MOD_CONTROL;
    if (flags & HOTKEYF_ALT) m |= MOD_ALT;
    if (flags & HOTKEYF_EXT) m |= MOD_WIN;
    return m;
}

std::array<float, 3> CombineSendSpeeds(const std::vector<std::array<float, 3>>& groupSpeeds) {
    if (groupSpeeds.empty()) return {0, 0, 0};
    // Starts from a real group, since a start of zeros would hold both minimums at 0. The first
    // two values take the smallest and the third the largest: {10, 8, 3} and {7, 9, 5} give {7, 8,
    // 5}.
    std::array<float, 3> result = groupSpeeds.front();
    for (const auto& s : groupSpeeds) {
        result[0] = std::min(result[0], s[0]);
        result[1] = std::min(result[1], s[1]);
        result[2] = std::max(result[2], s[2]);
    }
    return result;
}

S_STRIPCHOICE ChooseStripLine(int mode, int dragKind, int count, int selectionSize, int dragShips) {
    S_STRIPCHOICE c;
    // In these two modes the drag alone decides and count is ignored. Dragging 5 ships with 2
    // selected gives selected = 2 and remain = 3.
    if (mode == 10 || mode == 11) {
        if (dragKind == 1) {
            c.line = 2;
            c.selected = selectionSize;
            c.remain = dragShips - selectionSize;
        } else {
            c.line = 0;
        }
        return c;
    }
    // A count of zero matches neither branch and returns the choice with its defaults.
    if (count == 1) {
        c.line = 0;
    } else if (count > 1) {
        c.line = 1;
        c.selected = count;
    }
    return c;
}

QString MapTitleSuffix(float scale, const std::u16string& ruleName, bool ruleOn) {
    const QString s = QString::number(double(scale), 'g', 6);
    if (ruleOn && !ruleName.empty())
        return CStringTable::Format(STRID::MapCaptionScaleRule,
                                    {s, QString::fromUtf16(ruleName.data(), qsizetype(ruleName.size()))});
    return CStringTable::Format(STRID::MapCaptionScale, {s});
}

QString FormatDistance(double distance) {
    QString text = QString::asprintf("%.03f", distance);
    while (text.endsWith(u' ')) text.chop(1);
    return text;
}

// ---- the context menu and the orders it writes ------------------------------------------------

S_MAPMENUSTATE ReadMapMenuState(CGameDB* db, const std::u16string& race, const std::list<S_STORAGELINK>& selection,
                                uint32_t options) {
    S_MAPMENUSTATE state;
    state.count = int(selection.size());
    state.options = options;
    // Count and options are already filled in, so the menu can still judge the entries that depend
    // on nothing else.
    if (!db || selection.empty()) return state;
    state.own = ArePlanetsOwnedBy(*db, race, selection);
    state.free = AreAllPlanetsUnowned(*db, selection);
    state.foreign = false;
    {
        // The braces end this view before CTurnReader goes to the same database.
        CGameDBView view(*db, CGameDBView::ReadOnly);
        for (const S_STORAGELINK& link : selection) {
            // One planet is enough to set foreign: it needs a record with state 2 and an owner
            // whose name is not the player's race.
            const S_PLANETSTATE* p = view ? view.Newest<RK_PLANET>(link) : nullptr;
            if (p && p->state == 2 && !S_STORAGELINK(p->owner).IsNone() && view.NameOfRace(p->owner) != race)
                state.foreign = true;
        }
    }
    // Battles are summed over the whole selection, though the entries that use the sum also ask
    // for exactly one planet.
    CTurnReader reader(*db);
    for (const S_STORAGELINK& link : selection) {
        DROP::S_DROPPLANET planet;
        if (reader.GetPlanet(link, planet)) state.battles += planet.planet.battles;
    }
    return state;
}

bool IsMapMenuItemEnabled(int command, const S_MAPMENUSTATE& s) {
    const bool some = s.count > 0, one = s.count == 1;
    // With this option set, peace and war stay disabled whatever is selected.
    const bool relationsFixed = (s.options & 0x200) != 0;
    switch (command) {
        case MAPMENU::RENAME:
        case MAPMENU::PRODUCTION:
        case kDesignsSubMenu:
        case kRoutesSubMenu:
            return some && s.own;
        case 32855:  // the planet move target
            return some && s.own && (s.options & 0x100);
        // Relations and letters are with other races: one's own planets offer neither.
        case MAPMENU::PEACE:
        case MAPMENU::WAR:
            return some && s.foreign && !relationsFixed;
        case 32849:  // the route pick
        case 32853:  // hypercast to one planet
        case 32854:  // ... to several
            return one && s.own;
        case 32862:  // battles into the viewer
        case 33062:  // the battle into the simulator, first side
            return one && s.battles >= 1;
        case 33063:
            return one && s.battles >= 2;
        case 32928:  // the planets to the planets view
            return some;
        case 222:  // race colours
            return some && !s.free;
        case 32852:  // owners to the mail window
            return some && s.foreign;
        default:
            if (command >= MAPMENU::FIRST_DESIGN && command <= MAPMENU::LAST_DESIGN) return some && s.own;
            if (command >= MAPMENU::CANCEL_CAP && command <= MAPMENU::CANCEL_COL) return some && s.own;
            // A command not listed here stays enabled, so a new entry that needs a condition must
            // be added above.
            return true;
    }
}

// A planet without a name is called by its number, such as #17. An empty result means that no
// usable word exists, and the order functions below then write no line for the planet.
std::u16string PlanetOrderWord(const DROP::S_DROPPLANET& planet) {
    std::u16string word = planet.name;
    if (word.empty()) word = u"#" + QString::number(planet.planet.number).toStdU16String();
    return IsOrderWord(word) ? word : std::u16string();
}

int RouteKindOfWord(const std::u16string& word, int current) {
    // The index is the route kind, so the order must match kWords in RouteOrderLine. Blanks and
    // case do not matter: " mat " gives 1, and an unknown word keeps the current kind.
    static const char16_t* const kWords[] = {u"CAP", u"MAT", u"COL", u"EMP"};
    const QString w = QString::fromStdU16String(word).trimmed();
    for (int i = 0; i < 4; ++i)
        if (w.compare(QString::fromUtf16(kWords[i]), Qt::CaseInsensitive) == 0) return i;
    return current;
}

std::u16string RouteOrderLine(const DROP::S_DROPPLANET& from, int kind, int32_t toNumber) {
    static const char* const kWords[] = {"CAP", "MAT", "COL", "EMP"};
    if (kind < 0 || kind > 3) return {};
    const std::u16string source = PlanetOrderWord(from);
    if (source.empty()) return {};
    // The source goes by its order word and the target by number: kind 1 from Nova to planet 12
    // gives "R Nova MAT #12" and a line break.
    return QStringLiteral("R %1 %2 #%3\n")
        .arg(QString::fromStdU16String(source), QLatin1String(kWords[kind]))
        .arg(toNumber)
        .toStdU16String();
}

std::u16string MoveTargetName(double x, double y) {
    // Negative coordinates become 0 before the conversion to unsigned: (119.6, -3) gives
    // MoveTo_120_0.
    const auto whole = [](double v) { return static_cast<unsigned long>(std::lround(std::max(0.0, v))); };
    return QStringLiteral("MoveTo_%1_%2").arg(whole(x)).arg(whole(y)).toStdU16String();
}

std::vector<std::u16string> MoveTargetLines(const std::u16string& target, double x, double y, bool scienceExists,
                                            const std::vector<DROP::S_DROPPLANET>& planets) {
    // The H line that creates the target comes before the P lines that name it, and is left out
    // when the target exists already.
    std::vector<std::u16string> lines;
    const QString name = QString::fromStdU16String(target);
    // The order language ends every order at a line break, this one too.
    if (!scienceExists)
        lines.push_back(
            QStringLiteral("H %1 %2 %3 0.00 0.00\n").arg(name).arg(x, 0, 'f', 2).arg(y, 0, 'f', 2).toStdU16String());
    for (const DROP::S_DROPPLANET& planet : planets) {
        const std::u16string word = PlanetOrderWord(planet);
        if (!word.empty())
            lines.push_back(QStringLiteral("P %1 %2\n").arg(QString::fromStdU16String(word), name).toStdU16String());
    }
    return lines;
}

namespace {
// Rule keys can include the Meta key and map keys cannot, so MapHotKeyValue gives the same number
// with or without it.
uint32_t PressFlags(const S_MAPKEYPRESS& press, bool withMeta) {
    uint32_t flags = 0;
    if (press.shift) flags |= HOTKEYF_SHIFT;
    if (press.control) flags |= HOTKEYF_CONTROL;
    if (press.alt) flags |= HOTKEYF_ALT;
    if (withMeta && press.meta) flags |= HOTKEYF_EXT;
    return flags;
}
}  // namespace

int MapHotKeyValue(const S_MAPKEYPRESS& press) {
    uint32_t vk = QtKeyToVirtualKey(press.key);
    // Qt uses one key code for the main and the keypad key, while the virtual key codes differ, so
    // the keypad flag decides. Control with keypad plus gives 0x2006B.
    if (press.key == Qt::Key_Plus) vk = press.keypad ? 0x6B : 0xBB;
    if (press.keypad && press.key == Qt::Key_Minus) vk = 0x6D;
    if (press.keypad && press.key == Qt::Key_Asterisk) vk = 0x6A;
    if (press.keypad && press.key == Qt::Key_Slash) vk = 0x6F;
    // An unknown key gives 0 even with modifiers held, so flags alone never form a value.
    return vk ? int((PressFlags(press, false) << 16) | vk) : 0;
}

int RuleKeyPressValue(const S_MAPKEYPRESS& press) {
    const uint32_t vk = QtKeyToVirtualKey(press.key);
    return vk ? int((PressFlags(press, true) << 16) | vk) : 0;
}

int UnboundZoomCommand(const S_MAPKEYPRESS& press) {
    if (press.alt || press.meta) return 0;
    // Equal counts as plus because many keyboards have plus as its shifted sign. Main keys work
    // with or without Control, keypad keys only without it, and 0 means no zoom command.
    if (!press.keypad && (press.key == Qt::Key_Plus || press.key == Qt::Key_Equal)) return MAPCMD::ZOOM_IN;
    if (!press.keypad && press.key == Qt::Key_Minus && !press.shift) return MAPCMD::ZOOM_OUT;
    if (press.keypad && !press.control && press.key == Qt::Key_Plus) return MAPCMD::ZOOM_IN;
    if (press.keypad && !press.control && press.key == Qt::Key_Minus) return MAPCMD::ZOOM_OUT;
    return 0;
}
