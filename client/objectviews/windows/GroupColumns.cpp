/*
 * Lays runs of column entries end to end in the order given, copying each entry.
 */
#include "client/objectviews/windows/GroupColumns.h"

std::vector<S_BUILTINCOLUMN> JoinColumns(std::initializer_list<std::span<const S_BUILTINCOLUMN>> runs) {
    std::vector<S_BUILTINCOLUMN> columns;
    for (std::span<const S_BUILTINCOLUMN> run : runs) columns.insert(columns.end(), run.begin(), run.end());
    return columns;
}
