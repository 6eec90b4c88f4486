#pragma once
// CGameDBNameIndex: the planet-name lookup cache of a turn database, name to
// record link. A report's every group row looks its planets up here, so the
// table is flat (open addressing, the names in one pool): a lookup touches a
// slot and a name, not a chain of separately allocated nodes. Names are
// compared exactly. Not synchronised: used under the database's lock.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "client/turndata/GameDBRecords.h"

class CGameDBNameIndex {
public:
    void clear();
    bool empty() const { return m_Count == 0; }
    size_t size() const { return m_Count; }
    // The link stored under the name; a name not there yet is added with no link.
    S_STORAGELINK& operator[](std::u16string_view name);
    // Adds the name with the link when it is not there yet (true); a name
    // that is there keeps its link (false).
    bool TryAdd(std::u16string_view name, const S_STORAGELINK& link);
    // Room for `count` names in all without the table growing on the way.
    void Reserve(size_t count);
    // The link stored under the name, null when the name is not there.
    const S_STORAGELINK* Find(std::u16string_view name) const;
    // The same for a name of ASCII bytes (no NUL), taken as its widened text:
    // a report's words are found without being widened first.
    const S_STORAGELINK* FindAscii(std::string_view name) const;

private:
    // Sixteen bytes, four to a cache line: a large map's table stays small
    // enough to be found in the processor's cache while a report is read.
    struct S_SLOT {
        uint32_t hash = 0;    // 0: the slot is free
        uint32_t offset = 0;  // of the name's units in the pool
        S_STORAGELINK link;
        uint16_t length = 0;  // kLongName: the length is the two units before the name in the pool
    };
    static_assert(sizeof(S_SLOT) == 16);
    static constexpr uint16_t kLongName = 0xFFFF;
    // Names of up to this many units that all fit a byte are hashed and
    // compared as one number of their units (see Pack).
    static constexpr size_t kPackedUnits = 8;
    // The units of such a name in one number, by overlapping picks that hold
    // every unit: two names of one length pack alike only when they are
    // equal. False for any other name.
    template <typename Char>
    static bool Pack(std::basic_string_view<Char> name, uint64_t& packed);
    // The hash of a packed name; the hashes of packed names and of the others differ in this bit.
    static constexpr uint32_t kPackedHash = 0x80000000u;
    static uint32_t HashPacked(uint64_t packed, size_t size);
    // The hash of a name that does not pack.
    template <typename Char>
    static uint32_t HashLong(std::basic_string_view<Char> name);
    // The slot of the name, added (*added) when it was not there.
    size_t Place(std::u16string_view name, bool& added);
    // packed: the name's Pack when it has one (the stored names are then
    // compared by theirs), else null.
    template <typename Char>
    size_t Locate(std::basic_string_view<Char> name, uint32_t hash, const uint64_t* packed) const;
    size_t LengthOf(const S_SLOT& slot) const;
    void Grow();
    void Rehash(size_t slotCount);

    std::vector<S_SLOT> m_Slots;
    // Beside each slot of a packed name (see Pack), its number: a short word
    // is compared with it at once.
    std::vector<uint64_t> m_Packed;
    std::u16string m_Pool;
    size_t m_Count = 0;
};

// CGameDBNumberIndex: the planet-number lookup cache, number to record link.
// A map's planets are numbered from 1 up to about their count, so such
// numbers are kept in a flat table and found by their place in it; any other
// number (negative, or far past the count) in a map beside it. Not
// synchronised: used under the database's lock.
class CGameDBNumberIndex {
public:
    void clear();
    bool empty() const { return m_Count == 0; }
    size_t size() const { return m_Count; }
    // Stores the link under the number (a later link of a number wins).
    void Set(int32_t number, const S_STORAGELINK& link);
    // Stores the link when the number is not there yet (true); a number that
    // is there keeps its link (false).
    bool TryAdd(int32_t number, const S_STORAGELINK& link);
    // The link stored under the number, null when the number is not there.
    const S_STORAGELINK* Find(int32_t number) const;
    // Room in the flat table for numbers up to about `count` in all.
    void Reserve(size_t count);

private:
    // Whether the flat table takes the number (growing it when that is worth it).
    bool Flat(int32_t number);

    // Page -1: no link under that number in the table (it may be in m_Other).
    std::vector<S_STORAGELINK> m_Flat;
    std::unordered_map<int32_t, S_STORAGELINK> m_Other;
    size_t m_Count = 0;
};
