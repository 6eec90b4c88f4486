#pragma once
// The records the order editor and its checker share: the lines the editor
// shows with the key of the turn they were read from, and one job for the
// checker. Plain values; the editor core keeps one of each behind its own lock.
#include <QString>
#include <cstdint>
#include <vector>

#include "client/turndata/GameDB.h"
#include "client/turndata/GameKey.h"

// The lines last read, imported or recalculated, and the turn they belong to.
struct S_ORDERSNAPSHOT {
    std::vector<S_ORDERLINE> lines;
    S_GAMEKEY key;
    // Which store these lines came from (each store counts one up), so that a
    // text drawn from an older store can be told from one drawn from a newer.
    uint64_t generation = 0;
};

// What the checker answers a request with (the editor's products of a text).
enum class EOrderReply { Clipboard = 7613, File = 7614, Send = 7615 };

// A job for the checker. In a request, first and last are character
// positions of the editor text (-1: from the beginning, to the end); in the
// answer, the indexes of the first and last line, and lines holds every
// checked line of the text.
struct S_ORDERREQUEST : S_ORDERSNAPSHOT {
    QString text;
    int first = -1;
    int last = -1;
    EOrderReply reply = EOrderReply::Clipboard;
    bool finish = false;
};

// Commands of the editor (the ids of the main program's menus), beside the
// standard edit commands (EDITCMD).
enum EOrderCommand : int {
    ID_ORDERS_SENDNEW = 32801,
    ID_ORDERS_SENDALL = 32802,
    ID_ORDERS_LOAD = 32803,
    ID_ORDERS_SAVE = 32806,
    ID_ORDERS_COPYALL = 32807,
    ID_ORDERS_COPYSELECTION = 32808,
    ID_ORDERS_OPENFILES = 32809,
    ID_ORDERS_NORMALIZESELECTION = 32796,
    ID_ORDERS_NORMALIZEALL = 32797,
    ID_ORDERS_ENDTURN = 32980,
    ID_ORDERS_TRUSTON = 32987,
    ID_ORDERS_RECALCULATE = 33043,
};
