#include "platform/ZipLibrary.h"

#include <dlfcn.h>

const S_ZIPLIBRARY* ZipLibrary() {
    static const S_ZIPLIBRARY* const library = []() -> const S_ZIPLIBRARY* {
        void* handle = dlopen("libzip.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!handle) return nullptr;
        static S_ZIPLIBRARY calls;
        bool all = true;
#define ZELK_ZIP_BIND(name)                                                 \
    calls.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
    all = all && calls.name != nullptr;
        ZELK_ZIP_CALLS(ZELK_ZIP_BIND)
#undef ZELK_ZIP_BIND
        return all ? &calls : nullptr;
    }();
    return library;
}
