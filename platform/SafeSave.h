#pragma once
// Saving a file so that a crash or a full disk never leaves it half written:
// the bytes go to a temporary file beside it, which is synced, renamed over
// the file in one step, and the folder synced so that the rename itself
// survives a power cut. Until the rename the old file is untouched; a failed
// save removes its temporary file and says why.
//
// The temporary name is unique per save unless the caller names one (a
// format whose readers look for its temporary file). Paths are UTF-8. An
// object belongs to one thread; different objects may save at once.
#include <cstddef>
#include <string>
#include <string_view>

namespace SafeSave {

// The mode of files that hold passwords.
constexpr int kPrivateMode = 0600;

// Whether a commit syncs the folder itself, or its caller syncs it once
// (SyncFolder) after the last of several files it commits into one folder.
enum class FolderSync { Now, ByCaller };

class CWriter {
public:
    CWriter() = default;
    // Removes the temporary file when the save was not committed.
    ~CWriter();
    CWriter(const CWriter&) = delete;
    CWriter& operator=(const CWriter&) = delete;

    // Creates the temporary file (mode 0666 less the umask, or `mode`). A
    // private mode (no bits for group or others, such as kPrivateMode) is
    // set exactly, whatever the umask: the file holds secrets its owner must
    // be able to read back.
    bool Open(const std::string& path, const std::string& temporary = {}, int mode = 0666);
    bool Write(const void* data, size_t size);
    bool Write(std::string_view text) { return Write(text.data(), text.size()); }
    // Syncs, renames over the path and syncs the folder (unless its caller
    // does). False when any step failed (the old file is then still there,
    // unless only the folder sync failed).
    bool Commit(FolderSync folder = FolderSync::Now);
    // Drops the temporary file; the old file stays.
    void Abandon();

    // Why the last step failed, with the path.
    const std::string& Error() const { return m_error; }
    const std::string& TemporaryPath() const { return m_temporary; }

private:
    bool Fail(const std::string& what, const std::string& path, int error);

    int m_fd = -1;
    std::string m_path;
    std::string m_temporary;
    std::string m_error;
};

// The whole save in one call; error gets the reason on failure.
bool WriteFile(const std::string& path, std::string_view bytes, std::string& error, const std::string& temporary = {},
               int mode = 0666);

// Copies a file the same way: whole under a temporary name beside the
// target, synced, then renamed over it; the target gets `mode` as Open gives it.
bool CopyFile(const std::string& source, const std::string& path, std::string& error, int mode = 0666,
              FolderSync folder = FolderSync::Now);

// For a writer that can only write to a path of its own: syncs that finished
// temporary file, renames it over the path and syncs the folder; removes it
// on failure.
bool Replace(const std::string& temporary, const std::string& path, std::string& error);

// Makes a rename, creation or removal in the folder durable. A file system
// that cannot sync folders counts as synced.
bool SyncFolder(const std::string& folder, std::string& error);

// The folder part of a path ("." for a bare name).
std::string FolderOf(const std::string& path);

}  // namespace SafeSave
