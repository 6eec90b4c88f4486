/*
 * Saves and loads binary data: CArchive turns counts, strings and lists into bytes and passes them
 * to a stream, such as the memory buffer or the stdio file implemented here. Calls that do not fit
 * the archive's direction throw. The data carries no field names, so loading must make the
 * matching calls in the order used for storing. Lengths and counts start in a short form, and
 * reserved values lead to wider ones. The ArchiveForm helpers ask the archive for its direction,
 * so one routine can serve both saving and loading.
 */
#include "platform/Archive.h"

#include <unistd.h>

#include <QString>
#include <cerrno>
#include <cstring>

#include "platform/CodePage.h"

// An empty text is replaced by one with the cause's number, so what() is never blank.
CArchiveException::CArchiveException(Cause cause, const std::string& what)
    : std::runtime_error(what.empty() ? "archive error " + std::to_string(cause) : what), m_cause(cause) {}

// An osError of 0 means there is no system error to report, and the strerror part is left out.
CFileException::CFileException(Cause cause, const std::string& path, int osError)
    : std::runtime_error("file error on " + path +
                         (osError ? ": " + std::string(std::strerror(osError)) : std::string())),
      m_cause(cause),
      m_path(path),
      m_osError(osError) {}

// Gives fewer bytes than asked near the end and 0 at the end, without throwing; with 10 bytes and
// position 8, a request for 4 returns 2. CArchive::Read turns such a short read into endOfFile.
size_t CMemStream::Read(void* data, size_t n) {
    size_t avail = m_bytes.size() - m_pos;
    size_t k = n < avail ? n : avail;
    if (k) std::memcpy(data, m_bytes.data() + m_pos, k);
    m_pos += k;
    return k;
}

// Overwrites from the current position, which Read shares, and grows the buffer only past its end:
// with 10 bytes and position 8, writing 4 gives 12. The check on n keeps a possibly null pointer
// away from memcpy.
void CMemStream::Write(const void* data, size_t n) {
    if (m_pos + n > m_bytes.size()) m_bytes.resize(m_pos + n);
    if (n) std::memcpy(m_bytes.data() + m_pos, data, n);
    m_pos += n;
}

CFileException::Cause CFileException::CauseOf(int err) {
    switch (err) {
        case ENOENT:
            return CFileException::fileNotFound;
        case EACCES:
        case EPERM:
            return CFileException::accessDenied;
        case ENAMETOOLONG:
        case ENOTDIR:
            return CFileException::badPath;
        case ENOSPC:
            return CFileException::diskFull;
        default:
            return CFileException::genericException;
    }
}

// Mode "wb" empties an existing file at once, before anything is written.
CFileStream::CFileStream(const std::string& path, Mode mode) : m_path(path) {
    m_file = std::fopen(path.c_str(), mode == modeRead ? "rb" : "wb");
    if (!m_file) throw CFileException(CFileException::CauseOf(errno), path, errno);
}

// Closes without reporting errors, since a destructor should not throw. A writer that must know
// its data was stored calls Close first.
CFileStream::~CFileStream() {
    if (m_file) std::fclose(m_file);
}

size_t CFileStream::Read(void* data, size_t n) { return std::fread(data, 1, n, m_file); }

void CFileStream::Write(const void* data, size_t n) {
    if (std::fwrite(data, 1, n, m_file) != n) throw CFileException(CFileException::CauseOf(errno), m_path, errno);
}

void CFileStream::Flush() { std::fflush(m_file); }

// Pushes the data through stdio and then to the device, and throws if a step fails. A second call
// does nothing.
void CFileStream::Close() {
    if (!m_file) return;
    bool ok = std::fflush(m_file) == 0 && ::fsync(fileno(m_file)) == 0;
    // Saved here because fclose may change errno.
    int err = errno;
    ok = (std::fclose(m_file) == 0) && ok;
    // Cleared before the throw, so the destructor does not close the file a second time.
    m_file = nullptr;
    if (!ok) throw CFileException(CFileException::CauseOf(err), m_path, err);
}

void CArchive::Write(const void* data, size_t n) {
    if (!IsStoring()) throw CArchiveException(CArchiveException::readOnly);
    m_stream.Write(data, n);
}

// All or nothing for the caller: a short read throws, though the bytes that were there have been
// consumed. ReadSome is the form that accepts fewer.
void CArchive::Read(void* data, size_t n) {
    if (!IsLoading()) throw CArchiveException(CArchiveException::writeOnly);
    if (m_stream.Read(data, n) != n) throw CArchiveException(CArchiveException::endOfFile);
}

size_t CArchive::ReadSome(void* data, size_t n) {
    if (!IsLoading()) throw CArchiveException(CArchiveException::writeOnly);
    return m_stream.Read(data, n);
}

// 0xFFFF and 0xFFFFFFFF are escapes to the next width, so a count equal to one of them must take
// the wider form: 65534 fits in 16 bits, 65535 is written as 0xFFFF and then 32 bits. ReadCount
// undoes this.
void CArchive::WriteCount(uint64_t count) {
    if (count < 0xFFFF) {
        WriteValue<uint16_t>(static_cast<uint16_t>(count));
        return;
    }
    WriteValue<uint16_t>(0xFFFF);
    if (count < 0xFFFFFFFFull) {
        WriteValue<uint32_t>(static_cast<uint32_t>(count));
        return;
    }
    WriteValue<uint32_t>(0xFFFFFFFFu);
    WriteValue<uint64_t>(count);
}

uint64_t CArchive::ReadCount() {
    uint16_t w = ReadValue<uint16_t>();
    if (w != 0xFFFF) return w;
    uint32_t d = ReadValue<uint32_t>();
    if (d != 0xFFFFFFFFu) return d;
    return ReadValue<uint64_t>();
}

// A length of 0xFFFE also takes the 32-bit form, because as a 16-bit value it is the Unicode
// marker. So 254 takes one byte, 255 takes 0xFF and 16 bits, and 65534 takes 0xFF, 0xFFFF and 32
// bits.
static void WriteLengthPrefix(CArchive& ar, size_t len) {
    if (len < 0xFF) {
        ar.WriteValue<uint8_t>(static_cast<uint8_t>(len));
    } else if (len < 0xFFFE) {
        ar.WriteValue<uint8_t>(0xFF);
        ar.WriteValue<uint16_t>(static_cast<uint16_t>(len));
    } else {
        ar.WriteValue<uint8_t>(0xFF);
        ar.WriteValue<uint16_t>(0xFFFF);
        ar.WriteValue<uint32_t>(static_cast<uint32_t>(len));
    }
}

// The marker 0xFF, 0xFFFE comes before the real length, which counts UTF-16 units, not characters
// or bytes. "ab" gives the marker, 2 and two 16-bit units.
void CArchive::WriteString(std::u16string_view text) {
    WriteValue<uint8_t>(0xFF);
    WriteValue<uint16_t>(0xFFFE);
    WriteLengthPrefix(*this, text.size());
    for (char16_t c : text) WriteValue<uint16_t>(c);
}

void CArchive::WriteString(const QString& text) {
    WriteString(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())));
}

void CArchive::WriteNarrowString(std::string_view text) {
    WriteLengthPrefix(*this, text.size());
    Write(text.data(), text.size());
}

// Reads what WriteLengthPrefix wrote, with or without the marker before it. The caller needs the
// flag to know whether the length counts 16-bit units or bytes.
uint32_t CArchive::ReadStringLength(bool& unicode) {
    unicode = false;
    for (;;) {
        uint8_t b = ReadValue<uint8_t>();
        if (b < 0xFF) return b;
        uint16_t w = ReadValue<uint16_t>();
        if (w == 0xFFFE) {
            // Unicode marker: the real length follows.
            unicode = true;
            continue;
        }
        if (w < 0xFFFF) return w;
        return ReadValue<uint32_t>();
    }
}

std::u16string CArchive::ReadString(size_t maxUnits) {
    bool unicode = false;
    uint32_t len = ReadStringLength(unicode);
    // Checked before the buffer is allocated, so a damaged length cannot ask for a huge one.
    if (len > maxUnits) throw CArchiveException(CArchiveException::badIndex, "string length out of range");
    if (unicode) {
        std::u16string s(len, u'\0');
        for (uint32_t i = 0; i < len; ++i) s[i] = ReadValue<uint16_t>();
        return s;
    }
    // Without the marker the text is bytes in the ANSI code page, and maxUnits has limited bytes,
    // not units.
    std::string bytes(len, '\0');
    Read(bytes.data(), len);
    return CodePage::ToUtf16(bytes, CodePage::AnsiCodePage());
}

QString CArchive::ReadQString(size_t maxUnits) {
    std::u16string s = ReadString(maxUnits);
    return QString::fromUtf16(s.data(), qsizetype(s.size()));
}

// Accepts both stored forms. Unicode text is converted to the ANSI code page, and maxBytes then
// applies to the stored units before conversion.
std::string CArchive::ReadNarrowString(size_t maxBytes) {
    bool unicode = false;
    uint32_t len = ReadStringLength(unicode);
    if (len > maxBytes) throw CArchiveException(CArchiveException::badIndex, "string length out of range");
    if (unicode) {
        std::u16string s(len, u'\0');
        for (uint32_t i = 0; i < len; ++i) s[i] = ReadValue<uint16_t>();
        return CodePage::FromUtf16(s, CodePage::AnsiCodePage());
    }
    std::string bytes(len, '\0');
    Read(bytes.data(), len);
    return bytes;
}

void CArchive::WriteStringList(const std::vector<std::u16string>& list) {
    WriteCount(list.size());
    for (const auto& s : list) WriteString(s);
}

std::vector<std::u16string> CArchive::ReadStringList(size_t maxCount) {
    uint64_t n = ReadCount();
    // Must come before reserve, which would otherwise allocate for whatever count the data claims.
    if (n > maxCount) throw CArchiveException(CArchiveException::badIndex, "list count out of range");
    std::vector<std::u16string> list;
    list.reserve(static_cast<size_t>(n));
    for (uint64_t i = 0; i < n; ++i) list.push_back(ReadString());
    return list;
}

namespace ArchiveForm {

// Storing writes the newest version; loading returns the one found, so the caller can skip fields
// that older data lacks. Zero and versions above newest throw, with the record's name as the text.
uint8_t Version(CArchive& ar, uint8_t newest, const char* record) {
    if (ar.IsStoring()) {
        ar << newest;
        return newest;
    }
    const uint8_t v = ar.ReadValue<uint8_t>();
    if (v < 1 || v > newest) throw CArchiveException(CArchiveException::badSchema, record);
    return v;
}

void Text(CArchive& ar, QString& text) {
    if (ar.IsStoring())
        ar.WriteString(text);
    else
        text = ar.ReadQString();
}

void Bool(CArchive& ar, bool& value) {
    if (ar.IsStoring())
        ar.WriteBool(value);
    else
        value = ar.ReadBool();
}

// Storing writes the given count and returns it; loading ignores the argument and returns the
// stored one, so the same loop bound works both ways. This is a fixed 32-bit form, not
// interchangeable with WriteCount.
int32_t Count(CArchive& ar, size_t count) {
    if (ar.IsStoring()) {
        ar << int32_t(count);
        return int32_t(count);
    }
    const int32_t n = ar.ReadValue<int32_t>();
    if (n < 0) throw CArchiveException(CArchiveException::badIndex, "negative count");
    return n;
}

}  // namespace ArchiveForm
