#pragma once
// Reader of the game database stream over a byte buffer the caller keeps alive.
// A read past the end raises GameDbError("EOF") at once, so a truncated file
// never yields zeros; a count that is negative or larger than the bytes left
// could hold raises GameDbError("Bad count") before anything is allocated.
#include <cstdint>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace VORLAX_KERNEL {

class GameDbError : public std::runtime_error {
public:
    explicit GameDbError(const char* what) : std::runtime_error(what) {}
};

class GameDbReader {
public:
    GameDbReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    explicit GameDbReader(const std::vector<uint8_t>& bytes) : GameDbReader(bytes.data(), bytes.size()) {}

    int32_t ReadInt32() { return Get<int32_t>(); }
    uint32_t ReadUInt32() { return Get<uint32_t>(); }
    int64_t ReadInt64() { return Get<int64_t>(); }
    double ReadDouble() { return Get<double>(); }
    bool ReadBool() { return ReadByte() != 0; }
    uint8_t ReadByte() { return Get<uint8_t>(); }
    std::string ReadString();
    std::set<int32_t> ReadIntSet();
    std::vector<int32_t> ReadIntList();
    // An element count; every element takes at least minElementBytes.
    size_t ReadCount(size_t minElementBytes);
    void ReadBytes(void* out, size_t n) {
        if (n > Remaining()) throw GameDbError("EOF");
        if (n) std::memcpy(out, m_data + m_pos, n);
        m_pos += n;
    }

    // Replaces the records with count records, each made in its place and
    // read at once (record.Read(*this, context...)) while its memory is in
    // the cache: filling the list with blank records first wrote a large
    // game's records twice.
    template <class T, class... Context>
    void ReadRecords(std::vector<T>& records, size_t count, Context&... context) {
        records.clear();
        records.reserve(count);
        for (size_t i = 0; i < count; ++i) records.emplace_back().Read(*this, context...);
    }

    size_t Remaining() const { return m_size - m_pos; }
    size_t Position() const { return m_pos; }
    bool AtEnd() const { return m_pos == m_size; }

private:
    // Inline with a size known here: a game holds hundreds of thousands of
    // numbers, and a call to a general copy for each was a fifth of a load.
    template <class T>
    T Get() {
        if (sizeof(T) > Remaining()) throw GameDbError("EOF");
        T v;
        std::memcpy(&v, m_data + m_pos, sizeof v);
        m_pos += sizeof v;
        return v;
    }
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

}  // namespace VORLAX_KERNEL
