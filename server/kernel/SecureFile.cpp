/*
 * Reads and writes one stdio stream in two ways: as binary items XORed with the output of a
 * running generator, and as plain bytes or text lines that leave the generator alone. The typed
 * writers call Mask, which scrambles a copy in m_buffer before fwrite; the typed readers go
 * through ReadMasked, which does the reverse. Both share m_generator, whose position depends on
 * the items handled so far, so a reader must repeat the writer's calls in order. Opening a file
 * does not reseed it; the constructors, Reset and a nonzero stored seed do.
 */
#include "server/kernel/SecureFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "platform/Archive.h"
#include "platform/CodePage.h"

namespace VORLAX_KERNEL {

CSecureFile::CSecureFile() { Reset(); }

CSecureFile::CSecureFile(const std::string& name, const char* mode) {
    OpenNarrow(name, mode);
    Reset();
}

CSecureFile::~CSecureFile() { Close(); }

void CSecureFile::Reset() {
    m_generator.Seed(kMaskSeed);
    m_buffer.clear();
    m_buffer.shrink_to_fit();
}

bool CSecureFile::Open(const std::u16string& name, const std::u16string& mode) {
    return OpenNarrow(CodePage::Utf16ToUtf8(name), CodePage::Utf16ToUtf8(mode).c_str());
}

// Closes a file that is still open, dropping that close result, and leaves the generator where it
// is.
bool CSecureFile::OpenNarrow(const std::string& name, const char* mode) {
    if (m_file) Close();
    m_file = std::fopen(name.c_str(), mode);
    return m_file != nullptr;
}

bool CSecureFile::Reopen(const std::u16string& name, const std::u16string& mode) {
    Close();
    return Open(name, mode);
}

bool CSecureFile::ReopenNarrow(const std::string& name, const char* mode) {
    Close();
    return OpenNarrow(name, mode);
}

bool CSecureFile::IsEof() const { return m_file == nullptr || std::feof(m_file) != 0; }

// fflush hands the C buffer to the system and fsync then pushes it to disk, so the order matters.
// ferror also catches an earlier failed fwrite whose result was ignored, as in WriteBlock.
bool CSecureFile::Flush() {
    if (!m_file) return false;
    if (std::fflush(m_file) != 0 || std::ferror(m_file)) return false;
    return ::fsync(fileno(m_file)) == 0;
}

bool CSecureFile::Close() {
    if (!m_file) return true;
    // The error flag must be read before fclose ends the stream. In the next expression fclose
    // stands first so that it runs even when ok is already false.
    bool ok = !std::ferror(m_file);
    ok = std::fclose(m_file) == 0 && ok;
    m_file = nullptr;
    return ok;
}

bool CSecureFile::EnsureBuffer(size_t words) {
    if (m_buffer.size() >= words) return true;
    try {
        std::vector<uint32_t> bigger(words);
        m_buffer.swap(bigger);
    } catch (const std::bad_alloc&) {
        m_buffer.clear();
        return false;
    }
    return true;
}

// XOR with the same outputs undoes itself, so this one loop both masks and unmasks. Each word uses
// up one generator output.
void CSecureFile::MaskBuffer(size_t words) {
    for (size_t k = 0; k < words; ++k) m_buffer[k] ^= m_generator.Next();
}

const uint32_t* CSecureFile::Mask(const void* data, size_t n) {
    // Rounds up to whole words: 5 bytes take (5 + 3) / 4 = 2 words and so two generator outputs,
    // though just 5 bytes are written. ReadMasked must round the same way, or later items unmask
    // wrongly.
    size_t words = (n + 3) / 4;
    if (!EnsureBuffer(words)) return nullptr;
    if (words) m_buffer[words - 1] = 0;
    if (n) std::memcpy(m_buffer.data(), data, n);
    MaskBuffer(words);
    return m_buffer.data();
}

size_t CSecureFile::RemainingBytes() const {
    struct stat st {};
    long pos = m_file ? std::ftell(m_file) : -1;
    if (!m_file || pos < 0 || ::fstat(fileno(m_file), &st) != 0 || !S_ISREG(st.st_mode))
        return static_cast<size_t>(-1);  // unknown: not a regular file
    return st.st_size > pos ? static_cast<size_t>(st.st_size - pos) : 0;
}

void CSecureFile::CheckCount(int64_t n) const {
    // An unknown size is the largest size_t, so the check passes then; zero and negative counts
    // pass too. With 10 bytes left, a count of 11 throws before the caller allocates room for it.
    if (n > 0 && static_cast<uint64_t>(n) > RemainingBytes())
        throw CArchiveException(CArchiveException::badIndex, "masked item longer than the file");
}

size_t CSecureFile::ReadMasked(void* destination, size_t n) {
    size_t words = (n + 3) / 4;
    if (!EnsureBuffer(words)) return 0;
    if (words) m_buffer[words - 1] = 0;
    size_t got = n && m_file ? std::fread(m_buffer.data(), 1, n, m_file) : 0;
    MaskBuffer(words);  // the generator advances as if the whole item arrived
    // Thrown before the copy, so a truncated item leaves the destination untouched.
    if (got < n) throw CArchiveException(CArchiveException::endOfFile, "masked file truncated");
    if (n) std::memcpy(destination, m_buffer.data(), n);
    return got;
}

void CSecureFile::WriteInt(int32_t value) { WriteBlock(&value, sizeof value); }
void CSecureFile::WriteUInt(uint32_t value) { WriteBlock(&value, sizeof value); }
void CSecureFile::WriteDouble(double value) { WriteBlock(&value, sizeof value); }

int32_t CSecureFile::ReadInt() {
    int32_t v = 0;
    ReadMasked(&v, sizeof v);
    return v;
}

uint32_t CSecureFile::ReadUInt() {
    uint32_t v = 0;
    ReadMasked(&v, sizeof v);
    return v;
}

double CSecureFile::ReadDouble() {
    double v = 0;
    ReadMasked(&v, sizeof v);
    return v;
}

bool CSecureFile::WriteString(const std::string& text) {
    WriteInt(static_cast<int32_t>(text.size()));
    // The length is already written, so an empty text still costs one generator output; false here
    // means success.
    if (text.empty()) return false;
    const uint32_t* masked = Mask(text.data(), text.size());
    if (!masked || !m_file) return true;
    return std::fwrite(masked, 1, text.size(), m_file) != text.size();
}

bool CSecureFile::WriteWideString(const std::u16string& text) {
    size_t n = text.size() * 2;
    // The stored count is in bytes, not units: two units store 4.
    WriteInt(static_cast<int32_t>(n));
    if (n == 0) return false;
    const uint32_t* masked = Mask(text.data(), n);  // char16_t units are little-endian here
    if (!masked || !m_file) return true;
    return std::fwrite(masked, 1, n, m_file) != n;
}

bool CSecureFile::ReadString(std::string& text) {
    int32_t n = ReadInt();
    if (n < 0) {
        text.clear();
        return true;
    }
    CheckCount(n);
    std::string bytes(static_cast<size_t>(n), '\0');
    // A 0 here means the work buffer could not be allocated, since a short file throws. The
    // caller's text keeps its old value in both cases.
    if (n > 0 && ReadMasked(bytes.data(), bytes.size()) == 0) return false;
    text.swap(bytes);
    return true;
}

bool CSecureFile::ReadWideString(std::u16string& text) {
    int32_t n = ReadInt();
    if (n < 0) {
        text.clear();
        return true;
    }
    CheckCount(n);
    std::string bytes(static_cast<size_t>(n), '\0');
    if (n > 0 && ReadMasked(bytes.data(), bytes.size()) == 0) return false;
    // An odd count loses its last byte: 5 bytes give 2 units. All 5 were still read above, which
    // keeps the generator in step.
    std::u16string wide(static_cast<size_t>(n) / 2, u'\0');
    if (!wide.empty()) std::memcpy(wide.data(), bytes.data(), wide.size() * 2);
    text.swap(wide);
    return true;
}

bool CSecureFile::WriteSeed() {
    WriteUInt(0);
    return true;
}

bool CSecureFile::ReadSeed() {
    uint32_t seed = ReadUInt();
    // Zero, which WriteSeed stores, means carry on with the current sequence; another value
    // restarts the generator for the items that follow.
    if (seed != 0) m_generator.Seed(seed);
    return true;
}

void CSecureFile::WriteBlock(const void* data, size_t n) {
    if (n == 0) return;
    const uint32_t* masked = Mask(data, n);
    if (masked && m_file) std::fwrite(masked, 1, n, m_file);
}

void CSecureFile::WriteWords(const std::vector<std::string>& words) {
    std::string joined;
    for (size_t i = 0; i < words.size(); ++i) {
        // ReadWords splits at blanks as well as tabs and drops empty words, so "a" and "b c" come
        // back as three words.
        if (i) joined += '\t';
        joined += words[i];
    }
    WriteString(joined);
}

std::vector<std::string> CSecureFile::ReadWords() {
    std::string text;
    ReadString(text);
    TrimLineEnd(text);
    return SplitWords(text);
}

void CSecureFile::WriteRaw(const void* data, size_t n) {
    if (n > 0 && data && m_file) std::fwrite(data, 1, n, m_file);
}

size_t CSecureFile::ReadRaw(void* buffer, size_t n) {
    if (!m_file || std::feof(m_file)) return 0;
    return std::fread(buffer, 1, n, m_file);
}

long CSecureFile::GetSize() {
    if (!m_file) return 0;
    std::fseek(m_file, 0, SEEK_END);
    return std::ftell(m_file);
}

bool CSecureFile::CopyFrom(CSecureFile& other) {
    char block[4096];
    while (other.IsOpen() && !other.IsEof()) {
        size_t got = other.ReadRaw(block, sizeof block);
        if (got == 0) break;
        WriteRaw(block, got);
    }
    return true;
}

bool CSecureFile::ReadPhysicalLine(std::string& line) {
    line.clear();
    if (!m_file) return false;
    bool any = false;
    bool tooLong = false;
    int c;
    while ((c = std::fgetc(m_file)) != EOF) {
        // Set even for a bare line feed, which tells an empty line from the end of the file.
        any = true;
        if (c == '\n') break;
        if (line.size() < kMaxLineLength)
            line.push_back(static_cast<char>(c));
        else
            tooLong = true;  // keep consuming so the next read starts on the next line
    }
    if (tooLong) {
        line.clear();
        throw CArchiveException(CArchiveException::genericException, "text line too long");
    }
    // At the end of the file c is EOF, so a final CR without a line feed is kept.
    if (!line.empty() && line.back() == '\r' && c == '\n') line.pop_back();
    return any;
}

void TrimLineEnd(std::string& line) {
    size_t end = line.size();
    while (end > 0) {
        char ch = line[end - 1];
        if (ch != '\r' && ch != '\n' && ch != ' ' && ch != '\t') break;
        --end;
    }
    line.resize(end);
}

std::vector<std::string> SplitWords(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) words.emplace_back(line, start, i - start);
    }
    return words;
}

// An empty result can mean a blank line or the end of the file. IsEof turns true once a read has
// hit the end, not right after the last line feed.
std::string CSecureFile::ReadLine() {
    std::string line;
    if (!ReadPhysicalLine(line)) return {};
    TrimLineEnd(line);
    return line;
}

void CSecureFile::SkipLine() {
    if (!m_file) return;
    int c;
    while ((c = std::fgetc(m_file)) != EOF && c != '\n') {
    }
}

std::string CSecureFile::ReadFirstWord() {
    std::string line;
    if (!ReadPhysicalLine(line)) return {};
    // The line is not trimmed first, so one that starts with a blank gives an empty word.
    size_t cut = line.find_first_of(" \t");
    return cut == std::string::npos ? line : line.substr(0, cut);
}

std::vector<std::string> CSecureFile::ReadWordsLine(std::string& line) {
    std::string read;
    if (!ReadPhysicalLine(read)) return {};
    TrimLineEnd(read);
    line = read;
    return SplitWords(read);
}

std::vector<std::string> CSecureFile::ReadWordsLine() {
    std::string line;
    return ReadWordsLine(line);
}

bool CSecureFile::WriteLine(const std::string& text) {
    if (!m_file) return false;
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), m_file) != text.size()) return false;
    return std::fputc('\n', m_file) != EOF;
}

}  // namespace VORLAX_KERNEL
