#pragma once
// CDocumentOrders: a game's side of the road of orders. It reads the order
// lines of a turn, builds the orders message ("#order <game> <password> turn
// <n>" and the lines) and queues it with the transport, and owns the game's
// order writer, the one thread that adds lines to a turn's orders for the
// windows, dialogs, the map and the automated player. Any thread.
#include <QDateTime>
#include <functional>
#include <string>
#include <vector>

#include "client/document/DocumentOrderWriter.h"
#include "client/document/DocumentServices.h"
#include "client/foundation/SmartPtr.h"
#include "client/script/GameKey.h"
#include "client/turndata/GameDB.h"

class CDocumentRaces;
class CDocumentSelection;
class CGameDBRegistry;

// What became of an orders message.
enum class ESendResult { Queued, RaceNotListed, NoPassword, NotQueued };

class CDocumentOrders {
public:
    // What the orders need of the rest of the game.
    struct S_GAME {
        std::function<std::u16string()> name;
        std::function<AUTO::CSmartPtr<CGameDBRegistry>()> gameData;
        // Lines were added to the key's turn: its cached figures are stale and the views are filled again.
        std::function<void(const S_GAMEKEY&)> added;
        // The writer added lines: the windows and the frame hear of it.
        std::function<void()> written;
    };
    // Starts the order writer.
    CDocumentOrders(IDocumentHost& host, const CDocumentRaces& races, const CDocumentSelection& selection, S_GAME game);
    CDocumentOrders(const CDocumentOrders&) = delete;
    CDocumentOrders& operator=(const CDocumentOrders&) = delete;

    static std::u16string FormatMarkedLine(const QDateTime& localTime);
    static std::u16string FormatSentLine(const QDateTime& localTime);
    // A line that begins with '#' and holds "-- Sent at ".
    static bool IsSentMarker(const std::u16string& line);
    // "#order <game> <password> turn <n>\r\n" for a listed race, else empty.
    std::u16string FormatOrderHeader(const S_GAMEKEY& key) const;
    // The order lines of the shown turn; false when its database is not open.
    bool GetOrderLines(S_GAMEKEY& key, std::vector<S_ORDERLINE>& lines) const;
    // Queues one orders message of the key's turn; a marked line follows only a queued
    // message. The send commands choose the lines in the order editor, which sends the
    // turn it shows.
    ESendResult SendOrders(const S_GAMEKEY& key, const std::u16string& lines);
    // Queues the message with its order header (option: the transport's message kind).
    ESendResult QueueOrdersMessage(const S_GAMEKEY& key, const std::u16string& message, int option);
    // The text with every line break (CR LF, CR or LF) as CR LF, ending in one unless empty.
    static std::u16string EndLines(const std::u16string& text);
    // Orders of the key's turn were imported by the order editor's checker itself:
    // drops the turn's cached figures and wakes the load and update thread.
    void WakeDocumentThread(const S_GAMEKEY& key);
    // Imports lines into the key's orders and tells the views; false when no database is open.
    // Runs on the calling thread: windows use PostOrders instead.
    bool AddOrders(const S_GAMEKEY& key, const std::u16string& text);
    // Hands lines for the key's orders to the order writer, which imports them in the
    // order they were posted and tells the views and the order editor. False (nothing
    // queued) for an empty text or when no database of the key is open. Lines still
    // queued when the game closes are written before it goes.
    bool PostOrders(const S_GAMEKEY& key, const std::u16string& text);
    // Waits until every posted line is written (at most timeoutMs); false on timeout.
    bool FlushOrders(uint32_t timeoutMs = 10000);
    // Writes what is still queued and ends the writer.
    void Stop() { m_Writer.Stop(); }

private:
    IDocumentHost& m_Host;
    const CDocumentRaces& m_Races;
    const CDocumentSelection& m_Selection;
    S_GAME m_Game;
    // Last: its thread writes through everything above.
    COrderWriter m_Writer;
};
