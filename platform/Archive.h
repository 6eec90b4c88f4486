#pragma once
// Binary archive in the class library's byte forms: little-endian primitives,
// the compact count encoding and the length-prefixed string forms. One archive
// either loads or stores; it reads from / writes to a stream it does not own.
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class QString;

class CArchiveException : public std::runtime_error {
public:
    enum Cause {
        none = 0,
        genericException = 1,
        readOnly = 2,
        endOfFile = 3,
        writeOnly = 4,
        badIndex = 5,
        badClass = 6,
        badSchema = 7,
    };
    explicit CArchiveException(Cause cause, const std::string& what = {});
    Cause m_cause;
};

class CFileException : public std::runtime_error {
public:
    enum Cause { none = 0, genericException, fileNotFound, badPath, accessDenied, endOfFile, diskFull };
    CFileException(Cause cause, const std::string& path, int osError = 0);
    // The cause of a failed system call's errno.
    static Cause CauseOf(int err);
    Cause m_cause;
    std::string m_path;
    int m_osError;
};

// Byte source/sink under an archive.
class IArchiveStream {
public:
    virtual ~IArchiveStream() = default;
    // Returns the number of bytes read (less than n only at the end).
    virtual size_t Read(void* data, size_t n) = 0;
    virtual void Write(const void* data, size_t n) = 0;
    virtual void Flush() {}
};

// A growable in-memory byte buffer.
class CMemStream : public IArchiveStream {
public:
    CMemStream() = default;
    explicit CMemStream(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    size_t Read(void* data, size_t n) override;
    void Write(const void* data, size_t n) override;
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    std::vector<uint8_t>& Bytes() { return m_bytes; }
    size_t Position() const { return m_pos; }
    void Seek(size_t pos) { m_pos = pos < m_bytes.size() ? pos : m_bytes.size(); }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_pos = 0;
};

// A file opened for reading or writing; throws CFileException when it cannot be opened.
class CFileStream : public IArchiveStream {
public:
    enum Mode { modeRead, modeWrite };
    CFileStream(const std::string& path, Mode mode);
    ~CFileStream() override;
    CFileStream(const CFileStream&) = delete;
    CFileStream& operator=(const CFileStream&) = delete;
    size_t Read(void* data, size_t n) override;
    void Write(const void* data, size_t n) override;
    void Flush() override;
    // Flushes and syncs to disk; throws CFileException on failure.
    void Close();

private:
    std::FILE* m_file = nullptr;
    std::string m_path;
};

class CArchive {
public:
    enum Mode { store = 0, load = 1 };
    CArchive(IArchiveStream& stream, Mode mode) : m_stream(stream), m_mode(mode) {}
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsLoading() const { return m_mode == load; }
    bool IsStoring() const { return m_mode == store; }
    void Flush() { m_stream.Flush(); }

    // Raw bytes. Reading short of n raises CArchiveException(endOfFile).
    void Write(const void* data, size_t n);
    void Read(void* data, size_t n);
    // Reads up to n bytes, returns how many were read (no exception).
    size_t ReadSome(void* data, size_t n);

    template <typename T>
    void WriteValue(T v) {
        static_assert(std::is_arithmetic_v<T>);
        Write(&v, sizeof v);  // the host is little-endian, as the formats are
    }
    template <typename T>
    T ReadValue() {
        static_assert(std::is_arithmetic_v<T>);
        T v{};
        Read(&v, sizeof v);
        return v;
    }

    CArchive& operator<<(uint8_t v) {
        WriteValue(v);
        return *this;
    }
    CArchive& operator<<(int8_t v) {
        WriteValue(v);
        return *this;
    }
    CArchive& operator<<(uint16_t v) {
        WriteValue(v);
        return *this;
    }
    CArchive& operator<<(int16_t v) {
        WriteValue(v);
        return *this;
    }
    CArchive& operator<<(uint32_t v) {
        WriteValue(v);
        return *this;
    }
    CArchive& operator<<(int32_t v) {
        WriteValue(v);
        return *this;
    }
    CArchive& operator<<(uint64_t v) {
        WriteValue(v);
        return *this;
    }
    CArchive& operator<<(int64_t v) {
        WriteValue(v);
        return *this;
    }
    CArchive& operator<<(float v) {
        WriteValue(v);
        return *this;
    }
    CArchive& operator<<(double v) {
        WriteValue(v);
        return *this;
    }
    CArchive& operator>>(uint8_t& v) {
        v = ReadValue<uint8_t>();
        return *this;
    }
    CArchive& operator>>(int8_t& v) {
        v = ReadValue<int8_t>();
        return *this;
    }
    CArchive& operator>>(uint16_t& v) {
        v = ReadValue<uint16_t>();
        return *this;
    }
    CArchive& operator>>(int16_t& v) {
        v = ReadValue<int16_t>();
        return *this;
    }
    CArchive& operator>>(uint32_t& v) {
        v = ReadValue<uint32_t>();
        return *this;
    }
    CArchive& operator>>(int32_t& v) {
        v = ReadValue<int32_t>();
        return *this;
    }
    CArchive& operator>>(uint64_t& v) {
        v = ReadValue<uint64_t>();
        return *this;
    }
    CArchive& operator>>(int64_t& v) {
        v = ReadValue<int64_t>();
        return *this;
    }
    CArchive& operator>>(float& v) {
        v = ReadValue<float>();
        return *this;
    }
    CArchive& operator>>(double& v) {
        v = ReadValue<double>();
        return *this;
    }

    // Symmetric forms: writes when storing, reads when loading, so one routine
    // serves both directions of a record.
    template <typename T>
    void Serialize(T& v) {
        if (IsStoring())
            WriteValue(v);
        else
            v = ReadValue<T>();
    }
    void SerializeString(std::u16string& text) {
        if (IsStoring())
            WriteString(text);
        else
            text = ReadString();
    }

    // One byte, 0 or 1; any non-zero byte reads as true.
    void WriteBool(bool v) { WriteValue<uint8_t>(v ? 1 : 0); }
    bool ReadBool() { return ReadValue<uint8_t>() != 0; }

    // Element count: u16 below 0xFFFF, else 0xFFFF + u32 (below 0xFFFFFFFF),
    // else 0xFFFF, 0xFFFFFFFF + u64.
    void WriteCount(uint64_t count);
    uint64_t ReadCount();

    // Wide text, always written with the Unicode marker: byte 0xFF,
    // u16 0xFFFE, then the length in UTF-16 units (byte below 0xFF; else 0xFF +
    // u16 below 0xFFFE; else 0xFF, 0xFFFF + u32), then the units little-endian.
    void WriteString(std::u16string_view text);
    void WriteString(const QString& text);
    // Reads either form; 8-bit text (no marker) is converted from the ANSI code page.
    // maxUnits bounds the length a damaged file can announce.
    std::u16string ReadString(size_t maxUnits = 16u * 1024 * 1024);
    QString ReadQString(size_t maxUnits = 16u * 1024 * 1024);

    // 8-bit text in the same length prefix without the marker.
    void WriteNarrowString(std::string_view text);
    std::string ReadNarrowString(size_t maxBytes = 16u * 1024 * 1024);

    // A list of strings: count, then each string.
    void WriteStringList(const std::vector<std::u16string>& list);
    std::vector<std::u16string> ReadStringList(size_t maxCount = 1u << 20);

private:
    uint32_t ReadStringLength(bool& unicode);
    IArchiveStream& m_stream;
    Mode m_mode;
};

// Record forms that go both ways: each stores when the archive stores and
// loads otherwise, so one function describes a record for both directions.
namespace ArchiveForm {
// Writes the newest version, or reads one in 1..newest (else badSchema naming the record).
uint8_t Version(CArchive& ar, uint8_t newest, const char* record);
void Text(CArchive& ar, QString& text);
void Bool(CArchive& ar, bool& value);
// Writes the count, or reads one; a negative count is refused (badIndex).
int32_t Count(CArchive& ar, size_t count);
}  // namespace ArchiveForm
