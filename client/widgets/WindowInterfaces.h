#pragma once
// What windows ask of each other without knowing each other's classes: small
// interfaces a window implements, found with dynamic_cast on the widget at
// hand, or on every widget under a host when the host tells all of them.
// User-interface thread only.
#include <QWidget>
#include <functional>
#include <memory>

class CGlobalHotKeys;
class CWindowContexts;
struct S_WINDOWCONTEXT;

// A window that keeps its layout (splitters, tabs, modes, positions) in the
// window contexts. Its host hands it the store before its first restore
// (HandWindowContexts), asks it to save before it goes or before the contexts
// are written to the profile, and to restore once it is built. A window no
// host handed a store keeps its layout in a store of its own, for its own
// lifetime only.
class IContextWindow {
public:
    IContextWindow();
    virtual ~IContextWindow();
    virtual void SaveToContext() = 0;
    virtual void RestoreFromContext() = 0;
    // The store outlives the window (the application's settings own it).
    virtual void SetWindowContexts(CWindowContexts* contexts) { m_contexts = contexts; }
    CWindowContexts* WindowContexts() const { return m_contexts; }
    // The store handed over, else the window's own; windows it shows beside itself keep theirs there too.
    CWindowContexts& ContextStore();
    // The context of the view id in that store (made when missing).
    S_WINDOWCONTEXT& WindowContext(int viewId);

private:
    CWindowContexts* m_contexts = nullptr;
    std::unique_ptr<CWindowContexts> m_own;
};

// A window that registers hot keys while it has the focus. Its host hands it
// the program's registry (HandGlobalHotKeys) when it makes it; a window no host
// handed one registers none. Containers that make windows later hand them
// theirs.
class IHotKeyWindow {
public:
    // The registry outlives the window (the application's settings own it).
    void SetGlobalHotKeys(CGlobalHotKeys* registry) { m_globalHotKeys = registry; }
    CGlobalHotKeys* GlobalHotKeys() const { return m_globalHotKeys; }

protected:
    ~IHotKeyWindow() = default;

private:
    CGlobalHotKeys* m_globalHotKeys = nullptr;
};

// A window that follows whether the frame it sits in is the active one.
class IFrameActivationListener {
public:
    virtual ~IFrameActivationListener() = default;
    virtual void OnFrameActivated(bool active) = 0;
};

// A window that redraws or rereads when the program's options change. The
// main window alone also hears whether the default transport settings
// changed; every window below it hears false.
class IOptionsListener {
public:
    virtual ~IOptionsListener() = default;
    virtual void OnOptionsChanged(bool transportChanged) = 0;
};

// Visits every widget under root (not root itself), each before its own
// children. The children are listed before any is visited and a widget a
// visit deletes is skipped with its children, so a visit may close windows.
void ForEachDescendant(QWidget* root, const std::function<void(QWidget*)>& visit);

// The same, visiting only the widgets that implement the interface.
template <class Interface, class Visit>
void ForEachDescendantAs(QWidget* root, Visit visit) {
    ForEachDescendant(root, [&visit](QWidget* widget) {
        if (auto* found = dynamic_cast<Interface*>(widget)) visit(*found);
    });
}

// Hands the store to the window and to every window under it that keeps a layout.
void HandWindowContexts(QWidget* window, CWindowContexts* contexts);

// Hands the registry to the window and to every window under it that registers hot keys.
void HandGlobalHotKeys(QWidget* window, CGlobalHotKeys* registry);

// The widget saves or restores its layout when it keeps one; other widgets are left alone.
void SaveContextOf(QWidget* window);
void RestoreContextOf(QWidget* window);
