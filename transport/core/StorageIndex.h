#pragma once
// One game's index file "<folder><game>.idx": the persistent send queue and
// what the receiving channels have already fetched (turns, intermediate
// reports, known messages). A paged file of 2048-byte pages, little-endian,
// mapped into memory; records are fixed-size and refer to each other by
// 32-bit links (low 16 bits page, high 16 bits slot).
//
// Every public operation is thread-safe (one lock per object). The file is
// locked for this object alone; open one object per file. Every link, count
// and chain read from the file is checked, so a damaged file never makes a
// read leave the mapping or walk for ever: a file whose structure is damaged
// is kept as "<name>.damaged" and replaced by an empty one (see TakeError).
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "platform/CriticalSection.h"
#include "transport/core/TransportRecords.h"

// One item taken from a send queue.
struct S_MSG_OUTPUT {
    S_TRANSPORT_RACE_INFORMATION Race;  // turn and section come back as unsigned 16-bit values
    QString Id;
    QString Game;
    QString Text;
    S_OUTPUTLINK::tagOutType Type = S_OUTPUTLINK::Orders;
};

class CStorageIndex {
public:
    static constexpr uint32_t kPageSize = 2048;
    static constexpr uint32_t kNoLink = 0xFFFF;
    static constexpr uint32_t kDirectoryCapacity = 254;
    enum RecordType : uint32_t { String = 1, Queued = 2, Turn = 3, Prep = 4, Message = 5 };
    static uint32_t RecordSize(uint32_t type);

    // Opens or creates "<folder><game>.idx" (mode 0600). Failures leave the
    // object without a file and an error text; every operation then does nothing.
    CStorageIndex(const QString& folder, const QString& game);
    ~CStorageIndex();
    CStorageIndex(const CStorageIndex&) = delete;
    CStorageIndex& operator=(const CStorageIndex&) = delete;

    // The error text of opening ("! ...\n"), emptied by taking it.
    QString TakeError();
    bool IsOpen() const { return m_base != nullptr; }
    QString Path() const { return m_path; }
    QString Game() const { return m_game; }
    uint64_t FileSize() const { return m_size; }

    // Send queue. QueueItem returns false when the item could not be stored.
    bool QueueItem(const S_TRANSPORT_RACE_INFORMATION& race, const QString& text, const QString& id,
                   S_OUTPUTLINK::tagOutType type);
    bool IsQueueEmpty();
    // cursor: kNoLink to start; on true the cursor is the item's record.
    bool NextQueueItem(uint32_t& cursor, S_MSG_OUTPUT& out);
    void RemoveQueueItem(uint32_t link);
    size_t QueueCount();

    // What was fetched. Turn and report numbers are kept in 16 bits; numbers
    // outside 0..65535 never match a stored one.
    void MarkTurn(const QString& race, int32_t turn);
    void MarkTurnEmpty(const QString& race, int32_t turn);
    bool IsTurnMarked(const QString& race, int32_t turn);
    void MarkPrep(const QString& race, int32_t turn, int32_t report);
    bool IsPrepMarked(const QString& race, int32_t turn, int32_t report);
    void MarkMessage(const QString& section, const QString& name);
    // Names compare without regard to case.
    bool IsMessageMarked(const QString& section, const QString& name);
    // Removes from the list every name recorded under the section "Direct".
    void GetMessageNames(QStringList& names);

    // Lower-level access, used by tests and tools (take the lock themselves).
    uint32_t WriteStringLocked(const QString& text);
    QString ReadStringLocked(uint32_t link);
    uint32_t PageCount() const { return uint32_t(m_size / kPageSize); }

private:
    struct Entry {
        uint32_t dirPage;
        uint32_t index;
        uint32_t page;
        uint32_t type;
    };
    enum PageRole : uint8_t { Unused = 0, Directory = 1, Records = 2 };

    bool MapFile(uint64_t size);
    void Unmap();
    void Format();
    bool Grow(uint32_t& newPage);
    // Builds the in-memory directory from the file; false when the structure is damaged.
    bool LoadDirectory();
    void KeepDamagedAndRestart();

    uint8_t* PagePtr(uint32_t page) const { return m_base + size_t(page) * kPageSize; }
    // The record a link names, or nullptr when the link does not name a used
    // slot of a page of that type.
    uint8_t* Record(uint32_t link, uint32_t type) const;
    uint32_t SlotsUsed(uint32_t page) const;
    uint32_t Capacity(uint32_t type) const { return (kPageSize - 12) / RecordSize(type); }
    // The most records of a type the file can hold: bounds every chain walk.
    uint32_t ChainLimit(uint32_t type) const;

    uint32_t AllocRecord(uint32_t type);
    bool WriteString(const QString& text, uint32_t& link);
    QString ReadString(uint32_t link) const;
    bool MatchString(uint32_t link, const QString& text) const;
    void FreeChain(uint32_t link);
    uint32_t FindFirst(uint32_t type, const QString& name);
    void MarkTurnState(const QString& race, int32_t turn, uint16_t state);
    void ReadQueueItem(uint32_t link, S_MSG_OUTPUT& out) const;

    QString m_game;
    QString m_path;
    QString m_error;
    int m_fd = -1;
    uint8_t* m_base = nullptr;
    uint64_t m_size = 0;
    std::vector<Entry> m_entries;      // directory entries in directory order
    std::vector<uint32_t> m_dirPages;  // directory pages in chain order
    std::vector<PageRole> m_roles;     // per page
    std::vector<uint32_t> m_pageType;  // per page: record type, 0 when none
    CCriticalSection m_cs;
};
