#pragma once
// What the options dialog needs of the transport, which the shell does not
// link: the program installs an implementation of each interface at start
// and removes it before the transport stops. The transport's records cross
// in their archive form, so this header names none of them.
//
// Threads: user-interface thread only.
#include <QByteArray>
#include <functional>
#include <memory>

class QWidget;

// The transport's own settings records of the program (default connection
// settings, chat superusers).
class IOptionsTransport {
public:
    virtual ~IOptionsTransport() = default;
    // The records in their archive form, each read and written under the
    // lock that guards it. Bytes that do not read back whole are refused and
    // the record keeps its value.
    virtual QByteArray GetDefaults() = 0;
    virtual void SetDefaults(const QByteArray& defaults) = 0;
    virtual QByteArray GetChatSuperusers() = 0;
    virtual void SetChatSuperusers(const QByteArray& superusers) = 0;
    // The transport takes changed default settings.
    virtual void UpdateConfig(const QByteArray& defaults) = 0;
};
// The program's link (null: the transport's records are left alone).
void SetOptionsTransport(IOptionsTransport* transport);
IOptionsTransport* GetOptionsTransport();

// The transport's settings panel as a page of the options dialog hosts it.
// The panel edits a copy of its own; destroying this object destroys the
// panel's window.
class IOptionsTransportPanel {
public:
    virtual ~IOptionsTransportPanel() = default;
    virtual QWidget* Widget() = 0;
};

class IOptionsTransportPanelFactory {
public:
    virtual ~IOptionsTransportPanelFactory() = default;
    // Gets the whole edited settings (archive form) after every change,
    // also one the panel makes while it is being made.
    using ChangedFn = std::function<void(const QByteArray& settings)>;
    // A panel over the settings (one game's when forGame) as a child of
    // parent; null when the settings do not read back whole.
    virtual std::unique_ptr<IOptionsTransportPanel> Create(QWidget* parent, bool forGame, const QByteArray& settings,
                                                           ChangedFn changed) = 0;
};
// The program's factory (null: the transport pages say they cannot edit).
void SetOptionsTransportPanelFactory(IOptionsTransportPanelFactory* factory);
IOptionsTransportPanelFactory* GetOptionsTransportPanelFactory();

// The chat settings panel as the "Transport\Chat" page hosts it: the chat
// part of the default settings and the chat superusers, with the accounts
// editor behind its "Accounts" button.
class IOptionsChatPanelFactory {
public:
    virtual ~IOptionsChatPanelFactory() = default;
    // A panel over the record's defaults and superusers (archive form; both
    // must outlive the panel). After each change both are written back whole
    // (the defaults with only their chat settings replaced) and changed runs.
    // Null when a record does not read back whole.
    virtual std::unique_ptr<IOptionsTransportPanel> Create(QWidget* parent, QByteArray* defaults,
                                                           QByteArray* superusers, std::function<void()> changed) = 0;
    // Defaults edited on the transport page, with the chat settings of the
    // current defaults kept (the transport page edits a copy made before
    // the chat page's changes).
    virtual QByteArray KeepChat(const QByteArray& current, const QByteArray& edited) = 0;
};
void SetOptionsChatPanelFactory(IOptionsChatPanelFactory* factory);
IOptionsChatPanelFactory* GetOptionsChatPanelFactory();

// Runs after Apply wrote the application's settings and before the windows
// are told: the program hands settings on to the parts the shell does not
// link (the table views' display options). Empty: nothing runs.
void SetOptionsAppliedHook(std::function<void()> hook);
