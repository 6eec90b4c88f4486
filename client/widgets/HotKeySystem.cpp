/*
 * Turns key combinations into application-wide shortcuts and reports each firing as a CHotKeyEvent
 * posted to the window that registered it. Register builds the sequence, refuses one already held,
 * and files the shortcut under its id, by which Unregister finds it. The windows own the shortcuts
 * as parents, so the map keeps QPointers, which turn null once a window is gone; such an entry no
 * longer blocks its combination.
 */
#include "client/widgets/HotKeySystem.h"

#include <QCoreApplication>
#include <QWidget>

QEvent::Type CHotKeyEvent::EventType() {
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

CShortcutHotKeySystem::~CShortcutHotKeySystem() {
    for (auto& [id, shortcut] : m_shortcuts) delete shortcut.data();
}

QKeySequence CShortcutHotKeySystem::Sequence(uint32_t modifiers, uint32_t virtualKey) {
    const int key = VirtualKeyToQtKey(virtualKey);
    if (!key) return {};
    Qt::KeyboardModifiers mods;
    if (modifiers & MOD_SHIFT) mods |= Qt::ShiftModifier;
    if (modifiers & MOD_CONTROL) mods |= Qt::ControlModifier;
    if (modifiers & MOD_ALT) mods |= Qt::AltModifier;
    if (modifiers & MOD_WIN) mods |= Qt::MetaModifier;
    // Keypad keys carry their own flag in Qt: MOD_CONTROL with 0x61 gives Ctrl plus the keypad
    // modifier.
    if (virtualKey >= 0x60 && virtualKey <= 0x6F) mods |= Qt::KeypadModifier;
    return QKeySequence(QKeyCombination(mods, Qt::Key(key)));
}

bool CShortcutHotKeySystem::Register(QObject* window, int id, uint32_t modifiers, uint32_t virtualKey) {
    auto* widget = qobject_cast<QWidget*>(window);
    const QKeySequence sequence = Sequence(modifiers, virtualKey);
    if (!widget || sequence.isEmpty()) return false;
    for (auto& [other, shortcut] : m_shortcuts)
        if (shortcut && shortcut->key() == sequence) return false;  // taken, as the system would answer
    auto* shortcut = new QShortcut(sequence, widget);
    shortcut->setContext(Qt::ApplicationShortcut);
    QPointer<QWidget> target(widget);
    QObject::connect(shortcut, &QShortcut::activated, shortcut, [target, id, modifiers, virtualKey] {
        // Posted, not sent, so the window handles it after the shortcut's signal has returned. The
        // event queue owns the event.
        if (target) QCoreApplication::postEvent(target, new CHotKeyEvent(id, modifiers, virtualKey));
    });
    m_shortcuts[id] = shortcut;
    return true;
}

void CShortcutHotKeySystem::Unregister(QObject*, int id) {
    auto it = m_shortcuts.find(id);
    if (it == m_shortcuts.end()) return;
    delete it->second.data();  // already gone with its window when null
    m_shortcuts.erase(it);
}
