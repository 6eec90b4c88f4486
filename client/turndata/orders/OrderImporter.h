#pragma once
// COrderImporter: reads an order text into the turn database of the turn that
// the orders answer. Every line becomes an order line record (kind 14) with
// the line, its normalised form, a status and a message; every accepted
// command is applied at once through newer copies, so that every view sees the
// turn as the orders leave it. CGameDB::RevertToReport takes it all back.
// The caller holds the database's lock for the whole call.
#include <string>
#include <vector>

#include "client/foundation/TextScan.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/orders/OrderOutcome.h"

struct S_ORDERSESSION;

class COrderImporter {
public:
    // Longest name an order may give to a fleet, ship type, science or planet
    // (the server keeps 64 characters of every word).
    static constexpr size_t kMaxName = 64;
    // Largest real an order may give (the server cuts larger ones to it).
    static constexpr double kMaxReal = 100000;

    // Appends one record per line of the text (CR or LF separated; a piece is
    // cut at its first U+0001; empty pieces get no record) and applies the
    // lines in order on top of what earlier imports left. False when the file
    // cannot be mapped for writing (nothing stored) or runs out of room (the
    // lines stored so far stay).
    static bool ImportOrders(CGameDB& db, const std::u16string& text);

    // Parses one line on a view mapped for writing, applies its command and
    // writes the normalised line (key 1), whose link it returns (page -1 when
    // there is none). A refused line changes no record. letter is the line's
    // command character, already upper-cased. An import passes its session
    // (what the lines of one text share) and its room for the line's fields;
    // a single line needs neither.
    static S_ORDEROUTCOME ApplyOrderLine(CGameDBView& view, const std::u16string& line, char16_t letter,
                                         S_STORAGELINK& normalizedLink, S_ORDERSESSION* session = nullptr,
                                         std::vector<S_SCANFIELD>* fields = nullptr);
};
