#pragma once
// A read-only text file seen through a memory mapping, so a report of several
// megabytes is converted straight from the mapping without a second copy.
// Throws CFileException when the file cannot be opened.
#include <QString>
#include <cstdint>
#include <string_view>

class CMappedTextFile {
public:
    explicit CMappedTextFile(const QString& path);
    ~CMappedTextFile();
    CMappedTextFile(const CMappedTextFile&) = delete;
    CMappedTextFile& operator=(const CMappedTextFile&) = delete;

    int64_t Length() const { return m_length; }
    // The whole file, mapped on first use; null for an empty file.
    const char* View();
    std::string_view Text() {
        const char* v = View();
        return v ? std::string_view(v, size_t(m_length)) : std::string_view();
    }

private:
    int m_fd = -1;
    int64_t m_length = 0;
    void* m_view = nullptr;
};
