#pragma once
// Whole-file archive reads and writes for the document's own files. Writing
// goes to a temporary file in the target's folder, is synced and renamed over
// the target (the old file stays whole when anything fails). Reading refuses a
// file with bytes left after the form. Errors come back as a message.
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class CArchive;

// The first four bytes of a game document file (little-endian).
inline constexpr uint32_t kGameDocumentSignature = 0x53444707;
// The form version a game document file is written in (files of versions 1 to it are read).
inline constexpr uint8_t kGameDocumentVersion = 19;
// The number before the views' saved states in a game document file.
inline constexpr int32_t kViewStateMarker = 268;

bool WriteArchiveFile(const QString& path, const std::function<void(CArchive&)>& write, QString* error);
// The two halves of WriteArchiveFile: the archive's bytes made in memory, and
// bytes written to a file as above (any thread; nothing shared).
bool StoreArchive(const std::function<void(CArchive&)>& write, std::vector<uint8_t>& bytes, QString* error);
bool WriteFileWhole(const QString& path, const std::vector<uint8_t>& bytes, QString* error);
// Whether WriteFileWhole can make its temporary file beside the target (it is
// left there, empty when new); false with the reason in error.
bool CanWriteFileWhole(const QString& path, QString* error);
bool ReadArchiveFile(const QString& path, const std::function<void(CArchive&)>& read, QString* error,
                     bool refuseTrailingBytes = true);
