/*
 * Supplies the constant tables of bindable commands and preset keys, and converts hot-key codes to
 * and from what the user sees and presses. LoadHotkeyPreset puts a preset into the caller's map
 * under the codes its lines compute. HotkeyCodeFromKey builds a code from a Qt key combination,
 * and HotkeyDisplayName takes a code apart for display, leaving the key below the modifiers to
 * KeyName. Both directions use the same numbers for the keypad keys and Break, so a change to one
 * has to be made in both.
 */
#include "client/shell/options/HotKeysTables.h"

#include <QKeySequence>

#include "client/foundation/CommandIds.h"
#include "client/foundation/StringIds.h"
#include "client/shell/base/AppSettings.h"

namespace {
constexpr uint32_t S = HOTKEYF_SHIFT, C = HOTKEYF_CONTROL, A = HOTKEYF_ALT, X = HOTKEYF_EXT;
constexpr int M = kHotkeyMainWindow, D = kHotkeyDocument, V = kHotkeyMapView, K = kHotkeyConsole, T = kHotkeyTableViews;
}  // namespace

// The lines are grouped by destination: 24 for M, 4 for D, 6 for V, 6 for K and 2 for T. The size
// also stands in the header's declaration; with fewer lines than that the rest would silently be
// zero entries, so both numbers change together with the list. A destination needs the same name
// id on all its lines, because CHotkeysPageCore groups the actions by that name and keeps just the
// first name for a destination.
const std::array<S_HOTKEYCOMMAND, 42> kHotkeyCommands = {{
    {M, STRID::HotKeyMainWindow, GAMECMD::Map, STRID::StarMap},
    {M, STRID::HotKeyMainWindow, GAMECMD::ShipCalculator, STRID::HotKeyShipCalculator},
    {M, STRID::HotKeyMainWindow, GAMECMD::BattleViewer, STRID::HotKeyBattleViewer},
    {M, STRID::HotKeyMainWindow, GAMECMD::Simulator, STRID::HotKeyBattleSimulator},
    {M, STRID::HotKeyMainWindow, GAMECMD::Groups, STRID::GroupsWindow},
    {M, STRID::HotKeyMainWindow, GAMECMD::Planets, STRID::PlanetsWindow},
    {M, STRID::HotKeyMainWindow, GAMECMD::Races, STRID::RacesWindow},
    {M, STRID::HotKeyMainWindow, GAMECMD::Mail, STRID::MailWindow},
    {M, STRID::HotKeyMainWindow, GAMECMD::ShipTypes, STRID::ShipTypesWindow},
    {M, STRID::HotKeyMainWindow, FRAMECMD::CheckNowKey, STRID::HotKeyCheckNow},
    {M, STRID::HotKeyMainWindow, FRAMECMD::CloseWindowKey, STRID::HotKeyCloseWindow},
    {M, STRID::HotKeyMainWindow, GAMECMD::Bombings, STRID::BombingsWindow},
    {M, STRID::HotKeyMainWindow, GAMECMD::PlanetCalculator, STRID::CalculatorWindow},
    {M, STRID::HotKeyMainWindow, GAMECMD::Console, STRID::ConsoleWindow},
    {M, STRID::HotKeyMainWindow, GAMECMD::Incomings, STRID::IncomingsWindow},
    {M, STRID::HotKeyMainWindow, GAMECMD::Notes, STRID::NotesWindow},
    {M, STRID::HotKeyMainWindow, GAMECMD::Sciences, STRID::SciencesWindow},
    {M, STRID::HotKeyMainWindow, GAMECMD::Teams, STRID::TeamsWindow},
    {M, STRID::HotKeyMainWindow, GAMECMD::Templates, STRID::TemplatesWindow},
    {M, STRID::HotKeyMainWindow, FRAMECMD::OrderBar, STRID::HotKeyOrderBar},
    {M, STRID::HotKeyMainWindow, FRAMECMD::TurnsBar, STRID::HotKeyTurnsBar},
    {M, STRID::HotKeyMainWindow, FRAMECMD::NextTurnsBarItem, STRID::HotKeyNextTurnsBarItem},
    {M, STRID::HotKeyMainWindow, FRAMECMD::PreviousTurnsBarItem, STRID::HotKeyPreviousTurnsBarItem},
    {M, STRID::HotKeyMainWindow, FRAMECMD::FocusMode, STRID::HotKeyFocusMode},
    {D, STRID::HotKeyCurrentGame, GAMECMD::NextTurn, STRID::NextTurn},
    {D, STRID::HotKeyCurrentGame, GAMECMD::PreviousTurn, STRID::PreviousTurn},
    {D, STRID::HotKeyCurrentGame, GAMECMD::NextTurnItem, STRID::HotKeyNextTurnItem},
    {D, STRID::HotKeyCurrentGame, GAMECMD::PreviousTurnItem, STRID::HotKeyPreviousTurnItem},
    {V, STRID::HotKeyMapView, MAPCMD::ZOOM_IN, STRID::HotKeyZoomIn},
    {V, STRID::HotKeyMapView, MAPCMD::ZOOM_OUT, STRID::HotKeyZoomOut},
    {V, STRID::HotKeyMapView, MAPCMD::OBJECTS_SHRINK, STRID::HotKeyZoomOutFar},
    {V, STRID::HotKeyMapView, MAPCMD::OBJECTS_GROW, STRID::HotKeyZoomInFar},
    {V, STRID::HotKeyMapView, EDITCMD::Find, STRID::HotKeyFind},
    {V, STRID::HotKeyMapView, MAPCMD::GLIDE, STRID::HotKeyGlideToCursor},
    {K, STRID::HotKeyConsoleWindow, CONSOLECMD::Stop, STRID::HotKeyCut},
    {K, STRID::HotKeyConsoleWindow, CONSOLECMD::Break, STRID::HotKeyStopScript},
    {K, STRID::HotKeyConsoleWindow, CONSOLECMD::NextHistoryLine, STRID::HotKeyNextHistoryLine},
    {K, STRID::HotKeyConsoleWindow, CONSOLECMD::PreviousHistoryLine, STRID::HotKeyPreviousHistoryLine},
    {K, STRID::HotKeyConsoleWindow, EDITCMD::Paste, STRID::HotKeyPaste},
    {K, STRID::HotKeyConsoleWindow, EDITCMD::Copy, STRID::HotKeyCopy},
    {T, STRID::HotKeyTableViews, TABLECMD::SelectedPlanetsToTable, STRID::HotKeySelectedPlanetsToTable},
    {T, STRID::HotKeyTableViews, TABLECMD::GroupCommand, STRID::HotKeyGroupCommand},
}};

// The 48 codes are all different; of two lines with the same code, LoadHotkeyPreset would keep the
// later. One command may have several keys: GAMECMD::Planets is bound to 0x50 with Alt, to 0x50
// with Ctrl and Alt, and to 0x77 alone. Each command also stands in kHotkeyCommands under the same
// destination, which gives the options page a name to show; without that its action would appear
// empty.
const std::array<S_HOTKEYPRESET, 48> kDefaultHotkeys = {{
    {A, 0x41, M, GAMECMD::Teams},
    {A, 0x42, M, GAMECMD::Bombings},
    {A, 0x43, M, GAMECMD::PlanetCalculator},
    {A, 0x44, M, GAMECMD::ShipCalculator},
    {A, 0x45, M, GAMECMD::Templates},
    {A, 0x47, M, GAMECMD::Groups},
    {A, 0x49, M, GAMECMD::Incomings},
    {A, 0x4D, M, GAMECMD::Mail},
    {A, 0x4E, M, GAMECMD::Notes},
    {A, 0x4F, M, GAMECMD::Console},
    {A, 0x50, M, GAMECMD::Planets},
    {A, 0x52, M, GAMECMD::Races},
    {A, 0x53, M, GAMECMD::Sciences},
    {A, 0x54, M, GAMECMD::ShipTypes},
    {C, 0xBC, D, GAMECMD::PreviousTurn},
    {C, 0xBE, D, GAMECMD::NextTurn},
    {C, 0xDB, D, GAMECMD::PreviousTurnItem},
    {C, 0xDD, D, GAMECMD::NextTurnItem},
    {C | S, 0xDB, M, FRAMECMD::PreviousTurnsBarItem},
    {C | S, 0xDD, M, FRAMECMD::NextTurnsBarItem},
    {C | A, 0x42, M, GAMECMD::BattleViewer},
    {C | A, 0x50, M, GAMECMD::Planets},
    {C, 0x6B, V, MAPCMD::OBJECTS_GROW},
    {C, 0x6D, V, MAPCMD::OBJECTS_SHRINK},
    {0, 0x6B, V, MAPCMD::ZOOM_IN},
    {0, 0x6D, V, MAPCMD::ZOOM_OUT},
    {C, 0x46, V, EDITCMD::Find},
    {C | S, 0x4D, M, FRAMECMD::CheckNowKey},
    {C, 0x7B, M, FRAMECMD::FocusMode},
    {C, 0x56, K, EDITCMD::Paste},
    {C, 0x43, K, EDITCMD::Copy},
    {C, 0x58, K, CONSOLECMD::Stop},
    {0, 0x28, K, CONSOLECMD::NextHistoryLine},
    {0, 0x26, K, CONSOLECMD::PreviousHistoryLine},
    {C, 0x03, K, CONSOLECMD::Break},
    {0, 0x71, M, GAMECMD::Map},
    {0, 0x73, M, GAMECMD::ShipCalculator},
    {0, 0x74, M, GAMECMD::BattleViewer},
    {0, 0x75, M, GAMECMD::Simulator},
    {0, 0x76, M, GAMECMD::Groups},
    {0, 0x77, M, GAMECMD::Planets},
    {0, 0x78, M, GAMECMD::Races},
    {0, 0x7A, M, GAMECMD::Mail},
    {A, 0x7B, M, GAMECMD::ShipTypes},
    {A, 0x79, M, FRAMECMD::OrderBar},
    {C, 0x50, T, TABLECMD::SelectedPlanetsToTable},
    {C, 0x44, T, TABLECMD::GroupCommand},
    {0, 0x5A, V, MAPCMD::GLIDE},
}};

// This set replaces the default one and does not add to it: the same code can mean something else
// here, as 0x74 is GAMECMD::Races instead of GAMECMD::BattleViewer. Loaded over a filled map it
// would leave the keys it does not mention, so CHotkeysPageCore clears the map first.
const std::array<S_HOTKEYPRESET, 17> kSecondHotkeys = {{
    {0, 0x71, M, GAMECMD::Map},
    {0, 0x73, M, GAMECMD::ShipCalculator},
    {0, 0x74, M, GAMECMD::Races},
    {0, 0x75, M, GAMECMD::Planets},
    {0, 0x76, M, GAMECMD::Groups},
    {0, 0x77, M, GAMECMD::BattleViewer},
    {C, 0x77, M, GAMECMD::Simulator},
    {A, 0x79, M, FRAMECMD::OrderBar},
    {C, 0x6B, V, MAPCMD::OBJECTS_GROW},
    {C, 0x6D, V, MAPCMD::OBJECTS_SHRINK},
    {0, 0x6B, V, MAPCMD::ZOOM_IN},
    {0, 0x6D, V, MAPCMD::ZOOM_OUT},
    {C, 0x56, K, EDITCMD::Paste},
    {C, 0x58, K, CONSOLECMD::Stop},
    {X, 0x28, K, CONSOLECMD::NextHistoryLine},
    {X, 0x26, K, CONSOLECMD::PreviousHistoryLine},
    {C | X, 0x03, K, CONSOLECMD::Break},
}};

void LoadHotkeyPreset(HotKeyTable& table, std::span<const S_HOTKEYPRESET> keys) {
    for (const S_HOTKEYPRESET& k : keys) {
        S_HOTKEYDEFINITION& d = table[k.Code()];
        d.destination = k.destination;
        d.command = k.command;
        // An entry that was already in the map may hold the text of its former binding, which must
        // not survive beside the new command.
        d.custom.clear();
    }
}

void LoadDefaultHotkeys(HotKeyTable& table) { LoadHotkeyPreset(table, kDefaultHotkeys); }

namespace {
QString KeyName(uint32_t vk) {
    // The ten keypad digits: 0x65 gives 0x65 - 0x60 = 5, so "Num 5". Keypad keys are named in this
    // function because Qt marks the keypad by a modifier and not by keys of its own; a name taken
    // from the Qt key would lose the "Num".
    if (vk >= 0x60 && vk <= 0x69) return QStringLiteral("Num %1").arg(vk - 0x60);
    switch (vk) {
        case 0x03:
            return QStringLiteral("Break");
        case 0x6A:
            return QStringLiteral("Num *");
        case 0x6B:
            return QStringLiteral("Num +");
        case 0x6D:
            return QStringLiteral("Num -");
        case 0x6E:
            return QStringLiteral("Num Del");
        case 0x6F:
            return QStringLiteral("Num /");
        default:
            break;
    }
    if (const int key = VirtualKeyToQtKey(vk)) return QKeySequence(key).toString(QKeySequence::PortableText);
    // The last resort still tells unnamed keys apart: a vk of 0xE8 without a Qt key becomes "Key
    // E8".
    return QStringLiteral("Key %1").arg(QString::number(vk, 16).toUpper());
}
}  // namespace

QString HotkeyDisplayName(int code) {
    if (code == 0) return {};
    // The conversion to unsigned keeps the shift from copying a sign bit down. The modifiers are
    // added in a fixed order, so Ctrl and Shift with 0x6B read "Ctrl + Shift + Num +".
    const uint32_t flags = uint32_t(code) >> 16;
    QString name;
    if (flags & HOTKEYF_CONTROL) name += QStringLiteral("Ctrl + ");
    if (flags & HOTKEYF_SHIFT) name += QStringLiteral("Shift + ");
    if (flags & HOTKEYF_ALT) name += QStringLiteral("Alt + ");
    if (flags & HOTKEYF_EXT) name += QStringLiteral("Meta + ");
    return name + KeyName(uint32_t(code) & 0xFFFF);
}

int HotkeyCodeFromKey(QKeyCombination combination) {
    const int key = combination.key();
    const Qt::KeyboardModifiers mods = combination.keyboardModifiers();
    uint32_t vk = 0;
    // A keypad key has the same Qt key as its twin on the main keyboard and differs only by this
    // modifier. Num 7 arrives as Key_7 and becomes 0x60 + 7 = 0x67. Period and Delete are one
    // keypad key, whose meaning depends on Num Lock. Keypad keys not listed leave vk at 0 and go
    // on to the general lookup.
    if (mods & Qt::KeypadModifier) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            vk = 0x60 + uint32_t(key - Qt::Key_0);
        else if (key == Qt::Key_Asterisk)
            vk = 0x6A;
        else if (key == Qt::Key_Plus)
            vk = 0x6B;
        else if (key == Qt::Key_Minus)
            vk = 0x6D;
        else if (key == Qt::Key_Period || key == Qt::Key_Delete)
            vk = 0x6E;
        else if (key == Qt::Key_Slash)
            vk = 0x6F;
    }
    if (vk == 0 && key == Qt::Key_Cancel) vk = 0x03;
    if (vk == 0) vk = QtKeyToVirtualKey(key);
    // Without a virtual key the modifiers are dropped too, so the caller gets exactly the 0 that
    // means no key.
    if (vk == 0) return 0;
    uint32_t flags = 0;
    if (mods & Qt::ShiftModifier) flags |= HOTKEYF_SHIFT;
    if (mods & Qt::ControlModifier) flags |= HOTKEYF_CONTROL;
    if (mods & Qt::AltModifier) flags |= HOTKEYF_ALT;
    if (mods & Qt::MetaModifier) flags |= HOTKEYF_EXT;
    return HotkeyCode(flags, vk);
}
