#pragma once
// CSecureArchive: an archive whose bytes are kept in memory and stored on disk
// scrambled. The file is a 12-byte header (signature 0x01435241, version 1.0f,
// a per-file seed) and a body of 32-bit little-endian words, each combined by
// exclusive-or with the next value of an R250 generator seeded with the
// header's seed. There is no key: the file is scrambled, not encrypted, and
// whoever can read it can read what it holds. It is therefore written with
// mode 0600 in a folder of mode 0700.
//
// Loading reads and unscrambles the whole file at construction and throws
// CFileException / CArchiveException (causes as the file layout requires).
// Storing collects the records in memory; Commit() writes the file through a
// temporary file that is renamed into place, so a crash or a failed write
// never leaves a truncated file. The destructor commits a store that was not
// committed yet, unless an exception is unwinding (then the old file stays);
// it never throws. One thread uses an object.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Archive.h"

class CSecureArchive {
public:
    enum Mode { store = 0, load = 1 };
    static constexpr uint32_t kSignature = 0x01435241;
    static constexpr float kVersion = 1.0f;
    static constexpr size_t kHeaderSize = 12;

    // seed: the file's seed when storing (chosen from the clock when absent).
    CSecureArchive(const QString& path, Mode mode, std::optional<uint32_t> seed = std::nullopt);
    ~CSecureArchive();
    CSecureArchive(const CSecureArchive&) = delete;
    CSecureArchive& operator=(const CSecureArchive&) = delete;

    CArchive& Archive() { return *m_archive; }
    uint32_t Seed() const { return m_seed; }
    // Writes the file (store mode, once); throws CFileException when it cannot.
    void Commit();

    // The file's whole bytes for plain bytes and a seed: header, scrambled body with 1 to 4 pad bytes.
    static std::vector<uint8_t> Encode(const std::vector<uint8_t>& plain, uint32_t seed);
    // XOR of every 32-bit word with the generator seeded by seed (the same both ways).
    static void Scramble(std::vector<uint8_t>& body, uint32_t seed);

private:
    QString m_path;
    Mode m_mode;
    uint32_t m_seed = 0;
    CMemStream m_buffer;
    std::unique_ptr<CArchive> m_archive;
    bool m_committed = false;
    int m_uncaught = 0;
};

// The program's scrambled record files (the accounts file).
enum class SecureFileLoad { Loaded, Missing, Damaged };
// Reads the records in order with readRecords. A missing file leaves them at
// their defaults; a file that cannot be read whole (bad header, short body, a
// record that fails) is renamed to "<name>.damaged", so the next save does not
// write over what could still be recovered from it. Never throws; failures are logged.
SecureFileLoad LoadSecureFile(const QString& path, const std::function<void(CArchive&)>& readRecords);
// Writes the records with writeRecords and commits the file atomically; false
// (and a log line) when a record or the file fails, the old file then stays.
bool SaveSecureFile(const QString& path, const std::function<void(CArchive&)>& writeRecords);
// Creates the folder (and missing parents) with mode 0700 and takes group and
// other access away from it; false when it cannot be made.
bool MakePrivateFolder(const QString& folder);
