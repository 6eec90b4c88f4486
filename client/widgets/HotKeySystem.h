#pragma once
// The window system's side of the program's hot keys: each registered
// combination becomes an application-wide QShortcut on its window, and firing
// it sends the window a CHotKeyEvent (id, modifiers, virtual key), which the
// window's event handler turns into its command through the registry
// (GlobalHotKeys.h). Combinations work while any window of the program is
// active; grabbing keys for the whole desktop is not portable and not done.
// User-interface thread only.
#include <QEvent>
#include <QPointer>
#include <QShortcut>
#include <map>

#include "client/foundation/GlobalHotKeys.h"

class CHotKeyEvent : public QEvent {
public:
    CHotKeyEvent(int id, uint32_t modifiers, uint32_t virtualKey)
        : QEvent(EventType()), m_id(id), m_modifiers(modifiers), m_virtualKey(virtualKey) {}
    static QEvent::Type EventType();

    int Id() const { return m_id; }
    uint32_t Modifiers() const { return m_modifiers; }  // MOD_ flags
    uint32_t VirtualKey() const { return m_virtualKey; }
    // The settings' hot-key value of the combination.
    int HotKeyValue() const { return MakeHotKeyValue(m_modifiers, m_virtualKey); }

private:
    int m_id;
    uint32_t m_modifiers;
    uint32_t m_virtualKey;
};

class CShortcutHotKeySystem : public IHotKeySystem {
public:
    ~CShortcutHotKeySystem() override;
    // False for a window that is not a widget, a key without a Qt key, or a
    // combination another registration holds.
    bool Register(QObject* window, int id, uint32_t modifiers, uint32_t virtualKey) override;
    void Unregister(QObject* window, int id) override;
    // The key sequence of a combination (empty when the key is unknown).
    static QKeySequence Sequence(uint32_t modifiers, uint32_t virtualKey);

private:
    std::map<int, QPointer<QShortcut>> m_shortcuts;
};
