/*
 * The constructor gives the application callbacks into this object and fills the program-wide
 * slots for panel factories and the applied hook, which the destructor empties again. The dialog
 * reaches the transport's records only between TransportStarted and TransportStopping.
 */
#include "client/program/ProgramOptions.h"

#include "client/program/ChatGameRaces.h"
#include "client/program/TableDisplayLink.h"
#include "client/shell/app/Application.h"

CProgramOptions::CProgramOptions(CZELKApp& app, CTableViews& tableViews)
    : m_app(app), m_tableViews(tableViews), m_chatPanels([&app] { return ChatGameRaces(app); }) {
    m_app.AddStore(S_EXTRASTORE{CProgramTransportSettings::kProfileSection,
                                [this](CProfile& profile) { m_transport.LoadDefaults(profile); },
                                [this](CProfile& profile) { m_transport.SaveDefaults(profile); }});
    m_app.AddAccountRecord(S_ACCOUNTRECORD{QStringLiteral("chat superusers and the records after them"),
                                           [this](CArchive& ar) { m_transport.SerializeAccountsTail(ar); }});
    SetOptionsTransportPanelFactory(&m_panels);
    SetOptionsChatPanelFactory(&m_chatPanels);
    SetOptionsAppliedHook([this] { ApplyTableDisplayOptions(m_app.Settings(), m_tableViews); });
}

CProgramOptions::~CProgramOptions() {
    SetOptionsAppliedHook({});
    SetOptionsTransportPanelFactory(nullptr);
    // Cleared only while the slot still holds this object's factory, so one installed since stays
    // in place.
    if (GetOptionsChatPanelFactory() == &m_chatPanels) SetOptionsChatPanelFactory(nullptr);
    if (GetOptionsTransport() == &m_transport) SetOptionsTransport(nullptr);
}

void CProgramOptions::TransportStarted() {
    ApplyTableDisplayOptions(m_app.Settings(), m_tableViews);
    // The defaults go to the transport first, so the dialog cannot reach the records before they
    // were handed over.
    m_transport.PassToTransport();
    SetOptionsTransport(&m_transport);
}

void CProgramOptions::TransportStopping() {
    if (GetOptionsTransport() == &m_transport) SetOptionsTransport(nullptr);
}
