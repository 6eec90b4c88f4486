/*
 * Brings one game up to date from its server, race by race. A trigger walks the clients in turn;
 * for each, CheckRace() reuses the kept connection or logs in, asks for the turn state and message
 * names, subtracts what the game's index already records, and fetches the rest. Each item is
 * marked right after it arrives, so a later failure costs only what is still missing. Connections
 * stay open after a good check until OnTimer() closes them, and are dropped when their state is
 * unknown.
 */
#include "transport/channels/DirectClientContainer.h"

#include "transport/core/Transport.h"

namespace {
const QString kDirectSection = QStringLiteral("Direct");
}

CDirectClientContainer::CDirectClientContainer(const QString& game, const S_TRANSPORT_CONNECTION_MODE& mode,
                                               const S_TRANSPORT_DIRECT& direct)
    : m_game(game), m_pollInterval(direct.Timeout > 0 ? uint32_t(direct.Timeout) * 60000u : INFINITE_WAIT) {
    for (const S_TRANSPORT_RACE_INFORMATION& race : mode.Races)
        m_clients.push_back(std::make_unique<CDirectClient>(race, game, direct));
}

CDirectClientContainer::~CDirectClientContainer() {
    // The stop belongs here, while the clients still exist and virtual calls still reach this
    // class; a base destructor would come too late for both.
    if (IsRunning() && !Stop(CTransport::StopTimeoutMs())) {
        // The owner keeps a container whose thread did not end; nothing to do here.
    }
}

void CDirectClientContainer::OnStopRequested() {
    // Abort() is the one client call meant for another thread; it ends a blocked read so that the
    // worker can notice the stop.
    for (auto& client : m_clients) client->Abort();
}

void CDirectClientContainer::SetSocketTimeout(int milliseconds) {
    for (auto& client : m_clients) client->SetTimeout(milliseconds);
}

void CDirectClientContainer::OnTimer() {
    for (auto& client : m_clients)
        if (client->IsConnected() && client->IsLoggedIn()) client->Disconnect();
}

void CDirectClientContainer::OnPeriodicCheck() {
    // The order matters: the check leaves its connections logged in, and OnTimer() then says
    // "quit" on each of them.
    OnTrigger();
    OnTimer();
}

void CDirectClientContainer::OnTrigger() {
    for (auto& client : m_clients) {
        // A check asked for before the player closed the game does nothing once it runs.
        if (StopEvent().IsSet() || CTransport::GetInstance()->IsClosed(m_game)) return;
        CheckRace(*client);
    }
}

bool CDirectClientContainer::Connect(CDirectClient& client) {
    // CheckRace() reads LastFailure() after a failed Connect(), so Drop() must leave that value as
    // it is.
    if (client.Open() && client.Login()) return true;
    client.Drop();
    return false;
}

void CDirectClientContainer::CheckRace(CDirectClient& client) {
    const bool reused = client.IsConnected() && client.IsLoggedIn();
    // A connection already logged in has proved its password, so the refusal is looked up only
    // before a new login. The race is then skipped without contacting the server.
    if (!reused && CTransport::GetInstance()->IsPasswordRefused(m_game, client.Race(), client.Password())) {
        CTransport::SendTransportNotifyMessage(
            QStringLiteral("! %1: The race password of \"%2\" was refused by the server; new turns are not looked "
                           "for until it is corrected in the game's options.\n")
                .arg(m_game, client.Race()));
        return;
    }
    if (!reused && !Connect(client)) {
        if (client.LastFailure() == CDirectClient::PasswordRefused)
            CTransport::SendProgramNotice(
                QStringLiteral("! %1: The race password of \"%2\" was refused by the server; new turns are not "
                               "looked for until it is corrected in the game's options (Passwords).\n")
                    .arg(m_game, client.Race()));
        return;
    }
    int turn = -1, prep = -1;
    if (!client.QueryInfo(turn, prep)) {
        // A kept connection the server has closed since the last check:
        // open it once more rather than skip the race until the poll.
        client.Drop();
        // The tests run from left to right: a fresh connection that fails is given up, and only a
        // kept one gets a single new login and a second query.
        if (!reused || StopEvent().IsSet() || !Connect(client) || !client.QueryInfo(turn, prep)) {
            client.Drop();
            return;
        }
    }
    QStringList messages;
    if (!client.ListMessages(messages)) {
        client.Drop();
        return;
    }
    // The shared pointer keeps the index alive through the downloads. Without an open index
    // nothing could be recorded, so nothing is fetched.
    std::shared_ptr<CStorageIndex> index = CTransport::GetInstance()->ReceivingStorage(m_game);
    if (!index || !index->IsOpen()) return;
    const QString& race = client.Race();
    CTransport::SendTransportNotifyMessage(
        QStringLiteral("* %1: Games state has been downloaded. Preparing to receive games data...\n").arg(m_game));
    // From here on the list holds only the names still to be fetched.
    index->GetMessageNames(messages);
    std::vector<int> turns, preps;
    // While preps exist, the current turn is fetched as preps and not as a turn. Turn 5 with prep
    // 2 asks for turns 0 to 4 and preps 0 to 2 of turn 5; turn 5 with prep -1 asks for turns 0 to
    // 5 and no preps.
    const int lastTurn = prep >= 0 ? turn - 1 : turn;
    for (int t = 0; t <= lastTurn; ++t)
        if (!index->IsTurnMarked(race, t)) turns.push_back(t);
    for (int p = 0; p <= prep; ++p)
        if (!index->IsPrepMarked(race, turn, p)) preps.push_back(p);
    if (turns.empty() && preps.empty() && messages.empty()) {
        CTransport::SendTransportNotifyMessage(QStringLiteral("* %1: Nothing to download.\n").arg(m_game));
        return;
    }
    if (!turns.empty())
        CTransport::SendTransportNotifyMessage(
            QStringLiteral("* %1: %2 turn(s) marked to download.\n").arg(m_game, QString::number(turns.size())));
    if (!preps.empty())
        CTransport::SendTransportNotifyMessage(QStringLiteral("* %1: %2 prep(s) for turn %3 marked to download.\n")
                                                   .arg(m_game, QString::number(preps.size()), QString::number(turn)));
    if (!messages.empty())
        CTransport::SendTransportNotifyMessage(
            QStringLiteral("* %1: %2 message(s) marked to download.\n").arg(m_game, QString::number(messages.size())));
    CTransport::SendTransportNotifyMessage(QStringLiteral("* %1: Downloading...\n").arg(m_game));
    // A report the server does not have yet is not recorded: it is asked
    // for again at the next check. A failure ends this race's downloads and
    // drops the connection, whose state is then unknown.
    const auto failed = [&] {
        client.Drop();
        return;
    };
    // The game closed meanwhile: nothing more is fetched for it.
    const auto ended = [&] { return StopEvent().IsSet() || CTransport::GetInstance()->IsClosed(m_game); };
    for (int t : turns) {
        // Tested before each item, so a stop or a closed game costs at most the item in progress.
        // The connection is dropped here as well.
        if (ended()) return failed();
        const auto r = client.GetReport(t, -1);
        if (r == CDirectClient::Failed) return failed();
        if (r == CDirectClient::Received) index->MarkTurn(race, t);
    }
    for (int p : preps) {
        if (ended()) return failed();
        const auto r = client.GetReport(turn, p);
        if (r == CDirectClient::Failed) return failed();
        if (r == CDirectClient::Received) index->MarkPrep(race, turn, p);
    }
    for (const QString& name : messages) {
        if (ended()) return failed();
        const auto r = client.ReadMessage(name);
        if (r == CDirectClient::Failed) return failed();
        if (r == CDirectClient::Received) index->MarkMessage(kDirectSection, name);
    }
    CTransport::SendTransportNotifyMessage(QStringLiteral("* %1: Download complete.\n").arg(m_game));
}
