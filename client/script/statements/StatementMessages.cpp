/*
 * Fetches a string-table text by id, formatting it only when arguments are given.
 */
#include "client/script/statements/StatementMessages.h"

#include "client/foundation/StringTable.h"

QString StatementMessageText(int id, const QStringList& args) {
    return args.isEmpty() ? CStringTable::Get(id) : CStringTable::Format(id, args);
}
