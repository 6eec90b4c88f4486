#pragma once
// What the fuzz targets share: a scratch folder for the process, a file
// written from the input, and the input read as UTF-16.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace fuzzsupport {

// A folder of this process, removed at exit.
inline const std::string& ScratchFolder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/zelk-fuzz-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        std::string path = made ? made : "/tmp";
        static std::string removeAtExit;
        removeAtExit = path;
        std::atexit([] { std::system(("rm -rf '" + removeAtExit + "'").c_str()); });
        return path;
    }();
    return folder;
}

// A folder inside the scratch folder, made when missing.
inline std::string Subfolder(const char* name) {
    const std::string path = ScratchFolder() + "/" + name;
    ::mkdir(path.c_str(), 0700);
    return path;
}

// Writes the input to a file of the scratch folder and gives its path.
inline std::string InputFile(const char* name, const uint8_t* data, size_t size) {
    const std::string path = ScratchFolder() + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}

// Pairs of bytes as little-endian UTF-16 units (an odd last byte alone).
inline std::u16string Utf16Of(const uint8_t* data, size_t size) {
    std::u16string text;
    text.reserve(size / 2 + 1);
    for (size_t i = 0; i + 1 < size; i += 2) text.push_back(char16_t(data[i] | (data[i + 1] << 8)));
    if (size % 2) text.push_back(char16_t(data[size - 1]));
    return text;
}

// Bytes as Latin-1 code units: every byte one character.
inline std::u16string Latin1Of(const uint8_t* data, size_t size) { return std::u16string(data, data + size); }

}  // namespace fuzzsupport
