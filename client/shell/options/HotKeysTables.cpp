#include "client/shell/options/HotKeysTables.h"

#include <QKeySequence>

#include "client/foundation/StringIds.h"
#include "client/shell/base/AppSettings.h"

namespace {
constexpr uint32_t S = HOTKEYF_SHIFT, C = HOTKEYF_CONTROL, A = HOTKEYF_ALT, X = HOTKEYF_EXT;
constexpr int M = kHotkeyMainWindow, D = kHotkeyDocument, V = kHotkeyMapView, K = kHotkeyConsole, T = kHotkeyTableViews;
}  // namespace

const std::array<S_HOTKEYCOMMAND, 42> kHotkeyCommands = {{
    {M, STRID::HotKeyMainWindow, 32824, STRID::StarMap},
    {M, STRID::HotKeyMainWindow, 32825, STRID::HotKeyShipCalculator},
    {M, STRID::HotKeyMainWindow, 32830, STRID::HotKeyBattleViewer},
    {M, STRID::HotKeyMainWindow, 32820, STRID::HotKeyBattleSimulator},
    {M, STRID::HotKeyMainWindow, 32828, STRID::GroupsWindow},
    {M, STRID::HotKeyMainWindow, 32827, STRID::PlanetsWindow},
    {M, STRID::HotKeyMainWindow, 32826, STRID::RacesWindow},
    {M, STRID::HotKeyMainWindow, 32837, STRID::MailWindow},
    {M, STRID::HotKeyMainWindow, 32834, STRID::ShipTypesWindow},
    {M, STRID::HotKeyMainWindow, 32913, STRID::HotKeyCheckNow},
    {M, STRID::HotKeyMainWindow, 32895, STRID::HotKeyCloseWindow},
    {M, STRID::HotKeyMainWindow, 32831, STRID::BombingsWindow},
    {M, STRID::HotKeyMainWindow, 32841, STRID::CalculatorWindow},
    {M, STRID::HotKeyMainWindow, 32845, STRID::ConsoleWindow},
    {M, STRID::HotKeyMainWindow, 32832, STRID::IncomingsWindow},
    {M, STRID::HotKeyMainWindow, 32839, STRID::NotesWindow},
    {M, STRID::HotKeyMainWindow, 32833, STRID::SciencesWindow},
    {M, STRID::HotKeyMainWindow, 32846, STRID::TeamsWindow},
    {M, STRID::HotKeyMainWindow, 32838, STRID::TemplatesWindow},
    {M, STRID::HotKeyMainWindow, 32812, STRID::HotKeyOrderBar},
    {M, STRID::HotKeyMainWindow, 32813, STRID::HotKeyTurnsBar},
    {M, STRID::HotKeyMainWindow, 33119, STRID::HotKeyNextTurnsBarItem},
    {M, STRID::HotKeyMainWindow, 33120, STRID::HotKeyPreviousTurnsBarItem},
    {M, STRID::HotKeyMainWindow, 33127, STRID::HotKeyFocusMode},
    {D, STRID::HotKeyCurrentGame, 32922, STRID::NextTurn},
    {D, STRID::HotKeyCurrentGame, 32923, STRID::PreviousTurn},
    {D, STRID::HotKeyCurrentGame, 33117, STRID::HotKeyNextTurnItem},
    {D, STRID::HotKeyCurrentGame, 33118, STRID::HotKeyPreviousTurnItem},
    {V, STRID::HotKeyMapView, 32791, STRID::HotKeyZoomIn},
    {V, STRID::HotKeyMapView, 32792, STRID::HotKeyZoomOut},
    {V, STRID::HotKeyMapView, 32794, STRID::HotKeyZoomOutFar},
    {V, STRID::HotKeyMapView, 32793, STRID::HotKeyZoomInFar},
    {V, STRID::HotKeyMapView, 57636, STRID::HotKeyFind},
    {V, STRID::HotKeyMapView, 7702, STRID::HotKeyGlideToCursor},
    {K, STRID::HotKeyConsoleWindow, 7589, STRID::HotKeyCut},
    {K, STRID::HotKeyConsoleWindow, 7590, STRID::HotKeyStopScript},
    {K, STRID::HotKeyConsoleWindow, 7591, STRID::HotKeyNextHistoryLine},
    {K, STRID::HotKeyConsoleWindow, 7592, STRID::HotKeyPreviousHistoryLine},
    {K, STRID::HotKeyConsoleWindow, 57637, STRID::HotKeyPaste},
    {K, STRID::HotKeyConsoleWindow, 57634, STRID::HotKeyCopy},
    {T, STRID::HotKeyTableViews, 7697, STRID::HotKeySelectedPlanetsToTable},
    {T, STRID::HotKeyTableViews, 7698, STRID::HotKeyGroupCommand},
}};

const std::array<S_HOTKEYPRESET, 48> kDefaultHotkeys = {{
    {A, 0x41, M, 32846},     {A, 0x42, M, 32831},     {A, 0x43, M, 32841},     {A, 0x44, M, 32825},
    {A, 0x45, M, 32838},     {A, 0x47, M, 32828},     {A, 0x49, M, 32832},     {A, 0x4D, M, 32837},
    {A, 0x4E, M, 32839},     {A, 0x4F, M, 32845},     {A, 0x50, M, 32827},     {A, 0x52, M, 32826},
    {A, 0x53, M, 32833},     {A, 0x54, M, 32834},     {C, 0xBC, D, 32923},     {C, 0xBE, D, 32922},
    {C, 0xDB, D, 33118},     {C, 0xDD, D, 33117},     {C | S, 0xDB, M, 33120}, {C | S, 0xDD, M, 33119},
    {C | A, 0x42, M, 32830}, {C | A, 0x50, M, 32827}, {C, 0x6B, V, 32793},     {C, 0x6D, V, 32794},
    {0, 0x6B, V, 32791},     {0, 0x6D, V, 32792},     {C, 0x46, V, 57636},     {C | S, 0x4D, M, 32913},
    {C, 0x7B, M, 33127},     {C, 0x56, K, 57637},     {C, 0x43, K, 57634},     {C, 0x58, K, 7589},
    {0, 0x28, K, 7591},      {0, 0x26, K, 7592},      {C, 0x03, K, 7590},      {0, 0x71, M, 32824},
    {0, 0x73, M, 32825},     {0, 0x74, M, 32830},     {0, 0x75, M, 32820},     {0, 0x76, M, 32828},
    {0, 0x77, M, 32827},     {0, 0x78, M, 32826},     {0, 0x7A, M, 32837},     {A, 0x7B, M, 32834},
    {A, 0x79, M, 32812},     {C, 0x50, T, 7697},      {C, 0x44, T, 7698},      {0, 0x5A, V, 7702},
}};

const std::array<S_HOTKEYPRESET, 17> kSecondHotkeys = {{
    {0, 0x71, M, 32824},
    {0, 0x73, M, 32825},
    {0, 0x74, M, 32826},
    {0, 0x75, M, 32827},
    {0, 0x76, M, 32828},
    {0, 0x77, M, 32830},
    {C, 0x77, M, 32820},
    {A, 0x79, M, 32812},
    {C, 0x6B, V, 32793},
    {C, 0x6D, V, 32794},
    {0, 0x6B, V, 32791},
    {0, 0x6D, V, 32792},
    {C, 0x56, K, 57637},
    {C, 0x58, K, 7589},
    {X, 0x28, K, 7591},
    {X, 0x26, K, 7592},
    {C | X, 0x03, K, 7590},
}};

void LoadHotkeyPreset(HotKeyTable& table, std::span<const S_HOTKEYPRESET> keys) {
    for (const S_HOTKEYPRESET& k : keys) {
        S_HOTKEYDEFINITION& d = table[k.Code()];
        d.destination = k.destination;
        d.command = k.command;
        d.custom.clear();
    }
}

void LoadDefaultHotkeys(HotKeyTable& table) { LoadHotkeyPreset(table, kDefaultHotkeys); }

void LoadDefaultHotkeys() { LoadDefaultHotkeys(g_HotKeys); }

namespace {
QString KeyName(uint32_t vk) {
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
    return QStringLiteral("Key %1").arg(QString::number(vk, 16).toUpper());
}
}  // namespace

QString HotkeyDisplayName(int code) {
    if (code == 0) return {};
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
    if (vk == 0) return 0;
    uint32_t flags = 0;
    if (mods & Qt::ShiftModifier) flags |= HOTKEYF_SHIFT;
    if (mods & Qt::ControlModifier) flags |= HOTKEYF_CONTROL;
    if (mods & Qt::AltModifier) flags |= HOTKEYF_ALT;
    if (mods & Qt::MetaModifier) flags |= HOTKEYF_EXT;
    return HotkeyCode(flags, vk);
}
