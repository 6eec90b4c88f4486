/*
 * Keeps one editor set, empty until SetTableEditors replaces it whole.
 */
#include "client/tables/TableEditors.h"

namespace {
S_TABLEEDITORS& Editors() {
    // Built on first call, so before any use.
    static S_TABLEEDITORS editors;
    return editors;
}
}  // namespace

void SetTableEditors(S_TABLEEDITORS editors) { Editors() = std::move(editors); }

const S_TABLEEDITORS& TableEditors() { return Editors(); }
