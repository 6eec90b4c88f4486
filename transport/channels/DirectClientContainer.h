#pragma once
// The receiving side of the direct channel for one game: one client per race;
// each check asks the server for the turn state and the waiting messages and
// fetches what the game's index does not record yet, then records it. The
// poll closes connections left idle for the settings' Timeout minutes; with a
// periodic check set, the check runs every Timeout minutes instead. A race
// whose password the server refused is not logged in again with it.
// Driven by its own worker thread (CThreadWrapper); stopping it aborts a
// read in progress, so a silent server never holds the stop.
#include <QString>
#include <memory>
#include <mutex>
#include <vector>

#include "transport/channels/DirectClient.h"
#include "transport/core/ThreadWrapper.h"

class CDirectClientContainer : public CThreadWrapper {
public:
    CDirectClientContainer(const QString& game, const S_TRANSPORT_CONNECTION_MODE& mode,
                           const S_TRANSPORT_DIRECT& direct);
    ~CDirectClientContainer() override;

    uint32_t GetPollInterval() override { return m_pollInterval; }
    // Closes the idle connections.
    void OnTimer() override;
    // One check of every race.
    void OnTrigger() override;
    // A check by itself: once done, its connections are closed rather than
    // kept idle until the next one.
    void OnPeriodicCheck() override;
    void OnStopRequested() override;

    // Sets the socket time-out of every client (tests use short ones).
    void SetSocketTimeout(int milliseconds);

private:
    void CheckRace(CDirectClient& client);
    bool Connect(CDirectClient& client);

    QString m_game;
    uint32_t m_pollInterval;
    std::vector<std::unique_ptr<CDirectClient>> m_clients;
};
