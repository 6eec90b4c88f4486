#pragma once
// Reader of the game database stream, over a byte buffer the caller keeps
// alive or from a source that hands the stream over a piece at a time.
// A read past the end raises GameDbError("EOF") at once, so a truncated file
// never yields zeros; a count that is negative or larger than the bytes left
// could hold raises GameDbError("Bad count") before anything is allocated.
#include <cstdint>
#include <cstring>
#include <functional>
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
    GameDbReader(const uint8_t* data, size_t size) : m_data(data), m_end(size), m_size(size) {}
    explicit GameDbReader(const std::vector<uint8_t>& bytes) : GameDbReader(bytes.data(), bytes.size()) {}
    // Fills up to `room` bytes at `into` with the stream's next bytes and
    // returns how many (0 only at the stream's end); raises on a read error.
    using Source = std::function<size_t(uint8_t* into, size_t room)>;
    // A stream of `size` bytes read from `source` through a window of
    // `window` bytes: a large file never needs memory of its size, whose
    // every fresh page costs a fault.
    GameDbReader(Source source, size_t size, size_t window);
    GameDbReader(const GameDbReader&) = delete;
    GameDbReader& operator=(const GameDbReader&) = delete;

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
        if (n > m_end - m_pos) return ReadAcrossWindows(static_cast<uint8_t*>(out), n);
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

    size_t Remaining() const { return m_size - Position(); }
    size_t Position() const { return m_windowAt + m_pos; }
    bool AtEnd() const { return Position() == m_size; }

private:
    // Inline with a size known here: a game holds hundreds of thousands of
    // numbers, and a call to a general copy for each was a fifth of a load.
    template <class T>
    T Get() {
        if (sizeof(T) > m_end - m_pos) Refill(sizeof(T));
        T v;
        std::memcpy(&v, m_data + m_pos, sizeof v);
        m_pos += sizeof v;
        return v;
    }
    // Makes at least `need` bytes readable at m_pos (the unread ones moved to
    // the window's start, the rest read after them); raises EOF when the
    // stream has fewer.
    void Refill(size_t need);
    void ReadAcrossWindows(uint8_t* out, size_t n);

    const uint8_t* m_data;
    size_t m_pos = 0;
    size_t m_end;           // the end of the readable bytes at m_data
    size_t m_windowAt = 0;  // the stream's position of m_data[0]
    size_t m_size;          // the whole stream's
    Source m_source;
    std::vector<uint8_t> m_window;
};

}  // namespace VORLAX_KERNEL
