#pragma once
// The scenario storage file (".scn") of a game that still gathers players: the
// whole tree in one masked binary file. Opened for reading, the constructor
// reads and checks the whole file; opened for writing, the tree starts empty
// and Commit() writes it to a temporary file beside the path and renames it
// into place, so the old file stays intact until the new one is complete.
// Destroying a storage (or any view) never writes. One thread per storage.
//
//   CStructuredStorage out(path, true);  scenario.Save(out);  out.Commit();
//   CStructuredStorage in(path, false);  scenario.Load(in);
#include <cstdint>
#include <filesystem>

#include "server/scenario/TreeStorage.h"

namespace SCENARIO {

class CStructuredStorage : public CTreeStorage {
public:
    static constexpr uint32_t kMagic = 0x53434E52;  // "RNCS" in file byte order before masking
    static constexpr int kVersion = 1;

    // Reading raises CScenarioException: "Can't open "<path>"." when the file
    // cannot be read, "File "<path>" is not valid scenario file." when it is
    // foreign, truncated or damaged.
    CStructuredStorage(const std::filesystem::path& path, bool forWriting);
    ~CStructuredStorage() override = default;

    // Writes the tree (storages opened for writing only; a no-op otherwise).
    // Raises "Can't save "<path>"." and leaves the old file in place on failure.
    void Commit();

    int Version() const { return m_version; }
    bool ForWriting() const { return m_forWriting; }

protected:
    std::unique_ptr<CTreeStorage> MakeView() const override;

private:
    struct ViewTag {};
    CStructuredStorage(ViewTag, int version);

    int m_version = kVersion;
    bool m_forWriting = false;
    std::filesystem::path m_path;
};

}  // namespace SCENARIO
