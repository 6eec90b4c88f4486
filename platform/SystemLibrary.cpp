/*
 * Opens a library through dlopen; after a failed open, symbol lookups yield null.
 */
#include "platform/SystemLibrary.h"

#include <dlfcn.h>

CSystemLibrary::CSystemLibrary(const char* soname) : m_Handle(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {}

void* CSystemLibrary::Symbol(const char* name) const { return m_Handle ? dlsym(m_Handle, name) : nullptr; }
