#pragma once
// Whole-file archive reads and writes for the document's own files. Writing
// goes to a temporary file in the target's folder, is synced and renamed over
// the target (the old file stays whole when anything fails). Reading refuses a
// file with bytes left after the form. Errors come back as a message.
#include <QString>
#include <cstdint>
#include <functional>

class CArchive;

// The first four bytes of a game document file (little-endian).
inline constexpr uint32_t kGameDocumentSignature = 0x53444707;
// The form version a game document file is written in (files of versions 1 to it are read).
inline constexpr uint8_t kGameDocumentVersion = 19;
// The number before the views' saved states in a game document file.
inline constexpr int32_t kViewStateMarker = 268;

bool WriteArchiveFile(const QString& path, const std::function<void(CArchive&)>& write, QString* error);
bool ReadArchiveFile(const QString& path, const std::function<void(CArchive&)>& read, QString* error,
                     bool refuseTrailingBytes = true);
