/*
 * Turns calls made with plain strings, numbers and byte vectors into calls on the transport, most
 * of them through its single instance. Connection settings arrive as archive bytes, which Read
 * turns back into a record before FakeLogin or UpdateConfig goes on. Races arrive as SRace values
 * and pass through Record. Nothing is kept here between calls.
 */
#include "client/program/TransportCalls.h"

#include "platform/Archive.h"
#include "transport/core/Transport.h"
#include "transport/core/TransportRecords.h"

namespace TRANSPORTCALLS {

namespace {

S_TRANSPORT_RACE_INFORMATION Record(const SRace& r) {
    return S_TRANSPORT_RACE_INFORMATION(r.race, r.password, r.turn, r.section);
}

// The settings record from its archive form; false when the bytes do not read back whole.
bool Read(const std::vector<uint8_t>& bytes, S_TRANSPORT_CONNECTION_MODE& mode) {
    try {
        CMemStream stream(bytes);
        S_TRANSPORT_CONNECTION_MODE read;
        {
            CArchive in(stream, CArchive::load);
            read.Serialize(in);
        }
        // Leftover bytes also count as failure: if the record takes 40 of 44 bytes, the whole
        // input is refused.
        if (stream.Position() != stream.Bytes().size()) return false;
        // Assigned last, so a failed read leaves the caller's record as it was.
        mode = read;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

void CheckNow() { CTransport::GetInstance()->CheckNow(); }

void NewGame(const QString& game) { CTransport::NewGame(game); }

void ReportHeld(const QString& game, const QString& race, int turn) {
    const std::shared_ptr<CStorageIndex> index = CTransport::GetInstance()->Storage(game);
    // Turn 0 can be marked, but a negative turn, such as the default -1 of SRace, is ignored. A
    // turn already marked is not marked again.
    if (index && index->IsOpen() && turn >= 0 && !index->IsTurnMarked(race, turn)) index->MarkTurn(race, turn);
}

void CloseGame(const QString& game) { CTransport::CloseGame(game); }

void SetSavedToFolder(std::function<void(const QString& game, const QString& path)> receiver) {
    CTransport* transport = CTransport::GetInstance();
    // Setting replaces the channels as a whole, so the present ones are fetched first and only
    // this receiver is exchanged; starting from an empty set would drop the others.
    CTransportChannels channels = transport->Channels();
    channels.savedToFolder = std::move(receiver);
    transport->SetChannels(std::move(channels));
}

bool FakeLogin(const std::vector<uint8_t>& mode, const QString& game, const QString& race, const QString& password) {
    S_TRANSPORT_CONNECTION_MODE m;
    return Read(mode, m) && CTransport::FakeLogin(m.Direct, game, race, password);
}

bool UpdateConfig(const QString& game, const std::vector<uint8_t>& mode) {
    S_TRANSPORT_CONNECTION_MODE m;
    if (!Read(mode, m)) {
        CTransport::SendTransportNotifyMessage(
            QStringLiteral("! %1: the game's connection settings could not be read; they were not changed.\n")
                .arg(game));
        return false;
    }
    CTransport* transport = CTransport::GetInstance();
    S_TRANSPORT_CONNECTION_MODE current;
    transport->GetMode(game, current);
    // The race list that came with the bytes is overwritten by the one the transport holds; races
    // are changed through UpdateRaces instead.
    m.Races = current.Races;
    transport->UpdateConfig(game, m);
    return true;
}

void UpdateRaces(const QString& game, const std::vector<SRace>& races) {
    std::vector<S_TRANSPORT_RACE_INFORMATION> list;
    list.reserve(races.size());
    for (const SRace& r : races) list.push_back(Record(r));
    CTransport::GetInstance()->UpdateConfig(game, list);
}

bool AddToSendQueue(const QString& game, const SRace& race, const QString& text, const QString& id, int type,
                    int option) {
    // Checked before the cast below, so no number outside these two kinds reaches the queue as an
    // enum value.
    if (type != S_OUTPUTLINK::Orders && type != S_OUTPUTLINK::Message) return false;
    return CTransport::AddToSendQueue(game, Record(race), text, id, static_cast<S_OUTPUTLINK::tagOutType>(type),
                                      option);
}

}  // namespace TRANSPORTCALLS
