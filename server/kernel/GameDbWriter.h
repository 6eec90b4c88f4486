#pragma once
// Writer of the game database stream: little-endian primitives appended to an
// in-memory buffer, which the saver writes to disk in one piece - or, with a
// sink, hands on each time it fills, so that a large game is written through
// a small buffer. Texts are an int32 byte count and the bytes; lists and sets
// an int32 count first.
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace VORLAX_KERNEL {

class GameDbWriter {
public:
    GameDbWriter() = default;
    // Appends to the given buffer's start, reusing its capacity.
    explicit GameDbWriter(std::vector<uint8_t> buffer) : m_bytes(std::move(buffer)) { m_bytes.clear(); }

    // Bytes go to the sink whenever about `chunk` have gathered, and at
    // Flush; a sink that fails stops further output (Failed() tells).
    using Sink = std::function<bool(const uint8_t* data, size_t size)>;
    void SetSink(Sink sink, size_t chunk);
    bool Flush();
    bool Failed() const { return m_failed; }
    // Every byte written so far, the flushed ones included.
    size_t Written() const { return m_flushed + m_bytes.size(); }

    void Reserve(size_t n) { m_bytes.reserve(n); }
    void WriteInt32(int32_t v) { PutValue(v); }
    void WriteUInt32(uint32_t v) { PutValue(v); }
    void WriteInt64(int64_t v) { PutValue(v); }
    void WriteDouble(double v) { PutValue(v); }
    void WriteBool(bool v) { WriteByte(v ? 1 : 0); }
    void WriteByte(uint8_t v) { m_bytes.push_back(v); }
    void WriteString(std::string_view s);
    void WriteIntSet(const std::set<int32_t>& values);
    void WriteIntList(const std::vector<int32_t>& values);
    void WriteCount(size_t n) { WriteInt32(static_cast<int32_t>(n)); }
    void WriteBytes(const void* data, size_t n) { Put(data, n); }

    // The bytes not yet handed to a sink (all of them without one).
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    std::vector<uint8_t> TakeBytes() { return std::move(m_bytes); }

private:
    void Put(const void* data, size_t n);
    // A fixed-size copy the compiler can inline, unlike a ranged insert.
    template <class T>
    void PutValue(T v) {
        const size_t at = m_bytes.size();
        if (at >= m_flushAt) {
            FlushFull();
            PutValue(v);
            return;
        }
        m_bytes.resize(at + sizeof v);
        std::memcpy(m_bytes.data() + at, &v, sizeof v);  // the host is little-endian, as the format is
    }
    void FlushFull();
    std::vector<uint8_t> m_bytes;
    Sink m_sink;
    size_t m_flushAt = SIZE_MAX;
    size_t m_flushed = 0;
    bool m_failed = false;
};

}  // namespace VORLAX_KERNEL
