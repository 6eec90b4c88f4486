#pragma once
// Writer of the game database stream: little-endian primitives appended to an
// in-memory buffer, which the saver writes to disk in one piece. Texts are an
// int32 byte count and the bytes; lists and sets an int32 count first.
#include <cstdint>
#include <cstring>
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

    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    std::vector<uint8_t> TakeBytes() { return std::move(m_bytes); }

private:
    void Put(const void* data, size_t n);
    // A fixed-size copy the compiler can inline, unlike a ranged insert.
    template <class T>
    void PutValue(T v) {
        const size_t at = m_bytes.size();
        m_bytes.resize(at + sizeof v);
        std::memcpy(m_bytes.data() + at, &v, sizeof v);  // the host is little-endian, as the format is
    }
    std::vector<uint8_t> m_bytes;
};

}  // namespace VORLAX_KERNEL
