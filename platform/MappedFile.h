#pragma once
// CMappedFile: a whole file mapped read-only into memory, its pages mapped in
// one step rather than one fault each (reading a large file into a fresh
// buffer costs a page fault per 4 KiB; a mapping shares the page cache).
// The view stays valid while the object lives; a file that another process
// shortens meanwhile may raise SIGBUS, so map only files this program owns.
#include <cstddef>
#include <cstdint>
#include <string>

class CMappedFile {
public:
    CMappedFile() = default;
    ~CMappedFile() { Close(); }
    CMappedFile(const CMappedFile&) = delete;
    CMappedFile& operator=(const CMappedFile&) = delete;

    enum Result { Mapped, Missing, Failed };
    // Missing only when the file does not exist; Failed (Error says why)
    // for any other failure. An empty file maps as no bytes.
    Result Open(const std::string& path);
    void Close();

    const uint8_t* Data() const { return m_data; }
    size_t Size() const { return m_size; }
    const std::string& Error() const { return m_error; }

private:
    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    void* m_map = nullptr;
    std::string m_error;
};
