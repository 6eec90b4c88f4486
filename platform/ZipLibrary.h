#pragma once
// libzip, loaded when the first ZIP file is read or written rather than
// linked into the program: it brings a cryptography library with it, about
// 1.5 MB mapped and touched at every start, while most sessions never open
// an archive or a zipped report.
//
// Each call keeps the name it has in <zip.h>: zip->zip_open(...).
// Threads: any; the library is loaded once and stays loaded.
#include <zip.h>

#define ZELK_ZIP_CALLS(X)               \
    X(zip_open)                         \
    X(zip_close)                        \
    X(zip_discard)                      \
    X(zip_strerror)                     \
    X(zip_get_error)                    \
    X(zip_error_code_zip)               \
    X(zip_error_init_with_code)         \
    X(zip_error_strerror)               \
    X(zip_error_fini)                   \
    X(zip_get_num_entries)              \
    X(zip_name_locate)                  \
    X(zip_stat_index)                   \
    X(zip_file_get_external_attributes) \
    X(zip_fopen_index)                  \
    X(zip_fread)                        \
    X(zip_fclose)                       \
    X(zip_file_strerror)                \
    X(zip_dir_add)                      \
    X(zip_file_add)                     \
    X(zip_source_file)                  \
    X(zip_source_free)

struct S_ZIPLIBRARY {
#define ZELK_ZIP_MEMBER(name) decltype(&::name) name = nullptr;
    ZELK_ZIP_CALLS(ZELK_ZIP_MEMBER)
#undef ZELK_ZIP_MEMBER
};

// The library's calls; null when it cannot be loaded (the callers then fail as on an unreadable file).
const S_ZIPLIBRARY* ZipLibrary();
