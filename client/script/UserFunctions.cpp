/*
 * Keeps the installed store in an atomic pointer, null until SetUserFunctions is called.
 */
#include "client/script/UserFunctions.h"

#include <atomic>

namespace {
std::atomic<IUserFunctions*> g_userFunctions{nullptr};
}

IUserFunctions* GetUserFunctions() { return g_userFunctions.load(); }
void SetUserFunctions(IUserFunctions* functions) { g_userFunctions.store(functions); }
