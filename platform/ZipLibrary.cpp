/*
 * Binds the libzip calls once, on first use, and keeps the result, even null.
 */
#include "platform/ZipLibrary.h"

#include "platform/SystemLibrary.h"

const S_ZIPLIBRARY* ZipLibrary() {
    static const S_ZIPLIBRARY* const library = []() -> const S_ZIPLIBRARY* {
        const CSystemLibrary zip("libzip.so.4");
        if (!zip.Loaded()) return nullptr;
        static S_ZIPLIBRARY calls;
        bool all = true;
// Bind stands before && so that one missing symbol skips no later one.
#define ZELK_ZIP_BIND(name) all = zip.Bind(calls.name, #name) && all;
        ZELK_ZIP_CALLS(ZELK_ZIP_BIND)
#undef ZELK_ZIP_BIND
        return all ? &calls : nullptr;
    }();
    return library;
}
