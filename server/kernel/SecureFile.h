#pragma once
// The server's file object: masked binary items (each XORed with the output of
// the file's own R250 generator, started from kMaskSeed) and plain text lines.
// Masked items must be read in the order, and with the lengths, they were
// written. Owned by one thread at a time; not copyable. The destructor closes
// the file. A masked read that finds fewer bytes than the item needs, or a
// count larger than the bytes left in the file, throws CArchiveException
// (endOfFile / badIndex): a truncated or damaged file is never read as zeros.
// Masking is scrambling, not protection: the seed is the same for every file.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/Rand250.h"

namespace VORLAX_KERNEL {

// The fixed mask seed of every masked file (game.dat, .scn) and every build.
inline constexpr uint32_t kMaskSeed = 0x1F2E3D4Cu;

class CSecureFile {
public:
    // Text lines longer than this are refused (CArchiveException) rather than split.
    static constexpr size_t kMaxLineLength = 1u << 20;

    CSecureFile();
    CSecureFile(const std::string& name, const char* mode);
    ~CSecureFile();
    CSecureFile(const CSecureFile&) = delete;
    CSecureFile& operator=(const CSecureFile&) = delete;

    // Mask generator back to its reset state; the work buffer is dropped.
    void Reset();
    bool Open(const std::u16string& name, const std::u16string& mode);
    bool OpenNarrow(const std::string& name, const char* mode);
    // Another file, same generator position.
    bool Reopen(const std::u16string& name, const std::u16string& mode);
    bool ReopenNarrow(const std::string& name, const char* mode);
    bool IsOpen() const { return m_file != nullptr; }
    bool IsEof() const;
    // Flushes the C buffers and syncs the file to disk; false on any failure.
    bool Flush();
    // Closes the file; false when buffered data could not be written.
    bool Close();

    // Masked items.
    const uint32_t* Mask(const void* data, size_t n);
    size_t ReadMasked(void* destination, size_t n);
    void WriteInt(int32_t value);
    void WriteUInt(uint32_t value);
    void WriteDouble(double value);
    int32_t ReadInt();
    uint32_t ReadUInt();
    double ReadDouble();
    void Read(int32_t& value) { value = ReadInt(); }
    void Read(uint32_t& value) { value = ReadUInt(); }
    void Read(double& value) { value = ReadDouble(); }
    // True when the text bytes were written short (a failure).
    bool WriteString(const std::string& text);
    bool WriteWideString(const std::u16string& text);
    // True on success; a stored negative count gives "" and true.
    bool ReadString(std::string& text);
    bool ReadWideString(std::u16string& text);
    bool WriteSeed();
    bool ReadSeed();
    void WriteBlock(const void* data, size_t n);
    void WriteWords(const std::vector<std::string>& words);
    std::vector<std::string> ReadWords();

    // Unmasked access; the generator is not touched.
    void WriteRaw(const void* data, size_t n);
    size_t ReadRaw(void* buffer, size_t n);
    // The file's size; the position is left at the end.
    long GetSize();
    bool CopyFrom(CSecureFile& other);

    // Text lines (a CR before the LF is dropped, as a text-mode read does).
    std::string ReadLine();
    void SkipLine();
    std::string ReadFirstWord();
    std::vector<std::string> ReadWordsLine(std::string& line);
    std::vector<std::string> ReadWordsLine();
    // True when the line feed was written.
    bool WriteLine(const std::string& text);

    const rand250& Generator() const { return m_generator; }
    // Bytes between the position and the end of a regular file (SIZE_MAX when
    // unknown); bounds the counts a reader takes from the file.
    size_t RemainingBytes() const;

private:
    bool EnsureBuffer(size_t words);
    void MaskBuffer(size_t words);
    void CheckCount(int64_t n) const;
    // One physical line without its LF (and a CR before it); false at end of file.
    bool ReadPhysicalLine(std::string& line);

    std::FILE* m_file = nullptr;
    rand250 m_generator;
    std::vector<uint32_t> m_buffer;
};

// Splits at blanks and tabs; no empty words.
std::vector<std::string> SplitWords(const std::string& line);
// Cuts trailing CR, LF, blanks and tabs.
void TrimLineEnd(std::string& line);

}  // namespace VORLAX_KERNEL
