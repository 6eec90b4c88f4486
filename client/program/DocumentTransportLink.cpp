/*
 * Passes each request of a game document on to the matching TRANSPORTCALLS function, converting
 * the arguments on the way. Names and texts become byte strings, a race becomes an SRace, and
 * connection settings become the bytes of an archive. Nothing is kept between calls.
 */
#include "client/program/DocumentTransportLink.h"

#include "client/document/DocumentRecords.h"
#include "client/foundation/Text.h"
#include "client/program/TransportCalls.h"
#include "platform/Archive.h"

namespace {

// The values are matched to SRace by position. Race and password are both strings, so swapping
// them would still compile.
TRANSPORTCALLS::SRace Race(const S_TRANSPORT_RACE_INFORMATION& r) {
    return {WStringToCString(r.race), WStringToCString(r.password), r.turn, r.section};
}

std::vector<uint8_t> Bytes(const S_TRANSPORT_CONNECTION_MODE& mode) {
    CMemStream bytes;
    CArchive out(bytes, CArchive::store);
    // Serialize is not called on the caller's const record but on a copy.
    S_TRANSPORT_CONNECTION_MODE copy = mode;
    copy.Serialize(out);
    return bytes.Bytes();
}

}  // namespace

void CDocumentTransportLink::NewGame(const std::u16string& game) { TRANSPORTCALLS::NewGame(WStringToCString(game)); }

void CDocumentTransportLink::CloseGame(const std::u16string& game) {
    TRANSPORTCALLS::CloseGame(WStringToCString(game));
}

// The transport's yes or no becomes the 1 or 0 the document's interface expects.
int CDocumentTransportLink::FakeLogin(const S_TRANSPORT_CONNECTION_MODE& mode, const std::u16string& game,
                                      const std::u16string& race, const std::u16string& password) {
    return TRANSPORTCALLS::FakeLogin(Bytes(mode), WStringToCString(game), WStringToCString(race),
                                     WStringToCString(password))
               ? 1
               : 0;
}

void CDocumentTransportLink::UpdateConfig(const std::u16string& game, const S_TRANSPORT_CONNECTION_MODE& mode) {
    TRANSPORTCALLS::UpdateConfig(WStringToCString(game), Bytes(mode));
}

void CDocumentTransportLink::UpdateRaces(const std::u16string& game,
                                         const std::vector<S_TRANSPORT_RACE_INFORMATION>& races) {
    std::vector<TRANSPORTCALLS::SRace> list;
    list.reserve(races.size());
    // The races keep their order, and an empty list is passed on as an empty list.
    for (const auto& r : races) list.push_back(Race(r));
    TRANSPORTCALLS::UpdateRaces(WStringToCString(game), list);
}

bool CDocumentTransportLink::AddToSendQueue(const std::u16string& game, const S_TRANSPORT_RACE_INFORMATION& race,
                                            const std::u16string& text, const std::u16string& itemId, int type,
                                            int option) {
    return TRANSPORTCALLS::AddToSendQueue(WStringToCString(game), Race(race), WStringToCString(text),
                                          WStringToCString(itemId), type, option);
}
