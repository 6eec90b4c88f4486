#pragma once
// The game document's view of the transport library: the document speaks of
// its games, races and connection settings in its own records; this link
// hands them to the transport. Only the program (and the tests that join the
// client to the transport) link both sides.
//
// The document's records and the transport's share their names, so the two
// never meet in one translation unit: this side turns the document's records
// into plain values (TransportCalls.h) and the other side builds the
// transport's records from them. A game's connection settings cross over in
// the transport's own archive form, which the document keeps them in, so
// every field the transport knows arrives with no field list to keep in step.
//
// Threads: any; the transport is thread-safe and the link holds no state.
#include "client/document/DocumentServices.h"

class CDocumentTransportLink final : public IDocumentTransport {
public:
    void NewGame(const std::u16string& game) override;
    void CloseGame(const std::u16string& game) override;
    // 1 when the direct server took the login, 0 otherwise.
    int FakeLogin(const S_TRANSPORT_CONNECTION_MODE& mode, const std::u16string& game, const std::u16string& race,
                  const std::u16string& password) override;
    // The game's channel settings; the races the transport knows for the game stay.
    void UpdateConfig(const std::u16string& game, const S_TRANSPORT_CONNECTION_MODE& mode) override;
    void UpdateRaces(const std::u16string& game, const std::vector<S_TRANSPORT_RACE_INFORMATION>& races) override;
    // type 0 orders, 1 a message; anything else is refused.
    bool AddToSendQueue(const std::u16string& game, const S_TRANSPORT_RACE_INFORMATION& race,
                        const std::u16string& text, const std::u16string& itemId, int type, int option) override;
};
