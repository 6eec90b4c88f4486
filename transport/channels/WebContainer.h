#pragma once
// The receiving side of the web channel for one game: every check (each ten
// minutes and on demand) asks the access point for each race's context and
// fetches what the game's index does not record yet: reports, preps, an
// invitation and messages. Error answers to the context are counted per
// (access point, game); the sixth in a row raises an invalid-configuration
// notice. Stopping the container cancels a transfer in progress.
#include <QString>
#include <atomic>
#include <vector>

#include "transport/channels/WebFileAnswers.h"
#include "transport/core/ThreadWrapper.h"
#include "transport/core/TransportRecords.h"

class CStorageIndex;

class CWebContainer : public CThreadWrapper {
public:
    static constexpr uint32_t kPollInterval = 600000;

    CWebContainer(const S_TRANSPORT_WEB& web, const QString& game, const S_TRANSPORT_CONNECTION_MODE& mode);
    ~CWebContainer() override;

    uint32_t GetPollInterval() override { return kPollInterval; }
    void OnTimer() override { CheckRaces(); }
    void OnTrigger() override { CheckRaces(); }
    void OnStopRequested() override { m_cancel = true; }

    // One check of every race.
    void CheckRaces();

    // Error answers counted for an access point and game.
    static int AccessErrors(const QString& url, const QString& game);
    static void ResetAccessErrors();

private:
    enum Step { StepDone, StepStop, StepFailed };
    // The file of a report or prep: Written or Empty when the request was
    // answered, Broken (logged) otherwise.
    S_WEB_FILE_ANSWER::Outcome GetFile(const S_TRANSPORT_RACE_INFORMATION& race, const char* key, int turn, int prep);
    // Fetches the named messages; records each one handed over (or empty).
    bool GetMessages(const S_TRANSPORT_RACE_INFORMATION& race, const QStringList& names, CStorageIndex& index);
    Step CheckRace(const S_TRANSPORT_RACE_INFORMATION& race);
    std::string Post(const S_TRANSPORT_RACE_INFORMATION& race, const char* key,
                     const std::vector<std::pair<std::string, QString>>& fields);

    S_PROXY_SETTINGS m_proxy;
    QString m_game;
    QString m_url;
    std::vector<S_TRANSPORT_RACE_INFORMATION> m_races;
    std::atomic<bool> m_cancel{false};
};
