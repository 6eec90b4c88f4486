#pragma once
// Joins the options dialog to what the shell does not link: the transport's
// settings records and panel, and the table views' display options.
// Made before the application starts (its stores and the accounts file's
// records must be registered by then) and kept until the application is gone.
//
// Threads: user-interface thread only.
#include "client/program/OptionsChatPanel.h"
#include "client/program/OptionsTransport.h"
#include "client/program/OptionsTransportPanel.h"

class CTableViews;
class CZELKApp;

class CProgramOptions {
public:
    // Registers the defaults' profile store and the accounts file's tail with
    // the application, and installs the panel factory and the applied hook.
    // The open table views take the display options (they outlive this).
    CProgramOptions(CZELKApp& app, CTableViews& tableViews);
    ~CProgramOptions();
    CProgramOptions(const CProgramOptions&) = delete;
    CProgramOptions& operator=(const CProgramOptions&) = delete;

    // Once the transport runs (the main frame is made): the table views take
    // the display options, the transport the defaults, and the options
    // dialog reaches the transport's records.
    void TransportStarted();
    // Before the transport stops: the options dialog no longer reaches it.
    void TransportStopping();

    CProgramTransportSettings& TransportSettings() { return m_transport; }

private:
    CZELKApp& m_app;
    CTableViews& m_tableViews;
    CProgramTransportSettings m_transport;
    CTransportPanelFactory m_panels;
    CChatPanelFactory m_chatPanels;
};
